/*
 * Builds the network set-up datagram for a camera named by its MAC, broadcasts it, and reads the
 * camera's answer. MakeNetRequest writes a request line followed by "key=value" lines, each ending
 * in CRLF. A Set request also carries the address fields, and every operation other than Admin
 * carries a SHA-256 proof in place of the password. ExchangeNetRequest gives the request a fresh
 * id and hands the datagram to ExchangeUdpRequest. ParseNetReply accepts only a reply whose id and
 * MAC match the request, so answers to other requests or from other cameras are passed over.
 */
#include "platform/image_server/network_setup.h"

#include "platform/image_server/discovery_protocol.h"
#include "platform/image_server/records.h"
#include "platform/image_server/udp_request.h"

#include <QCryptographicHash>

namespace {

const QByteArray kRequestLine = "CAMNET/1";
const QByteArray kReplyLine = "CAMNETREPLY/1";

// Falls back to "admin" for a value outside the enum.
const char* OpName(NetOp op)
{
    switch (op) {
    case NetOp::Admin:
        return "admin";
    case NetOp::Check:
        return "check";
    case NetOp::Set:
        return "set";
    case NetOp::Apply:
        return "apply";
    }
    return "admin";
}

// Percent-encodes the value so that it cannot hold CR, LF or "=", any of which would break the
// line layout.
QByteArray Enc(const QString& v) { return v.toUtf8().toPercentEncoding(".-_"); }

}  // namespace

// The id is written in lowercase hex without leading zeros. For example, id 0x1a, MAC "aa.bb",
// user "u" and password "p" hash the text "1a:aa.bb:u:p".
QByteArray NetProof(quint32 id, const QString& mac, const QString& user, const QString& password)
{
    const QByteArray text = QByteArray::number(id, 16) + ':' + mac.toUtf8() + ':' + user.toUtf8()
                            + ':' + password.toUtf8();
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

QByteArray MakeNetRequest(quint32 id, const NetRequest& r)
{
    QByteArray out = kRequestLine + "\r\nid=" + QByteArray::number(id, 16)
                     + "\r\nop=" + OpName(r.op) + "\r\nmac=" + Enc(r.mac) + "\r\n";
    if (r.op == NetOp::Set) {
        out += "ip=" + Enc(r.ip) + "\r\nmask=" + Enc(r.mask) + "\r\ngateway=" + Enc(r.gateway)
               + "\r\ndhcp=" + (r.dhcp ? "1" : "0") + "\r\n";
    }
    // The proof ties the credentials to this id, so the same datagram is only good for this one
    // request.
    if (r.op != NetOp::Admin)
        out += "proof=" + NetProof(id, r.mac, r.user, r.password) + "\r\n";
    return out;
}

std::optional<NetReply> ParseNetReply(QByteArrayView datagram, quint32 id, const QString& mac)
{
    // Checked before copying the data; a datagram one byte over the bound is refused here.
    if (datagram.size() > kMaxNetDatagram)
        return std::nullopt;
    const QByteArray data = datagram.toByteArray();
    const qsizetype eol = data.indexOf('\n');
    // Trimming drops the "\r" before the first newline.
    if (eol < 0 || data.left(eol).trimmed() != kReplyLine)
        return std::nullopt;
    const Record r = ParseRecord(data.mid(eol + 1));
    bool ok = false;
    // The id is read as hex, as it was written. The MAC must equal the requested one exactly.
    const quint32 replyId = r.value(QStringLiteral("id")).toUInt(&ok, 16);
    if (!ok || replyId != id || r.value(QStringLiteral("mac")) != mac)
        return std::nullopt;
    NetReply reply;
    const QString result = r.value(QStringLiteral("result"));
    if (result == QLatin1String("ok"))
        reply.result = NetResult::Ok;
    else if (result == QLatin1String("denied"))
        reply.result = NetResult::Denied;
    else if (result == QLatin1String("invalid"))
        reply.result = NetResult::Invalid;
    else
        return std::nullopt;
    const QString admin = r.value(QStringLiteral("admin"));
    // A missing or empty admin field is allowed and counts as not set.
    if (admin != QLatin1String("0") && admin != QLatin1String("1") && !admin.isEmpty())
        return std::nullopt;
    reply.adminSet = admin == QLatin1String("1");
    return reply;
}

std::optional<NetReply> ExchangeNetRequest(const NetRequest& request,
                                           const DiscoverySettings& settings)
{
    // A malformed MAC returns before anything is sent.
    if (!IsDottedMac(request.mac))
        return std::nullopt;
    const quint32 id = NewRequestId();
    UdpRequest exchange;
    exchange.datagram = MakeNetRequest(id, request);
    exchange.targets = settings.targets.empty() ? InterfaceBroadcastAddresses() : settings.targets;
    exchange.port = settings.port;
    exchange.broadcast = true;
    exchange.waitMs = settings.identifyMs;
    exchange.maxReply = kMaxNetDatagram;
    std::optional<NetReply> reply;
    // Returning true ends the wait at the first datagram that parses. If none parses, the reply
    // stays empty.
    ExchangeUdpRequest(exchange, [&](QByteArrayView datagram, const QHostAddress&) {
        reply = ParseNetReply(datagram, id, request.mac);
        return reply.has_value();
    });
    return reply;
}
