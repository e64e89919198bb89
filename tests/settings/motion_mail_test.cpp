// The motion settings and the e-mail settings driven as an operator would:
// what they show, what OK stores, pushes (in order, to the right object) and
// saves, the interval check, that mail on motion needs a server, a sender and
// a recipient, and that Cancel changes nothing.
#include "settings/frm_email_setting.h"
#include "settings/frm_motion_setting.h"
#include "settings_fixture.h"
#include "support/pack_cases.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace {

// Fixture for the motion and e-mail dialogs; each test leaves results in gCam, the fake camera and
// viewer objects, fakeUi's messages and the main ini file, and reads them after the dialog closes.
class MotionAndMail : public SettingsFixture {
protected:
    // Camera slot 2 is the one the dialogs act on, so each test fills gCam[2] and expects any
    // change there; slots 1, 3 and 4 serve as controls.
    MotionAndMail() { gCurCam = 2; }
    // Runs the motion dialog with act as the operator's script on it; tests pass only the script
    // and get the dialog back.
    frmMotionSetting& Motion(std::function<void(frmMotionSetting&)> act)
    {
        return Run<frmMotionSetting>(kMotionSettingWindowName, act);
    }
    frmEMailSetting& Mail(std::function<void(frmEMailSetting&)> act)
    {
        return Run<frmEMailSetting>(kEMailSettingWindowName, act);
    }
};

// OK stores sensitivity, alarm and mail in the slot, pushes them to one object chosen by the
// slot's protocol, and saves them under Cam2.
TEST_F(MotionAndMail, MotionOKSendsTheFlagWordToTheSlotsCameraObject)
{
    struct Case {
        int protocol, recordMode;
        bool alarm, mail;
        int sensitivity, wantFlags;
    };
    // The expected words fit alarm as 1, mail as 4 and record mode 3 as 8, with record modes 0 and
    // 1 adding nothing: protocol 3, mode 3 with alarm and mail gives 8 + 4 + 1 = 13, and protocol
    // 1, mode 1 with both gives 1 + 4 = 5.
    const Case cases[] = {
        {0, 3, false, false, 7, 8}, {1, 1, true, true, 1, 5},  {2, 0, true, false, 10, 1},
        {4, 3, false, true, 5, 12}, {3, 3, true, true, 3, 13}, {3, 0, false, false, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " mode " << c.recordMode);
        // Each case reopens a fresh dialog and deletes the ini, so Saved reads only what this
        // case's OK wrote.
        windows().Unload(kMotionSettingWindowName);
        QFile::remove(MainIniPath());
        CamInfo& slot = gCam[2];
        slot.Protocol = c.protocol;
        slot.RecordMode = c.recordMode;
        slot.Sensitivity = 5;
        // The slot starts with alarm and mail the other way round from the case, so the checks
        // after OK only pass if the dialog's boxes were stored.
        slot.Alarm = c.alarm ? 0 : 1;
        slot.SendEmail = c.mail ? 0 : 1;
        // Server, sender and recipient are set because mail on motion is refused without them,
        // which would keep OK from storing anything.
        slot.MailServer = QStringLiteral("smtp.lan");
        slot.MailFrom = QStringLiteral("camera@lan");
        slot.MailTo = QStringLiteral("guard@lan");
        // Drops calls made while loading, so Sequence holds only what OK sent.
        ClearCalls();
        Motion([&](frmMotionSetting& d) {
            EXPECT_EQ(d.sldSensitivity->value(), 5);
            EXPECT_EQ(d.chkAlarm->isChecked(), !c.alarm);
            d.sldSensitivity->setValue(c.sensitivity);
            d.chkAlarm->setChecked(c.alarm);
            d.chkEMail->setChecked(c.mail);
            ModalScript::Click(d.cmdOK);
        });
        EXPECT_EQ(slot.Sensitivity, c.sensitivity);
        EXPECT_EQ(slot.Alarm, c.alarm ? 1 : 0);
        EXPECT_EQ(slot.SendEmail, c.mail ? 1 : 0);
        // Protocol 3 goes to the viewer object, sensitivity after the flag word; every other
        // protocol goes to the camera object in the opposite order, and the unused object must see
        // no call.
        if (c.protocol == 3) {
            EXPECT_EQ(viewer(2).Sequence(),
                      (std::vector<ViewerId>{ViewerId::AlarmFlags, ViewerId::Sensitivity}));
            EXPECT_EQ(viewer(2).alarmFlagsValue, c.wantFlags);
            EXPECT_EQ(viewer(2).sensitivity, c.sensitivity);
            EXPECT_TRUE(cam(2).calls.empty());
        } else {
            EXPECT_EQ(cam(2).Sequence(),
                      (std::vector<CamId>{CamId::Sensitivity, CamId::AlarmFlags}));
            EXPECT_EQ(cam(2).alarmFlagsValue, c.wantFlags);
            EXPECT_EQ(cam(2).sensitivity, c.sensitivity);
            EXPECT_TRUE(viewer(2).calls.empty());
        }
        // Only slot 2's objects may be touched.
        for (const int other : {1, 3, 4})
            EXPECT_TRUE(cam(other).calls.empty() && viewer(other).calls.empty()) << other;
        EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("Sensitivity")),
                  QString::number(c.sensitivity));
        EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("SendEmail")), c.mail ? "1" : "0");
    }
}

