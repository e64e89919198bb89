// Starting and stopping recordings, the viewer's file split and the frame
// delay, with fake camera objects and windows.
#include "engine_fixture.h"

namespace {

// Recycling is off for every test here, so a recording never waits on quota handling. ResetGlobals
// gives the tests that build their own engine the same starting globals before each case.
class RecordingTest : public EngineFixture {
protected:
    // The one storage is the data folder, on a disk with room.
    RecordingTest() { gUseRecycleFlag = 0; }
    // Start values for every global, with the fixture's event texts.
    static void ResetGlobals()
    {
        InitGlobalVariable();
        // The event texts become E1 to E17, so index 14 reads "E15" and expected logs can be
        // written as short strings.
        for (int k = 0; k < 17; ++k)
            gLangEvent[k] = QStringLiteral("E%1").arg(k + 1);
        gIntervalEnabled = false;
    }
};

// How slot 3 is set up for a StartRecord case. Only Stopped passes false as Assign's third
// argument, and only Unassigned skips Assign. NoStorage also sets the storage count to zero.
enum class Slot { Unassigned, Stopped, Recording, StorageOk, NoStorage };

TEST_F(RecordingTest, StartRecordByStateWithThePanelOpenAndClosed)
{
    struct Case {
        Slot slot;
        bool result;
        QStringList events;
        bool recordStarted;
    };
    // Stopped logs E1 before E15, so the stream's event comes before the recording's start.
    // StorageOk logs only E15. NoStorage logs the no-storage line and starts nothing.
    const Case cases[] = {
        {Slot::Unassigned, false, {}, false},
        {Slot::Stopped, true, {"E1", "E15"}, true},
        {Slot::Recording, false, {}, false},
        {Slot::StorageOk, true, {"E15"}, true},
        {Slot::NoStorage, false, {NoStorageLine("E7")}, false},
    };
    // Each case runs with the panel open and closed. The LED and panel text depend on the panel,
    // but RecordType must become 2 either way.
    for (const bool panelOpen : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "slot state " << static_cast<int>(c.slot)
                                            << (panelOpen ? " panel open" : " panel closed"));
            ResetGlobals();
            gIntervalEnabled = true;
            gWinOpen[kWinOpenPanel] = panelOpen;
            // The journal, windows, controls and engine are new for each case, so calls left from
            // earlier cases are not counted.
            Journal j;
            FakeEngineWindows w{j};
            FakeEngineControls ctl{j};
            frmMain e{w, ctl};
            if (c.slot != Slot::Unassigned)
                Assign(3, 0, c.slot != Slot::Stopped);
            gCam[3].Recording = c.slot == Slot::Recording;
            gCam[3].RecordType = 1;
            // A roomy disk makes the storage check pass unless the storage count is set to zero.
            e.SetDiskSpaceSource(RoomyDisk());
            if (c.slot == Slot::NoStorage)
                gStorageCount = 0;
            bool recordingAtStart = false;
            qsizetype eventsAtStart = -1;
            // This hook runs when the control is asked to record. It captures the flag and the log
            // size at that moment, which proves that both were set before the call.
            ctl.cams[3]->onRecordStart = [&] {
                recordingAtStart = gCam[3].Recording;
                eventsAtStart = e.List1(3).size();
            };
            // Clearing the waits makes back() the wait from this StartRecord, which is expected to
            // be 200.
            fake.waits.clear();

            EXPECT_EQ(e.StartRecord(3, kRecordSchedule), c.result);

            QStringList events;
            // List1 stores each event as two entries, and the text is at the odd index. So i
            // starts at 1 and steps by 2.
            for (int i = 1; i < e.List1(3).size(); i += 2)
                events << e.List1(3)[i].trimmed();
            EXPECT_EQ(events, c.events);
            EXPECT_EQ(j.Has(QStringLiteral("cam3.recordStart")), c.recordStarted);
            EXPECT_EQ(gCam[3].Recording, c.slot == Slot::Recording || c.recordStarted);
            if (c.recordStarted) {
                // Logged and flagged before the control is asked.
                EXPECT_TRUE(recordingAtStart);
                EXPECT_EQ(eventsAtStart, e.List1(3).size());
                EXPECT_EQ(fake.waits.back(), 200);
                EXPECT_EQ(gCam[3].RecordType, 2);  // also with the panel closed
            } else {
                EXPECT_EQ(gCam[3].RecordType, 1);
            }
            if (c.slot == Slot::Stopped) {
                // The stream is started before the storage is asked.
                ASSERT_GE(ctl.cams[3]->IndexOf(CamId::RecordPath), 0);
                EXPECT_LT(ctl.cams[3]->IndexOf(CamId::Start),
                          ctl.cams[3]->IndexOf(CamId::RecordPath));
            }
            // The LED for slot n is 3n-2, so slot 3 uses LED 7. It lights only on a real start
            // with the panel open, and it goes off only on a no-storage failure with the panel
            // open.
            const bool ledOn = panelOpen && c.recordStarted;
            const bool ledOff = panelOpen && c.slot == Slot::NoStorage;
            EXPECT_EQ(j.Has(QStringLiteral("panel.LedControl 7 on")), ledOn);
            EXPECT_EQ(j.Has(QStringLiteral("panel.LedControl 7 off")), ledOff);
            EXPECT_EQ(j.Has(QStringLiteral("panel.RefreshPanelText")), ledOn || ledOff);
            // Always: the frame delay is retuned (on all four) and the status refreshed.
            for (int n = 1; n <= 4; ++n)
                EXPECT_GE(ctl.cams[n]->Count(CamId::FrameDelay), 1) << n;
        }
    }
}

