// The settings dialogs against the simulated camera and the real engine: a
// schedule made in the dialogs records at its time; the motion and e-mail
// settings reach the running camera object, which then reports motion at the
// chosen sensitivity and mails the picture to a local SMTP server (and keeps
// a log-in from one that offers no encryption).
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/resources.h"
#include "foundation/window_registry.h"
#include "platform/image_server/image_server.h"
#include "platform/image_server/video_surface.h"
#include "settings/frm_add_schedule.h"
#include "settings/frm_email_setting.h"
#include "settings/frm_motion_setting.h"
#include "settings/frm_schedule.h"
#include "settings/settings_windows.h"
#include "support/camsim_process.h"
#include "support/globals_scope.h"
#include "support/modal_script.h"
#include "support/program_globals.h"
#include "support/qt_printers.h"
#include "support/real_time_ui.h"
#include "support/smtp_sink.h"
#include "views/frm_client.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Counts the recorded emissions whose first argument equals `code`; each match adds the bool's 1,
// so the spy's other notifications are ignored.
int Count(const QSignalSpy& spy, NotifyCode code)
{
    int n = 0;
    for (const auto& args : spy)
        n += args.at(0).value<NotifyCode>() == code;
    return n;
}

// Each test gets a fresh camsim with one camera, bound to slot 1 as "Front door", the engine and
// all windows registered, and a running live picture before the body starts.
class SettingsCamsim : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // A fatal assertion here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(sim.Start({QStringLiteral("--cameras"), QStringLiteral("1")}, &error))
            << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(globals.LoadLanguagePack());
        // The tests expect this name back in the recording folder and the mail attachment
        // ("CAM1_Front door").
        AssignSimCamera(1, sim.cams.at(0)).ServerName = QStringLiteral("Front door");
        gCurCam = 1;
        // Clears windows left by an earlier test before registering, so each Get below builds new
        // objects.
        windows().Reset();
        RegisterEngineWindow(windows());
        RegisterClientWindows(windows());
        RegisterSettingsWindows(windows());
        engine = windows().Get<frmMain>(kEngineWindowName);
        ASSERT_NE(engine, nullptr);
        // The client window is looked up with IfLoaded rather than Get, so it must already be
        // loaded once the engine window exists.
        auto* window = windows().IfLoaded<frmClient>(ClientWindowName(1));
        ASSERT_NE(window, nullptr);
        // Three painted frames show the stream is running before any test turns on the simulated
        // motion.
        ASSERT_TRUE(WaitUntil([&] { return window->Picture1()->framesPainted() >= 3; }, 20000))
            << "no live picture";
    }
    // Windows go before the members are destroyed; sim, declared first, is destroyed last, so
    // camsim stops only after the engine is gone.
    void TearDown() override { windows().Reset(); }

    // The operator sets the motion options of slot 1.
    void SetMotion(int sensitivity, bool mail)
    {
        auto& dialog = *windows().Get<frmMotionSetting>(kMotionSettingWindowName);
        // The script must be armed before ShowModal, which blocks until the dialog hides; clicking
        // OK is what hides it.
        ModalScript script;
        script.OnVisible<frmMotionSetting>("the motion dialog", [&](frmMotionSetting& d) {
            d.sldSensitivity->setValue(sensitivity);
            d.chkAlarm->setChecked(true);
            d.chkEMail->setChecked(mail);
            ModalScript::Click(d.cmdOK);
        });
        dialog.ShowModal(nullptr);
        EXPECT_TRUE(script.Complete()) << script.Failure().toStdString();
        // Unloading makes the next Get build the dialog afresh from the saved settings.
        windows().Unload(kMotionSettingWindowName);
    }

    CamsimProcess sim;
    RealTimeUi ui;
    QTemporaryDir data;
    // Built after `data` because members initialize in declaration order, so `data.path()` is
    // already valid here.
    ProgramGlobalsScope globals{ShippedProgramDir(), data.path()};
    frmMain* engine = nullptr;
};

