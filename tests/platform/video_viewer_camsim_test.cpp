// The video viewer against simulated protocol-3 cameras (camsim) and against
// ffmpeg's own MPEG-TS-over-HTTP output: connection with the probe's
// parameters, pictures in the window, split recordings that ffprobe reads,
// snapshots, motion, mail and the alarm output, and the camera's sound
// (protocols 3 and 4).
#include "platform/audio/audio_player.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/http_image_server.h"
#include "platform/image_server/video_surface.h"
#include "platform/video_viewer/http_wis_viewer.h"
#include "support/camsim_process.h"
#include "support/child_process.h"
#include "support/media_probe.h"
#include "support/pulse_daemon.h"
#include "support/task_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// A camera request that has not ended by then hangs.
constexpr int kHangMs = 15000;

// Mean brightness (0..255) of a picture.
double MeanLevel(const QImage& img)
{
    // Grayscale8 gives one byte of brightness per pixel, so the mean is the sum over all pixels
    // divided by their count.
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < g.height(); ++y) {
        const uchar* line = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x)
            sum += line[x];
    }
    // A null image gives 0 instead of a division by zero.
    return g.isNull() ? 0 : sum / (static_cast<double>(g.width()) * g.height());
}

class ViewerCamsim : public ::testing::Test {
protected:
    // Each test gets one protocol-3 camera on its own loopback address. Callers append extra
    // simulator options, such as a picture size.
    void StartCamsim(const QStringList& extra = {})
    {
        QString error;
        ASSERT_TRUE(sim.Start(QStringList{QStringLiteral("--cameras"), QStringLiteral("1"),
                                          QStringLiteral("--protocol"), QStringLiteral("3"),
                                          QStringLiteral("--address"), QStringLiteral("127.0.33.1")}
                                  + extra,
                              &error))
            << error.toStdString();
    }

    // The engine's steps: probe through the image server, hand the two
    // parameters and the authentication text to the viewer, connect, start.
    void Connect(HttpWisViewer& viewer, int width = 320, int height = 240)
    {
        // The image server needs the camera's address, port, credentials and the viewer protocol
        // before probeInit can fetch the viewer's two parameters.
        cam.setIPAddress(sim.cams[0].address);
        cam.setPort(sim.cams[0].port);
        cam.setUserName(QStringLiteral("admin"));
        cam.setPassword(QStringLiteral("admin"));
        cam.setProtocol(kProtocolViewer);
        RunUntilDone(cam.probeInit(), kHangMs);  // the parameters are there right after it
        // The first parameter is expected to be the camera's own port. The second is a positive
        // value issued by this probe, which the camera checks when the viewer connects.
        ASSERT_EQ(cam.viewerParam1(), sim.cams[0].port);
        ASSERT_GT(cam.viewerParam2(), 0);
        viewer.setViewerParam1(QString::number(cam.viewerParam1()));
        viewer.setViewerParam2(QString::number(cam.viewerParam2()));
        // The pan-tilt probe runs before the viewer starts, in the same order as the engine.
        RunUntilDone(cam.probeStart(kProbePanTilt), kHangMs);
        viewer.attachWindow(&surface, width, height);
        viewer.connectTo(sim.cams[0].address);
        // The same nonce is later handed to openAudio, so the viewer and the image server present
        // one value to the camera.
        viewer.setAuthText(nonce);
        viewer.setStreamTimeouts(3000, 3000, {100, 200});
        viewer.start();
    }

    // Members are destroyed in reverse order, so the image server and surface go before the
    // simulator process. Each test's viewer is a local and goes before all of them.
    CamsimProcess sim;
    HttpImageServer cam;
    VideoSurface surface;
    QString nonce = QStringLiteral("41527730");
};

