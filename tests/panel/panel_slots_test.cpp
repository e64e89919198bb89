// Camera slots from the panel: selecting a slot and its window, filling an
// empty slot from the search dialog, assigning another camera, erasing,
// connecting and disconnecting, the administrator check before the set-up
// group opens, and taking the identity of a probed camera.
#include "panel_fixture.h"

#include "foundation/settings.h"
#include "platform/settings_file.h"
#include "views/frm_client.h"
#include "views/view_buttons.h"

#include <algorithm>
#include <utility>

namespace {

// Adds two helpers to PanelFixture: one reads main.ini as it is on disk now, and one registers the
// check-password dialog. `check` points at the last check dialog the registry built, so the tests
// can inspect that dialog's server.
class PanelSlotsTest : public PanelFixture {
protected:
    // The value of a key in main.ini as saved now ("" when missing).
    QString Saved(const QString& section, const QString& key)
    {
        // A new SettingsFile is loaded on every call, so the value comes from what the program
        // wrote to disk and not from the gCam globals. A failed Load returns "" just as a missing
        // key does, so an expected "" cannot tell the two apart.
        SettingsFile file;
        file.FileName(MainIniPath());
        if (!file.Load())
            return {};
        return file.GetValue(section, key).value_or(QString());
    }
    // This is set only by the factory that RegisterCheck installs, and nothing here clears it when
    // the window unloads. Cases therefore reset it by hand, and a test can use nullptr to show
    // that the dialog was never built.
    FakeCheckPasswordDialog* check = nullptr;
    // `prepare` runs on each newly built dialog before the registry gets it. This puts the
    // per-case server results in place before the program first uses the dialog.
    void RegisterCheck(std::function<void(FakeCheckPasswordDialog&)> prepare)
    {
        // The lambda keeps its own copy of `prepare` and captures `this`, so it stays usable after
        // RegisterCheck returns, for as long as the fixture lives.
        windows().Register(kCheckPasswordWindowName, [this, prepare] {
            check = new FakeCheckPasswordDialog(journal);
            prepare(*check);
            return check;
        });
        // The set-up group opens only with a command in it: the firmware update.
        windows().Register(QStringLiteral("frmUpdateFW"),
                           [this] { return new FakeModalDialog(journal, "frmUpdateFW"); });
    }
};

// A click on a slot's button makes that slot current and rewrites the panel lines. It stops the
// hold repeat only when the slot changes, and it shows the slot's window exactly once. In combined
// display it drives the combined window instead, and during the scan tour it does nothing.
TEST_F(PanelSlotsTest, SelectingASlotShowsItsWindowAndMakesItCurrent)
{
    // Slots 2 and 3 are assigned, so clicking them selects a camera instead of opening the search
    // dialog.
    AssignSlot(2);
    AssignSlot(3);
    OpenPanel();
    // Slot 1 starts as current, so the click on Cam2 is a switch to another slot, the case that
    // must stop tmrBtnHold.
    gCurCam = 1;
    panel->tmrBtnHold.start(5000);
    // Clearing the journal here makes every index and count below refer to this click alone.
    journal.Clear();

    Click(QStringLiteral("Cam2"));
    EXPECT_EQ(gCurCam, 2);
    EXPECT_EQ(Line(0), QStringLiteral("2"));
    EXPECT_EQ(Line(1), QStringLiteral("Camera 2"));
    EXPECT_FALSE(panel->tmrBtnHold.isActive());  // another slot: the hold repeat ends
    ASSERT_TRUE(clients[2]);
    EXPECT_TRUE(clients[2]->isVisible());
    // lastIndexOf finds the final status-bar refresh, so the comparison holds only if at least one
    // refresh comes after the window was shown.
    const int shown = journal.IndexOf(QStringLiteral("client2.ShowModeless"));
    EXPECT_GE(shown, 0);
    EXPECT_EQ(journal.With(QStringLiteral("client2.ShowModeless")).size(), 1);
    EXPECT_GT(journal.entries.lastIndexOf(QStringLiteral("client2.RefrushStatusBar")), shown);
    EXPECT_EQ(CellOf(17), 4);

    // The same slot again: the repeat goes on; a minimised window comes back.
    panel->tmrBtnHold.start(5000);
    // The window is minimised, not hidden, so the second click must restore it without another
    // ShowModeless.
    clients[2]->showMinimized();
    journal.Clear();
    Click(QStringLiteral("Cam2"));
    EXPECT_TRUE(panel->tmrBtnHold.isActive());
    EXPECT_FALSE(clients[2]->isMinimized());
    EXPECT_FALSE(journal.Has(QStringLiteral("client2.ShowModeless")));

    // Combined display: the combined window follows, no single window opens.
    gCombineMode = 1;
    // gCombineMode is set before OpenCombine, so the combined window exists and is active when
    // Cam3 is clicked.
    OpenCombine();
    journal.Clear();
    Click(QStringLiteral("Cam3"));
    EXPECT_EQ(gCurCam, 3);
    EXPECT_FALSE(clients[3] && clients[3]->isVisible());
    // The comparison is with the whole list of "combine." entries, so it checks both that there
    // are exactly these three calls and that they come in this order.
    EXPECT_EQ(
        journal.With(QStringLiteral("combine.")),
        (QStringList{"combine.RefrushShowClrCtl 3 while 2", "combine.RefrushListCtl 3 while 2",
                     "combine.PutActiveBorder 3 while 2"}));

    // During the scan tour the slot buttons do nothing.
    gScanMode = true;
    // gCurCam stays 3 because the click is ignored while gScanMode is true. Both mode globals are
    // restored afterwards because they outlive this test.
    Click(QStringLiteral("Cam2"));
    EXPECT_EQ(gCurCam, 3);
    gScanMode = false;
    gCombineMode = 0;
}

// Clicking an empty slot opens the search dialog modally. The picked camera is then written into
// gCam, pushed to the camera object, started once, saved to main.ini and shown in its window, with
// the start coming before the show.
TEST_F(PanelSlotsTest, AnEmptySlotIsFilledFromTheSearchDialogAndStarted)
{
    RegisterBrowse(PickCamera);
    OpenPanel();
    Click(QStringLiteral("Cam3"));

    ASSERT_TRUE(journal.Has(QStringLiteral("browse.ShowModal")));
    // The search window is unloaded once the pick is taken, so every search begins with a fresh
    // dialog.
    EXPECT_FALSE(windows().IsLoaded(kBrowseWindowName));
    EXPECT_EQ(gCurCam, 3);
    const CamInfo& c = gCam[3];
    EXPECT_TRUE(c.Assign);
    EXPECT_TRUE(c.Enable);
    EXPECT_EQ(c.IPAddress, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(cam(3).ipAddressValue, QStringLiteral("127.0.0.9"));  // pushed to the camera object
    // Count checks for a single Start, so a second start during the fill would fail the test.
    EXPECT_EQ(cam(3).Count(ImageServer::Dispid::Start), 1);
    EXPECT_EQ(Saved(QStringLiteral("Cam3"), QStringLiteral("IPAddress")),
              QStringLiteral("127.0.0.9"));
    EXPECT_TRUE(clients[3] && clients[3]->isVisible());
    EXPECT_EQ(CellOf(18), 1);
    EXPECT_EQ(CellOf(28), 2);  // connected LED of slot 3
    EXPECT_EQ(Line(1), QStringLiteral("Gate"));
    EXPECT_EQ(Line(2), QStringLiteral("127.0.0.9 : 8090"));
    EXPECT_EQ(Line(5), gLangOnLine);
    // The show must come strictly after the start: `pushed >= 0` rules out a missing start, and
    // `shown > pushed` rules out a missing or earlier show.
    const int pushed = journal.IndexOf(QStringLiteral("cam3.start"));
    const int shown = journal.IndexOf(QStringLiteral("client3.ShowModeless"));
    EXPECT_TRUE(pushed >= 0 && shown > pushed);
}

TEST_F(PanelSlotsTest, ACancelledOrMissingSearchLeavesTheSlotEmptyButCurrent)
{
    // In the `true` case a search dialog is registered and cancelled. In the `false` case
    // RegisterWindows runs without RegisterBrowse, and the test expects no ShowModal at all. In
    // both cases the slot must stay empty while still becoming current.
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered);
        // Registrations are reset on each pass, so the cancelling dialog from the first pass does
        // not carry into the second.
        RegisterWindows();
        journal.Clear();
        if (registered)
            RegisterBrowse([](FakeBrowseDialog& d) {
                PickCamera(d);
                // The dialog is filled with a real pick before m_bCancel is set. This shows that a
                // cancelled dialog's contents are ignored, not just that nothing was picked.
                d.m_bCancel = true;
            });
        OpenPanel();
        Click(QStringLiteral("Cam4"));
        EXPECT_EQ(gCurCam, 4);
        EXPECT_FALSE(gCam[4].Assign);
        EXPECT_EQ(journal.Has(QStringLiteral("browse.ShowModal")), registered);
        EXPECT_FALSE(windows().IsLoaded(kBrowseWindowName));
        // No client window is built for a slot that stayed empty.
        EXPECT_FALSE(clients[4]);
        EXPECT_EQ(Line(1), gLblEmpty);
        EXPECT_EQ(CellOf(19), 1);
    }
}

