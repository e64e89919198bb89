// camsim: serves simulated pan/tilt cameras on loopback addresses until it
// gets SIGINT or SIGTERM.
#include "camera_server.h"
#include "sim_config.h"

#include <QGuiApplication>
#include <QNetworkDatagram>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QThread>
#include <QUdpSocket>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {
// Self-pipe: the signal handler writes to end 1, and a socket notifier on end 0 turns that into a
// quit in the event loop.
int gSignalPipe[2] = {-1, -1};

// Only a one-byte `write` runs in signal context; its result is ignored because a lost byte still
// leaves an earlier one unread.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &c, 1);
}
}  // namespace

int main(int argc, char** argv)
{
    // Pictures are drawn offscreen; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString error;
    // An empty camera list means failure or help; for help `error` holds exactly the usage text,
    // which main uses to exit with 0 instead of 2.
    const SimConfig cfg = ParseSimArguments(app.arguments(), error);
    if (cfg.cameras.empty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return error == SimUsage() ? 0 : 2;
    }

    // The H.264 encoder reports its statistics when a stream ends; quiet keeps
    // FFmpeg to its errors.
    if (cfg.quiet)
        av_log_set_level(AV_LOG_ERROR);

    // The pipe must exist before the handlers are installed, since a signal could otherwise write
    // to descriptor -1.
    if (::pipe(gSignalPipe) != 0)
        return 1;
    // SIGPIPE is ignored so writing to a client that has closed its connection returns an error
    // instead of ending the process.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // Quitting only leaves `app.exec()`; the cameras are then shut down in order by `stopAll`
    // below.
    QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });

    // Searches broadcast on this machine reach every camera through one
    // listener on the wildcard address; a search sent to a camera's own
    // address goes to that camera's socket instead.
    QUdpSocket searchListener;
    // -1 means no discovery; 0 binds any free port, and the chosen port replaces it so every
    // camera and the printed line use the real one.
    int discoveryPort = cfg.discoveryPort;
    if (discoveryPort >= 0) {
        // Shared, reusable binding lets the cameras' own UDP sockets on their individual addresses
        // use the same port as this wildcard listener.
        if (!searchListener.bind(
                QHostAddress(QHostAddress::AnyIPv4), static_cast<quint16>(discoveryPort),
                QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            std::fprintf(stderr, "camsim: cannot listen for searches on UDP port %d: %s\n",
                         discoveryPort, qPrintable(searchListener.errorString()));
            return 1;
        }
        discoveryPort = searchListener.localPort();
    }

    // `server` is a raw pointer because it must be deleted on its own thread, which `stopAll` does
    // before stopping that thread.
    struct Running {
        std::unique_ptr<QThread> thread;
        CameraServer* server = nullptr;
    };
    std::vector<Running> cams;
    // Shutdown and the delete each run on the camera's thread and block until done, so its sockets
    // are destroyed in the thread that owns them; only then is the thread stopped and joined.
    const auto stopAll = [&cams] {
        for (Running& r : cams) {
            if (!r.server)
                continue;
            QMetaObject::invokeMethod(r.server, &CameraServer::Shutdown,
                                      Qt::BlockingQueuedConnection);
            QMetaObject::invokeMethod(
                r.server, [s = r.server] { delete s; }, Qt::BlockingQueuedConnection);
            r.thread->quit();
            r.thread->wait();
        }
        cams.clear();
    };

    QByteArray portLines;
    int k = 0;
    for (const SimCameraConfig& c : cfg.cameras) {
        ++k;
        Running r;
        r.thread = std::make_unique<QThread>();
        r.thread->setObjectName(QStringLiteral("camera%1").arg(k));
        // Created on the main thread and moved before its thread starts; `Listen` then runs on the
        // camera thread, so the sockets it makes belong there.
        r.server = new CameraServer(c, cfg.quiet, discoveryPort);
        r.server->moveToThread(r.thread.get());
        r.thread->start();
        int port = -1;
        // Blocks until `Listen` returns the port, or -1 on failure; the entry is pushed first so
        // that `stopAll` also tears down the camera that failed.
        QMetaObject::invokeMethod(r.server, &CameraServer::Listen, Qt::BlockingQueuedConnection,
                                  &port);
        cams.push_back(std::move(r));
        if (port < 0) {
            stopAll();
            return 1;
        }
        portLines += QByteArray::number(k) + ' ' + c.address.toUtf8() + ' '
                     + QByteArray::number(port) + '\n';
        std::printf("camsim: camera %d \"%s\" at %s:%d (user %s)\n", k, qPrintable(c.name),
                    qPrintable(c.address), port, qPrintable(c.user));
    }
    if (!cfg.portFile.isEmpty()) {
        // QSaveFile writes to a temporary file and renames it on commit, so a reader finds either
        // the complete list or no file; it is written only once every camera listens.
        QSaveFile f(cfg.portFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(portLines) != portLines.size()
            || !f.commit()) {
            std::fprintf(stderr, "camsim: cannot write %s\n", qPrintable(cfg.portFile));
            stopAll();
            return 1;
        }
    }
    if (discoveryPort >= 0) {
        // Each loopback datagram (read up to 8192 bytes) goes to every camera, queued onto its own
        // thread with sender, port and data copied into the lambda.
        QObject::connect(&searchListener, &QUdpSocket::readyRead, &app, [&searchListener, &cams] {
            while (searchListener.hasPendingDatagrams()) {
                const QNetworkDatagram d = searchListener.receiveDatagram(8192);
                if (!d.senderAddress().isLoopback())
                    continue;  // only this machine is ever answered
                for (const Running& r : cams) {
                    CameraServer* server = r.server;
                    QMetaObject::invokeMethod(
                        server,
                        [server, from = d.senderAddress(),
                         port = static_cast<quint16>(d.senderPort()),
                         data = d.data()] { server->AnswerSearch(from, port, data); },
                        Qt::QueuedConnection);
                }
            }
        });
        std::printf("camsim: discovery on UDP port %d\n", discoveryPort);
    }
    // Printed last and flushed because stdout may be a pipe; camwall waits for this exact line
    // before reading the camera addresses.
    std::printf("camsim: ready\n");
    std::fflush(stdout);

    const int rc = app.exec();
    stopAll();
    std::printf("camsim: stopped\n");
    std::fflush(stdout);
    return rc;
}