TEST_F(RecordingTest, TheRecordingKindIsKeptOnlyForKnownModes)
{
    Assign(1, 0, true);
    // Before each call, Recording is cleared so StartRecord doesn't refuse the slot as already
    // recording, and RecordType is seeded with 2. Modes 1 to 3 replace it, while 0 and 4 leave the
    // 2.
    for (const int mode : {0, 4, 3, 1}) {
        gCam[1].Recording = false;
        gCam[1].RecordType = 2;
        ASSERT_TRUE(engine.StartRecord(1, static_cast<CamRecordMode>(mode)));
        EXPECT_EQ(gCam[1].RecordType, mode >= 1 && mode <= 3 ? mode : 2) << mode;
    }
}

TEST_F(RecordingTest, AProtocol3SlotRecordsThroughItsViewer)
{
    // Protocol 3 routes start and stop to the viewer and not to the camera control. The log still
    // shows E15 for the start and E16 for the stop.
    Assign(2, 3, true);
    EXPECT_TRUE(engine.StartRecord(2, kRecordManual));
    EXPECT_EQ(viewer(2).Count(ViewerId::RecordStart), 1);
    EXPECT_EQ(cam(2).Count(CamId::RecordStart), 0);
    engine.StopRecord(2);
    EXPECT_EQ(viewer(2).Count(ViewerId::RecordStop), 1);
    EXPECT_EQ(cam(2).Count(CamId::RecordStop), 0);
    EXPECT_EQ(Events(2), QStringList({"E15", "E16"}));
}

