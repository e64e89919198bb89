// The program as it starts, with the real engine, camera objects and video
// windows, against two simulated cameras on loopback: the panel opens, its
// Connect button stops and starts the current slot's video in its window, the
// LEDs and lines follow, and closing every window ends the program with
// main.ini saved.
#include "app/app_windows.h"
#include "app/startup.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/window_registry.h"
#include "panel/frm_controller.h"
#include "platform/image_server/http_image_server.h"
#include "platform/image_server/image_server.h"
#include "platform/image_server/records.h"
#include "platform/image_server/video_surface.h"
#include "platform/skin/skin_form.h"
#include "support/camsim_process.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/real_time_ui.h"
#include "support/skin_mouse.h"
#include "support/temp_program.h"
#include "views/frm_client.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QByteArray MainIni(const CamsimProcess& sim)
{
    QByteArray text;
    for (int n = 1; n <= 2; ++n) {
        const auto& cam = sim.cams[static_cast<size_t>(n - 1)];
        text += QStringLiteral(
                    "[Cam%1]\nEnable=%2\nAssign=True\nUserName=admin\nPassword=admin\n"
                    "IPAddress=%3\nPort=%4\nServerName=Sim %1\nServerLocation=Room %1\nPT=True\n")
                    .arg(n)
                    .arg(n == 1 ? QStringLiteral("True") : QStringLiteral("False"))
                    .arg(cam.address)
                    .arg(cam.port)
                    .toUtf8();
    }
    return text;
}

// Two simulated cameras and the program started on a copy of the shipped
// pack, with main.ini made for them.
class PanelCamsim : public ::testing::Test {
protected:
    // `simArgs` go to the cameras; `more` follows the cameras' sections in main.ini.
    void StartProgram(const QStringList& simArgs = {}, const QByteArray& more = {})
    {
        QString error;
        ASSERT_TRUE(sim.Start(
            QStringList{QStringLiteral("--cameras"), QStringLiteral("2")} + simArgs, &error))
            << error.toStdString();
        ASSERT_EQ(sim.cams.size(), 2u);
        ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()));
        folder.write(QStringLiteral("main.ini"), MainIni(sim) + more);
        windows().Reset();
        RegisterProgramWindows();
        ASSERT_EQ(Main(), StartupResult::Running);
    }
    void TearDown() override
    {
        windows().Reset();
        ReleaseInstanceLock();
    }

    CamsimProcess sim;
    RealTimeUi ui;
    TempProgramFolder folder;
    ProgramGlobalsScope globals;
};

TEST_F(PanelCamsim, ConnectStopsAndStartsTheVideoAndClosingEverythingEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    WindowRegistry& registry = windows();

    auto* panel = registry.IfLoaded<frmController>(kPanelWindowName);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    SkinForm* skin = panel->SkinForm1();
    SkinMouse mouse(skin);
    auto picture = [&](const char* name) {
        return skin->GetElement(QString::fromLatin1(name)).picture();
    };
    auto text = [&](const char* name) {
        return skin->GetElement(QString::fromLatin1(name)).text();
    };
    const QString ledOn = gPanelBtn[22].BtnStr[2];
    const QString ledOff = gPanelBtn[22].BtnStr[1];
    ASSERT_NE(ledOn, ledOff);

    // Slot 1 was running at the last exit: its window shows live video.
    auto* window1 = registry.IfLoaded<frmClient>(ClientWindowName(1));
    ASSERT_NE(window1, nullptr);
    EXPECT_TRUE(window1->isVisible());
    VideoSurface* surface1 = window1->Picture1();
    ASSERT_TRUE(WaitUntil([&] { return surface1->framesPresented() >= 3; }, 20000));
    EXPECT_EQ(gCurCam, 1);
    EXPECT_EQ(picture("Led1-3"), ledOn);
    EXPECT_EQ(text("Line1"), QStringLiteral("Sim 1"));
    EXPECT_EQ(text("Line5"), gLangOnLine);

    // Connect stops it ...
    mouse.click(QStringLiteral("Connect"));
    auto* engine = registry.IfLoaded<frmMain>(kEngineWindowName);
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(gCam[1].Enable);
    EXPECT_TRUE(WaitUntil([&] { return !engine->Cam(1).isRunning(); }, 2000));
    EXPECT_EQ(picture("Led1-3"), ledOff);
    EXPECT_EQ(text("Line5"), gLangOffLine);
    const quint64 stoppedAt = surface1->framesPresented();
    WaitUntil([] { return false; }, 500);
    EXPECT_LE(surface1->framesPresented(), stoppedAt + 1);

    // ... and starts it again in the same window.
    mouse.click(QStringLiteral("Connect"));
    EXPECT_TRUE(gCam[1].Enable);
    EXPECT_TRUE(WaitUntil([&] { return surface1->framesPresented() >= stoppedAt + 3; }, 20000));
    EXPECT_EQ(picture("Led1-3"), ledOn);
    EXPECT_EQ(text("Line5"), gLangOnLine);

    // Slot 2: its window comes forward; Connect starts its video there.
    mouse.click(QStringLiteral("Cam2"));
    EXPECT_EQ(gCurCam, 2);
    auto* window2 = registry.IfLoaded<frmClient>(ClientWindowName(2));
    ASSERT_NE(window2, nullptr);
    EXPECT_TRUE(window2->isVisible());
    EXPECT_EQ(text("Line1"), QStringLiteral("Sim 2"));
    mouse.click(QStringLiteral("Connect"));
    EXPECT_TRUE(WaitUntil([&] { return window2->Picture1()->framesPresented() >= 3; }, 20000));
    EXPECT_EQ(picture("Led2-3"), ledOn);

    // Closing the panel leaves the program running; closing the last video
    // window ends it, and main.ini keeps both slots running for next time.
    panel->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(gWinOpen[0]);
    EXPECT_FALSE(registry.ProgramEndRequested());
    window1->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(registry.ProgramEndRequested());
    window2->close();
    EXPECT_TRUE(WaitUntil([&] { return registry.ProgramEndRequested(); }, 10000));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text.toStdString();

    InitGlobalVariable();
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(gCam[1].Assign && gCam[1].Enable);
    EXPECT_TRUE(gCam[2].Assign && gCam[2].Enable);
    EXPECT_EQ(gCam[2].Port, sim.cams[1].port);
}