TEST_F(ViewerCamsim, ShowsTheCamerasPictureAtTheSizeShownAndFollowsItsImageSettings)
{
    StartCamsim();
    HttpWisViewer viewer;
    Connect(viewer);
    // state() is a bit set; only the running bit is checked.
    EXPECT_NE(viewer.state() & WisViewer::kStateRunning, 0);
    ASSERT_TRUE(WaitUntil([&] { return surface.framesPresented() >= 10; }, 10000));
    EXPECT_EQ(viewer.sourceWidth(), 640);
    EXPECT_EQ(viewer.sourceHeight(), 480);
    // The simulator sends 640x480, and the frame presented is scaled to the 320x240 given to
    // attachWindow.
    EXPECT_EQ(surface.currentFrame().size(), QSize(320, 240));  // converted to the size shown
    const double before = MeanLevel(surface.currentFrame());
    EXPECT_GT(before, 20.0);  // a picture, not a black area

    // Brighter on the camera: brighter in the window.
    ImageConfig c;
    // The current settings are read first, so that only the brightness changes when they are
    // written back.
    ASSERT_EQ(RunUntilDone(cam.getImageConfig(c, 0), kHangMs), ImageServer::kTrue);
    c.brightness = 128;
    ASSERT_EQ(RunUntilDone(cam.setImageConfig(c), kHangMs), ImageServer::kTrue);
    const quint64 shown = surface.framesPresented();
    // Ten more frames ensure that the pictures measured were taken after the change reached the
    // camera.
    ASSERT_TRUE(WaitUntil([&] { return surface.framesPresented() >= shown + 10; }, 10000));
    EXPECT_GT(MeanLevel(surface.currentFrame()), before + 15);

    // A snapshot at the camera's own size, in the format its name says (BMP
    // unless it names JPEG).
    QTemporaryDir dir;
    struct Shot {
        const char* name;
        QByteArray magic;
        const char* format;
    };
    // The format follows the file extension in any letter case. A name without an extension, like
    // one naming BMP, gives a file starting with BM; JPEG files start with the bytes FF D8.
    for (const Shot& shot : {Shot{"shot.bmp", "BM", "BMP"}, Shot{"shot.jpg", "\xff\xd8", "JPEG"},
                             Shot{"shot.JPEG", "\xff\xd8", "JPEG"}, Shot{"shot", "BM", "BMP"}}) {
        SCOPED_TRACE(shot.name);
        const QString file = dir.filePath(QLatin1String(shot.name));
        ASSERT_TRUE(viewer.saveSnapshot(file));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(2), shot.magic);
        // Snapshots keep the source's 640x480, not the window's 320x240.
        EXPECT_EQ(QImage(file, shot.format).size(), QSize(640, 480));
    }

    viewer.stop();
    EXPECT_EQ(viewer.state() & WisViewer::kStateRunning, 0);
    const quint64 stopped = surface.framesPresented();
    // A 300 ms wait with a false predicate just runs the event loop, giving any frame still queued
    // the chance to appear.
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(surface.framesPresented(), stopped);  // nothing drawn after the stop
}

TEST_F(ViewerCamsim, RefusesAViewerWithoutTheProbesTicket)
{
    StartCamsim();
    HttpWisViewer viewer;
    viewer.setViewerParam1(QString::number(sim.cams[0].port));
    // A parameter the probe never issued makes the camera refuse the stream. The simulator counts
    // this as an authentication failure, not just a silence.
    viewer.setViewerParam2(QStringLiteral("12345"));  // never issued
    viewer.setAuthText(nonce);
    viewer.attachWindow(&surface, 320, 240);
    viewer.connectTo(sim.cams[0].address);
    viewer.setStreamTimeouts(2000, 2000, {100});
    viewer.start();
    WaitUntil([] { return false; }, 1500);
    EXPECT_EQ(viewer.stats().frames, 0u);
    EXPECT_EQ(surface.framesPresented(), 0u);
    EXPECT_GE(sim.Control(1, "state").value(QStringLiteral("auth_failures")).toInt(), 1);
}

