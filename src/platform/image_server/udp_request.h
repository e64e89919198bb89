// One UDP request and the reply to it, as the identify of a camera
// (camera_search) and the network set-up (network_setup) ask them: the
// request goes to its targets, once more after a third of the wait in case a
// datagram was lost, and every datagram that comes back is offered to the
// caller's reader until one is the reply. Blocking and bounded; for worker
// threads and bounded synchronous requests.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <functional>
#include <vector>

class CancelToken;

// A request id of the camera protocol's datagrams: random, never 0.
quint32 NewRequestId();

struct UdpRequest {
    QByteArray datagram;
    std::vector<QHostAddress> targets;  // IPv4 addresses; others are passed over
    quint16 port = 0;
    bool broadcast = false;  // the targets may be broadcast addresses
    int waitMs = 0;          // how long the reply is waited for (below 0: not at all)
    // The longest reply the reader takes: a datagram is read up to one byte
    // more, so that the reader can tell a longer one and refuse it.
    qsizetype maxReply = 0;
};

// Reads one datagram that came back; true when it is the reply.
using UdpReplyReader = std::function<bool(QByteArrayView datagram, const QHostAddress& sender)>;

// Sends the request and offers what comes back to `reader` until it takes
// one (true). False when the wait ends, `cancel` (when given) fires first,
// or the socket cannot be opened or fails.
bool ExchangeUdpRequest(const UdpRequest& request, const UdpReplyReader& reader,
                        const CancelToken* cancel = nullptr);
