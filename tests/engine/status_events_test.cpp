// The engine's reaction to every status code of a camera object, raised as
// the object raises it (its Notify signal), with the panel open and closed.
#include "engine_fixture.h"
#include "support/log_capture.h"
#include "support/notify_code_printer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <functional>

namespace {

class StatusEventsTest : public EngineFixture {
protected:
    // Slot 2: a running protocol-0 camera that records.
    void Running()
    {
        Assign(2, 0, true);
        gCam[2].Recording = true;
        cam(2).storageReadyValue = true;
        cam(2).running = true;
    }
};

TEST_F(StatusEventsTest, EveryCodeWithThePanelOpenAndClosed)
{
    struct Case {
        NotifyCode code;
        // The lines logged; "E<k>" is the language pack's Event<k> (the fixture's texts).
        QStringList events = {};
        bool recording = true;  // afterwards
        bool enabled = true;
        QStringList panel = {};  // panel calls, when it is open
        int recordStops = 0;
        int recordStarts = 0;
        bool streamStopped = false;
        QString box = {};  // the box shown ("" none)
        bool boxNeedsPanel = false;
    };
    const QStringList stopped{"panel.LedControl 4 off", "panel.RefreshPanelText",
                              "panel.LedControl 6 off", "panel.RefreshPanelText"};
    const QStringList refreshed{"panel.RefreshPanelText"};
    // The camera stopped recording by itself (no folder known to tell why):
    // one line, and a box even with the panel closed.
    const QString recordingEnded = QStringLiteral("Camera 2 (Cam 2) is no longer recording.");
    const Case cases[] = {
        {.code = NotifyCode::RecordEnded,
         .recording = false,
         .panel = {"panel.LedControl 4 off", "panel.RefreshPanelText"}},
        {.code = NotifyCode::Connecting, .events = {"E3"}},
        {.code = NotifyCode::Connected,
         .events = {"E4"},
         .panel = {"panel.RefreshPanelText", "panel.LedControl 6 on"}},
        {.code = NotifyCode::ConnectFailed,
         .events = {"E5", "E16", "E2"},
         .recording = false,
         .enabled = false,
         .panel = stopped,
         .recordStops = 1,
         .streamStopped = true},
        {.code = NotifyCode::RecordFailed,
         .events = {"E8"},
         .recording = false,
         .panel = {"panel.LedControl 4 off", "panel.RefreshPanelText", "panel.RefreshPanelText"},
         .recordStops = 1,
         .box = recordingEnded},
        {.code = NotifyCode::RecordSplitSize, .panel = refreshed, .recordStarts = 1},
        {.code = NotifyCode::RecordSplitTime, .panel = refreshed, .recordStarts = 1},
        // Before any picture: the camera cannot be reached (yet); reconnecting.
        {.code = NotifyCode::ConnectionLost,
         .events = {"E5"},
         .panel = {"panel.LedControl 6 off", "panel.RefreshPanelText"}},
        {.code = NotifyCode::FrameDropped, .events = {"E10"}},
        {.code = NotifyCode::MailSent, .events = {"E11"}},
        // A mail failure also goes on the panel's free line.
        {.code = NotifyCode::MailFailed, .events = {"E12"}, .panel = refreshed},
        {.code = NotifyCode::MailServerUnreachable, .events = {"E13"}, .panel = refreshed},
        {.code = NotifyCode::MailCertificateUntrusted,
         .events = {kBuiltInMailCauses[0]},
         .panel = refreshed},
        {.code = NotifyCode::MailNoAnswer, .events = {kBuiltInMailCauses[1]}, .panel = refreshed},
        {.code = NotifyCode::MailRecipientRefused,
         .events = {kBuiltInMailCauses[2]},
         .panel = refreshed},
        {.code = NotifyCode::MailLoginRefused,
         .events = {kBuiltInMailCauses[3]},
         .panel = refreshed},
        {.code = NotifyCode::MailLoginNeedsTls,
         .events = {kBuiltInMailCauses[4]},
         .panel = refreshed},
        {.code = NotifyCode::LoginRefused,
         .events = {"E14", "E16", "E2"},
         .recording = false,
         .enabled = false,
         .panel = stopped,
         .recordStops = 1,
         .streamStopped = true},
        {.code = NotifyCode::Reconnected},
        {.code = NotifyCode::PanTiltFailed,
         .panel = {"panel.ChkBtnStatus ", "panel.StopBtnHold"},
         .box = QStringLiteral("2 (Cam 2): E5"),
         .boxNeedsPanel = true},
        {.code = NotifyCode::StreamStalled,
         .events = {"E17"},
         .panel = {"panel.LedControl 6 off", "panel.RefreshPanelText"}},
    };
    for (const bool panelOpen : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "code " << testing::PrintToString(c.code)
                                            << (panelOpen ? " open" : " closed"));
            Journal j;
            FakeEngineWindows w{j};
            FakeEngineControls ctl{j};
            frmMain e{w, ctl};
            Assign(2, 0, true);
            gCam[2].Recording = true;
            ctl.cams[2]->storageReadyValue = true;
            ctl.cams[2]->running = true;
            gWinOpen[kWinOpenPanel] = panelOpen;
            fake.messages.clear();
            fake.CloseBoxes();

            ctl.cams[2]->EmitNotify(c.code);

            QStringList events;
            for (int i = 1; i < e.List1(2).size(); i += 2)
                events << e.List1(2)[i].trimmed();
            EXPECT_EQ(events, c.events);
            EXPECT_EQ(gCam[2].Recording, c.recording);
            EXPECT_EQ(gCam[2].Enable, c.enabled);
            QStringList panel = j.With(QStringLiteral("panel."));
            EXPECT_EQ(panel, panelOpen ? c.panel : QStringList());
            EXPECT_EQ(ctl.cams[2]->Count(CamId::RecordStop), c.recordStops);
            EXPECT_EQ(ctl.cams[2]->Count(CamId::RecordStart), c.recordStarts);
            EXPECT_EQ(ctl.cams[2]->Count(CamId::Stop), c.streamStopped ? 1 : 0);
            const bool box = !c.box.isEmpty() && (panelOpen || !c.boxNeedsPanel);
            ASSERT_EQ(fake.messages.size(), box ? 1u : 0u);
            if (box) {
                EXPECT_EQ(fake.messages[0].text, c.box);
                EXPECT_EQ(fake.messages[0].icon, MsgIcon::Warning);
                EXPECT_EQ(fake.messages[0].title, gAppTitle);
            }
            for (int other : {1, 3, 4})
                EXPECT_TRUE(e.List1(other).isEmpty());
            gWinOpen.fill(false);
            gStorageStopped.fill(false);
            gMailProblem.fill(QString());
        }
    }
}

