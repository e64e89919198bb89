// The TFTP control against real servers on loopback: Debian's tftpd-hpa
// (started here on a free port, not as a system service) and the simulated
// camera's firmware server.
#include "platform/tftp/tftp.h"
#include "support/camsim_process.h"
#include "support/child_process.h"
#include "support/temp_program.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// What a transfer reported, in order.
struct Recorder {
    // Each lambda captures this. The Recorder must be built before setAction, so that no early
    // signal goes unrecorded.
    explicit Recorder(TFTP& t)
    {
        QObject::connect(&t, &TFTP::TransferStart, [this] { events << QStringLiteral("start"); });
        QObject::connect(&t, &TFTP::Progress, [this](qint64 b) { progress.push_back(b); });
        QObject::connect(&t, &TFTP::TransferComplete,
                         [this] { events << QStringLiteral("complete"); });
        // The numeric code is dropped, and error keeps the text of the last error only.
        QObject::connect(&t, &TFTP::TransferError, [this](int, const QString& text) {
            events << QStringLiteral("error");
            error = text;
        });
    }
    // Either terminal event counts, so WaitUntil also stops on a failure; events then tells which
    // one it was.
    bool Ended() const
    {
        return events.contains(QStringLiteral("complete"))
               || events.contains(QStringLiteral("error"));
    }
    QStringList events;
    std::vector<qint64> progress;
    QString error;
};

// Binding to port 0 makes the kernel pick a free port. The socket closes on return, which leaves
// the port unbound for the daemon to take.
int FreeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return s.localPort();
}

QByteArray RandomBytes(qsizetype n)
{
    QByteArray b(n, '\0');
    for (char& c : b)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return b;
}

