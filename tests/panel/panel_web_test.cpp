// The web-page command: the recording question, what a posted settings page
// changes in the slot (address, account, name), the camera object and
// main.ini updated before the one restart, and the pause before it.
#include "panel_commands_fixture.h"

#include "engine/frm_main.h"
#include "platform/procedures.h"
#include "support/real_time_ui.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>

namespace {

// The camera's web pages: the test's `post` plays the operator, who posts
// and closes the pages as soon as they show.
class FakeWeb : public QDialog, public IWebDialog {
public:
    explicit FakeWeb(Journal& j) : journal(j) {}
    void ShowModal(QWidget*) override { journal.Add(QStringLiteral("web.ShowModal nested")); }
    void setVisible(bool visible) override
    {
        if (!visible)
            return;
        journal.Add(
            QStringLiteral("web.Shown run %1 old %2%3")
                .arg(m_bRun ? 1 : 0)
                .arg(m_sOldIPAddress, parentWidget() ? QStringLiteral(" owned") : QString()));
        if (post)
            post(*this);
    }
    Journal& journal;
    std::function<void(FakeWeb&)> post;
};

class PanelWebTest : public PanelCommandsFixture {
protected:
    void SetUp() override
    {
        PanelCommandsFixture::SetUp();
        windows().Register(kWebWindowName, [this] {
            auto* web = new FakeWeb(journal);
            web->post = post;
            return web;
        });
    }
    std::function<void(FakeWeb&)> post;
};

// AssignSlot's address for slot 1, and the address a page posts instead.
constexpr const char* kOldAddress = "127.0.0.2";
constexpr const char* kFreshAddress = "127.0.0.50";

// One posted page and what it leaves. The defaults are a running stream, no
// recording, the settings page posted with the slot's own address and
// account and the name "New", second ports off; a case names what differs.
struct WebCase {
    const char* name;
    bool recording = false;
    MsgResult answer = MsgResult::OK;
    bool running = true;
    bool cancelled = false;
    bool settingsPage = true;  // the settings page itself was posted
    QString address = kOldAddress;
    QString user = QStringLiteral("admin");
    QString password = QStringLiteral("admin");
    QString serverName = QStringLiteral("New");
    int ipAssign = 1;
    int secondPort = 0;
    int imageSecond = 0;
    int webSecond = 0;
    // Afterwards.
    QString slotAddress = kOldAddress;
    QString slotUser = QStringLiteral("admin");
    QString slotName = QStringLiteral("New");
    QStringList engineCalls = {};
    std::vector<int> pauses = {};
    bool imageServerSet = false;
};

TEST_F(PanelWebTest, WhatAPostedPageChangesAndHowTheStreamStartsAgain)
{
    const QString old = QString::fromLatin1(kOldAddress);
    const QString fresh = QString::fromLatin1(kFreshAddress);
    const QString put = QStringLiteral("engine.PutSettingToCam 1 ");
    const WebCase cases[] = {
        {.name = "cancelled page: nothing changes",
         .cancelled = true,
         .settingsPage = false,
         .address = fresh,
         .user = "u2",
         .password = "p2",
         .slotName = "Camera 1"},
        {.name = "only the name: pushed (the camera object names its files after it), restart "
                 "after 400 ms",
         .engineCalls = {put + old + " admin admin", "engine.CamStart 1"},
         .pauses = {400}},
        {.name = "a new address: pushed and saved, then one restart after 300 ms",
         .address = fresh,
         .slotAddress = fresh,
         .engineCalls = {put + fresh + " admin admin", "engine.CamStart 1"},
         .pauses = {300},
         .imageServerSet = true},
        {.name = "second port in use: the old address stays, the account is taken",
         .address = fresh,
         .user = "u2",
         .password = "p2",
         .secondPort = 1,
         .imageSecond = 8481,
         .slotUser = "u2",
         .engineCalls = {put + old + " u2 p2", "engine.CamStart 1"},
         .pauses = {300},
         .imageServerSet = true},
        {.name = "second web port in use",
         .address = fresh,
         .secondPort = 1,
         .webSecond = 8481,
         .engineCalls = {put + old + " admin admin", "engine.CamStart 1"},
         .pauses = {300},
         .imageServerSet = true},
        {.name = "second port on but another port: the address is taken",
         .address = fresh,
         .secondPort = 1,
         .imageSecond = 9000,
         .webSecond = 9001,
         .slotAddress = fresh,
         .engineCalls = {put + fresh + " admin admin", "engine.CamStart 1"},
         .pauses = {300},
         .imageServerSet = true},
        {.name = "address by DHCP: the old address stays",
         .address = fresh,
         .ipAssign = 0,
         .engineCalls = {put + old + " admin admin", "engine.CamStart 1"},
         .pauses = {300},
         .imageServerSet = true},
        {.name = "an empty posted address keeps the old one",
         .address = "",
         .engineCalls = {put + old + " admin admin", "engine.CamStart 1"},
         .pauses = {300},
         .imageServerSet = true},
        {.name = "another page posted: the name stays",
         .settingsPage = false,
         .serverName = "",
         .slotName = "Camera 1",
         .engineCalls = {"engine.CamStart 1"},
         .pauses = {400}},
        {.name = "a stopped stream is not started",
         .running = false,
         .address = fresh,
         .slotAddress = fresh,
         .engineCalls = {put + fresh + " admin admin"},
         .imageServerSet = true},
        {.name = "recording, OK: the recording ends first",
         .recording = true,
         .engineCalls = {"engine.StopRecord 1", put + old + " admin admin", "engine.CamStart 1"},
         .pauses = {400}},
    };
    for (const WebCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterWindows();
        post = [&c](FakeWeb& web) {
            web.m_bCancel = c.cancelled;
            web.m_bSettingsPosted = c.settingsPage;
            web.m_sIPAddress = c.address;
            web.m_sUserName = c.user;
            web.m_sPassword = c.password;
            web.m_sServerName = c.serverName;
            web.m_lIPAssign = c.ipAssign;
            web.m_lSecond_Port = c.secondPort;
            web.m_lImage_Second = c.imageSecond;
            web.m_lWeb_Second = c.webSecond;
        };
        SetUp();
        AssignSlot(1, 0, c.running);
        gCam[1].UserName = QStringLiteral("admin");
        gCam[1].Password = QStringLiteral("admin");
        gCam[1].RecordMode = c.recording ? kRecordManual : kRecordNone;
        gCam[1].Recording = c.recording;
        Open();
        gCamCfgOpen = true;
        gExtInfo[0] = true;
        fake.messages.clear();
        fake.waits.clear();
        fake.answers = {c.answer};
        imageServer1->calls.clear();

        panel->WebSetting();
        EXPECT_EQ(
            journal.With(QStringLiteral("web.")),
            QStringList{QStringLiteral("web.Shown run %1 old %2").arg(c.running ? 1 : 0).arg(old)});
        // Whatever the page did, the slot takes up its recording mode again.
        EXPECT_EQ(journal.With(QStringLiteral("engine.")),
                  c.engineCalls
                      + QStringList{QStringLiteral("engine.ResumeAfterMaintenance 1 %1 %2")
                                        .arg(c.recording ? kRecordManual : kRecordNone)
                                        .arg(c.running ? 1 : 0)});
        EXPECT_EQ(gCam[1].IPAddress, c.slotAddress);
        EXPECT_EQ(gCam[1].UserName, c.slotUser);
        EXPECT_EQ(gCam[1].ServerName, c.slotName);
        EXPECT_EQ(fake.waits, c.pauses);
        EXPECT_EQ(imageServer1->Count(ImageServer::Dispid::IPAddress), c.imageServerSet ? 1 : 0);
        if (c.imageServerSet) {
            EXPECT_EQ(imageServer1->Args(ImageServer::Dispid::IPAddress).value(0).toString(),
                      c.slotAddress);
            EXPECT_EQ(imageServer1->Args(ImageServer::Dispid::Port).value(0).toInt(), 80);
        }
        EXPECT_FALSE(gExtInfo[0]);
        EXPECT_EQ(fake.messages.size(), c.recording ? 1u : 0u);
        EXPECT_FALSE(windows().IsLoaded(kWebWindowName));
        windows().Reset();
    }
}

TEST_F(PanelWebTest, DecliningTheRecordingQuestionChangesNothing)
{
    AssignSlot(1, 0, true);
    gCam[1].RecordMode = kRecordManual;
    gCam[1].Recording = true;
    Open();
    gCamCfgOpen = true;
    gExtInfo[0] = true;
    fake.answers = {MsgResult::Cancel};
    panel->WebSetting();
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text,
              gLangWebQuestion[kWebQuestionRecording].arg(frmMain::CameraLabel(1)));
    EXPECT_EQ(fake.messages[0].buttons, MsgButtons::OKCancel);
    EXPECT_EQ(gCam[1].RecordMode, kRecordManual);
    EXPECT_TRUE(gCam[1].Recording);
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_TRUE(gExtInfo[0]);
}