// A running slot is on line while pictures come: codes 15 and 1000 say they
// stopped (the LED goes dark, the lines say it is reconnecting, the loss is
// logged once), code 2 says they came back. The viewer of a protocol-3 slot
// reports the same way.
TEST_F(StatusEventsTest, ASlotIsOnLineOnlyWhilePicturesCome)
{
    struct Step {
        NotifyCode code;
        bool reconnecting = false;  // afterwards
        QStringList events = {};    // logged by this step
        QStringList panel = {};     // panel calls of this step
    };
    struct Case {
        const char* name;
        int protocol;
        bool enabled;
        std::vector<Step> steps;
    };
    const QStringList down{"panel.LedControl 6 off", "panel.RefreshPanelText"};
    const QStringList up{"panel.RefreshPanelText", "panel.LedControl 6 on"};
    const Step cameBack{.code = NotifyCode::Connected, .events = {"E4"}, .panel = up};
    const std::vector<Step> lossAndReturn{
        cameBack,
        {.code = NotifyCode::ConnectionLost, .reconnecting = true, .events = {"E9"}, .panel = down},
        {.code = NotifyCode::ConnectionLost, .reconnecting = true},
        {.code = NotifyCode::StreamStalled, .reconnecting = true},
        cameBack,
        {.code = NotifyCode::Reconnected},
        {.code = NotifyCode::StreamStalled, .reconnecting = true, .events = {"E17"}, .panel = down},
        cameBack,
    };
    const Case cases[] = {
        {"image server", 0, true, lossAndReturn},
        {"viewer", 3, true, lossAndReturn},
        {"never a picture",
         0,
         true,
         {{.code = NotifyCode::ConnectionLost,
           .reconnecting = true,
           .events = {"E5"},
           .panel = down},
          {.code = NotifyCode::StreamStalled, .reconnecting = true}}},
        {"stalled from the start",
         0,
         true,
         {{.code = NotifyCode::StreamStalled,
           .reconnecting = true,
           .events = {"E17"},
           .panel = down}}},
        {"stopped slot",
         0,
         false,
         {{.code = NotifyCode::ConnectionLost}, {.code = NotifyCode::StreamStalled}}},
    };
    gLangOnLine = QStringLiteral("on");
    gLangOffLine = QStringLiteral("off");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal j;
        FakeEngineWindows w{j};
        FakeEngineControls ctl{j};
        frmMain e{w, ctl};
        gCam[2] = CamInfo{};
        Assign(2, c.protocol, c.enabled);
        gWinOpen[kWinOpenPanel] = true;
        w.Client(2);
        int logged = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(testing::PrintToString(s.code));
            j.Clear();
            if (c.protocol == 3)
                ctl.viewers[2]->EmitNotify(s.code);
            else
                ctl.cams[2]->EmitNotify(s.code);
            EXPECT_EQ(gCam[2].Reconnecting, s.reconnecting);
            EXPECT_EQ(ConnectionText(gCam[2]), !c.enabled       ? gLangOffLine
                                               : s.reconnecting ? gLangReconnecting
                                                                : gLangOnLine);
            QStringList events;
            for (int i = 2 * logged + 1; i < e.List1(2).size(); i += 2)
                events << e.List1(2)[i].trimmed();
            logged = static_cast<int>(e.List1(2).size()) / 2;
            EXPECT_EQ(events, s.events);
            EXPECT_EQ(j.With(QStringLiteral("panel.")), s.panel);
            // The open windows show it whenever the state changes.
            EXPECT_EQ(j.Has(QStringLiteral("client2.RefrushStatusBar")), !s.panel.isEmpty());
        }
        gWinOpen.fill(false);
    }
}

