/*
 * Simulates a network camera: an HTTP-style server on TCP answers one request per connection, an
 * optional UDP socket answers searches, and a timer renders scene pictures to JPEG and streams
 * them as multipart MJPEG. Accepted sockets get a Connection entry; OnReadyRead buffers bytes
 * until header and body are complete, then sends /sim/ paths to Dispatch for fault control and
 * everything else, after the hang and slow faults, to Handle, which authorises and answers with
 * key=value records, a picture or a stream. Tick, driven by ticker_ at the frame rate, writes
 * parts to every streaming MJPEG socket, applying corruption faults and skipping clients that lag.
 * Listen must run first, since it creates the encoder, the authenticator, the server and the timer
 * everything else uses. The counters and fault flags are shared by all handlers and reported
 * through StateRecord.
 */
#include "camera_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <cstdio>
#include <turbojpeg.h>

namespace {

// Once this many bytes are buffered without a blank line ending the header, the request is
// answered with 431.
constexpr qsizetype kMaxRequestHeader = 16 * 1024;
// Checked against Content-Length before the body is read; a larger declared body gets 400.
constexpr qsizetype kMaxRequestBody = 64 * 1024;
// Written in the stream's Content-Type header and, prefixed by "--", before each picture part.
const QByteArray kBoundary = "camframe";

// The index into this table is the resolution code that /api/image reads and writes, so the order
// matters.
const QSize kResolutions[] = {{160, 120}, {320, 240}, {640, 480}, {1280, 720}};

// A status without a case here still goes out, with the generic phrase "Status".
QByteArray Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Everything except alphanumerics, "-._~" and the listed characters is encoded, so CR, LF and "="
// in a value cannot break a record line.
QByteArray Enc(const QString& v) { return v.toUtf8().toPercentEncoding(" .,:/()-_~@+"); }

// A protocol-3 camera's log-in: the user name is the authentication string of
// its user and password (hex SHA-256 of "user:password"), the password a log-in
// text of 4 to 16 digits. Sent with Basic authentication.
bool ViewerLogInOk(const QByteArray& authorization, const QString& user, const QString& password)
{
    // Only the Basic scheme counts; mid(6) below skips exactly the six bytes of "Basic ".
    if (!authorization.startsWith("Basic "))
        return false;
    const QByteArray pair = QByteArray::fromBase64(authorization.mid(6).trimmed());
    // The first colon divides the pair; the user part is hex and holds no colon.
    const qsizetype colon = pair.indexOf(':');
    if (colon < 0)
        return false;
    // toHex gives lowercase hex and the comparison is exact, so an uppercase hash in the user part
    // is refused.
    const QByteArray expected = QCryptographicHash::hash(user.toUtf8() + ':' + password.toUtf8(),
                                                         QCryptographicHash::Sha256)
                                    .toHex();
    // The password part is only checked for form, not compared with anything: "1234" passes, "123"
    // or "12a4" fails.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{4,16}$"));
    return pair.left(colon) == expected
           && digits.match(QString::fromLatin1(pair.mid(colon + 1))).hasMatch();
}

// Wall-clock time, not a monotonic one, so a client on the same machine can compare X-Timestamp-Us
// and the motion times with its own clock.
qint64 WallUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// scene_ reads config_.seed rather than the moved-from parameter, so it depends on config_ being
// declared before scene_.
CameraServer::CameraServer(SimCameraConfig config, bool quiet, int discoveryPort)
    : config_(std::move(config)), quiet_(quiet), scene_(config_.seed), discoveryPort_(discoveryPort)
{
    // Start values only; POST /api/image can change both later.
    state_.frameSize = config_.size;
    frameRate_ = config_.fps;
}

CameraServer::~CameraServer()
{
    // Releases the turbojpeg handle that Listen created.
    if (encoder_)
        tjDestroy(static_cast<tjhandle>(encoder_));
}

void CameraServer::Log(const QString& text) const
{
    // Each line is prefixed with the camera's name so several simulated cameras can share one
    // stderr.
    if (!quiet_)
        std::fprintf(stderr, "camsim [%s] %s\n", qPrintable(config_.name), qPrintable(text));
}

// Returns the bound TCP port, or -1 after printing why listening, the search socket or TFTP
// failed.
int CameraServer::Listen()
{
    // Must exist before the RenderJpeg call below and any Tick.
    encoder_ = tjInitCompress();
    // Protocol-3 log-ins carry a text the camera cannot know beforehand: Basic only.
    auth_ = std::make_unique<SimAuth>(
        QStringLiteral("camera"), config_.protocol == 3 ? QStringLiteral("basic") : config_.auth);
    // Room for many clients connecting at once before OnNewConnection drains the queue.
    server_ = new QTcpServer(this);
    server_->setMaxPendingConnections(256);
    if (!server_->listen(QHostAddress(config_.address), static_cast<quint16>(config_.port))) {
        std::fprintf(stderr, "camsim: cannot listen on %s:%d: %s\n", qPrintable(config_.address),
                     config_.port, qPrintable(server_->errorString()));
        return -1;
    }
    // When port 0 was asked the system picks one; storing it makes the identity and state records
    // report the real port.
    config_.port = server_->serverPort();
    if (discoveryPort_ > 0) {
        // Searches sent to this camera's address arrive here; broadcasts reach
        // the listener every camera shares (main.cpp), which hands them on.
        udp_ = new QUdpSocket(this);
        // Shared binding lets several simulated cameras and the common broadcast listener hold the
        // same search port.
        if (!udp_->bind(QHostAddress(config_.address), static_cast<quint16>(discoveryPort_),
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            std::fprintf(stderr, "camsim: cannot answer searches on %s:%d: %s\n",
                         qPrintable(config_.address), discoveryPort_,
                         qPrintable(udp_->errorString()));
            return -1;
        }
        connect(udp_, &QUdpSocket::readyRead, this, &CameraServer::OnSearchDatagrams);
    }
    // The first picture builds the scene and loads the fonts; do it now so
    // that the stream starts at once.
    lastJpeg_ = RenderJpeg(0, 0);
    connect(server_, &QTcpServer::newConnection, this, &CameraServer::OnNewConnection);
    // A negative TFTP port leaves TFTP off; a failed start fails Listen as a whole.
    if (config_.tftpPort >= 0 && !StartTftp())
        return -1;
    ticker_ = new QTimer(this);
    // A precise timer keeps the tick interval close to the frame period instead of rounding it.
    ticker_->setTimerType(Qt::PreciseTimer);
    connect(ticker_, &QTimer::timeout, this, &CameraServer::Tick);
    // Sets the interval before the timer starts, so the first tick already comes at the configured
    // rate.
    ApplyFrameRate();
    ticker_->start();
    return config_.port;
}

// The timer stops first so no Tick writes to sockets being aborted; the keys are copied because
// the disconnected handler removes map entries.
void CameraServer::Shutdown()
{
    if (ticker_)
        ticker_->stop();
    if (server_)
        server_->close();
    if (udp_)
        udp_->close();
    if (tftp_)
        tftp_->close();
    const auto sockets = connections_.keys();
    for (QTcpSocket* s : sockets) {
        s->abort();
        s->deleteLater();
    }
    connections_.clear();
}

// The rate is clamped to 1..60 before dividing: 25 fps gives 40 ms, 60 gives 16 ms, and 0 is
// treated as 1, giving 1000 ms.
void CameraServer::ApplyFrameRate()
{
    if (ticker_)
        ticker_->setInterval(std::max(1, 1000 / std::clamp(frameRate_, 1, 60)));
}

// The lambdas hold the raw socket; the disconnected handler removes its entry before deleteLater,
// so a later OnReadyRead finds nothing and returns.
void CameraServer::OnNewConnection()
{
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        connections_.insert(s, Connection{});
        connect(s, &QTcpSocket::readyRead, this, [this, s] { OnReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            connections_.remove(s);
            s->deleteLater();
        });
    }
}

// Handles one request per connection; once it is answered or streaming, further input is read and
// dropped.
void CameraServer::OnReadyRead(QTcpSocket* socket)
{
    auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    Connection& c = it.value();
    if (c.streaming || c.answered) {
        socket->readAll();  // nothing more is expected on this connection
        return;
    }
    c.buffer += socket->readAll();
    // Either CRLF CRLF or a bare LF LF ends the header; sep records its length so the body starts
    // right after it.
    qsizetype end = c.buffer.indexOf("\r\n\r\n");
    qsizetype sep = 4;
    if (end < 0) {
        end = c.buffer.indexOf("\n\n");
        sep = 2;
    }
    if (end < 0) {
        // An incomplete header just waits for more data unless it has outgrown the limit.
        if (c.buffer.size() > kMaxRequestHeader) {
            c.answered = true;
            Respond(socket, 431, "header too large\r\n");
        }
        return;
    }
    Request req;
    // Lines split on LF only; trimming removes the CR of CRLF endings.
    const QList<QByteArray> lines = c.buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // The request line must be three space-separated words ending in an HTTP/1.x version, such as
    // "GET /api/image HTTP/1.1".
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
        c.answered = true;
        Respond(socket, 400, "bad request line\r\n");
        return;
    }
    req.method = first[0];
    req.target = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0 means no name, and the line is skipped; names are lowercased, so
        // lookups use lowercase keys.
        if (colon > 0)
            req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing or non-numeric Content-Length reads as 0.
    const qint64 length = req.headers.value("content-length", "0").toLongLong();
    if (length < 0 || length > kMaxRequestBody) {
        c.answered = true;
        Respond(socket, 400, "body too large\r\n");
        return;
    }
    // The whole body must be buffered: a header ending at 100 with sep 4 and length 20 needs 124
    // bytes.
    if (c.buffer.size() < end + sep + length)
        return;  // wait for the body
    req.body = c.buffer.mid(end + sep, length);
    c.buffer.clear();
    // Marked answered before handling, so bytes arriving during a slow or hung request are
    // dropped.
    c.answered = true;
    // Absolute form (through a proxy): keep the path.
    QByteArray pathAndQuery = req.target;
    if (pathAndQuery.startsWith("http://")) {
        const qsizetype slash = pathAndQuery.indexOf('/', 7);
        pathAndQuery = slash < 0 ? QByteArray("/") : pathAndQuery.mid(slash);
    }
    const qsizetype q = pathAndQuery.indexOf('?');
    req.path = q < 0 ? pathAndQuery : pathAndQuery.left(q);
    req.query = QUrlQuery(q < 0 ? QString() : QString::fromUtf8(pathAndQuery.mid(q + 1)));
    // From here on the target is in origin form, which is what authentication and logging see.
    req.target = pathAndQuery;