TEST_F(ViewerCamsim, GoesOnShowingPicturesAfterDamageAndReconnectsAfterALoss)
{
    StartCamsim();
    HttpWisViewer viewer;
    Connect(viewer);
    ASSERT_TRUE(WaitUntil([&] { return surface.framesPresented() >= 5; }, 10000));
    struct Fault {
        const char* command;
        // Damaged data is decoded past on the same connection. Only a dropped connection makes the
        // viewer connect again.
        bool reconnects;
    } faults[] = {{"corrupt?count=10&kind=garbage", false},
                  {"corrupt?count=10&kind=truncated", false},
                  {"drop", true}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.command);
        // The connection count is read before each fault, so a reconnect from an earlier fault is
        // not counted again.
        const quint64 connects = viewer.stats().connects;
        sim.Control(1, f.command);
        // A 600 ms pause lets the fault take effect before the frames after it are counted.
        WaitUntil([] { return false; }, 600);
        const quint64 shown = surface.framesPresented();
        ASSERT_TRUE(WaitUntil([&] { return surface.framesPresented() >= shown + 25; }, 10000));
        EXPECT_EQ(viewer.stats().connects > connects, f.reconnects);
        EXPECT_NE(viewer.state() & WisViewer::kStateRunning, 0);
    }
}

TEST_F(ViewerCamsim, RecordsSplitFilesThatPlayWithEveryFrameAndTheirTimeSubtitles)
{
    StartCamsim({QStringLiteral("--size"), QStringLiteral("640x480")});
    // The returned state record confirms the simulator took the command before the viewer
    // connects.
    ASSERT_EQ(sim.Control(1, "motion?on=1").value(QStringLiteral("motion")), QStringLiteral("1"));
    QTemporaryDir dir;
    HttpWisViewer viewer;
    Connect(viewer);
    viewer.setRecordPath(dir.path());
    viewer.setSplitBytes(150 * 1024);
    // The engine's answer to a split: stop, check the storage, start again.
    int splits = 0;
    // The split signal is answered with a stop and then a start. Each split therefore closes one
    // file and opens the next; two splits give at least three files.
    QObject::connect(&viewer, &WisViewer::RecordSplit, [&] {
        ++splits;
        viewer.recordStop();
        viewer.recordStart();
    });
    ASSERT_TRUE(WaitUntil([&] { return viewer.stats().frames > 0; }, 10000));
    viewer.recordStart();
    ASSERT_TRUE(WaitUntil([&] { return splits >= 2; }, 30000))
        << viewer.recordError().toStdString();
    // The third file opens at once, or at the next key frame after a cut inside a picture group.
    ASSERT_TRUE(WaitUntil([&] { return !viewer.recordingFile().isEmpty(); }, 5000));
    viewer.recordStop();
    // The count is taken after recordStop, when the last file is closed and every frame written is
    // final.
    const quint64 written = viewer.recordedFrames();

    const QStringList avis =
        QDir(dir.path()).entryList({QStringLiteral("*.AVI")}, QDir::Files, QDir::Name);
    ASSERT_GE(avis.size(), 3);
    qint64 frames = 0;
    for (const QString& name : avis) {
        const QString path = dir.filePath(name);
        const MediaInfo m = ProbeMedia(path);
        ASSERT_TRUE(m.ran) << name.toStdString();
        EXPECT_EQ(m.codec, QStringLiteral("h264"));
        EXPECT_EQ(m.width, 640);
        EXPECT_GT(m.framesDecoded, 0);
        frames += m.framesDecoded;
        // Every file but the last reached the split size; 150 KiB is 153600 bytes. The upper bound
        // allows a quarter more plus 64 KiB, 257536 bytes.
        if (name != avis.last()) {
            EXPECT_GE(QFileInfo(path).size(), 150 * 1024);
            EXPECT_LT(QFileInfo(path).size(), 150 * 1024 * 5 / 4 + 64 * 1024);
        }
        // The companion: SubViewer text that ffmpeg's own reader turns into subtitles; the
        // first lasts until the picture time's second changes.
        const QString sub =
            dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".SUB"));
        ASSERT_TRUE(QFileInfo::exists(sub)) << sub.toStdString();
        QProcess p;
        // ffmpeg reads the companion file and writes it to standard output as SRT, so the check
        // uses its reading rather than the raw text.
        p.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), sub,
                 QStringLiteral("-f"), QStringLiteral("srt"), QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString srt = QString::fromUtf8(p.readAllStandardOutput());
        // The first cue starts at zero and ends within two seconds, when the second of the picture
        // time first changes. It shows a date and a time.
        EXPECT_TRUE(srt.contains(QRegularExpression(QStringLiteral(
            "00:00:00,000 --> 00:00:0[01],\\d{3}\\s+\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"))))
            << srt.left(300).toStdString();
    }
    // The frames ffprobe decodes across all files add up to the recorder's count, so nothing is
    // lost at the splits.
    EXPECT_EQ(frames, static_cast<qint64>(written));  // every frame written plays
}

