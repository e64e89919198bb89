// The real engine and window with a protocol-3 camera (camsim): the slot's
// settings put the probe's parameters on the video viewer, the window shows
// its video, the audio button switches the camera's sound on and off; without
// a sound output every press says so and the button goes off, a sound server
// started later is used at the next press, and one that goes away while it
// plays is one event line and the button off.
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/resources.h"
#include "foundation/settings.h"
#include "foundation/window_registry.h"
#include "platform/audio/audio_player.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/image_server/video_surface.h"
#include "platform/video_viewer/http_wis_viewer.h"
#include "support/camsim_process.h"
#include "support/globals_scope.h"
#include "support/program_globals.h"
#include "support/pulse_daemon.h"
#include "support/real_time_ui.h"
#include "support/skin_mouse.h"
#include "views/frm_client.h"
#include "views/view_buttons.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(EngineViewerCamsim, AProtocolThreeSlotShowsItsVideoAndPlaysItsSoundFromTheAudioButton)
{
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--cameras"), QStringLiteral("1"), QStringLiteral("--protocol"),
                   QStringLiteral("3"), QStringLiteral("--address"), QStringLiteral("127.0.33.5")},
                  &error))
        << error.toStdString();

    RealTimeUi ui;
    QTemporaryDir data;
    ProgramGlobalsScope globals(ShippedProgramDir(), data.path());
    ASSERT_NO_FATAL_FAILURE(globals.LoadLanguagePack());
    CamInfo& cam = gCam[1];
    cam.Assign = true;
    cam.Enable = true;
    cam.Protocol = kProtocolViewer;
    cam.IPAddress = sim.cams[0].address;
    cam.Port = sim.cams[0].port;
    cam.UserName = QStringLiteral("admin");  // the typed pair; the image server derives the log-in
    cam.Password = QStringLiteral("admin");
    cam.ServerName = QStringLiteral("Sim 3");

    WindowRegistry& registry = windows();
    registry.Reset();
    RegisterEngineWindow(registry);
    RegisterClientWindows(registry);
    auto* engine = registry.Get<frmMain>(kEngineWindowName);
    ASSERT_NE(engine, nullptr);
    // A protocol-3 slot is set up once the event loop runs (its camera is asked first).
    ASSERT_TRUE(WaitUntil([&] { return engine->SetUpDone(); }, 20000));
    auto* window = registry.IfLoaded<frmClient>(ClientWindowName(1));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window->Picture1()->framesPainted() >= 5; }, 20000))
        << "no protocol-3 picture reached the window";
    auto& viewer = dynamic_cast<HttpWisViewer&>(engine->WisViewer1(1));
    EXPECT_EQ(viewer.sourceWidth(), 640);
    EXPECT_EQ(cam.ServerModel, QStringLiteral("SIM-PT100"));  // read back by the probe
    EXPECT_EQ(engine->Cam(1).viewerParam1(), sim.cams[0].port);
    EXPECT_FALSE(engine->Cam(1).isRunning());  // the viewer carries the stream

    // The audio button: sound on through the image server's channel and the
    // viewer. The test program's sound server is a socket nobody listens on:
    // every press says so in the pack's text, and the button goes off.
    cam.RecordMode = 0;
    SkinMouse mouse(window->SkinForm1());
    const QString audio = gViewBtn[10].BtnName;
    const QString noOutputText = gLangNoSoundOutput.arg(QStringLiteral("1 (Sim 3)"));
    const auto told = [&] {
        return static_cast<int>(
            std::count_if(ui.messages.begin(), ui.messages.end(),
                          [&](const auto& m) { return m.text == noOutputText; }));
    };
    for (int press = 1; press <= 2; ++press) {
        mouse.click(audio);
        EXPECT_TRUE(gAudioOn[0]);  // on until the output is known to be missing
        // The viewer's sound starts once the camera has opened its audio.
        ASSERT_TRUE(
            WaitUntil([&] { return viewer.audioPlayer() != nullptr || told() == press; }, 15000))
            << "press " << press;
        ASSERT_TRUE(WaitUntil([&] { return told() == press; }, 15000)) << "press " << press;
        EXPECT_FALSE(gAudioOn[0]);
        EXPECT_EQ(viewer.audioPlayer(), nullptr);
    }
    EXPECT_EQ(window->SkinForm1()->GetElement(audio).toolTip(),
              viewbtn::ClientText("strSoundNoOutput", ""));  // the button says why it did not play

    // A sound server started now is used at the next press, without a restart.
    PulseDaemon daemon;
    QString why;
    if (daemon.Start(&why)) {
        SinkMonitor monitor;
        ASSERT_TRUE(monitor.Start());
        const qint64 pressed = SteadyMs();
        mouse.click(audio);
        ASSERT_TRUE(WaitUntil([&] { return viewer.audioPlayer() != nullptr; }, 15000));
        ASSERT_TRUE(WaitUntil(
            [&] { return viewer.audioPlayer()->output() == AudioPlayer::Output::Playing; }, 15000));
        EXPECT_TRUE(WaitUntil([&] { return monitor.FirstLoudAfter(pressed) >= 0; }, 15000));
        EXPECT_TRUE(gAudioOn[0]);

        // Killed while it plays: one event line, the button off, and the
        // same box as a missing output, naming the camera.
        const qsizetype lines = engine->List1(1).size();
        monitor.Stop();
        daemon.Kill();
        ASSERT_TRUE(WaitUntil([&] { return !gAudioOn[0]; }, 15000));
        EXPECT_EQ(engine->List1(1).size(), lines + 2);
        EXPECT_TRUE(engine->List1(1).contains(QStringLiteral("    ") + gLangSoundLost));
        EXPECT_EQ(viewer.audioPlayer(), nullptr);
        EXPECT_EQ(told(), 3);
    } else {
        std::printf("note: no sound server could be started, the part with one is left out: %s\n",
                    qPrintable(why));
    }

    // A recording the viewer ended by itself is ended and logged by the engine.
    cam.Recording = true;
    const qsizetype lines = engine->List1(1).size();
    emit viewer.RecordFailed();
    EXPECT_TRUE(WaitUntil([&] { return !cam.Recording; }, 10000));
    ASSERT_GE(engine->List1(1).size(), lines + 2);
    EXPECT_TRUE(engine->List1(1).contains(QStringLiteral("    ") + gLangEvent[kEventRecordFailed]));

    engine->CamStop(1);
    EXPECT_FALSE(gAudioOn[0]);
    EXPECT_EQ(viewer.state() & WisViewer::kStateRunning, 0);

    registry.Unload(kEngineWindowName);
    registry.Reset();
}

}  // namespace