// Assign on a running slot copies the picked camera's identity and resets recording, motion, mail
// and schedule settings to their defaults, while LastMailTime is kept. Stop, border, start and
// resize must happen in that order, and the toolbar goes back to fit-window.
TEST_F(PanelSlotsTest, AssigningReplacesTheCameraAndResetsTheSlotsSettings)
{
    RegisterBrowse(PickCamera);
    // The arguments match the other calls in this file: slot 2, protocol 0, running. A stop is
    // therefore due before the new camera is pushed.
    AssignSlot(2, 0, true);
    CamInfo& c = gCam[2];
    // Each setting gets a value other than its default, so every reset checked below is visible.
    c.RecordMode = 2;
    c.RecordType = 3;
    c.AdminVerified = true;
    c.RotateAngle = 180;
    c.Sensitivity = 9;
    c.Alarm = c.SendEmail = c.Trig1 = c.Trig2 = 1;
    c.MailServer = c.MailFrom = c.MailTo = c.MailSubject = c.MailUserName = c.MailPassword =
        QStringLiteral("x");
    c.MailIntervalTime = 60;
    c.MotionFlag = true;
    c.ScheduleCount = 5;
    c.CurSchedule = 3;
    // Schedule entries are filled from index 1 to 5 to match the loop that checks them after the
    // click.
    for (int k = 1; k <= 5; ++k)
        c.Schedule[static_cast<size_t>(k)] =
            ScheduleInfo{true, 0, "08:00", "09:00", 127, "2026-01-01", "2026-02-01", true, true};
    // A distinct LastMailTime shows that the assignment leaves this one timestamp as it was.
    const QDateTime lastMail(QDate(2025, 5, 5), QTime(5, 5));
    c.LastMailTime = lastMail;
    // In this file slot n uses gStreamRestarted[n - 1]: slot 2 here, slot 1 with index 0 in the
    // Connect test.
    gStreamRestarted[1] = true;
    gCurCam = 2;
    // With a fixed fake clock, LastMotionTime can be compared exactly to the moment of assignment.
    fake.clock = QDateTime(QDate(2026, 6, 1), QTime(10, 0));
    OpenPanel();
    OpenCombine();
    // The x2 tool is turned on first so the test can see Assign switch it off and select FitWindow
    // instead.
    clients[2]->tbr1->Tools(QStringLiteral("ID_x2"))->setState(1);
    journal.Clear();

    Click(QStringLiteral("Assign"));

    EXPECT_EQ(c.IPAddress, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(c.MacAddress, QStringLiteral("0.1.2.3.4.5"));
    EXPECT_EQ(c.Port, 8090);
    EXPECT_FALSE(c.IsLocalCamera);
    EXPECT_EQ(c.Protocol, 2);
    EXPECT_EQ(c.ServerName, QStringLiteral("Gate"));
    EXPECT_EQ(c.ServerModel, QStringLiteral("PT-200"));
    EXPECT_EQ(c.ServerLocation, QStringLiteral("Yard"));
    EXPECT_EQ(c.FWVersion, QStringLiteral("2.10"));
    EXPECT_EQ(c.HWVersion, QStringLiteral("1.20"));
    EXPECT_EQ(c.ROMVersion, QStringLiteral("1.30"));
    EXPECT_EQ(c.UserName, QStringLiteral("guard"));
    EXPECT_EQ(c.Password, QStringLiteral("s3cret"));
    EXPECT_TRUE(c.PT);
    EXPECT_TRUE(c.Assign);
    EXPECT_TRUE(c.Enable);
    EXPECT_FALSE(c.AdminVerified);
    EXPECT_FALSE(c.Recording);
    EXPECT_EQ(c.RecordType, 1);
    EXPECT_EQ(c.RotateAngle, 0);
    EXPECT_EQ(c.RecordMode, 0);
    EXPECT_EQ(c.LastMotionTime, fake.clock);
    EXPECT_FALSE(c.MotionFlag);
    // The reset defaults show up as fixed numbers: a mail interval of 5, a sensitivity of 5,
    // record type 1, and mode 1 for every schedule entry.
    EXPECT_EQ(c.MailIntervalTime, 5);
    for (const QString* s : {&c.MailServer, &c.MailFrom, &c.MailTo, &c.MailSubject, &c.MailUserName,
                             &c.MailPassword}) {
        EXPECT_TRUE(s->isEmpty());
    }
    EXPECT_EQ(c.Sensitivity, 5);
    EXPECT_EQ(c.Alarm + c.SendEmail + c.Trig1 + c.Trig2, 0);
    EXPECT_EQ(c.ScheduleCount, 0);
    EXPECT_EQ(c.CurSchedule, 0);
    for (int k = 1; k <= 5; ++k) {
        const ScheduleInfo& s = c.Schedule[static_cast<size_t>(k)];
        EXPECT_FALSE(s.CHECK || s.Started || s.Stopped);
        EXPECT_EQ(s.MODE, 1);
        EXPECT_EQ(s.WeekOption, 0);
        EXPECT_TRUE(s.TimeStart.isEmpty() && s.TimeStop.isEmpty() && s.DateStart.isEmpty()
                    && s.DateStop.isEmpty());
    }
    EXPECT_EQ(c.LastMailTime, lastMail);
    EXPECT_FALSE(gStreamRestarted[1]);

    // Stop, push, start, show: in that order; saved; the picture fitted.
    const int stop = journal.IndexOf(QStringLiteral("cam2.stop"));
    const int start = journal.IndexOf(QStringLiteral("cam2.start"));
    const int border = journal.IndexOf(QStringLiteral("combine.PutActiveBorder 2 while 2"));
    const int resize = journal.entries.lastIndexOf(QStringLiteral("client2.Form_Resize"));
    // The chain stop < border < start < resize also requires each entry to be present. On failure
    // the whole journal is printed.
    EXPECT_TRUE(stop >= 0 && border > stop && start > border && resize > start)
        << journal.entries.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("IPAddress")),
              QStringLiteral("127.0.0.9"));
    EXPECT_EQ(clients[2]->tbr1->Tools(QStringLiteral("ID_FitWindow"))->State(), 1);
    EXPECT_EQ(clients[2]->tbr1->Tools(QStringLiteral("ID_x2"))->State(), 0);
    EXPECT_FALSE(windows().IsLoaded(kBrowseWindowName));
    EXPECT_EQ(Line(1), QStringLiteral("Gate"));
    // An assignment leaves the set-up group closed.
    EXPECT_FALSE(gCamCfgOpen);
    gWinOpen[5] = false;
}

