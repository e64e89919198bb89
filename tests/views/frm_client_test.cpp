/*
 * Tests the camera window frmClient against fakes: its load and unload, the skin button looks, the
 * button clicks, the status strip, zoom, fit and drag of the picture, the colour panel and the
 * keyboard. ClientWindowTest fills the global button table with a distinct look for every cell,
 * builds the engine over OneClientWindows and FakeEngineControls, and makes each window through
 * ClientLinks whose lambdas record what the window asks of the panel, the other windows and the
 * engine. ClientLooks opens and shows the window in fit mode, ClientZoom and ClientColour build on
 * it, and ClientKeys builds on ClientColour. Each fixture helper that reads the window needs
 * open() to have run first.
 */
#include "views/frm_client.h"

#include "engine/frm_main.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/resources.h"
#include "platform/image_server/video_surface.h"
#include "platform/skin/skin_form.h"
#include "platform/skin/skin_label.h"
#include "platform/toolbar/tool_bar.h"
#include "support/fake_engine_controls.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/log_capture.h"
#include "support/paint_counter.h"
#include "support/qt_printers.h"
#include "support/real_time_ui.h"
#include "support/skin_keys.h"
#include "support/skin_mouse.h"
#include "support/temp_program.h"
#include "views/colour_panel.h"
#include "views/video_placement.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

namespace {

// Every cell of the window button table gets its own look, so a test can tell
// which cell an element shows: row r, cell c is "BgColor <10r + c> -".
QString CellLook(int row, int cell) { return QStringLiteral("BgColor %1 -").arg(row * 10 + cell); }
// Never produced by CellLook for this table, whose largest value is row 10 cell 6, "BgColor 106
// -", so a test that sets it first can tell an element that was left alone from one that got a
// look.
const QString kUntouched = QStringLiteral("BgColor 999 -");

// Rows of the window button table.
enum Row {
    // The order must match gViewBtn, which SetUp asserts row by row against kRowNames; kAudio is
    // 10, so there are eleven rows.
    kMin,
    kMax,
    kClose,
    kOnTop,
    kWakeUp,
    kColorCtl,
    kEvent,
    kSnapshot,
    kRotate,
    kZoom,
    kAudio
};

// Indexed by Row; each name is both the BtnName of the table row and the skin element the tests
// hover, press and click.
const char* const kRowNames[kViewBtnCount] = {"Min",    "Max",      "Close", "OnTop",
                                              "WakeUp", "ColorCtl", "Event", "Snapshot",
                                              "Rotate", "Zoom",     "Audio"};

// The engine's view of the windows: only the window under test exists.
class OneClientWindows : public IEngineWindows {
public:
    // Only Client answers; every other window the engine may ask for is absent, and UnloadWindow
    // does nothing.
    IPanelWindow* Panel() override { return nullptr; }
    // Gives the window only for its own slot and only while one is registered, so the engine
    // reaches no other slot through this object.
    IClientWindow* Client(int n) override
    {
        return window && window->slot() == n ? window : nullptr;
    }
    ICombineWindow* CombineWindow() override { return nullptr; }
    IScanWindow* ScanWindow() override { return nullptr; }
    void UnloadWindow(int) override {}
    // Set by open() and cleared by tests that destroy a window themselves, so Client never returns
    // a deleted window.
    frmClient* window = nullptr;
};

class ClientWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language pack comes first: frmMain::LoadLanguage and the table check below depend on
        // the strings it loads.
        ASSERT_NO_FATAL_FAILURE(globals.LoadLanguagePack());
        frmMain::LoadLanguage();
        for (int r = 0; r < kViewBtnCount; ++r) {
            // Fails the test at once if the table's rows are not in the order of Row and
            // kRowNames.
            ASSERT_EQ(gViewBtn[r].BtnName, QLatin1String(kRowNames[r]));
            // Cells 0 to 6 are looks and cell 7 is the tip, e.g. row kZoom (9) cell 4 becomes
            // "BgColor 94 -" and its tip "tip 9".
            for (int c = 0; c <= 6; ++c)
                gViewBtn[r].BtnStr[c] = CellLook(r, c);
            gViewBtn[r].BtnStr[7] = QStringLiteral("tip %1").arg(r);
        }
        gMaxTipNormal = QStringLiteral("Maximize");
        gMaxTipMaximized = QStringLiteral("Restore");
        // Only kSlot is set up here; a test that uses other slots assigns and enables them itself.
        CamInfo& cam = gCam[kSlot];
        cam.Assign = true;
        cam.Enable = true;
        cam.IPAddress = QStringLiteral("127.0.0.7");
        cam.ServerName = QStringLiteral("Front door");
        // The engine is built after the globals above, with the fake windows and controls that the
        // tests inspect.
        engine = std::make_unique<frmMain>(engineWindows, controls);
    }
    void TearDown() override
    {
        // The window goes before the engine because it holds links.engine, a plain pointer to it.
        window.reset();
        engine.reset();
    }

    // Builds and loads the window of the slot (kSlot unless told).
    void open(int slot = kSlot)
    {
        // The window is registered with the fake engine windows before Form_Load, so anything the
        // load does through the engine already finds it.
        window = make(slot);
        engineWindows.window = window.get();
        window->Form_Load();
        // The mouse is made after Form_Load, when the skin form it walks is in place.
        mouse = std::make_unique<SkinMouse>(window->SkinForm1());
    }
    // A window of the slot, not loaded yet.
    std::unique_ptr<frmClient> make(int slot)
    {
        ClientLinks links;
        links.engine = engine.get();
        // Read on each call, so a test can create or drop the panel after the window exists; while
        // panel is empty the window gets a null pointer.
        links.panel = [this] { return panel.get(); };
        // Each slot the window asks for is recorded in visited, in the order asked; only the
        // widgets placed in others are returned, all other slots give null.
        links.clientWindow = [this](int k) -> QWidget* {
            visited.push_back(k);
            auto it = others.find(k);
            return it == others.end() ? nullptr : it->second.get();
        };
        // Counts how often the window asks to end the program instead of ending it.
        links.unloadEngine = [this] { ++engineUnloads; };
        return std::make_unique<frmClient>(slot, std::move(links));
    }
    void showWindow()
    {
        window->show();
        // Checks that the window takes exactly the size of its skin, which the click coordinates
        // of SkinMouse rely on.
        ASSERT_EQ(window->size(), window->SkinForm1()->size());
    }
    SkinElement& el(int row)
    {
        return window->SkinForm1()->GetElement(QLatin1String(kRowNames[row]));
    }
    SkinElement& el(const char* name)
    {
        return window->SkinForm1()->GetElement(QLatin1String(name));
    }
    FakeImageServer& cam() { return *controls.cams[kSlot]; }
    FakeWisViewer& viewer() { return *controls.viewers[kSlot]; }
    // Picks a zoom tool as the toolbar does: it is checked (exclusive group)
    // and its click reaches the window's tbr1_ToolClick.
    void choose(const char* id)
    {
        Tool* tool = window->tbr1()->Tools(QLatin1String(id));
        ASSERT_NE(tool, nullptr);
        // Triggering goes through the toolbar's exclusive group, so the chosen tool is checked and
        // the rest unchecked before tbr1_ToolClick sees it.
        tool->trigger();
    }
    // Picks an entry of the zoom menu as the operator does: the Zoom button
    // opens the menu, a click on the entry picks it and closes the menu.
    void chooseFromZoomMenu(const char* id)
    {
        mouse->click(QStringLiteral("Zoom"));
        QMenu* menu = window->tbr1()->menu(QStringLiteral("ID_ZoomMenu"));
        ASSERT_NE(menu, nullptr);
        // The entry can only be clicked once the popup is on screen; its action geometry is
        // meaningless before.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        Tool* tool = window->tbr1()->Tools(QLatin1String(id));
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(menu->actions().contains(tool));
        // Clicks the middle of the entry's rectangle inside the menu, as a real pointer would.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(tool).center());
        // Waits up to five seconds for the menu to close, the sign that the pick went through.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000));
    }

    // Slot 2: gWinOpen and gCam take the slot itself, while gOnTop, gAudioOn and gCamNonce take
    // the slot minus one.
    static constexpr int kSlot = 2;
    FakeUi ui;
    QTemporaryDir data;
    // Members are built in the order declared, so data already has its path when globals is built
    // from it.
    ProgramGlobalsScope globals{ShippedProgramDir(), data.path()};
    Journal journal;
    // Built after journal, which it records into.
    FakeEngineControls controls{journal};
    OneClientWindows engineWindows;
    std::unique_ptr<frmMain> engine;
    std::unique_ptr<QWidget> panel;
    std::map<int, std::unique_ptr<QWidget>> others;
    std::vector<int> visited;
    int engineUnloads = 0;
    // Declared after the engine and the links' targets, so even without TearDown the window and
    // then the mouse are destroyed first.
    std::unique_ptr<frmClient> window;
    std::unique_ptr<SkinMouse> mouse;
};

// ------------------------------------------------------------------ lifecycle

TEST_F(ClientWindowTest, LoadHandsOverThePictureAndStartsClosedAndNotOnTop)
{
    // Protocols 0 and 3 take different camera paths elsewhere; at load both must bind the same
    // picture area.
    for (int protocol : {0, 3}) {
        SCOPED_TRACE(protocol);
        gCam[kSlot].Protocol = protocol;
        // Set beforehand so the check below proves that loading clears the on-top flag rather than
        // finding it clear.
        gOnTop[kSlot - 1] = true;
        open();
        EXPECT_TRUE(gWinOpen[kSlot]);
        EXPECT_FALSE(gOnTop[kSlot - 1]);
        // The camera fake holds the picture area of this window as its display.
        EXPECT_EQ(cam().display(), window->Picture1());  // also for protocol 3
        EXPECT_TRUE(window->m_bFirst);
        EXPECT_FALSE(window->m_bColorCtlVisible);
        EXPECT_FALSE(window->m_bListVisible);
        EXPECT_FALSE(window->frameList()->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Front door"));
        EXPECT_EQ(el("ServerName").text(), QStringLiteral("Front door"));
        EXPECT_EQ(window->label(0)->Caption(), gLangClientSkl[0]);
        EXPECT_EQ(window->label(2)->Caption(), gLangClientSkl[2]);
        // Label 1 gets no caption check; the language pack must at least define its text.
        EXPECT_FALSE(gLangClientSkl[1].isEmpty());
        ASSERT_NE(window->tbr1()->Tools(QStringLiteral("ID_FitWindow")), nullptr);
        // State 1 means checked: a window starts in fit mode.
        EXPECT_EQ(window->tbr1()->Tools(QStringLiteral("ID_FitWindow"))->State(), 1);
        // Destroying the window inside the loop lets the second protocol start from a fresh
        // window.
        window.reset();
        EXPECT_EQ(cam().display(), nullptr);  // the window took its picture area along
    }
}

// A pack whose file names differ only in case must load just as the shipped one does.
TEST_F(ClientWindowTest, ALanguagePackSpelledInAnotherCaseLoadsAsInThePanel)
{
    // The pack copied with the folder and the window's three files spelled otherwise.
    TempProgramFolder program;
    // The shipped lang folder is copied under the name "LANG" in a temporary program folder.
    ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR "/lang"), program.file("LANG")));
    for (const char* name : {"english_2.skn", "Bar.skn", "english.atb"}) {
        const QString from = program.file(QStringLiteral("LANG/") + QLatin1String(name));
        // Each of the three files gets its name in upper case, e.g. "Bar.skn" becomes "BAR.SKN".
        ASSERT_TRUE(QFile::rename(from, program.file(QStringLiteral("LANG/")
                                                     + QLatin1String(name).toString().toUpper())));
    }
    open();
    // On failure the error strings of the skin forms and toolbar show which file was not found.
    EXPECT_TRUE(window->SkinForm1()->isLoaded())
        << window->SkinForm1()->errorString().toStdString();
    EXPECT_TRUE(window->SkinForm2()->isLoaded())
        << window->SkinForm2()->errorString().toStdString();
    EXPECT_TRUE(window->tbr1()->errorString().isEmpty())
        << window->tbr1()->errorString().toStdString();
    EXPECT_EQ(el("ServerName").text(), QStringLiteral("Front door"));
}

