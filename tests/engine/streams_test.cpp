// Starting and stopping a slot's stream: the stop-and-wait loop, the start by
// protocol, what the panel, the windows and the event list are told, errors
// and re-entry through the event pumping.
#include "engine_fixture.h"
#include "foundation/helpers.h"
#include "foundation/settings.h"
#include "platform/image_server/camera_codes.h"
#include "platform/settings_file.h"

#include <QCoreApplication>
#include <utility>

namespace {

class StreamsTest : public EngineFixture {};

enum class Before { Stopped, StopsAtOnce, NeverStops };

TEST_F(StreamsTest, CamStartStopsWhatRunsThenStartsByProtocol)
{
    struct Case {
        int protocol;
        Before before;
        int stops;
        std::vector<int> waits;
    };
    const Case cases[] = {
        {0, Before::Stopped, 0, {}},
        {0, Before::StopsAtOnce, 1, {500}},
        {0, Before::NeverStops, 5, {500, 500, 500, 500, 500}},
        {4, Before::Stopped, 0, {}},
        {4, Before::StopsAtOnce, 1, {500}},
        {4, Before::NeverStops, 5, {500, 500, 500, 500, 500}},
        {3, Before::Stopped, 0, {}},
        {3, Before::StopsAtOnce, 1, {500}},
        {3, Before::NeverStops, 5, {500, 500, 500, 500, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "protocol " << c.protocol << " case " << static_cast<int>(c.before));
        Journal j;
        FakeEngineWindows w{j};
        FakeEngineControls ctl{j};
        frmMain e{w, ctl};
        FakeImageServer& cam = *ctl.cams[2];
        FakeWisViewer& viewer = *ctl.viewers[2];
        Assign(2, c.protocol);
        fake.waits.clear();
        const bool running = c.before != Before::Stopped;
        const int latency = c.before == Before::NeverStops ? -1 : 0;
        if (c.protocol == 3) {
            viewer.running = running;
            viewer.stopLatencyPolls = latency;
        } else {
            cam.running = running;
            cam.stopLatencyPolls = latency;
        }

        e.CamStart(2);

        EXPECT_EQ(fake.waits, c.waits);
        if (c.protocol == 3) {
            EXPECT_EQ(viewer.Count(ViewerId::Stop), c.stops);
            EXPECT_EQ(viewer.Count(ViewerId::Start), 1);
            EXPECT_EQ(cam.Count(CamId::Start), 0);
            EXPECT_EQ(cam.Count(CamId::Stop), 0);
        } else {
            EXPECT_EQ(cam.Count(CamId::Stop), c.stops);
            EXPECT_EQ(cam.Count(CamId::Start), 1);
            EXPECT_EQ(viewer.Count(ViewerId::Start), 0);
        }
        if (c.protocol == 4) {
            // Each stop: mode 0, apply, Stop. The start: mode 1 without apply.
            const auto seq = cam.Sequence();
            std::vector<CamId> expected;
            for (int i = 0; i < c.stops; ++i)
                expected.insert(expected.end(),
                                {CamId::StreamMode, CamId::ApplyStreamMode, CamId::Stop});
            expected.insert(expected.end(), {CamId::StreamMode, CamId::Start});
            EXPECT_EQ(seq, expected);
            EXPECT_EQ(cam.streamModeValue, 1);
        } else {
            EXPECT_EQ(cam.Count(CamId::StreamMode), 0);
        }
        EXPECT_TRUE(gCam[2].Enable);
        EXPECT_EQ(e.List1(2).size(), 2);
    }
}

TEST_F(StreamsTest, CamStartTellsThePanelTheListTheWindowsAndRetunesTheDelay)
{
    Assign(2, 0);
    gIntervalEnabled = true;
    gSysInfo.wProcessorLevel = 6;  // the table's slowest column: one running slot gives 40 ms
    windows.Client(2);             // slot 2's window is open
    for (const bool panelOpen : {true, false}) {
        SCOPED_TRACE(panelOpen);
        journal.Clear();
        gWinOpen[0] = panelOpen;
        gCam[2].Enable = false;

        engine.CamStart(2);

        EXPECT_EQ(journal.Has(QStringLiteral("panel.LedControl 6 on")), panelOpen);
        EXPECT_LT(journal.IndexOf(QStringLiteral("cam2.start")),
                  journal.IndexOf(QStringLiteral("client2.RefrushStatusBar")));
        EXPECT_TRUE(gCam[2].Enable);
        EXPECT_EQ(Events(2).last(), QStringLiteral("E1"));
        // The delay is worked out after Enable, so it counts this slot.
        for (int n = 1; n <= kSlotCount; ++n)
            EXPECT_EQ(cam(n).frameDelayValue, 40) << n;
    }
}

TEST_F(StreamsTest, CamStopByProtocolAndRecordingState)
{
    struct Case {
        int protocol;
        bool recording;
    };
    const Case cases[] = {{0, false}, {0, true}, {3, false}, {3, true}, {4, false}, {4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "protocol " << c.protocol << " recording " << c.recording);
        Journal j;
        FakeEngineWindows w{j};
        FakeEngineControls ctl{j};
        frmMain e{w, ctl};
        FakeImageServer& cam = *ctl.cams[3];
        FakeWisViewer& viewer = *ctl.viewers[3];
        Assign(3, c.protocol, true);
        gCam[3].Recording = c.recording;
        gAudioOn[2] = true;
        w.Client(3);
        j.Clear();

        e.CamStop(3);

        EXPECT_EQ(e.List1(3).size(), c.recording ? 4 : 2);
        QStringList events;
        for (int i = 1; i < e.List1(3).size(); i += 2)
            events << e.List1(3)[i].trimmed();
        EXPECT_EQ(events, c.recording ? (QStringList{"E16", "E2"}) : QStringList{"E2"});
        EXPECT_FALSE(gCam[3].Enable);
        EXPECT_FALSE(gCam[3].Recording);
        EXPECT_FALSE(gAudioOn[2]);
        EXPECT_TRUE(j.Has(QStringLiteral("client3.RepaintPicture")));
        const bool colourPanel = c.protocol == 0;
        EXPECT_EQ(j.Has(QStringLiteral("client3.SetColorCtlVisible false")), colourPanel);
        EXPECT_EQ(j.Has(QStringLiteral("client3.ShowColorCtl_Fun")), colourPanel);
        switch (c.protocol) {
        case 3:
            EXPECT_EQ(viewer.Sequence(),
                      c.recording ? (std::vector<ViewerId>{ViewerId::RecordStop, ViewerId::AudioOff,
                                                           ViewerId::Stop})
                                  : (std::vector<ViewerId>{ViewerId::AudioOff, ViewerId::Stop}));
            EXPECT_EQ(cam.Count(CamId::Stop), 0);
            break;
        case 4:
            EXPECT_EQ(cam.Count(CamId::Stop), 0);
            EXPECT_EQ(cam.streamModeValue, 0);
            EXPECT_LT(cam.IndexOf(CamId::StreamMode), cam.IndexOf(CamId::ApplyStreamMode));
            break;
        default:
            EXPECT_EQ(cam.Count(CamId::Stop), 1);
            EXPECT_EQ(cam.Count(CamId::RecordStop), c.recording ? 1 : 0);
            if (c.recording) {
                EXPECT_LT(cam.IndexOf(CamId::RecordStop), cam.IndexOf(CamId::Stop));
            }
        }
    }
}

TEST_F(StreamsTest, CamStopTellsThePanelAndTheCombinedCellOnlyWhenTheyAreThere)
{
    struct Case {
        bool panelOpen;
        int combineMode;
    };
    for (const Case c : {Case{false, 0}, Case{true, 0}, Case{true, 1}, Case{false, 1}}) {
        SCOPED_TRACE(testing::Message() << c.panelOpen << " " << c.combineMode);
        Assign(1, 0, true);
        gWinOpen[0] = c.panelOpen;
        gWinOpen[5] = c.combineMode == 1;
        gCombineMode = c.combineMode;
        journal.Clear();

        engine.CamStop(1);

        EXPECT_EQ(journal.Has(QStringLiteral("panel.LedControl 3 off")), c.panelOpen);
        EXPECT_EQ(journal.Has(QStringLiteral("combine.RepaintCell 1")), c.combineMode == 1);
        EXPECT_EQ(windows.Loaded(1), nullptr);  // a closed window is not loaded to repaint it
        EXPECT_FALSE(gCam[1].Enable);
    }
}

TEST_F(StreamsTest, AFailingControlCallShowsTheErrorAndChangesNothingAfterIt)
{
    gWinOpen[0] = true;
    Assign(1, 0, false);
    cam(1).throwOn = {CamId::Start};
    engine.CamStart(1);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error CamStart function"));
    EXPECT_EQ(fake.messages[0].title, QStringLiteral("Cameras"));
    EXPECT_FALSE(gCam[1].Enable);
    EXPECT_TRUE(engine.List1(1).isEmpty());
    EXPECT_FALSE(journal.Has(QStringLiteral("panel.LedControl 3 on")));

    Assign(2, 3, true);
    viewer(2).throwOn = {ViewerId::Stop};
    engine.CamStop(2);
    ASSERT_EQ(fake.messages.size(), 2u);
    EXPECT_EQ(fake.messages[1].text, QStringLiteral("Error CamStop function"));
    EXPECT_TRUE(gCam[2].Enable);
    EXPECT_TRUE(engine.List1(2).isEmpty());

    // The slot is not left busy: the next start works.
    cam(1).throwOn.clear();
    engine.CamStart(1);
    EXPECT_TRUE(gCam[1].Enable);

    // The old stream's stop fails: the slot stays as it was, and whoever
    // waits for it learns so.
    Assign(3, 0, false);
    cam(3).running = true;
    cam(3).throwOn = {CamId::Stop};
    std::vector<std::pair<int, bool>> settled;
    QObject::connect(&engine, &frmMain::slotStreamSettled, &engine,
                     [&](int n, bool running) { settled.emplace_back(n, running); });
    fake.CloseBoxes();
    engine.CamStart(3);
    ASSERT_EQ(fake.messages.size(), 3u);
    EXPECT_EQ(fake.messages[2].text, QStringLiteral("Error CamStart function"));
    EXPECT_EQ(cam(3).Count(CamId::Start), 0);
    EXPECT_FALSE(engine.StreamSettling(3));
    EXPECT_EQ(settled, (std::vector<std::pair<int, bool>>{{3, false}}));
}

TEST_F(StreamsTest, EventsRunDuringTheStopWaitCannotStartTheSameSlotTwice)
{
    Assign(1, 0);
    Assign(2, 0);
    cam(1).running = true;
    cam(1).stopLatencyPolls = -1;
    int pumps = 0;
    fake.onWait = [&](int) {
        ++pumps;
        engine.CamStart(1);  // e.g. a schedule tick asking for the same slot
        if (pumps == 1)
            engine.CamStart(2);  // another slot may start meanwhile
    };

    engine.CamStart(1);

    EXPECT_EQ(pumps, 5);
    EXPECT_EQ(cam(1).Count(CamId::Start), 1);
    EXPECT_EQ(cam(2).Count(CamId::Start), 1);
    EXPECT_EQ(Events(1), QStringList{"E1"});
}

// What the slot's camera reports while its start waits is handled after
// the start; another slot's reports are handled at once.
TEST_F(StreamsTest, TheSlotsOwnEventsWaitForItsStartOthersGoOn)
{
    Assign(1, 0);
    Assign(2, 0, true);
    cam(1).running = true;
    cam(1).stopLatencyPolls = 1;
    const QString dropped = gLangEvent[kEventFrameDropped];
    QStringList slot1AtWait, slot2AtWait;
    bool reported = false;
    fake.onWait = [&](int) {
        if (std::exchange(reported, true))
            return;
        cam(1).EmitNotify(NotifyCode::FrameDropped);
        cam(2).EmitNotify(NotifyCode::FrameDropped);
        slot1AtWait = Events(1);
        slot2AtWait = Events(2);
    };

    engine.CamStart(1);
    fake.onWait = nullptr;

    EXPECT_TRUE(slot1AtWait.isEmpty());
    EXPECT_EQ(slot2AtWait, QStringList{dropped});
    EXPECT_EQ(Events(1), (QStringList{"E1", dropped}));  // the start first
}

// While a start waits for the old stream to end, further requests change
// only what is wanted: the last one wins, and the slot settles once, as
// slotStreamSettled says. A stop that wins ends the wait at once.
TEST_F(StreamsTest, TheLastRequestDuringAStartsWaitWins)
{
    enum Request { Start, Stop };
    struct Case {
        const char* name;
        std::vector<Request> meanwhile;
        bool running;
        QStringList events;
        size_t waits;
    };
    const Case cases[] = {
        {"stop", {Stop}, false, {"E2"}, 1},
        {"stop, start", {Stop, Start}, true, {"E1"}, 5},
        {"start again", {Start}, true, {"E1"}, 5},
        {"stop, start, stop", {Stop, Start, Stop}, false, {"E2"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal j;
        FakeEngineWindows w{j};
        FakeEngineControls ctl{j};
        frmMain e{w, ctl};
        Assign(1, 0);
        ctl.cams[1]->running = true;
        ctl.cams[1]->stopLatencyPolls = -1;
        std::vector<bool> settled;
        QObject::connect(&e, &frmMain::slotStreamSettled, &e, [&](int n, bool running) {
            EXPECT_EQ(n, 1);
            settled.push_back(running);
        });
        fake.waits.clear();
        bool asked = false;
        fake.onWait = [&](int) {
            if (std::exchange(asked, true))
                return;
            EXPECT_TRUE(e.StreamSettling(1));
            for (const Request r : c.meanwhile)
                r == Start ? e.CamStart(1) : e.CamStop(1);
            EXPECT_TRUE(settled.empty());  // not before the wait is over
        };

        e.CamStart(1);

        EXPECT_FALSE(e.StreamSettling(1));
        EXPECT_EQ(settled, std::vector<bool>{c.running});
        EXPECT_EQ(gCam[1].Enable, c.running);
        EXPECT_EQ(ctl.cams[1]->Count(CamId::Start), c.running ? 1 : 0);
        QStringList events;
        for (int i = 1; i < e.List1(1).size(); i += 2)
            events << e.List1(1)[i].trimmed();
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(fake.waits.size(), c.waits);
    }
    fake.onWait = nullptr;
}

// Nothing waits: a start or stop that finds no old stream settles in the call.
TEST_F(StreamsTest, AStartOrStopWithoutAnOldStreamSettlesAtOnce)
{
    Assign(1, 3);
    std::vector<std::pair<int, bool>> settled;
    QObject::connect(&engine, &frmMain::slotStreamSettled, &engine,
                     [&](int n, bool running) { settled.emplace_back(n, running); });
    engine.CamStart(1);
    engine.CamStop(1);
    EXPECT_EQ(settled, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));
    EXPECT_TRUE(fake.waits.empty());
}

// A maintenance resumes a slot's recording while the slot's start still
// waits for its old stream: the camera is not lost, the recording resumes
// once the slot has settled.
TEST_F(StreamsTest, ARecordingResumedWhileTheStartWaitsGoesOnWhenTheSlotHasSettled)
{
    Assign(1, 0, false);
    cam(1).running = true;  // the old stream has not ended yet
    cam(1).stopLatencyPolls = 2;
    cam(1).storageReadyValue = true;
    fake.holdDelays = true;
    engine.CamStart(1);
    ASSERT_TRUE(engine.StreamSettling(1));

    engine.ResumeRecording(1, RecordingHold{kRecordManual, true, kRecordManual, true});
    EXPECT_FALSE(gRecordingLost[0]);
    EXPECT_FALSE(gCam[1].Recording);

    for (int i = 0; i < 10 && engine.StreamSettling(1); ++i)
        fake.ReleaseDelays();
    ASSERT_FALSE(engine.StreamSettling(1));
    EXPECT_TRUE(gCam[1].Enable);
    for (int i = 0; i < 100 && !gCam[1].Recording; ++i)
        QCoreApplication::processEvents();
    fake.ReleaseDelays();  // the recording's own start
    EXPECT_TRUE(gCam[1].Recording);
    EXPECT_EQ(gCam[1].RecordMode, kRecordManual);
    EXPECT_FALSE(gRecordingLost[0]);
    EXPECT_EQ(cam(1).Count(CamId::RecordStart), 1);
}

// The program ends while starts wait for their old streams and a recording
// start waits for its control: each is cancelled where it waits, nothing of
// them runs afterwards, and the slots keep the Enable they had, in main.ini too.
TEST_F(StreamsTest, TheProgramsEndCancelsWaitingStartsAndLeavesTheSlotsAsTheyWere)
{
    gWinOpen[kWinOpenPanel] = true;
    Assign(1, 0, true);   // running: restarted
    Assign(2, 3, false);  // stopped, its old viewer still running
    Assign(3, 0, true);   // records
    cam(1).running = true;
    cam(1).stopLatencyPolls = -1;
    viewer(2).running = true;
    viewer(2).stopLatencyPolls = -1;
    cam(3).storageReadyValue = true;
    int settled = 0;
    QObject::connect(&engine, &frmMain::slotStreamSettled, &engine, [&] { ++settled; });
    fake.holdDelays = true;

    engine.CamStart(1);
    engine.CamStart(2);
    ASSERT_TRUE(engine.StartRecord(3, kRecordManual));
    EXPECT_TRUE(engine.StreamSettling(1));
    EXPECT_TRUE(engine.StreamSettling(2));
    EXPECT_EQ(fake.held.size(), 3u);
    EXPECT_GE(Procedures::RunningEverywhere(), 3);
    journal.Clear();

    engine.Form_Unload();

    EXPECT_TRUE(fake.held.empty());  // every frame is gone
    EXPECT_EQ(Procedures::RunningEverywhere(), 0);
    fake.ReleaseDelays();
    EXPECT_FALSE(engine.StreamSettling(1));
    EXPECT_FALSE(engine.StreamSettling(2));
    EXPECT_EQ(settled, 0);
    EXPECT_EQ(cam(1).Count(CamId::Start), 0);
    EXPECT_EQ(viewer(2).Count(ViewerId::Start), 0);
    EXPECT_FALSE(journal.Has(QStringLiteral("panel.LedControl 7 on")));  // slot 3's record LED
    EXPECT_TRUE(gCam[1].Enable);
    EXPECT_FALSE(gCam[2].Enable);
    SettingsFile ini;
    ini.FileName(MainIniPath());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetValue(u"Cam1", u"Enable"), QStringLiteral("True"));
    EXPECT_EQ(ini.GetValue(u"Cam2", u"Enable"), QStringLiteral("False"));
    // The slot's events held by the cancelled start are handled (and refused).
    cam(1).EmitNotify(NotifyCode::FrameDropped);
    EXPECT_TRUE(Events(1).filter(gLangEvent[kEventFrameDropped]).isEmpty());
}

TEST_F(StreamsTest, AStartInterruptedByTheProgramsEndStartsNothing)
{
    Assign(1, 0, true);
    cam(1).running = true;
    cam(1).stopLatencyPolls = -1;
    fake.onWait = [&](int) {
        fake.onWait = nullptr;
        engine.Form_Unload();
    };

    engine.CamStart(1);

    EXPECT_EQ(cam(1).Count(CamId::Start), 0);
    EXPECT_TRUE(engine.IsUnloaded());
    engine.CamStart(1);
    engine.CamStop(1);
    engine.PutSettingToCam(1);
    EXPECT_EQ(cam(1).Count(CamId::Start), 0);
    EXPECT_TRUE(gCam[1].Enable);  // saved as it stood
}

TEST_F(StreamsTest, AnErrorBoxWaitsForNobodyAndIsNotStackedWhileTheSameOneIsUp)
{
    Assign(1, 0);
    Assign(2, 0);
    cam(1).throwOn = {CamId::Start};
    cam(2).throwOn = {CamId::Start};

    engine.CamStart(1);
    engine.CamStart(2);  // fails the same way while the first box is up
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.shownBoxes, 1);

    fake.CloseBoxes();
    engine.CamStart(2);  // once the first box is closed, the box shows again
    EXPECT_EQ(fake.messages.size(), 2u);
}

TEST_F(StreamsTest, AProtocol3SlotThatWasNeverBoundIsConnectedByItsStart)
{
    Assign(1, 3, false);
    engine.PutSettingToCam(1);  // not enabled: no binding, no connection
    EXPECT_EQ(viewer(1).Count(ViewerId::Connect), 0);

    engine.CamStart(1);
    EXPECT_EQ(viewer(1).address, QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(viewer(1).authText.isEmpty());
    EXPECT_EQ(viewer(1).authText, gCamNonce[0]);
    EXPECT_LT(viewer(1).IndexOf(ViewerId::SetAuthText), viewer(1).IndexOf(ViewerId::Start));

    // A restart on the same address does not connect again; a new address does.
    engine.CamStart(1);
    EXPECT_EQ(viewer(1).Count(ViewerId::Connect), 1);
    gCam[1].IPAddress = QStringLiteral("127.0.0.9");
    engine.CamStart(1);
    EXPECT_EQ(viewer(1).Count(ViewerId::Connect), 2);
    EXPECT_EQ(viewer(1).address, QStringLiteral("127.0.0.9"));
}

TEST_F(StreamsTest, EntryPointsIgnoreSlotsOutOfRange)
{
    for (const int n : {0, 5, -1}) {
        engine.CamStart(n);
        engine.CamStop(n);
        engine.PutSettingToCam(n);
        engine.StopRecord(n);
    }
    for (int n = 1; n <= kSlotCount; ++n)
        EXPECT_TRUE(cam(n).calls.empty());
    EXPECT_TRUE(fake.messages.empty());
}

}  // namespace

namespace {

TEST_F(StreamsTest, TheSharedRestartReachesTheEnginesCamerasAndThePanel)
{
    Assign(2, 0, true);
    cam(2).running = true;
    gWinOpen[0] = true;

    ASSERT_TRUE(RestartCam(2).Done());  // its polls end at once with the scripted desktop

    EXPECT_EQ(cam(2).Sequence(), (std::vector<CamId>{CamId::Stop, CamId::Start}));
    EXPECT_TRUE(journal.Has(QStringLiteral("panel.LedControl 6 on")));
    EXPECT_TRUE(gStreamRestarted[1]);
}

}  // namespace
