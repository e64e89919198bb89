// The combined window in place of the four single-camera windows and back,
// where the single windows go on the screen, and starting and ending the
// scan tour.
#include "panel_commands_fixture.h"
#include "support/camsim_process.h"

#include <QGuiApplication>
#include <QScreen>
#include <functional>
#include <initializer_list>

namespace {

class PanelDisplayTest : public PanelCommandsFixture {
protected:
    void SetUp() override
    {
        PanelCommandsFixture::SetUp();
        windows().Register(kCombineWindowName, [this] { return new JournalCombine(journal); });
        windows().Register(kScanWindowName,
                           [this] { return new FakeModalDialog(journal, kScanWindowName); });
    }
};

TEST_F(PanelDisplayTest, QuadrantsHalveTheScreenRoundingHalvesToEven)
{
    struct Case {
        QRect screen;
        double scale;
        QPoint origins[4];
    };
    const Case cases[] = {
        {QRect(0, 0, 1024, 768), 15, {{0, 0}, {7680, 0}, {0, 5760}, {7680, 5760}}},
        {QRect(0, 0, 1023, 768), 15, {{0, 0}, {7672, 0}, {0, 5760}, {7672, 5760}}},
        {QRect(0, 0, 1024, 768), 1, {{0, 0}, {512, 0}, {0, 384}, {512, 384}}},
        {QRect(0, 0, 1023, 767), 1, {{0, 0}, {512, 0}, {0, 384}, {512, 384}}},
        {QRect(0, 0, 1025, 769), 1, {{0, 0}, {512, 0}, {0, 384}, {512, 384}}},
    };
    for (const Case& c : cases)
        for (int slot = 1; slot <= 4; ++slot)
            EXPECT_EQ(frmController::QuadrantOrigin(c.screen, slot, c.scale), c.origins[slot - 1])
                << c.screen.width() << " x " << c.scale << " slot " << slot;
}

TEST_F(PanelDisplayTest, CombineReplacesTheFourWindowsAndBringsBackTheRunningOnes)
{
    AssignSlot(1, 0, true);
    AssignSlot(2, 0, false);  // assigned, stopped: no window afterwards
    AssignSlot(4, 0, true);
    gCam[3].Enable = true;  // running but not assigned: no window either
    Open();
    for (int n = 1; n <= 4; ++n)
        windows().Get(ClientWindowName(n));
    journal.Clear();

    panel->Combine_Fun();
    EXPECT_EQ(gCombineMode, 1);
    EXPECT_EQ(Calls(), (QStringList{"client1.Unload", "client2.Unload", "client3.Unload",
                                    "client4.Unload", "combine.Load", "combine.shown"}));
    EXPECT_EQ(CellOf(frmController::kRowCombine), 2);

    journal.Clear();
    panel->Combine_Fun();
    EXPECT_EQ(gCombineMode, 0);
    EXPECT_EQ(CellOf(frmController::kRowCombine), 4);
    EXPECT_FALSE(gWinOpen[kWinOpenCombine]);
    EXPECT_EQ(journal.With(QStringLiteral("client")),
              (QStringList{"client1.Load", "client1.ShowModeless", "client4.Load",
                           "client4.ShowModeless"}));
    // Both stood at the screen's corner, over the panel: they come back
    // there as near as they can without covering it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (int n : {1, 4}) {
        EXPECT_EQ(clients[n]->pos(),
                  frmController::ClearOfPanel(panel->frameGeometry(), clients[n]->frameSize(),
                                              screen, QPoint(0, 0)))
            << n;
        EXPECT_FALSE(clients[n]->frameGeometry().intersects(panel->frameGeometry())) << n;
    }
}

TEST_F(PanelDisplayTest, AWindowKeepsClearOfThePanelOnTheFirstSideWithRoom)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize window(400, 300);
    struct Case {
        const char* name;
        QRect panel;
        QPoint wanted;
        QPoint placed;
    };
    const Case cases[] = {
        {"clear already: stays", QRect(0, 0, 520, 380), QPoint(960, 540), QPoint(960, 540)},
        {"over the panel: to its right", QRect(0, 0, 520, 380), QPoint(0, 0), QPoint(528, 0)},
        {"panel at the right edge: to its left", QRect(1400, 100, 520, 380), QPoint(1500, 100),
         QPoint(992, 100)},
        {"kept on the screen", QRect(0, 0, 520, 380), QPoint(1800, 1000), QPoint(1520, 780)},
        {"no room at the sides: below", QRect(300, 0, 1320, 380), QPoint(400, 50),
         QPoint(400, 388)},
        {"no room anywhere: where it covers the least", QRect(100, 100, 1720, 880),
         QPoint(200, 200), QPoint(200, 780)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint placed = frmController::ClearOfPanel(c.panel, window, screen, c.wanted);
        EXPECT_EQ(placed, c.placed);
        EXPECT_TRUE(screen.contains(QRect(placed, window)));
    }
}

