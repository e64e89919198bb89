// A forward HTTP proxy on loopback for tests: it accepts requests in
// absolute form, records their request lines and relays them to the origin.
// It runs on a thread of its own so that a blocking client on the test's
// thread can use it.
#pragma once

#include "platform/thread_post.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <condition_variable>
#include <functional>
#include <mutex>

// The server and every socket live on thread_, with anchor_ as their parent or context; the test's
// thread reads only port_, which is written once before the constructor returns, and lines_, which
// is guarded by mutex_.
class TestProxy {
public:
    TestProxy()
    {
        // Moved before the thread starts, so the work posted to it runs on the proxy's thread.
        anchor_.moveToThread(&thread_);
        thread_.start();
        RunThere([this] {
            server_ = new QTcpServer(&anchor_);
            server_->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
            // Written on the proxy's thread; the wait in RunThere makes it visible to the
            // constructor's caller.
            port_ = server_->serverPort();
            QObject::connect(server_, &QTcpServer::newConnection, &anchor_, [this] { Accept(); });
        });
    }
    ~TestProxy()
    {
        // Deleted on its own thread before that thread stops; the accepted client sockets are the
        // server's children and go with it.
        RunThere([this] { delete server_; });
        thread_.quit();
        thread_.wait();
    }
    int port() const { return port_; }
    QStringList requestLines() const
    {
        QMutexLocker l(&mutex_);
        return lines_;
    }

private:
    // A plain QObject whose only use is to tie posted work and connections to the proxy's thread.
    struct Anchor : QObject {};
    // Runs `work` on the proxy's thread and waits for it; the hand-over and
    // the wait go through locks every race checker sees.
    void RunThere(const std::function<void()>& work)
    {
        std::mutex mutex;
        std::condition_variable doneCv;
        bool done = false;
        // Capturing the locals by reference holds because the wait below keeps them alive until
        // done is set.
        PostTo(&anchor_, [&] {
            work();
            std::lock_guard lock(mutex);
            done = true;
            doneCv.notify_all();
        });
        std::unique_lock lock(mutex);
        doneCv.wait(lock, [&] { return done; });
    }
    void Accept()
    {
        // Takes every pending connection, since one newConnection signal can stand for several.
        while (QTcpSocket* client = server_->nextPendingConnection()) {
            // A child of the client socket, so it is destroyed along with it.
            auto* upstream = new QTcpSocket(client);
            auto* head = new QByteArray;
            QObject::connect(client, &QTcpSocket::disconnected, client, [client, head] {
                delete head;
                client->deleteLater();
            });
            QObject::connect(
                client, &QTcpSocket::readyRead, client, [this, client, upstream, head] {
                    // Once the upstream connection has been started, later client bytes such as a
                    // body or a next request are relayed unchanged.
                    if (upstream->state() != QAbstractSocket::UnconnectedState) {
                        upstream->write(client->readAll());
                        return;
                    }
                    head->append(client->readAll());
                    const qsizetype end = head->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray line = head->left(head->indexOf("\r\n"));
                    {
                        QMutexLocker l(&mutex_);
                        // Recorded before the line is checked, so refused requests are listed too.
                        lines_ << QString::fromUtf8(line);
                    }
                    const QList<QByteArray> parts = line.split(' ');
                    const QUrl url(QString::fromUtf8(parts.value(1)));
                    if (parts.size() != 3 || url.scheme() != QLatin1String("http")) {
                        client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: "
                                      "0\r\nConnection: close\r\n\r\n");
                        client->disconnectFromHost();
                        return;
                    }
                    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
                    if (url.hasQuery())
                        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
                    // Rewrites the request line to origin form, e.g. "GET /a?b=1 HTTP/1.1",
                    // followed by the original headers and any body bytes already read.
                    const QByteArray forwarded =
                        parts[0] + ' ' + target + ' ' + parts[2] + head->mid(head->indexOf("\r\n"));
                    QObject::connect(upstream, &QTcpSocket::connected, client,
                                     [upstream, forwarded] { upstream->write(forwarded); });
                    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                                     [client, upstream] { client->write(upstream->readAll()); });
                    QObject::connect(upstream, &QTcpSocket::disconnected, client,
                                     [client] { client->disconnectFromHost(); });
                    // Uses port 80 when the URL names no port.
                    upstream->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
                });
        }
    }

    QThread thread_;
    Anchor anchor_;
    QTcpServer* server_ = nullptr;
    int port_ = 0;
    // Mutable so that the const requestLines can lock it.
    mutable QMutex mutex_;
    QStringList lines_;
};