// When the search dialog is cancelled, the running camera is not stopped and keeps its address and
// Enable flag.
TEST_F(PanelSlotsTest, ACancelledAssignmentChangesNothing)
{
    RegisterBrowse([](FakeBrowseDialog& d) {
        PickCamera(d);
        d.m_bCancel = true;
    });
    AssignSlot(1, 0, true);
    OpenPanel();
    journal.Clear();
    Click(QStringLiteral("Assign"));
    EXPECT_TRUE(journal.Has(QStringLiteral("browse.ShowModal")));
    EXPECT_FALSE(journal.Has(QStringLiteral("cam1.stop")));
    EXPECT_EQ(gCam[1].IPAddress, QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(gCam[1].Enable);
    EXPECT_FALSE(windows().IsLoaded(kBrowseWindowName));
}

// The operator assigns another camera while the engine's start of the slot
// waits for its old stream to end: the stop is remembered, and the assignment
// goes on when the engine says that the slot settled; a second assignment is
// refused meanwhile. When a start asked for meanwhile wins, the camera is not
// replaced and a box says so.
TEST_F(PanelSlotsTest, AssigningDuringAStartGoesOnWhenTheSlotHasSettled)
{
    // Each case says whether a second CamStart is asked for during the wait, which camera address
    // the slot ends with, and whether a warning box must appear.
    struct Case {
        const char* name;
        bool startAgain;  // the slot is asked to start again after the click
        QString address;  // the slot's camera afterwards
        bool box;
    };
    const Case cases[] = {
        {"the stop wins", false, QStringLiteral("127.0.0.9"), false},
        {"a later start wins", true, QStringLiteral("127.0.0.2"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterBrowse(PickCamera);
        AssignSlot(1, 0, true);
        OpenPanel();
        // fake.messages is cleared per case, so the box check counts only this case's messages.
        fake.messages.clear();
        // The engine is restarting slot 1 and lets events run while the old
        // stream ends; the operator asks for another camera meanwhile.
        cam(1).running = true;
        cam(1).stopLatencyPolls = 1;
        QList<bool> settled;
        // The connection's lambda captures `settled` and `c` by reference. Tying it to `context`
        // cuts it when the iteration ends, before those locals go away.
        QObject context;  // the connection goes with the case
        QObject::connect(&Engine(), &frmMain::slotStreamSettled, &context,
                         [&](int n, bool running) {
                             if (n == 1)
                                 settled << running;
                         });
        bool clicked = false;
        fake.onWait = [&](int) {
            // std::exchange returns the old flag and sets it to true, so the body runs on the
            // first wait only. Later waits, including any caused by the nested CamStart, return at
            // once.
            if (std::exchange(clicked, true))
                return;
            // The count is taken before the two clicks. Exactly one more ShowModal afterwards
            // proves that the second Assign was refused.
            const qsizetype shown = journal.With(QStringLiteral("browse.ShowModal")).size();
            Click(QStringLiteral("Assign"));
            EXPECT_TRUE(windows().IsLoaded(kBrowseWindowName));  // waits with the engine
            Click(QStringLiteral("Assign"));  // refused while the first one waits
            EXPECT_EQ(journal.With(QStringLiteral("browse.ShowModal")).size(), shown + 1);
            // A start asked for inside the wait competes with the pending assignment. Per the case
            // table, this later start wins and the old camera is kept.
            if (c.startAgain)
                Engine().CamStart(1);
        };
        Engine().CamStart(1);
        fake.onWait = nullptr;
        ASSERT_TRUE(clicked);
        // Exactly one settle signal is expected for slot 1. Its running flag is true only when the
        // later start won.
        ASSERT_EQ(settled.size(), 1) << testing::PrintToString(settled);
        EXPECT_EQ(settled[0], c.startAgain);

        // The search window stays loaded while the assignment waits. Up to 100 rounds of event
        // processing let the assignment finish, and the loop stops as soon as the window unloads.
        for (int i = 0; i < 100 && windows().IsLoaded(kBrowseWindowName); ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(windows().IsLoaded(kBrowseWindowName));
        EXPECT_EQ(gCam[1].IPAddress, c.address);
        EXPECT_TRUE(gCam[1].Enable);  // the new camera runs, or the old one still does
        if (c.box) {
            ASSERT_EQ(fake.messages.size(), 1u);
            EXPECT_EQ(fake.messages[0].text,
                      QStringLiteral(
                          "The camera did not stop, so it was not replaced. Please try again."));
            EXPECT_EQ(fake.messages[0].icon, MsgIcon::Warning);
            EXPECT_EQ(fake.shownBoxes, 1);
        } else {
            EXPECT_TRUE(fake.messages.empty());
        }
        // shownBoxes lives in the shared fake, so it is reset to keep the next case's count at 1.
        fake.shownBoxes = 0;
    }
}

// Erase stops the stream and the recording and clears the camera's identity to empty or default
// values. Rotation, sensitivity, mail, schedule entries and AdminVerified are kept. It closes the
// slot's window and the set-up group and saves the emptied slot to disk at once.
TEST_F(PanelSlotsTest, ErasingEmptiesTheSlotAndKeepsItsSettings)
{
    AssignSlot(2, 0, true);
    CamInfo& c = gCam[2];
    c.UserName = QStringLiteral("u");
    c.Password = QStringLiteral("p");
    c.Protocol = 2;
    c.IsLocalCamera = false;
    c.PT = true;
    c.FWVersion = c.HWVersion = c.ROMVersion = c.ServerModel = QStringLiteral("v");
    c.RecordType = 2;
    c.RecordMode = 2;
    c.RotateAngle = 90;
    c.Sensitivity = 8;
    c.MailServer = QStringLiteral("mail");
    c.ScheduleCount = 2;
    c.Schedule[1].CHECK = true;
    c.AdminVerified = true;
    gCurCam = 2;
    OpenPanel();
    ASSERT_TRUE(gWinOpen[2]);
    // Recording is set so that Erase must send recordStop and turn the recording LED off.
    c.Recording = true;
    OpenCombine();
    gCamCfgOpen = true;
    // The address is read from disk before the click, so the test shows a saved value being
    // replaced by an empty one.
    const QString savedBefore = Saved(QStringLiteral("Cam2"), QStringLiteral("IPAddress"));
    journal.Clear();

    Click(QStringLiteral("Erase"));

    EXPECT_TRUE(journal.Has(QStringLiteral("cam2.stop")));
    EXPECT_TRUE(journal.Has(QStringLiteral("cam2.recordStop")));
    EXPECT_FALSE(c.Enable || c.Assign || c.Recording || c.PT);
    EXPECT_TRUE(c.IsLocalCamera);
    for (const QString* s : {&c.UserName, &c.Password, &c.IPAddress, &c.ServerModel, &c.ServerName,
                             &c.ServerLocation, &c.FWVersion, &c.HWVersion, &c.ROMVersion})
        EXPECT_TRUE(s->isEmpty());
    EXPECT_EQ(c.MacAddress, QStringLiteral("0.0.0.0.0.0"));
    EXPECT_EQ(c.Port, 8481);
    EXPECT_EQ(c.Protocol, 0);
    EXPECT_EQ(c.RecordType, 1);
    EXPECT_EQ(c.RecordMode, 0);
    // The schedule count drops to 0 while Schedule[1].CHECK below is kept: the entries themselves
    // survive.
    EXPECT_EQ(c.ScheduleCount, 0);
    // Kept.
    EXPECT_EQ(c.RotateAngle, 90);
    EXPECT_EQ(c.Sensitivity, 8);
    EXPECT_EQ(c.MailServer, QStringLiteral("mail"));
    EXPECT_TRUE(c.Schedule[1].CHECK);
    EXPECT_TRUE(c.AdminVerified);

    EXPECT_FALSE(gCamCfgOpen);
    EXPECT_FALSE(gWinOpen[2]);
    EXPECT_TRUE(journal.Has(QStringLiteral("client2.Unload")));
    EXPECT_TRUE(journal.Has(QStringLiteral("combine.PutActiveBorder 2 while 2")));
    EXPECT_EQ(Line(1), gLblEmpty);
    EXPECT_EQ(CellOf(25), 1);  // connected LED off
    EXPECT_EQ(CellOf(23), 1);  // recording LED off
    // The emptied slot is on disk at once, with the settings it keeps.
    EXPECT_FALSE(savedBefore.isEmpty());
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("IPAddress")), QString());
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("Assign")), QStringLiteral("False"));
    // No recording mode and no schedule count stay behind.
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("RecordMode")), QStringLiteral("0"));
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("ScheduleCount")), QStringLiteral("0"));
    gWinOpen[5] = false;
}