// Every start and stop begins from "on line": a start waits for the stream's
// word, a stopped slot is off line.
TEST_F(StatusEventsTest, StartAndStopEndAReconnection)
{
    Running();
    gWinOpen[kWinOpenPanel] = true;
    cam(2).EmitNotify(NotifyCode::ConnectionLost);
    ASSERT_TRUE(gCam[2].Reconnecting);
    engine.CamStop(2);
    EXPECT_FALSE(gCam[2].Reconnecting);
    EXPECT_EQ(ConnectionText(gCam[2]), gLangOffLine);
    engine.CamStart(2);
    EXPECT_FALSE(gCam[2].Reconnecting);
    EXPECT_TRUE(journal.Has(QStringLiteral("panel.LedControl 6 on")));
    // The new stream has brought no picture yet: a first failure cannot be reached.
    cam(2).EmitNotify(NotifyCode::ConnectionLost);
    EXPECT_EQ(Events(2).last(), QStringLiteral("E5"));
}

TEST_F(StatusEventsTest, CodesWithoutAReactionDoNothing)
{
    Running();
    gWinOpen[kWinOpenPanel] = true;
    // Numbers outside the list reach the handler as they come, and so does
    // the search's hit, which is no slot's business.
    for (const int code :
         {4, 5, 7, 8, 9, 10, 13, 16, 18, 23, 24, 26, 27, 40, 50, 52, 500, 999, 1006, -1, -51}) {
        cam(2).EmitNotify(static_cast<NotifyCode>(code));
    }
    EXPECT_TRUE(engine.List1(2).isEmpty());
    EXPECT_TRUE(journal.entries.isEmpty()) << journal.entries.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(gCam[2].Recording);
    EXPECT_TRUE(fake.messages.empty());
}

