/*
 * Tests the combined four-cell window and the scan window against a real frmMain engine, fake
 * image-server and viewer controls, and a fake UI that records waits, message boxes and file
 * dialogs. VideoWindowTest loads the language pack, gives every view-button row a distinct look
 * per cell and a tip, assigns all four slots, and then builds the engine. Each derived fixture's
 * open() builds its window from links whose panel callbacks append their names to panelCalls and
 * whose unloadEngine counts into engineUnloads, then calls Form_Load. Tests then change globals
 * such as gCam, gCurCam, gLanguage and gOnTop, drive the window through its methods, SkinMouse or
 * SkinKeys, and check pictures, titles and the fakes' call logs.
 */
#include "engine/frm_main.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/resources.h"
#include "platform/image_server/video_surface.h"
#include "platform/skin/skin_form.h"
#include "platform/skin/skin_label.h"
#include "support/fake_engine_controls.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/paint_counter.h"
#include "support/qt_printers.h"
#include "support/skin_keys.h"
#include "support/skin_mouse.h"
#include "views/colour_panel.h"
#include "views/frm_combine_window.h"
#include "views/frm_scan.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Each row/cell pair maps to its own string, "BgColor (row*10+cell) -", so a picture shows exactly
// which BtnStr entry was applied; for example Rotate (row 8) cell 4 gives "BgColor 84 -".
QString CellLook(int row, int cell) { return QStringLiteral("BgColor %1 -").arg(row * 10 + cell); }
// No BtnStr holds this, because CellLook peaks at 10*10+6 = 106. A test sets it before an action
// and can then tell whether the action left the look alone.
const QString kUntouched = QStringLiteral("BgColor 999 -");
// Row indices into gViewBtn and kRowNames; SetUp checks that the two stay aligned.
enum Row {
    kOnTop = 3,
    kWakeUp = 4,
    kColorCtl = 5,
    kEvent = 6,
    kSnapshot = 7,
    kRotate = 8,
    kZoom = 9,
    kAudio = 10
};
// Skin element names in gViewBtn order; SetUp asserts each BtnName matches, so el(row) and the
// button table refer to the same button.
const char* const kRowNames[kViewBtnCount] = {"Min",    "Max",      "Close", "OnTop",
                                              "WakeUp", "ColorCtl", "Event", "Snapshot",
                                              "Rotate", "Zoom",     "Audio"};

// Returns null for every engine window lookup and ignores unloads; the tests build the windows
// directly rather than reaching them through the engine.
class NoWindows : public IEngineWindows {
public:
    IPanelWindow* Panel() override { return nullptr; }
    IClientWindow* Client(int) override { return nullptr; }
    ICombineWindow* CombineWindow() override { return nullptr; }
    IScanWindow* ScanWindow() override { return nullptr; }
    void UnloadWindow(int) override {}
};

// Shared fixture: language, button looks, four assigned slots, and an engine wired to the fakes.
class VideoWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If loading the pack fails fatally, SetUp stops here instead of running the test on
        // missing strings.
        ASSERT_NO_FATAL_FAILURE(globals.LoadLanguagePack());
        frmMain::LoadLanguage();
        // Cells 0 to 6 of each row get CellLook values and cell 7 gets "tip r"; the Audio row's
        // "tip 10" appears in tooltip checks.
        for (int r = 0; r < kViewBtnCount; ++r) {
            ASSERT_EQ(gViewBtn[r].BtnName, QLatin1String(kRowNames[r]));
            for (int c = 0; c <= 6; ++c)
                gViewBtn[r].BtnStr[c] = CellLook(r, c);
            gViewBtn[r].BtnStr[7] = QStringLiteral("tip %1").arg(r);
        }
        // Every slot is assigned and enabled with an address, name and MAC ending in its number;
        // the titles "3.  Camera 3" and the MAC "0.1.2.3.4.2" checked later come from here.
        for (int n = 1; n <= kSlotCount; ++n) {
            CamInfo& cam = gCam[n];
            cam.Assign = true;
            cam.Enable = true;
            cam.IPAddress = QStringLiteral("127.0.0.%1").arg(n);
            cam.ServerName = QStringLiteral("Camera %1").arg(n);
            cam.MacAddress = QStringLiteral("0.1.2.3.4.%1").arg(n);
        }
        // The engine is built only after the globals and slots above are in place.
        engine = std::make_unique<frmMain>(engineWindows, controls);
    }
    // The windows, which were handed engine.get() in their links, are destroyed while the engine
    // still exists; the engine goes last.
    void TearDown() override
    {
        combine.reset();
        scan.reset();
        engine.reset();
    }
    // Fake image-server control for slot n, which records the calls and display binding it
    // receives.
    FakeImageServer& cam(int n) { return *controls.cams[n]; }
    // Fake viewer control for slot n, used by protocol-3 slots.
    FakeWisViewer& viewer(int n) { return *controls.viewers[n]; }

    FakeUi ui;
    // Members are built in declaration order, so the temporary directory exists before the globals
    // scope reads data.path().
    QTemporaryDir data;
    // Program globals for the shipped program directory and the temporary data directory.
    ProgramGlobalsScope globals{ShippedProgramDir(), data.path()};
    Journal journal;
    // Declared after journal, which it is constructed with.
    FakeEngineControls controls{journal};
    NoWindows engineWindows;
    std::unique_ptr<frmMain> engine;
    // A plain widget that the links return as the panel; the scan tests check that WakeUp shows it
    // again.
    std::unique_ptr<QWidget> panel = std::make_unique<QWidget>();
    std::unique_ptr<frmCombineWindow> combine;
    std::unique_ptr<frmScan> scan;
    // Names of the panel callbacks, in the order the window called them.
    QStringList panelCalls;
    // Incremented each time a window asks for the engine to be unloaded.
    int engineUnloads = 0;
};

