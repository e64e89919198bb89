// Feeds arbitrary bytes as a camera's identity and image-settings answers
// and checks that what is read back is clean: texts without hidden
// characters and within their length, a valid MAC address and protocol,
// version texts, ports in range, image settings within their ranges.
#include "platform/image_server/camera_replies.h"
#include "platform/image_server/image_server.h"
#include "platform/image_server/records.h"

#include <cstdint>
#include <cstdlib>

namespace {

void CheckText(const QString& text)
{
    if (text.size() > kMaxCameraText)
        std::abort();
    for (const QChar c : text)
        if (IsHiddenTextChar(c.unicode()))
            std::abort();
}

void CheckVersion(const QString& v)
{
    if (v.isEmpty() || v.size() > 24 || !v.front().isDigit())
        std::abort();
    for (const QChar c : v)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-')
              || c == QLatin1Char('_'))
            || c.unicode() > 0x7F)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Record r = ParseRecord(in);
    if (const auto cam = CameraFromRecord(r, QStringLiteral("127.0.0.9"))) {
        CheckText(cam->name);
        CheckText(cam->model);
        CheckText(cam->location);
        CheckVersion(cam->fw);
        CheckVersion(cam->hw);
        CheckVersion(cam->rom);
        if (!IsDottedMac(cam->mac) || !IsDottedIPv4(cam->ip))
            std::abort();
        if ((!cam->mask.isEmpty() && !IsDottedIPv4(cam->mask))
            || (!cam->gateway.isEmpty() && !IsDottedIPv4(cam->gateway)))
            std::abort();
        if (cam->protocol < 0 || cam->protocol > 4 || cam->port < 0 || cam->port > 65535
            || cam->webPort < 0 || cam->webPort > 65535 || cam->capability < 0)
            std::abort();
    }
    ImageConfig c;
    if (ImageConfigFromRecord(r, c)) {
        if (c.resolution < 0 || c.resolution > 3 || c.compression < 0 || c.compression > 4
            || c.frameRate < 1 || c.frameRate > 30 || c.brightness < 0 || c.brightness > 128
            || c.contrast < 0 || c.contrast > 128 || c.hue < 0 || c.hue > 128
            || c.lightFrequency < 0 || c.lightFrequency > 1)
            std::abort();
    } else if (c != ImageConfig{}) {
        std::abort();  // a refused answer leaves the settings as they were
    }
    return 0;
}
