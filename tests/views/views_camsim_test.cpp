// The video windows in the program as it starts, with the real engine and
// camera objects, against four simulated cameras on loopback: the colour
// panel reads a camera's settings and a brightness change shows in the next
// pictures; the combined window shows all four cameras in its cells and
// takes them off when it closes; the engine finds the scan window by name.
// While the program waits for one camera (the colour panel, a send, a stream
// restart, a recording start), another camera's pictures go on being painted.
#include "app/app_windows.h"
#include "app/startup.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/globals.h"
#include "foundation/window_registry.h"
#include "platform/image_server/image_server.h"
#include "platform/image_server/video_surface.h"
#include "support/camsim_process.h"
#include "support/globals_scope.h"
#include "support/real_time_ui.h"
#include "support/skin_mouse.h"
#include "support/temp_program.h"
#include "views/colour_panel.h"
#include "views/frm_client.h"
#include "views/frm_combine_window.h"
#include "views/frm_scan.h"

#include <QScrollBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

QByteArray MainIni(const CamsimProcess& sim)
{
    QByteArray text;
    for (int n = 1; n <= kSlotCount; ++n) {
        const auto& cam = sim.cams[static_cast<size_t>(n - 1)];
        text += QStringLiteral("[Cam%1]\nEnable=True\nAssign=True\nUserName=admin\nPassword=admin\n"
                               "IPAddress=%2\nPort=%3\nServerName=Sim %1\n"
                               "MacAddress=0.17.34.51.68.%1\n")
                    .arg(n)
                    .arg(cam.address)
                    .arg(cam.port)
                    .toUtf8();
    }
    return text;
}

double MeanLuma(const VideoSurface* surface)
{
    const QImage img = surface->currentFrame().convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            sum += qGray(line[x]);
    }
    return img.isNull() ? -1 : sum / (double(img.width()) * img.height());
}

TEST(ViewsCamsim, ColourPanelCombinedWindowAndScanWindowWithTheRealProgram)
{
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--cameras"), QStringLiteral("4"),
                           QStringLiteral("--size"), QStringLiteral("320x240")},
                          &error))
        << error.toStdString();
    ASSERT_EQ(sim.cams.size(), 4u);

    RealTimeUi ui;
    TempProgramFolder folder;
    ProgramGlobalsScope globals;
    ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()));
    folder.write(QStringLiteral("main.ini"), MainIni(sim));

    WindowRegistry& registry = windows();
    registry.Reset();
    RegisterProgramWindows();
    ASSERT_EQ(Main(), StartupResult::Running);
    auto* engine = registry.IfLoaded<frmMain>(kEngineWindowName);
    auto* window1 = registry.IfLoaded<frmClient>(ClientWindowName(1));
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(window1, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window1->Picture1()->framesPresented() >= 3; }, 20000));

    // The colour panel reads the camera's settings; a brightness change
    // reaches the camera and the pictures after the restart are brighter.
    SkinMouse mouse(window1->SkinForm1());
    mouse.click(QStringLiteral("ColorCtl"));
    // The panel's procedure waits for the camera's answer, then pauses.
    ASSERT_TRUE(WaitUntil([&] { return !window1->ColourBusy(); }, 20000));
    ASSERT_TRUE(window1->m_bColorCtlVisible)
        << (ui.messages.empty() ? std::string() : ui.messages.back().text.toStdString());
    QScrollBar* brightness = window1->picImage()->bar(ColourPanel::kBrightness);
    EXPECT_EQ(brightness->value(), 64);
    const double before = MeanLuma(window1->Picture1());
    ui.waits.clear();
    brightness->setValue(120);
    EXPECT_EQ(window1->iBrightness, 120);
    // Sent once the bar has been still for a moment: 2 s, then the restart.
    ASSERT_TRUE(
        WaitUntil([&] { return std::ranges::find(ui.waits, 2000) != ui.waits.end(); }, 20000));
    const quint64 restartedAt = window1->Picture1()->framesPresented();
    ASSERT_TRUE(WaitUntil([&] { return window1->Picture1()->framesPresented() >= restartedAt + 5; },
                          20000));
    const double after = MeanLuma(window1->Picture1());
    EXPECT_GT(after, before + 30) << before << " -> " << after;
    // While the send waits for the camera, the colour button is refused;
    // once it has ended, a click closes the panel.
    if (window1->ColourBusy()) {
        mouse.click(QStringLiteral("ColorCtl"));
        EXPECT_TRUE(window1->m_bColorCtlVisible);
    }
    ASSERT_TRUE(WaitUntil([&] { return !window1->ColourBusy(); }, 20000));
    mouse.click(QStringLiteral("ColorCtl"));  // closes
    EXPECT_FALSE(window1->m_bColorCtlVisible);

    // The combined window replaces the single windows and shows all four cameras.
    for (int n = 1; n <= kSlotCount; ++n)
        registry.Unload(ClientWindowName(n));
    gCombineMode = 1;
    auto* combine = registry.Get<frmCombineWindow>(kCombineWindowName);
    ASSERT_NE(combine, nullptr);
    EXPECT_EQ(static_cast<ICombineWindow*>(combine),
              RegistryEngineWindows(registry).CombineWindow());
    combine->show();
    for (int n = 1; n <= kSlotCount; ++n) {
        VideoSurface* cell = combine->picCam(n);
        EXPECT_TRUE(WaitUntil([&] { return cell->framesPresented() >= 3; }, 20000)) << n;
        EXPECT_EQ(engine->Cam(n).display(), cell);
    }
    // Closing it (the panel stays open) ends the combined mode and takes every camera off.
    combine->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(gWinOpen[5]);
    EXPECT_EQ(gCombineMode, 0);
    for (int n = 1; n <= kSlotCount; ++n)
        EXPECT_EQ(engine->Cam(n).display(), nullptr) << n;
    EXPECT_FALSE(registry.ProgramEndRequested());

    // The engine finds the scan window by its name, loaded hidden.
    IScanWindow* scan = RegistryEngineWindows(registry).ScanWindow();
    ASSERT_NE(scan, nullptr);
    EXPECT_TRUE(gWinOpen[6]);
    EXPECT_NE(scan->VideoTarget(), nullptr);
    registry.Unload(kScanWindowName);
    EXPECT_FALSE(gWinOpen[6]);

    registry.RequestProgramEnd();
    EXPECT_TRUE(WaitUntil([&] { return registry.ProgramEndRequested(); }, 10000));
    registry.Reset();
    ReleaseInstanceLock();
}