// ------------------------------------------------------------------ combined window

class CombineWindowTest : public VideoWindowTest {
protected:
    // Builds the combined window with recording links and loads it; tests expect Form_Load to have
    // bound the slots before anything else.
    void open()
    {
        CombineLinks links;
        links.engine = engine.get();
        links.panel = [this] { return panel.get(); };
        links.StopBtnHold = [this] { panelCalls << QStringLiteral("StopBtnHold"); };
        links.RefreshPTPanel = [this] { panelCalls << QStringLiteral("RefreshPTPanel"); };
        links.RefreshPanelText = [this] { panelCalls << QStringLiteral("RefreshPanelText"); };
        links.RefrushCamCfgBtn = [this] { panelCalls << QStringLiteral("RefrushCamCfgBtn"); };
        links.unloadEngine = [this] { ++engineUnloads; };
        combine = std::make_unique<frmCombineWindow>(std::move(links));
        combine->Form_Load();
    }
    // The single button set of the combined window, looked up by row.
    SkinElement& el(int row)
    {
        return combine->SkinForm1()->GetElement(QLatin1String(kRowNames[row]));
    }
    // Picture of one side ("Top", "Bottom", "Left" or "Right") of slot n's cell frame. The tests
    // expect "BgColor 255 -" on the active cell and "BgColor 0 -" elsewhere.
    QString frame(int n, const char* side)
    {
        return combine->sfCam(n)->GetElement(QLatin1String(side)).picture();
    }
};

// Loading sets gWinOpen[5] and m_bFirst, clears all six on-top flags, and sets a 640x480 client
// area. It also binds every slot's display, even for an unassigned, disabled slot.
TEST_F(CombineWindowTest, LoadBindsEverySlotToItsCellAndClearsEveryOnTopFlag)
{
    gCam[3].Assign = false;  // bound all the same
    gCam[3].Enable = false;
    gOnTop = {true, true, true, true, true, true};
    open();
    EXPECT_TRUE(gWinOpen[5]);
    EXPECT_TRUE(combine->m_bFirst);
    // A value-initialised std::array<bool, 6> is all false.
    EXPECT_EQ(gOnTop, (std::array<bool, 6>{}));
    EXPECT_EQ(combine->clientSize(), QSize(640, 480));
    for (int n = 1; n <= kSlotCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(cam(n).display(), combine->picCam(n));
        EXPECT_TRUE(cam(n).displayEnabled());
        EXPECT_EQ(combine->picImage(n)->label(0)->Caption(), gLangClientSkl[0]);
    }
    // The title stays empty until a cell is made active.
    EXPECT_EQ(combine->windowTitle(), QString());
}

// Each half of the client area is rounded to an even number. Every slot's video area sits inside a
// 3-pixel frame, leaving 6 pixels less each way.
TEST_F(CombineWindowTest, GridHalvesTheClientAreaToEvenAndBindsInsideTheFrame)
{
    gCam[2].Protocol = 3;
    open();
    struct Case {
        QSize client;
        int w, h;
    };
    // 641/2 = 320.5 becomes 320 and 643/2 = 321.5 becomes 322, so each half goes to the nearest
    // even number.
    const Case cases[] = {{{640, 480}, 320, 240}, {{641, 481}, 320, 240}, {{643, 483}, 322, 242}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client.width());
        // The outer size minus the client size is the decoration, so this makes the client area
        // exactly c.client.
        combine->resize(combine->size() - combine->clientSize() + c.client);
        ASSERT_EQ(combine->clientSize(), c.client);
        combine->Form_Resize();
        const QRect cells[] = {
            {0, 0, c.w, c.h}, {c.w, 0, c.w, c.h}, {0, c.h, c.w, c.h}, {c.w, c.h, c.w, c.h}};
        for (int n = 1; n <= kSlotCount; ++n) {
            EXPECT_EQ(combine->cell(n)->geometry(), cells[n - 1]) << n;
            // The video inside the 3-pixel frame.
            EXPECT_EQ(combine->picCam(n)->size(), QSize(c.w - 6, c.h - 6)) << n;
        }
        // A protocol-3 slot's viewer gets the cell less 6 pixels each way.
        EXPECT_EQ(viewer(2).attached, combine->picCam(2));
        // For a 640x480 client this is 320 - 6 = 314 wide.
        EXPECT_EQ(viewer(2).attachedWidth, c.w - 6);
        EXPECT_EQ(viewer(2).attachedHeight, c.h - 6);
        // The others draw at the same inner size.
        EXPECT_EQ(cam(4).displayWidth(), c.w - 6);
        EXPECT_EQ(cam(4).displayHeight(), c.h - 6);
    }
    // Minimised: nothing changes, nothing is sent.
    combine->show();
    combine->showMinimized();
    cam(1).calls.clear();
    combine->Form_Resize();
    EXPECT_TRUE(cam(1).calls.empty());
}

