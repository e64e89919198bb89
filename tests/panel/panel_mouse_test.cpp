// The panel's pointer feedback and its click dispatcher: which look each
// mouse event gives under which guard, which command a click runs, which
// flags it resets and whether the common refresh follows; commands that are
// not available yet; re-entry; the pan/tilt press and hold.
#include "panel_fixture.h"

#include <QRegularExpression>
#include <QTest>

namespace {

class PanelMouseTest : public PanelFixture {
protected:
    // Runs before each test. Every command is installed, so every element in the tables below has
    // its command. Each browse dialog the panel opens gets its cancel flag set. As a result, an
    // Assign click only logs "browse.ShowModal".
    void SetUp() override
    {
        InstallAllCommands();
        RegisterBrowse([](FakeBrowseDialog& d) { d.m_bCancel = true; });
    }
    // Marker picture planted on an element before an event. If it is still there afterwards, the
    // event drew no look of its own.
    const QString kSentinel = QStringLiteral("BgColor #123456 -");
};

// Setup of slot 1 and the panel globals for one table row. The defaults give an assigned,
// disabled, idle slot with pan/tilt and protocol 0. Scanning and combine are off, the
// configuration group and details are closed, and the language tag is "english".
struct Situation {
    bool assigned = true;
    bool scan = false;
    bool cfgOpen = false;
    bool enable = false;
    bool ext = false;
    bool recording = false;
    int recordMode = 0;
    int protocol = 0;
    bool pt = true;
    int combine = 0;
    // Copied into gLanguage. In the Motion rows the result turns on this tag together with scan.
    const char* tag = "english";
    int othersRunning = 0;  // slots 2.. that run besides slot 1
};

// Each row names an element, a situation and the cell expected after in, out, left down and left
// up. Example: "Scan" with othersRunning 1 shows cell 4 on in and 1 on out, and keeps the marker
// on press and release. With othersRunning 0, all four events keep the marker.
TEST_F(PanelMouseTest, PointerLooksFollowTheGuardOfEachRow)
{
    OpenPanel();
    struct Case {
        const char* name;
        Situation s;
        int in, out, down, up;  // cell shown after each event, -1 unchanged
    };
    Situation empty;
    empty.assigned = false;
    Situation scanning;
    scanning.scan = true;
    Situation open;
    open.cfgOpen = true;
    // Rows that reuse an element differ in only one field, so each pair isolates one guard.
    // Example: "Combine" reacts at combine 0 and keeps the marker at combine 1.
    const Case cases[] = {
        {"Cam2", scanning, 4, 1, 2, 1},
        {"Min", empty, 4, 1, 2, 1},
        {"Play", scanning, 4, 1, 2, 1},
        {"Scan", {.enable = true, .othersRunning = 1}, 4, 1, -1, -1},
        {"Scan", {.enable = true}, -1, -1, -1, -1},  // one camera: no tour to start
        {"Scan", scanning, -1, -1, -1, -1},
        {"Combine", {}, 4, 1, -1, -1},
        {"Combine", {.combine = 1}, -1, -1, -1, -1},
        {"ManualRec", {}, 4, 1, -1, -1},
        {"ManualRec", {.recording = true, .recordMode = 1}, -1, -1, -1, -1},
        {"ManualRec", {.recording = true, .recordMode = 2}, 4, 1, -1, -1},
        {"ManualRec", empty, -1, -1, -1, -1},
        {"ScheduleRec", {.recording = true, .recordMode = 2}, -1, -1, -1, -1},
        {"MotionRec", {.recording = true, .recordMode = 3}, -1, -1, -1, -1},
        {"MotionRec", {.recordMode = 3}, 4, 1, -1, -1},
        {"Assign", {}, 4, 1, 2, 1},
        {"Assign", empty, -1, -1, -1, -1},
        {"Erase", scanning, -1, -1, -1, -1},
        {"Connect", {}, 4, 1, -1, -1},
        {"Connect", {.enable = true}, -1, -1, -1, -1},
        {"ExtInfo", {}, 4, 1, 2, 1},
        {"ExtInfo", {.ext = true}, -1, -1, 2, 1},
        {"Web", open, 4, 1, 2, 1},
        {"Web", {}, -1, -1, -1, -1},
        {"Motion", {}, -1, -1, -1, -1},
        {"Motion", {.tag = "TarselS"}, 4, 1, 2, 1},
        {"Motion", {.scan = true, .tag = "TarselS"}, -1, -1, -1, -1},
        {"Motion", {.scan = true, .tag = "dadodeze"}, 4, 1, 2, 1},
        {"Update", open, 4, 1, 2, 1},
        {"Update", {.cfgOpen = true, .protocol = 4}, -1, -1, -1, -1},
        {"CamConf", {}, 4, 1, -1, -1},
        {"CamConf", open, -1, -1, -1, -1},
        {"PT-U", {.pt = false}, -1, -1, -1, -1},
        {"PT-S", {.protocol = 3}, -1, -1, -1, -1},
        {"Led1-1", {}, -1, -1, -1, -1},
        {"Time", {}, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(testing::Message()
                     << c.name << " assigned " << c.s.assigned << " scan " << c.s.scan);
        gLanguage = QString::fromLatin1(c.s.tag);
        // Slot 1 starts from a default CamInfo for every row, so recording, protocol or pan/tilt
        // from the previous row cannot carry over.
        gCam[1] = CamInfo{};
        // An empty situation skips AssignSlot and leaves the default, unassigned slot.
        if (c.s.assigned)
            AssignSlot(1, c.s.protocol, c.s.enable);
        gCam[1].Recording = c.s.recording;
        gCam[1].RecordMode = c.s.recordMode;
        gCam[1].PT = c.s.pt;
        // Sets Enable on slots 2 and up from othersRunning. With othersRunning 1: n=2 gives 1<=1
        // (true) and n=3 gives 2<=1 (false), so only slot 2 runs.
        for (int n = 2; n <= kSlotCount; ++n)
            gCam[static_cast<size_t>(n)].Enable = n - 1 <= c.s.othersRunning;
        // These globals are the ones the guards read, and they are set fresh for each row.
        gCurCam = 1;
        gScanMode = c.s.scan;
        gCamCfgOpen = c.s.cfgOpen;
        gExtInfo[0] = c.s.ext;
        gCombineMode = c.s.combine;
        // The row index picks the expected picture through Cell(row, column).
        const int row = frmController::RowOf(name);
        // Plants the marker before each single event. Each event's look is therefore judged on its
        // own, not on what the previous event left.
        const auto after = [&](const char* event, const std::function<void()>& send, int cell) {
            El(name).setStatePicture(kSentinel);
            send();
            if (cell < 0) {
                EXPECT_EQ(El(name).picture(), kSentinel) << event;
            } else {
                EXPECT_EQ(El(name).picture(), Cell(row, cell)) << event;
            }
        };
        after(
            "in", [&] { In(name); }, c.in);
        after(
            "out", [&] { Out(name); }, c.out);
        after(
            "down", [&] { Down(name); }, c.down);
        after(
            "up", [&] { Up(name); }, c.up);
        // The right button never changes a look.
        after(
            "right down", [&] { Down(name, 2); }, -1);
        after(
            "right up", [&] { Up(name, 2); }, -1);
    }
    // Leaves scanning and combine off, so later tests start with the panel idle.
    gScanMode = false;
    gCombineMode = 0;
}

// Slots 1 and 3 run, and only slot 3 is marked in gOnTop. gOnTop[2] maps to clients[3], so gOnTop
// is indexed by slot minus one. A press on each of the four names must set stay-on-top on slot 3's
// window and leave slot 1's alone.
TEST_F(PanelMouseTest, PressOnAnythingButACommandRaisesThePinnedVideoWindows)
{
    AssignSlot(1, 0, true);
    AssignSlot(3, 0, true);
    OpenPanel();  // the engine shows the windows of the running slots
    ASSERT_TRUE(clients[1] && clients[3]);
    gOnTop[2] = true;
    for (const char* name : {"Led1-1", "Line2", "Scan", "Combine"}) {
        // Both flags are cleared before every press, so the check sees only what that press did.
        clients[3]->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        clients[1]->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        Down(QString::fromLatin1(name));
        EXPECT_TRUE(clients[3]->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << name;
        EXPECT_FALSE(clients[1]->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << name;
    }
    clients[3]->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // A press on Connect leaves slot 3's window without the stay-on-top flag.
    Down(QStringLiteral("Connect"));
    EXPECT_FALSE(clients[3]->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(PanelMouseTest, ClickDispatchGuardsFlagsAndCommonRefresh)
{
    OpenPanel();
    windows().Get(ClientWindowName(4));  // an open video window shows the common refresh
    struct Case {
        const char* name;
        Situation s;
        const char* runs;  // journal entry of the command, "" none
        // extAfter and cfgAfter are the expected gExtInfo[0] and gCamCfgOpen after the click. tail
        // says whether "client4.RefrushStatusBar" must be logged.
        bool extAfter, cfgAfter, tail;
    };
    // Most situations start with details and the configuration group open. A click that resets
    // either flag then shows up as false.
    Situation empty;
    empty.assigned = false;
    empty.cfgOpen = true;
    empty.ext = true;
    Situation base;
    base.cfgOpen = true;
    base.ext = true;
    Situation scanning = base;
    scanning.scan = true;
    Situation closed = base;
    closed.cfgOpen = false;
    Situation tarsels = closed;
    tarsels.tag = "TarselS";
    Situation protocol3 = base;
    protocol3.protocol = 3;
    // Example: ManualRec in base logs ManualRecord, clears both flags and runs the tail. While
    // scanning, nothing runs, both flags stay true and the tail is skipped. Web in base keeps the
    // group open but clears details.
    const Case cases[] = {
        {"Min", base, "", false, false, true},
        {"SysConf", base, "frmSysConf.ShowModal owned", true, true, true},
        {"SysConf", scanning, "frmSysConf.ShowModal owned", true, true, true},
        {"ManualRec", base, "ManualRecord", false, false, true},
        {"ManualRec", scanning, "", true, true, false},
        {"ManualRec", empty, "", true, true, true},
        {"ScheduleRec", base, "ScheduleRecord", true, false, true},
        {"ScheduleRec", empty, "", true, true, true},
        {"MotionRec", base, "MotionRecord", true, false, true},
        {"MotionRec", scanning, "", true, true, false},
        {"Web", base, "WebSetting", false, true, true},
        {"Web", closed, "", true, false, true},
        {"Web", scanning, "", true, true, false},
        {"Motion", base, "frmMotionSetting.ShowModal", false, true, true},
        {"Motion", closed, "", true, false, true},
        {"Motion", tarsels, "frmMotionSetting.ShowModal", false, false, true},
        {"Update", base, "frmUpdateFW.ShowModal owned", true, true, true},
        {"Update", protocol3, "", true, true, true},
        {"Update", closed, "", true, false, true},
        {"Combine", scanning, "Combine_Fun", false, false, true},
        {"Play", scanning, "PlayRecord", false, false, true},
        {"Scan", scanning, "Scan_Fun", false, false, true},
        {"Scan", base, "", true, true, true},  // greyed: no camera runs
        {"Assign", base, "browse.ShowModal", false, false, true},
        {"Assign", empty, "", true, true, true},
        {"Assign", scanning, "", true, true, false},
        {"Connect", scanning, "", true, true, false},
        {"Connect", empty, "", true, true, true},
        {"Erase", empty, "", true, true, true},
        {"Erase", scanning, "", true, true, false},
        {"ExtInfo", base, "", false, false, true},
        {"ExtInfo", scanning, "", true, true, false},
        {"CamConf", closed, "", false, true, true},
        {"CamConf", empty, "", false, true, true},
        {"CamConf", scanning, "", true, true, false},
        {"PT-L", scanning, "", true, true, true},
        {"Led2-1", scanning, "", true, true, true},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(testing::Message() << c.name << " assigned " << c.s.assigned << " scan "
                                        << c.s.scan << " cfg " << c.s.cfgOpen << " " << c.s.tag);
        gLanguage = QString::fromLatin1(c.s.tag);
        gCam[1] = CamInfo{};
        if (c.s.assigned)
            AssignSlot(1, c.s.protocol);
        gCurCam = 1;
        gScanMode = c.s.scan;
        gCamCfgOpen = c.s.cfgOpen;
        gExtInfo[0] = c.s.ext;
        // The journal and messages are cleared per row, so entries from earlier rows cannot
        // satisfy this row's checks.
        journal.Clear();
        fake.messages.clear();

        Click(name);
        // Runs pending deferred deletes, so dialogs closed during the click log their deletion now
        // rather than during a later row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Keeps only entries that start with a command prefix. Refresh and other bookkeeping
        // entries cannot break the comparison.
        QStringList commands = journal.entries.filter(QRegularExpression(
            QStringLiteral("^(browse|frm|ManualRecord|ScheduleRecord|MotionRecord|WebSetting|"
                           "Combine_Fun|PlayRecord|Scan_Fun)")));
        // Deletion entries of dialogs are dropped. Only the opening entry counts as the command.
        commands.removeIf([](const QString& e) { return e.endsWith(QLatin1String(".deleted")); });
        // A runs value of "" expects no command entry at all.
        EXPECT_EQ(commands, c.runs[0] ? QStringList{QString::fromLatin1(c.runs)} : QStringList{});
        EXPECT_EQ(gExtInfo[0], c.extAfter);
        EXPECT_EQ(gCamCfgOpen, c.cfgAfter);
        EXPECT_EQ(journal.Has(QStringLiteral("client4.RefrushStatusBar")), c.tail);
        // Scanning is reset after each row so the test ends with the panel idle.
        gScanMode = false;
    }
}

TEST_F(PanelMouseTest, ClickedElementsShowTheirResultLooks)
{
    AssignSlot(1);
    OpenPanel();
    // Details on and off: pressed look, then the pointer look.
    Click(QStringLiteral("ExtInfo"));
    EXPECT_TRUE(gExtInfo[0]);
    // Row 12 shows cell 2 while details are on and cell 4 once they are off again.
    EXPECT_EQ(CellOf(12), 2);
    Click(QStringLiteral("ExtInfo"));
    EXPECT_FALSE(gExtInfo[0]);
    EXPECT_EQ(CellOf(12), 4);

    // Recording toggles: the pointer look while the slot is not recording.
    struct Case {
        const char* name;
        int row;
        bool result;
        int cell;
    };
    // The three fake record commands return the same result, so whichever one the click calls
    // returns c.result. Expected cells: ManualRec true gives 4, ScheduleRec true gives 4 and false
    // gives 1, and MotionRec false gives 4.
    for (const Case& c : {Case{"ManualRec", 8, true, 4}, Case{"ScheduleRec", 7, true, 4},
                          Case{"ScheduleRec", 7, false, 1}, Case{"MotionRec", 6, false, 4}}) {
        SCOPED_TRACE(c.name);
        manualResult = scheduleResult = motionResult = c.result;
        // A marker on the row makes sure the cell read next comes from this click.
        Row(c.row).setStatePicture(kSentinel);
        Click(QString::fromLatin1(c.name));
        EXPECT_EQ(CellOf(c.row), c.cell);
    }
    // Anything without a command of its own is switched off by a click.
    El(QStringLiteral("Line3")).setStyleFlags(18);
    Click(QStringLiteral("Line3"));
    EXPECT_EQ(El(QStringLiteral("Line3")).styleFlags(), 2);
}

TEST_F(PanelMouseTest, ScheduleClickOnAnEmptySlotKeepsTheGreyedButton)
{
    OpenPanel();
    // Slot 2 was never assigned. The refresh draws its greyed schedule button, cell 5 of row 7.
    gCurCam = 2;
    panel->RefreshPanelText();
    ASSERT_EQ(CellOf(7), 5);
    Click(QStringLiteral("ScheduleRec"));
    EXPECT_EQ(CellOf(7), 5);
    EXPECT_FALSE(journal.Has(QStringLiteral("ScheduleRecord")));
}

// No commands are installed here. A command counts as available only when its window or hook is
// registered in the test.
class PanelAvailabilityTest : public PanelFixture {};

TEST_F(PanelAvailabilityTest, CommandsWithoutTheirWindowOrCodeAreGreyedAndInert)
{
    AssignSlot(1);
    OpenPanel();
    // Opening client window 4 makes a skipped common tail visible as a missing RefrushStatusBar
    // entry.
    windows().Get(ClientWindowName(4));
    // "Camera setup" with none of its group's commands would open a group of greyed buttons.
    const char* later[] = {"Assign",  "SysConf", "ManualRec", "ScheduleRec", "MotionRec", "Play",
                           "Combine", "Scan",    "PT-L",      "PT-H",        "CamConf"};
    for (const char* name : later) {
        SCOPED_TRACE(name);
        const QString n = QString::fromLatin1(name);
        const int row = frmController::RowOf(n);
        EXPECT_FALSE(panel->CommandAvailable(n));
        // Greyed picture: pan/tilt rows (34 and up) use column 0 and the others use column 5.
        // Example: PT-L expects Cell(row, 0), while Assign expects Cell(row, 5).
        const QString greyed = row >= 34 ? Cell(row, 0) : Cell(row, 5);
        EXPECT_EQ(El(n).picture(), greyed);
        EXPECT_EQ(El(n).toolTip(), panel->NotAvailableText());
        EXPECT_EQ(El(n).styleFlags(), 2);
        journal.Clear();
        // Details are set on before the click. Finding them still on proves the click skipped the
        // flag reset.
        gExtInfo[0] = true;
        Click(n);
        EXPECT_EQ(El(n).picture(), greyed);  // neither hover nor press changes it
        EXPECT_TRUE(gExtInfo[0]);
        EXPECT_FALSE(journal.Has(QStringLiteral("client4.RefrushStatusBar")));
    }
    EXPECT_EQ(panel->NotAvailableText(), QStringLiteral("Not available yet"));
    // Clicking CamConf never opened the group.
    EXPECT_FALSE(gCamCfgOpen);
    // What the panel already has works.
    for (const char* name : {"Connect", "Erase", "ExtInfo", "Cam1", "Min", "About", "Close"}) {
        EXPECT_TRUE(panel->CommandAvailable(QString::fromLatin1(name))) << name;
    }
}

TEST_F(PanelAvailabilityTest, ACommandSwitchesOnWhenItsWindowOrCodeArrives)
{
    windows().Register(QStringLiteral("frmSysConf"),
                       [this] { return new FakeModalDialog(journal, "frmSysConf"); });
    // The hook logs "ManualRecord" and returns true. Registering it before OpenPanel is what makes
    // ManualRec available.
    hooks.ManualRecord = [this] { return hookCall(QStringLiteral("ManualRecord"), true); };
    AssignSlot(1);
    OpenPanel();
    EXPECT_TRUE(panel->CommandAvailable(QStringLiteral("SysConf")));
    // Once available, an element takes column 7 of its row as its tooltip instead of the
    // not-available text. Example: SysConf uses row 5, ManualRec uses row 8.
    EXPECT_EQ(El(QStringLiteral("SysConf")).toolTip(), Cell(5, 7));
    EXPECT_EQ(CellOf(8), 1);
    EXPECT_EQ(El(QStringLiteral("ManualRec")).toolTip(), Cell(8, 7));
    Click(QStringLiteral("ManualRec"));
    EXPECT_TRUE(journal.Has(QStringLiteral("ManualRecord")));
}

// "Camera setup" comes alive with the first command of its group, and opens
// the group with that command live and the others greyed.
TEST_F(PanelAvailabilityTest, CameraSetupSwitchesOnWithAnyCommandOfItsGroup)
{
    // Only the motion window is registered. CamConf must become available, open the group, show
    // Motion live in cell 1 and grey Web and Update with column 5.
    windows().Register(QStringLiteral("frmMotionSetting"),
                       [this] { return new FakeModalDialog(journal, "frmMotionSetting"); });
    AssignSlot(1);
    OpenPanel();
    ASSERT_TRUE(panel->CommandAvailable(QStringLiteral("CamConf")));
    Click(QStringLiteral("CamConf"));
    EXPECT_TRUE(gCamCfgOpen);
    EXPECT_EQ(CellOf(frmController::RowOf(QStringLiteral("Motion"))), 1);
    for (const char* name : {"Web", "Update"}) {
        const QString n = QString::fromLatin1(name);
        EXPECT_EQ(El(n).picture(), Cell(frmController::RowOf(n), 5)) << name;
    }
}

TEST_F(PanelMouseTest, ASecondCommandWhileOneWaitsIsRefusedButASlotButtonActs)
{
    AssignSlot(1);
    AssignSlot(2);
    OpenPanel();
    // The old stream takes a while to stop, so the start waits and lets
    // events run; the operator clicks again meanwhile.
    cam(1).running = true;
    // One latency poll makes stopping slot 1's stream wait. During that wait, fake.onWait runs.
    cam(1).stopLatencyPolls = 1;
    int nested = 0;
    // The counter limits the nested clicks to the first wait, since the inner Connect could wait
    // again and recurse.
    fake.onWait = [&](int) {
        if (nested++ == 0) {
            Click(QStringLiteral("Connect"));
            Click(QStringLiteral("Cam2"));
        }
    };
    Click(QStringLiteral("Connect"));
    fake.onWait = nullptr;
    EXPECT_EQ(gCurCam, 2);  // the slot button acted at once
    EXPECT_TRUE(gCam[1].Enable);
    // Slot 1 was started exactly once, so the nested Connect did nothing. Slot 2, chosen
    // meanwhile, was not started.
    EXPECT_EQ(cam(1).Count(ImageServer::Dispid::Start), 1);  // the second Connect was refused
    EXPECT_EQ(cam(2).Count(ImageServer::Dispid::Start), 0);
    // Once the command is done, commands act again.
    Click(QStringLiteral("Connect"));
    EXPECT_EQ(cam(2).Count(ImageServer::Dispid::Start), 1);
}

TEST_F(PanelMouseTest, PanTiltPressSendsRepeatsWhileHeldAndStopsOnRelease)
{
    AssignSlot(1);
    gCam[1].PT = true;
    OpenPanel();
    struct Case {
        const char* name;
        QStringList sent;
        bool repeats;
    };
    // Per button: the journal entry one press sends for slot 1, and whether a hold keeps sending.
    // PT-H and PT-S send once and start no timer.
    const Case cases[] = {
        {"PT-U", {"SendPTCommand 1 1"}, true},
        {"PT-L", {"SendPTCommand 1 3"}, true},
        {"PT-R", {"SendPTCommand 1 5"}, true},
        {"PT-D", {"SendPTCommand 1 7"}, true},  // one step per press, as the others
        {"PT-H", {"SendPTCommand 1 4"}, false},
        {"PT-S", {"SendPTCommand 1 52"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const int row = frmController::RowOf(name);
        journal.Clear();
        // The pointer moves in first so the press happens over a hovered button, as with a real
        // mouse.
        mouse->move(mouse->at(name));
        mouse->press(mouse->at(name));
        EXPECT_EQ(journal.With(QStringLiteral("SendPTCommand")), c.sent);
        // Column 2 is the pressed look. After release, with the pointer still over the button,
        // column 4 is expected.
        EXPECT_EQ(El(name).picture(), Cell(row, 2));
        EXPECT_EQ(panel->tmrBtnHold.isActive(), c.repeats);
        if (c.repeats) {
            // The first repeat comes 500 ms after the press, the next ones every 50 ms.
            EXPECT_EQ(panel->tmrBtnHold.interval(), 500);
            // Firing timeout directly gives one repeat without waiting. The first one also
            // shortens the interval from 500 to 50.
            QMetaObject::invokeMethod(&panel->tmrBtnHold, "timeout");
            EXPECT_EQ(panel->tmrBtnHold.interval(), 50);
            QMetaObject::invokeMethod(&panel->tmrBtnHold, "timeout");
            // After the press and two timeouts, the journal must hold three identical entries.
            QStringList repeated = c.sent;
            repeated << c.sent.first() << c.sent.first();
            EXPECT_EQ(journal.With(QStringLiteral("SendPTCommand")), repeated);
        }
        mouse->release(mouse->at(name));
        EXPECT_FALSE(panel->tmrBtnHold.isActive());
        EXPECT_EQ(El(name).picture(), Cell(row, 4));
    }
}

TEST_F(PanelMouseTest, HoldRepeatEndsWhateverHappensDuringThePress)
{
    AssignSlot(1);
    gCam[1].PT = true;
    OpenPanel();
    const QPoint left = mouse->at(QStringLiteral("PT-L"));

    // Leaving the button while it is held.
    mouse->move(left);
    mouse->press(left);
    ASSERT_TRUE(panel->tmrBtnHold.isActive());
    // Moving to another button while still held stops the repeat before any release.
    mouse->move(mouse->at(QStringLiteral("PT-H")));
    EXPECT_FALSE(panel->tmrBtnHold.isActive());
    mouse->release(mouse->at(QStringLiteral("PT-H")));

    // The slot is erased while the button is held: the release still ends the repeat.
    mouse->move(left);
    mouse->press(left);
    ASSERT_TRUE(panel->tmrBtnHold.isActive());
    // Unassigning slot 1 mid-hold stands for an erase. The flag is restored for the next step.
    gCam[1].Assign = false;
    mouse->release(left);
    EXPECT_FALSE(panel->tmrBtnHold.isActive());
    gCam[1].Assign = true;

    // A question box opens during the press and takes the mouse: the press
    // ends there, the command goes out once and nothing repeats.
    confirmPt = [this] {
        QEvent blocked(QEvent::WindowBlocked);
        QCoreApplication::sendEvent(panel->SkinForm1(), &blocked);
        return true;
    };
    journal.Clear();
    mouse->move(left);
    mouse->press(left);
    EXPECT_FALSE(panel->tmrBtnHold.isActive());
    EXPECT_EQ(journal.With(QStringLiteral("SendPTCommand")), QStringList{"SendPTCommand 1 3"});
    mouse->release(left);

    // Refused: nothing is sent.
    confirmPt = [] { return false; };
    journal.Clear();
    mouse->press(left);
    EXPECT_TRUE(journal.With(QStringLiteral("SendPTCommand")).isEmpty());
    mouse->release(left);
    EXPECT_FALSE(panel->tmrBtnHold.isActive());
}

TEST_F(PanelMouseTest, PanTiltGroupFollowsTheSlot)
{
    // Slot 1 uses protocol 3. Rows 34 to 38 and row 40 are live, and row 39 (PT-S) is greyed with
    // its own tooltip.
    AssignSlot(1, 3);
    gCam[1].PT = true;
    OpenPanel();
    for (int row = 34; row <= 38; ++row) {
        EXPECT_EQ(CellOf(row), 1) << row;
    }
    EXPECT_EQ(CellOf(39), 5);  // PT-S is not for protocol 3
    EXPECT_EQ(Row(39).toolTip(), QStringLiteral("This camera has no stop command"));
    EXPECT_EQ(CellOf(40), 1);
    EXPECT_EQ(Row(36).toolTip(), Cell(36, 7));
    // A live pan/tilt row has flags 18 and its column-7 tooltip.
    EXPECT_EQ(Row(36).styleFlags(), 18);
    // Slot 2 is empty. Every pan/tilt row goes to cell 0 with flags 2 and the empty-slot tooltip.
    Click(QStringLiteral("Cam2"));  // an empty slot: the group is off
    for (int row = 34; row <= 40; ++row) {
        EXPECT_EQ(CellOf(row), 0) << row;
        EXPECT_EQ(Row(row).toolTip(), QStringLiteral("No camera in this slot")) << row;
        EXPECT_EQ(Row(row).styleFlags(), 2) << row;
    }
}

}  // namespace