TEST_F(ViewerCamsim, ReportsMotionAndWritesTheMailPictureBeforeAskingForTheMail)
{
    StartCamsim();
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("Camera 1.jpg"));
    HttpWisViewer viewer;
    viewer.setAlarmFlags(5);
    viewer.setSensitivity(8);
    viewer.setMailPictureFile(picture);
    Connect(viewer);
    QSignalSpy motion(&viewer, &WisViewer::Motion);
    bool pictureThere = false;
    int mails = 0;
    // The picture's size is checked inside the handler, so the file must already be complete when
    // MotionMail is emitted.
    QObject::connect(&viewer, &WisViewer::MotionMail, [&] {
        ++mails;
        pictureThere = QImage(picture).size() == QSize(640, 480);
    });
    ASSERT_TRUE(WaitUntil([&] { return viewer.stats().frames >= 10; }, 10000));
    WaitUntil([] { return false; }, 500);
    // A still scene over 500 ms must raise no motion report.
    EXPECT_EQ(motion.count(), 0);  // a still scene
    sim.Control(1, "motion?on=1");
    ASSERT_TRUE(WaitUntil([&] { return motion.count() >= 2 && mails >= 1; }, 10000));
    EXPECT_TRUE(pictureThere);

    viewer.setAlarmFlags(0);                // no flags: no detection
    // A report already sent before the flags changed may still arrive in the first wait. The count
    // is then taken, and it must not grow in the second wait.
    WaitUntil([] { return false; }, 2000);  // a report already on its way arrives
    const int seen = motion.count();
    WaitUntil([] { return false; }, 2000);
    EXPECT_EQ(motion.count(), seen);
}

struct AlarmCase {
    const char* name;
    int flags;
    bool switches;  // the camera's alarm output is switched
};

// gtest uses this to print the parameter in failure messages instead of raw bytes.
void PrintTo(const AlarmCase& c, std::ostream* os)
{
    *os << c.name << " (flags " << c.flags << ")";
}

class ViewerAlarmCamsim : public ViewerCamsim, public ::testing::WithParamInterface<AlarmCase> {};