// Restored from minimised at the size it had, the window gets no resize; it
// lays out and binds all four slots again all the same.
TEST_F(CombineWindowTest, RestoringFromMinimisedBindsEverySlotAgain)
{
    open();
    combine->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(combine.get()));
    const QSize size = combine->size();
    // The state change reaches the window through the event loop, so events are processed before
    // isMinimized is checked.
    combine->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    ASSERT_TRUE(combine->isMinimized());

    // Meanwhile slot 2 turns into a viewer camera, the others draw elsewhere,
    // and the engine's re-layout after the push does nothing.
    gCam[2].Protocol = 3;
    // Clearing each display and call log means the checks after restoring count only what the
    // restore itself sent.
    for (int n = 1; n <= kSlotCount; ++n) {
        cam(n).setDisplay(nullptr);
        cam(n).calls.clear();
    }
    // While minimised, the engine's re-layout neither calls the cameras nor attaches slot 2's
    // viewer.
    combine->Form_Resize();
    for (int n = 1; n <= kSlotCount; ++n)
        EXPECT_TRUE(cam(n).calls.empty()) << n;
    EXPECT_EQ(viewer(2).attached, nullptr);

    // The size is unchanged, so no resize happens. The test still expects slot 2's viewer
    // attached, and exactly one DisplayWidth call of 320 - 6 for each other slot.
    combine->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    ASSERT_FALSE(combine->isMinimized());
    EXPECT_EQ(combine->size(), size);
    EXPECT_EQ(viewer(2).attached, combine->picCam(2));
    EXPECT_EQ(viewer(2).attachedWidth, 320 - 6);
    for (int n : {1, 3, 4}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(cam(n).display(), combine->picCam(n));
        EXPECT_EQ(cam(n).Count(ImageServer::Dispid::DisplayWidth), 1);
        EXPECT_EQ(cam(n).displayWidth(), 320 - 6);
    }
}

// Title and ServerName text follow gLanguage. "Tarsel" and "TarselS" get the fixed combined
// caption, while "english" and lower-case "tarsel" get the slot form, so the comparison is
// case-sensitive.
TEST_F(CombineWindowTest, ActiveBorderMarksTheCellAndTitlesByLanguage)
{
    struct Case {
        const char* language;
        bool fixed;
    };
    const Case cases[] = {
        {"english", false}, {"Tarsel", true}, {"TarselS", true}, {"tarsel", false}};
    gLangCombineCaption = QStringLiteral("Combined view");
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        gLanguage = QLatin1String(c.language);
        gCurCam = 3;
        combine->PutActiveBorder(3);
        // The slot form is the slot number, a dot, two spaces, then the server name.
        const QString title = c.fixed ? gLangCombineCaption : QStringLiteral("3.  Camera 3");
        EXPECT_EQ(combine->windowTitle(), title);
        EXPECT_EQ(combine->SkinForm1()->GetElement(QStringLiteral("ServerName")).text(), title);
        // Only cell 3's four sides carry the active colour.
        for (int n = 1; n <= kSlotCount; ++n)
            for (const char* side : {"Top", "Bottom", "Left", "Right"})
                EXPECT_EQ(frame(n, side),
                          n == 3 ? QStringLiteral("BgColor 255 -") : QStringLiteral("BgColor 0 -"))
                    << n << side;
    }
}

// The status bar shows the active cell's connection state; every cell whose
// slot is reconnecting shows its last picture dimmed, with the text.
TEST_F(CombineWindowTest, StatusBarAndCellsShowWhichCamerasAreReconnecting)
{
    // Status-bar test: the line shows the active cell's state, and each cell shows its own.
    gCurCam = 1;
    open();
    const auto line = [&] {
        return combine->SkinForm1()->GetElement(QStringLiteral("Line")).text();
    };
    // Slot 2 reconnects while slot 1 is active. The line stays on-line for slot 1, and only slot
    // 2's picture carries the reconnecting text.
    gCam[2].Reconnecting = true;
    combine->RefrushStatusBar();
    EXPECT_EQ(line(), gLangOnLine);
    for (int n = 1; n <= kSlotCount; ++n)
        EXPECT_EQ(combine->picCam(n)->downText(), n == 2 ? gLangReconnecting : QString()) << n;
    // Making slot 2 active is enough to refresh the line to slot 2's state.
    combine->PutActiveBorder(2);  // the panel picks slot 2
    EXPECT_EQ(line(), gLangReconnecting);
    gCam[2].Reconnecting = false;
    combine->RefrushStatusBar();
    EXPECT_TRUE(combine->picCam(2)->downText().isEmpty());
    // A disabled slot reads off-line once it becomes active.
    gCam[3].Enable = false;
    combine->PutActiveBorder(3);
    EXPECT_EQ(line(), gLangOffLine);
}

// The first activation clears m_bFirst and marks and titles gCurCam's cell. It also gives Zoom its
// greyed cell 5, and gives ColorCtl slot 2's idle look, cell 1.
TEST_F(CombineWindowTest, FirstActivationMarksTheCurrentSlotAndGreysZoom)
{
    gCurCam = 2;
    open();
    combine->Form_Activate();
    EXPECT_FALSE(combine->m_bFirst);
    EXPECT_EQ(frame(2, "Top"), QStringLiteral("BgColor 255 -"));
    EXPECT_EQ(combine->windowTitle(), QStringLiteral("2.  Camera 2"));
    EXPECT_EQ(el(kZoom).picture(), CellLook(kZoom, 5));
    EXPECT_EQ(el(kColorCtl).picture(), CellLook(kColorCtl, 1));  // RecordGrayBTN of slot 2
}

// Clicking a cell makes it current and, while the panel is open, refreshes the panel through the
// links.
TEST_F(CombineWindowTest, CellClickMakesTheCellCurrentAndRefreshesThePanel)
{
    gCurCam = 1;
    gWinOpen[0] = true;
    open();
    combine->Form_Activate();
    // Another cell, colour panel open: the hold stops, the panel closes, the flags reset.
    combine->m_bColorCtlVisible = true;
    gCamCfgOpen = true;
    gExtInfo = {true, true, true, true};
    ui.waits.clear();
    combine->sfCam_Click(4);
    EXPECT_EQ(gCurCam, 4);
    EXPECT_FALSE(combine->m_bColorCtlVisible);
    // Closing the colour panel records a single 1000 ms wait.
    EXPECT_EQ(ui.waits, std::vector<int>{1000});  // the colour panel was closed
    EXPECT_FALSE(gCamCfgOpen);
    // Only the first gExtInfo flag is reset.
    EXPECT_EQ(gExtInfo, (std::array<bool, 4>{false, true, true, true}));
    // When the cell changes, the hold stop comes first, then the three refreshes in this order.
    EXPECT_EQ(panelCalls, (QStringList{"StopBtnHold", "RefreshPTPanel", "RefreshPanelText",
                                       "RefrushCamCfgBtn"}));
    EXPECT_EQ(frame(4, "Left"), QStringLiteral("BgColor 255 -"));
    EXPECT_EQ(frame(1, "Left"), QStringLiteral("BgColor 0 -"));

    // The same cell again: no hold stop, no flag change, the refresh all the same.
    panelCalls.clear();
    gCamCfgOpen = true;
    combine->sfCam_Click(4);
    EXPECT_TRUE(gCamCfgOpen);
    EXPECT_EQ(panelCalls, (QStringList{"RefreshPTPanel", "RefreshPanelText", "RefrushCamCfgBtn"}));

    // Panel closed: nothing of it is called.
    gWinOpen[0] = false;
    panelCalls.clear();
    combine->sfCam_Click(2);
    EXPECT_EQ(gCurCam, 2);
    EXPECT_TRUE(panelCalls.isEmpty());
}