// Cancel undoes the motion dialog's own edits, while the e-mail dialog opened from it and
// confirmed with OK has already stored and sent its server.
TEST_F(MotionAndMail, MotionCancelChangesNothingButTheMailDialogsOKStays)
{
    gCam[2].Sensitivity = 4;
    gCam[2].MailServer = QStringLiteral("old.smtp");
    Motion([](frmMotionSetting& d) {
        EXPECT_EQ(d.windowTitle(),
                  ShippedCaption(QStringLiteral("frmMotionSetting"), QStringLiteral("Caption")));
        // The output trigger controls are greyed for this camera.
        EXPECT_FALSE(d.chkInvokeOutputTrigger1->isEnabled());
        EXPECT_FALSE(d.cmdOutputTrig2Setting->isEnabled());
        d.sldSensitivity->setValue(9);
        d.chkAlarm->setChecked(true);
        // The e-mail dialog is modal, so its script is registered before the click that opens it
        // and runs once it shows.
        ModalScript mail;
        mail.OnVisible<frmEMailSetting>("the mail dialog", [](frmEMailSetting& m) {
            ModalScript::Type(m.txtMailServer, QStringLiteral("smtp.lan"));
            ModalScript::Click(m.cmdOK);
        });
        ModalScript::Click(d.cmdEMailSetting);
        EXPECT_TRUE(mail.Complete()) << mail.Failure().toStdString();
        // OK on the mail dialog unloads it, not just hides it.
        EXPECT_FALSE(windows().IsLoaded(kEMailSettingWindowName));
        ModalScript::Click(d.cmdCancel);
    });
    EXPECT_EQ(gCam[2].Sensitivity, 4);
    EXPECT_EQ(gCam[2].Alarm, 0);
    // No flag word was sent, so Cancel reached the camera with nothing.
    EXPECT_EQ(cam(2).Count(CamId::AlarmFlags), 0);
    EXPECT_EQ(gCam[2].MailServer, QStringLiteral("smtp.lan"));
    EXPECT_EQ(cam(2).mailServer, QStringLiteral("smtp.lan"));
}