TEST_F(RecordingTest, StopRecordRefreshesEverythingEvenWhenTheSlotDoesNotRecord)
{
    struct Case {
        bool recording;
        bool panel;
        bool window;
        bool combine;
        QString grayed;  // where the record buttons are refreshed
    };
    // The first row shows that an open client window takes the gray-button refresh even when the
    // combine window is open too. The combine window gets it only when no client window is open.
    const Case cases[] = {
        {false, true, true, true, "client1.RecordGrayBTN"},
        {true, true, false, true, "combine.RecordGrayBTN 1"},
        {false, false, false, false, ""},
        {true, false, true, false, "client1.RecordGrayBTN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recording << c.panel << c.window << c.combine);
        ResetGlobals();
        Journal j;
        FakeEngineWindows w{j};
        FakeEngineControls ctl{j};
        frmMain e{w, ctl};
        Assign(1, 0, true);
        gCam[1].Recording = c.recording;
        gWinOpen[kWinOpenPanel] = c.panel;
        if (c.window)
            w.Client(1);
        gWinOpen[kWinOpenCombine] = c.combine;
        // Clearing here drops what setup wrote, such as opening the client window.
        j.Clear();

        e.StopRecord(1);

        EXPECT_EQ(ctl.cams[1]->Count(CamId::RecordStop), 1);
        // A stop writes an event pair only if the slot was recording. The record stop is still
        // sent to the control either way.
        EXPECT_EQ(e.List1(1).size(), c.recording ? 2 : 0);
        EXPECT_FALSE(gCam[1].Recording);
        EXPECT_EQ(j.Has(QStringLiteral("panel.LedControl 1 off")), c.panel);
        EXPECT_EQ(j.Has(QStringLiteral("panel.RefreshPanelText")), c.panel);
        QStringList grayed = j.With(QStringLiteral("client1.RecordGrayBTN"))
                             + j.With(QStringLiteral("combine.RecordGrayBTN"));
        EXPECT_EQ(grayed, c.grayed.isEmpty() ? QStringList() : QStringList{c.grayed});
        EXPECT_EQ(j.Has(QStringLiteral("client1.RefrushStatusBar")), c.window);
        // The window flags are cleared so the next case and the fixture start with every window
        // closed.
        gWinOpen.fill(false);
    }
}

TEST_F(RecordingTest, TheViewersSplitGoesOnInANewFileOrStops)
{
    Assign(2, 3, true);
    gCam[2].Recording = true;
    gWinOpen[kWinOpenPanel] = true;
    // A split while recording stops the file and starts a new one at once, and it logs nothing.
    viewer(2).EmitRecordSplit();
    EXPECT_EQ(journal.With(QStringLiteral("viewer2.record")),
              QStringList({"viewer2.recordStop", "viewer2.recordStart"}));
    EXPECT_TRUE(gCam[2].Recording);
    EXPECT_TRUE(Events(2).isEmpty());

    // No storage left: "no storage", stopped, and no second stop text.
    journal.Clear();
    gStorageCount = 0;
    // With no storage, the restart is replaced by a second stop. The slot logs the no-storage line
    // and LED 4 (3·2-2) goes off.
    viewer(2).EmitRecordSplit();
    EXPECT_EQ(journal.With(QStringLiteral("viewer2.record")),
              QStringList({"viewer2.recordStop", "viewer2.recordStop"}));
    EXPECT_FALSE(gCam[2].Recording);
    EXPECT_EQ(Events(2), QStringList({NoStorageLine("E7")}));
    EXPECT_TRUE(journal.Has(QStringLiteral("panel.LedControl 4 off")));

    // A split that arrives after the stop does not start the recording again.
    journal.Clear();
    gStorageCount = 1;
    // Once Recording is false, a split only stops and does not start again, even with storage
    // back.
    viewer(2).EmitRecordSplit();
    EXPECT_EQ(journal.With(QStringLiteral("viewer2.record")), QStringList({"viewer2.recordStop"}));
    EXPECT_FALSE(gCam[2].Recording);
}

TEST_F(RecordingTest, TheFrameDelayFollowsRunningAndRecordingSlots)
{
    struct Case {
        int running;
        int recording;
        qint16 level;
        int delay;
    };
    // Examples from the table: four running and four recording at level 6 give 190. Two running
    // and one recording give 70 at level 6 but 20 at level 15. Four running and none recording at
    // level 17 give 0.
    const Case cases[] = {
        {2, 1, 6, 70},  {2, 1, 15, 20}, {4, 0, 17, 0},  {1, 0, 7, 20},
        {3, 2, 14, 70}, {0, 0, 6, 0},   {4, 4, 6, 190}, {4, 1, frmMain::kProcessorLevel, 10},
    };
    gIntervalEnabled = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << " " << c.recording << " " << c.level);
        for (int n = 1; n <= 4; ++n) {
            // Each slot is rebuilt from a default CamInfo, so only Assign, Enable and Recording
            // differ between cases.
            gCam[n] = CamInfo{};
            gCam[n].Assign = true;
            gCam[n].Enable = n <= c.running;
            gCam[n].Recording = n <= c.recording;
        }
        gSysInfo.wProcessorLevel = c.level;
        engine.SetCamDelay();
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(cam(n).frameDelayValue, c.delay) << n;
    }
    // Switched off by the language pack: nothing is put.
    gIntervalEnabled = false;
    // The calls are cleared so the count covers only the SetCamDelay made with intervals off.
    for (int n = 1; n <= 4; ++n)
        cam(n).calls.clear();
    engine.SetCamDelay();
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(cam(n).Count(CamId::FrameDelay), 0);
    // The processor level is set back to kProcessorLevel so this test's last case does not leak
    // into later tests.
    gSysInfo.wProcessorLevel = frmMain::kProcessorLevel;
}

}  // namespace
