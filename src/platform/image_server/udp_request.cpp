/*
 * Sends one UDP datagram to each IPv4 target and polls the socket until the reader accepts a
 * reply, the deadline passes, or the cancel token fires. The datagram is sent a second time once a
 * third of the wait has passed.
 */
#include "platform/image_server/udp_request.h"

#include "platform/image_server/tcp_stream.h"

#include <QRandomGenerator>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

quint32 NewRequestId()
{
    quint32 id = 0;
    while (id == 0)
        id = QRandomGenerator::global()->generate();
    return id;
}

bool ExchangeUdpRequest(const UdpRequest& request, const UdpReplyReader& reader,
                        const CancelToken* cancel)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Closes the socket on every return path.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Without SO_BROADCAST, a send to a broadcast address is refused.
    if (request.broadcast) {
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    }

    const auto send = [&] {
        for (const QHostAddress& t : request.targets) {
            if (t.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(request.port);
            to.sin_addr.s_addr = htonl(t.toIPv4Address());
            ::sendto(fd, request.datagram.constData(), static_cast<size_t>(request.datagram.size()),
                     0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    };
    // A negative wait becomes 0. The request is still sent once, and the loop then returns false
    // at its first check.
    const int waitMs = std::max(0, request.waitMs);
    const Deadline end = DeadlineIn(waitMs);
    // For example, a wait of 900 ms sends again at 300 ms.
    const Deadline resend = DeadlineIn(waitMs / 3);
    bool resent = false;
    send();
    // One byte over maxReply, so that a longer datagram reaches the reader with a size it can
    // refuse.
    QByteArray buffer(static_cast<int>(request.maxReply + 1), Qt::Uninitialized);
    for (;;) {
        if (cancel && cancel->IsCancelled())
            return false;
        const Deadline now = Clock::now();
        if (now >= end)
            return false;
        if (!resent && now >= resend) {
            resent = true;
            send();
        }
        // Both deadlines lie ahead here, so the pause is at least 1 ms.
        const Deadline wake = resent ? end : std::min(end, resend);
        const auto pauseMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
        pollfd fds[2] = {{fd, POLLIN, 0}, {cancel ? cancel->Fd() : -1, POLLIN, 0}};
        // Also wakes when the cancel descriptor becomes readable; the check at the top of the loop
        // then returns false.
        const int ready =
            ::poll(fds, cancel ? 2 : 1, static_cast<int>(std::min<long long>(pauseMs, 60000)));
        // An interrupted poll simply goes round the loop again.
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0 || !(fds[0].revents & POLLIN))
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer.data(), static_cast<size_t>(buffer.size()), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Errors and empty datagrams are skipped.
        if (n <= 0)
            continue;
        if (reader(QByteArrayView(buffer.constData(), n),
                   QHostAddress(ntohl(from.sin_addr.s_addr))))
            return true;
    }
}