TEST_F(ClientWindowTest, LoadCopiesTheEngineListAndSelectsTheNewestEvent)
{
    struct Case {
        int events;
        int lines;
        int selected;
    };
    // Zero events give an empty list with no selection; four give eight lines, two per event, with
    // row 6, the second-to-last, selected.
    for (const Case c : {Case{0, 0, -1}, Case{4, 8, 6}}) {
        SCOPED_TRACE(c.events);
        // A fresh engine each round, so its event list holds only this round's events.
        engine = std::make_unique<frmMain>(engineWindows, controls);
        for (int i = 0; i < c.events; ++i)
            engine->AddEvent(kSlot, QStringLiteral("event %1").arg(i));
        open();
        EXPECT_EQ(window->ListEventBox()->count(), c.lines);
        EXPECT_EQ(window->ListEventBox()->currentRow(), c.selected);
        if (c.lines) {
            // The window's last line must be the engine's last line for the slot: the list is
            // copied, not rebuilt.
            EXPECT_EQ(window->ListEventBox()->item(c.lines - 1)->text(),
                      engine->List1(kSlot).last());
        }
        window.reset();
        // Cleared by hand because the window is destroyed without Form_Unload.
        gWinOpen[kSlot] = false;
    }
}

TEST_F(ClientWindowTest, FirstActivationGivesA320By240ClientAreaAgainAfterRebinding)
{
    open();
    // One start larger and one smaller than the target: both end at a 320 by 240 client area.
    for (QSize start : {QSize(700, 520), QSize(300, 240)}) {
        SCOPED_TRACE(start.width());
        window->resize(start);
        // Re-arms the first activation, as when the window is bound to a camera again.
        window->SetFirst(true);
        // Disabled here so the check below proves that the activation enables the display.
        cam().setDisplayEnabled(false);
        window->Form_Activate();
        EXPECT_EQ(window->clientSize(), QSize(320, 240));
        EXPECT_FALSE(window->m_bFirst);
        EXPECT_TRUE(cam().displayEnabled());
        // The fit tool's text is the popup string 2 of the language pack.
        EXPECT_EQ(window->tbr1()->Tools(QStringLiteral("ID_FitWindow"))->text(), gLangPopup[2]);
        EXPECT_EQ(el(kColorCtl).picture(), CellLook(kColorCtl, 1));  // RecordGrayBTN ran
    }
    // Later activations re-enable the display but leave the size alone.
    window->resize(600, 450);
    cam().setDisplayEnabled(false);
    window->Form_Activate();
    EXPECT_TRUE(cam().displayEnabled());
    EXPECT_EQ(window->size(), QSize(600, 450));
}

TEST_F(ClientWindowTest, ShowingTheWindowRunsTheFirstActivation)
{
    open();
    window->resize(640, 480);
    // ShowModeless must run the first activation itself, since in the test no window manager
    // activates the window.
    window->ShowModeless();  // no window manager needs to activate it
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->clientSize(), QSize(320, 240));
    EXPECT_FALSE(window->m_bFirst);
}

// While the program ends the engine may go before a window that another
// window's closing brings to the front: its activation does nothing, and
// nothing reaches the log as a fault.
TEST_F(ClientWindowTest, AnActivationAfterTheEngineWentIsNoFault)
{
    open();
    window->ShowModeless();
    // Captures the log from here on, so only the two activations below are judged.
    const LogCapture log;
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone);
        // First round: the engine unloaded but alive; second round: the engine destroyed, leaving
        // the window's engine pointer pointing at nothing.
        if (gone)
            engine.reset();
        else
            engine->Form_Unload();
        // A bare WindowActivate event, the way the window system would deliver one.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window.get(), &activate);
    }
    // Any log line naming Form_Activate counts as a fault; the joined log is printed when one
    // appears.
    EXPECT_EQ(log.Lines().filter(QStringLiteral("Form_Activate")), QStringList())
        << log.Lines().join(u'|').toStdString();
}