// Only a call for the active slot changes the shared buttons.
TEST_F(CombineWindowTest, RecordGrayBTNActsOnlyForTheActiveCell)
{
    gCurCam = 1;
    open();
    combine->Form_Activate();
    struct Case {
        int rm, protocol;
        bool audio;
        int colour, rotate, sound;
    };
    // By columns: any non-zero record mode greys ColorCtl and Rotate (cell 5), and protocol 3 also
    // greys both. Audio shows cell 6 for protocol 0. Otherwise an idle slot shows 2 or 3 according
    // to gAudioOn[0], and protocol 4 while recording shows 5.
    const Case cases[] = {
        {1, 0, false, 5, 5, 6}, {2, 4, false, 5, 5, 5}, {0, 0, false, 1, 1, 6},
        {0, 4, true, 5, 1, 2},  {0, 4, false, 5, 1, 3}, {0, 3, true, 5, 5, 2},
        {0, 3, false, 5, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rm " << c.rm << " p " << c.protocol);
        // Another slot's state changes nothing.
        gCam[3].RecordMode = c.rm;
        gCam[3].Protocol = c.protocol;
        for (int row : {kColorCtl, kRotate, kAudio})
            el(row).setStatePicture(kUntouched);
        combine->RecordGrayBTN(3);
        for (int row : {kColorCtl, kRotate, kAudio})
            EXPECT_EQ(el(row).picture(), kUntouched);
        // The active slot's state sets them.
        gCam[1].RecordMode = c.rm;
        gCam[1].Protocol = c.protocol;
        // gAudioOn is indexed from 0, so index 0 belongs to slot 1.
        gAudioOn[0] = c.audio;
        combine->RecordGrayBTN(1);
        EXPECT_EQ(el(kColorCtl).picture(), CellLook(kColorCtl, c.colour));
        EXPECT_EQ(el(kRotate).picture(), CellLook(kRotate, c.rotate));
        EXPECT_EQ(el(kAudio).picture(), CellLook(kAudio, c.sound));
    }
    // A recording start closes the active cell's open colour panel first.
    gCam[1].RecordMode = 0;
    gCam[1].Protocol = 0;
    combine->m_bColorCtlVisible = true;
    gCam[2].RecordMode = 1;
    combine->RecordGrayBTN(2);
    EXPECT_TRUE(combine->m_bColorCtlVisible);
    gCam[1].RecordMode = 3;
    combine->RecordGrayBTN(1);
    EXPECT_FALSE(combine->m_bColorCtlVisible);
}

// Opening reads the active cell's settings without writing them. A bar change is sent only after
// the bars settle, and it is sent before the camera starts again.
TEST_F(CombineWindowTest, ColourPanelOfTheActiveCellRestartsBeforeItWaits)
{
    gCurCam = 2;
    open();
    combine->Form_Activate();
    // ImageConfig's fields appear in the same order as SetImageConfig's arguments. Hue reads 90
    // here and brightness 30; the brightness is changed to 50 below.
    cam(2).imageConfigValue = ImageConfig{1, 2, 15, 30, 64, 90, 0};
    cam(2).start();
    combine->m_bColorCtlVisible = true;
    SkinMouse mouse(combine->SkinForm1());
    combine->m_bColorCtlVisible = false;
    combine->show();
    // Only slot 2's panel becomes visible, and opening it sends no SetImageConfig.
    mouse.click(QStringLiteral("ColorCtl"));
    ASSERT_TRUE(combine->m_bColorCtlVisible);
    EXPECT_TRUE(combine->picImage(2)->isVisible());
    EXPECT_FALSE(combine->picImage(1)->isVisible());
    EXPECT_EQ(combine->picImage(2)->bar(ColourPanel::kHue)->value(), 90);
    // The read went to the camera with slot 2's MAC address.
    EXPECT_EQ(cam(2).macAddressValue, QStringLiteral("0.1.2.3.4.2"));
    EXPECT_EQ(cam(2).Count(ImageServer::Dispid::SetImageConfig), 0);

    ui.waits.clear();
    cam(2).calls.clear();
    // Nothing is sent at once; the test polls for up to 10 s for exactly one SetImageConfig.
    combine->picImage(2)->bar(ColourPanel::kBrightness)->setValue(50);
    // Sent once the bars have been still for a moment.
    EXPECT_EQ(cam(2).Count(ImageServer::Dispid::SetImageConfig), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cam(2).Count(ImageServer::Dispid::SetImageConfig) == 1; }, 10000));
    EXPECT_EQ(cam(2).Args(ImageServer::Dispid::SetImageConfig),
              (QVariantList{1, 2, 15, 50, 64, 90, 0}));
    // The call log was cleared just before, so this order is the order within this change.
    EXPECT_LT(cam(2).IndexOf(ImageServer::Dispid::SetImageConfig),
              cam(2).IndexOf(ImageServer::Dispid::Start));
    ASSERT_FALSE(ui.waits.empty());
    // The last wait is 2000 ms, and busyDepth returns to 0, so every busy state opened was closed.
    EXPECT_EQ(ui.waits.back(), 2000);
    EXPECT_EQ(ui.busyDepth, 0);

    // Closing: the hover look, hidden, the wait.
    mouse.click(QStringLiteral("ColorCtl"));
    EXPECT_FALSE(combine->m_bColorCtlVisible);
    EXPECT_FALSE(combine->picImage(2)->isVisible());
    EXPECT_EQ(el(kColorCtl).picture(), CellLook(kColorCtl, 4));

    // Without a MAC address: the message, nothing read.
    gCam[2].MacAddress.clear();
    cam(2).calls.clear();
    mouse.click(QStringLiteral("ColorCtl"));
    EXPECT_FALSE(combine->m_bColorCtlVisible);
    EXPECT_EQ(cam(2).Count(ImageServer::Dispid::GetImageConfig), 0);
    ASSERT_FALSE(ui.messages.empty());
    // The box names the cell's camera and sits over that cell.
    EXPECT_TRUE(ui.messages.back().text.startsWith(
        QStringLiteral("The image settings of camera %1 cannot be read: its MAC address")
            .arg(frmMain::CameraLabel(2))))
        << ui.messages.back().text.toStdString();
    ASSERT_FALSE(ui.boxOwners.empty());
    // The box is owned by slot 2's cell or by a widget inside it.
    EXPECT_TRUE(ui.boxOwners.back() == combine->sfCam(2)
                || combine->sfCam(2)->isAncestorOf(ui.boxOwners.back()));
}

