// The sound player against a real sound server that each test starts itself
// (a PulseAudio daemon with a null sink on a private socket): what the sink
// plays is read back from its monitor. A camera's tone arrives at its
// frequency and level at every press, on both sound protocols; a server that
// hangs costs the GUI thread nothing; a server that is killed is reported
// lost, and one that comes back or starts after the player is used at the
// next start.
#include "platform/audio/audio_player.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/http_image_server.h"
#include "platform/image_server/video_surface.h"
#include "platform/video_viewer/http_wis_viewer.h"
#include "support/camsim_process.h"
#include "support/pulse_daemon.h"
#include "support/task_support.h"

#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Bound of every wait for the server or the sink: only a hang reaches it.
constexpr int kHangMs = 15000;
// Peak above which a 10 ms piece of the monitor counts as sound (the tones
// here peak at 8000; the null sink's silence is 0).
constexpr int kLoud = 1000;

// Pushes a 1 kHz tone at peak 8000 into a player in 40 ms blocks, in real
// time, from a thread of its own, as a camera's sound arrives.
class ToneSource {
public:
    explicit ToneSource(AudioPlayer& player) : m_player(player)
    {
        m_thread = std::thread([this] {
            qint64 sent = 0;
            const qint64 start = SteadyMs();
            while (!m_stop) {
                QByteArray block;
                for (int i = 0; i < 320; ++i, ++sent) {
                    const auto v = static_cast<qint16>(
                        8000 * std::sin(2 * M_PI * 1000 * static_cast<double>(sent) / 8000));
                    block.append(static_cast<char>((v >> 8) & 0xFF));
                    block.append(static_cast<char>(v & 0xFF));
                }
                m_player.Push(block, "audio/l16", 0);
                const qint64 due = start + sent / 8;
                while (!m_stop && SteadyMs() < due)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~ToneSource()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    AudioPlayer& m_player;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class AudioPulse : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!daemon.Start(&why))
            GTEST_SKIP() << "no sound server could be started for the test: " << why.toStdString();
        ASSERT_TRUE(monitor.Start());
    }
    void TearDown() override
    {
        monitor.Stop();
        daemon.Stop();
    }

    // Waits until `player` says `output`, the GUI thread running meanwhile.
    static bool WaitOutput(const AudioPlayer& player, AudioPlayer::Output output)
    {
        return WaitUntil([&] { return player.output() == output; }, kHangMs);
    }
    // Waits for sound at the sink that arrived at or after `sinceMs`; its time, or -1.
    qint64 WaitSound(qint64 sinceMs)
    {
        qint64 at = -1;
        WaitUntil([&] { return (at = monitor.FirstLoudAfter(sinceMs, kLoud)) >= 0; }, kHangMs);
        return at;
    }

    PulseDaemon daemon;
    SinkMonitor monitor;
};

// ------------------------------------------------------------ a camera's tone

struct ProtocolCase {
    const char* name;
    int protocol;
};

class AudioPulseCamsim : public AudioPulse, public ::testing::WithParamInterface<ProtocolCase> {};

// Every press plays: from the press to the first sound at the sink, twenty
// times in a row, and what plays is the camera's 1 kHz tone at its level.
// A press's sound waits only for the camera's first block and the 100 ms the
// server holds before it starts; the bound is the second that no machine that
// works needs, while an output that waits for a whole block to fit plays
// nothing for seconds or not at all. The times are printed.
TEST_P(AudioPulseCamsim, EveryPressPlaysTheCamerasToneAtItsFrequencyAndLevel)
{
    const int protocol = GetParam().protocol;
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--cameras"), QStringLiteral("1"), QStringLiteral("--protocol"),
                   QString::number(protocol), QStringLiteral("--address"),
                   QStringLiteral("127.0.34.%1").arg(protocol)},
                  &error))
        << error.toStdString();
    HttpImageServer cam;
    HttpWisViewer viewer;
    VideoSurface surface;
    surface.resize(320, 240);
    surface.show();
    cam.setIPAddress(sim.cams[0].address);
    cam.setPort(sim.cams[0].port);
    cam.setUserName(QStringLiteral("admin"));
    cam.setPassword(QStringLiteral("admin"));
    cam.setProtocol(protocol);
    QString nonce;
    if (protocol == kProtocolViewer) {
        nonce = QStringLiteral("41527730");
        RunUntilDone(cam.probeInit(), kHangMs);
        viewer.setViewerParam1(QString::number(cam.viewerParam1()));
        viewer.setViewerParam2(QString::number(cam.viewerParam2()));
        RunUntilDone(cam.probeStart(kProbePanTilt), kHangMs);
        viewer.attachWindow(&surface, 320, 240);
        viewer.connectTo(sim.cams[0].address);
        viewer.setAuthText(nonce);
        viewer.start();
        ASSERT_TRUE(WaitUntil([&] { return viewer.stats().frames > 0; }, kHangMs));
    } else {
        cam.setDisplay(&surface);
        cam.setDisplayEnabled(true);
        cam.setStreamMode(1);
        cam.start();
        ASSERT_TRUE(WaitUntil([&] { return surface.framesPresented() >= 1; }, kHangMs));
    }
    const auto press = [&](bool on) {
        if (protocol == kProtocolViewer) {
            if (on) {
                RunUntilDone(cam.openAudio(nonce), kHangMs);
                viewer.audioOn();
            } else {
                viewer.audioOff();
            }
        } else {
            cam.setStreamMode(on ? 3 : 1);
            cam.applyStreamMode();
        }
    };

    std::vector<qint64> starts;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return monitor.QuietFor(200, kLoud); }, kHangMs))
            << "press " << i << ": the sound did not stop";
        const qint64 pressed = SteadyMs();
        press(true);
        const qint64 sound = WaitSound(pressed);
        ASSERT_GE(sound, 0) << "press " << i << ": no sound";
        starts.push_back(sound - pressed);
        EXPECT_LE(sound - pressed, 1000) << "press " << i;
        if (i == 0) {
            // What plays is the camera's tone at its level: judged on the
            // best second of the first three, since a busy machine may leave
            // a gap (gaps are the sound benchmark's measure, not this one's).
            const qint64 from = sound + 200;
            ASSERT_TRUE(WaitUntil([&] { return SteadyMs() > from + 3000; }, kHangMs));
            double share = 0, rms = 0;
            for (qint64 start = from; start + 1000 <= from + 3000; start += 100) {
                double s = 0, r = 0;
                ToneShare(monitor.Samples(start, start + 1000), 1000, SinkMonitor::kRate, s, r);
                if (s > share) {
                    share = s;
                    rms = r;
                }
            }
            EXPECT_GT(share, 0.95);                                // a 1 kHz tone
            EXPECT_NEAR(rms, 8000 / std::sqrt(2.0), 8000 * 0.07);  // at the camera's level
        }
        press(false);
    }
    std::sort(starts.begin(), starts.end());
    std::printf("press-to-sound protocol %d: median %lld ms, worst %lld ms\n", protocol,
                static_cast<long long>(starts[starts.size() / 2]),
                static_cast<long long>(starts.back()));
    viewer.stop();
    cam.stop();
}

