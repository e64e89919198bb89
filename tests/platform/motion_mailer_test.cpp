/*
 * Tests MotionMailer end to end against SmtpSink, a local SMTP server whose options set what it
 * offers and how it misbehaves, and tests the mail:: helpers directly. Each mailer is built with a
 * callback that Results collects. OnMotion or SendNow starts a delivery and returns at once; the
 * test then waits on Results for the number of codes it expects, and only after that reads what
 * the sink recorded. Settings gives every case the same sender, two recipients and subject, so the
 * cases differ only in the sink's options and a few settings fields.
 */
#include "platform/image_server/motion_mailer.h"
#include "support/media_probe.h"
#include "support/smtp_sink.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>

namespace {

// Collects the result codes the mailer reports, in the order they arrive; every read and write of
// codes goes through the mutex, so the callback and the waiting test can touch them from different
// threads.
struct Results {
    std::mutex m;
    std::vector<int> codes;
    // The callback captures this, so Results must outlive the mailer holding it; each test
    // declares Results before the mailer, so C++ destroys it after the mailer.
    std::function<void(int)> Sink()
    {
        return [this](int code) {
            std::lock_guard lock(m);
            codes.push_back(code);
        };
    }
    size_t Count()
    {
        std::lock_guard lock(m);
        return codes.size();
    }
    // Returns a copy taken under the lock, so the test compares a snapshot that later callbacks
    // cannot change.
    std::vector<int> Codes()
    {
        std::lock_guard lock(m);
        return codes;
    }
    // Runs the Qt event loop through QTest::qWaitFor until at least n codes have come or ms pass;
    // false means the wait timed out.
    bool WaitFor(size_t n, int ms = 15000)
    {
        return QTest::qWaitFor([&] { return Count() >= n; }, ms);
    }
};

// Baseline settings for one server. The To field mixes a display-name entry and a bare address,
// which the envelope checks later expect as two recipients. The connect timeout is shorter than
// the overall timeout.
MailSettings Settings(const QString& server)
{
    MailSettings s;
    s.server = server;
    s.to = QStringLiteral("Guard <guard@example.org>; boss@example.org");
    s.from = QStringLiteral("Lobby camera <cam@example.org>");
    s.subject = QStringLiteral("Motion in the lobby");
    s.connectTimeoutMs = 3000;
    s.timeoutMs = 5000;
    return s;
}

}  // namespace

TEST(MailPiecesTest, AddressesServerAddressesAndHeaderTexts)
{
    // Where a name is given, only the part in angle brackets is kept; both ';' and ',' separate
    // entries, blanks are trimmed and empty entries are dropped.
    EXPECT_EQ(mail::Addresses(QStringLiteral("Ann <ann@x.org>; bob@y.org , ,carl@z.org")),
              (QStringList{QStringLiteral("ann@x.org"), QStringLiteral("bob@y.org"),
                           QStringLiteral("carl@z.org")}));
    // An address with a blank inside it yields nothing, and from the entry that carries CR LF and
    // a command only the bracketed x@y is taken.
    EXPECT_EQ(mail::Addresses(QStringLiteral("bad address@x.org;\r\nRCPT TO:<x@y>")),
              QStringList{QStringLiteral("x@y")});
    EXPECT_TRUE(mail::Addresses(QString()).isEmpty());

    // A bare host gets smtp and port 25, surrounding blanks go, IPv6 hosts get brackets with or
    // without a port, and an smtps URL passes unchanged; empty input, a blank inside a name, or
    // user@host all give an empty string.
    const struct {
        const char* in;
        const char* url;
    } servers[] = {
        {"mail.example.org", "smtp://mail.example.org:25"},
        {" 127.0.0.1:2525 ", "smtp://127.0.0.1:2525"},
        {"[::1]:2525", "smtp://[::1]:2525"},
        {"::1", "smtp://[::1]:25"},
        {"smtps://mail.example.org:465", "smtps://mail.example.org:465"},
        {"", ""},
        {"mail example", ""},
        {"user@host", ""},
    };
    for (const auto& c : servers)
        EXPECT_EQ(mail::ServerUrl(QString::fromUtf8(c.in)), QString::fromUtf8(c.url)) << c.in;

    // CR and LF are deleted, not replaced, so the Bcc text stays part of the one subject line
    // instead of starting a header of its own.
    EXPECT_EQ(mail::HeaderText(QStringLiteral("Motion\r\nBcc: victim@x.org")),
              QByteArray("MotionBcc: victim@x.org"));
    // Non-ASCII text becomes one MIME encoded word: the UTF-8 bytes in Base64, between =?UTF-8?B?
    // and ?=.
    EXPECT_EQ(mail::HeaderText(QStringLiteral("Bewegung in der Küche")),
              "=?UTF-8?B?" + QStringLiteral("Bewegung in der Küche").toUtf8().toBase64() + "?=");
}