TEST_F(PanelCamsim, HoldingAPanTiltButtonTurnsTheCameraUntilReleased)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    WindowRegistry& registry = windows();
    auto* panel = registry.IfLoaded<frmController>(kPanelWindowName);
    ASSERT_NE(panel, nullptr);
    SkinMouse mouse(panel->SkinForm1());
    auto pan = [&] { return RecordInt(sim.Control(1, "state"), QStringLiteral("pan"), -99); };
    ASSERT_EQ(pan(), 0);

    // While the button is held, the press and its repeats turn the camera
    // step by step: three steps can only come from repeats.
    const QPoint right = mouse.at(QStringLiteral("PT-R"));
    mouse.move(right);
    mouse.press(right);
    EXPECT_TRUE(WaitUntil([&] { return pan() >= 3; }, 30000));
    mouse.release(right);
    EXPECT_FALSE(panel->tmrBtnHold.isActive());
    // A short click on "centre" brings it back. The camera takes the
    // commands in the order they were sent, so once "centre" has arrived
    // every turn sent before it has too, and none came after the release.
    mouse.click(QStringLiteral("PT-H"));
    QStringList log;
    EXPECT_TRUE(WaitUntil(
        [&] {
            log = sim.Control(1, "state").value(QStringLiteral("ptz_log")).split(u',');
            return log.last() == QString::number(ImageServer::kPtCentre) && pan() == 0;
        },
        30000));
    EXPECT_EQ(log.count(QString::number(ImageServer::kPtCentre)), 1);
    EXPECT_GE(log.count(QString::number(ImageServer::kPtRight)), 3);
    EXPECT_EQ(log.count(QString::number(ImageServer::kPtRight)), log.size() - 1)
        << log.join(u',').toStdString();
    EXPECT_TRUE(ui.messages.empty());
}

