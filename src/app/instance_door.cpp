/*
 * Serves and sends the second-start request over a local socket. OpenInstanceDoor keeps a
 * user-only server in gDoor under DoorName() and answers each connection with one line, "shown"
 * when ShowPanel brought the panel forward and "ending" otherwise. KnockOnInstanceDoor sends
 * "show-panel", waits for one line and maps it to a KnockAnswer. Opening again or
 * CloseInstanceDoor drops the earlier server.
 */
#include "app/instance_door.h"

#include "foundation/app_paths.h"
#include "foundation/guard.h"
#include "foundation/window_names.h"
#include "foundation/window_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <memory>

namespace {

const QByteArray kShowPanel = "show-panel\n";
const QByteArray kShown = "shown\n";
const QByteArray kEnding = "ending\n";
// Longest line either side reads, newline included.
constexpr qint64 kLongestRequest = 64;

std::unique_ptr<QLocalServer> gDoor;

// One name per data folder, short enough for any socket path.
QString DoorName()
{
    // canonicalPath() is empty for a folder that does not exist; the raw DataPath() is hashed
    // then, so the name still follows the folder.
    const QString folder = QDir(DataPath()).canonicalPath();
    const QByteArray hash =
        QCryptographicHash::hash((folder.isEmpty() ? DataPath() : folder).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    // 24 hex characters after the 10-character prefix: 34 characters in all.
    return QStringLiteral("camclient-") + QString::fromLatin1(hash);
}

// The panel in front: opened again when it was closed, restored when minimised.
bool ShowPanel()
{
    WindowRegistry& registry = windows();
    // Refused while the program ends or the engine is not loaded, so the second start hears
    // "ending".
    if (registry.ProgramEndRequested() || !registry.IsLoaded(kEngineWindowName))
        return false;
    auto* panel = registry.Get<QWidget>(kPanelWindowName);
    if (!panel)
        return false;
    // Clears only the minimised flag; a maximised panel stays maximised.
    panel->setWindowState(panel->windowState() & ~Qt::WindowMinimized);
    panel->show();
    panel->raise();
    panel->activateWindow();
    return true;
}

void Answer(QLocalSocket* socket)
{
    // A request may come in pieces; each readyRead calls again until the whole line is there.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestRequest)
            socket->disconnectFromServer();  // not a second start
        return;
    }
    const QByteArray request = socket->readLine(kLongestRequest);
    bool shown = false;
    // readLine keeps the newline, so the match includes it; any other line gets "ending".
    if (request == kShowPanel)
        Guard(ErrorReport::Quiet, QStringLiteral("InstanceDoor_ShowPanel"),
              [&] { shown = ShowPanel(); });
    socket->write(shown ? kShown : kEnding);
    socket->flush();
    socket->disconnectFromServer();
}

}  // namespace

bool OpenInstanceDoor()
{
    CloseInstanceDoor();
    auto door = std::make_unique<QLocalServer>();
    door->setSocketOptions(QLocalServer::UserAccessOption);
    // The caller holds the instance lock: a socket left by a killed run is stale.
    QLocalServer::removeServer(DoorName());
    if (!door->listen(DoorName()))
        return false;
    QObject::connect(door.get(), &QLocalServer::newConnection, door.get(), [server = door.get()] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Answer disconnects, and the socket is then deleted.
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [socket] { Answer(socket); });
            // Bytes already buffered before readyRead was connected would otherwise wait for more
            // data.
            if (socket->bytesAvailable() > 0)
                Answer(socket);
        }
    });
    gDoor = std::move(door);
    return true;
}

void CloseInstanceDoor() { gDoor.reset(); }

KnockAnswer KnockOnInstanceDoor(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(DoorName());
    if (!socket.waitForConnected(timeoutMs))
        return KnockAnswer::NoAnswer;
    socket.write(kShowPanel);
    if (!socket.waitForBytesWritten(timeoutMs))
        return KnockAnswer::NoAnswer;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return KnockAnswer::NoAnswer;
    }
    const QByteArray answer = socket.readLine(kLongestRequest);
    if (answer == kShown)
        return KnockAnswer::PanelShown;
    if (answer == kEnding)
        return KnockAnswer::Ending;
    // Any other answer, such as one cut off at kLongestRequest bytes.
    return KnockAnswer::NoAnswer;
}