TEST_F(ClientWindowTest, UnloadEndsTheProgramOnlyWhenNoOtherWindowIsOpen)
{
    struct Case {
        const char* what;
        int otherOpen;  // index of gWinOpen, -1 none
        bool ends;
    };
    // gWinOpen index 0 stands for the panel, 1 to 4 for camera windows, 5 for the combined display
    // and 6 for the scan window, as the case names say.
    const Case cases[] = {{"panel open", 0, false},    {"window 1 open", 1, false},
                          {"window 4 open", 4, false}, {"combined open", 5, false},
                          {"scan open", 6, false},     {"nothing else", -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with nothing open, so only the case's one window counts.
        gWinOpen.fill(false);
        if (c.otherOpen >= 0)
            gWinOpen[c.otherOpen] = true;
        engineUnloads = 0;
        open();
        window->show();
        // Set after open() because loading clears it; unload must clear it again.
        gOnTop[kSlot - 1] = true;
        window->Form_Unload();
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(gWinOpen[kSlot]);
        EXPECT_FALSE(gOnTop[kSlot - 1]);
        EXPECT_FALSE(cam().displayEnabled());
        EXPECT_EQ(cam().display(), nullptr);
        // Exactly one request to end the program when no other window is open, none otherwise.
        EXPECT_EQ(engineUnloads, c.ends ? 1 : 0);
        window.reset();
    }
}

TEST_F(ClientWindowTest, UnloadLeavesAPictureAreaOfAnotherWindowBound)
{
    open();
    VideoSurface elsewhere;
    // A camera rebound elsewhere before this window unloads must stay with that other surface.
    cam().setDisplay(&elsewhere);  // the engine bound the camera to another window
    window->Form_Unload();
    EXPECT_EQ(cam().display(), &elsewhere);
}

TEST_F(ClientWindowTest, FitModeFillsTheClientAreaAndZoomModeCentres)
{
    // Protocol 3 uses the viewer as well as the camera, so fit mode must size both.
    gCam[kSlot].Protocol = 3;
    open();
    showWindow();
    window->resize(500, 400);
    // clientSize is the skin's area for the picture, smaller than the window itself.
    const QSize c = window->clientSize();
    EXPECT_EQ(window->Picture1()->geometry(), QRect(QPoint(0, 0), c));
    EXPECT_EQ(cam().displayWidth(), c.width());
    EXPECT_EQ(cam().displayHeight(), c.height());
    EXPECT_EQ(viewer().attached, window->Picture1());
    EXPECT_EQ(viewer().attachedWidth, c.width());
    EXPECT_EQ(viewer().attachedHeight, c.height());
    // The event list overlay covers the same client area as the picture.
    EXPECT_EQ(window->frameList()->geometry(), QRect(QPoint(0, 0), c));

    // Zoom mode: the picture keeps the size the camera holds and is centred.
    window->tbr1()->Tools(QStringLiteral("ID_x2"))->setState(1);
    cam().setDisplayWidth(c.width() + 200);
    cam().setDisplayHeight(c.height() + 100);
    // Cleared so the check below proves that a resize in zoom mode does not attach the viewer
    // again.
    viewer().attached = nullptr;
    window->Form_Resize();
    // Centred on the client area: (c.width - (c.width + 200)) / 2 = -100 and (c.height - (c.height
    // + 100)) / 2 = -50.
    EXPECT_EQ(window->Picture1()->geometry(), QRect(-100, -50, c.width() + 200, c.height() + 100));
    EXPECT_EQ(viewer().attached, nullptr);

    // "Fit Window" from the zoom menu: fitted again.
    chooseFromZoomMenu("ID_FitWindow");
    // Picking the entry from the menu checks the fit tool again.
    EXPECT_EQ(window->tbr1()->Tools(QStringLiteral("ID_FitWindow"))->State(), 1);
    EXPECT_EQ(window->Picture1()->geometry(), QRect(QPoint(0, 0), c));
    EXPECT_EQ(cam().displayWidth(), c.width());
    // Back in fit mode the viewer is attached again to the picture area.
    EXPECT_EQ(viewer().attached, window->Picture1());
}

TEST_F(ClientWindowTest, ProtocolZeroFitDoesNotTouchTheViewer)
{
    open();
    showWindow();
    window->Form_Resize();
    EXPECT_EQ(viewer().attached, nullptr);
    // With protocol 0 no AttachWindow call reaches the viewer at all, not only none that stuck.
    EXPECT_EQ(viewer().Count(WisViewer::Dispid::AttachWindow), 0);
}

// ------------------------------------------------------------------ looks

struct CamState {
    // Fed into gCam's RecordMode; any value other than 0 counts as recording mode in the tables
    // below.
    int rm = 0;
    int protocol = 0;
    bool enable = true;
    bool onTop = false;
    bool colour = false;
    bool list = false;
    // Each field is written by apply(), so a state written with designated fields leaves the
    // others at these defaults.
    bool audio = false;
};

struct LookCase {
    int row;
    CamState state;
    // Row and state say which element and conditions; cell says which cell of that row the element
    // must show afterwards.
    std::optional<int> cell;  // nullopt: the element keeps its look
};

class ClientLooks : public ClientWindowTest {
protected:
    // Writes every field each time, so no case inherits the state of the one before; {.onTop =
    // true}, for instance, also means protocol 0, running and no recording.
    void apply(const CamState& s)
    {
        CamInfo& cam = gCam[kSlot];
        cam.RecordMode = s.rm;
        cam.Protocol = s.protocol;
        cam.Enable = s.enable;
        // The on-top and audio flags are per slot with slot 1 at index 0.
        gOnTop[kSlot - 1] = s.onTop;
        gAudioOn[kSlot - 1] = s.audio;
        window->m_bColorCtlVisible = s.colour;
        window->m_bListVisible = s.list;
    }
    void expectLook(const LookCase& c)
    {
        // A nullopt cell expects kUntouched, i.e. that the window did not touch the element after
        // the test set it.
        const QString expected = c.cell ? CellLook(c.row, *c.cell) : kUntouched;
        EXPECT_EQ(el(c.row).picture(), expected)
            << kRowNames[c.row] << " rm " << c.state.rm << " p " << c.state.protocol;
    }
    void SetUp() override
    {
        ClientWindowTest::SetUp();
        open();
        showWindow();
        // Fit mode is chosen through the toolbar, so the fit tool is checked as the toolbar itself
        // would leave it.
        choose("ID_FitWindow");
    }
    QPoint offElements() const { return QPoint(160, 310); }  // the status strip's free middle
};

TEST_F(ClientLooks, MouseInAndOutFollowTheTable)
{
    const CamState idle;
    const CamState rec{.rm = 1};
    const CamState p3{.protocol = 3};
    const CamState p4{.protocol = 4};
    // Cell 4 is the hover look; 2 is the look of a switched-on state, 6 an audio button for a
    // camera without sound; nullopt means the window leaves the element alone.
    const std::vector<LookCase> in = {
        {kMin, idle, 4},
        {kMax, idle, 4},
        {kClose, idle, 4},
        {kWakeUp, idle, 4},
        {kSnapshot, idle, 4},
        {kZoom, idle, 4},
        {kOnTop, idle, 4},
        {kOnTop, {.onTop = true}, 2},
        {kColorCtl, idle, 4},
        {kColorCtl, {.colour = true}, 2},
        {kColorCtl, rec, {}},
        {kColorCtl, p3, {}},
        {kColorCtl, p4, {}},
        {kEvent, idle, 4},
        {kEvent, {.list = true}, 2},
        {kRotate, idle, 4},
        {kRotate, p4, 4},
        {kRotate, p3, {}},
        {kRotate, rec, {}},
        {kAudio, idle, 6},
        {kAudio, p3, 4},
        {kAudio, {.protocol = 4, .audio = true}, 2},
        {kAudio, {.rm = 2, .protocol = 3}, {}},
        {kAudio, {.rm = 1, .protocol = 0}, {}},
    };
    for (const LookCase& c : in) {
        apply(c.state);
        // Leaving first, then resetting the look, so only the MouseIn that follows can set it.
        mouse->move(offElements());
        el(c.row).setStatePicture(kUntouched);
        mouse->hover(QLatin1String(kRowNames[c.row]));
        expectLook(c);
    }
    // MouseOut: the same table with cell 3 as the resting look.
    for (LookCase c : in) {
        // Only the hover cell turns into the resting cell 3; entries with cell 2 or 6 keep them
        // when the pointer leaves, e.g. OnTop switched on shows "BgColor 32 -" both ways.
        if (c.cell == 4)
            c.cell = 3;
        apply(c.state);
        // Hovering before the reset lets MouseIn do its work first; only the MouseOut after the
        // reset is judged.
        mouse->hover(QLatin1String(kRowNames[c.row]));
        el(c.row).setStatePicture(kUntouched);
        mouse->move(offElements());
        expectLook(c);
    }
}

TEST_F(ClientLooks, MouseDownAndUpFollowTheTable)
{
    const CamState idle;
    // Cell 2 is the pressed look; OnTop, ColorCtl and Event get no look on press; Audio shows on
    // press the state the click will switch to, 6, 2 or 4.
    const std::vector<LookCase> down = {
        {kMin, idle, 2},
        {kMax, idle, 2},
        {kClose, idle, 2},
        {kWakeUp, idle, 2},
        {kSnapshot, idle, 2},
        {kZoom, idle, 2},
        {kOnTop, idle, {}},
        {kColorCtl, idle, {}},
        {kEvent, idle, {}},
        {kRotate, idle, 2},
        {kRotate, {.protocol = 4}, 2},
        {kRotate, {.protocol = 3}, {}},
        {kRotate, {.rm = 3}, {}},
        {kAudio, idle, 6},
        {kAudio, {.protocol = 3}, 2},
        {kAudio, {.protocol = 4, .audio = true}, 4},
        {kAudio, {.protocol = 3, .enable = false}, {}},
        {kAudio, {.rm = 1, .protocol = 4}, {}},
    };
    for (const LookCase& c : down) {
        apply(c.state);
        // The press lands on the element's own point, reached by a move first so the press is not
        // the first the element hears of the pointer.
        const QPoint p = mouse->at(QLatin1String(kRowNames[c.row]));
        mouse->move(p);
        el(c.row).setStatePicture(kUntouched);
        mouse->press(p);
        expectLook(c);
        // Release off the element: MouseUp without a click.
        mouse->move(offElements());
        el(c.row).setStatePicture(kUntouched);
        mouse->release(offElements());
        // Only these five rows go back to their normal cell 1 on release; the others keep what the
        // test set.
        const bool normalOnUp = c.row == kMin || c.row == kMax || c.row == kClose
                                || c.row == kSnapshot || c.row == kZoom;
        expectLook({c.row, c.state, normalOnUp ? std::optional<int>(1) : std::nullopt});
    }
}

TEST_F(ClientLooks, RightButtonChangesNoLookAndReassertsNothing)
{
    // Window 1 exists and is marked on top, so a reassertion of on-top, if one happened, would
    // show on it.
    others[1] = std::make_unique<QWidget>();
    gOnTop[0] = true;
    for (int row = 0; row < kViewBtnCount; ++row) {
        const QPoint p = mouse->at(QLatin1String(kRowNames[row]));
        mouse->move(p);
        el(row).setStatePicture(kUntouched);
        mouse->press(p, Qt::RightButton);
        mouse->release(p, Qt::RightButton);
        EXPECT_EQ(el(row).picture(), kUntouched) << kRowNames[row];
    }
    // A point on the title bar: the left button there reasserts on top, as the next test shows;
    // the right button must not.
    mouse->press(QPoint(100, 14), Qt::RightButton);  // the title bar
    mouse->release(QPoint(100, 14), Qt::RightButton);
    EXPECT_TRUE(visited.empty());
    EXPECT_FALSE(others[1]->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(ClientLooks, PressOnTheSkinOutsideTheButtonsOrOnThePictureReassertsOnTop)
{
    // Slots 1, 3 and 4 have windows; only 1 and 3 are flagged on top below.
    for (int k : {1, 3, 4})
        others[k] = std::make_unique<QWidget>();
    gOnTop[0] = true;
    gOnTop[2] = true;  // windows 1 and 3 are on top, 4 is not
    gOnTop[kSlot - 1] = true;
    mouse->press(QPoint(100, 14));  // the title bar: the root or the name, no button
    mouse->release(QPoint(100, 14));
    // Only the slots flagged on top are asked for, in rising order; slot 4's window exists but is
    // never asked, and the own window does not go through clientWindow.
    EXPECT_EQ(visited, (std::vector<int>{1, 3}));  // others in slot order; own window last
    EXPECT_TRUE(others[1]->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(others[3]->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(others[4]->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    visited.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A press on the picture itself, sent straight to it, reasserts on top in the same way.
    QApplication::sendEvent(window->Picture1(), &press);
    EXPECT_EQ(visited, (std::vector<int>{1, 3}));
}

TEST_F(ClientLooks, MaximiseTipFollowsTheWindowState)
{
    mouse->hover(QStringLiteral("Max"));
    // The Max tip is taken from gMaxTipNormal or gMaxTipMaximized, set in SetUp, according to the
    // window state.
    EXPECT_EQ(el(kMax).toolTip(), QStringLiteral("Maximize"));
    mouse->move(offElements());
    // Moving away first makes the next hover a fresh MouseIn that reads the new state.
    window->showMaximized();
    mouse->hover(QStringLiteral("Max"));
    EXPECT_EQ(el(kMax).toolTip(), QStringLiteral("Restore"));
}

TEST_F(ClientLooks, ButtonTipsComeFromTheTableAndAudioSaysWhenThereIsNoSound)
{
    // Form_Activate refreshes the tips, so each protocol is checked right after one.
    for (int protocol : {0, 2, 3, 4}) {
        gCam[kSlot].Protocol = protocol;
        window->Form_Activate();
        for (int row = 0; row < kAudio; ++row)
            EXPECT_EQ(el(row).toolTip(), QStringLiteral("tip %1").arg(row));
        // Protocols 3 and 4 use the table's own tip, row 10's "tip 10"; protocols 0 and 2 get the
        // no-sound text instead.
        EXPECT_EQ(el(kAudio).toolTip(), protocol >= 3 ? QStringLiteral("tip 10")
                                                      : QStringLiteral("This camera has no sound"))
            << protocol;
    }
}

TEST_F(ClientLooks, RecordGrayBTNFollowsTheTableAndClosesTheColourPanelFirst)
{
    struct Case {
        CamState state;
        int colour, rotate, audio;
    };
    // The colour button greys (cell 5) for any recording mode or protocol 3 or 4; rotate greys for
    // recording or protocol 3; audio shows 5 in recording with protocol 3 or 4, 6 for protocols
    // below 3, else 3, or 2 with sound on.
    const Case cases[] = {
        {{.rm = 1, .protocol = 3}, 5, 5, 5}, {{.rm = 2, .protocol = 4}, 5, 5, 5},
        {{.rm = 3, .protocol = 0}, 5, 5, 6}, {{.rm = 1, .protocol = 2}, 5, 5, 6},
        {{.protocol = 3}, 5, 5, 3},          {{.protocol = 3, .audio = true}, 5, 5, 2},
        {{.protocol = 4}, 5, 1, 3},          {{.protocol = 4, .audio = true}, 5, 1, 2},
        {{.protocol = 0}, 1, 1, 6},          {{.protocol = 1}, 1, 1, 6},
    };
    for (const Case& c : cases) {
        apply(c.state);
        window->RecordGrayBTN();
        EXPECT_EQ(el(kColorCtl).picture(), CellLook(kColorCtl, c.colour));
        EXPECT_EQ(el(kRotate).picture(), CellLook(kRotate, c.rotate));
        EXPECT_EQ(el(kAudio).picture(), CellLook(kAudio, c.audio))
            << "rm " << c.state.rm << " p " << c.state.protocol;
    }
    // The panel marked open while recording: RecordGrayBTN must close it as well as grey the
    // button.
    apply({.rm = 1, .colour = true});
    window->RecordGrayBTN();
    EXPECT_FALSE(window->m_bColorCtlVisible);
    EXPECT_EQ(el(kColorCtl).picture(), CellLook(kColorCtl, 5));
}

// ------------------------------------------------------------------ clicks

TEST_F(ClientLooks, WakeUpBringsThePanelBack)
{
    panel = std::make_unique<QWidget>();
    panel->showMinimized();
    panel->hide();
    mouse->click(QStringLiteral("WakeUp"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isMinimized());
    EXPECT_EQ(el(kWakeUp).picture(), CellLook(kWakeUp, 4));
    panel.reset();
    mouse->click(QStringLiteral("WakeUp"));  // no panel can be made: the look still follows
    EXPECT_EQ(el(kWakeUp).picture(), CellLook(kWakeUp, 4));
}

TEST_F(ClientLooks, OnTopTogglesAndTwiceIsBackToNormal)
{
    mouse->click(QStringLiteral("OnTop"));
    EXPECT_TRUE(gOnTop[kSlot - 1]);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(el(kOnTop).picture(), CellLook(kOnTop, 2));
    EXPECT_TRUE(window->isVisible());
    mouse->click(QStringLiteral("OnTop"));
    EXPECT_FALSE(gOnTop[kSlot - 1]);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(el(kOnTop).picture(), CellLook(kOnTop, 4));
}

TEST_F(ClientLooks, RotateStepsByQuarterTurnsWhenAllowed)
{
    struct Case {
        int from, to;
    };
    for (const Case c : {Case{0, 90}, Case{90, 180}, Case{180, 270}, Case{270, 0},
                         // A stored angle off the quarter turns starts again from 0.
                         Case{200, 90}, Case{290, 90}, Case{-90, 90}, Case{360, 90}}) {
        // The angle the camera holds is seeded in gCam, which the click reads.
        gCam[kSlot].RotateAngle = c.from;
        el(kRotate).setStatePicture(kUntouched);
        mouse->click(QStringLiteral("Rotate"));
        EXPECT_EQ(gCam[kSlot].RotateAngle, c.to) << c.from;
        // The camera fake must receive the same angle the global now holds.
        EXPECT_EQ(cam().rotateAngle(), c.to) << c.from;
        EXPECT_EQ(el(kRotate).picture(), CellLook(kRotate, 4));
    }
    struct Refused {
        const char* what;
        std::function<void(CamInfo&)> set;
    };
    // Each case changes exactly one condition from a running, assigned camera at 90 degrees.
    const Refused refused[] = {
        {"recording mode", [](CamInfo& c) { c.RecordMode = 2; }},
        {"protocol 3", [](CamInfo& c) { c.Protocol = 3; }},
        {"not assigned", [](CamInfo& c) { c.Assign = false; }},
        {"not running", [](CamInfo& c) { c.Enable = false; }},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        // A fresh CamInfo each round so a condition from the round before cannot refuse the click.
        gCam[kSlot] = CamInfo();
        gCam[kSlot].Assign = true;
        gCam[kSlot].Enable = true;
        gCam[kSlot].RotateAngle = 90;
        r.set(gCam[kSlot]);
        // The count before the click; a refused click adds no RotateAngle call.
        const int calls = cam().Count(ImageServer::Dispid::RotateAngle);
        mouse->click(QStringLiteral("Rotate"));
        EXPECT_EQ(gCam[kSlot].RotateAngle, 90);
        EXPECT_EQ(cam().Count(ImageServer::Dispid::RotateAngle), calls);
    }
}

TEST_F(ClientLooks, ColourButtonActsOnlyWhenColourIsAllowed)
{
    struct Case {
        const char* what;
        CamState state;
        QString language;
        bool verified;
        bool acts;
    };
    // The two mixed spellings of the admin variant name differ in verification: unverified
    // refuses, verified acts.
    const Case cases[] = {
        {"idle, not running", {.enable = false, .colour = true}, "english", false, true},
        {"recording mode", {.rm = 1, .colour = true}, "english", false, false},
        {"protocol 3", {.protocol = 3, .colour = true}, "english", false, false},
        {"protocol 4", {.protocol = 4, .colour = true}, "english", false, false},
        {"admin variant, unverified", {.colour = true}, "Dadodeze", false, false},
        {"admin variant, verified", {.enable = false, .colour = true}, "DADODEZE", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apply(c.state);
        // The language read at click time decides whether the admin variant rule applies.
        gLanguage = c.language;
        gCam[kSlot].AdminVerified = c.verified;
        el(kColorCtl).setAlpha(0);  // shown, whatever the variant made of it
        el(kColorCtl).setStatePicture(kUntouched);
        mouse->click(QStringLiteral("ColorCtl"));
        if (c.acts) {
            EXPECT_FALSE(window->m_bColorCtlVisible);  // a stopped camera leaves the panel closed
            EXPECT_EQ(el(kColorCtl).picture(), CellLook(kColorCtl, 1));
        } else {
            // A refused click leaves the panel marked open as apply() set it.
            EXPECT_TRUE(window->m_bColorCtlVisible);
        }
    }
}

TEST_F(ClientLooks, EventButtonShowsAndHidesTheListOverTheVideo)
{
    // Two lines added before showing, to check that hiding keeps them.
    window->ListEvent().AddItem(QStringLiteral("line 1"));
    window->ListEvent().AddItem(QStringLiteral("line 2"));
    mouse->click(QStringLiteral("Event"));
    EXPECT_TRUE(window->m_bListVisible);
    EXPECT_TRUE(window->frameList()->isVisible());
    // The overlay lies over the picture's client area, from the top left corner.
    EXPECT_EQ(window->frameList()->geometry(), QRect(QPoint(0, 0), window->clientSize()));
    EXPECT_EQ(el(kEvent).picture(), CellLook(kEvent, 2));
    mouse->click(QStringLiteral("Event"));
    EXPECT_FALSE(window->m_bListVisible);
    EXPECT_FALSE(window->frameList()->isVisible());
    EXPECT_EQ(el(kEvent).picture(), CellLook(kEvent, 4));
    EXPECT_EQ(window->ListEventBox()->count(), 2);  // lines kept while hidden
}

TEST_F(ClientLooks, EventListShowsALongLineWhole)
{
    const QString line = QStringLiteral(
        "The connection to the camera was lost; reconnecting, then again every 30 seconds");
    // A short first line, so the long one is item 1 below.
    window->ListEvent().AddItem(QStringLiteral("2026/12/11 12:00:00 127.0.0.4 Camera 4"));
    window->ListEvent().AddItem(line);
    mouse->click(QStringLiteral("Event"));
    ASSERT_TRUE(window->frameList()->isVisible());
    QListWidget* list = window->ListEventBox();
    const int room = list->viewport()->width();
    const QFontMetrics metrics(list->font());
    // Guards the test itself: were the line short enough to fit, wrapping could not be checked.
    ASSERT_GT(metrics.horizontalAdvance(line), room) << "the line must be longer than the overlay";
    // Wrapped: within the overlay's width, as high as the wrapped text.
    const QRect shown = list->visualItemRect(list->item(1));
    EXPECT_LE(shown.right(), room);
    // The text's wrapped height at the item's width minus 4, the item's own margins as the check
    // allows for them.
    const QRect wrapped =
        metrics.boundingRect(QRect(0, 0, shown.width() - 4, 10000), Qt::TextWordWrap, line);
    EXPECT_GE(shown.height(), wrapped.height());
    EXPECT_GE(shown.height(), 2 * metrics.height());
    // Lines wrap rather than scroll sideways.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ClientLooks, ZoomButtonOpensTheZoomMenu)
{
    mouse->click(QStringLiteral("Zoom"));
    QMenu* menu = window->tbr1()->menu(QStringLiteral("ID_ZoomMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The popup is closed so no open menu outlasts the test.
    menu->hide();
}

TEST_F(ClientLooks, AudioSwitchesSoundOnlyForRunningAudioCamerasWithoutRecordingMode)
{
    // Protocol 4 through the stream mode.
    apply({.protocol = 4});
    el(kAudio).setStatePicture(kUntouched);
    mouse->click(QStringLiteral("Audio"));
    EXPECT_TRUE(gAudioOn[kSlot - 1]);
    // Protocol 4 switches sound through the stream mode, value 3 for sound on, applied after being
    // set.
    EXPECT_EQ(cam().Args(ImageServer::Dispid::StreamMode).value(0).toInt(), 3);
    EXPECT_GT(cam().IndexOf(ImageServer::Dispid::ApplyStreamMode),
              cam().IndexOf(ImageServer::Dispid::StreamMode));
    // A press and release with the stream already sounding, so the pressed look and the switch-off
    // come from the same click.
    mouse->press(mouse->at(QStringLiteral("Audio")));
    EXPECT_EQ(el(kAudio).picture(),
              CellLook(kAudio, 4));  // the look of the state it will switch to
    mouse->release(mouse->at(QStringLiteral("Audio")));
    EXPECT_FALSE(gAudioOn[kSlot - 1]);
    // Sound off sets stream mode 1.
    EXPECT_EQ(cam().streamModeValue, 1);

    // Protocol 3 through the viewer, with the slot's authentication text.
    apply({.protocol = 3});
    // Protocol 3 hands the slot's text from gCamNonce to OpenAudio.
    gCamNonce[kSlot - 1] = QStringLiteral("12345678");
    mouse->click(QStringLiteral("Audio"));
    EXPECT_TRUE(gAudioOn[kSlot - 1]);
    EXPECT_EQ(cam().Args(ImageServer::Dispid::OpenAudio).value(0).toString(),
              QStringLiteral("12345678"));
    EXPECT_TRUE(viewer().audio);
    mouse->click(QStringLiteral("Audio"));
    EXPECT_FALSE(gAudioOn[kSlot - 1]);
    EXPECT_FALSE(viewer().audio);

    // Refused: a camera without sound, recording mode on protocol 4, and protocol 3 not running;
    // none may make any camera or viewer call.
    for (const CamState& refused : {CamState{.protocol = 0}, CamState{.rm = 1, .protocol = 4},
                                    CamState{.protocol = 3, .enable = false}}) {
        apply(refused);
        const size_t camCalls = cam().calls.size();
        const size_t viewerCalls = viewer().calls.size();
        mouse->click(QStringLiteral("Audio"));
        EXPECT_FALSE(gAudioOn[kSlot - 1]);
        EXPECT_EQ(cam().calls.size(), camCalls);
        EXPECT_EQ(viewer().calls.size(), viewerCalls);
    }
}

TEST_F(ClientLooks, SnapshotAsksForAFileAndTheCameraObjectWritesItUnderANameOfItsFormat)
{
    struct Case {
        int protocol;
        const char* chosen;  // what the operator typed
        const char* saved;   // the name the camera object gets
    };
    // Names ending in .jpg, .JPEG or .bmp stand for either protocol; any other name gets .jpg for
    // protocols other than 3 and .bmp for 3, added to the whole name, e.g. "shot.png" becomes
    // "shot.png.jpg".
    const Case cases[] = {
        // A name of either format stands: the camera object writes that format.
        {0, "shot.jpg", "shot.jpg"},
        {0, "Shot.JPEG", "Shot.JPEG"},
        {0, "shot.bmp", "shot.bmp"},
        {3, "shot.bmp", "shot.bmp"},
        {3, "shot.jpg", "shot.jpg"},
        // Any other name gets the kind's own extension.
        {0, "shot", "shot.jpg"},
        {0, "shot.png", "shot.png.jpg"},
        {3, "shot", "shot.bmp"},
        {3, "shot.jpg.txt", "shot.jpg.txt.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.protocol << " " << c.chosen);
        // The camera is marked not running, and the saves below still go through.
        apply({.protocol = c.protocol, .enable = false});  // no test that the stream runs
        ui.fileDialogs.clear();
        // The fake dialog returns this path as if the operator had chosen it.
        ui.saveFileAnswer = data.filePath(QLatin1String(c.chosen));
        const QString saved = data.filePath(QLatin1String(c.saved));
        mouse->click(QStringLiteral("Snapshot"));
        ASSERT_EQ(ui.fileDialogs.size(), 1u);
        EXPECT_EQ(ui.fileDialogs[0].title, QStringLiteral("Save Image"));
        if (c.protocol == 3) {
            EXPECT_EQ(ui.fileDialogs[0].filter, QStringLiteral("BMP Image (*.bmp)|*.bmp"));
            // Protocol 3 offers BMP, starting from Temp.bmp in the data folder, and the viewer
            // writes the file.
            EXPECT_EQ(ui.fileDialogs[0].dir, DataPath() + QStringLiteral("/Temp.bmp"));
            ASSERT_FALSE(viewer().calls.empty());
            EXPECT_EQ(viewer().calls.back().id, WisViewer::Dispid::SaveSnapshot);
            EXPECT_EQ(viewer().calls.back().args.value(0).toString(), saved);
        } else {
            EXPECT_EQ(ui.fileDialogs[0].filter, QStringLiteral("JPEG Image (*.jpg)|*.jpg"));
            EXPECT_EQ(ui.fileDialogs[0].dir, DataPath() + QStringLiteral("/Temp.jpg"));
            // Other protocols offer JPEG, starting from Temp.jpg, and the camera writes the file
            // with a second argument 0.
            EXPECT_EQ(cam().Args(ImageServer::Dispid::SaveSnapshot), (QVariantList{saved, 0}));
        }
    }

    // The added extension names a file that exists: the dialog opens again on
    // that name (its own question guards the file), and the second answer counts.
    apply({.protocol = 0, .enable = false});
    const QString existing = data.filePath(QStringLiteral("old.jpg"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older picture");
    }
    ui.fileDialogs.clear();
    // "old" becomes "old.jpg", which now exists, so the dialog must open again.
    ui.saveFileAnswer = data.filePath(QStringLiteral("old"));
    // Runs while each dialog is open; on the second dialog the answer switches to a new file.
    ui.onSaveDialog = [&] {
        if (ui.fileDialogs.size() == 2)
            ui.saveFileAnswer = data.filePath(QStringLiteral("new.jpg"));
    };
    mouse->click(QStringLiteral("Snapshot"));
    ui.onSaveDialog = nullptr;
    ASSERT_EQ(ui.fileDialogs.size(), 2u);
    // The second dialog starts at the existing file's name.
    EXPECT_EQ(ui.fileDialogs[1].dir, existing);
    EXPECT_EQ(cam().Args(ImageServer::Dispid::SaveSnapshot),
              (QVariantList{data.filePath(QStringLiteral("new.jpg")), 0}));

    // Cancel: nothing is saved.
    ui.saveFileAnswer.clear();
    // The count before the cancelled click, since earlier saves are still recorded.
    const int saves = cam().Count(ImageServer::Dispid::SaveSnapshot);
    apply({});
    mouse->click(QStringLiteral("Snapshot"));
    EXPECT_EQ(cam().Count(ImageServer::Dispid::SaveSnapshot), saves);
}

TEST_F(ClientLooks, SnapshotDialogOutlivingItsWindowSavesNothing)
{
    ui.saveFileAnswer = data.filePath(QStringLiteral("shot.jpg"));
    frmClient* raw = window.get();
    // Inside the dialog the window is unloaded and destroyed, so the code after the dialog returns
    // must find its window gone.
    ui.onSaveDialog = [&] {
        // While the dialog is open, the panel unloads the window (combined display).
        raw->Form_Unload();
        // Releasing the pointer first keeps TearDown from deleting the window again.
        window.release()->deleteLater();
        // Forces the deferred delete to run while the dialog is still open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const QPoint p = mouse->at(QStringLiteral("Snapshot"));
    mouse->move(p);
    mouse->press(p);
    mouse->release(p);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(cam().Count(ImageServer::Dispid::SaveSnapshot), 0);
}

// ------------------------------------------------------------------ status

TEST_F(ClientLooks, StatusBarShowsAddressConnectionRecordingAndName)
{
    struct Case {
        bool enable, recording;
        int rm;
        bool reconnecting;  // the slot's pictures stopped coming
    };
    // The five rows cover online and recording, offline, recording mode without a recording, and
    // reconnecting both running and not running.
    for (const Case c :
         {Case{true, true, 1, false}, Case{false, false, 0, false}, Case{true, false, 2, false},
          Case{true, true, 1, true}, Case{false, false, 0, true}}) {
        gCam[kSlot].Enable = c.enable;
        gCam[kSlot].Reconnecting = c.reconnecting;
        gCam[kSlot].Recording = c.recording;
        gCam[kSlot].RecordMode = c.rm;
        gCam[kSlot].ServerName = QStringLiteral("Yard");
        gCam[kSlot].IPAddress = QStringLiteral("127.0.0.9");
        window->RefrushStatusBar();
        EXPECT_EQ(el("IPAddress").text(), QStringLiteral("127.0.0.9"));
        // Reconnecting counts only for a running camera; a stopped one reads as offline even while
        // reconnecting.
        const bool down = c.enable && c.reconnecting;
        // The Line text is offline for a stopped camera, reconnecting for a running one that lost
        // its pictures, and online otherwise.
        EXPECT_EQ(el("Line").text(), !c.enable ? gLangOffLine
                                     : down    ? gLangReconnecting
                                               : gLangOnLine);
        // The picture of a camera that is down is never shown as if it were live.
        EXPECT_EQ(window->Picture1()->downText(), down ? gLangReconnecting : QString());
        // It follows a recording in progress, not the recording mode.
        EXPECT_EQ(el("Recording").text(), c.recording ? gLangRec[0] : QString());
        EXPECT_EQ(el("ServerName").text(), QStringLiteral("Yard"));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Yard"));
    }
    EXPECT_FALSE(gLangOnLine.isEmpty());
    EXPECT_FALSE(gLangRec[0].isEmpty());
    EXPECT_NE(gLangOnLine, gLangOffLine);
}

TEST_F(ClientLooks, AdminVariantShowsTheColourButtonOnlyWhenVerified)
{
    struct Case {
        const char* language;
        bool verified;
        int alpha, width;
    };
    // Other languages leave both elements as they are (here: as set just before).
    const Case cases[] = {{"DADODEZE", true, 0, 84},
                          {"dadodeze", false, 255, 62},
                          {"english", true, 100, 50},
                          {"english", false, 100, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Values no rule produces, so an untouched element shows as 100 and 50.
        el("ColorCtl").setAlpha(100);
        el("LBtnSet").setLayoutValue(50);
        gLanguage = QLatin1String(c.language);
        gCam[kSlot].AdminVerified = c.verified;
        window->RefrushStatusBar();
        EXPECT_EQ(el("ColorCtl").alpha(), c.alpha);
        EXPECT_EQ(el("LBtnSet").Width(), c.width);
    }
}

TEST_F(ClientLooks, MotionTextShowsAndClears)
{
    window->ShowMotionText(true);
    EXPECT_EQ(el("MotionDetect").text(), QStringLiteral("MOTION"));
    window->ShowMotionText(false);
    EXPECT_EQ(el("MotionDetect").text(), QString());
}

TEST_F(ClientWindowTest, EngineEventsAreMirroredAndTheListIsTrimmed)
{
    open();
    struct Case {
        int before, after;
    };
    // Each AddEvent adds two lines; 498 old lines plus two make 500, cut to 400, and 499 make 501,
    // cut to 401: each time the oldest 100 go.
    for (const Case c : {Case{0, 2}, Case{498, 400}, Case{499, 401}}) {
        SCOPED_TRACE(c.before);
        // Cleared first so each case counts only its own lines.
        window->ListEventBox()->clear();
        for (int i = 0; i < c.before; ++i)
            window->ListEvent().AddItem(QStringLiteral("old %1").arg(i));
        engine->AddEvent(kSlot, QStringLiteral("Connected."));
        QListWidget* list = window->ListEventBox();
        ASSERT_EQ(list->count(), c.after);
        // A mirrored event selects the last line, unlike loading, which selects the
        // second-to-last.
        EXPECT_EQ(list->currentRow(), list->count() - 1);  // the newest line is selected
        EXPECT_TRUE(list->item(list->count() - 1)->text().endsWith(QStringLiteral("Connected.")));
        if (c.before >= 100) {
            EXPECT_EQ(list->item(0)->text(), QStringLiteral("old 100"));  // the oldest 100 went
        }
    }
    // A closed window hears nothing.
    window->Form_Unload();
    const int count = window->ListEventBox()->count();
    engine->AddEvent(kSlot, QStringLiteral("Disconnected."));
    EXPECT_EQ(window->ListEventBox()->count(), count);
}

}  // namespace

// ------------------------------------------------------------------ zoom, fit and drag

class ClientZoom : public ClientLooks {
protected:
    void SetUp() override
    {
        ClientLooks::SetUp();
        // ClientLooks' first activation already set the 320 by 240 client area all the numbers
        // below start from.
        ASSERT_EQ(window->clientSize(), QSize(320, 240));
    }
    bool fit() const { return window->tbr1()->Tools(QStringLiteral("ID_FitWindow"))->State() == 1; }
    // Mouse events go straight to the picture in its own coordinates, with the matching global
    // point, without the skin in between.
    void press(QPointF at, Qt::MouseButton b = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, at, window->Picture1()->mapToGlobal(at), b, b,
                      Qt::NoModifier);
        QApplication::sendEvent(window->Picture1(), &e);
    }
    // A move with held buttons given explicitly; NoButton makes a hover.
    void move(QPointF at, Qt::MouseButtons held = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseMove, at, window->Picture1()->mapToGlobal(at), Qt::NoButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(window->Picture1(), &e);
    }
    void release(QPointF at, Qt::MouseButton b = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, at, window->Picture1()->mapToGlobal(at), b,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window->Picture1(), &e);
    }
    Qt::CursorShape pointer() const { return window->Picture1()->cursor().shape(); }
};

TEST_F(ClientZoom, FactorsSizeFromTheNativePictureAndCentre)
{
    struct Case {
        const char* id;
        QSize native;
        QRectF placed;
    };
    // Placement is native size times factor, centred on 320 by 240: x1 on 160 by 120 sits at (320
    // - 160) / 2 = 80, (240 - 120) / 2 = 60; x1.5 on 322 by 241 gives 483 by 362 at (320 - 483) /
    // 2 = -81.5 and (240 - 362) / 2 = -61.
    const Case cases[] = {
        {"ID_x1", {160, 120}, {80, 60, 160, 120}},
        {"ID_x2", {320, 240}, {-160, -120, 640, 480}},
        {"ID_x1.5", {322, 241}, {-81.5, -61, 483, 362}},
        {"ID_x2.5", {320, 241}, {-240, -181, 800, 602}},
        {"ID_x4", {320, 240}, {-480, -360, 1280, 960}},
        {"ID_x3.5", {0, 0}, {160, 120, 0, 0}},  // no picture yet: size 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        cam().nativeWidth = c.native.width();
        cam().nativeHeight = c.native.height();
        // Cleared so the order check below sees only this pick's calls.
        cam().calls.clear();
        choose(c.id);
        EXPECT_FALSE(fit());
        EXPECT_EQ(window->placement(), c.placed);
        EXPECT_EQ(window->Picture1()->geometry(), PictureGeometry(c.placed));
        // The camera gets the placed size cut to whole pixels.
        EXPECT_EQ(cam().displayWidth(), int(c.placed.width()));
        EXPECT_EQ(cam().displayHeight(), int(c.placed.height()));
        // Height first, then width.
        EXPECT_LT(cam().IndexOf(ImageServer::Dispid::DisplayHeight),
                  cam().IndexOf(ImageServer::Dispid::DisplayWidth));
    }
    // Fit again: the client area, the camera told.
    choose("ID_FitWindow");
    EXPECT_TRUE(fit());
    EXPECT_EQ(window->placement(), QRectF(0, 0, 320, 240));
    EXPECT_EQ(cam().displayWidth(), 320);
    EXPECT_EQ(cam().displayHeight(), 240);
}

TEST_F(ClientZoom, ProtocolThreeZoomsFromTheViewerAndReattachesIt)
{
    gCam[kSlot].Protocol = 3;
    // The viewer's native size counts for protocol 3, not the camera's.
    viewer().nativeWidth = 352;
    viewer().nativeHeight = 241;
    viewer().calls.clear();
    choose("ID_x1.5");
    ASSERT_GE(viewer().IndexOf(WisViewer::Dispid::ZoomStep), 0);
    // The zoom step's arguments are checked as they stand for the x1.5 pick.
    EXPECT_EQ(viewer().calls[size_t(viewer().IndexOf(WisViewer::Dispid::ZoomStep))].args,
              (QVariantList{QStringLiteral("qzvm"), 12}));
    // The native size is read after the zoom step.
    EXPECT_LT(viewer().IndexOf(WisViewer::Dispid::ZoomStep),
              viewer().IndexOf(WisViewer::Dispid::SourceHeight));
    EXPECT_LT(viewer().IndexOf(WisViewer::Dispid::ZoomStep),
              viewer().IndexOf(WisViewer::Dispid::AttachWindow));
    // 352 by 1.5 is 528, and 241 by 1.5, 361.5, is placed as 362.
    EXPECT_EQ(cam().displayWidth(), 528);
    EXPECT_EQ(cam().displayHeight(), 362);
    EXPECT_EQ(viewer().attached, window->Picture1());
    EXPECT_EQ(viewer().attachedWidth, 528);
    EXPECT_EQ(viewer().attachedHeight, 362);

    viewer().calls.clear();
    choose("ID_FitWindow");
    EXPECT_EQ(viewer().Count(WisViewer::Dispid::ZoomStep), 0);
    // Fit makes no zoom step, only one new AttachWindow at the client width.
    EXPECT_EQ(viewer().Count(WisViewer::Dispid::AttachWindow), 1);
    EXPECT_EQ(viewer().attachedWidth, 320);
}

TEST_F(ClientZoom, AClickThatLeavesItsEntryUncheckedChangesNothing)
{
    cam().nativeWidth = 320;
    cam().nativeHeight = 240;
    choose("ID_x2");
    cam().calls.clear();
    Tool* x3 = window->tbr1()->Tools(QStringLiteral("ID_x3"));
    // The entry is left unchecked and its click emitted by hand, as when a click unchecks an entry
    // of the exclusive group.
    x3->setState(0);
    emit window->tbr1()->ToolClick(x3);
    // Still the x2 placement of 640 by 480 centred on 320 by 240.
    EXPECT_EQ(window->placement(), QRectF(-160, -120, 640, 480));
    EXPECT_TRUE(cam().calls.empty());
}

TEST_F(ClientZoom, ResizeRefitsInFitModeAndRecentresInZoomMode)
{
    cam().nativeWidth = 320;
    cam().nativeHeight = 240;
    choose("ID_x2");
    // 100 wider and 60 higher makes the client area 420 by 300.
    window->resize(window->size() + QSize(100, 60));
    EXPECT_EQ(window->clientSize(), QSize(420, 300));
    // Centred again: (420 - 640) / 2 = -110 and (300 - 480) / 2 = -90, at the same zoomed size.
    EXPECT_EQ(window->placement(), QRectF(-110, -90, 640, 480));
    EXPECT_EQ(cam().displayWidth(), 640);

    // The slot was shown elsewhere meanwhile (another display size): the
    // re-layout takes the zoom again instead of keeping a stale picture box.
    cam().setDisplayWidth(100);
    // Form_Resize must not take this stale size but apply the zoom again, back to 640 by 480.
    cam().setDisplayHeight(80);
    window->Form_Resize();
    EXPECT_EQ(window->placement(), QRectF(-110, -90, 640, 480));
    EXPECT_EQ(cam().displayWidth(), 640);
    EXPECT_FALSE(fit());
}

TEST_F(ClientZoom, DragPansWithinTheClientAreaAndShowsThePointers)
{
    cam().nativeWidth = 320;
    cam().nativeHeight = 240;
    choose("ID_x2");
    // Hovering a picture larger than the client area shows the hand pointer.
    move({10, 10}, Qt::NoButton);
    EXPECT_EQ(pointer(), Qt::PointingHandCursor);
    press({300, 200});
    EXPECT_TRUE(window->dragging());
    EXPECT_EQ(pointer(), Qt::SizeAllCursor);
    // The position is measured on the moving picture: 50 to the right of the grab point.
    move({350, 200});
    // 50 to the right moves the left edge from -160 to -110; the height does not move.
    EXPECT_EQ(window->placement(), QRectF(-110, -120, 640, 480));
    move({300 + 500, 200 + 500});  // far right and down: stops at the edges
    // Clamped so no gap opens: the left and top edges never pass 0.
    EXPECT_EQ(window->placement(), QRectF(0, 0, 640, 480));
    move({300 - 900, 200 - 900});  // far left and up
    // The other clamp is the client size minus the picture size: 320 - 640 = -320 and 240 - 480 =
    // -240.
    EXPECT_EQ(window->placement(), QRectF(-320, -240, 640, 480));
    release({0, 0});
    EXPECT_FALSE(window->dragging());
    EXPECT_EQ(pointer(), Qt::ArrowCursor);
    move({100, 100});  // no drag without a press
    // Without a press a move changes no placement.
    EXPECT_EQ(window->placement(), QRectF(-320, -240, 640, 480));
}

TEST_F(ClientZoom, AQuarterTurnedPictureZoomsAtItsTurnedSizeAndPans)
{
    cam().nativeWidth = 320;
    cam().nativeHeight = 240;
    gCam[kSlot].RotateAngle = 0;
    // The global and the camera fake both start at 0, so the first Rotate click gives 90.
    cam().setRotateAngle(0);
    choose("ID_x1");
    EXPECT_EQ(window->placement(), QRectF(0, 0, 320, 240));

    struct Step {
        int angle;
        QRectF placed;
    };
    // Each Rotate click turns the zoomed picture area with the picture.
    for (const Step& step : {Step{90, {40, -40, 240, 320}}, Step{180, {0, 0, 320, 240}},
                             Step{270, {40, -40, 240, 320}}}) {
        mouse->click(QStringLiteral("Rotate"));
        ASSERT_EQ(cam().rotateAngle(), step.angle);
        EXPECT_EQ(window->placement(), step.placed) << step.angle;
        EXPECT_EQ(QSize(cam().displayWidth(), cam().displayHeight()), step.placed.size().toSize())
            << step.angle;
    }
    // Higher than the window, not wider: it pans up and down only.
    press({100, 100});
    ASSERT_TRUE(window->dragging());
    move({100 + 400, 100 + 400});
    // Width 240 is less than 320, so x stays 40 and only y moves, clamped between 240 - 320 = -80
    // and 0.
    EXPECT_EQ(window->placement(), QRectF(40, 0, 240, 320));
    move({100 - 400, 100 - 400});
    EXPECT_EQ(window->placement(), QRectF(40, -80, 240, 320));
    release({0, 0});
    // A larger factor stays turned; a resize keeps it.
    choose("ID_x2");
    // x2 on the turned picture gives 480 by 640 at (320 - 480) / 2 = -80 and (240 - 640) / 2 =
    // -200.
    EXPECT_EQ(window->placement(), QRectF(-80, -200, 480, 640));
    window->Form_Resize();
    EXPECT_EQ(window->placement(), QRectF(-80, -200, 480, 640));
    // Fitted, the picture area is the client area again (the picture keeps
    // its shape inside it).
    choose("ID_FitWindow");
    EXPECT_EQ(window->placement(), QRectF(0, 0, 320, 240));
}

TEST_F(ClientZoom, NoDragForASmallPictureInFitModeOrWithTheRightButton)
{
    cam().nativeWidth = 320;
    cam().nativeHeight = 120;  // x2: wider and exactly as high
    choose("ID_x2");
    // The right button never starts a drag.
    press({10, 10}, Qt::RightButton);
    EXPECT_FALSE(window->dragging());
    press({10, 10});
    ASSERT_TRUE(window->dragging());
    move({60, 80});  // pans horizontally only
    // 50 to the right from -160 gives -110; the picture is exactly as high as the client area, so
    // y stays 0.
    EXPECT_EQ(window->placement(), QRectF(-110, 0, 640, 240));
    release({60, 80});

    cam().nativeWidth = 160;
    cam().nativeHeight = 120;
    // x1 on 160 by 120 fits inside the client area: nothing to pan.
    choose("ID_x1");
    press({10, 10});
    EXPECT_FALSE(window->dragging());
    move({10, 10}, Qt::NoButton);
    // A picture that cannot be dragged shows the arrow, not the hand.
    EXPECT_EQ(pointer(), Qt::ArrowCursor);

    choose("ID_FitWindow");
    // In fit mode the picture is the client area, so there is no drag either.
    press({10, 10});
    EXPECT_FALSE(window->dragging());
}

// ------------------------------------------------------------------ colour panel

class ClientColour : public ClientLooks {
protected:
    void SetUp() override
    {
        ClientLooks::SetUp();
        // The bars send nothing before the first activation, so the tests need it done.
        ASSERT_FALSE(window->m_bFirst);
        gCam[kSlot].MacAddress = QStringLiteral("0.1.2.3.4.5");
        // The fourth to sixth values fill bars 0 to 2 and the seventh is the light frequency, as
        // the checks below show.
        cam().imageConfigValue = ImageConfig{2, 3, 25, 70, 64, 40, 1};
        cam().calls.clear();
        // Calls and waits from the setup are dropped, so each test counts from zero.
        ui.waits.clear();
    }
    void openPanel()
    {
        // ShowColorCtl_Fun acts on this flag: set it opens the panel, clear it closes the panel.
        window->m_bColorCtlVisible = true;
        window->ShowColorCtl_Fun();
    }
    QScrollBar* bar(int b) const { return window->picImage()->bar(b); }
};

TEST_F(ClientColour, OpeningReadsTheSettingsAndFillsTheBarsWithoutSending)
{
    for (int protocol : {0, 1, 2}) {
        SCOPED_TRACE(protocol);
        gCam[kSlot].Protocol = protocol;
        cam().calls.clear();
        ui.waits.clear();
        openPanel();
        // Only protocol 0 hands the MAC address to the camera, and it does so before reading the
        // settings.
        EXPECT_EQ(cam().Count(ImageServer::Dispid::MacAddress), protocol == 0 ? 1 : 0);
        if (protocol == 0) {
            EXPECT_EQ(cam().macAddressValue, QStringLiteral("0.1.2.3.4.5"));
            EXPECT_LT(cam().IndexOf(ImageServer::Dispid::MacAddress),
                      cam().IndexOf(ImageServer::Dispid::GetImageConfig));
        }
        EXPECT_EQ(cam().Count(ImageServer::Dispid::GetImageConfig), 1);
        EXPECT_EQ(cam().Count(ImageServer::Dispid::SetImageConfig), 0);
        EXPECT_TRUE(window->m_bColorCtlVisible);
        EXPECT_TRUE(window->picImage()->isVisible());
        EXPECT_EQ(el(kColorCtl).picture(), CellLook(kColorCtl, 2));
        EXPECT_EQ(bar(0)->value(), 70);
        EXPECT_EQ(bar(1)->value(), 64);
        EXPECT_EQ(bar(2)->value(), 40);
        // Each value label shows its bar's value after one space.
        EXPECT_EQ(window->label(3)->Caption(), QStringLiteral(" 70"));
        EXPECT_EQ(window->label(4)->Caption(), QStringLiteral(" 64"));
        EXPECT_EQ(window->label(5)->Caption(), QStringLiteral(" 40"));
        EXPECT_EQ(window->iLightfreq, 1);
        // Opening pauses once for 1000 ms, with no busy state left behind and no message.
        EXPECT_EQ(ui.waits, std::vector<int>{1000});
        EXPECT_EQ(ui.busyDepth, 0);
        EXPECT_TRUE(ui.messages.empty());
        // Closing: closed look, hidden, the same wait.
        window->m_bColorCtlVisible = false;
        window->ShowColorCtl_Fun();
        EXPECT_FALSE(window->picImage()->isVisible());
        EXPECT_EQ(el(kColorCtl).picture(), CellLook(kColorCtl, 1));
        EXPECT_EQ(ui.waits, (std::vector<int>{1000, 1000}));
    }
}

TEST_F(ClientColour, NoMacAddressOrAFailedReadLeavesThePanelClosedWithTheMessage)
{
    // Protocol 0 without a MAC address: message, nothing asked, no wait, look kept.
    gCam[kSlot].MacAddress.clear();
    el(kColorCtl).setStatePicture(kUntouched);
    openPanel();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              QStringLiteral("The image settings of camera %1 (Front door) cannot be read: its "
                             "MAC address is not known; search for the camera and add it again.")
                  .arg(kSlot));
    EXPECT_EQ(ui.messages[0].title, gAppTitle);
    // Over this camera's window, whichever window is active.
    ASSERT_EQ(ui.boxOwners.size(), 1u);
    ASSERT_NE(ui.boxOwners[0], nullptr);
    // The box's owner is this camera's window, whichever window is active.
    EXPECT_EQ(ui.boxOwners[0]->window(), window.get());
    EXPECT_FALSE(window->m_bColorCtlVisible);
    EXPECT_TRUE(cam().calls.empty());
    EXPECT_TRUE(ui.waits.empty());
    EXPECT_EQ(el(kColorCtl).picture(), kUntouched);

    // The camera refuses the read: hover look, hidden, message, then the wait.
    gCam[kSlot].MacAddress = QStringLiteral("0.1.2.3.4.5");
    // A read that returns 0 counts as refused.
    cam().imageConfigResult = 0;
    openPanel();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text,
              QStringLiteral("The image settings of camera %1 (Front door) cannot be read: the "
                             "camera refused or did not answer in time.")
                  .arg(kSlot));
    EXPECT_EQ(ui.boxOwners.back()->window(), window.get());
    EXPECT_FALSE(window->m_bColorCtlVisible);
    EXPECT_FALSE(window->picImage()->isVisible());
    EXPECT_EQ(el(kColorCtl).picture(), CellLook(kColorCtl, 4));
    EXPECT_EQ(cam().Count(ImageServer::Dispid::SetImageConfig), 0);
    // The refused read still makes the 1000 ms pause, after the message; the first part made none.
    EXPECT_EQ(ui.waits, std::vector<int>{1000});
    EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(ClientColour, ABarChangeSendsAllSevenWaitsThenRestartsTheStream)
{
    gCam[kSlot].Protocol = 0;
    gCam[kSlot].Enable = true;
    openPanel();
    // The stream is running, so the send must stop and restart it.
    cam().start();  // the stream runs
    cam().calls.clear();

    std::vector<std::pair<int, int>> stopsAtSleep;  // (ms, stops so far)
    // Notes each wait's length and how many Stop calls came before it.
    ui.onWait = [&](int ms) {
        stopsAtSleep.emplace_back(ms, cam().Count(ImageServer::Dispid::Stop));
    };
    bar(0)->setValue(90);
    // The value shows at once; it is sent once the bars have been still for a moment.
    EXPECT_EQ(window->label(3)->Caption(), QStringLiteral(" 90"));
    EXPECT_EQ(cam().Count(ImageServer::Dispid::SetImageConfig), 0);
    // The send comes only after the bars settle, within ten seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cam().Count(ImageServer::Dispid::SetImageConfig) == 1; }, 10000));
    EXPECT_EQ(cam().Args(ImageServer::Dispid::SetImageConfig),
              (QVariantList{2, 3, 25, 90, 64, 40, 1}));
    EXPECT_EQ(window->label(3)->Caption(), QStringLiteral(" 90"));
    ASSERT_FALSE(stopsAtSleep.empty());
    EXPECT_EQ(stopsAtSleep[0], std::make_pair(2000, 0));  // the wait comes before the restart
    EXPECT_EQ(cam().Count(ImageServer::Dispid::Stop), 1);
    EXPECT_EQ(cam().Count(ImageServer::Dispid::Start), 1);
    // The settings are sent before the stream is stopped.
    EXPECT_LT(cam().IndexOf(ImageServer::Dispid::SetImageConfig),
              cam().IndexOf(ImageServer::Dispid::Stop));
    EXPECT_EQ(ui.busyDepth, 0);
    ui.onWait = nullptr;

    // The hue bar sends the brightness just set along.
    bar(2)->setValue(10);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cam().Count(ImageServer::Dispid::SetImageConfig) == 2; }, 10000));
    EXPECT_EQ(cam().Args(ImageServer::Dispid::SetImageConfig),
              (QVariantList{2, 3, 25, 90, 64, 10, 1}));
}

// A camera that does not take the settings (it refuses, or answers after the
// request's time): a box over its window names it, and the bars show what
// it holds again; nothing restarts. The next send that works is sent whole.
TEST_F(ClientColour, ASendTheCameraDoesNotTakeIsSaidAndTheBarsGoBack)
{
    gCam[kSlot].Protocol = 0;
    openPanel();
    ASSERT_EQ(bar(0)->value(), 70);
    cam().calls.clear();
    // A set that returns 0 counts as not taken.
    cam().setImageConfigResult = 0;

    bar(0)->setValue(72);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cam().Count(ImageServer::Dispid::SetImageConfig) == 1; }, 10000));
    EXPECT_EQ(cam().Args(ImageServer::Dispid::SetImageConfig),
              (QVariantList{2, 3, 25, 72, 64, 40, 1}));
    // The bar, its label and iBrightness go back to 70, what the camera holds.
    EXPECT_EQ(bar(0)->value(), 70);  // the camera's value again
    EXPECT_EQ(window->label(3)->Caption(), QStringLiteral(" 70"));
    EXPECT_EQ(window->iBrightness, 70);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              QStringLiteral("Camera %1 (Front door) did not take the new image settings: the "
                             "camera refused or did not answer in time. The bars show the "
                             "camera's settings again.")
                  .arg(kSlot));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(ui.boxOwners.back()->window(), window.get());
    // A send not taken restarts nothing.
    EXPECT_EQ(cam().Count(ImageServer::Dispid::Stop), 0);
    EXPECT_EQ(ui.busyDepth, 0);

    // Going back sends nothing: the next send is the operator's next change.
    cam().setImageConfigResult = ImageServer::kTrue;
    bar(1)->setValue(80);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cam().Count(ImageServer::Dispid::SetImageConfig) == 2; }, 10000));
    // The failed 72 is not kept: the next send carries the camera's 70 with the new 80.
    EXPECT_EQ(cam().Args(ImageServer::Dispid::SetImageConfig),
              (QVariantList{2, 3, 25, 70, 80, 40, 1}));
    EXPECT_EQ(bar(1)->value(), 80);
    // No new message for a send that works.
    EXPECT_EQ(ui.messages.size(), 1u);
}

// The window of slot 1 draws the opened panel, with the values it read,
// before its pause; the other windows draw it when the pause is over. None
// lets other events run meanwhile.
TEST_F(ClientWindowTest, OnlyTheFirstWindowDrawsTheOpenedColourPanelBeforeThePause)
{
    for (int n = 1; n <= kSlotCount; ++n) {
        SCOPED_TRACE(n);
        CamInfo& cam = gCam[n];
        cam.Assign = true;
        cam.Enable = true;
        // Protocol 1 opens the panel without a MAC address read.
        cam.Protocol = 1;
        cam.ServerName = QStringLiteral("Camera %1").arg(n);
        // Each slot's camera fake answers the read with the same settings.
        controls.cams[n]->imageConfigValue = ImageConfig{2, 3, 25, 70, 64, 40, 1};
        open(n);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Paints from showing the window are done before the counters start.
        QCoreApplication::processEvents();
        PaintCounter panel(window->picImage());
        PaintCounter value(window->label(3));
        std::vector<std::pair<int, int>> paintsAtPause;  // (panel, brightness value)
        QString valueAtPause;
        // At the pause, notes the paints so far and the brightness label's text.
        ui.onWait = [&](int ms) {
            paintsAtPause.emplace_back(panel.paints, value.paints);
            valueAtPause = window->label(3)->Caption();
            EXPECT_EQ(ms, 1000);
        };
        window->m_bColorCtlVisible = true;
        window->ShowColorCtl_Fun();
        ui.onWait = nullptr;
        ASSERT_TRUE(window->m_bColorCtlVisible);
        ASSERT_EQ(paintsAtPause.size(), 1u);
        // Only slot 1's window has drawn the panel and its value by the pause.
        EXPECT_EQ(paintsAtPause[0].first > 0, n == 1);
        EXPECT_EQ(paintsAtPause[0].second > 0, n == 1);
        // Every window has the read value in its label by then, drawn or not.
        EXPECT_EQ(valueAtPause, QStringLiteral(" 70"));
        // Once events run again every window has drawn it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel.paints > 0 && value.paints > 0; }, 2000));
        window.reset();
        // Cleared so the fake engine windows never hand out the destroyed window.
        engineWindows.window = nullptr;
    }
}

// Timers and camera events go on while a send waits for the camera: a change
// that settles meanwhile and the engine closing the panel (as for a slot that
// stopped) are done after the send, never inside it.
TEST_F(ClientColour, WhatComesDuringASendsWaitIsDoneAfterIt)
{
    gCam[kSlot].Protocol = 0;
    openPanel();
    cam().calls.clear();
    int sendsDuringWait = -1;
    bool hiddenDuringWait = true;
    bool first = true;
    ui.onWait = [&](int ms) {
        // Acts only in the first 2000 ms wait, the pause of the first send; later waits pass
        // through.
        if (ms != 2000 || !first)
            return;
        first = false;
        // A change and a close that arrive during the send's pause.
        bar(0)->setValue(95);
        window->m_bColorCtlVisible = false;
        window->ShowColorCtl_Fun();
        // Long enough for the change to settle; a slower machine can only
        // let it settle after the wait, which the checks also accept.
        QTest::qWait(1000);
        sendsDuringWait = cam().Count(ImageServer::Dispid::SetImageConfig);
        hiddenDuringWait = !window->picImage()->isVisible();
    };
    bar(0)->setValue(90);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cam().Count(ImageServer::Dispid::SetImageConfig) == 2; }, 10000));
    ui.onWait = nullptr;
    // Inside the pause only the first send happened and the panel was still shown.
    EXPECT_EQ(sendsDuringWait, 1);
    EXPECT_FALSE(hiddenDuringWait);
    // The change made during the pause is sent afterwards, as a second send.
    EXPECT_EQ(cam().Args(ImageServer::Dispid::SetImageConfig),
              (QVariantList{2, 3, 25, 95, 64, 40, 1}));
    EXPECT_FALSE(window->picImage()->isVisible());
    EXPECT_FALSE(window->m_bColorCtlVisible);
    EXPECT_EQ(ui.busyDepth, 0);
}