    // Fault commands are answered at once, whatever other faults are set.
    if (req.path.startsWith("/sim/")) {
        Dispatch(socket, req);
        return;
    }
    // A hung request is counted but never answered; the connection closes only when the client
    // closes it.
    if (hang_) {
        ++hungRequests_;
        return;  // the connection stays open and silent
    }
    if (slowMs_ > 0) {
        // The request is copied into the lambda; the QPointer catches a socket deleted during the
        // delay, and the map check catches one Shutdown has dropped.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(slowMs_, this, [this, guard, req] {
            if (guard && connections_.contains(guard.data()))
                Handle(guard.data(), req);
        });
        return;
    }
    Handle(socket, req);
}

// Every reply ends the connection: it announces Connection: close, and disconnectFromHost closes
// once the written data has gone.
void CameraServer::Respond(QTcpSocket* socket, int status, const QByteArray& body,
                           const QByteArray& type, const QList<QByteArray>& extra)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    out += "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\nServer: camsim\r\n";
    for (const QByteArray& h : extra)
        out += h + "\r\n";
    out += "\r\n" + body;
    socket->write(out);
    socket->disconnectFromHost();
}

// Returns true when the request may proceed; otherwise it has already sent 401 with challenges,
// and the caller just returns. admin selects the administrator account; ticket lets a protocol-3
// ticket count.
bool CameraServer::Authorised(QTcpSocket* socket, const Request& req, bool admin, bool ticket)
{
    const QString& user = admin ? config_.adminId : config_.user;
    const QString& password = admin ? config_.adminPassword : config_.password;
    // The refuse fault forces a 401 even on a camera with no account and ignores any credentials
    // sent.
    if (!refuse_ && user.isEmpty() && password.isEmpty())
        return true;  // no account set: open to anyone
    bool stale = false;
    const QByteArray authz = req.headers.value("authorization");
    if (!refuse_ && !authz.isEmpty()) {
        const auto proves = [&](const QString& u, const QString& p) {
            // Protocol 3 takes the log-in Basic form or, where allowed, a ticket; other protocols
            // let auth_ check the header, which may set stale.
            return config_.protocol == 3 ? ViewerLogInOk(authz, u, p) || (ticket && TicketOk(authz))
                                         : auth_->Check(authz, req.method, req.target, u, p, stale);
        };
        // The administrator may also do what the viewer may.
        if (proves(user, password)
            || (!admin && !(config_.adminId.isEmpty() && config_.adminPassword.isEmpty())
                && proves(config_.adminId, config_.adminPassword)))
            return true;
    }
    // Requests without credentials and stale answers are not counted as failures.
    if (!authz.isEmpty() && !stale)
        ++authFailures_;
    QList<QByteArray> extra;
    // stale is passed on so the challenges can say the old credentials expired.
    for (const QByteArray& c : auth_->Challenges(stale))
        extra << "WWW-Authenticate: " + c;
    Respond(socket, 401, "authentication required\r\n", "text/plain; charset=utf-8", extra);
    return false;
}