TEST_P(ViewerAlarmCamsim, MotionSwitchesTheCamerasAlarmOutputOnlyWithTheAlarmBit)
{
    const AlarmCase& c = GetParam();
    StartCamsim();
    HttpWisViewer viewer;
    viewer.setAlarmFlags(c.flags);
    viewer.setSensitivity(8);
    Connect(viewer);
    QSignalSpy motion(&viewer, &WisViewer::Motion);
    ASSERT_TRUE(WaitUntil([&] { return viewer.stats().frames >= 10; }, 10000));
    sim.Control(1, "motion?on=1");
    // Both cases wait for motion reports, so the difference lies only in the alarm output.
    ASSERT_TRUE(WaitUntil([&] { return motion.count() >= 3; }, 10000));  // watched either way
    // The state is taken while motion is on, when the output should still be switched.
    const Record during = sim.Control(1, "state");
    sim.Control(1, "motion?on=0");
    WaitUntil([] { return false; }, 1500);  // the last report and switch arrive
    const Record after = sim.Control(1, "state");
    const qint64 switches = after.value(QStringLiteral("alarm_switches")).toLongLong();
    if (c.switches) {
        EXPECT_EQ(during.value(QStringLiteral("alarm_out")), QStringLiteral("1"));
        // Switched again with the reports while the output is on, at most once for each.
        EXPECT_GE(switches, 2);
        EXPECT_LE(switches, motion.count());
    } else {
        EXPECT_EQ(switches, 0);
        EXPECT_EQ(after.value(QStringLiteral("alarm_out")), QStringLiteral("0"));
    }
    // No case may cost an authentication failure, whether or not the output was switched.
    EXPECT_EQ(after.value(QStringLiteral("auth_failures")), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ViewerAlarmCamsim,
    ::testing::Values(AlarmCase{"AlarmAndMotionRecording", kAlarmOut | kAlarmMotionRecording, true},
                      AlarmCase{"MotionRecordingOnly", kAlarmMotionRecording, false}),
    [](const ::testing::TestParamInfo<AlarmCase>& info) { return std::string(info.param.name); });

TEST_F(ViewerCamsim, PlaysTheCamerasToneOnceTheImageServerOpenedItsSoundChannel)
{
    StartCamsim();
    HttpWisViewer viewer;
    Connect(viewer);
    ASSERT_TRUE(WaitUntil([&] { return viewer.stats().frames > 0; }, 10000));

    // Without the channel opened, the camera refuses the sound.
    viewer.audioOn();
    // The player exists as soon as the sound is switched on, even while the camera still refuses
    // the sound.
    ASSERT_NE(viewer.audioPlayer(), nullptr);
    WaitUntil([] { return false; }, 600);
    EXPECT_EQ(viewer.audioPlayer()->SamplesDecoded(), 0u);
    viewer.audioOff();
    // audioOff removes the player, so a later audioOn creates a new one with an empty tap.
    EXPECT_EQ(viewer.audioPlayer(), nullptr);

    RunUntilDone(cam.openAudio(nonce), kHangMs);
    viewer.audioOn();
    std::mutex m;
    std::vector<qint16> samples;
    // Samples are collected under the mutex because the tap may be called off the test thread.
    viewer.audioPlayer()->SetSampleTap([&](const std::vector<qint16>& s, qint64) {
        std::lock_guard lock(m);
        samples.insert(samples.end(), s.begin(), s.end());
    });
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(m);
            return samples.size() >= 8000;
        },
        10000));
    double share = 0, rms = 0;
    {
        std::lock_guard lock(m);
        // ToneShare yields the share of the signal at 1000 Hz and its RMS level.
        ToneShare(samples, 1000, AudioPlayer::kRate, share, rms);
    }
    EXPECT_GT(share, 0.98);                        // a 1 kHz tone
    // A sine of amplitude 8000 has an RMS of 8000/√2, about 5657; 400 is the tolerance.
    EXPECT_NEAR(rms, 8000 / std::sqrt(2.0), 400);  // at the camera's level
    viewer.stop();                                 // the sound goes with the stream
    // Stopping the viewer also removes the player.
    EXPECT_EQ(viewer.audioPlayer(), nullptr);
}