// Each window's colour procedures are its own. While slot 2's send waits
// for its camera (a pause, then a restart that polls its longest), slot 1's
// panel opens and ends its pause at once, and slot 2's colour button
// refuses. Slot 2's window going in the middle of the restart starts its
// stream again and gives the pointer back.
TEST_F(ClientWindowTest, AWindowsColourProceduresWaitForNoOtherWindow)
{
    // Waits really wait here, so both windows' procedures overlap in time.
    RealTimeUi realTime;  // the procedures really wait
    constexpr int kHangBoundMs = 30000;
    for (int n : {1, 2}) {
        CamInfo& c = gCam[n];
        c.Assign = true;
        c.Enable = true;
        c.Protocol = 0;
        // Different MAC addresses for the two slots, so each slot's calls are its own.
        c.MacAddress = QStringLiteral("0.1.2.3.4.%1").arg(n);
        controls.cams[n]->imageConfigValue = ImageConfig{2, 3, 25, 70, 64, 40, 1};
    }
    FakeImageServer& cam2 = *controls.cams[2];
    cam2.stopLatencyPolls = -1;  // never reports "stopped"
    cam2.start();
    open(2);
    // Slot 1's window is not registered with the fake engine windows; only slot 2's is.
    std::unique_ptr<frmClient> window1 = make(1);
    window1->Form_Load();
    window->show();
    window1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window1.get()));
    ASSERT_FALSE(window->m_bFirst || window1->m_bFirst);
    SkinMouse mouse1(window1->SkinForm1());

    // Slot 2: the panel opened, a change settles and is sent.
    mouse->click(QStringLiteral("ColorCtl"));
    ASSERT_TRUE(window->m_bColorCtlVisible);
    // Waits for slot 2's opening pause to end before changing a bar.
    ASSERT_TRUE(WaitUntil([&] { return !window->ColourBusy(); }, kHangBoundMs));
    window->picImage()->bar(ColourPanel::kBrightness)->setValue(90);
    ASSERT_TRUE(WaitUntil([&] { return cam2.Count(ImageServer::Dispid::SetImageConfig) == 1; },
                          kHangBoundMs));
    // Slot 2's send is under way, waiting on its camera.
    ASSERT_TRUE(window->ColourBusy());

    // Slot 1's panel opens at once and its pause ends while slot 2's send still waits.
    mouse1.click(QStringLiteral("ColorCtl"));
    EXPECT_TRUE(window1->m_bColorCtlVisible);
    // Slot 1 starts its own opening pause while slot 2 is busy.
    EXPECT_TRUE(window1->ColourBusy());
    ASSERT_TRUE(WaitUntil([&] { return !window1->ColourBusy(); }, kHangBoundMs));
    EXPECT_TRUE(window->ColourBusy());
    // Slot 2's colour button refuses while its send runs: nothing changes, nothing is kept.
    mouse->click(QStringLiteral("ColorCtl"));
    EXPECT_TRUE(window->m_bColorCtlVisible);
    EXPECT_TRUE(window->picImage()->isVisible());

    // Into the restart's polls: the stream is stopped. The window goes.
    ASSERT_TRUE(
        WaitUntil([&] { return cam2.Count(ImageServer::Dispid::Stop) == 1; }, kHangBoundMs));
    EXPECT_EQ(cam2.Count(ImageServer::Dispid::Start), 1);  // the test's own
    // Destroying slot 2's window in mid restart starts its stream again and leaves no busy state.
    window.reset();
    engineWindows.window = nullptr;
    EXPECT_EQ(cam2.Count(ImageServer::Dispid::Start), 2);  // the test's own, and again
    EXPECT_TRUE(cam2.running);
    EXPECT_EQ(realTime.busyDepth, 0);
    EXPECT_EQ(cam2.Count(ImageServer::Dispid::SetImageConfig), 1);
    window1.reset();
    // The fixture's fake UI is set as the UI services again before the fixture tears down.
    SetUiServices(&ui);
}