// Served at /api/identity and after each search answer; text fields are percent-encoded, web_port
// falls back to the TCP port, and capability is 16 only for a pan/tilt camera.
QByteArray CameraServer::IdentityRecord() const
{
    QByteArray r;
    r += "name=" + Enc(config_.name) + "\r\n";
    r += "model=" + Enc(config_.model) + "\r\n";
    r += "mac=" + Enc(config_.mac) + "\r\n";
    r += "fw_version=" + Enc(config_.fwVersion) + "\r\n";
    r += "hw_version=" + Enc(config_.hwVersion) + "\r\n";
    r += "rom_version=" + Enc(config_.romVersion) + "\r\n";
    r += "location=" + Enc(config_.location) + "\r\n";
    r += "protocol=" + QByteArray::number(config_.protocol) + "\r\n";
    r += "capability=" + QByteArray::number(config_.panTilt ? 16 : 0) + "\r\n";
    r += "port=" + QByteArray::number(config_.port) + "\r\n";
    r += "web_port=" + QByteArray::number(config_.webPort > 0 ? config_.webPort : config_.port)
         + "\r\n";
    r += "ip=" + Enc(config_.address) + "\r\n";
    r += "mask=" + Enc(config_.mask) + "\r\n";
    r += "gateway=" + Enc(config_.gateway) + "\r\n";
    return r;
}

