#include "platform/image_server/camera_replies.h"

#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>

namespace {

// A decimal number in [lo, hi], else `fallback`.
int Bounded(const Record& r, const char* key, int lo, int hi, int fallback)
{
    const QString text = r.value(QString::fromLatin1(key)).trimmed();
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < lo || v > hi)
        return fallback;
    return static_cast<int>(v);
}

QString Dotted(const Record& r, const char* key)
{
    const QString v = r.value(QString::fromLatin1(key)).trimmed();
    return IsDottedIPv4(v) ? v : QString();
}

}  // namespace

bool IsHiddenTextChar(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029
           || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString CleanCameraReplyText(const QString& text)
{
    QString out;
    out.reserve(std::min(text.size(), kMaxCameraText));
    for (const QChar c : text) {
        if (IsHiddenTextChar(c.unicode()))
            continue;
        if (out.size() >= kMaxCameraText)
            break;
        out += c;
    }
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

QString CleanVersionText(const QString& text)
{
    static const QRegularExpression version(QStringLiteral("^[0-9][0-9A-Za-z._-]{0,23}$"));
    const QString v = text.trimmed();
    return version.match(v).hasMatch() ? v : QStringLiteral("0.00");
}

std::optional<DiscoveredCamera> CameraFromRecord(const Record& r, const QString& fallbackIp)
{
    DiscoveredCamera cam;
    cam.mac = r.value(QStringLiteral("mac")).trimmed();
    if (!IsDottedMac(cam.mac))
        return std::nullopt;
    const QString protocol = r.value(QStringLiteral("protocol")).trimmed();
    cam.protocol = protocol.isEmpty()
                       ? kProtocolServer
                       : Bounded(r, "protocol", kProtocolServer, kProtocolWebStream, -1);
    if (cam.protocol < 0)
        return std::nullopt;
    cam.ip = Dotted(r, "ip");
    if (cam.ip.isEmpty())
        cam.ip = fallbackIp;
    cam.name = CleanCameraReplyText(r.value(QStringLiteral("name")));
    cam.model = CleanCameraReplyText(r.value(QStringLiteral("model")));
    cam.location = CleanCameraReplyText(r.value(QStringLiteral("location")));
    cam.fw = CleanVersionText(r.value(QStringLiteral("fw_version")));
    cam.hw = CleanVersionText(r.value(QStringLiteral("hw_version")));
    cam.rom = CleanVersionText(r.value(QStringLiteral("rom_version")));
    cam.mask = Dotted(r, "mask");
    cam.gateway = Dotted(r, "gateway");
    cam.capability = Bounded(r, "capability", 0, 0x7FFFFFFF, 0);
    cam.port = Bounded(r, "port", 1, 65535, 0);
    cam.webPort = Bounded(r, "web_port", 1, 65535, 0);
    return cam;
}

bool ImageConfigFromRecord(const Record& r, ImageConfig& config)
{
    struct Field {
        const char* key;
        int lo, hi;
    };
    static const Field fields[] = {
        {"resolution", 0, 3}, {"compression", 0, 4}, {"framerate", 1, 30}, {"brightness", 0, 128},
        {"contrast", 0, 128}, {"hue", 0, 128},       {"lightfreq", 0, 1}};
    int v[7];
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        const qlonglong n = r.value(QString::fromLatin1(fields[i].key)).trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        v[i] = static_cast<int>(std::clamp<qlonglong>(n, fields[i].lo, fields[i].hi));
    }
    config = ImageConfig{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    return true;
}
