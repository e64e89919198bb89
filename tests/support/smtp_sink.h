// A small SMTP server on loopback for the mail tests. It runs on the thread
// that creates it (the test's event loop) and keeps every message it
// accepted. Options: offer STARTTLS (with a certificate made for the test),
// or offer it and refuse it; require a log-in, refuse recipients, hang up
// after the greeting.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

// One message as the sink saw it, from MAIL FROM to the closing dot; a copy is pushed to
// SmtpSink::messages when the dot arrives.
struct SinkMessage {
    QByteArray envelopeFrom;
    QList<QByteArray> recipients;
    QByteArray data;      // as received, dot-stuffing undone
    QByteArray authUser;  // "" = no log-in
    bool encrypted = false;
    // Copied from the connection's session, so every message sent on one connection carries the
    // same value.
    qint64 connectedAtMs = 0;  // when the client connected (milliseconds since the epoch)
};

// A self-signed certificate for 127.0.0.1, made with the openssl tool.
struct TestCertificate {
    // Holds both files and removes them when the struct goes away; the sink reads them only when
    // STARTTLS arrives, so the certificate must outlive the sink.
    QTemporaryDir dir;
    QString certFile, keyFile;
    // False when openssl is not found, or when it failed, did not finish within 30000 ms or wrote
    // no certificate file.
    bool ok = false;
    TestCertificate()
    {
        // Without openssl, ok stays false and both file paths stay empty.
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            return;
        certFile = dir.filePath(QStringLiteral("cert.pem"));
        keyFile = dir.filePath(QStringLiteral("key.pem"));
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), keyFile,
                 QStringLiteral("-out"), certFile});
        // Blocks the calling thread until openssl ends or 30000 ms have passed.
        ok = p.waitForFinished(30000) && p.exitCode() == 0 && QFile::exists(certFile);
    }
};

// Each accepted socket gets its own Session, and OnData handles its lines; the results are public
// fields that tests read once the exchange is over.
class SmtpSink : public QTcpServer {
public:
    struct Options {
        QString certFile, keyFile;  // set: STARTTLS is offered
        QByteArray user, password;  // set: a log-in is required
        bool refuseRecipients = false;
        bool hangUpAfterGreeting = false;
        bool silent = false;          // accepts the connection and never answers
        bool refuseStartTls = false;  // with a certificate: STARTTLS offered, then refused
    };

    // Port 0 lets the system choose a free loopback port; Address() reports the chosen one.
    explicit SmtpSink(Options options) : options_(std::move(options))
    {
        listen(QHostAddress::LocalHost, 0);
    }

    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }
    // One entry for each message ended by a lone dot.
    QList<SinkMessage> messages;
    // Counted on accept, so silent and hang-up connections count too.
    int connections = 0;
    // Counted only in CheckLogin, so an AUTH PLAIN payload without exactly three parts is refused
    // without being counted.
    int failedLogins = 0;
    // AUTH commands received, and how many of them on a connection without TLS.
    int authCommands = 0;
    // Counted before the command is handled, so an AUTH with a mechanism the sink does not offer
    // still counts.
    int authCommandsInClear = 0;

protected:
    // Every socket starts unencrypted; a STARTTLS later upgrades the same socket in place with
    // startServerEncryption.
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // The session belongs to the connection and is deleted when the socket disconnects; both
        // lambdas use the socket as their context, so they go away with it.
        auto* state = new Session;
        state->connectedAtMs = QDateTime::currentMSecsSinceEpoch();
        // The first message takes the connect time here; later messages on the connection take it
        // from the session when they are reset.
        state->current.connectedAtMs = state->connectedAtMs;
        QObject::connect(socket, &QSslSocket::readyRead, socket,
                         [this, socket, state] { OnData(socket, *state); });
        QObject::connect(socket, &QSslSocket::disconnected, socket, [socket, state] {
            delete state;
            socket->deleteLater();
        });
        // Silent is checked first, so with both options set no greeting is written and a client
        // waiting for the 220 line waits until its own timeout.
        if (options_.silent)
            return;
        if (options_.hangUpAfterGreeting) {
            socket->write("220 sink ready\r\n");
            socket->disconnectFromHost();
            return;
        }
        socket->write("220 sink ready\r\n");
    }