// The opened panel is drawn, with the values it read, before the pause.
TEST_F(CombineWindowTest, ColourPanelIsDrawnBeforeItsPause)
{
    // Paint test: the panel and its value label must be painted before the pause.
    gCurCam = 3;
    open();
    cam(3).imageConfigValue = ImageConfig{1, 2, 15, 30, 64, 90, 0};
    combine->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(combine.get()));
    QCoreApplication::processEvents();
    ASSERT_FALSE(combine->m_bFirst);
    ColourPanel* panel = combine->picImage(3);
    PaintCounter panelPaints(panel);
    PaintCounter valuePaints(panel->label(3));
    std::vector<int> paintsAtPause;
    QString valueAtPause;
    // This hook runs at the moment of the wait and captures the paint counts and the label text at
    // that point.
    ui.onWait = [&](int) {
        paintsAtPause = {panelPaints.paints, valuePaints.paints};
        valueAtPause = panel->label(3)->Caption();
    };
    ui.waits.clear();
    SkinMouse mouse(combine->SkinForm1());
    mouse.click(QStringLiteral("ColorCtl"));
    ui.onWait = nullptr;
    ASSERT_TRUE(combine->m_bColorCtlVisible);
    // Opening waits once, for 1000 ms.
    EXPECT_EQ(ui.waits, std::vector<int>{1000});
    ASSERT_EQ(paintsAtPause.size(), 2u);
    EXPECT_GT(paintsAtPause[0], 0);
    EXPECT_GT(paintsAtPause[1], 0);
    // The value label shows the read brightness 30 with a leading space.
    EXPECT_EQ(valueAtPause, QStringLiteral(" 30"));
}

// Four events belong to slot 3 and one to slot 1. The list shows 8 rows with the last row, index
// 7, selected, and covers the whole client area.
TEST_F(CombineWindowTest, EventListShowsTheActiveSlotsLinesWithTheLastSelected)
{
    gCurCam = 3;
    open();
    for (int i = 0; i < 4; ++i)
        engine->AddEvent(3, QStringLiteral("event %1").arg(i));
    engine->AddEvent(1, QStringLiteral("other slot"));
    combine->m_bListVisible = false;
    SkinMouse mouse(combine->SkinForm1());
    combine->show();
    mouse.click(QStringLiteral("Event"));
    ASSERT_TRUE(combine->m_bListVisible);
    EXPECT_TRUE(combine->frameList()->isVisible());
    EXPECT_EQ(combine->ListEventBox()->count(), 8);
    EXPECT_EQ(combine->ListEventBox()->currentRow(), 7);
    EXPECT_EQ(combine->frameList()->geometry(), QRect(QPoint(0, 0), combine->clientSize()));
    // The panel's slot change closes it.
    gCurCam = 1;
    combine->RefrushListCtl(1);
    EXPECT_TRUE(combine->m_bListVisible);
    combine->RefrushListCtl(3);
    EXPECT_FALSE(combine->m_bListVisible);
    EXPECT_FALSE(combine->frameList()->isVisible());
}

// Each click steps 0, 90, 180, 270 and back to 0. Any other angle, such as 45, -90 or 360, goes to
// 90.
TEST_F(CombineWindowTest, RotateStepsThroughTheFourQuarterTurnsOnly)
{
    gCurCam = 1;
    open();
    combine->show();
    SkinMouse mouse(combine->SkinForm1());
    const std::pair<int, int> cases[] = {{0, 90},  {90, 180}, {180, 270}, {270, 0},
                                         {45, 90}, {-90, 90}, {360, 90}};
    for (const auto& [from, to] : cases) {
        gCam[1].RotateAngle = from;
        mouse.click(QStringLiteral("Rotate"));
        EXPECT_EQ(gCam[1].RotateAngle, to) << from;
        EXPECT_EQ(cam(1).rotateAngle(), to) << from;
    }
    // With protocol 3 the click does nothing, so the angle stays at 90.
    gCam[1].Protocol = 3;  // not for the viewer's cameras
    mouse.click(QStringLiteral("Rotate"));
    EXPECT_EQ(gCam[1].RotateAngle, 90);
}