// A frame size not in the table, such as a configured 800 x 600, reports code 2.
int CameraServer::ResolutionCode() const
{
    for (int i = 0; i < 4; ++i)
        if (kResolutions[i] == state_.frameSize)
            return i;
    return 2;
}

// Uses the same keys POST /api/image accepts, so a GET result can be posted back unchanged.
QByteArray CameraServer::ImageRecord() const
{
    QByteArray r;
    r += "resolution=" + QByteArray::number(ResolutionCode()) + "\r\n";
    r += "compression=" + QByteArray::number(compression_) + "\r\n";
    r += "framerate=" + QByteArray::number(frameRate_) + "\r\n";
    r += "brightness=" + QByteArray::number(state_.brightness) + "\r\n";
    r += "contrast=" + QByteArray::number(state_.contrast) + "\r\n";
    r += "hue=" + QByteArray::number(state_.hue) + "\r\n";
    r += "lightfreq=" + QByteArray::number(lightFreq_) + "\r\n";
    return r;
}

// What /sim/state and every fault command return: counters and fault-visible state, followed by
// the image record.
QByteArray CameraServer::StateRecord() const
{
    QByteArray r;
    r += "pan=" + QByteArray::number(state_.panStep) + "\r\n";
    r += "tilt=" + QByteArray::number(state_.tiltStep) + "\r\n";
    r += "motion=" + QByteArray::number(state_.motion ? 1 : 0) + "\r\n";
    r += "motion_on_us=" + QByteArray::number(motionOnUs_) + "\r\n";
    r += "motion_first_us=" + QByteArray::number(motionFirstUs_) + "\r\n";
    r += "frames=" + QByteArray::number(counter_) + "\r\n";
    r += "frames_sent=" + QByteArray::number(framesSent_) + "\r\n";
    r += "frames_skipped=" + QByteArray::number(framesSkipped_) + "\r\n";
    r += "stream_requests=" + QByteArray::number(streamRequests_) + "\r\n";
    r += "auth_failures=" + QByteArray::number(authFailures_) + "\r\n";
    r += "search_requests=" + QByteArray::number(searchRequests_) + "\r\n";
    r += "search_answers=" + QByteArray::number(searchAnswers_) + "\r\n";
    r += "hung_requests=" + QByteArray::number(hungRequests_) + "\r\n";
    // Counts every streaming connection, whatever its kind, not only MJPEG ones.
    int streams = 0;
    for (const Connection& c : connections_)
        streams += c.streaming;
    r += "streams=" + QByteArray::number(streams) + "\r\n";
    r += "ts_pictures=" + QByteArray::number(tsPictures_) + "\r\n";
    r += "audio_parts=" + QByteArray::number(audioParts_) + "\r\n";
    QByteArray log;
    // Oldest code first, comma-joined; the log holds at most 100 codes.
    for (int code : ptzLog_)
        log += (log.isEmpty() ? "" : ",") + QByteArray::number(code);
    r += "ptz_log=" + log + "\r\n";
    r += "alarm_out=" + QByteArray::number(alarmOut_ ? 1 : 0) + "\r\n";
    r += "alarm_switches=" + QByteArray::number(alarmSwitches_) + "\r\n";
    r += "address=" + Enc(config_.address) + "\r\nport=" + QByteArray::number(config_.port)
         + "\r\nname=" + Enc(config_.name) + "\r\nfw_version=" + Enc(config_.fwVersion)
         + "\r\nmoves=" + QByteArray::number(moves_) + "\r\nflags=" + QByteArray::number(netFlags_)
         + "\r\ntftp_port=" + QByteArray::number(tftp_ ? tftp_->localPort() : -1)
         + "\r\nfirmware_updates=" + QByteArray::number(firmwareUpdates_) + "\r\ntftp_failures="
         + QByteArray::number(tftpFailures_) + "\r\nweb_posts=" + QByteArray::number(webPosts_)
         + "\r\nuser=" + Enc(config_.user) + "\r\npassword=" + Enc(config_.password) + "\r\n";
    return r + ImageRecord();
}