// Connect toggles the current slot. A running slot is disabled and its recording mode set to 0. A
// stopped slot is started, and its recording mode stays as it was. Per the cases, the audio button
// goes back to its off look for protocols 3 and 4 only.
TEST_F(PanelSlotsTest, ConnectStartsAndStopsTheCurrentSlot)
{
    struct Case {
        int protocol;
        bool running;
        bool windowOpen;
        bool combined;
        bool audioReset;  // the audio button goes back to its off look
    };
    const Case cases[] = {
        {0, false, true, false, false}, {0, true, true, true, false}, {4, true, true, false, true},
        {4, true, false, true, true},   {3, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " running " << c.running);
        // The slot is reset between cases so no field from the previous case leaks in.
        gCam[1] = CamInfo{};
        AssignSlot(1, c.protocol, c.running);
        gCam[1].RecordMode = 2;
        gCurCam = 1;
        OpenPanel();
        // Get loads the client window and Unload removes it. This lets the test check that the
        // audio reset works without the single window too.
        if (c.windowOpen)
            windows().Get(ClientWindowName(1));
        else
            windows().Unload(ClientWindowName(1));
        FakePanelCombine* combine = nullptr;
        if (c.combined) {
            gCombineMode = 1;
            combine = OpenCombine();
        }
        // The code reads row 10 of gViewBtn as the audio button and its BtnStr[3] as the off look.
        // A distinct "before" picture is set first, so any change is visible.
        const QString audio = gViewBtn[10].BtnName;
        const QString off = gViewBtn[10].BtnStr[3];
        const QString before = QStringLiteral("BgColor #123456 -");
        ASSERT_FALSE(off.isEmpty());
        if (clients[1])
            clients[1]->skin->GetElement(audio).setStatePicture(before);
        if (combine)
            combine->skin->GetElement(audio).setStatePicture(before);
        // The flag for slot 1 is raised so the test can see Connect clear it in every case.
        gStreamRestarted[0] = true;
        journal.Clear();

        Click(QStringLiteral("Connect"));

        // The journal names protocol 3 slots "viewer1." and every other protocol "cam1.".
        const QString object =
            c.protocol == 3 ? QStringLiteral("viewer1.") : QStringLiteral("cam1.");
        if (c.running) {
            EXPECT_FALSE(gCam[1].Enable);
            EXPECT_EQ(gCam[1].RecordMode, 0);
            EXPECT_EQ(CellOf(22), 1);
            EXPECT_EQ(Line(5), gLangOffLine);
            // The stop entry is not checked for protocol 4.
            if (c.protocol != 4) {
                EXPECT_TRUE(journal.Has(object + QStringLiteral("stop")));
            }
        } else {
            EXPECT_TRUE(gCam[1].Enable);
            EXPECT_EQ(gCam[1].RecordMode, 2);
            EXPECT_TRUE(journal.Has(object + QStringLiteral("start")));
            EXPECT_EQ(CellOf(22), 2);
            EXPECT_EQ(CellOf(10), 2);
            EXPECT_EQ(Line(5), gLangRec[2] + QStringLiteral("  ") + gLangOnLine);
        }
        EXPECT_FALSE(gStreamRestarted[0]);
        if (c.windowOpen) {
            EXPECT_EQ(clients[1]->skin->GetElement(audio).picture(), c.audioReset ? off : before);
        }
        if (combine) {
            EXPECT_EQ(combine->skin->GetElement(audio).picture(), c.audioReset ? off : before);
        }
        RegisterWindows();
    }
}