private:
    // Parser state for one connection; while auth is not None, the next line is the base64 answer
    // to a 334 challenge rather than a command.
    struct Session {
        QByteArray buffer;
        bool inData = false;
        // Set only by a successful CheckLogin; MAIL FROM needs it whenever Options::user is set.
        bool authed = false;
        enum class Auth { None, LoginUser, LoginPassword, Plain } auth = Auth::None;
        QByteArray loginUser;
        qint64 connectedAtMs = 0;
        SinkMessage current;
    };

    // Ends each line with CRLF; the multi-line EHLO answer writes its "250-" lines directly and
    // ends with a "250 " line through here.
    void Reply(QSslSocket* s, const QByteArray& line) { s->write(line + "\r\n"); }

    // Compares both values exactly with the options; on success the user name is also stamped on
    // the message being built.
    bool CheckLogin(Session& st, const QByteArray& user, const QByteArray& password)
    {
        if (user == options_.user && password == options_.password) {
            st.authed = true;
            st.current.authUser = user;
            return true;
        }
        ++failedLogins;
        return false;
    }

    // Appends what was read and handles each complete CRLF-ended line; a partial line stays in the
    // buffer for the next readyRead. Each line is taken as message text while in DATA, then as an
    // AUTH answer when a challenge is pending, and otherwise as a command.
    void OnData(QSslSocket* s, Session& st)
    {
        st.buffer += s->readAll();
        for (;;) {
            const qsizetype eol = st.buffer.indexOf("\r\n");
            if (eol < 0)
                return;
            QByteArray line = st.buffer.left(eol);
            // Drops the line and its CRLF, e.g. a buffer of "EHLO x\r\nMA" keeps "MA".
            st.buffer.remove(0, eol + 2);
            if (st.inData) {
                // A lone dot ends the message; encryption is read at this moment, so a message
                // sent after STARTTLS counts as encrypted.
                if (line == ".") {
                    st.inData = false;
                    st.current.encrypted = s->isEncrypted();
                    messages.push_back(st.current);
                    // A fresh message for the next transaction on the same connection, keeping the
                    // log-in user and the connect time.
                    st.current =
                        SinkMessage{{}, {}, {}, st.current.authUser, false, st.connectedAtMs};
                    Reply(s, "250 queued");
                } else {
                    // Undoes dot-stuffing: a line sent as "..x" is stored as ".x".
                    if (line.startsWith(".."))
                        line.remove(0, 1);
                    st.current.data += line + "\r\n";
                }
                continue;
            }
            if (st.auth != Session::Auth::None) {
                // In this mode every line is read as base64, whatever it holds.
                const QByteArray decoded = QByteArray::fromBase64(line);
                if (st.auth == Session::Auth::LoginUser) {
                    st.loginUser = decoded;
                    st.auth = Session::Auth::LoginPassword;
                    Reply(s, "334 UGFzc3dvcmQ6");
                } else {
                    // A PLAIN payload is authorization id, NUL, user, NUL, password; e.g.
                    // "\0u\0pw" splits into "", "u" and "pw", so the user is part 1 and the
                    // password part 2.
                    const QList<QByteArray> parts = decoded.split('\0');
                    const bool ok = st.auth == Session::Auth::LoginPassword
                                        ? CheckLogin(st, st.loginUser, decoded)
                                        : parts.size() == 3 && CheckLogin(st, parts[1], parts[2]);
                    // Back to command mode whatever the outcome, so a client can retry with a new
                    // AUTH.
                    st.auth = Session::Auth::None;
                    Reply(s, ok ? "235 welcome" : "535 wrong user name or password");
                }
                continue;
            }
            // Commands are matched on an uppercase copy, so case does not matter, but arguments
            // are cut from the original line and keep their case.
            const QByteArray upper = line.toUpper();
            if (upper.startsWith("AUTH")) {
                ++authCommands;
                if (!s->isEncrypted())
                    ++authCommandsInClear;
            }
            // Once the socket is encrypted, STARTTLS is neither advertised nor accepted, so a
            // second STARTTLS gets 502.
            const bool tlsOffered = !options_.certFile.isEmpty() && !s->isEncrypted();
            if (upper.startsWith("EHLO")) {
                s->write("250-sink\r\n");
                if (tlsOffered)
                    s->write("250-STARTTLS\r\n");
                if (!options_.user.isEmpty())
                    s->write("250-AUTH PLAIN LOGIN\r\n");
                Reply(s, "250 SIZE 20000000");
            } else if (upper.startsWith("HELO")) {
                Reply(s, "250 sink");
            } else if (upper == "STARTTLS" && tlsOffered && options_.refuseStartTls) {
                Reply(s, "454 TLS not available now");
            } else if (upper == "STARTTLS" && tlsOffered) {
                Reply(s, "220 go ahead");
                // Pushes the 220 line out before encryption starts, so the client reads it in
                // clear before the handshake.
                s->flush();
                QFile cert(options_.certFile), key(options_.keyFile);
                cert.open(QIODevice::ReadOnly);
                key.open(QIODevice::ReadOnly);
                s->setLocalCertificate(QSslCertificate(cert.readAll()));
                // Read as an EC key, matching the prime256v1 key that TestCertificate makes.
                s->setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
                s->startServerEncryption();
            } else if (upper.startsWith("AUTH PLAIN")) {
                // 10 is the length of "AUTH PLAIN"; what follows is an optional initial response.
                const QByteArray initial = line.mid(10).trimmed();
                if (initial.isEmpty()) {
                    st.auth = Session::Auth::Plain;
                    // With no initial response, an empty 334 challenge is sent and the next line
                    // is taken as the payload.
                    Reply(s, "334 ");
                } else {
                    const QList<QByteArray> parts = QByteArray::fromBase64(initial).split('\0');
                    Reply(s, parts.size() == 3 && CheckLogin(st, parts[1], parts[2])
                                 ? "235 welcome"
                                 : "535 wrong user name or password");
                }
            } else if (upper.startsWith("AUTH LOGIN")) {
                st.auth = Session::Auth::LoginUser;
                Reply(s, "334 VXNlcm5hbWU6");
            } else if (upper.startsWith("MAIL FROM:")) {
                // When a log-in is required, MAIL FROM before a successful one is refused and no
                // transaction starts.
                if (!options_.user.isEmpty() && !st.authed) {
                    Reply(s, "530 log in first");
                    continue;
                }
                // 10 is the length of "MAIL FROM:"; e.g. "MAIL FROM:<a@b> SIZE=120" keeps "<a@b>"
                // after the truncation below.
                st.current.envelopeFrom = line.mid(10).trimmed();
                if (const qsizetype close = st.current.envelopeFrom.indexOf('>'); close >= 0)
                    st.current.envelopeFrom.truncate(close + 1);  // without parameters (SIZE=...)
                // A new MAIL FROM starts over, dropping the recipients and text of an unfinished
                // transaction.
                st.current.recipients.clear();
                st.current.data.clear();
                Reply(s, "250 ok");
            } else if (upper.startsWith("RCPT TO:")) {
                if (options_.refuseRecipients) {
                    Reply(s, "550 no such user here");
                    continue;
                }
                // 8 is the length of "RCPT TO:"; the angle brackets are kept.
                st.current.recipients << line.mid(8).trimmed();
                Reply(s, "250 ok");
            } else if (upper == "DATA") {
                // From the next line on, lines are message text until a lone dot.
                st.inData = true;
                Reply(s, "354 go on");
            } else if (upper == "QUIT") {
                Reply(s, "221 bye");
                // Returning here leaves any later lines in the buffer unhandled.
                s->disconnectFromHost();
                return;
            } else if (upper == "RSET" || upper == "NOOP") {
                Reply(s, "250 ok");
            } else {
                // Any other command, including AUTH with a mechanism other than PLAIN or LOGIN,
                // gets 502.
                Reply(s, "502 not here");
            }
        }
    }

    Options options_;
};