// Applies a fault command, logs it and answers with the state record; /sim/state only reports, and
// an unknown command gets 404 with nothing changed.
void CameraServer::Dispatch(QTcpSocket* socket, const Request& req)
{
    // Anything but "0", including a missing "on", switches the flag on: "/sim/stall" alone stalls,
    // "/sim/stall?on=0" resumes.
    const auto flag = [&](bool& target) {
        target = req.query.queryItemValue(QStringLiteral("on")) != QLatin1String("0");
    };
    const QByteArray& p = req.path;
    if (p == "/sim/motion") {
        const bool was = state_.motion;
        flag(state_.motion);
        // Only an off-to-on switch restarts the motion timing, so Tick can record when the first
        // picture with motion went out.
        if (state_.motion && !was) {
            motionOnUs_ = WallUs();
            motionFirstUs_ = 0;
        }
    } else if (p == "/sim/refuse") {
        flag(refuse_);
    } else if (p == "/sim/stall") {
        flag(stall_);
    } else if (p == "/sim/hang") {
        flag(hang_);
    } else if (p == "/sim/slow") {
        // Missing or non-numeric ms reads as 0, which turns the delay off; larger values are
        // clamped to ten minutes.
        slowMs_ = std::clamp(req.query.queryItemValue(QStringLiteral("ms")).toInt(), 0, 600000);
    } else if (p == "/sim/drop") {
        // Keys are copied first because aborting can run the disconnected handler, which removes
        // map entries.
        const auto sockets = connections_.keys();
        for (QTcpSocket* s : sockets)
            if (connections_.value(s).streaming)
                s->abort();
    } else if (p == "/sim/corrupt") {
        const QString kind = req.query.queryItemValue(QStringLiteral("kind"));
        // A missing or unknown kind means garbage.
        corruptKind_ = kind == QLatin1String("truncated")   ? Corrupt::Truncated
                       : kind == QLatin1String("badlength") ? Corrupt::BadLength
                       : kind == QLatin1String("huge")      ? Corrupt::Huge
                                                            : Corrupt::Garbage;
        const QString count = req.query.queryItemValue(QStringLiteral("count"));
        // Without a count one picture is corrupted; count=0 cancels pending corruption, and at
        // most 1000 is kept.
        corruptLeft_ = count.isEmpty() ? 1 : std::clamp(count.toInt(), 0, 1000);
    } else if (p == "/sim/configfail") {
        flag(configFails_);
    } else if (p == "/sim/discovery") {
        const QString mode = req.query.queryItemValue(QStringLiteral("mode"));
        // An unknown mode means normal; ms and kind are stored whatever the mode.
        searchMode_ = mode == QLatin1String("silent")      ? SearchMode::Silent
                      : mode == QLatin1String("slow")      ? SearchMode::Slow
                      : mode == QLatin1String("malformed") ? SearchMode::Malformed
                                                           : SearchMode::Normal;
        searchSlowMs_ =
            std::clamp(req.query.queryItemValue(QStringLiteral("ms")).toInt(), 0, 600000);
        malformedKind_ = req.query.queryItemValue(QStringLiteral("kind")).toLatin1();
    } else if (p == "/sim/state") {
        Respond(socket, 200, StateRecord());
        return;
    } else {
        Respond(socket, 404, "unknown command\r\n");
        return;
    }
    Log(QStringLiteral("fault command %1").arg(QString::fromUtf8(req.target)));
    Respond(socket, 200, StateRecord());
}