// Disconnecting ends the recording mode, and so does steering a camera in
// motion mode; the slot's video window shows the buttons of "no recording
// mode" at once, also when an armed schedule or motion mode had no recording
// running (then no recording stop redraws them).
TEST_F(PanelSlotsTest, EndingTheRecordingModeGivesTheVideoWindowItsIdleButtons)
{
    enum Action { Disconnect, PanTilt };
    // `row` indexes gViewBtn. `before` and `after` are indexes into that row's BtnStr, the look
    // the button shows before and after the action.
    struct Case {
        Action action;
        int protocol;
        int mode;
        bool recording;
        int row;  // a button whose look depends on the recording mode
        int before, after;
    };
    using namespace viewbtn;
    const Case cases[] = {
        {Disconnect, 0, kRecordSchedule, false, kRotate, kGray, kNormal},
        {Disconnect, 0, kRecordMotion, false, kRotate, kGray, kNormal},
        {Disconnect, 4, kRecordSchedule, false, kRotate, kGray, kNormal},
        {Disconnect, 4, kRecordSchedule, false, kAudio, kGray, kLeave},
        {Disconnect, 0, kRecordSchedule, true, kRotate, kGray, kNormal},
        {Disconnect, 0, kRecordManual, true, kRotate, kGray, kNormal},
        {PanTilt, 0, kRecordMotion, false, kRotate, kGray, kNormal},
        {PanTilt, 0, kRecordMotion, true, kRotate, kGray, kNormal},
        {PanTilt, 4, kRecordMotion, true, kAudio, kGray, kLeave},
        {PanTilt, 0, kRecordSchedule, false, kRotate, kGray, kGray},  // steering keeps a schedule
    };
    // One look per cell of the rows that follow the recording mode.
    for (int row : {kColorCtl, kRotate, kAudio})
        for (int cell = kNormal; cell <= kNoAudio; ++cell)
            gViewBtn[static_cast<size_t>(row)].BtnStr[static_cast<size_t>(cell)] =
                QStringLiteral("BgColor %1 -").arg(row * 10 + cell);
    // Every case rebuilds the window registrations and the slot, so looks left by one case cannot
    // pass for the next case's "before".
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "action " << c.action << " protocol " << c.protocol << " mode " << c.mode
                     << " recording " << c.recording << " row " << c.row);
        RegisterWindows();
        // The real frmClient is registered here, so the button looks come from the program's own
        // skin code.
        RegisterClientWindows(windows());  // the program's own video windows
        gCam[1] = CamInfo{};
        AssignSlot(1, c.protocol, true);
        gCam[1].RecordMode = c.mode;
        gCam[1].Recording = c.recording;
        gCurCam = 1;
        OpenPanel();
        auto* window = windows().Get<frmClient>(ClientWindowName(1));
        ASSERT_NE(window, nullptr);
        window->show();
        // This turns the element's current picture back into a cell index by comparing it with
        // each BtnStr entry of the row. It returns -1 when no entry matches.
        const auto shown = [&] {
            const BtnInfo& button = gViewBtn[static_cast<size_t>(c.row)];
            const QString look = window->SkinForm1()->GetElement(button.BtnName).picture();
            for (int cell = kNormal; cell <= kNoAudio; ++cell)
                if (look == button.BtnStr[static_cast<size_t>(cell)])
                    return cell;
            return -1;
        };
        // Asserting the starting look first means a wrong setup fails here, not as a false result
        // after the action.
        ASSERT_EQ(shown(), c.before);

        // Disconnect is done with the panel's Connect button on a running slot. PanTilt sends an
        // up command to slot 1.
        if (c.action == Disconnect)
            Click(QStringLiteral("Connect"));
        else
            panel->SendPTCommand(1, ImageServer::kPtUp);

        // Steering leaves the stream running; only a disconnect clears Enable.
        EXPECT_EQ(gCam[1].Enable, c.action != Disconnect);
        // A disconnect always ends the mode. Steering ends it only in motion mode, so a schedule
        // mode survives with its gray look, as the last case expects.
        const bool modeEnds = c.action == Disconnect || c.mode == kRecordMotion;
        EXPECT_EQ(gCam[1].RecordMode, modeEnds ? kRecordNone : c.mode);
        EXPECT_EQ(shown(), c.after);
    }
    RegisterWindows();
}