// The parts of a received MIME message that the tests look at.
struct ParsedMail {
    QMap<QByteArray, QByteArray> headers;  // names in lower case, unfolded
    QByteArray text;                       // the first text/plain part
    QByteArray attachment;                 // the image/jpeg part, decoded
    // The filename parameter of the jpeg part's Content-Disposition, with its quotes removed.
    QByteArray attachmentName;
};

// Splits on LF and strips a trailing CR; a line starting with a space or tab continues the
// previous header and is appended after one space. Lines with no colon, or with it first, are
// skipped, and a repeated name keeps only its last value.
inline QMap<QByteArray, QByteArray> ParseHeaders(const QByteArray& block)
{
    QMap<QByteArray, QByteArray> out;
    QByteArray last;
    for (const QByteArray& raw : block.split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if ((line.startsWith(' ') || line.startsWith('\t')) && !last.isEmpty()) {
            out[last] += " " + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        last = line.left(colon).trimmed().toLower();
        out[last] = line.mid(colon + 1).trimmed();
    }
    return out;
}

// The headers end at the first blank line; without a boundary in Content-Type only they are
// filled. Otherwise each part between boundary markers is read; a later jpeg part replaces an
// earlier one, while the first text/plain part is kept.
inline ParsedMail ParseMail(const QByteArray& data)
{
    ParsedMail m;
    const qsizetype split = data.indexOf("\r\n\r\n");
    m.headers = ParseHeaders(data.left(split));
    const QByteArray type = m.headers.value("content-type");
    const qsizetype b = type.indexOf("boundary=");
    if (b < 0)
        return m;
    // 9 is the length of "boundary="; a quoted value is cut at its closing quote, e.g.
    // boundary="b1"; x=y gives b1, while an unquoted value runs to the end of the header.
    QByteArray boundary = type.mid(b + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray joined = data.mid(split + 4);
    const QByteArray marker = "--" + boundary;
    qsizetype at = joined.indexOf(marker);
    while (at >= 0) {
        const qsizetype start = at + marker.size();
        // The closing delimiter "--boundary--" ends the scan.
        if (joined.mid(start, 2) == "--")
            break;
        const qsizetype next = joined.indexOf(marker, start);
        // A part runs to the next marker, or to the end of the text when no marker follows.
        const QByteArray part = joined.mid(start, (next < 0 ? joined.size() : next) - start);
        const qsizetype hb = part.indexOf("\r\n\r\n");
        const QMap<QByteArray, QByteArray> h = ParseHeaders(part.left(hb));
        QByteArray body = part.mid(hb + 4);
        // The CRLF before the next marker belongs to the delimiter, not to the body.
        if (body.endsWith("\r\n"))
            body.chop(2);
        const QByteArray ptype = h.value("content-type").toLower();
        if (ptype.startsWith("image/jpeg")) {
            m.attachment = h.value("content-transfer-encoding").toLower() == "base64"
                               ? QByteArray::fromBase64(body)
                               : body;
            const QByteArray disposition = h.value("content-disposition");
            const qsizetype f = disposition.indexOf("filename=");
            if (f >= 0)
                m.attachmentName = disposition.mid(f + 9).replace('"', "");
        } else if (ptype.startsWith("text/plain") && m.text.isEmpty()) {
            m.text = body;
        }
        at = next;
    }
    return m;
}