// The identity needs no log-in; then the compressed, network and web handlers each may claim the
// request before unknown paths get 404, so they must stay ahead of that check.
void CameraServer::Handle(QTcpSocket* socket, const Request& req)
{
    const QByteArray& p = req.path;
    if (p == "/api/identity") {
        Respond(socket, 200, IdentityRecord());
        return;
    }
    if (HandleCompressed(socket, req) || HandleNetworkHttp(socket, req)
        || HandleWebPage(socket, req))
        return;
    static const QList<QByteArray> known = {"/api/login", "/api/config",       "/api/image",
                                            "/api/ptz",   "/api/snapshot.jpg", "/api/stream.mjpg",
                                            "/api/alarm"};
    if (!known.contains(p)) {
        Respond(socket, 404, "no such resource\r\n");
        return;
    }
    // The viewer of a protocol-3 camera switches the alarm output with its ticket.
    if (!Authorised(socket, req, p == "/api/config", p == "/api/alarm"))
        return;
    if (p == "/api/login") {
        Respond(socket, 200, {});
    } else if (p == "/api/config" && configFails_) {
        Respond(socket, 503, "configuration not available\r\n");
    } else if (p == "/api/config") {
        Respond(socket, 200, ConfigRecord());
    } else if (p == "/api/image") {
        // The form body is URL-encoded; every field is optional, and the first bad value answers
        // 400 before anything is applied, since assignment waits until the loop ends. framerate=0
        // is refused, because its range is 1 to 30.
        if (req.method == "POST") {
            const QUrlQuery form(QString::fromUtf8(req.body));
            struct Field {
                const char* key;
                int lo, hi;
                int value;
            };
            // Each field starts from its current value, so keys missing from the form leave their
            // settings unchanged.
            Field f[] = {
                {"resolution", 0, 3, ResolutionCode()}, {"compression", 0, 4, compression_},
                {"framerate", 1, 30, frameRate_},       {"brightness", 0, 128, state_.brightness},
                {"contrast", 0, 128, state_.contrast},  {"hue", 0, 128, state_.hue},
                {"lightfreq", 0, 1, lightFreq_}};
            bool changedSize = false;
            for (Field& x : f) {
                const QString key = QString::fromLatin1(x.key);
                if (!form.hasQueryItem(key))
                    continue;
                bool ok = false;
                const int v = form.queryItemValue(key).toInt(&ok);
                if (!ok || v < x.lo || v > x.hi) {
                    Respond(socket, 400, "value out of range: " + QByteArray(x.key) + "\r\n");
                    return;
                }
                // Only a code different from the current one replaces the frame size: with a
                // configured 800 x 600 the code reads 2, and posting resolution=2 keeps 800 x 600.
                if (key == QLatin1String("resolution"))
                    changedSize = v != x.value;
                x.value = v;
            }
            if (changedSize)
                state_.frameSize = kResolutions[f[0].value];
            compression_ = f[1].value;
            frameRate_ = f[2].value;
            state_.brightness = f[3].value;
            state_.contrast = f[4].value;
            state_.hue = f[5].value;
            lightFreq_ = f[6].value;
            // The timer takes the new rate, and dropping the cached picture makes the next
            // snapshot show the new settings.
            ApplyFrameRate();
            lastJpeg_.clear();
        } else if (req.method != "GET") {
            Respond(socket, 405, "GET or POST\r\n");
            return;
        }
        Respond(socket, 200, ImageRecord());
    } else if (p == "/api/ptz") {
        bool ok = false;
        // A missing or non-numeric code becomes -1 in the switch and gets 400, but only after the
        // pan/tilt capability check.
        const int code = req.query.queryItemValue(QStringLiteral("code")).toInt(&ok);
        if (!config_.panTilt) {
            Respond(socket, 403, "this camera cannot pan or tilt\r\n");
            return;
        }
        const int m = SceneState::kMaxSteps;
        // Codes 1 and 7 step tilt down and up, 3 and 5 step pan, each within plus or minus
        // kMaxSteps; 4 centres both, and 52 is accepted and logged without moving.
        switch (ok ? code : -1) {
        case 1:
            state_.tiltStep = std::max(-m, state_.tiltStep - 1);
            break;
        case 7:
            state_.tiltStep = std::min(m, state_.tiltStep + 1);
            break;
        case 3:
            state_.panStep = std::max(-m, state_.panStep - 1);
            break;
        case 5:
            state_.panStep = std::min(m, state_.panStep + 1);
            break;
        case 4:
            state_.panStep = state_.tiltStep = 0;
            break;
        case 52:
            break;
        default:
            Respond(socket, 400, "unknown pan/tilt code\r\n");
            return;
        }
        // Only accepted codes reach the log, which drops its oldest code beyond 100.
        ptzLog_.append(code);
        while (ptzLog_.size() > 100)
            ptzLog_.removeFirst();
        lastJpeg_.clear();
        Respond(socket, 200, {});
    } else if (p == "/api/alarm") {
        const QString out = req.query.queryItemValue(QStringLiteral("out"));
        // Only exactly "0" or "1" is accepted.
        if (out != QLatin1String("0") && out != QLatin1String("1")) {
            Respond(socket, 400, "out must be 0 or 1\r\n");
            return;
        }
        alarmOut_ = out == QLatin1String("1");
        if (alarmOut_) {
            // On for the alarm time from the last switch, then off by itself.
            const qint64 nth = ++alarmSwitches_;
            QTimer::singleShot(kAlarmTimeMs, this, [this, nth] {
                if (alarmSwitches_ == nth)
                    alarmOut_ = false;
            });
        }
        Respond(socket, 200, {});
    } else if (p == "/api/snapshot.jpg") {
        // The cached picture, or a fresh one if settings or pan/tilt cleared it.
        Respond(socket, 200, CurrentJpeg(), "image/jpeg");
    } else if (p == "/api/stream.mjpg") {
        // Starting the stream marks it as MJPEG; audio=1 then changes the kind, which Tick still
        // feeds with pictures, and codec=l16 selects L16 audio.
        StartStream(socket);
        if (req.query.queryItemValue(QStringLiteral("audio")) == QLatin1String("1")) {
            Connection& c = connections_[socket];
            c.kind = StreamKind::MjpegAudio;
            c.audioL16 = req.query.queryItemValue(QStringLiteral("codec")) == QLatin1String("l16");
        }
    }
}