// Delivers one motion mail in two setups, plain and STARTTLS with a log-in, and checks the
// envelope, the whole received message and the picture file left on disk.
TEST(MotionMailerTest, MailArrivesWithThePictureAttached)
{
    // Makes a self-signed certificate and key with the openssl tool; cert.ok is false when that
    // failed.
    TestCertificate cert;
    struct Case {
        const char* name;
        bool tls;
        QByteArray user;
    } cases[] = {
        {"plain", false, {}},
        {"STARTTLS and log-in", true, "camera"},
    };
    const QByteArray jpeg = MakeTestJpeg(320, 240, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the TLS case needs the certificate, so without it that case fails alone and the
        // plain one still runs.
        if (c.tls && !cert.ok) {
            ADD_FAILURE() << "the openssl tool is needed to make a test certificate";
            continue;
        }
        SmtpSink::Options o;
        if (c.tls) {
            o.certFile = cert.certFile;
            o.keyFile = cert.keyFile;
        }
        // A non-empty user makes the sink offer AUTH and expect this user and password.
        o.user = c.user;
        o.password = "s3cret";
        SmtpSink sink(o);
        ASSERT_TRUE(sink.isListening());
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("Lobby.jpg"));
        Results results;
        MotionMailer mailer(results.Sink());
        MailSettings s = Settings(sink.Address());
        s.userName = QString::fromUtf8(c.user);
        s.password = QStringLiteral("s3cret");
        // Trusting the sink's own certificate through caFile is what lets the handshake pass;
        // without it the self-signed certificate gives kCertificateUntrusted, as the failure test
        // shows.
        if (c.tls)
            s.caFile = cert.certFile;
        mailer.SetSettings(s);

        // The first mail at time 1000 always starts, so OnMotion must return true.
        ASSERT_TRUE(mailer.OnMotion(jpeg, picture, 1000));
        ASSERT_TRUE(results.WaitFor(1)) << mailer.LastError().toStdString();
        EXPECT_EQ(results.Codes(), std::vector<int>{MotionMailer::kSent})
            << mailer.LastError().toStdString();
        ASSERT_EQ(sink.messages.size(), 1);

        const SinkMessage& msg = sink.messages.first();
        EXPECT_EQ(msg.encrypted, c.tls);
        EXPECT_EQ(msg.authUser, c.user);
        // One AUTH only when a user is set, and none ever sent before the connection was
        // encrypted.
        EXPECT_EQ(sink.authCommands, c.user.isEmpty() ? 0 : 1);
        EXPECT_EQ(sink.authCommandsInClear, 0);
        // The envelope uses the bare bracketed addresses, while the From and To headers keep the
        // text exactly as configured.
        EXPECT_EQ(msg.envelopeFrom, QByteArray("<cam@example.org>"));
        EXPECT_EQ(msg.recipients, (QList<QByteArray>{"<guard@example.org>", "<boss@example.org>"}));
        const ParsedMail m = ParseMail(msg.data);
        EXPECT_EQ(m.headers.value("subject"), QByteArray("Motion in the lobby"));
        EXPECT_EQ(m.headers.value("from"), QByteArray("Lobby camera <cam@example.org>"));
        EXPECT_EQ(m.headers.value("to"), QByteArray("Guard <guard@example.org>; boss@example.org"));
        EXPECT_TRUE(m.headers.contains("date"));
        EXPECT_TRUE(m.text.contains("Motion was detected"));
        EXPECT_EQ(m.attachmentName, QByteArray("Lobby.jpg"));
        EXPECT_EQ(m.attachment, jpeg);
        // The attachment must also decode as a JPEG, not merely match the bytes.
        EXPECT_FALSE(QImage::fromData(m.attachment, "JPG").isNull());
        // The picture was also left where the program asked for it.
        QFile written(picture);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), jpeg);
    }
}