// The one set of buttons takes the looks of the active cell's slot and the
// window's own on-top flag; Zoom keeps its greyed look, and a Rotate that can
// act shows its hover look when let go.
TEST_F(CombineWindowTest, ButtonLooksFollowTheActiveSlotAndZoomKeepsItsGreyedLook)
{
    // The active slot is 2; its protocol and gOnTop[5] change per case.
    gCurCam = 2;
    gCam[1].Protocol = 0;  // slot 1 has no sound: its looks differ from slot 2's
    open();
    combine->show();
    SkinMouse mouse(combine->SkinForm1());
    // Moving the mouse here takes it off every button.
    const QPoint off = combine->SkinForm1()->clientRect().center();  // no button there
    struct Case {
        int row;
        int protocol;                              // of slot 2
        bool onTop;                                // the combined window's gOnTop flag
        std::optional<int> hover, press, release;  // nullopt: the look stays
    };
    // Zoom and a protocol-3 Rotate never change. Audio hovers and presses at cell 6 under protocol
    // 0. OnTop, with the window's flag on, hovers at 2 and ignores press and release.
    const Case cases[] = {
        {kZoom, 3, false, {}, {}, {}}, {kAudio, 3, false, 4, 2, {}},
        {kAudio, 0, false, 6, 6, {}},  {kRotate, 3, false, {}, {}, {}},
        {kRotate, 0, false, 4, 2, 4},  {kSnapshot, 0, false, 4, 2, 1},
        {kOnTop, 0, true, 2, {}, {}},
    };
    auto expectLook = [&](const Case& c, const std::optional<int>& cell, const char* what) {
        EXPECT_EQ(el(c.row).picture(), cell ? CellLook(c.row, *cell) : kUntouched)
            << kRowNames[c.row] << " protocol " << c.protocol << " " << what;
    };
    for (const Case& c : cases) {
        gCam[2].Protocol = c.protocol;
        // Index 5 is the combined window's flag, the same index as gWinOpen[5].
        gOnTop[5] = c.onTop;
        const QString name = QLatin1String(kRowNames[c.row]);
        mouse.move(off);
        // Resetting before each phase means an unchanged kUntouched proves that phase wrote
        // nothing.
        el(c.row).setStatePicture(kUntouched);
        mouse.hover(name);
        expectLook(c, c.hover, "in");
        el(c.row).setStatePicture(kUntouched);
        mouse.press(mouse.at(name));
        expectLook(c, c.press, "down");
        // Let go off the button: MouseUp without a click.
        mouse.move(off);
        el(c.row).setStatePicture(kUntouched);
        mouse.release(off);
        expectLook(c, c.release, "up");
    }
}

// With slot 2 idle under protocol 0, Tab visits ColorCtl and Rotate but skips Zoom and Audio.
TEST_F(CombineWindowTest, TabPassesOverZoomAndTheActiveSlotsGreyedButtons)
{
    gCurCam = 2;
    open();
    combine->show();
    combine->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(combine.get()));
    SkinKeys keys(combine->SkinForm1());
    const QStringList always{"Min", "Max", "Close", "OnTop", "WakeUp", "Event", "Snapshot"};
    EXPECT_EQ(keys.tabCycle(), (QStringList{"Min", "Max", "Close", "OnTop", "WakeUp", "ColorCtl",
                                            "Event", "Snapshot", "Rotate"}));
    // A manual recording greys both ColorCtl and Rotate, so Tab drops them.
    gCam[2].RecordMode = kRecordManual;  // the active slot's colour and rotation go grey
    combine->RecordGrayBTN(2);
    EXPECT_EQ(keys.tabCycle(), always);
    // Protocol 3 keeps ColorCtl and Rotate out of the cycle but adds Audio.
    gCam[2].RecordMode = kRecordNone;
    gCam[2].Protocol = 3;
    combine->RecordGrayBTN(2);
    EXPECT_EQ(keys.tabCycle(), always + QStringList{"Audio"});

    // Enter on the focused Event button opens the event list.
    ASSERT_TRUE(keys.tabTo(QStringLiteral("Event")));  // Enter clicks it
    keys.click(Qt::Key_Return);
    EXPECT_TRUE(combine->m_bListVisible);
}