class TftpTest : public ::testing::Test {
protected:
    // SetTftpPort is static, so without this reset one test's port would carry over into the next
    // test's transfers.
    ~TftpTest() override { TFTP::SetTftpPort(0); }
    // Opening with WriteOnly truncates, so a reused name replaces its earlier content. The path is
    // returned even when the open failed; the EXPECT records that failure.
    QString WriteFile(const QString& name, const QByteArray& data)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(TftpTest, SendsFilesOfEverySizeToTftpdHpa)
{
    const QString daemon = QStringLiteral("/usr/sbin/in.tftpd");
    if (!QFile::exists(daemon))
        GTEST_SKIP() << "tftpd-hpa is not installed (scripts/setup.sh installs it)";
    QTemporaryDir served;
    // The directory is opened to everyone because the daemon runs as the user chosen below,
    // possibly nobody, and must create the uploaded file there.
    QFile::setPermissions(served.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                             | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const int port = FreeUdpPort();
    const passwd* pw = ::getpwuid(::getuid());
    // As root the daemon drops to nobody. Otherwise it runs as the current user, the only one a
    // non-root process can switch to.
    const QString user =
        ::getuid() == 0 ? QStringLiteral("nobody") : QString::fromUtf8(pw->pw_name);
    QProcess tftpd;
    EndWithThisProcess(tftpd);
    // The tftpd-hpa options: -L stays in the foreground so QProcess owns the daemon, -a binds only
    // the chosen loopback port, -s serves the temporary directory, -c lets a write create a file,
    // and -u names the user.
    tftpd.start(daemon, {QStringLiteral("-L"), QStringLiteral("-a"),
                         QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-s"),
                         served.path(), QStringLiteral("-c"), QStringLiteral("-u"), user});
    ASSERT_TRUE(tftpd.waitForStarted(30000));
    // The daemon is up once the kernel lists its port as bound (looked up, not
    // probed, so that the daemon's own bind can never meet ours).
    const QByteArray bound = QByteArrayLiteral("0100007F:")
                             + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    ASSERT_TRUE(WaitUntil(
        [&] {
            QFile table(QStringLiteral("/proc/net/udp"));
            return table.open(QIODevice::ReadOnly) && table.readAll().contains(bound);
        },
        10000));
    TFTP::SetTftpPort(port);
    // These sizes sit around 512 bytes, TFTP's default block size. 511 fits one short block. 512
    // and 1024 end on a full block and need an empty final one. 513 spills one byte into a second
    // block. 100000 takes 195 full blocks plus 160 bytes.
    for (const qsizetype size : {1, 511, 512, 513, 1024, 100000}) {
        SCOPED_TRACE(size);
        const QByteArray data = RandomBytes(size);
        // Removing the previous upload means the content check below can only pass on this round's
        // file.
        QFile::remove(served.filePath(TFTP::RemoteFileName()));
        TFTP tftp;
        Recorder r(tftp);
        tftp.setRemoteHost(QStringLiteral("127.0.0.1"));
        tftp.setLocalFile(WriteFile(QStringLiteral("fw.bin"), data));
        tftp.setAction(TFTP::kActionSend);
        ASSERT_TRUE(WaitUntil([&] { return r.Ended(); }, 20000));
        EXPECT_EQ(r.events, (QStringList{QStringLiteral("start"), QStringLiteral("complete")}))
            << r.error.toStdString();
        ASSERT_FALSE(r.progress.empty());
        // Progress counts cumulative bytes, so the values never fall and the last one equals the
        // file size.
        EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
        EXPECT_EQ(r.progress.back(), size);
        QFile got(served.filePath(TFTP::RemoteFileName()));
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        EXPECT_TRUE(got.readAll() == data);
    }
    tftpd.kill();
    tftpd.waitForFinished(2000);
}

TEST_F(TftpTest, TheCameraTakesAnImageRefusesAnythingElseAndComesBackWithTheNewVersion)
{
    CamsimProcess sim;
    QString error;
    // Port 0 lets the simulator choose its firmware server's port. The test reads that port back
    // from the state record.
    ASSERT_TRUE(sim.Start({QStringLiteral("--tftp-port"), QStringLiteral("0")}, &error))
        << error.toStdString();
    const int port = sim.Control(1, "state").value(QStringLiteral("tftp_port")).toInt();
    ASSERT_GT(port, 0);
    TFTP::SetTftpPort(port);
    struct Case {
        const char* name;
        QByteArray image;
        bool taken;
    };
    // The header line is 21 bytes, so the image totals 2048. The refused case comes first, while
    // the camera has not yet restarted.
    const Case cases[] = {
        {"not a firmware image", RandomBytes(3000), false},
        {"an image", "CAMFW/1 version=2.05\n" + RandomBytes(2048 - 21), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFTP tftp;
        Recorder r(tftp);
        tftp.setRemoteHost(sim.cams.at(0).address);
        tftp.setLocalFile(WriteFile(QStringLiteral("image.bin"), c.image));
        tftp.setAction(TFTP::kActionSend);
        ASSERT_TRUE(WaitUntil([&] { return r.Ended(); }, 20000));
        // Only the last event is compared, so a refusal counts whether or not a start came first.
        EXPECT_EQ(r.events.last(), c.taken ? QStringLiteral("complete") : QStringLiteral("error"))
            << r.error.toStdString();
    }
    // The camera restarts: gone for a while, then back with the new version.
    EXPECT_TRUE(WaitUntil([&] { return sim.Control(1, "state").isEmpty(); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return !sim.Control(1, "state").isEmpty(); }, 15000));
    const Record state = sim.Control(1, "state");
    EXPECT_EQ(state.value(QStringLiteral("fw_version")), QStringLiteral("2.05"));
    // The counters survive the restart: one update from the image, and one failure from the random
    // bytes sent first.
    EXPECT_EQ(state.value(QStringLiteral("firmware_updates")), QStringLiteral("1"));
    EXPECT_EQ(state.value(QStringLiteral("tftp_failures")), QStringLiteral("1"));
}

TEST_F(TftpTest, AnAbortedTransferReportsNothingMore)
{
    // A server that never answers: the transfer waits until it is aborted.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    TFTP::SetTftpPort(silent.localPort());
    auto tftp = std::make_unique<TFTP>();
    Recorder r(*tftp);
    tftp->setRemoteHost(QStringLiteral("127.0.0.1"));
    tftp->setLocalFile(WriteFile(QStringLiteral("fw.bin"), RandomBytes(5000)));
    tftp->setAction(TFTP::kActionSend);
    // A datagram waiting on the silent socket proves the write request went out before the abort.
    EXPECT_TRUE(WaitUntil([&] { return silent.hasPendingDatagrams(); }, 5000))
        << "the write request went out";
    tftp->Abort();
    EXPECT_FALSE(tftp->busy());
    // With an always-false predicate, WaitUntil just runs the event loop for 1.5 s. That gives any
    // timeout or queued signal time to fire.
    WaitUntil([] { return false; }, 1500);
    EXPECT_FALSE(r.events.contains(QStringLiteral("complete")));
    EXPECT_FALSE(r.events.contains(QStringLiteral("error")));
}

TEST_F(TftpTest, FilesItCannotSendAreReportedAsErrors)
{
    struct Case {
        const char* name;
        QString host;
        QString file;
    };
    // The second case uses a file that exists, so it can fail only on its host.
    const QString good = WriteFile(QStringLiteral("ok.bin"), "x");
    const Case cases[] = {
        {"no such file", QStringLiteral("127.0.0.1"), dir.filePath(QStringLiteral("missing.bin"))},
        {"a host that is not an address", QStringLiteral("camera.example"), good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFTP tftp;
        Recorder r(tftp);
        tftp.setRemoteHost(c.host);
        tftp.setLocalFile(c.file);
        tftp.setAction(TFTP::kActionSend);
        // The list is still empty right after setAction. That shows even input rejected at once is
        // reported later, from the event loop.
        EXPECT_TRUE(r.events.isEmpty()) << "events come from the event loop";
        ASSERT_TRUE(WaitUntil([&] { return r.Ended(); }, 5000));
        EXPECT_EQ(r.events, QStringList{QStringLiteral("error")});
    }
}

}  // namespace