// A storage that fills while the camera records: the recording stops at the
// reserve, and the operator is told where they look. The disk is small by
// its free space only: what the storage offers is a fixed room less what the
// recorder has really written into it, asked by the engine and the recorder
// alike.
TEST_F(PanelCamsim, AStorageThatFillsUpStopsTheRecordingWithABoxAndThePanelSaysSo)
{
    const QString storage = folder.file(QStringLiteral("rec"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(
        {QStringLiteral("--size"), QStringLiteral("1280x720")},
        QStringLiteral("[General]\nStorageCount=1\nStorage1Path=%1\nStorage1Checked=True\n")
            .arg(storage)
            .toUtf8()));
    WindowRegistry& registry = windows();
    auto* panel = registry.IfLoaded<frmController>(kPanelWindowName);
    auto* engine = registry.IfLoaded<frmMain>(kEngineWindowName);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(engine, nullptr);
    auto* server = dynamic_cast<HttpImageServer*>(&engine->Cam(1));
    ASSERT_NE(server, nullptr);

    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kRoom = (500 + 6) * kMiB;  // the reserve and 6 MiB to record
    const auto written = [storage] { return FolderBytes(storage); };
    server->setFreeSpaceFunction([=](const QString&) { return kRoom - written(); });
    engine->SetDiskSpaceSource([=](const QString&) {
        return frmMain::DiskSpace{static_cast<double>(kRoom - written()), 4000.0 * kMiB};
    });
    SkinMouse mouse(panel->SkinForm1());
    auto line = [&](int k) {
        return panel->SkinForm1()->GetElement(QStringLiteral("Line%1").arg(k)).text();
    };
    ASSERT_TRUE(WaitUntil([&] { return engine->Cam(1).frameRate() > 0; }, 20000));

    mouse.click(gPanelBtn[frmController::kRowManualRec].BtnName);
    ASSERT_TRUE(gCam[1].Recording) << ui.messages.front().text.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !gCam[1].Recording; }, 60000));
    EXPECT_TRUE(WaitUntil([&] { return !ui.messages.empty(); }, 10000));

    ASSERT_EQ(ui.messages.size(), 1u);
    const QString cause = ui.messages[0].text.section(QStringLiteral("\n\n"), 1);
    EXPECT_EQ(ui.messages[0].text.section(QStringLiteral("\n\n"), 0, 0),
              QStringLiteral("Camera 1 (Sim 1) is no longer recording."));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^The storage \"%1\" has 50\\d MB free; 500 MB "
                                                  "must stay free\\.$")
                                       .arg(QRegularExpression::escape(storage)))
                    .match(cause)
                    .hasMatch())
        << cause.toStdString();
    EXPECT_EQ(ui.messages[0].title, gAppTitle);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(line(4), QStringLiteral("NOT RECORDING (storage)"));
    EXPECT_EQ(line(5), gLangOnLine);
    // One line for the stop, with its cause; the reserve was never written into.
    const QStringList lines = engine->List1(1);
    EXPECT_EQ(lines.filter(gLangEvent[kEventRecordFailed]).size(), 1);
    EXPECT_TRUE(lines.last().trimmed().endsWith(cause)) << lines.last().toStdString();
    EXPECT_TRUE(lines.filter(gLangEvent[kEventRecordStopped]).isEmpty());
    EXPECT_LE(written(), 6 * kMiB);
    EXPECT_GE(written(), 1 * kMiB);

    // Room made: recording again clears the line; the operator's own stop
    // shows no box.
    for (const QFileInfo& f :
         QDir(storage + QStringLiteral("/CAM1_Sim 1")).entryInfoList(QDir::Files))
        QFile::remove(f.filePath());
    mouse.click(gPanelBtn[frmController::kRowManualRec].BtnName);
    EXPECT_TRUE(gCam[1].Recording);
    EXPECT_EQ(line(4), QString());
    EXPECT_EQ(line(5), gLangRec[1] + QStringLiteral("  ") + gLangOnLine);
    mouse.click(gPanelBtn[frmController::kRowManualRec].BtnName);
    EXPECT_FALSE(gCam[1].Recording);
    EXPECT_EQ(line(5), gLangOnLine);
    QCoreApplication::processEvents();  // a box would be queued by now
    EXPECT_EQ(ui.messages.size(), 1u);
}

// A storage that becomes a file while the camera records into it (its camera
// folder now stands below a file): the recording stops with its box and the
// panel's line, as every storage stop does.
TEST_F(PanelCamsim, AStoragePathBelowAFileStopsTheRecordingWithABox)
{
    const QString storage = folder.file(QStringLiteral("rec"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(
        {}, QStringLiteral("[General]\nStorageCount=1\nStorage1Path=%1\nStorage1Checked=True\n")
                .arg(storage)
                .toUtf8()));
    WindowRegistry& registry = windows();
    auto* panel = registry.IfLoaded<frmController>(kPanelWindowName);
    auto* engine = registry.IfLoaded<frmMain>(kEngineWindowName);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(engine, nullptr);
    SkinMouse mouse(panel->SkinForm1());
    ASSERT_TRUE(WaitUntil([&] { return engine->Cam(1).frameRate() > 0; }, 20000));
    mouse.click(gPanelBtn[frmController::kRowManualRec].BtnName);
    ASSERT_TRUE(gCam[1].Recording);
    ASSERT_TRUE(WaitUntil([&] { return FolderBytes(storage) > 0; }, 20000));

    ASSERT_TRUE(QDir(storage).removeRecursively());
    folder.write(QStringLiteral("rec"), "a file where the storage folder was");
    EXPECT_TRUE(WaitUntil([&] { return !gCam[1].Recording; }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return !ui.messages.empty(); }, 10000));
    QStringList boxes;
    for (const ShownMessage& m : ui.messages)
        boxes << m.text;
    EXPECT_EQ(boxes.filter(QStringLiteral("Camera 1 (Sim 1) is no longer recording.")).size(), 1)
        << boxes.join(u'|').toStdString();
    EXPECT_EQ(panel->SkinForm1()->GetElement(QStringLiteral("Line4")).text(),
              QStringLiteral("NOT RECORDING (storage)"));
    EXPECT_EQ(engine->List1(1).filter(gLangEvent[kEventRecordFailed]).size(), 1);
}

}  // namespace