// The real-time double that counts how many pictures of a watched window
// were painted during each of the program's waits.
class PaintWatchUi : public RealTimeUi {
public:
    Task<void> Delay(int ms) override
    {
        const quint64 before = watched ? watched->framesPainted() : 0;
        co_await RealTimeUi::Delay(ms);
        paintedDuring.emplace_back(ms, watched ? watched->framesPainted() - before : 0);
    }
    const VideoSurface* watched = nullptr;
    std::vector<std::pair<int, quint64>> paintedDuring;  // (wait, pictures painted)
};

TEST(ViewsCamsim, AnotherCamerasPicturesArePaintedWhileTheProgramWaits)
{
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--cameras"), QStringLiteral("4"),
                           QStringLiteral("--size"), QStringLiteral("320x240")},
                          &error))
        << error.toStdString();
    ASSERT_EQ(sim.cams.size(), 4u);

    PaintWatchUi ui;
    TempProgramFolder folder;
    ProgramGlobalsScope globals;
    ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()));
    folder.write(QStringLiteral("main.ini"), MainIni(sim));

    WindowRegistry& registry = windows();
    registry.Reset();
    RegisterProgramWindows();
    ASSERT_EQ(Main(), StartupResult::Running);
    auto* engine = registry.IfLoaded<frmMain>(kEngineWindowName);
    auto* window1 = registry.IfLoaded<frmClient>(ClientWindowName(1));
    auto* window2 = registry.IfLoaded<frmClient>(ClientWindowName(2));
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(window1, nullptr);
    ASSERT_NE(window2, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window1->Picture1()->framesPresented() >= 3; }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return window2->Picture1()->framesPainted() >= 3; }, 20000));
    ui.watched = window2->Picture1();
    ui.paintedDuring.clear();

    // Slot 1's colour panel: opened (1 s), a change sent once it settles
    // (2 s, then the restart's polls), closed (1 s).
    SkinMouse mouse(window1->SkinForm1());
    mouse.click(QStringLiteral("ColorCtl"));
    ASSERT_TRUE(window1->m_bColorCtlVisible);
    window1->picImage()->bar(ColourPanel::kBrightness)->setValue(100);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return std::ranges::any_of(ui.paintedDuring,
                                       [](const auto& w) { return w.first == 2000; });
        },
        20000));
    ASSERT_TRUE(WaitUntil([&] { return !window1->ColourBusy(); }, 20000));
    mouse.click(QStringLiteral("ColorCtl"));
    EXPECT_FALSE(window1->m_bColorCtlVisible);
    ASSERT_TRUE(WaitUntil([&] { return !window1->ColourBusy(); }, 20000));
    // Slot 1's stream restarted (a 500 ms wait for the old one to end) and a
    // recording started (200 ms) and stopped.
    const auto waited = [&](int ms) {
        return std::ranges::any_of(ui.paintedDuring, [ms](const auto& w) { return w.first == ms; });
    };
    engine->CamStart(1);
    ASSERT_TRUE(WaitUntil([&] { return waited(500) && !engine->StreamSettling(1); }, 20000));
    gStorage[0] = StorageInfo{folder.file(QStringLiteral("rec")), true};
    gStorageCount = 1;
    gActiveStorage = 1;
    gCam[1].RecordMode = kRecordManual;
    ASSERT_TRUE(engine->StartRecord(1, kRecordManual))
        << (ui.messages.empty() ? std::string() : ui.messages.back().text.toStdString());
    ASSERT_TRUE(WaitUntil([&] { return waited(200); }, 20000));
    engine->StopRecord(1);

    std::vector<int> lengths;
    for (const auto& [ms, painted] : ui.paintedDuring) {
        lengths.push_back(ms);
        // Half a second without a picture of a 25-a-second camera
        // would be a stall, not a slow machine.
        if (ms >= 500) {
            EXPECT_GT(painted, 0u) << "no picture of slot 2 painted during a " << ms << " ms wait";
        }
    }
    for (const int ms : {1000, 2000, 500, 200})
        EXPECT_NE(std::ranges::find(lengths, ms), lengths.end()) << "no " << ms << " ms wait";

    registry.RequestProgramEnd();
    EXPECT_TRUE(WaitUntil([&] { return registry.ProgramEndRequested(); }, 10000));
    registry.Reset();
    ReleaseInstanceLock();
}

}  // namespace