// A slot armed for motion or a schedule records as soon as the camera says
// so: it is asked about as a recording one. Declined, nothing changes; taken,
// the mode ends while the pages are open and comes back afterwards.
TEST_F(PanelWebTest, AnArmedSlotIsAskedToAndKeepsItsModeAfterThePages)
{
    struct Case {
        int mode;
        MsgResult answer;
        QStringList calls;
    };
    const Case cases[] = {
        {kRecordMotion, MsgResult::Cancel, {}},
        {kRecordMotion,
         MsgResult::OK,
         {"engine.Stop_MotionStart 1", "engine.ResumeAfterMaintenance 1 3 1"}},
        {kRecordSchedule, MsgResult::Cancel, {}},
        {kRecordSchedule, MsgResult::OK, {"engine.ResumeAfterMaintenance 1 2 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " answer " << static_cast<int>(c.answer));
        RegisterWindows();
        post = {};  // closed without a post
        SetUp();
        AssignSlot(1, 0, true);
        gCam[1].RecordMode = c.mode;
        gCam[1].Recording = false;
        Open();
        gCamCfgOpen = true;
        fake.messages.clear();
        fake.answers = {c.answer};
        panel->WebSetting();
        ASSERT_EQ(fake.messages.size(), 1u);
        // The question says what the slot does, and names it.
        EXPECT_EQ(
            fake.messages[0].text,
            gLangWebQuestion[c.mode == kRecordMotion ? kWebQuestionMotion : kWebQuestionSchedule]
                .arg(frmMain::CameraLabel(1)));
        EXPECT_EQ(journal.With(QStringLiteral("engine.")), c.calls);
        EXPECT_EQ(journal.With(QStringLiteral("web.Shown")).size(),
                  c.answer == MsgResult::OK ? 1 : 0);
        if (c.answer == MsgResult::Cancel) {
            EXPECT_EQ(gCam[1].RecordMode, c.mode);
        }
        windows().Reset();
    }
}

// Apply on the settings page: an account left empty there keeps the slot's
// log-in, the name and the location are both taken and pushed (the camera
// object saves main.ini), and the motion picture kept under the old name is
// gone from the data folder.
TEST_F(PanelWebTest, ApplyKeepsTheLogInTakesNameAndLocationAndRenamesThePicture)
{
    struct Case {
        const char* name;
        QString user, password;  // posted
        QString slotUser, slotPassword;
    };
    const Case cases[] = {
        {"empty account on the page", "", "", "admin", "secret"},
        {"a new account", "viewer", "pw2", "viewer", "pw2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterWindows();
        post = [&c](FakeWeb& web) {
            web.m_bCancel = false;
            web.m_bSettingsPosted = true;
            web.m_sIPAddress = web.m_sOldIPAddress;
            web.m_sUserName = c.user;
            web.m_sPassword = c.password;
            web.m_sServerName = QStringLiteral("Garden");
            web.m_sServerLocation = QStringLiteral("Back door");
        };
        SetUp();
        AssignSlot(1, 0, true);
        gCam[1].UserName = QStringLiteral("admin");
        gCam[1].Password = QStringLiteral("secret");
        const QString oldPicture = frmMain::MailPictureFile(1);
        folder.write(QFileInfo(oldPicture).fileName(), "a motion picture");
        Open();
        gCamCfgOpen = true;
        panel->WebSetting();
        EXPECT_EQ(gCam[1].UserName, c.slotUser);
        EXPECT_EQ(gCam[1].Password, c.slotPassword);
        EXPECT_EQ(gCam[1].ServerName, QStringLiteral("Garden"));
        EXPECT_EQ(gCam[1].ServerLocation, QStringLiteral("Back door"));
        EXPECT_EQ(journal.With(QStringLiteral("engine.PutSettingToCam")),
                  QStringList{QStringLiteral("engine.PutSettingToCam 1 127.0.0.2 %1 %2")
                                  .arg(c.slotUser, c.slotPassword)});
        EXPECT_FALSE(QFile::exists(oldPicture)) << oldPicture.toStdString();
        EXPECT_NE(frmMain::MailPictureFile(1), oldPicture);
        EXPECT_TRUE(fake.messages.empty());
        windows().Reset();
    }
}

// While the command waits (the pause before the stream starts again), a
// slot button acts at once and every other command is refused; the command
// ends on the slot it began with.
TEST_F(PanelWebTest, DuringItsPauseASlotButtonActsAtOnceAndOtherCommandsAreRefused)
{
    AssignSlot(1, 0, true);
    AssignSlot(2, 0, true);
    post = [](FakeWeb& web) {
        web.m_bCancel = false;
        web.m_sIPAddress = web.m_sOldIPAddress;
        web.m_sUserName = QStringLiteral("admin");
        web.m_sPassword = QStringLiteral("admin");
    };
    gCam[1].UserName = QStringLiteral("admin");
    gCam[1].Password = QStringLiteral("admin");
    Open();
    gCamCfgOpen = true;
    struct Seen {
        bool busy = false;
        int slot = 0;
        QString line;
    } seen;
    fake.onWait = [&](int) {
        seen.busy = panel->CommandBusy();
        Click(QStringLiteral("Web"));        // refused: no second pages
        Click(QStringLiteral("ManualRec"));  // refused: slot 1 does not record
        Click(QStringLiteral("Cam2"));       // acts at once
        seen.slot = gCurCam;
        seen.line = Line(0);
    };
    Click(QStringLiteral("Web"));
    fake.onWait = nullptr;
    EXPECT_TRUE(seen.busy);
    EXPECT_EQ(seen.slot, 2);
    EXPECT_EQ(seen.line, QStringLiteral("2"));  // the panel shows the slot picked
    EXPECT_EQ(gCurCam, 2);
    EXPECT_EQ(fake.waits, std::vector<int>{400});
    EXPECT_EQ(journal.With(QStringLiteral("web.Shown")).size(), 1);
    EXPECT_EQ(journal.With(QStringLiteral("engine.")),
              (QStringList{"engine.CamStart 1", "engine.ResumeAfterMaintenance 1 0 1"}));
    EXPECT_FALSE(panel->CommandBusy());
    // Once it has ended, commands act again.
    Click(QStringLiteral("ManualRec"));
    EXPECT_FALSE(journal.With(QStringLiteral("engine.")).filter(QStringLiteral(" 2")).isEmpty());
}

// Cancelled in its pause (the panel went), the command still gives the slot
// its stream and its recording mode back; when the program ends, not.
TEST_F(PanelWebTest, CancelledInItsPauseTheSlotRunsAndRecordsAgainUnlessTheProgramEnds)
{
    RealTimeUi realTime;  // the pause really waits
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "program ends" : "panel goes");
        RegisterWindows();
        post = [](FakeWeb& web) {
            web.m_bCancel = false;
            web.m_sIPAddress = web.m_sOldIPAddress;
        };
        SetUp();
        AssignSlot(1, 0, true);
        gCam[1].RecordMode = kRecordSchedule;
        Open();
        gCamCfgOpen = true;
        realTime.answers = {MsgResult::OK};
        panel->WebSetting();
        ASSERT_TRUE(panel->CommandBusy()) << "in its pause";
        ASSERT_TRUE(windows().IsLoaded(kWebWindowName));
        EXPECT_TRUE(journal.With(QStringLiteral("engine.CamStart")).isEmpty());
        if (programEnds)
            windows().RequestProgramEnd();
        Procedures::EndProgram();
        EXPECT_FALSE(panel->CommandBusy());
        EXPECT_FALSE(windows().IsLoaded(kWebWindowName));
        const QStringList given =
            programEnds ? QStringList{}
                        : QStringList{"engine.CamStart 1", "engine.ResumeAfterMaintenance 1 2 1"};
        EXPECT_EQ(journal.With(QStringLiteral("engine.CamStart"))
                      + journal.With(QStringLiteral("engine.ResumeAfterMaintenance")),
                  given);
        windows().Reset();
    }
    SetUiServices(&fake);
}

TEST_F(PanelWebTest, OnlyWithTheSetUpGroupOpenOutsideTheTourOnAnAssignedSlot)
{
    AssignSlot(1, 0, true);
    AssignSlot(2, 0, true);
    Open();
    struct Case {
        bool cfgOpen, scan;
        int slot;
    };
    for (const Case& c : {Case{false, false, 1}, Case{true, true, 1}, Case{true, false, 3}}) {
        gCamCfgOpen = c.cfgOpen;
        gScanMode = c.scan;
        gCurCam = c.slot;
        panel->WebSetting();
        EXPECT_TRUE(Calls().isEmpty());
    }
}

}  // namespace