// A stream restarted after a colour change reports "Connecting" and then
// "Connected": the log shows both, so it never ends on "Connecting".
TEST_F(StatusEventsTest, TheConnectionAfterARestartIsLoggedAsAnyOther)
{
    Running();
    gWinOpen[kWinOpenPanel] = true;
    gStreamRestarted[1] = true;
    cam(2).EmitNotify(NotifyCode::Connecting);
    cam(2).EmitNotify(NotifyCode::Connected);
    EXPECT_EQ(Events(2), QStringList({"E3", "E4"}));
    EXPECT_TRUE(journal.Has(QStringLiteral("panel.LedControl 6 on")));
    EXPECT_FALSE(gStreamRestarted[1]);
    // A later reconnection is logged as well.
    cam(2).EmitNotify(NotifyCode::Connected);
    EXPECT_EQ(Events(2), QStringList({"E3", "E4", "E4"}));
}

TEST_F(StatusEventsTest, ASplitWithoutStorageStopsWithNoStorageOnly)
{
    Running();
    gStorageCount = 0;
    for (const NotifyCode code : {NotifyCode::RecordSplitSize, NotifyCode::RecordSplitTime}) {
        gCam[2].Recording = true;
        cam(2).storageReadyValue = false;
        cam(2).calls.clear();
        cam(2).EmitNotify(code);
        EXPECT_FALSE(gCam[2].Recording);
        EXPECT_EQ(cam(2).Count(CamId::RecordStart), 0);
        EXPECT_EQ(cam(2).Count(CamId::RecordStop), 1);
    }
    EXPECT_EQ(Events(2), QStringList({NoStorageLine("E7"), NoStorageLine("E7")}));
    // The second stop came while the first one's box was up: one box says it.
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.shownBoxes, 1);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Camera 2 (Cam 2) is no longer recording.\n\n")
                                         + LangStorage(StorageText::NoStorage));

    // After the stop a late split neither logs nor starts.
    cam(2).storageReadyValue = true;
    cam(2).calls.clear();
    cam(2).EmitNotify(NotifyCode::RecordSplitSize);
    EXPECT_EQ(cam(2).Count(CamId::RecordStart), 0);
    EXPECT_EQ(cam(2).Count(CamId::RecordStop), 1);
    EXPECT_EQ(Events(2).size(), 2);
}

TEST_F(StatusEventsTest, ASentMailDeletesItsPicture)
{
    Running();
    const QString picture = frmMain::MailPictureFile(2);
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpeg");
    f.close();
    cam(2).EmitNotify(NotifyCode::MailSent);
    EXPECT_FALSE(QFile::exists(picture));
    cam(2).EmitNotify(NotifyCode::MailSent);  // nothing to delete: only logged
    EXPECT_EQ(Events(2), QStringList({"E11", "E11"}));
}

TEST_F(StatusEventsTest, EachMailFailureIsLoggedOnceWithItsCauseAndShownUntilAMailGoesOut)
{
    Running();
    gWinOpen[kWinOpenPanel] = true;
    const QString recipient = LangMailCause(MailCause::RecipientRefused);
    const QString login = LangMailCause(MailCause::LoginRefused);
    cam(2).EmitNotify(NotifyCode::MailRecipientRefused);
    EXPECT_EQ(Events(2), QStringList{recipient}) << "one line: the cause, not also E12";
    EXPECT_EQ(gMailProblem[1], recipient);
    cam(2).EmitNotify(NotifyCode::MailLoginRefused);
    EXPECT_EQ(gMailProblem[1], login);
    EXPECT_TRUE(gMailProblem[0].isEmpty() && gMailProblem[2].isEmpty());
    cam(2).EmitNotify(NotifyCode::MailSent);
    EXPECT_EQ(Events(2), (QStringList{recipient, login, QStringLiteral("E11")}));
    EXPECT_TRUE(gMailProblem[1].isEmpty());
    EXPECT_EQ(journal.With(QStringLiteral("panel.RefreshPanelText")).size(), 3);
}

