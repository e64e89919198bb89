/*
 * Turns a camera's reply record into checked values: a DiscoveredCamera from an identity reply and
 * an ImageConfig from its image settings. Text fields lose hidden characters and are cut to a
 * length, and version fields must look like a version. Numbers are read as decimal 64-bit values,
 * then bounded with a fallback or clamped, and dotted addresses are kept only when valid. An
 * identity reply is refused only for its MAC address or protocol; any other bad field is blanked
 * or defaulted.
 */
#include "platform/image_server/camera_replies.h"

#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <limits>

namespace {

// A decimal number in [lo, hi], else `fallback`.
int Bounded(const Record& r, const char* key, int lo, int hi, int fallback)
{
    const QString text = r.value(QString::fromLatin1(key)).trimmed();
    bool ok = false;
    // Read as 64-bit so a value past int range is rejected instead of wrapped: port "99999999999"
    // fails the bound and gives the fallback 0; empty text fails to parse and does the same.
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
    // C0 controls, DEL and the C1 range, the line and paragraph separators, and every format
    // character (category Cf).
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029
           || QChar::category(char32_t{u}) == QChar::Other_Format;
}

bool IsHiddenCodePoint(char32_t c)
{
    // Above the BMP only the format category is tested, since the control ranges above all lie
    // below 0x100.
    return c <= 0xFFFF ? IsHiddenTextChar(static_cast<char16_t>(c))
                       : QChar::category(c) == QChar::Other_Format;
}

namespace {

// `text` without hidden characters and unpaired surrogate halves, at most
// `limit` UTF-16 units (whole characters only), without trailing blanks.
QString StripHidden(const QString& text, qsizetype limit)
{
    QString out;
    out.reserve(std::min(text.size(), limit));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        char32_t c = u;
        qsizetype units = 1;
        // A valid pair is judged as one code point and copied as both its units.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            units = 2;
        } else if (QChar::isSurrogate(u)) {
            continue;  // half a character
        }
        if (!IsHiddenCodePoint(c)) {
            // The limit counts UTF-16 units, and a character that does not fit ends the text
            // rather than being split: with limit 3 and 2 units kept, a 2-unit pair makes 4 and
            // stops.
            if (out.size() + units > limit)
                break;
            out += QStringView(text).mid(i, units);
        }
        // Steps past the low half of a pair.
        i += units - 1;
    }
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

}  // namespace

QString StripHiddenText(const QString& text)
{
    return StripHidden(text, std::numeric_limits<qsizetype>::max());
}

QString CleanCameraReplyText(const QString& text) { return StripHidden(text, kMaxCameraText); }

QString CleanVersionText(const QString& text)
{
    // A digit first, then at most 23 digits, letters, dots, underscores or dashes: "1.2.3" is
    // kept, "v1.2" becomes "0.00".
    static const QRegularExpression version(QStringLiteral("^[0-9][0-9A-Za-z._-]{0,23}$"));
    const QString v = text.trimmed();
    return version.match(v).hasMatch() ? v : QStringLiteral("0.00");
}

std::optional<DiscoveredCamera> CameraFromRecord(const Record& r, const QString& fallbackIp,
                                                 ReplyRefusal* why)
{
    const auto refuse = [why](ReplyRefusal cause) {
        if (why)
            *why = cause;
        return std::nullopt;
    };
    DiscoveredCamera cam;
    cam.mac = r.value(QStringLiteral("mac")).trimmed();
    if (!IsDottedMac(cam.mac))
        return refuse(ReplyRefusal::MacAddress);
    const QString protocol = r.value(QStringLiteral("protocol")).trimmed();
    // A missing protocol means kProtocolServer; one present but outside 0..4, such as "7" or "x",
    // becomes -1 and is refused.
    cam.protocol = protocol.isEmpty()
                       ? kProtocolServer
                       : Bounded(r, "protocol", kProtocolServer, kProtocolWebStream, -1);
    if (cam.protocol < 0)
        return refuse(ReplyRefusal::Protocol);
    // Set only once the reply is accepted; a refusal sets its own cause through `refuse`.
    if (why)
        *why = ReplyRefusal::None;
    cam.ip = Dotted(r, "ip");
    // A reply without a valid address takes the given fallback.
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
    // A port outside 1..65535 becomes 0.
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
    // Seven fields in the order of ImageConfig's members, as aggregate-initialised below.
    static const Field fields[] = {
        {"resolution", 0, 3}, {"compression", 0, 4}, {"framerate", 1, 30}, {"brightness", 0, 128},
        {"contrast", 0, 128}, {"hue", 0, 128},       {"lightfreq", 0, 1}};
    int v[7];
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        const qlonglong n = r.value(QString::fromLatin1(fields[i].key)).trimmed().toLongLong(&ok);
        // Unlike Bounded, a missing or non-numeric field fails the whole record and leaves
        // `config` untouched.
        if (!ok)
            return false;
        // Out-of-range values are clamped, not refused: framerate 0 becomes 1, brightness 200
        // becomes 128.
        v[i] = static_cast<int>(std::clamp<qlonglong>(n, fields[i].lo, fields[i].hi));
    }
    config = ImageConfig{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    return true;
}