TEST_F(MotionAndMail, MailOKStoresTheTextsAndSendsEverySlotInOrder)
{
    // Every slot gets different texts and interval 10 + n, so the values shown prove the dialog
    // read slot 2: "smtp2" and "12".
    for (int n = 1; n <= kSlotCount; ++n) {
        gCam[n].MailServer = QStringLiteral("smtp%1").arg(n);
        gCam[n].MailTo = QStringLiteral("to%1").arg(n);
        gCam[n].MailFrom = QStringLiteral("from%1").arg(n);
        gCam[n].MailSubject = QStringLiteral("subject%1").arg(n);
        gCam[n].MailUserName = QStringLiteral("user%1").arg(n);
        gCam[n].MailPassword = QStringLiteral("pw%1").arg(n);
        gCam[n].MailIntervalTime = 10 + n;
    }
    QStringList shown;
    Mail([&](frmEMailSetting& d) {
        shown << d.txtMailServer->text() << d.txtMailTo->text() << d.txtMailFrom->text()
              << d.txtMailSubject->text() << d.txtUserName->text() << d.txtPassword->text()
              << d.txtIntervalTime->text();
        // The password box masks its text.
        EXPECT_EQ(d.txtPassword->echoMode(), QLineEdit::Password);
        ModalScript::Type(d.txtMailServer, QStringLiteral(" mail.lan "));
        ModalScript::Type(d.txtMailTo, QStringLiteral("guard@lan"));
        ModalScript::Type(d.txtMailFrom, QStringLiteral("camera@lan"));
        ModalScript::Type(d.txtMailSubject, QStringLiteral("Motion at the gate"));
        ModalScript::Type(d.txtUserName, QStringLiteral("cam"));
        ModalScript::Type(d.txtPassword, QStringLiteral("s3cret"));
        ModalScript::Type(d.txtIntervalTime, QStringLiteral("3.5"));
        ModalScript::Click(d.cmdOK);
    });
    EXPECT_EQ(shown, (QStringList{"smtp2", "to2", "from2", "subject2", "user2", "pw2", "12"}));
    EXPECT_EQ(gCam[2].MailServer, QStringLiteral(" mail.lan "));  // as typed
    EXPECT_EQ(gCam[2].MailIntervalTime, 4);
    // OK sends to every slot, not just slot 2, each with the same four calls in this order.
    for (int n = 1; n <= kSlotCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(cam(n).Sequence(),
                  (std::vector<CamId>{CamId::SetMailServer, CamId::MailIntervalTime,
                                      CamId::MailUserName, CamId::MailPassword}));
        const CamInfo& slot = gCam[static_cast<size_t>(n)];
        // The server call carries server, recipient, sender and subject, in that order.
        EXPECT_EQ(cam(n).Args(CamId::SetMailServer),
                  (QVariantList{slot.MailServer, slot.MailTo, slot.MailFrom, slot.MailSubject}));
        EXPECT_EQ(cam(n).mailIntervalTime, slot.MailIntervalTime);
        EXPECT_EQ(cam(n).mailPassword, slot.MailPassword);
    }
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("MailTo")), QStringLiteral("guard@lan"));
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("MailIntervalTime")),
              QStringLiteral("4"));
}