TEST_F(SettingsCamsim, TheCameraReportsMotionAtTheSensitivityChosenInTheDialog)
{
    // Attached before any motion is switched on, so no Motion notification is missed.
    QSignalSpy spy(&engine->Cam(1), &ImageServer::Notify);
    // At the lowest sensitivity the simulated camera's moving block is too small.
    SetMotion(1, false);
    sim.Control(1, "motion?on=1");
    // The predicate never holds, so this just runs the event loop for 2.5 s; a Motion in that time
    // would fail the check below.
    WaitUntil([] { return false; }, 2500);
    EXPECT_EQ(Count(spy, NotifyCode::Motion), 0);
    // Motion is switched off before the sensitivity changes, so the next count starts from a fresh
    // motion period.
    sim.Control(1, "motion?on=0");

    SetMotion(8, false);
    // The dialog's OK has written the slider value into the slot's settings.
    EXPECT_EQ(gCam[1].Sensitivity, 8);
    sim.Control(1, "motion?on=1");
    EXPECT_TRUE(WaitUntil([&] { return Count(spy, NotifyCode::Motion) > 0; }, 10000));
    sim.Control(1, "motion?on=0");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SettingsCamsim, AMailSetInTheDialogArrivesWithItsPicture)
{
    // Default options: the sink accepts mail without a log-in.
    SmtpSink sink{SmtpSink::Options{}};
    auto& mail = *windows().Get<frmEMailSetting>(kEMailSettingWindowName);
    ModalScript script;
    script.OnVisible<frmEMailSetting>("the mail dialog", [&](frmEMailSetting& d) {
        ModalScript::Type(d.txtMailServer, sink.Address());
        ModalScript::Type(d.txtMailFrom, QStringLiteral("front-door@example.org"));
        ModalScript::Type(d.txtMailTo, QStringLiteral("guard@example.org"));
        ModalScript::Type(d.txtMailSubject, QStringLiteral("Motion at the front door"));
        ModalScript::Type(d.txtIntervalTime, QStringLiteral("30"));
        ModalScript::Click(d.cmdOK);
    });
    mail.ShowModal(nullptr);
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    windows().Unload(kEMailSettingWindowName);

    SetMotion(6, true);
    sim.Control(1, "motion?on=1");
    // An assertion, so `front()` below is never reached on an empty list.
    ASSERT_TRUE(WaitUntil([&] { return !sink.messages.isEmpty(); }, 20000)) << "no mail arrived";
    sim.Control(1, "motion?on=0");
    const SinkMessage& msg = sink.messages.front();
    // SMTP carries the envelope addresses in angle brackets.
    EXPECT_EQ(msg.envelopeFrom, QByteArray("<front-door@example.org>"));
    EXPECT_EQ(msg.recipients, QList<QByteArray>{"<guard@example.org>"});
    const ParsedMail m = ParseMail(msg.data);
    EXPECT_EQ(m.headers.value("subject"), QByteArray("Motion at the front door"));
    EXPECT_EQ(m.attachmentName, QByteArray("CAM1_Front door.jpg"));
    EXPECT_FALSE(QImage::fromData(m.attachment, "JPG").isNull());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SettingsCamsim, AScheduleMadeInTheDialogRecordsAtItsTime)
{
    QTemporaryDir storage;
    // The temporary folder becomes the only storage entry, so the recording lands where the test
    // looks.
    gStorage[0] = StorageInfo{storage.path(), true};
    gStorageCount = 1;
    gActiveStorage = 1;
    // A dated entry from this minute to the next but one, made as the operator
    // makes it.
    auto& list = *windows().Get<frmSchedule>(kScheduleWindowName);
    ModalScript script;
    script.OnVisible<frmSchedule>("the schedule list", [](frmSchedule& d) {
        ModalScript editor;
        editor.OnVisible<frmAddSchedule>("the editor", [](frmAddSchedule& e) {
            // The stop is cut to a whole minute below: at 10:00:45 it becomes 10:02:00, 75 s
            // ahead; in general 61 to 120 s ahead.
            const QDateTime stop = QDateTime::currentDateTime().addSecs(120);
            e.DTStop->setDate(stop.date());
            e.DateTimeStop->setTime(QTime(stop.time().hour(), stop.time().minute()));
            ModalScript::Click(e.cmdOK);
        });
        // The add button opens the editor modally inside this script, so its own script is armed
        // first.
        ModalScript::Click(d.cmdAdd);
        EXPECT_TRUE(editor.Complete()) << editor.Failure().toStdString();
        ModalScript::Click(d.cmdOK);
    });
    list.ShowModal(nullptr);
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    windows().Unload(kScheduleWindowName);
    // Exactly one entry, or the mode set below would have nothing (or more) to run.
    ASSERT_EQ(gCam[1].ScheduleCount, 1);

    gCam[1].RecordMode = 2;  // the panel's schedule button, with a schedule to run
    // The engine starts the schedule on its own within 10 s; CurSchedule then names the single
    // entry.
    ASSERT_TRUE(WaitUntil([] { return gCam[1].Recording; }, 10000)) << "the schedule did not start";
    EXPECT_EQ(gCam[1].CurSchedule, 1);
    const QString folder = storage.path() + QStringLiteral("/CAM1_Front door");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QFileInfoList files =
                QDir(folder).entryInfoList({QStringLiteral("*.AVI")}, QDir::Files);
            // A non-empty .AVI shows frames were written, not just a file created.
            return !files.isEmpty() && files.front().size() > 0;
        },
        15000))
        << "no recording in " << folder.toStdString();
    // Recording is stopped before the mode returns to 0, so the schedule does not start it again.
    engine->StopRecord(1);
    gCam[1].RecordMode = 0;
    EXPECT_TRUE(ui.messages.empty());
}