// Each case breaks one step of delivery and expects exactly the code for that step, a non-empty
// LastError and no message stored at the sink.
TEST(MotionMailerTest, EachFailureNamesItsCause)
{
    TestCertificate cert;
    ASSERT_TRUE(cert.ok) << "the openssl tool is needed to make a test certificate";
    // A port that nobody listens on.
    quint16 closedPort = 0;
    {
        // Listening on port 0 gets a free port from the system; the server closes at the end of
        // the block, so that port is left with no listener.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    // The sink options are set in member order: certificate, key, user, password, then four flags;
    // the cases show that the first flag makes the sink refuse recipients and the second makes it
    // hang up after its greeting.
    struct Case {
        const char* name;
        SmtpSink::Options sink;
        std::function<void(MailSettings&)> change;
        int code;
    } cases[] = {
        // A log-in goes out only encrypted: the server offers STARTTLS.
        {"wrong password",
         {cert.certFile, cert.keyFile, "camera", "right", false, false, false, false},
         [&cert](MailSettings& s) {
             s.userName = QStringLiteral("camera"), s.password = QStringLiteral("wrong");
             s.caFile = cert.certFile;
         },
         MotionMailer::kLoginRefused},
        {"log-in required, none set",
         {{}, {}, "camera", "right", false, false, false, false},
         [](MailSettings&) {},
         MotionMailer::kLoginRefused},
        {"recipients refused",
         {{}, {}, {}, {}, true, false, false, false},
         [](MailSettings&) {},
         MotionMailer::kRecipientRefused},
        {"server hangs up after its greeting",
         {{}, {}, {}, {}, false, true, false, false},
         [](MailSettings&) {},
         MotionMailer::kNoAnswer},
        {"a self-signed certificate",
         {cert.certFile, cert.keyFile, {}, {}, false, false, false, false},
         [](MailSettings&) {},
         MotionMailer::kCertificateUntrusted},
        {"no recipient", {}, [](MailSettings& s) { s.to.clear(); }, MotionMailer::kFailed},
        {"no server", {}, [](MailSettings& s) { s.server.clear(); }, MotionMailer::kFailed},
        {"nobody listening",
         {},
         [closedPort](MailSettings& s) {
             // Points the mailer at the port found closed above, so the connection itself fails.
             s.server = QStringLiteral("127.0.0.1:%1").arg(closedPort);
         },
         MotionMailer::kUnreachable},
    };
    const QByteArray jpeg = MakeTestJpeg(160, 120, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpSink sink(c.sink);
        Results results;
        MotionMailer mailer(results.Sink());
        MailSettings s = Settings(sink.Address());
        // Each case changes only what it needs on top of the baseline settings.
        c.change(s);
        mailer.SetSettings(s);
        // Even a mail that must fail starts; the failure shows only through the callback code.
        ASSERT_TRUE(mailer.OnMotion(jpeg, {}, 0));
        ASSERT_TRUE(results.WaitFor(1));
        EXPECT_EQ(results.Codes(), std::vector<int>{c.code}) << mailer.LastError().toStdString();
        EXPECT_FALSE(mailer.LastError().isEmpty());
        EXPECT_TRUE(sink.messages.isEmpty());
    }
}

// Credentials go out only after STARTTLS succeeds. With a log-in set and no usable TLS the mailer
// stops with kLoginNeedsTls; without a log-in it delivers in clear.
TEST(MotionMailerTest, ALogInGoesOutOnlyOverAnEncryptedConnection)
{
    TestCertificate cert;
    ASSERT_TRUE(cert.ok) << "the openssl tool is needed to make a test certificate";
    struct Case {
        const char* name;
        bool offerTls;
        bool refuseTls;
        QByteArray user;  // set on the sink (it then offers AUTH) and in the settings
        int code;
    } cases[] = {
        // The password would have gone out in clear: nothing of the log-in is sent.
        {"AUTH offered without STARTTLS, log-in set", false, false, "camera",
         MotionMailer::kLoginNeedsTls},
        {"STARTTLS offered but refused, log-in set", true, true, "camera",
         MotionMailer::kLoginNeedsTls},
        // Without a log-in nothing secret is sent: plain delivery as before.
        {"no STARTTLS, no log-in", false, false, {}, MotionMailer::kSent},
        {"STARTTLS refused, no log-in", true, true, {}, MotionMailer::kSent},
    };
    const QByteArray jpeg = MakeTestJpeg(160, 120, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpSink::Options o;
        if (c.offerTls) {
            o.certFile = cert.certFile;
            o.keyFile = cert.keyFile;
        }
        // The sink offers STARTTLS but answers the command with a refusal.
        o.refuseStartTls = c.refuseTls;
        o.user = c.user;
        o.password = "s3cret";
        SmtpSink sink(o);
        ASSERT_TRUE(sink.isListening());
        Results results;
        MotionMailer mailer(results.Sink());
        MailSettings s = Settings(sink.Address());
        s.userName = QString::fromUtf8(c.user);
        s.password = QStringLiteral("s3cret");
        // caFile is set in every case, so the sink's offer and its refusal alone decide whether
        // TLS is used.
        s.caFile = cert.certFile;
        mailer.SetSettings(s);

        ASSERT_TRUE(mailer.OnMotion(jpeg, {}, 0));
        ASSERT_TRUE(results.WaitFor(1));
        EXPECT_EQ(results.Codes(), std::vector<int>{c.code}) << mailer.LastError().toStdString();
        // Exactly one connection in every case, so after a refused STARTTLS the mailer does not
        // connect a second time.
        EXPECT_EQ(sink.connections, 1);
        // No AUTH command reached the sink and no log-in failed, so nothing of the password was
        // sent.
        EXPECT_EQ(sink.authCommands, 0);
        EXPECT_EQ(sink.failedLogins, 0);
        if (c.code == MotionMailer::kSent) {
            ASSERT_EQ(sink.messages.size(), 1);
            EXPECT_FALSE(sink.messages.first().encrypted);
            EXPECT_TRUE(sink.messages.first().authUser.isEmpty());
        } else {
            EXPECT_TRUE(sink.messages.isEmpty());
            EXPECT_FALSE(mailer.LastError().isEmpty());
        }
    }
}

TEST(MotionMailerTest, AtMostOneMailPerIntervalAndSendNowWhatever)
{
    SmtpSink sink({});
    Results results;
    MotionMailer mailer(results.Sink());
    mailer.SetSettings(Settings(sink.Address()));
    // Times are in milliseconds: with a 5 s interval, a mail started at 10 000 holds off the next
    // one until 15 000.
    mailer.SetIntervalSeconds(5);
    const QByteArray jpeg = MakeTestJpeg(160, 120, 2);

    EXPECT_TRUE(mailer.OnMotion(jpeg, {}, 10'000));
    EXPECT_FALSE(mailer.OnMotion(jpeg, {}, 10'500));  // still on its way, and within the interval
    ASSERT_TRUE(results.WaitFor(1));
    // 14 999 is 4 999 ms after the first mail and is refused; 15 000 is exactly 5 000 ms after it
    // and is accepted, so the interval ends at its full length.
    EXPECT_FALSE(mailer.OnMotion(jpeg, {}, 14'999));
    EXPECT_TRUE(mailer.OnMotion(jpeg, {}, 15'000));
    ASSERT_TRUE(results.WaitFor(2));

    // Sending at once ignores the interval; a missing file is replaced by the picture given.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Temp1.jpg"));
    const QByteArray other = MakeTestJpeg(160, 120, 3);
    // SendNow starts a mail only 100 ms after the last one, which OnMotion would refuse.
    mailer.SendNow(file, other, 15'100);
    ASSERT_TRUE(results.WaitFor(3));
    // All three mails reported the same code, and the sink holds three messages.
    EXPECT_EQ(results.Codes(), (std::vector<int>{19, 19, 19}));
    ASSERT_EQ(sink.messages.size(), 3);
    EXPECT_EQ(ParseMail(sink.messages[2].data).attachment, other);
    // The file that was missing now exists.
    EXPECT_TRUE(QFile::exists(file));
    // Counts the two mails OnMotion started and the one from SendNow; the refused OnMotion calls
    // are not counted.
    EXPECT_EQ(mailer.MailsStarted(), 3);

    // An existing file is sent as it is.
    const QByteArray onDisk = MakeTestJpeg(200, 100, 4);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(onDisk);
    }
    // The same file, now on disk with other content: its bytes are attached, not the picture
    // passed in.
    mailer.SendNow(file, other, 15'200);
    ASSERT_TRUE(results.WaitFor(4));
    EXPECT_EQ(ParseMail(sink.messages[3].data).attachment, onDisk);
}

// With a sink that never answers, the caller must not block, the timeout must end the mail with
// kNoAnswer, and destroying the mailer must not wait out a long timeout.
TEST(MotionMailerTest, AServerThatNeverAnswersDoesNotHoldTheCaller)
{
    SmtpSink::Options o;
    o.silent = true;
    SmtpSink sink(o);
    Results results;
    QElapsedTimer timer;
    {
        MotionMailer mailer(results.Sink());
        MailSettings s = Settings(sink.Address());
        // The 3 s timeout ends the first mail well inside the 30 s the test waits for it.
        s.timeoutMs = 3000;
        mailer.SetSettings(s);
        const QByteArray jpeg = MakeTestJpeg(160, 120, 5);
        timer.start();
        ASSERT_TRUE(mailer.OnMotion(jpeg, {}, 0));
        // The caller never waits for the mail: it is still on its way.
        EXPECT_LT(timer.elapsed(), 2500);
        EXPECT_TRUE(mailer.Busy());
        ASSERT_TRUE(results.WaitFor(1, 30000));
        EXPECT_EQ(results.Codes(), std::vector<int>{MotionMailer::kNoAnswer})
            << mailer.LastError().toStdString();
        // A mail stuck on its way is abandoned when the mailer goes.
        s.timeoutMs = 60000;
        mailer.SetSettings(s);
        ASSERT_TRUE(mailer.OnMotion(jpeg, {}, 100'000));
        // Gives the second mail time to connect and get stuck before timing of the destruction
        // starts.
        QTest::qWait(200);
        timer.restart();
    }
    // The timer covers only the mailer's destruction at the end of the block.
    EXPECT_LT(timer.elapsed(), 10000) << "the mailer waited for the 60 s timeout";
    // The abandoned mail reports nothing, so the only code is the first one.
    EXPECT_EQ(results.Count(), 1u);
}
