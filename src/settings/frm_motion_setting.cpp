/*
 * Edits the motion options of one camera slot. The constructor builds the option and sensitivity
 * group boxes and the OK/Cancel row. Form_Load fixes the slot from gCurCam, applies the language
 * font and texts, and fills the slider and check boxes from gCam. cmdOK_Click refuses to turn mail
 * on while a mail field is missing. Otherwise it writes the values back to gCam, pushes the
 * sensitivity and the alarm flag word to the engine's camera object or viewer, saves and hides.
 * Form_Load must run before OK, since OK writes to the slot Form_Load fixed.
 */
#include "settings/frm_motion_setting.h"

#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/window_registry.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/video_viewer/wis_viewer.h"
#include "settings/frm_email_setting.h"
#include "settings/settings_windows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Why the output triggers are greyed.
const QString kNothingToSet = QStringLiteral("The cameras have nothing to set here.");
}  // namespace

frmMotionSetting::frmMotionSetting(QWidget* parent) : OkCancelDialog(parent)
{
    setWindowTitle(QStringLiteral("Motion Setting"));

    frameMotionOption = new QGroupBox(QStringLiteral("Motion Options"), this);
    frameMotionOption->setObjectName(QStringLiteral("frameMotionOption"));
    chkAlarm = new QCheckBox(QStringLiteral("Invoke Alarm "), frameMotionOption);
    chkAlarm->setObjectName(QStringLiteral("chkAlarm"));
    chkEMail = new QCheckBox(QStringLiteral("Send E-Mail"), frameMotionOption);
    chkEMail->setObjectName(QStringLiteral("chkEMail"));
    cmdEMailSetting = new QPushButton(QStringLiteral("&E-Mail Setting"), frameMotionOption);
    cmdEMailSetting->setObjectName(QStringLiteral("cmdEMailSetting"));
    chkInvokeOutputTrigger1 = new QCheckBox(QStringLiteral("Output Trigger1"), frameMotionOption);
    chkInvokeOutputTrigger1->setObjectName(QStringLiteral("chkInvokeOutputTrigger1"));
    chkInvokeOutputTrigger2 = new QCheckBox(QStringLiteral("Output Trigger2"), frameMotionOption);
    chkInvokeOutputTrigger2->setObjectName(QStringLiteral("chkInvokeOutputTrigger2"));
    cmdOutputTrig1Setting =
        new QPushButton(QStringLiteral("Output Trig1 Setting"), frameMotionOption);
    cmdOutputTrig1Setting->setObjectName(QStringLiteral("cmdOutputTrig1Setting"));
    cmdOutputTrig2Setting =
        new QPushButton(QStringLiteral("Output Trig2 Setting"), frameMotionOption);
    cmdOutputTrig2Setting->setObjectName(QStringLiteral("cmdOutputTrig2Setting"));
    // The four trigger controls are disabled here and stay disabled; LoadLanguage later replaces
    // only their tip text.
    for (QWidget* shownOnly : ShownOnly())
        EnableWithTip(shownOnly, false, kNothingToSet);
    auto* options = new QGridLayout(frameMotionOption);
    options->addWidget(chkAlarm, 0, 0);
    options->addWidget(chkEMail, 1, 0);
    options->addWidget(cmdEMailSetting, 1, 1);
    options->addWidget(chkInvokeOutputTrigger1, 2, 0);
    options->addWidget(cmdOutputTrig1Setting, 2, 1);
    options->addWidget(chkInvokeOutputTrigger2, 3, 0);
    options->addWidget(cmdOutputTrig2Setting, 3, 1);

    frameSensitivityLevel = new QGroupBox(QStringLiteral("Sensitivity Level"), this);
    frameSensitivityLevel->setObjectName(QStringLiteral("frameSensitivityLevel"));
    sldSensitivity = new QSlider(Qt::Horizontal, frameSensitivityLevel);
    // The 1..10 range is the same one Form_Load clamps stored values into. A page step of 1 makes
    // Page Up/Down move one level, like the arrow keys.
    sldSensitivity->setRange(kMinSensitivity, kMaxSensitivity);
    sldSensitivity->setPageStep(1);
    sldSensitivity->setTickPosition(QSlider::TicksBelow);
    sldSensitivity->setTickInterval(1);
    lblSenLow = new QLabel(QStringLiteral("Low"), frameSensitivityLevel);
    lblSenLow->setObjectName(QStringLiteral("lblSenLow"));
    lblSenHigh = new QLabel(QStringLiteral("High"), frameSensitivityLevel);
    lblSenHigh->setObjectName(QStringLiteral("lblSenHigh"));
    auto* level = new QHBoxLayout(frameSensitivityLevel);
    level->addWidget(lblSenLow);
    level->addWidget(sldSensitivity, 1);
    level->addWidget(lblSenHigh);

    MakeOkCancel();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frameMotionOption);
    layout->addWidget(frameSensitivityLevel);
    layout->addLayout(OkCancelRow());

    // Only the e-mail button is connected here; OK and Cancel arrive through the cmdOK_Click and
    // cmdCancel_Click overrides.
    connect(cmdEMailSetting, &QPushButton::clicked, this,
            [this] { Guard("cmdEMailSetting_Click", [this] { cmdEMailSetting_Click(); }); });
}