TEST_F(StatusEventsTest, AReconnectionEnablesAStoppedSlot)
{
    Assign(2, 0, false);
    gWinOpen[kWinOpenPanel] = true;
    cam(2).EmitNotify(NotifyCode::Reconnected);
    EXPECT_TRUE(gCam[2].Enable);
    EXPECT_TRUE(journal.entries.isEmpty());
}

TEST_F(StatusEventsTest, AFailingControlEndsTheHandlerQuietly)
{
    Running();
    cam(2).throwOn.insert(CamId::RecordStop);
    const LogCapture capture;
    cam(2).EmitNotify(NotifyCode::ConnectFailed);
    EXPECT_EQ(Events(2), QStringList({"E5"}));
    EXPECT_TRUE(gCam[2].Enable);  // the stream stop was not reached
    EXPECT_EQ(cam(2).Count(CamId::Stop), 0);
    EXPECT_TRUE(fake.messages.empty());
    // Nothing on screen, but the failure is written down.
    EXPECT_EQ(capture.Lines(), QStringList({"camclient.foundation warning: Error Cam_Notify "
                                            "function member RecordStop failed"}));
    // The slot's next event is handled as usual.
    cam(2).EmitNotify(NotifyCode::FrameDropped);
    EXPECT_EQ(Events(2), QStringList({"E5", "E10"}));
}

TEST_F(StatusEventsTest, EventsAreHandledOneAtATime)
{
    Running();
    gWinOpen[kWinOpenPanel] = true;
    // The stream stop fails: its error box shows inside the handler of code 3.
    cam(2).throwOn.insert(CamId::Stop);
    QStringList eventsWhileOpen;
    fake.onMsgBox = [&](const ShownMessage&) {
        // While the box is up the cameras report more: the slot's own
        // reports wait for its handler, another slot's are handled at once.
        cam(2).EmitNotify(NotifyCode::Connecting);
        cam(3).EmitNotify(NotifyCode::FrameDropped);
        eventsWhileOpen = Events(2) + Events(3);
    };
    cam(2).EmitNotify(NotifyCode::ConnectFailed);
    fake.onMsgBox = nullptr;
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.shownBoxes, 1);  // nothing waited for the operator
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error CamStop function"));
    EXPECT_EQ(eventsWhileOpen, QStringList({"E5", "E16", "E10"}));
    // The slot's own, in order once its first handler had ended.
    EXPECT_EQ(Events(2), QStringList({"E5", "E16", "E3"}));
    EXPECT_EQ(Events(3), QStringList({"E10"}));
}

// A pan/tilt refusal's box names the camera and waits for nobody: the
// cameras' events go on while it is up, and refusals meanwhile add no box.
TEST_F(StatusEventsTest, RefusalBoxesNameTheCameraAndDoNotPileUp)
{
    Running();
    Assign(3, 0, true);
    gWinOpen[kWinOpenPanel] = true;
    cam(2).EmitNotify(NotifyCode::PanTiltFailed);
    cam(2).EmitNotify(NotifyCode::Connecting);  // handled at once, box or not
    cam(2).EmitNotify(NotifyCode::PanTiltFailed);
    cam(3).EmitNotify(NotifyCode::PanTiltFailed);
    EXPECT_EQ(Events(2), QStringList({"E3"}));
    EXPECT_EQ(fake.MessageTexts(), QStringList({"2 (Cam 2): E5", "3 (Cam 3): E5"}));
    EXPECT_EQ(fake.shownBoxes, 2);
    EXPECT_EQ(fake.messages[0].title, gAppTitle);

    // Once closed, a later refusal shows its box again.
    fake.CloseBoxes();
    cam(2).EmitNotify(NotifyCode::PanTiltFailed);
    EXPECT_EQ(fake.messages.size(), 3u);
}