TEST(ImageServerAudio, StreamModeThreeCarriesTheCamerasSoundForProtocolFour)
{
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--cameras"), QStringLiteral("1"), QStringLiteral("--protocol"),
                   QStringLiteral("4"), QStringLiteral("--address"), QStringLiteral("127.0.33.2")},
                  &error))
        << error.toStdString();
    HttpImageServer cam;
    VideoSurface surface;
    surface.resize(320, 240);
    surface.show();  // pictures no window shows are not decoded
    cam.setIPAddress(sim.cams[0].address);
    cam.setPort(sim.cams[0].port);
    cam.setUserName(QStringLiteral("admin"));
    cam.setPassword(QStringLiteral("admin"));
    cam.setProtocol(kProtocolWebStream);
    cam.setDisplay(&surface);
    cam.setDisplayEnabled(true);
    // Stream mode 1 carries pictures only, so no player exists yet.
    cam.setStreamMode(1);
    cam.start();
    ASSERT_TRUE(WaitUntil([&] { return surface.framesPresented() >= 3; }, 10000));
    EXPECT_EQ(cam.audioPlayer(), nullptr);

    cam.setStreamMode(3);
    // The new mode takes effect only through applyStreamMode, which creates the player for mode 3.
    cam.applyStreamMode();
    ASSERT_NE(cam.audioPlayer(), nullptr);
    std::mutex m;
    std::vector<qint16> samples;
    cam.audioPlayer()->SetSampleTap([&](const std::vector<qint16>& s, qint64) {
        std::lock_guard lock(m);
        samples.insert(samples.end(), s.begin(), s.end());
    });
    const quint64 shown = surface.framesPresented();
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(m);
            // Both conditions must hold: sound arrived, and the pictures went on while it did.
            return samples.size() >= 8000 && surface.framesPresented() > shown + 5;
        },
        10000));
    double share = 0, rms = 0;
    {
        std::lock_guard lock(m);
        ToneShare(samples, 1000, AudioPlayer::kRate, share, rms);
    }
    EXPECT_GT(share, 0.98);
    EXPECT_NEAR(rms, 8000 / std::sqrt(2.0), 400);

    cam.setStreamMode(1);  // sound off, the video goes on
    cam.applyStreamMode();
    EXPECT_EQ(cam.audioPlayer(), nullptr);
    const quint64 later = surface.framesPresented();
    ASSERT_TRUE(WaitUntil([&] { return surface.framesPresented() > later + 3; }, 10000));
}

TEST(ViewerFfmpeg, PlaysFfmpegsOwnMpegTsOverHttp)
{
    // The server listens on port 0 only to learn a free port. It closes again so that ffmpeg can
    // listen there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const int port = probe.serverPort();
    probe.close();
    QProcess ffmpeg;
    EndWithThisProcess(ffmpeg);
    // -re sends at picture rate, -t 20 ends the stream after twenty seconds, and -listen 1 makes
    // ffmpeg serve the MPEG-TS over HTTP itself.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"),
                  QStringLiteral("error"),
                  QStringLiteral("-re"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=352x288:rate=25"),
                  QStringLiteral("-t"),
                  QStringLiteral("20"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("libx264"),
                  QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"),
                  QStringLiteral("-g"),
                  QStringLiteral("25"),
                  QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"),
                  QStringLiteral("-f"),
                  QStringLiteral("mpegts"),
                  QStringLiteral("-listen"),
                  QStringLiteral("1"),
                  QStringLiteral("http://127.0.0.1:%1/live.ts").arg(port)});
    ASSERT_TRUE(ffmpeg.waitForStarted(30000));
    VideoSurface surface;
    HttpWisViewer viewer;
    viewer.setViewerParam1(QString::number(port));
    // No probe issues a value here, so the second parameter is 0.
    viewer.setViewerParam2(QStringLiteral("0"));
    viewer.attachWindow(&surface, 352, 288);
    viewer.connectTo(QStringLiteral("127.0.0.1"));
    viewer.setStreamTimeouts(3000, 3000, {100, 200});
    viewer.start();
    // The result is kept while the viewer is stopped and ffmpeg killed. The assert then prints
    // ffmpeg's error output without leaving it running.
    const bool shown = WaitUntil([&] { return surface.framesPresented() >= 25; }, 15000);
    viewer.stop();
    ffmpeg.kill();
    ffmpeg.waitForFinished(3000);
    ASSERT_TRUE(shown) << ffmpeg.readAllStandardError().toStdString();
    EXPECT_EQ(viewer.sourceWidth(), 352);
    EXPECT_EQ(viewer.sourceHeight(), 288);
    EXPECT_EQ(viewer.stats().damaged, 0u);
}

}  // namespace