TEST_F(PanelSlotsTest, AdministratorCheckBeforeTheSetUpGroupOpens)
{
    // The defaults: a protocol-0 camera that answers every request (-1) and has
    // no administrator account, so the group opens without the check dialog.
    struct Case {
        const char* what;
        int protocol = 0;
        int checkIP = -1;
        int login = -1;
        int caps = -1;
        QString adminId = {}, adminPassword = {};
        bool cancel = false;
        // Expected.
        bool shown = false;  // the check dialog was shown
        bool opened = true;
        // `tail` covers the steps after the check: a status-bar refresh of client window 4 and
        // clearing gExtInfo[0]. Both are skipped when identify or log-in fails.
        bool tail = true;
    };
    // A value of 0 for checkIP or login makes that step fail, and the case then expects neither
    // the opening nor the tail. An administrator account, or closed caps on another protocol,
    // brings up the dialog.
    const Case cases[] = {
        {.what = "identify fails", .checkIP = 0, .opened = false, .tail = false},
        {.what = "log-in fails", .login = 0, .opened = false, .tail = false},
        {.what = "no administrator account"},
        {.what = "account, cancelled",
         .adminId = "root",
         .adminPassword = "pw",
         .cancel = true,
         .shown = true,
         .opened = false},
        {.what = "account, accepted", .adminId = "root", .adminPassword = "pw", .shown = true},
        {.what = "other protocol, open caps", .protocol = 2},
        {.what = "other protocol, closed caps, accepted", .protocol = 2, .caps = 0, .shown = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterWindows();
        // The fake server in each new dialog gets this case's results, and `c` is captured by
        // reference because the dialog is built during the click. The two config items carry the
        // administrator id and password that the dialog reports.
        RegisterCheck([&c](FakeCheckPasswordDialog& d) {
            d.server.checkIPResult = c.checkIP;
            d.server.loginTestResult = c.login;
            d.server.imageCapsResult = c.caps;
            d.server.configItems = {{40, c.adminId}, {41, c.adminPassword}};
            d.cancelAnswer = c.cancel;
        });
        gCam[1] = CamInfo{};
        AssignSlot(1, c.protocol);
        // The slot's account and the proxy globals are set so the test can check below that both
        // reach the dialog's server.
        gCam[1].UserName = QStringLiteral("viewer");
        gCam[1].Password = QStringLiteral("pass");
        gProxyServerAddress = QStringLiteral("127.0.0.50");
        gProxyServerPort = 3128;
        gEnableProxy = true;
        gCurCam = 1;
        OpenPanel();
        // The language is changed after OpenPanel. With this value the check runs; the next test
        // shows that with "english" no dialog is loaded.
        gLanguage = QStringLiteral("DADODEZE");  // the pack's files keep their names
        OpenCombine();
        // Client window 4 is loaded so the tail's status-bar refresh on it can appear in the
        // journal.
        windows().Get(ClientWindowName(4));
        // The flag is raised beforehand so the tail clearing it can be seen.
        gExtInfo[0] = true;
        journal.Clear();

        Click(QStringLiteral("CamConf"));

        // The dialog is built in every case, including those where it is never shown.
        ASSERT_NE(check, nullptr);
        const FakeImageServer& server = check->server;
        EXPECT_EQ(server.ipAddressValue, QStringLiteral("127.0.0.2"));
        EXPECT_EQ(server.portValue, 8481);
        EXPECT_EQ(server.proxyAddress, QStringLiteral("127.0.0.50"));
        EXPECT_EQ(server.proxyPort, 3128);
        EXPECT_TRUE(server.enableProxy);
        // Protocol 0 runs the identify step with (0, true) and, when that succeeds, tests the
        // log-in with the camera's own account. Other protocols are given protocol value 1, no
        // user name and no identify call.
        if (c.protocol == 0) {
            EXPECT_EQ(server.protocolValue, 0);
            EXPECT_EQ(server.Args(ImageServer::Dispid::CheckIP), (QVariantList{0, true}));
            if (c.checkIP == -1) {
                EXPECT_EQ(server.selectedServer, -1);
                EXPECT_EQ(server.macAddressValue, server.identity.mac);
                // The camera's own account is used for the log-in test.
                EXPECT_EQ(server.userNameValue, QStringLiteral("viewer"));
            }
        } else {
            EXPECT_EQ(server.protocolValue, 1);
            EXPECT_EQ(server.userNameValue, QString());
            EXPECT_EQ(server.Count(ImageServer::Dispid::CheckIP), 0);
        }
        // The busy depth must return to 0 on every path, including the failure paths.
        EXPECT_EQ(fake.busyDepth, 0);
        // Shown once and awaited ("check.ShowModal nested" would be a nested loop).
        const QStringList shown = journal.With(QStringLiteral("check."));
        if (c.shown) {
            // Exactly one entry is expected. For example, protocol 2 with the account "root" gives
            // "check.Shown mode 1 id root pw " followed by the password.
            EXPECT_EQ(shown, QStringList{QStringLiteral("check.Shown mode %1 id %2 pw %3")
                                             .arg(c.protocol == 0 ? 0 : 1)
                                             .arg(c.adminId, c.adminPassword)});
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        // A successful check marks the administrator as verified, opens the group and refreshes
        // the combined window's buttons; the expectations tie all three to `opened`.
        EXPECT_EQ(gCam[1].AdminVerified, c.opened);
        EXPECT_EQ(gCamCfgOpen, c.opened);
        EXPECT_EQ(journal.Has(QStringLiteral("combine.RefrushClrCtlBtn 1 while 1")), c.opened);
        EXPECT_EQ(journal.Has(QStringLiteral("client4.RefrushStatusBar")), c.tail);
        EXPECT_EQ(gExtInfo[0], !c.tail);
        EXPECT_FALSE(windows().IsLoaded(kCheckPasswordWindowName));
        // `check` is cleared so the next case's assertion sees only its own dialog.
        check = nullptr;
    }
}

// With AdminVerified already true, the group opens without the dialog being built. The second
// click shuts the open group, again without building the dialog.
TEST_F(PanelSlotsTest, AVerifiedAdministratorTogglesAtOnce)
{
    RegisterCheck([](FakeCheckPasswordDialog&) {});
    AssignSlot(1);
    gCam[1].AdminVerified = true;
    OpenPanel();
    gLanguage = QStringLiteral("DADODEZE");
    Click(QStringLiteral("CamConf"));
    EXPECT_TRUE(gCamCfgOpen);
    EXPECT_EQ(check, nullptr);  // never loaded
    // Another language opens the group without any check.
    gLanguage = QStringLiteral("english");
    gCam[1].AdminVerified = false;
    Click(QStringLiteral("CamConf"));
    EXPECT_FALSE(gCamCfgOpen);
    EXPECT_EQ(check, nullptr);
}

// When the probe reports status -1, the current slot takes the probed identity, protocol and port,
// keeps its own address, is saved and is started. Any other status only shows gLangCtrlMsg[0] and
// leaves the slot untouched.
TEST_F(PanelSlotsTest, AProbedCameraIsTakenIntoTheCurrentSlot)
{
    struct Case {
        int status;
        int protocol;
        int reportedPort;
        // The expected port is worked out from protocol and reported port. Protocol 0 gives 8481
        // and protocol 1 gives 80 even when 9000 is reported; protocols 2 and 4 take the reported
        // 9000 and 7000.
        int port;  // expected in the slot
    };
    for (const Case& c : {Case{0, 0, 9000, 8481}, Case{-1, 0, 9000, 8481}, Case{-1, 1, 9000, 80},
                          Case{-1, 2, 9000, 9000}, Case{-1, 4, 7000, 7000}}) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " protocol " << c.protocol);
        RegisterWindows();
        AssignSlot(2);
        gCurCam = 2;
        OpenPanel();
        // imageServer1 is the probe object whose end-of-check signal the panel handles; its
        // identity is what the slot copies.
        imageServer1->identity.protocol = c.protocol;
        imageServer1->identity.name = QStringLiteral("Probed");
        imageServer1->portValue = c.reportedPort;
        imageServer1->isLocalCameraValue = false;
        // Messages and journal are cleared so that a box, or its absence, and the start entry
        // belong to this emission only.
        fake.messages.clear();
        journal.Clear();

        imageServer1->EmitEndCheckIP(c.status);

        const CamInfo& cam = gCam[2];
        if (c.status != -1) {
            // Status 0 gives exactly one message, and the slot keeps its old name and is not
            // started.
            ASSERT_EQ(fake.messages.size(), 1u);
            EXPECT_EQ(fake.messages[0].text, gLangCtrlMsg[0]);
            EXPECT_EQ(cam.ServerName, QStringLiteral("Camera 2"));
            EXPECT_FALSE(journal.Has(QStringLiteral("cam2.start")));
            continue;
        }
        EXPECT_TRUE(fake.messages.empty());
        // After a successful take the probe's selection is reset to -1.
        EXPECT_EQ(imageServer1->selectedServer, -1);
        EXPECT_EQ(cam.Port, c.port);
        EXPECT_EQ(cam.Protocol, c.protocol);
        EXPECT_FALSE(cam.IsLocalCamera);
        EXPECT_EQ(cam.ServerName, QStringLiteral("Probed"));
        EXPECT_EQ(cam.MacAddress, imageServer1->identity.mac);
        EXPECT_EQ(cam.ServerModel, imageServer1->identity.model);
        EXPECT_EQ(cam.FWVersion, imageServer1->identity.fw);
        EXPECT_EQ(cam.HWVersion, imageServer1->identity.hw);
        EXPECT_EQ(cam.ROMVersion, imageServer1->identity.rom);
        EXPECT_EQ(cam.IPAddress, QStringLiteral("127.0.0.3"));  // the address is not taken
        EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("ServerName")),
                  QStringLiteral("Probed"));
        // Protocol 3 slots start through the "viewer2." object and others through "cam2.", so the
        // expected entry is chosen from the case's protocol.
        EXPECT_TRUE(journal.Has(c.protocol == 3 ? QStringLiteral("viewer2.start")
                                                : QStringLiteral("cam2.start")));
    }
}

}  // namespace
