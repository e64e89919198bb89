// The panel from the keyboard: Tab reaches the buttons a click acts on,
// Enter and Space run their commands (greyed ones refused as for the
// pointer), and the arrow keys and Home hold the pan/tilt pad's buttons.
#include "panel_fixture.h"

#include "platform/image_server/image_server.h"
#include "support/skin_keys.h"

namespace {

// Opens the panel on slot 1 with a running pan/tilt camera and drives the skin through SkinKeys.
// Key events only reach the skin when it holds the focus, so SetUp checks that before any test
// runs.
class PanelKeyboardTest : public PanelFixture {
protected:
    void SetUp() override
    {
        // With ownCommands set, MergeHooks keeps the panel's own commands and replaces only those
        // set in `hooks`. Here that is Scan_Fun and WebSetting, so pan/tilt runs the panel's own
        // code against cam1's camera object.
        ownCommands = true;  // the panel's own pan/tilt code
        // These two commands only journal their names, which the greyed-button test looks for.
        hooks.Scan_Fun = [this] { journal.Add(QStringLiteral("Scan_Fun")); };
        hooks.WebSetting = [this] { journal.Add(QStringLiteral("WebSetting")); };
        // Slot 1 is assigned and enabled with PT set, so the pad is usable in every arrow test
        // unless a case turns it off.
        AssignSlot(1, 0, true);
        gCam[1].PT = true;
        // Set before the panel opens, so slot 1 is the current slot from the start.
        gCurCam = 1;
        OpenPanel();
        panel->activateWindow();
        // Keys go to the focus widget, so the panel must be the active window and its skin the
        // focused widget, or the presses land elsewhere.
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        ASSERT_EQ(QApplication::focusWidget(), panel->SkinForm1());
        keys = std::make_unique<SkinKeys>(panel->SkinForm1());
    }
    // Press and release one key through the skin, as a single click of that key.
    void Press(Qt::Key key) { keys->click(key); }
    void TabTo(const QString& name) { ASSERT_TRUE(keys->tabTo(name)) << name.toStdString(); }
    // Emits the hold timer's timeout directly, one repeat per call. The repeat count then does not
    // depend on the timer's interval or on real time.
    void Tick() { QMetaObject::invokeMethod(&panel->tmrBtnHold, "timeout"); }