// "All four" on and off: no window covers the panel, and the windows come
// back where the operator had them (the combined window too, the next time).
TEST_F(PanelDisplayTest, AllFourOnAndOffLeavesThePanelUncoveredAndWindowsWhereTheyWere)
{
    // Windows small enough for the room beside the panel on the test's
    // screen, each time they are made.
    const QSize small(120, 90);
    for (int n = 1; n <= kSlotCount; ++n)
        windows().Register(
            ClientWindowName(n),
            [this, n, small] {
                auto* window = new PanelTestClient(journal, n);
                window->resize(small);
                clients[static_cast<size_t>(n)] = window;
                return window;
            },
            CloseUnloads::Yes);
    windows().Register(kCombineWindowName, [this] {
        auto* combine = new JournalCombine(journal);
        combine->resize(200, 150);
        return combine;
    });
    for (int n = 1; n <= 4; ++n)
        AssignSlot(n, 0, true);
    Open();
    panel->move(0, 0);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QList<QPoint> places;
    for (int n = 1; n <= 4; ++n) {
        QWidget* w = windows().Get<QWidget>(ClientWindowName(n));
        ASSERT_NE(w, nullptr);
        // Below the panel, where the operator put them.
        places << QPoint(20 * n, panel->frameGeometry().bottom() + 20 + 10 * n);
        ASSERT_TRUE(screen.contains(QRect(places.last(), w->frameSize())))
            << w->width() << " x " << w->height();
        w->move(places.last());
        w->show();
    }
    const auto uncovered = [&](const QWidget* w) {
        return !w->frameGeometry().intersects(panel->frameGeometry());
    };

    panel->Combine_Fun();
    auto* combine = windows().IfLoaded<QWidget>(kCombineWindowName);
    ASSERT_NE(combine, nullptr);
    EXPECT_TRUE(combine->isVisible());
    EXPECT_TRUE(uncovered(combine)) << combine->frameGeometry().x();

    combine->move(combine->pos() + QPoint(5, 7));  // the operator moves it
    const QPoint combinePlace = combine->pos();
    panel->Combine_Fun();
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        QWidget* w = windows().IfLoaded<QWidget>(ClientWindowName(n));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->pos(), places[n - 1]);
        EXPECT_TRUE(uncovered(w));
    }

    panel->Combine_Fun();
    combine = windows().IfLoaded<QWidget>(kCombineWindowName);
    ASSERT_NE(combine, nullptr);
    EXPECT_EQ(combine->pos(), combinePlace);
    EXPECT_TRUE(screen.intersects(combine->frameGeometry()));
}

TEST_F(PanelDisplayTest, CombineDuringTheTourEndsItForTheCombinedWindow)
{
    AssignSlot(1, 0, true);
    AssignSlot(2, 0, true);
    gCam[1].PT = true;
    Open();
    gScanMode = true;
    panel->RefreshPTPanel();
    ASSERT_EQ(CellOf(frmController::kRowPtFirst), 0);
    panel->Combine_Fun();
    EXPECT_FALSE(gScanMode);
    EXPECT_EQ(gCombineMode, 1);
    EXPECT_EQ(CellOf(frmController::kRowScan), 1);
    EXPECT_EQ(CellOf(frmController::kRowCombine), 2);
    const QStringList calls = Calls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first(), QStringLiteral("engine.ScanModeToCombineMode"));
    EXPECT_TRUE(calls.contains(QStringLiteral("combine.shown")));
    // The pan/tilt pad follows the slot again.
    EXPECT_EQ(CellOf(frmController::kRowPtFirst), 1);
}

