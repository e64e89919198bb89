// The recording modes of the current slot: every entry mode of the three
// buttons with and without a storage and an active schedule (new mode, engine
// calls in order, message, result), the window whose buttons follow, the
// schedule test, ending a mode, and playing a recording.
#include "panel_commands_fixture.h"

#include "foundation/settings.h"

#include <QFile>

namespace {

// Each test case starts with Prepare, calls one panel method, then reads the journal through
// EngineAndEditor, so the order of engine calls and the schedule editor can be compared as a
// single list.
class PanelRecordTest : public PanelCommandsFixture {
protected:
    // Sets slot 1's entry state. ScheduleCount 1 with entry 1 checked counts as an active
    // schedule, as the HasSchedule table below confirms with its {1, {1}, true} case. It also
    // empties the messages and the journal so that each case sees only its own output.
    void Prepare(int mode, bool recording, bool schedule)
    {
        CamInfo& cam = gCam[1];
        cam.RecordMode = mode;
        cam.Recording = recording;
        cam.ScheduleCount = schedule ? 1 : 0;
        cam.Schedule[1].CHECK = schedule;
        fake.messages.clear();
        journal.Clear();
    }
    // The engine calls and the schedule editor, in order.
    QStringList EngineAndEditor() const
    {
        QStringList out;
        // Keeps the journal's order and drops everything that is neither an engine call nor
        // exactly kEditor, for example window refresh entries.
        for (const QString& e : journal.entries)
            if (e.startsWith(QLatin1String("engine.")) || e == kEditor)
                out << e;
        return out;
    }
    // Matched by equality, so any other journal text for the schedule editor would not count as
    // the editor being shown.
    const QString kEditor = QStringLiteral("frmSchedule.ShowModal owned");
};

// SCOPED_TRACE prints these as 0, 1 and 2 in the order written here.
enum Button { Manual, Schedule, Motion };

struct RecordCase {
    Button button;
    // The RecordMode of slot 1 before the button is pressed.
    int entry;
    bool recording;  // a recording runs on entry
    bool ready;      // StartRecord succeeds / CheckStorage is ready
    bool schedule;   // an active schedule entry after the editor
    int mode;        // RecordMode afterwards
    QStringList calls;
    int message;  // -1 none, else the gLangCtrlMsg index shown
    bool exclamation;
    // The button method's return value. In this table it is false exactly when the entry mode is
    // 0.
    bool result;
};

TEST_F(PanelRecordTest, EveryButtonFromEveryModeWithAndWithoutStorage)
{
    AssignSlot(1, 0, true);
    Open();
    // Each button toggles its own mode off. Any other known mode (1 to 3) is ended first:
    // Stop_MotionStart for 3, then StopRecord if a recording runs. Unknown modes (5, 7, 9) are
    // left as they are and cause no calls. For example, Manual from 3 with storage ready gives
    // Stop_MotionStart, StopRecord, StartRecord and mode 1. When the start fails, the mode falls
    // to 0 and message 1 is shown.
    const RecordCase cases[] = {
        // Manual.
        {Manual, 0, false, true, false, 1, {"engine.StartRecord 1 1"}, -1, false, false},
        {Manual, 0, false, false, false, 0, {"engine.StartRecord 1 1"}, 1, true, false},
        {Manual, 1, true, true, false, 0, {"engine.StopRecord 1"}, -1, false, true},
        {Manual,
         2,
         true,
         true,
         false,
         1,
         {"engine.StopRecord 1", "engine.StartRecord 1 1"},
         -1,
         false,
         true},
        {Manual, 2, false, false, false, 0, {"engine.StartRecord 1 1"}, 1, true, true},
        {Manual,
         3,
         true,
         true,
         false,
         1,
         {"engine.Stop_MotionStart 1", "engine.StopRecord 1", "engine.StartRecord 1 1"},
         -1,
         false,
         true},
        // No storage from motion mode: the storage message, not the web question.
        {Manual,
         3,
         false,
         false,
         false,
         0,
         {"engine.Stop_MotionStart 1", "engine.StartRecord 1 1"},
         1,
         true,
         true},
        {Manual, 7, false, true, false, 7, {}, -1, false, true},
        // Schedule.
        {Schedule, 0, false, true, true, 2, {kEditor, "engine.CheckStorage 1"}, -1, false, false},
        {Schedule, 0, false, false, true, 0, {kEditor, "engine.CheckStorage 1"}, 1, false, false},
        {Schedule, 0, false, true, false, 0, {kEditor}, -1, false, false},
        {Schedule,
         1,
         true,
         true,
         true,
         2,
         {"engine.StopRecord 1", kEditor, "engine.CheckStorage 1"},
         -1,
         false,
         true},
        {Schedule,
         1,
         true,
         false,
         true,
         0,
         {"engine.StopRecord 1", kEditor, "engine.CheckStorage 1"},
         1,
         false,
         true},
        {Schedule, 1, true, true, false, 0, {"engine.StopRecord 1", kEditor}, -1, false, true},
        {Schedule, 2, true, true, true, 0, {"engine.StopRecord 1"}, -1, false, true},
        {Schedule, 2, false, true, true, 0, {}, -1, false, true},
        // From motion mode the schedule is taken without a storage check.
        {Schedule,
         3,
         true,
         false,
         true,
         2,
         {"engine.Stop_MotionStart 1", "engine.StopRecord 1", kEditor},
         -1,
         false,
         true},
        {Schedule,
         3,
         false,
         true,
         false,
         0,
         {"engine.Stop_MotionStart 1", kEditor},
         -1,
         false,
         true},
        {Schedule, 9, false, true, true, 9, {}, -1, false, true},
        // Motion.
        {Motion,
         0,
         false,
         true,
         false,
         3,
         {"engine.CheckStorage 1", "engine.Start_MotionStart 1"},
         -1,
         false,
         false},
        {Motion, 0, false, false, false, 0, {"engine.CheckStorage 1"}, 1, false, false},
        {Motion,
         1,
         true,
         true,
         false,
         3,
         {"engine.StopRecord 1", "engine.CheckStorage 1", "engine.Start_MotionStart 1"},
         -1,
         false,
         true},
        {Motion, 2, false, false, false, 0, {"engine.CheckStorage 1"}, 1, false, true},
        {Motion,
         3,
         true,
         true,
         false,
         0,
         {"engine.Stop_MotionStart 1", "engine.StopRecord 1"},
         -1,
         false,
         true},
        {Motion, 5, false, true, false, 5, {}, -1, false, true},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " from " << c.entry << " ready "
                                        << c.ready << " schedule " << c.schedule);
        Prepare(c.entry, c.recording, c.schedule);
        // Both come from the one flag, so no case has StartRecord succeeding while CheckStorage
        // refuses, or the reverse.
        engine.startResult = c.ready;
        engine.storageReady = c.ready;
        bool result = false;
        switch (c.button) {
        case Manual:
            result = panel->ManualRecord();
            break;
        case Schedule:
            result = panel->ScheduleRecord();
            break;
        case Motion:
            result = panel->MotionRecord();
            break;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(gCam[1].RecordMode, c.mode);
        EXPECT_EQ(EngineAndEditor(), c.calls);
        // A shown message always has the OK button and the application title. Only the Manual
        // failures carry the warning icon.
        if (c.message < 0) {
            EXPECT_TRUE(fake.messages.empty());
        } else {
            ASSERT_EQ(fake.messages.size(), 1u);
            EXPECT_EQ(fake.messages[0].text, gLangCtrlMsg[static_cast<size_t>(c.message)]);
            EXPECT_EQ(fake.messages[0].icon, c.exclamation ? MsgIcon::Warning : MsgIcon::None);
            EXPECT_EQ(fake.messages[0].buttons, MsgButtons::OK);
            EXPECT_EQ(fake.messages[0].title, gAppTitle);
        }
    }
}

// A refused storage is explained as the engine tells it; a record button
// takes the "not recording" mark of a stopped recording off the slot.
TEST_F(PanelRecordTest, ARefusedStorageIsExplainedInTheEnginesWords)
{
    AssignSlot(1, 0, true);
    Open();
    // The engine's own explanation of the refusal. The panel must show it word for word instead of
    // gLangCtrlMsg[1].
    engine.refusal = QStringLiteral("Camera 1 cannot record.\n\nThe storage \"/rec\" has 20 MB "
                                    "free; 500 MB must stay free.");
    engine.startResult = false;
    engine.storageReady = false;
    for (const Button button : {Manual, Schedule, Motion}) {
        SCOPED_TRACE(button);
        // The schedule is left active so that the Schedule button gets past the editor to
        // CheckStorage, where it is refused.
        Prepare(0, false, true);
        // Set on every pass, so each button must clear the mark itself, even though its start is
        // refused.
        gStorageStopped[0] = true;
        if (button == Manual)
            panel->ManualRecord();
        else if (button == Schedule)
            panel->ScheduleRecord();
        else
            panel->MotionRecord();
        EXPECT_FALSE(gStorageStopped[0]);
        ASSERT_EQ(fake.messages.size(), 1u);
        EXPECT_EQ(fake.messages[0].text, engine.refusal);
        EXPECT_EQ(gCam[1].RecordMode, 0);
    }
}

TEST_F(PanelRecordTest, DuringTheTourOrOnAnEmptySlotNothingHappens)
{
    AssignSlot(1, 0, true);
    Open();
    // The two passes test the tour with an assigned slot, then no tour with an unassigned slot,
    // because Assign follows scan.
    for (const bool scan : {true, false}) {
        gScanMode = scan;
        gCam[1].Assign = scan;
        Prepare(0, false, true);
        // Each button returns true here, the result the case table gives for a no-op from an
        // unknown mode.
        EXPECT_TRUE(panel->ManualRecord());
        EXPECT_TRUE(panel->ScheduleRecord());
        EXPECT_TRUE(panel->MotionRecord());
        // Motion mode would normally make StopCamRecord call Stop_MotionStart. Keeping mode 3
        // shows it was skipped.
        gCam[1].RecordMode = 3;
        panel->StopCamRecord();
        EXPECT_EQ(gCam[1].RecordMode, 3);
        EXPECT_TRUE(EngineAndEditor().isEmpty());
    }
}

TEST_F(PanelRecordTest, TheSlotsOwnWindowOrElseTheCombinedWindowShowsTheNewButtons)
{
    AssignSlot(1, 0, true);
    Open();
    // With neither the slot's window nor the combined window loaded, the button update has nowhere
    // to go.
    windows().Unload(ClientWindowName(1));
    // Neither open: nothing.
    Prepare(0, false, false);
    panel->ManualRecord();
    EXPECT_TRUE(journal.With(QStringLiteral("client")).isEmpty());

    // The combined window.
    windows().Register(kCombineWindowName, [this] { return new JournalCombine(journal); });
    windows().Get(kCombineWindowName);
    // Manual from a running manual recording stops it, so the combined window is told about slot
    // 1's new button state.
    Prepare(1, true, false);
    panel->ManualRecord();
    EXPECT_EQ(journal.With(QStringLiteral("combine.")),
              QStringList{QStringLiteral("combine.RecordGrayBTN 1")});

    // The slot's own window comes first.
    windows().Get(ClientWindowName(1));
    Prepare(0, false, false);
    panel->MotionRecord();
    EXPECT_EQ(journal.With(QStringLiteral("client1.RecordGrayBTN")).size(), 1);
    // Once the slot's own window is loaded, the combined window is not told as well.
    EXPECT_TRUE(journal.With(QStringLiteral("combine.")).isEmpty());
    windows().Unload(kCombineWindowName);
}

TEST_F(PanelRecordTest, AnActiveScheduleIsACheckedEntryWithinTheCount)
{
    struct Case {
        int count;
        std::vector<int> checked;
        bool active;
    };
    // A count of 0 or below means no schedule. An entry is active only when its index, counted
    // from 1, is within the count. For example, {2, {3}} is inactive and {9, {5}} is active.
    const Case cases[] = {
        {0, {1, 2}, false}, {-3, {1}, false}, {1, {1}, true}, {2, {3}, false},
        {3, {3}, true},     {5, {5}, true},   {9, {5}, true}, {9, {}, false},
    };
    for (const Case& c : cases) {
        CamInfo& cam = gCam[2];
        cam.ScheduleCount = c.count;
        // gCam[2] keeps its entries from the previous case, so every check is cleared before this
        // case's entries are set.
        for (auto& entry : cam.Schedule)
            entry.CHECK = false;
        for (int k : c.checked)
            cam.Schedule[static_cast<size_t>(k)].CHECK = true;
        EXPECT_EQ(frmController::HasSchedule(2), c.active) << c.count;
    }
}

TEST_F(PanelRecordTest, EndingTheRecordingModeForTheWebPage)
{
    AssignSlot(1, 0, true);
    Open();
    struct Case {
        int mode;
        bool recording;
        QStringList calls;
    };
    // Mode 3 always stops motion handling. StopRecord follows only when a recording runs. Mode 0
    // makes no engine call.
    const Case cases[] = {
        {0, false, {}},
        {1, true, {"engine.StopRecord 1"}},
        {2, true, {"engine.StopRecord 1"}},
        {2, false, {}},
        {3, true, {"engine.Stop_MotionStart 1", "engine.StopRecord 1"}},
        {3, false, {"engine.Stop_MotionStart 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Prepare(c.mode, c.recording, false);
        panel->StopCamRecord();
        EXPECT_EQ(gCam[1].RecordMode, 0);
        EXPECT_EQ(EngineAndEditor(), c.calls);
        // Unlike the record buttons, ending the mode this way journals nothing for the slot's
        // window.
        EXPECT_TRUE(journal.With(QStringLiteral("client")).isEmpty());  // no window refresh
    }
}

// A mode chosen on the panel is on disk as soon as the click is over: a
// crash right after it (nothing else saves until the program ends) finds the
// slot's schedule mode in main.ini, and a mode switched off is off there too.
TEST_F(PanelRecordTest, AModeChosenOnThePanelIsOnDiskAtOnce)
{
    AssignSlot(1, 0, true);
    Open();
    // Cuts the text after "[Cam1]" up to the next '[' and returns that section's RecordMode line,
    // trimmed. It returns an empty string if main.ini cannot be opened or the key is missing. For
    // example, "[Cam1]\nRecordMode=2\n[Cam2]" gives "RecordMode=2".
    const auto onDisk = [&] {
        QFile file(MainIniPath());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        const QString text = QString::fromUtf8(file.readAll());
        const QString section = text.section(QStringLiteral("[Cam1]"), 1).section(u'[', 0, 0);
        const qsizetype at = section.indexOf(QStringLiteral("RecordMode="));
        return at < 0 ? QString() : section.mid(at).section(u'\n', 0, 0).trimmed();
    };
    struct Case {
        int row;
        int entry;
        const char* stored;
    };
    // A second press of the same mode's button turns it off, and the 0 must reach the file as
    // well. Manual from motion mode saves 1.
    const Case cases[] = {
        {frmController::kRowScheduleRec, 0, "RecordMode=2"},
        {frmController::kRowScheduleRec, 2, "RecordMode=0"},
        {frmController::kRowMotionRec, 0, "RecordMode=3"},
        {frmController::kRowManualRec, 3, "RecordMode=1"},
        {frmController::kRowManualRec, 1, "RecordMode=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " from " << c.entry);
        // A recording runs in every nonzero entry mode, so the stop paths have something to stop.
        Prepare(c.entry, c.entry != 0, true);
        engine.startResult = true;
        engine.storageReady = true;
        // Goes through the panel's click handling by button name, not the method, so the save must
        // happen on the click path.
        Click(gPanelBtn[static_cast<size_t>(c.row)].BtnName);
        EXPECT_EQ(onDisk(), QString::fromLatin1(c.stored));
        EXPECT_TRUE(fake.messages.empty());
    }
    // Read back as the next start reads it: only the schedule mode comes back.
    Prepare(0, false, true);
    Click(gPanelBtn[frmController::kRowScheduleRec].BtnName);
    ASSERT_EQ(gCam[1].RecordMode, 2);
    // Cleared in memory so that only LoadSettings can bring the 2 back.
    gCam[1].RecordMode = 0;
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(gCam[1].RecordMode, 2);
    // The checked schedule entry is read back along with the mode.
    EXPECT_TRUE(gCam[1].Schedule[1].CHECK);
}

}  // namespace