    std::unique_ptr<SkinKeys> keys;
};

TEST_F(PanelKeyboardTest, AnArrowHeldSendsWhatItsPadButtonHeldSends)
{
    struct Case {
        Qt::Key key;
        const char* button;
        QList<int> sent;  // press, two repeats
    };
    // Home sends only on the press. Its expected list has one code, and run() ticks only while the
    // hold timer runs, so the timer must stay stopped for Home.
    const Case cases[] = {
        {Qt::Key_Left, "PT-L", {3, 3, 3}}, {Qt::Key_Right, "PT-R", {5, 5, 5}},
        {Qt::Key_Up, "PT-U", {1, 1, 1}},   {Qt::Key_Down, "PT-D", {7, 7, 7}},
        {Qt::Key_Home, "PT-H", {4}},  // the centre repeats nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const QString name = QString::fromLatin1(c.button);
        // Maps the element name to its button-table row, which CellOf needs to tell which look the
        // row shows.
        const int row = frmController::RowOf(name);
        // The "after" fields start at the opposite of what the test expects (repeating, no cell).
        // A run that never fills them therefore fails.
        struct Seen {
            QList<int> sent;
            bool repeating = false;
            int heldCell = -1;
            bool repeatingAfter = true;
            int cellAfter = -1;
        };
        // `hold` presses, `let go` releases; the timer is the clock in between.
        auto run = [&](const std::function<void()>& hold, const std::function<void()>& letGo) {
            // Both runs use cam1's camera object, so its record is cleared first. PTCodesSent then
            // sees only this run's codes.
            cam(1).calls.clear();
            Seen seen;
            hold();
            seen.repeating = panel->tmrBtnHold.isActive();
            seen.heldCell = CellOf(row);
            // Two ticks give the two repeats listed in Case::sent after the press's code.
            if (seen.repeating) {
                Tick();
                Tick();
            }
            letGo();
            seen.sent = PTCodesSent(1);
            seen.repeatingAfter = panel->tmrBtnHold.isActive();
            seen.cellAfter = CellOf(row);
            return seen;
        };
        const Seen pointer = run(
            [&] {
                // The pointer enters the element before pressing it, so the skin gets its move
                // events in the order a real pointer gives.
                mouse->move(mouse->at(name));
                mouse->press(mouse->at(name));
            },
            [&] {
                mouse->release(mouse->at(name));
                mouse->move(QPoint(2, 200));  // off the pad: the resting look
            });
        // Press, then a release/press pair marked as the keyboard's own auto-repeat. Since
        // keyboard.sent must equal pointer.sent, that pair must send no extra code.
        const Seen keyboard = run(
            [&] {
                keys->press(c.key);
                keys->release(c.key, true);  // the keyboard's own repeat
                keys->press(c.key, true);
            },
            [&] { keys->release(c.key); });
        // The pointer is checked against the table first, then the keyboard against the pointer.
        // While held, the keyboard shows kCellDown. After the release, both stop the timer and
        // show kCellNormal.
        EXPECT_EQ(pointer.sent, c.sent);
        EXPECT_EQ(keyboard.sent, pointer.sent);
        EXPECT_EQ(keyboard.repeating, pointer.repeating);
        EXPECT_EQ(keyboard.heldCell, frmController::kCellDown);
        EXPECT_FALSE(keyboard.repeatingAfter);
        EXPECT_FALSE(pointer.repeatingAfter);
        EXPECT_EQ(keyboard.cellAfter, frmController::kCellNormal);
        EXPECT_EQ(pointer.cellAfter, frmController::kCellNormal);
    }
}

TEST_F(PanelKeyboardTest, ArrowsSendNothingWhereThePadCannotBeUsed)
{
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    // Each case makes the pad unusable in a different way: slot 2 is empty, a tour runs, or slot 1
    // loses pan/tilt.
    const Case cases[] = {
        {"empty slot", [] { gCurCam = 2; }},
        {"scan tour", [] { gScanMode = true; }},
        {"camera without pan/tilt", [] { gCam[1].PT = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        // The pad's looks only change on this refresh, so it follows each case's change.
        panel->RefreshPTPanel();
        cam(1).calls.clear();
        for (const Qt::Key key :
             {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home}) {
            // Checks that no arrow starts the hold timer, before the release would stop it anyway.
            keys->press(key);
            EXPECT_FALSE(panel->tmrBtnHold.isActive());
            keys->release(key);
        }
        EXPECT_TRUE(PTCodesSent(1).isEmpty());
        // A refused key shows no message box either.
        EXPECT_TRUE(fake.messages.empty());
        for (int row = frmController::kRowPtFirst; row <= frmController::kRowPtLast; ++row) {
            // Every pad row from kRowPtFirst to kRowPtLast shows the disabled cell.
            EXPECT_EQ(CellOf(row), frmController::kCellDisabled) << row;
        }
        // Undoes all three changes, because each case sets only its own and the next must start
        // from a usable pad.
        gCurCam = 1;
        gScanMode = false;
        gCam[1].PT = true;
    }
}

TEST_F(PanelKeyboardTest, ASecondArrowWhileOneIsHeldIsIgnored)
{
    keys->press(Qt::Key_Left);
    // Right is pressed and released while Left is held. Its release must not stop Left's timer.
    keys->press(Qt::Key_Right);
    keys->release(Qt::Key_Right);
    EXPECT_TRUE(panel->tmrBtnHold.isActive());  // still the left one
    Tick();
    keys->release(Qt::Key_Left);
    EXPECT_FALSE(panel->tmrBtnHold.isActive());
    // Left's press plus one tick gives two codes. Right added none.
    EXPECT_EQ(PTCodesSent(1), (QList<int>{3, 3}));
}

TEST_F(PanelKeyboardTest, TabPassesOverTheGreyedButtons)
{
    // Assign, ScheduleRec, Play, Combine, SysConf, Motion and Update open
    // windows this panel does not have: never reached. The pad's background
    // (PT-Pad) and the lines are no commands.
    // One camera, stopped, the set-up group closed, no pan/tilt: Tour, the
    // set-up group and the pad are greyed.
    gCam[1].Enable = false;
    // The refreshes below apply the new state to the looks: the pad, the slot's buttons and the
    // set-up group each have their own refresh. Only then does tabCycle see them.
    gCam[1].PT = false;
    panel->RefreshPTPanel();
    panel->RefreshPanelText();
    // The order is the skin's Tab order over focusable elements. Greyed ones, and those whose
    // windows this panel lacks, are skipped.
    EXPECT_EQ(keys->tabCycle(),
              (QStringList{"Min", "Close", "Cam1", "Cam2", "Cam3", "Cam4", "Connect", "Erase",
                           "ExtInfo", "ManualRec", "MotionRec", "About", "CamConf"}));

    // The group open, pan/tilt, a second camera running: those too.
    gCam[1].PT = true;
    gCam[1].Enable = true;
    // A second running camera is what makes Scan usable.
    AssignSlot(2, 0, true);
    gCamCfgOpen = true;
    panel->RefreshPTPanel();
    panel->RefreshPanelText();
    panel->RefrushCamCfgBtn();
    // Scan, Web and the six pad buttons join the cycle once their causes for greying are gone.
    EXPECT_EQ(keys->tabCycle(),
              (QStringList{"Min",   "Close",   "Cam1",      "Cam2",      "Cam3", "Cam4",  "Connect",
                           "Erase", "ExtInfo", "ManualRec", "MotionRec", "Scan", "About", "CamConf",
                           "Web",   "PT-L",    "PT-R",      "PT-U",      "PT-D", "PT-H",  "PT-S"}));

    // An empty slot: only what needs no camera.
    gCurCam = 3;
    // Slot 3 was never assigned, so every slot-bound button greys again and only Scan and About
    // stay with the frame and slot buttons.
    panel->RefreshPTPanel();
    panel->RefreshPanelText();
    panel->RefrushCamCfgBtn();
    EXPECT_EQ(keys->tabCycle(),
              (QStringList{"Min", "Close", "Cam1", "Cam2", "Cam3", "Cam4", "Scan", "About"}));
}

TEST_F(PanelKeyboardTest, EnterAndSpaceRunTheMarkedButtonsCommand)
{
    TabTo(QStringLiteral("Connect"));
    // Connect on the running slot stops it: the camera object gets stop and the slot is disabled.
    Press(Qt::Key_Space);  // the running slot stops
    EXPECT_TRUE(journal.Has(QStringLiteral("cam1.stop")));
    EXPECT_FALSE(gCam[1].Enable);
    TabTo(QStringLiteral("Cam3"));
    // Return on a slot button makes it current, and the ID line shows its number.
    Press(Qt::Key_Return);
    EXPECT_EQ(gCurCam, 3);
    EXPECT_EQ(Line(0), QStringLiteral("3"));
}

TEST_F(PanelKeyboardTest, EnterOnAButtonGreyedWhileMarkedDoesNothing)
{
    AssignSlot(2, 0, true);  // two cameras run: the tour can start
    // With the group open and refreshed, Web can take the focus before its case greys it.
    gCamCfgOpen = true;
    panel->RefreshPanelText();
    panel->RefrushCamCfgBtn();
    struct Case {
        const char* button;
        std::function<void()> grey;
        std::function<bool()> acted;
    };
    // Each case's `acted` looks for its button's effect. PT-R counts a running hold timer as
    // acting, and Erase counts an unassigned slot or a stopped camera.
    const Case cases[] = {
        {"PT-R",
         [this] {
             gCam[1].PT = false;
             panel->RefreshPTPanel();
         },
         [this] { return !PTCodesSent(1).isEmpty() || panel->tmrBtnHold.isActive(); }},
        {"Scan",
         [this] {
             gCam[2].Enable = false;
             panel->RefreshScanBtn();
         },
         [this] { return journal.Has(QStringLiteral("Scan_Fun")); }},
        {"Web",
         [this] {
             gCamCfgOpen = false;
             panel->RefrushCamCfgBtn();
         },
         [this] { return journal.Has(QStringLiteral("WebSetting")); }},
        {"Erase",
         [this] {
             gScanMode = true;
             panel->RefreshPanelText();
         },
         [this] { return !gCam[1].Assign || journal.Has(QStringLiteral("cam1.stop")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The button gets the focus first and is greyed afterwards. The ASSERT proves the marked
        // element is no longer focusable when the keys come.
        TabTo(QString::fromLatin1(c.button));
        c.grey();
        ASSERT_FALSE(panel->SkinForm1()->canFocus(*panel->SkinForm1()->focusedElement()));
        // Journal and camera record are cleared, so `acted` sees only what the two keys did.
        journal.Clear();
        cam(1).calls.clear();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space})
            Press(key);
        EXPECT_FALSE(c.acted());
        EXPECT_TRUE(fake.messages.empty());
    }
}

}  // namespace