TEST_F(ClientColour, BarsSendNothingBeforeTheFirstActivationOrWhileFilled)
{
    openPanel();
    cam().calls.clear();
    // Before the first activation a bar change sends nothing.
    window->m_bFirst = true;
    bar(1)->setValue(100);
    window->m_bFirst = false;
    // m_bDonotSet, set while the bars are filled, stops any send too.
    window->m_bDonotSet = true;
    bar(1)->setValue(101);
    window->m_bDonotSet = false;
    EXPECT_EQ(cam().Count(ImageServer::Dispid::SetImageConfig), 0);
    // Neither change reaches iContrast, which keeps the read value 64.
    EXPECT_EQ(window->iContrast, 64);
}

// ------------------------------------------------------------------ keyboard

class ClientKeys : public ClientColour {
protected:
    void SetUp() override
    {
        ClientColour::SetUp();
        // Keys reach the window only while it is active.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        keys = std::make_unique<SkinKeys>(window->SkinForm1());
    }
    // Tab until `target` has the focus; false when it never gets it.
    bool tabToWidget(QWidget* target)
    {
        // At most 40 Tabs, so a widget outside the cycle fails instead of looping forever.
        for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
            keys->click(Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    }
    std::unique_ptr<SkinKeys> keys;
};

TEST_F(ClientKeys, TabPassesOverTheButtonsGreyedForTheSlot)
{
    // These five are in every cycle; the slot buttons follow in table order.
    const QStringList always{"Min", "Max", "Close", "OnTop", "WakeUp"};
    struct Case {
        const char* what;
        CamState state;
        QStringList slotButtons;
    };
    // A slot button drops out of the cycle when RecordGrayBTN gives it cell 5 or 6: idle protocol
    // 0 drops Audio (6), recording drops ColorCtl and Rotate (5), protocol 3 drops both but keeps
    // Audio (3).
    const Case cases[] = {
        {"idle", {}, {"ColorCtl", "Event", "Snapshot", "Rotate", "Zoom"}},
        {"recording mode", {.rm = 1}, {"Event", "Snapshot", "Zoom"}},
        {"protocol 3", {.protocol = 3}, {"Event", "Snapshot", "Zoom", "Audio"}},
        {"protocol 4", {.protocol = 4}, {"Event", "Snapshot", "Rotate", "Zoom", "Audio"}},
        {"protocol 4 recording", {.rm = 3, .protocol = 4}, {"Event", "Snapshot", "Zoom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apply(c.state);
        // The greying decides which buttons Tab visits, so it runs after each state change.
        window->RecordGrayBTN();
        EXPECT_EQ(keys->tabCycle(), always + c.slotButtons);
    }
}

TEST_F(ClientKeys, EnterAndSpaceOnAButtonDoWhatItsClickDoes)
{
    ASSERT_TRUE(keys->tabTo(QStringLiteral("Event")));
    // Return on Event opens the list as a click does; Space then closes it.
    keys->click(Qt::Key_Return);
    EXPECT_TRUE(window->m_bListVisible);
    EXPECT_TRUE(window->frameList()->isVisible());
    keys->click(Qt::Key_Space);
    EXPECT_FALSE(window->m_bListVisible);
    EXPECT_FALSE(window->frameList()->isVisible());

    ASSERT_TRUE(keys->tabTo(QStringLiteral("Rotate")));
    keys->click(Qt::Key_Space);
    // Space on Rotate turns the picture 90 degrees, in the global and on the camera.
    EXPECT_EQ(gCam[kSlot].RotateAngle, 90);
    EXPECT_EQ(cam().rotateAngle(), 90);
}

TEST_F(ClientKeys, ArrowsStepAFocusedColourBarAndSendWhatADragToThatValueSends)
{
    gCam[kSlot].Protocol = 0;
    openPanel();
    // Bar 0 is reached after the window's buttons in the Tab cycle.
    ASSERT_TRUE(tabToWidget(bar(0)));  // after the window's buttons
    EXPECT_EQ(keys->marked(), QStringLiteral("-"));
    // Focused, the bar is framed in the skin's focus colour.
    EXPECT_EQ(bar(0)->grab().toImage().pixelColor(bar(0)->width() / 2, 0),
              QColor::fromRgb(kSkinFocusColour));
    EXPECT_NE(bar(1)->grab().toImage().pixelColor(bar(1)->width() / 2, 0),
              QColor::fromRgb(kSkinFocusColour));

    struct Sent {
        int value;
        QVariantList config;
        int stops, starts;
        std::vector<int> waits;
    };
    // What reaches the camera once the bar settles after `change`.
    auto sent = [&](const std::function<void()>& change) {
        cam().calls.clear();
        ui.waits.clear();
        change();
        EXPECT_EQ(cam().Count(ImageServer::Dispid::SetImageConfig), 0) << "sent before it settled";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return cam().Count(ImageServer::Dispid::SetImageConfig) > 0; }, 10000));
        return Sent{bar(0)->value(), cam().Args(ImageServer::Dispid::SetImageConfig),
                    cam().Count(ImageServer::Dispid::Stop), cam().Count(ImageServer::Dispid::Start),
                    ui.waits};
    };
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Right, 1}, {Qt::Key_Left, -1}, {Qt::Key_Up, 1}, {Qt::Key_Down, -1}};
    for (const auto& [key, step] : steps) {
        SCOPED_TRACE(key);
        const int from = bar(0)->value();
        // The key path first, from the bar's current value.
        const Sent byKey = sent([&] { keys->click(key); });
        // The same change by a drag, from the same place.
        window->m_bDonotSet = true;
        bar(0)->setValue(from);
        window->m_bDonotSet = false;
        // The same one-step change as a drag: slider down, new position, slider released.
        const Sent byDrag = sent([&] {
            bar(0)->setSliderDown(true);
            bar(0)->setSliderPosition(from + step);
            bar(0)->setSliderDown(false);
        });
        EXPECT_EQ(byKey.value, from + step);
        EXPECT_EQ(byKey.config, (QVariantList{2, 3, 25, from + step, 64, 40, 1}));
        EXPECT_EQ(byKey.config, byDrag.config);
        EXPECT_EQ(byKey.value, byDrag.value);
        // Each send stops and starts the stream once, the same for key and drag.
        EXPECT_EQ(byKey.stops, 1);
        EXPECT_EQ(byKey.starts, 1);
        EXPECT_EQ(byKey.stops, byDrag.stops);
        EXPECT_EQ(byKey.starts, byDrag.starts);
        EXPECT_EQ(byKey.waits, byDrag.waits);
        // The four steps go 70, 71, 70, 71, 70, so the run below starts at 70.
        EXPECT_EQ(window->label(3)->Caption(), ColourValueText(from + step));
    }
    // Twenty presses and a held key: the bar and its value follow each step,
    // and the camera gets the value they settled on, once, with one wait.
    const Sent run = sent([&] {
        for (int i = 1; i <= 20; ++i) {
            keys->click(Qt::Key_Right);
            // Each press moves the label at once: 70 plus i.
            EXPECT_EQ(window->label(3)->Caption(), ColourValueText(70 + i));
        }
        // A first press and two repeats of a held key make three more steps, 90 to 93.
        keys->press(Qt::Key_Right);
        keys->press(Qt::Key_Right, true);
        keys->press(Qt::Key_Right, true);
        keys->release(Qt::Key_Right);
        EXPECT_EQ(window->label(3)->Caption(), ColourValueText(93));
    });
    EXPECT_EQ(run.value, 93);
    EXPECT_EQ(run.config, (QVariantList{2, 3, 25, 93, 64, 40, 1}));
    // The settled 93 goes to the camera once, with one 2000 ms wait.
    EXPECT_EQ(cam().Count(ImageServer::Dispid::SetImageConfig), 1);
    EXPECT_EQ(std::count(run.waits.begin(), run.waits.end(), 2000), 1);

    // Tab goes on to the next bar, and round to the window's buttons.
    keys->click(Qt::Key_Tab);
    // Tab goes from bar 0 to bar 1, and further Tabs get back to the window's buttons, marking Min
    // first.
    EXPECT_EQ(QApplication::focusWidget(), bar(1));
    ASSERT_TRUE(tabToWidget(window->SkinForm1()));
    EXPECT_EQ(keys->marked(), QStringLiteral("Min"));
}