void frmMotionSetting::Form_Load()
{
    // gCurCam is clamped into 1..kSlotCount, so a current camera of 0 opens slot 1. gCam is
    // indexed by the slot number itself.
    m_slot = std::clamp(gCurCam, 1, kSlotCount);
    SetFormFont();
    LoadLanguage();
    const CamInfo& cam = gCam[static_cast<size_t>(m_slot)];
    // A stored value outside the range shows at the nearest end. For example, 0 shows as 1 and 12
    // as 10, and OK then stores that shown value.
    sldSensitivity->setValue(std::clamp(cam.Sensitivity, kMinSensitivity, kMaxSensitivity));
    // Only a stored 1 checks the box; any other value shows unchecked, and OK writes it back as 0.
    chkAlarm->setChecked(cam.Alarm == 1);
    chkEMail->setChecked(cam.SendEmail == 1);
}

std::vector<QWidget*> frmMotionSetting::CaptionedControls() const
{
    // cmdOK and cmdCancel exist only after MakeOkCancel, so this list is valid only once the
    // constructor has run. The same list drives both the font and the caption texts.
    return {frameMotionOption,
            frameSensitivityLevel,
            lblSenLow,
            lblSenHigh,
            chkAlarm,
            chkEMail,
            chkInvokeOutputTrigger1,
            chkInvokeOutputTrigger2,
            cmdEMailSetting,
            cmdOutputTrig1Setting,
            cmdOutputTrig2Setting,
            cmdOK,
            cmdCancel};
}

// Every control that takes the language font has its text from the caption file.
void frmMotionSetting::SetFormFont() { ApplyLanguageFont(CaptionedControls()); }

// When LoadTexts yields nothing, the method returns false before touching the tips, so the
// built-in kNothingToSet tip stays.
bool frmMotionSetting::LoadLanguage()
{
    const auto lang = LoadTexts(kMotionSettingWindowName, CaptionedControls());
    if (!lang)
        return false;
    for (QWidget* shownOnly : ShownOnly())
        shownOnly->setToolTip(lang->Text(QStringLiteral("strNothingToSet"), kNothingToSet));
    return true;
}

std::vector<QWidget*> frmMotionSetting::ShownOnly() const
{
    return {chkInvokeOutputTrigger1, chkInvokeOutputTrigger2, cmdOutputTrig1Setting,
            cmdOutputTrig2Setting};
}

void frmMotionSetting::cmdOK_Click()
{
    const int c = m_slot;
    CamInfo& cam = gCam[static_cast<size_t>(c)];
    // Mail on motion is switched on only with somewhere to send it.
    if (chkEMail->isChecked()) {
        // The check uses the mail fields already stored for the slot, not anything in this dialog.
        // One missing field shows a warning, puts focus on the mail box and leaves the dialog open
        // with nothing stored.
        if (const auto missing =
                frmEMailSetting::MissingMailField(cam.MailServer, cam.MailFrom, cam.MailTo)) {
            Message(frmEMailSetting::MissingFieldText(kMotionSettingWindowName, *missing),
                    MsgIcon::Warning);
            chkEMail->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The values reach gCam only after the mail check has passed, so a refused OK leaves the slot
    // unchanged.
    cam.Sensitivity = sldSensitivity->value();
    cam.Alarm = chkAlarm->isChecked() ? 1 : 0;
    cam.SendEmail = chkEMail->isChecked() ? 1 : 0;
    // The record mode as it is now: the flag word keeps motion recording on
    // while the slot records on motion.
    const int flags = frmMain::AlarmFlagsFor(cam);
    // Without the engine window the values are still stored and saved, just not pushed to a live
    // camera.
    if (auto* engine = windows().Get<frmMain>(kEngineWindowName)) {
        // Slots using kProtocolViewer go to the engine's viewer for that slot, and all others to
        // its image server. Both receive the same sensitivity and flag word.
        if (cam.Protocol != kProtocolViewer) {
            ImageServer& server = engine->Cam(c);
            server.setSensitivity(cam.Sensitivity);
            server.setAlarmFlags(flags);
        } else {
            WisViewer& viewer = engine->WisViewer1(c);
            viewer.setAlarmFlags(flags);
            viewer.setSensitivity(cam.Sensitivity);
        }
    }
    // The dialog hides after the save attempt whether or not the save worked.
    SaveSettingsOrWarn(SaveRequest::Operator);
    hide();
}

void frmMotionSetting::cmdCancel_Click() { hide(); }

void frmMotionSetting::cmdEMailSetting_Click()
{
    // The e-mail dialog is unloaded after each press even when it could not be got, so every press
    // starts from a freshly loaded one.
    if (auto* mail = windows().Get<IModalDialog>(kEMailSettingWindowName))
        mail->ShowModal(this);
    windows().Unload(kEMailSettingWindowName);
}