// Accepts plain decimals with an optional sign and surrounding blanks, rounds them, and refuses
// anything out of range or in any other form.
TEST_F(MotionAndMail, TheIntervalIsANumberOfSecondsFromZeroTo9999)
{
    const struct {
        const char* text;
        // value_or(-1) turns a refusal into -1 for comparison.
        int value;  // -1: refused
    } cases[] = {
        {"0", 0},    {"9999", 9999}, {" 7 ", 7},  {"2.5", 2},  {"3.5", 4},    {"+8", 8},
        {".5", 0},   {"-0.4", 0},    {"-1", -1},  {"abc", -1}, {"", -1},      {"9E99", -1},
        {"1E3", -1}, {"&H10", -1},   {"1,5", -1}, {"- 1", -1}, {"10000", -1}, {"２", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The rounding is half to even: "2.5" gives 2, "3.5" gives 4, while ".5" and "-0.4" both
        // round to 0 and so pass. "-1" stays below zero and is refused, as are "10000", exponents,
        // "&H10", a comma decimal, a space after the sign and a full-width digit.
        const std::optional<int> v = frmEMailSetting::IntervalValue(QString::fromUtf8(c.text));
        EXPECT_EQ(v.value_or(-1), c.value);
    }
}

TEST_F(MotionAndMail, ARefusedIntervalSelectsTheFieldAndChangesNothing)
{
    gCam[2].MailServer = QStringLiteral("kept.smtp");
    gCam[2].MailIntervalTime = 30;
    bool selected = false;
    QString typed;
    Mail([&](frmEMailSetting& d) {
        ModalScript::Type(d.txtMailServer, QStringLiteral("new.smtp"));
        // "9E99" is refused, so OK must warn and leave the dialog open.
        ModalScript::Type(d.txtIntervalTime, QStringLiteral("9E99"));
        ModalScript::Click(d.cmdOK);
        // Checked right after OK, while the dialog is still shown: the interval box must have
        // focus with all its text selected.
        selected = d.isVisible() && d.txtIntervalTime->hasFocus()
                   && d.txtIntervalTime->selectedText() == d.txtIntervalTime->text();
        typed = d.txtIntervalTime->text();
        ModalScript::Click(d.cmdCancel);
    });
    // Exactly one warning, the pack's Message1 text.
    ASSERT_EQ(fakeUi.MessageTexts(), QStringList{ShippedCaption(QStringLiteral("frmEMailSetting"),
                                                                QStringLiteral("Message1"))});
    EXPECT_EQ(fakeUi.messages[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(selected);
    EXPECT_EQ(typed, QStringLiteral("9E99"));
    // Nothing from the refused OK reaches the slot, the cameras or the ini file, not even the
    // server typed before the bad interval.
    EXPECT_EQ(gCam[2].MailServer, QStringLiteral("kept.smtp"));
    EXPECT_EQ(gCam[2].MailIntervalTime, 30);
    EXPECT_EQ(CameraCalls(), 0);
    EXPECT_FALSE(QFileInfo::exists(MainIniPath()));
}

// With mail on motion switched on, OK is refused until server, sender and recipient are all set,
// and the message names the first that is missing.
TEST_F(MotionAndMail, MailOnMotionIsRefusedWithoutAServerASenderOrARecipientNamingIt)
{
    using Field = frmEMailSetting::MailField;
    struct Case {
        const char* name;
        QString server, from, to;
        std::optional<Field> missing;
    };
    const QString server = QStringLiteral("smtp.lan");
    const QString from = QStringLiteral("camera@lan");
    const QString to = QStringLiteral("guard@lan");
    const Case cases[] = {
        {"no server", {}, from, to, Field::Server},
        {"a server of blanks", QStringLiteral("  "), from, to, Field::Server},
        {"no sender", server, {}, to, Field::From},
        {"no recipient", server, from, {}, Field::To},
        {"nothing at all: the server is named first", {}, {}, {}, Field::Server},
        {"all three", server, from, to, std::nullopt},
    };
    // Indexed by the MailField value, so the order here must match Server, From, To in that enum.
    const QString named[] = {QStringLiteral("E-mail on motion needs a mail server."),
                             QStringLiteral("E-mail on motion needs a sender (From)."),
                             QStringLiteral("E-mail on motion needs a recipient (To).")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty want stands for no message at all.
        const QString want = c.missing ? named[static_cast<int>(*c.missing)] : QString();

        // Send E-Mail switched on in the motion dialog, for the slot's fields.
        windows().Unload(kMotionSettingWindowName);
        QFile::remove(MainIniPath());
        fakeUi.messages.clear();
        ClearCalls();
        // Resets the slot to defaults, so SendEmail starts at 0 and no field carries over from the
        // last case.
        gCam[2] = CamInfo{};
        gCam[2].MailServer = c.server;
        gCam[2].MailFrom = c.from;
        gCam[2].MailTo = c.to;
        bool motionOpen = false;
        Motion([&](frmMotionSetting& d) {
            d.chkEMail->setChecked(true);
            ModalScript::Click(d.cmdOK);
            // On refusal the motion dialog stays open and is closed with Cancel; on acceptance it
            // is already gone.
            motionOpen = d.isVisible();
            if (motionOpen)
                ModalScript::Click(d.cmdCancel);
        });
        EXPECT_EQ(fakeUi.MessageTexts(), c.missing ? QStringList{want} : QStringList{});
        EXPECT_EQ(motionOpen, c.missing.has_value());
        // SendEmail only becomes 1 when OK is accepted, and only then is the ini written.
        EXPECT_EQ(gCam[2].SendEmail, c.missing ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(MainIniPath()), !c.missing);

        // The e-mail dialog, with mail on motion on (the slot's flag, or the
        // motion dialog's box not saved yet): the field at fault is selected.
        for (const bool fromMotionDialog : {false, true}) {
            SCOPED_TRACE(fromMotionDialog ? "opened from the motion dialog" : "the slot's flag");
            windows().Unload(kMotionSettingWindowName);
            windows().Unload(kEMailSettingWindowName);
            QFile::remove(MainIniPath());
            fakeUi.messages.clear();
            ClearCalls();
            gCam[2] = CamInfo{};
            // In the motion-dialog pass the slot's flag is off and only the unsaved box is
            // checked, yet the mail dialog must still apply the same check.
            gCam[2].SendEmail = fromMotionDialog ? 0 : 1;
            gCam[2].MailSubject = QStringLiteral("kept");
            bool mailOpen = false;
            bool selected = false;
            // Shared script for the mail dialog in both passes; it types the case's three fields
            // and a new subject, then presses OK.
            const auto fill = [&](frmEMailSetting& m) {
                ModalScript::Type(m.txtMailServer, c.server);
                ModalScript::Type(m.txtMailFrom, c.from);
                ModalScript::Type(m.txtMailTo, c.to);
                ModalScript::Type(m.txtMailSubject, QStringLiteral("new"));
                ModalScript::Click(m.cmdOK);
                mailOpen = m.isVisible();
                if (c.missing) {
                    // Same order as MailField, so the cast picks the box named in the message.
                    QLineEdit* boxes[] = {m.txtMailServer, m.txtMailFrom, m.txtMailTo};
                    QLineEdit* box = boxes[static_cast<int>(*c.missing)];
                    // The box at fault must have focus and be fully selected.
                    selected = box->hasFocus() && box->selectedText() == box->text();
                }
                if (mailOpen)
                    ModalScript::Click(m.cmdCancel);
            };
            if (fromMotionDialog) {
                Motion([&](frmMotionSetting& d) {
                    d.chkEMail->setChecked(true);
                    ModalScript mail;
                    mail.OnVisible<frmEMailSetting>("the mail dialog", fill);
                    ModalScript::Click(d.cmdEMailSetting);
                    EXPECT_TRUE(mail.Complete()) << mail.Failure().toStdString();
                    ModalScript::Click(d.cmdCancel);
                });
            } else {
                Mail(fill);
            }
            EXPECT_EQ(fakeUi.MessageTexts(), c.missing ? QStringList{want} : QStringList{});
            EXPECT_EQ(mailOpen, c.missing.has_value());
            EXPECT_EQ(selected, c.missing.has_value()) << "the field at fault is selected";
            // A refused OK keeps the old subject; an accepted one stores "new".
            EXPECT_EQ(gCam[2].MailSubject,
                      c.missing ? QStringLiteral("kept") : QStringLiteral("new"));
            // Any camera call at all shows OK was accepted.
            EXPECT_EQ(CameraCalls() > 0, !c.missing);
        }
    }
}

// The user-name box, its label and the password's label and box share one tip saying the log-in is
// sent only over STARTTLS.
TEST_F(MotionAndMail, TheLogInFieldsSayThatALogInGoesOutOnlyEncrypted)
{
    for (const PackCase& pack : kPackCases) {
        SCOPED_TRACE(pack.name);
        windows().Unload(kEMailSettingWindowName);
        program.write(QStringLiteral("lang/english.ini"),
                      ShippedFile(QStringLiteral("lang/english.ini")));
        if (!pack.shipped)
            WritePackWithoutKeys(program, QStringLiteral("frmEMailSetting"));
        const QString want = pack.shipped ? ShippedCaption(QStringLiteral("frmEMailSetting"),
                                                           QStringLiteral("strLoginNeedsTls"))
                                          : QString();
        auto* dialog = windows().Get<frmEMailSetting>(kEMailSettingWindowName);
        ASSERT_NE(dialog, nullptr);
        const QString tip = dialog->txtUserName->toolTip();
        if (pack.shipped) {
            EXPECT_EQ(tip, want);
        }
        // Either way it names the encryption the log-in waits for.
        EXPECT_TRUE(tip.contains(QStringLiteral("STARTTLS"))) << tip.toStdString();
        // The three other log-in widgets carry the identical tip.
        for (const QWidget* field : {static_cast<const QWidget*>(dialog->lblUserName),
                                     static_cast<const QWidget*>(dialog->lblPassword),
                                     static_cast<const QWidget*>(dialog->txtPassword)})
            EXPECT_EQ(field->toolTip(), tip);
        // The other fields have nothing to do with it.
        EXPECT_TRUE(dialog->txtMailServer->toolTip().isEmpty());
    }
    // Unloads so the next test builds the dialog again from the restored pack.
    windows().Unload(kEMailSettingWindowName);
}

TEST_F(MotionAndMail, MailCancelAndTheCloseBoxChangeNothing)
{
    // Runs once with Cancel and once with the window's close box; both must leave the slot,
    // cameras and ini untouched.
    for (const bool closeBox : {false, true}) {
        windows().Unload(kEMailSettingWindowName);
        Mail([closeBox](frmEMailSetting& d) {
            ModalScript::Type(d.txtMailTo, QStringLiteral("x@y"));
            if (closeBox)
                d.close();
            else
                ModalScript::Click(d.cmdCancel);
        });
        // The typed "x@y" is not stored, so the slot's recipient stays empty.
        EXPECT_TRUE(gCam[2].MailTo.isEmpty());
        EXPECT_EQ(CameraCalls(), 0);
        EXPECT_FALSE(QFileInfo::exists(MainIniPath()));
    }
}

}  // namespace