// The save dialog offers Temp.jpg for image-server slots and Temp.bmp for protocol 3. A name
// without a suffix gets that format's suffix, while a given suffix is kept even when it names the
// other format.
TEST_F(CombineWindowTest, SnapshotOfTheActiveSlotIsSavedUnderANameOfItsFormat)
{
    gCurCam = 2;
    open();
    combine->show();
    SkinMouse mouse(combine->SkinForm1());
    struct Case {
        int protocol;
        const char* chosen;
        const char* saved;
        const char* offered;
    };
    const Case cases[] = {
        {0, "cell.bmp", "cell.bmp", "/Temp.jpg"},
        {0, "cell", "cell.jpg", "/Temp.jpg"},
        {3, "cell.jpeg", "cell.jpeg", "/Temp.bmp"},
        {3, "cell", "cell.bmp", "/Temp.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.protocol << " " << c.chosen);
        gCam[2].Protocol = c.protocol;
        ui.fileDialogs.clear();
        ui.saveFileAnswer = data.filePath(QLatin1String(c.chosen));
        mouse.click(QStringLiteral("Snapshot"));
        ASSERT_EQ(ui.fileDialogs.size(), 1u);
        EXPECT_EQ(ui.fileDialogs[0].dir, DataPath() + QLatin1String(c.offered));
        const QString saved = data.filePath(QLatin1String(c.saved));
        // Protocol 3 saves through the viewer with the path as its first argument. Other protocols
        // call the image server's SaveSnapshot(path, 0).
        if (c.protocol == 3) {
            ASSERT_FALSE(viewer(2).calls.empty());
            EXPECT_EQ(viewer(2).calls.back().id, WisViewer::Dispid::SaveSnapshot);
            EXPECT_EQ(viewer(2).calls.back().args.value(0).toString(), saved);
        } else {
            EXPECT_EQ(cam(2).Args(ImageServer::Dispid::SaveSnapshot), (QVariantList{saved, 0}));
        }
    }
}

// A snapshot that could not be saved is said, with the file and why; one
// that was saved says nothing.
TEST_F(CombineWindowTest, ASnapshotThatIsNotSavedIsSaidWithTheFileAndWhy)
{
    // Failure-message test: each case checks the message text and icon.
    gCurCam = 2;
    open();
    combine->show();
    SkinMouse mouse(combine->SkinForm1());
    struct Case {
        int protocol;
        bool saves;
        QString chosen;
        const char* why;  // empty: no box
    };
    // Cases: the camera saves and no box appears; the camera reports failure; the chosen folder is
    // missing; the target cannot be written. Each failure's box quotes the file and gives its own
    // reason.
    const Case cases[] = {
        {0, true, data.filePath(QStringLiteral("ok.jpg")), ""},
        {0, false, data.filePath(QStringLiteral("ok.jpg")), "no picture to save yet"},
        {3, false, data.filePath(QStringLiteral("gone/shot.bmp")), "does not exist"},
        // Nobody, not even the superuser, makes files in /proc.
        {0, false, QStringLiteral("/proc/shot.jpg"), "cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        gCam[2].Protocol = c.protocol;
        cam(2).saveSnapshotResult = c.saves;
        viewer(2).saveSnapshotResult = c.saves;
        ui.messages.clear();
        ui.saveFileAnswer = c.chosen;
        mouse.click(QStringLiteral("Snapshot"));
        // An empty reason means no box is expected.
        if (!*c.why) {
            EXPECT_TRUE(ui.messages.empty());
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.contains(QLatin1Char('"') + c.chosen + QLatin1Char('"')))
            << ui.messages[0].text.toStdString();
        EXPECT_TRUE(ui.messages[0].text.contains(QLatin1String(c.why)))
            << ui.messages[0].text.toStdString();
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
    }
}

// Unloading clears gWinOpen[5], gOnTop[5] and gCombineMode. It detaches only the cameras still
// bound to this window.
TEST_F(CombineWindowTest, UnloadDetachesEveryCameraAndEndsTheProgramWhenAlone)
{
    open();
    VideoSurface elsewhere;
    // Slot 4 is bound to another surface, so unloading must leave that binding in place.
    cam(4).setDisplay(&elsewhere);  // slot 4 was bound elsewhere meanwhile
    gCombineMode = 1;
    gWinOpen[0] = true;
    gOnTop[5] = true;
    combine->Form_Unload();
    EXPECT_FALSE(gWinOpen[5]);
    EXPECT_FALSE(gOnTop[5]);
    EXPECT_EQ(gCombineMode, 0);
    // With the panel open (gWinOpen[0]), the engine is not unloaded.
    EXPECT_EQ(engineUnloads, 0);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(cam(n).display(), nullptr) << n;
    EXPECT_EQ(cam(4).display(), &elsewhere);

    // Alone: the engine unloads.
    combine.reset();
    gWinOpen[0] = false;
    gCombineMode = 1;
    open();
    combine->Form_Unload();
    EXPECT_EQ(engineUnloads, 1);
}

// ------------------------------------------------------------------ scan window

class ScanWindowTest : public VideoWindowTest {
protected:
    // Builds the scan window with links that record windowClosing and count engine unloads, then
    // loads it.
    void open()
    {
        ScanLinks links;
        links.engine = engine.get();
        links.panel = [this] { return panel.get(); };
        links.windowClosing = [this] { panelCalls << QStringLiteral("windowClosing"); };
        links.unloadEngine = [this] { ++engineUnloads; };
        scan = std::make_unique<frmScan>(std::move(links));
        scan->Form_Load();
    }
    // Scan-window button or label, looked up by skin element name.
    SkinElement& el(const char* name) { return scan->SkinForm1()->GetElement(QLatin1String(name)); }
};

// The first activation sets the client area to 320x240 and greys every button except WakeUp and
// OnTop. Only "Tarsel" rewrites the title and ServerName to the slot form.
TEST_F(ScanWindowTest, FirstActivationSizesTheClientAreaAndTitlesByLanguage)
{
    gLangScanCaption = QStringLiteral("Scanning");
    struct Case {
        const char* language;
        QString serverName;
        QString title;
    };
    const Case cases[] = {
        {"english", "Scanning", "before"},
        {"TarselS", "Scanning", "before"},
        {"Tarsel", "3 Camera 3", "3 Camera 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // These globals are set again on each pass because each pass closes and reopens the
        // window.
        gScanCam = 3;
        gOnTop = {true, true, true, true, true, true};
        gLanguage = QStringLiteral("english");
        open();
        gLanguage = QLatin1String(c.language);  // the shipped skin stays
        EXPECT_TRUE(gWinOpen[6]);
        EXPECT_EQ(gOnTop, (std::array<bool, 6>{}));
        scan->setWindowTitle(QStringLiteral("before"));
        scan->resize(700, 500);
        scan->Form_Activate();
        EXPECT_FALSE(scan->m_bFirst);
        // The earlier 700x500 resize is overridden.
        EXPECT_EQ(scan->ClientSize(), QSize(320, 240));
        EXPECT_EQ(scan->VideoTarget()->geometry(), QRect(0, 0, 320, 240));
        EXPECT_EQ(el("ServerName").text(), c.serverName);
        EXPECT_EQ(scan->windowTitle(), c.title);
        for (int row : {kColorCtl, kEvent, kSnapshot, kRotate, kZoom})
            EXPECT_EQ(el(kRowNames[row]).picture(), CellLook(row, 5)) << row;
        // Audio greys to its no-sound cell 6 but keeps the row's tip.
        EXPECT_EQ(el("Audio").picture(), CellLook(kAudio, 6));
        EXPECT_EQ(el("Audio").toolTip(), QStringLiteral("tip 10"));
        // Later activations change nothing.
        scan->resize(600, 400);
        scan->Form_Activate();
        EXPECT_NE(scan->ClientSize(), QSize(320, 240));
        scan.reset();
    }
}

TEST_F(ScanWindowTest, StatusBarShowsTheScannedSlot)
{
    // Exactly "Tarsel" and "TarselS" give "2 Camera 2". "english" and lower-case "tarsels" get the
    // dotted, two-space form.
    const std::pair<const char*, const char*> cases[] = {{"english", "2.  Camera 2"},
                                                         {"Tarsel", "2 Camera 2"},
                                                         {"TarselS", "2 Camera 2"},
                                                         {"tarsels", "2.  Camera 2"}};
    open();
    gScanCam = 2;
    for (const auto& [language, text] : cases) {
        gLanguage = QLatin1String(language);
        scan->RefrushStatusBar();
        EXPECT_EQ(scan->windowTitle(), QLatin1String(text)) << language;
        EXPECT_EQ(el("ServerName").text(), QLatin1String(text)) << language;
        EXPECT_EQ(el("IPAddress").text(), QStringLiteral("127.0.0.2"));
    }
    // The scanned slot's connection state, in the status bar and over its picture.
    for (const bool down : {true, false}) {
        gCam[2].Enable = true;
        gCam[2].Reconnecting = down;
        scan->RefrushStatusBar();
        EXPECT_EQ(el("Line").text(), down ? gLangReconnecting : gLangOnLine);
        EXPECT_EQ(scan->VideoTarget()->downText(), down ? gLangReconnecting : QString());
    }
}

// Every slot's display gets the full client size, 400x300, with no frame subtracted, unlike the
// combined window's cells.
TEST_F(ScanWindowTest, ResizeGivesAllFourCamerasTheClientSize)
{
    open();
    scan->show();
    scan->resize(scan->size() - scan->ClientSize() + QSize(400, 300));
    for (int n = 1; n <= kSlotCount; ++n) {
        EXPECT_EQ(cam(n).displayWidth(), 400) << n;
        EXPECT_EQ(cam(n).displayHeight(), 300) << n;
    }
}

TEST_F(ScanWindowTest, OnlyWakeUpAndOnTopActAndTheGreyedButtonsKeepTheirLooks)
{
    open();
    scan->show();
    scan->Form_Activate();
    SkinMouse mouse(scan->SkinForm1());
    // Clicking a greyed button and leaving the window keeps its look. Snapshot opens no file
    // dialog.
    for (int row : {kColorCtl, kEvent, kSnapshot, kRotate, kZoom, kAudio}) {
        const QString before = el(kRowNames[row]).picture();
        mouse.click(QLatin1String(kRowNames[row]));
        mouse.leaveWindow();
        EXPECT_EQ(el(kRowNames[row]).picture(), before) << row;
    }
    EXPECT_TRUE(ui.fileDialogs.empty());
    // OnTop toggles gOnTop[4], the scan window's flag, and shows cell 2 while it is on.
    mouse.click(QStringLiteral("OnTop"));
    EXPECT_TRUE(gOnTop[4]);
    EXPECT_EQ(el("OnTop").picture(), CellLook(kOnTop, 2));
    mouse.click(QStringLiteral("OnTop"));
    EXPECT_FALSE(gOnTop[4]);
    // WakeUp shows the hidden panel and leaves the button at its hover look, cell 4.
    panel->hide();
    mouse.click(QStringLiteral("WakeUp"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(el("WakeUp").picture(), CellLook(kWakeUp, 4));
}

TEST_F(ScanWindowTest, TabReachesOnlyWakeUpOnTopAndTheCaptionButtons)
{
    open();
    scan->show();
    scan->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scan.get()));
    SkinKeys keys(scan->SkinForm1());
    // Tab skips every greyed button; Space then clicks the focused OnTop.
    EXPECT_EQ(keys.tabCycle(), (QStringList{"Min", "Max", "Close", "OnTop", "WakeUp"}));
    ASSERT_TRUE(keys.tabTo(QStringLiteral("OnTop")));
    keys.click(Qt::Key_Space);
    EXPECT_TRUE(gOnTop[4]);
}

// Unloading calls windowClosing once and detaches the scanned camera. It clears gScanMode,
// gWinOpen[6] and gCombineMode, and stops the engine's scan timer.
TEST_F(ScanWindowTest, UnloadDetachesTheCameraAndEndsTheTourOrTheProgram)
{
    open();
    gScanMode = true;
    gCombineMode = 1;
    gWinOpen[0] = true;
    engine->tmrScan.start();
    cam(2).setDisplay(scan->VideoTarget());
    scan->Form_Unload();
    EXPECT_EQ(panelCalls, QStringList{"windowClosing"});
    EXPECT_EQ(cam(2).display(), nullptr);
    EXPECT_FALSE(gScanMode);
    EXPECT_FALSE(gWinOpen[6]);
    EXPECT_EQ(gCombineMode, 0);
    EXPECT_FALSE(engine->tmrScan.isActive());
    // The panel is open, so the engine stays loaded.
    EXPECT_EQ(engineUnloads, 0);

    scan.reset();
    // With the panel closed, unloading asks once for the engine to unload.
    gWinOpen[0] = false;
    open();
    scan->Form_Unload();
    EXPECT_EQ(engineUnloads, 1);
}

}  // namespace