// A log-in typed in the dialog never goes to a server without STARTTLS: the
// mail is refused before it, and the event list and the panel's line say why.
TEST_F(SettingsCamsim, ALogInIsNotSentToAServerWithoutEncryption)
{
    // The sink demands this log-in but offers no STARTTLS.
    SmtpSink::Options login;
    login.user = "camera";
    login.password = "s3cret";
    SmtpSink sink(login);
    auto& mail = *windows().Get<frmEMailSetting>(kEMailSettingWindowName);
    ModalScript script;
    script.OnVisible<frmEMailSetting>("the mail dialog", [&](frmEMailSetting& d) {
        ModalScript::Type(d.txtMailServer, sink.Address());
        ModalScript::Type(d.txtMailFrom, QStringLiteral("front-door@example.org"));
        ModalScript::Type(d.txtMailTo, QStringLiteral("guard@example.org"));
        ModalScript::Type(d.txtUserName, QStringLiteral("camera"));
        ModalScript::Type(d.txtPassword, QStringLiteral("s3cret"));
        ModalScript::Type(d.txtIntervalTime, QStringLiteral("30"));
        ModalScript::Click(d.cmdOK);
    });
    mail.ShowModal(nullptr);
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    windows().Unload(kEMailSettingWindowName);

    SetMotion(6, true);
    sim.Control(1, "motion?on=1");
    const QString cause = LangMailCause(MailCause::LoginNeedsTls);
    // An empty caption could match a blank line in the list, so the test stops here instead.
    ASSERT_FALSE(cause.isEmpty());
    const auto logged = [&] {
        // The slot's event list; lines are trimmed before comparing with the caption.
        const QStringList& list = engine->List1(1);
        return std::any_of(list.begin(), list.end(),
                           [&](const QString& line) { return line.trimmed() == cause; });
    };
    ASSERT_TRUE(WaitUntil(logged, 20000)) << engine->List1(1).join(u'|').toStdString();
    sim.Control(1, "motion?on=0");
    EXPECT_EQ(gMailProblem[0], cause);
    // The program reached the server but sent no AUTH command and made no failed attempt, so the
    // password never left it.
    EXPECT_GE(sink.connections, 1);
    EXPECT_EQ(sink.authCommands, 0);
    EXPECT_EQ(sink.failedLogins, 0);
    EXPECT_TRUE(sink.messages.isEmpty());
}

}  // namespace