// The header has no length, so the connection carries parts until the client leaves; low delay and
// a large send buffer help pictures leave at once.
void CameraServer::StartStream(QTcpSocket* socket)
{
    ++streamRequests_;
    connections_[socket].streaming = true;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4 * 1024 * 1024);
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary="
                  + kBoundary
                  + "\r\nCache-Control: no-cache\r\nConnection: close\r\nServer: camsim\r\n\r\n");
    Log(QStringLiteral("stream to %1").arg(socket->peerAddress().toString()));
}

// Quality falls 10 per compression step, from 90 at 0 to 50 at 4; the turbojpeg pixel format
// follows host byte order so the image's 32-bit pixels map to the right channels. A failed
// compression returns an empty array.
QByteArray CameraServer::RenderJpeg(qint64 counter, int phase)
{
    const QString clock =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QImage img = scene_.Render(state_, config_.name, counter, clock, phase);
    const int quality = 90 - compression_ * 10;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int pf = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
    QByteArray jpeg;
    if (tjCompress2(static_cast<tjhandle>(encoder_), img.constBits(), img.width(),
                    static_cast<int>(img.bytesPerLine()), img.height(), pf, &out, &size, TJSAMP_420,
                    quality, TJFLAG_FASTDCT)
        == 0)
        jpeg = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    // The output buffer is freed whenever turbojpeg allocated one, even when compression failed.
    if (out)
        tjFree(out);
    return jpeg;
}

// Renders lazily with the current frame counter when the cache has been cleared.
QByteArray CameraServer::CurrentJpeg()
{
    if (lastJpeg_.isEmpty())
        lastJpeg_ = RenderJpeg(counter_, static_cast<int>(counter_));
    return lastJpeg_;
}

// Runs each frame interval and does nothing while no connection streams or the stall fault is set;
// the counter advances and TickCompressed runs even when only compressed streams exist.
void CameraServer::Tick()
{
    QList<QTcpSocket*> streams;
    bool any = false;
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        any = any || it.value().streaming;
        if (it.value().streaming
            && (it.value().kind == StreamKind::Mjpeg || it.value().kind == StreamKind::MjpegAudio))
            streams << it.key();
    }
    if (!any || stall_)
        return;
    ++counter_;
    TickCompressed();
    if (streams.isEmpty())
        return;
    // A client that cannot keep up misses pictures instead of queueing them;
    // when no client can take one, the picture is not even made.
    const auto behind = [](QTcpSocket* s, qint64 limit) { return s->bytesToWrite() > limit; };
    // With no corruption pending, a frame every MJPEG client is over 512 KiB behind on is skipped
    // without rendering, counted once per client; a pending corrupt frame is always made, so its
    // count is used up.
    if (corruptLeft_ == 0) {
        const qint64 roughLimit = 512 * 1024;
        bool anyReady = false;
        for (QTcpSocket* s : streams)
            anyReady = anyReady || !behind(s, roughLimit);
        if (!anyReady) {
            framesSkipped_ += streams.size();
            return;
        }
    }
    QByteArray jpeg;
    // A loop of loopFrames pictures is rendered once and replayed; it is rebuilt when the scene
    // state or loop length changes. With 25 frames, counter 53 uses slot 3, rendered with counter
    // and phase 3.
    if (config_.loopFrames > 0) {
        if (!(loopState_ == state_) || loop_.size() != static_cast<size_t>(config_.loopFrames)) {
            loop_.assign(static_cast<size_t>(config_.loopFrames), QByteArray());
            loopState_ = state_;
        }
        const auto i = static_cast<size_t>(counter_ % config_.loopFrames);
        if (loop_[i].isEmpty())
            loop_[i] = RenderJpeg(static_cast<qint64>(i), static_cast<int>(i));
        jpeg = loop_[i];
    } else {
        jpeg = RenderJpeg(counter_, static_cast<int>(counter_));
    }
    // The cache keeps the real picture, so snapshots stay valid during corruption.
    lastJpeg_ = jpeg;

    QByteArray body = jpeg;
    QByteArray lengthField = QByteArray::number(jpeg.size());
    const bool corrupt = corruptLeft_ > 0;
    if (corrupt) {
        --corruptLeft_;
        switch (corruptKind_) {
        case Corrupt::Garbage:
            // Garbage is random bytes of the picture's length; truncated is the first half with an
            // honest length; bad length keeps the picture but claims three times its size plus
            // 1000, e.g. 31000 for 10000; huge is 20 MiB that starts with the JPEG start marker.
            body = QByteArray(jpeg.size(), '\0');
            for (char& ch : body)
                ch = static_cast<char>(QRandomGenerator::global()->bounded(256));
            body[0] = 'G';  // never a JPEG start
            lengthField = QByteArray::number(body.size());
            break;
        case Corrupt::Truncated:
            body = jpeg.left(jpeg.size() / 2);
            lengthField = QByteArray::number(body.size());
            break;
        case Corrupt::BadLength:
            lengthField = QByteArray::number(jpeg.size() * 3 + 1000);
            break;
        case Corrupt::Huge:
            body = QByteArray(20 * 1024 * 1024, 'x');
            body[0] = static_cast<char>(0xFF);
            body[1] = static_cast<char>(0xD8);
            lengthField = QByteArray::number(body.size());
            break;
        case Corrupt::None:
            break;
        }
    }
    const qint64 captureUs = WallUs();
    // Each part carries the boundary, type, length field, capture time and frame number, then the
    // body and a CRLF.
    const QByteArray part =
        "--" + kBoundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " + lengthField
        + "\r\nX-Timestamp-Us: " + QByteArray::number(captureUs)
        + "\r\nX-Frame: " + QByteArray::number(counter_) + "\r\n\r\n" + body + "\r\n";
    // A client's backlog limit is twice the part size but at least 512 KiB: 512 KiB for a 100 KB
    // part, 800 KB for a 400 KB one.
    const qint64 limit = std::max<qint64>(2 * part.size(), 512 * 1024);
    for (QTcpSocket* s : streams) {
        // Corrupted parts go to every client whatever its backlog.
        if (behind(s, limit) && !corrupt) {
            ++framesSkipped_;
            continue;
        }
        s->write(part);
        ++framesSent_;
        // The first part actually written while motion is on records its capture time, once per
        // off-to-on switch.
        if (state_.motion && motionFirstUs_ == 0)
            motionFirstUs_ = captureUs;
    }
}