TEST_F(StatusEventsTest, TheEngineIgnoresEventsOnceItHasUnloaded)
{
    Running();
    engine.Form_Unload();
    const qsizetype before = journal.entries.size();
    cam(2).EmitNotify(NotifyCode::ConnectFailed);
    cam(2).EmitNotify(NotifyCode::RecordSplitSize);
    viewer(2).EmitRecordSplit();
    EXPECT_EQ(journal.entries.size(), before);
}

}  // namespace

namespace {

// A recording that the camera ended by itself for a storage reason: one line
// with the cause told from the folder and its disk, and one box naming the
// camera; a second stop while the box is up adds none.
TEST_F(StatusEventsTest, AStorageStopIsLoggedOnceWithItsCauseAndShownInOneBoxAtATime)
{
    constexpr double kMiB = 1024.0 * 1024.0;
    Assign(2, 0, true);
    cam(2).running = true;
    cam(2).storageReadyValue = false;
    const QString storage = dir.filePath(QStringLiteral("rec"));
    const QString folder = storage + QStringLiteral("/CAM2_Cam 2");
    gStorage[0] = StorageInfo{storage, true};
    gStorageCount = 1;
    gActiveStorage = 1;
    double freeMiB = 900;
    engine.SetDiskSpaceSource([&](const QString&) {
        return frmMain::DiskSpace{freeMiB * kMiB, 4000 * kMiB};
    });
    const QString stopped = QStringLiteral("Camera 2 (Cam 2) is no longer recording.\n\n");
    struct Case {
        const char* name;
        std::function<void()> happen;
        QString cause;
    };
    const Case cases[] = {
        // The recorder stops a little above the reserve.
        {"the disk filled up", [&] { freeMiB = 500.4; },
         QStringLiteral("The storage \"%1\" has 500 MB free; 500 MB must stay free.").arg(storage)},
        {"the folder was removed", [&] { QDir(folder).removeRecursively(); },
         QStringLiteral("The folder \"%1\" is no longer there: it was removed or its drive was "
                        "disconnected.")
             .arg(folder)},
        {"a write error with room left", [] {},
         QStringLiteral("The recording could not be written to \"%1\".").arg(folder)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeMiB = 900;
        ASSERT_TRUE(engine.StartRecord(2, kRecordManual));
        EXPECT_FALSE(gStorageStopped[1]);
        c.happen();
        const qsizetype lines = Events(2).size();
        fake.messages.clear();

        cam(2).EmitNotify(NotifyCode::RecordFailed);

        EXPECT_FALSE(gCam[2].Recording);
        EXPECT_TRUE(gStorageStopped[1]);
        EXPECT_EQ(Events(2).mid(lines), QStringList{QStringLiteral("E8 ") + c.cause});
        ASSERT_EQ(fake.messages.size(), 1u);
        EXPECT_EQ(fake.messages[0].text, stopped + c.cause);
        EXPECT_EQ(fake.messages[0].title, gAppTitle);
        EXPECT_EQ(fake.messages[0].icon, MsgIcon::Warning);
        fake.CloseBoxes();
    }

    // Stopped again while its box is up: logged, no second box.
    freeMiB = 900;
    ASSERT_TRUE(engine.StartRecord(2, kRecordManual));
    fake.messages.clear();
    cam(2).EmitNotify(NotifyCode::RecordFailed);
    ASSERT_TRUE(engine.StartRecord(2, kRecordManual));
    cam(2).EmitNotify(NotifyCode::RecordFailed);
    EXPECT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(Events(2).filter(QStringLiteral("E8 ")).size(), 5);
    // Closed: the next stop has its box again.
    fake.CloseBoxes();
    ASSERT_TRUE(engine.StartRecord(2, kRecordManual));
    cam(2).EmitNotify(NotifyCode::RecordFailed);
    EXPECT_EQ(fake.messages.size(), 2u);
    EXPECT_EQ(Events(2).filter(QStringLiteral("E16")).size(), 0);  // never a second stop line
}

}  // namespace
