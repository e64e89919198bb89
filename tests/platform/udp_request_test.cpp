// One UDP request and its reply against a scripted answerer on loopback: the
// reader is offered every datagram until it takes one, the request goes out a
// second time when no reply came, the wait ends it, and a cancel ends it early.
#include "platform/image_server/tcp_stream.h"
#include "platform/image_server/udp_request.h"
#include "support/loopback_socket.h"
#include "support/qt_printers.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The bound that only a hang reaches.
constexpr int kHangMs = 30000;

// A socket on 127.0.0.1 that answers request k (from 0) with the datagrams
// script[k] on its own thread, and counts the requests.
class Answerer {
public:
    explicit Answerer(std::vector<std::vector<QByteArray>> script) : script_(std::move(script))
    {
        int bound = 0;
        fd_ = BindLoopback(SOCK_DGRAM, bound);
        if (fd_ < 0)
            return;
        port = static_cast<quint16>(bound);
        thread_ = std::thread([this] { Run(); });
    }
    ~Answerer()
    {
        Stop();
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Ends the thread and counts what it had not read yet: then Requests()
    // is every request that reached the socket.
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        while (Receive(0))
            ;
    }
    // Waits (bounded) until `n` requests came.
    bool WaitForRequests(int n) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
        while (requests_ < n) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    int Requests() const { return requests_; }
    QByteArray FirstRequest() const { return first_; }

    quint16 port = 0;

private:
    void Run()
    {
        while (!stop_)
            Receive(20);
    }
    // Reads one request (waiting at most `ms`) and sends its script's replies.
    bool Receive(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return false;
        const size_t k = static_cast<size_t>(requests_);
        if (k == 0)
            first_ = QByteArray(buffer, n);
        if (k < script_.size()) {
            for (const QByteArray& reply : script_[k])
                ::sendto(fd_, reply.constData(), static_cast<size_t>(reply.size()), 0,
                         reinterpret_cast<sockaddr*>(&from), length);
        }
        ++requests_;
        return true;
    }

    std::vector<std::vector<QByteArray>> script_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    QByteArray first_;
};

UdpRequest RequestTo(const Answerer& answerer, int waitMs)
{
    UdpRequest r;
    r.datagram = "QUESTION";
    r.targets = {QHostAddress(QStringLiteral("127.0.0.1"))};
    r.port = answerer.port;
    r.waitMs = waitMs;
    r.maxReply = 16;
    return r;
}

TEST(UdpRequest, EveryDatagramIsOfferedUntilTheReaderTakesOne)
{
    const QByteArray tooLong(40, 'x');
    Answerer answerer({{tooLong, "other", "reply", "after"}});
    ASSERT_NE(answerer.port, 0);
    UdpRequest request = RequestTo(answerer, kHangMs);
    // An address that is not IPv4 is passed over; the other target still gets the request.
    request.targets.insert(request.targets.begin(), QHostAddress(QStringLiteral("::1")));

    QList<QByteArray> offered;
    QList<QHostAddress> senders;
    const bool taken =
        ExchangeUdpRequest(request, [&](QByteArrayView datagram, const QHostAddress& sender) {
            offered << datagram.toByteArray();
            senders << sender;
            return datagram == "reply";
        });
    answerer.Stop();

    EXPECT_TRUE(taken);
    // The long datagram comes cut one byte past the longest reply, so the
    // reader can tell it from one that fits; nothing after the reply is read.
    EXPECT_EQ(offered, (QList<QByteArray>{tooLong.left(17), "other", "reply"}));
    for (const QHostAddress& sender : senders)
        EXPECT_EQ(sender, QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(answerer.Requests(), 1);
    EXPECT_EQ(answerer.FirstRequest(), QByteArray("QUESTION"));
}

TEST(UdpRequest, TheRequestGoesOutOnceMoreWhenNoReplyCame)
{
    // The first request is always lost. The second, after a third of the
    // wait, is answered or not; the wait ends the exchange either way.
    const struct {
        const char* what;
        std::vector<std::vector<QByteArray>> script;
        int waitMs;
        bool taken;
    } cases[] = {
        {"the second answered", {{}, {"reply"}}, 900, true},
        {"none answered", {}, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Answerer answerer(c.script);
        ASSERT_NE(answerer.port, 0);
        const bool taken = ExchangeUdpRequest(
            RequestTo(answerer, c.waitMs),
            [](QByteArrayView datagram, const QHostAddress&) { return datagram == "reply"; });
        answerer.Stop();
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(answerer.Requests(), 2);
    }
}

TEST(UdpRequest, ACancelEndsTheWait)
{
    Answerer answerer({});
    ASSERT_NE(answerer.port, 0);
    CancelToken cancel;
    std::thread canceller([&] {
        if (answerer.WaitForRequests(1))
            cancel.Cancel();
    });
    // Only the cancel can end this before the hang bound.
    const auto started = std::chrono::steady_clock::now();
    const bool taken = ExchangeUdpRequest(
        RequestTo(answerer, kHangMs), [](QByteArrayView, const QHostAddress&) { return true; },
        &cancel);
    canceller.join();
    EXPECT_FALSE(taken);
    EXPECT_TRUE(cancel.IsCancelled());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kHangMs));
}

}  // namespace