// ---------------------------------------------------------------- discovery

void CameraServer::OnSearchDatagrams()
{
    // udp_ is checked on every pass; each datagram is read up to 8192 bytes.
    while (udp_ && udp_->hasPendingDatagrams()) {
        const QNetworkDatagram d = udp_->receiveDatagram(8192);
        // Only this machine is ever answered.
        if (!d.senderAddress().isLoopback())
            continue;
        AnswerSearch(d.senderAddress(), static_cast<quint16>(d.senderPort()), d.data());
    }
}

// A normal answer echoes the id and appends the identity record; malformed mode replaces the mac
// value, puts a 6000-byte name line first, flips the lowest bit of the hex id ("1a" becomes "1b"),
// or, for any other kind, sends 300 random bytes starting with 'J'.
QByteArray CameraServer::SearchAnswer(const QByteArray& id)
{
    QByteArray answer = "CAMFOUND/1\r\nid=" + id + "\r\n";
    if (searchMode_ != SearchMode::Malformed)
        return answer + IdentityRecord();
    if (malformedKind_ == "mac")
        return answer + IdentityRecord().replace("mac=" + Enc(config_.mac), "mac=0.30.140.1.2");
    if (malformedKind_ == "huge")
        return answer + "name=" + QByteArray(6000, 'x') + "\r\n" + IdentityRecord();
    if (malformedKind_ == "wrongid")
        return "CAMFOUND/1\r\nid=" + QByteArray::number(id.toUInt(nullptr, 16) ^ 1u, 16) + "\r\n"
               + IdentityRecord();
    // garbage: not a camera's answer at all
    QByteArray junk(300, '\0');
    for (char& c : junk)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    junk[0] = 'J';
    return junk;
}

// Ignored while rebooting, without a search socket, or over 4096 bytes; CAMNET/1 datagrams go to
// the network handler, and only CAMSEARCH/1 is a search.
void CameraServer::AnswerSearch(const QHostAddress& from, quint16 port, const QByteArray& request)
{
    if (!udp_ || rebooting_ || request.size() > 4096)
        return;
    const QList<QByteArray> lines = request.split('\n');
    if (lines.value(0).trimmed() == "CAMNET/1") {
        HandleNetDatagram(from, port, request);
        return;
    }
    if (lines.value(0).trimmed() != "CAMSEARCH/1")
        return;
    QByteArray id;
    QString filter;
    // Only the first id and the first ip line count; the ip filter is percent-decoded before
    // comparing.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith("id=") && id.isEmpty())
            id = line.mid(3);
        else if (line.startsWith("ip=") && filter.isEmpty())
            filter = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(3))).trimmed();
    }
    // The id must be 1 to 8 hex digits; anything else is ignored without counting.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    if (!hex.match(QString::fromLatin1(id)).hasMatch())
        return;
    if (!filter.isEmpty() && filter != config_.address)
        return;  // asked for another camera
    // Counts each valid search meant for this camera, even one the silent mode leaves unanswered.
    ++searchRequests_;
    if (searchMode_ == SearchMode::Silent)
        return;
    const QByteArray answer = SearchAnswer(id);
    // The answer is built now and copied into the lambda; udp_ is checked again at send time, and
    // only a datagram written in full is counted.
    const auto send = [this, from, port, answer] {
        if (udp_ && udp_->writeDatagram(answer, from, port) == answer.size())
            ++searchAnswers_;
    };
    if (searchMode_ == SearchMode::Slow)
        QTimer::singleShot(searchSlowMs_, this, send);
    else
        send();
}