INSTANTIATE_TEST_SUITE_P(Protocols, AudioPulseCamsim,
                         ::testing::Values(ProtocolCase{"Viewer", kProtocolViewer},
                                           ProtocolCase{"WebStream", kProtocolWebStream}),
                         [](const ::testing::TestParamInfo<ProtocolCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------- the server's faults

// A server that hangs (stopped with SIGSTOP) while the sound is switched on:
// the start returns at once, the GUI thread's timers keep running, the
// player says NoOutput once the server has had its time, and the sound
// thread still ends at once. Resumed, the server plays at the next start.
TEST_F(AudioPulse, AHungServerCostsTheGuiThreadNothing)
{
    AudioPlayer player;
    ToneSource tone(player);
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(50);

    daemon.Pause();
    QElapsedTimer call;
    call.start();
    player.Start();
    EXPECT_LT(call.elapsed(), 1000);  // a start that waited for the server would never return
    const qint64 started = SteadyMs();
    ASSERT_TRUE(WaitOutput(player, AudioPlayer::Output::NoOutput));
    EXPECT_GE(SteadyMs() - started, AudioPlayer::kOpenTimeoutMs - 50);
    EXPECT_GT(ticks, 10);  // the GUI thread ran all along
    EXPECT_TRUE(SoundOutputMissing());

    // The program's end does not wait for the hung server either.
    player.Stop();
    player.Start();
    call.restart();
    StopSoundThread();
    EXPECT_LT(call.elapsed(), 1000);

    daemon.Resume();
    player.Stop();
    const qint64 pressed = SteadyMs();
    player.Start();
    ASSERT_TRUE(WaitOutput(player, AudioPlayer::Output::Playing));
    EXPECT_GE(WaitSound(pressed), 0);
    EXPECT_FALSE(SoundOutputMissing());

    // A server that hangs while it plays is counted as lost once it has taken
    // nothing for the stall time; the GUI thread goes on meanwhile.
    ticks = 0;
    daemon.Pause();
    ASSERT_TRUE(WaitOutput(player, AudioPlayer::Output::Lost));
    EXPECT_GT(ticks, 10);
    daemon.Resume();
}

// A server killed while it plays: the player says Lost. The server started
// again is used at the next start, without a new player.
TEST_F(AudioPulse, AKilledServerIsLostAndARestartedOneIsUsedAtTheNextStart)
{
    AudioPlayer player;
    std::vector<AudioPlayer::Output> said;
    QObject::connect(&player, &AudioPlayer::OutputChanged,
                     [&](AudioPlayer::Output o) { said.push_back(o); });
    ToneSource tone(player);
    player.Start();
    ASSERT_TRUE(WaitOutput(player, AudioPlayer::Output::Playing));
    ASSERT_GE(WaitSound(SteadyMs()), 0);

    monitor.Stop();
    daemon.Kill();
    ASSERT_TRUE(WaitOutput(player, AudioPlayer::Output::Lost));
    EXPECT_EQ(std::count(said.begin(), said.end(), AudioPlayer::Output::Lost), 1);

    QString why;
    ASSERT_TRUE(daemon.Start(&why)) << why.toStdString();
    ASSERT_TRUE(monitor.Start());
    player.Stop();
    const qint64 pressed = SteadyMs();
    player.Start();
    ASSERT_TRUE(WaitOutput(player, AudioPlayer::Output::Playing));
    EXPECT_GE(WaitSound(pressed), 0);
}

// No server when the sound is switched on: NoOutput at once (the connection
// is refused). A server that starts later is used at the next start.
TEST(AudioPulseLate, AServerStartedAfterThePlayerIsUsedAtTheNextStart)
{
    PulseDaemon daemon;
    daemon.Prepare();  // PULSE_SERVER names a socket nobody listens on yet
    AudioPlayer player;
    ToneSource tone(player);
    player.Start();
    ASSERT_TRUE(
        WaitUntil([&] { return player.output() == AudioPlayer::Output::NoOutput; }, kHangMs));

    QString why;
    if (!daemon.Start(&why))
        GTEST_SKIP() << "no sound server could be started for the test: " << why.toStdString();
    SinkMonitor monitor;
    ASSERT_TRUE(monitor.Start());
    player.Stop();
    const qint64 pressed = SteadyMs();
    player.Start();
    ASSERT_TRUE(
        WaitUntil([&] { return player.output() == AudioPlayer::Output::Playing; }, kHangMs));
    EXPECT_TRUE(WaitUntil([&] { return monitor.FirstLoudAfter(pressed, kLoud) >= 0; }, kHangMs));
    player.Stop();
}

}  // namespace