TEST_F(PanelDisplayTest, ScanStartsWithTwoRunningCamerasAndAlwaysEnds)
{
    struct Case {
        const char* name;
        int running;
        bool scanning;
        int combine;
        QStringList calls;
        bool scanAfter;
        int scanCell;     // -1: the look is left alone
        int combineCell;  // -1: the look is left alone
    };
    const Case cases[] = {
        {"one camera: nothing at all", 1, false, 0, {}, false, -1, -1},
        {"two cameras start it", 2, false, 0, {"engine.ScanMode"}, true, 2, -1},
        {"from the combined window", 3, false, 1, {"engine.ScanMode"}, true, 2, 1},
        {"ending it", 2, true, 0, {"engine.ScanModeToNormalMode"}, false, 4, -1},
        {"ending it with no camera left",
         0,
         true,
         0,
         {"engine.ScanModeToNormalMode"},
         false,
         4,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterWindows();
        SetUp();
        for (int n = 1; n <= 4; ++n)
            AssignSlot(n, 0, n <= c.running);
        Open();
        gScanMode = c.scanning;
        gCombineMode = c.combine;
        const QString scanBefore = Row(frmController::kRowScan).picture();
        const QString combineBefore = Row(frmController::kRowCombine).picture();
        panel->Scan_Fun();
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(gScanMode, c.scanAfter);
        EXPECT_EQ(gCombineMode, 0);
        if (c.scanCell < 0)
            EXPECT_EQ(Row(frmController::kRowScan).picture(), scanBefore);
        else
            EXPECT_EQ(CellOf(frmController::kRowScan), c.scanCell);
        if (c.combineCell < 0)
            EXPECT_EQ(Row(frmController::kRowCombine).picture(), combineBefore);
        else
            EXPECT_EQ(CellOf(frmController::kRowCombine), c.combineCell);
        // While touring the pan/tilt pad is off.
        gCam[1].PT = true;
        panel->RefreshPTPanel();
        EXPECT_EQ(CellOf(frmController::kRowPtFirst), c.scanAfter ? 0 : 1);
        windows().Reset();
    }
}

// The Tour button is greyed, says why and does nothing while fewer than two
// cameras run; it comes back as soon as a second one runs, however it was
// started, and while the tour runs it stays usable to end it.
TEST_F(PanelDisplayTest, TheTourButtonIsGreyedUntilASecondCameraRuns)
{
    AssignSlot(1, 0, true);
    AssignSlot(2, 0, false);
    Open();
    const int scan = frmController::kRowScan;
    const QString needsTwo = QStringLiteral("The tour needs two running cameras");
    const auto shows = [&](int cell, const QString& tip, int style) {
        return CellOf(scan) == cell && Row(scan).toolTip() == tip
               && Row(scan).styleFlags() == style;
    };
    const auto settled = [&](int cell, const QString& tip, int style) {
        return WaitUntil([&] { return shows(cell, tip, style); }, 5000);
    };
    EXPECT_TRUE(shows(5, needsTwo, 2));

    // Neither the pointer nor a click changes anything.
    gExtInfo[0] = true;
    for (const auto& event : std::initializer_list<std::function<void()>>{
             [&] { In(QStringLiteral("Scan")); }, [&] { Down(QStringLiteral("Scan")); },
             [&] { Up(QStringLiteral("Scan")); }, [&] { Click(QStringLiteral("Scan")); },
             [&] { Out(QStringLiteral("Scan")); }})
        event();
    EXPECT_TRUE(shows(5, needsTwo, 2));
    EXPECT_FALSE(gScanMode);
    EXPECT_TRUE(gExtInfo[0]);
    EXPECT_FALSE(journal.Has(QStringLiteral("engine.ScanMode")));

    // The engine starts the second camera: no panel command asked for it.
    Engine().CamStart(2);
    EXPECT_TRUE(settled(1, Cell(scan, 7), 18));
    Click(QStringLiteral("Scan"));
    ASSERT_TRUE(gScanMode);
    EXPECT_TRUE(shows(2, Cell(scan, 7), 18));

    // A camera stops during the tour: the button still ends it.
    Engine().CamStop(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows(2, Cell(scan, 7), 18));
    Click(QStringLiteral("Scan"));
    EXPECT_FALSE(gScanMode);
    EXPECT_TRUE(journal.Has(QStringLiteral("engine.ScanModeToNormalMode")));
    EXPECT_TRUE(settled(5, needsTwo, 2));

    // Started and stopped again by the engine, the pointer elsewhere.
    Out(QStringLiteral("Scan"));
    Engine().CamStart(2);
    EXPECT_TRUE(settled(1, Cell(scan, 7), 18));
    Engine().CamStop(1);
    EXPECT_TRUE(settled(5, needsTwo, 2));
}

}  // namespace
