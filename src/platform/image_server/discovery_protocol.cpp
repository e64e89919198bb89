/*
 * Builds the CAMSEARCH/1 request datagram and reads CAMFOUND/1 answers. A request carries its id
 * in hexadecimal and, when asked, a percent-encoded ip filter. An answer is accepted only when its
 * size, first line and id all match. Its fields then go through CameraFromRecord, and a missing ip
 * is taken from the sender.
 */
#include "platform/image_server/discovery_protocol.h"

#include "platform/image_server/camera_codes.h"
#include "platform/image_server/camera_replies.h"
#include "platform/image_server/records.h"

#include <QHostAddress>

namespace {

const QByteArray kRequestLine = "CAMSEARCH/1";
const QByteArray kReplyLine = "CAMFOUND/1";

bool IsDottedNumbers(const QString& text, int parts)
{
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != parts)
        return false;
    for (const QString& p : pieces) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        int value = 0;
        for (const QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return false;
    }
    return true;
}

}  // namespace

bool IsDottedMac(const QString& text) { return IsDottedNumbers(text, 6); }
bool IsDottedIPv4(const QString& text) { return IsDottedNumbers(text, 4); }

QByteArray MakeSearchRequest(quint32 id, const QString& filter)
{
    // For example, id 255 gives "CAMSEARCH/1\r\nid=ff\r\n". Only '.' and ':' stay unescaped in the
    // filter, so an address reads as written.
    QByteArray out = kRequestLine + "\r\nid=" + QByteArray::number(id, 16) + "\r\n";
    if (!filter.isEmpty())
        out += "ip=" + filter.trimmed().toUtf8().toPercentEncoding(".:") + "\r\n";
    return out;
}

std::optional<DiscoveredCamera> ParseDiscoveryReply(QByteArrayView datagram, quint32 id,
                                                    const QHostAddress& sender)
{
    if (datagram.size() > kMaxDiscoveryDatagram)
        return std::nullopt;
    // The first line may end in either LF or CRLF, and the record starts right after the LF.
    const qsizetype eol = datagram.indexOf('\n');
    if (eol < 0)
        return std::nullopt;
    QByteArrayView first = datagram.first(eol);
    if (first.endsWith('\r'))
        first.chop(1);
    if (first != QByteArrayView(kReplyLine))
        return std::nullopt;
    const Record r = ParseRecord(datagram.sliced(eol + 1).toByteArray());

    const QString idText = r.value(QStringLiteral("id")).trimmed();
    bool ok = false;
    // At most 8 hex digits are allowed, so "0000000ff" is refused even though its value equals
    // 0xff. toUInt also fails on a non-hex text, leaving ok false.
    if (idText.isEmpty() || idText.size() > 8 || idText.toUInt(&ok, 16) != id || !ok)
        return std::nullopt;

    // An "ip" given must be an address; a missing one is the sender's.
    QString fallbackIp;
    if (r.contains(QStringLiteral("ip"))) {
        if (!IsDottedIPv4(r.value(QStringLiteral("ip")).trimmed()))
            return std::nullopt;
    } else {
        bool isV4 = false;
        const quint32 v4 = sender.toIPv4Address(&isV4);
        if (!isV4)
            return std::nullopt;
        fallbackIp = QHostAddress(v4).toString();
    }
    return CameraFromRecord(r, fallbackIp);
}
