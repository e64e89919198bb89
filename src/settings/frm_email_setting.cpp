/*
 * Edits the mail settings of the current camera slot. Form_Load takes the slot from gCurCam,
 * clamped to 1..kSlotCount, and loads the font, the texts and the log-in tip. OnFirstShow fills
 * the fields from gCam for that slot. cmdOK_Click parses the interval with IntervalValue, and
 * checks the required fields with MissingMailField only while mail on motion is on. It then writes
 * gCam, clears the slot's last mail problem, sends every slot's mail settings to the engine's
 * camera objects and saves. The static helpers keep the parsing and the checks apart from the
 * widgets.
 */
#include "settings/frm_email_setting.h"
#include "foundation/window_names.h"

#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/window_registry.h"
#include "platform/image_server/image_server.h"
#include "settings/frm_motion_setting.h"
#include "windows/language_section.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The largest interval accepted; kIntervalMaxLength (4) also limits how much can be typed.
constexpr int kMaxInterval = 9999;
// The log-in fields' tip, when the pack has none.
const QString kLoginNeedsTlsTip = QStringLiteral(
    "With a user name the mail goes out only over an encrypted connection (STARTTLS, or an "
    "smtps:// address), so that the password is never sent in clear: a mail server that offers "
    "no encryption is refused. Without a user name the mail is sent whether or not the "
    "server encrypts.");
}  // namespace

std::optional<int> frmEMailSetting::IntervalValue(const QString& text)
{
    // Accepts " 12 ", "+3", "2.", ".5", "2.5"; refuses "", "1e3", "1,5" and text after the number.
    static const QRegularExpression form(
        QStringLiteral("^\\s*([+-]?)([0-9]+(\\.[0-9]*)?|\\.[0-9]+)\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double magnitude = m.captured(2).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // The sign is applied after reading the magnitude: "-0.4" rounds to -0, which is not below 0,
    // so it gives 0, while "-1" is refused.
    const double value = m.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
    // Halves go to the even neighbour (the default rounding mode).
    const double rounded = std::nearbyint(value);
    // Examples: "2.5" gives 2, "3.5" gives 4, and "9999.5" rounds to 10000, which is refused.
    if (rounded < 0 || rounded > kMaxInterval)
        return std::nullopt;
    return static_cast<int>(rounded);
}

std::optional<frmEMailSetting::MailField>
frmEMailSetting::MissingMailField(const QString& server, const QString& from, const QString& to)
{
    // Checked in the order server, sender, recipient; only the first empty one is reported, and
    // blanks-only counts as empty.
    if (server.trimmed().isEmpty())
        return MailField::Server;
    if (from.trimmed().isEmpty())
        return MailField::From;
    if (to.trimmed().isEmpty())
        return MailField::To;
    return std::nullopt;
}

QString frmEMailSetting::MissingFieldText(const QString& section, MailField field)
{
    struct Text {
        const char* key;
        const char* builtIn;
    };
    static const Text texts[] = {
        {"strNeedMailServer", "E-mail on motion needs a mail server."},
        {"strNeedMailFrom", "E-mail on motion needs a sender (From)."},
        {"strNeedMailTo", "E-mail on motion needs a recipient (To)."},
    };
    // MailField's values 0..2 index this table in the same order, as they index the boxes in
    // cmdOK_Click.
    const Text& t = texts[static_cast<int>(field)];
    const QString builtIn = QString::fromUtf8(t.builtIn);
    const std::optional<LanguageSection> lang = LanguageSection::Open(section);
    // With no section, the built-in text; with one, the key's text, with the built-in text as its
    // fallback.
    return lang ? lang->Text(QString::fromLatin1(t.key), builtIn) : builtIn;
}

frmEMailSetting::frmEMailSetting(QWidget* parent) : OkCancelDialog(parent)
{
    setWindowTitle(QStringLiteral("E-Mail Setting"));

    auto* grid = new QGridLayout;
    // Each row gets a label and a box capped at kMaxLength; the label's buddy lets its & mnemonic
    // focus the box, and the box spans columns 1 and 2.
    auto field = [this, grid](QLabel*& label, QLineEdit*& box, const char* name,
                              const char* caption, int row) {
        label = new QLabel(QString::fromUtf8(caption), this);
        label->setObjectName(QString::fromLatin1(name));
        box = new QLineEdit(this);
        box->setMaxLength(kMaxLength);
        label->setBuddy(box);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1, 1, 2);
    };
    field(lblMailServer, txtMailServer, "lblMailServer", "&Mail Server:", 0);
    field(lblMailFrom, txtMailFrom, "lblMailFrom", "&From:", 1);
    field(lblMailTo, txtMailTo, "lblMailTo", "&To:", 2);
    field(lblSubject, txtMailSubject, "lblSubject", "&Subject:", 3);
    field(lblUserName, txtUserName, "lblUserName", "User Name:", 4);
    field(lblPassword, txtPassword, "lblPassword", "Password:", 5);
    txtPassword->setEchoMode(QLineEdit::Password);
    lblIntervalTime = new QLabel(QStringLiteral("&Interval Time:"), this);
    lblIntervalTime->setObjectName(QStringLiteral("lblIntervalTime"));
    txtIntervalTime = new QLineEdit(this);
    txtIntervalTime->setMaxLength(kIntervalMaxLength);
    txtIntervalTime->setMaximumWidth(80);
    lblIntervalTime->setBuddy(txtIntervalTime);
    lblSecond = new QLabel(QStringLiteral("Second"), this);
    lblSecond->setObjectName(QStringLiteral("lblSecond"));
    grid->addWidget(lblIntervalTime, 6, 0);
    grid->addWidget(txtIntervalTime, 6, 1);
    grid->addWidget(lblSecond, 6, 2);
    // Column 2 takes the spare width, so the interval box stays narrow with "Second" beside it.
    grid->setColumnStretch(2, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    MakeOkCancel();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(line);
    layout->addLayout(OkCancelRow());
    resize(420, sizeHint().height());
}

void frmEMailSetting::Form_Load()
{
    // Clamping keeps the gCam index and gMailProblem's m_slot - 1 in range; the slot is fixed
    // until the next Form_Load.
    m_slot = std::clamp(gCurCam, 1, kSlotCount);
    SetFormFont();
    LoadLanguage();
}

void frmEMailSetting::SetFormFont()
{
    ApplyLanguageFont({lblMailServer, lblMailFrom, lblMailTo, lblSubject, lblUserName, lblPassword,
                       lblIntervalTime, lblSecond, txtMailServer, txtMailFrom, txtMailTo,
                       txtMailSubject, txtUserName, txtPassword, cmdOK, cmdCancel});
}

bool frmEMailSetting::LoadLanguage()
{
    const auto lang = LoadTexts(kEMailSettingWindowName,
                                {lblMailServer, lblMailFrom, lblMailTo, lblSubject, lblUserName,
                                 lblPassword, lblIntervalTime, lblSecond, cmdOK, cmdCancel},
                                m_messages);
    // Why a log-in needs an encrypted connection, where the log-in is typed.
    const QString tip = lang ? lang->Text(QStringLiteral("strLoginNeedsTls"), kLoginNeedsTlsTip)
                             : kLoginNeedsTlsTip;
    // The tip goes on both the labels and the boxes of the log-in.
    for (QWidget* field : {static_cast<QWidget*>(lblUserName), static_cast<QWidget*>(txtUserName),
                           static_cast<QWidget*>(lblPassword), static_cast<QWidget*>(txtPassword)})
        field->setToolTip(tip);
    return lang.has_value();
}

void frmEMailSetting::Form_Activate()
{
    const CamInfo& cam = gCam[static_cast<size_t>(m_slot)];
    txtMailServer->setText(cam.MailServer);
    txtMailFrom->setText(cam.MailFrom);
    txtMailTo->setText(cam.MailTo);
    txtMailSubject->setText(cam.MailSubject);
    txtUserName->setText(cam.MailUserName);
    txtPassword->setText(cam.MailPassword);
    // The interval shows as a plain integer, which IntervalValue reads back unchanged.
    txtIntervalTime->setText(QString::number(cam.MailIntervalTime));
}

void frmEMailSetting::cmdOK_Click()
{
    const std::optional<int> interval = IntervalValue(txtIntervalTime->text());
    // The interval is checked first; when it is refused, nothing is stored and it is focused and
    // selected.
    if (!interval) {
        Message(m_messages[0], MsgIcon::Warning);
        FocusAndSelect(txtIntervalTime);
        return;
    }
    CamInfo& cam = gCam[static_cast<size_t>(m_slot)];
    // With mail on motion switched on (in the motion dialog that opened this
    // one, else the slot's own flag) the mail needs somewhere to go.
    auto* motion = windows().IfLoaded<frmMotionSetting>(kMotionSettingWindowName);
    // ?: binds looser than &&, so the checkbox is read only when the motion dialog is loaded and
    // visible.
    const bool mailOn =
        motion && motion->isVisible() ? motion->chkEMail->isChecked() : cam.SendEmail == 1;
    if (mailOn) {
        if (const auto missing =
                MissingMailField(txtMailServer->text(), txtMailFrom->text(), txtMailTo->text())) {
            // Ordered like MailField, so the missing field's value picks its box.
            QLineEdit* const boxes[] = {txtMailServer, txtMailFrom, txtMailTo};
            Message(MissingFieldText(kEMailSettingWindowName, *missing), MsgIcon::Warning);
            FocusAndSelect(boxes[static_cast<int>(*missing)]);
            return;
        }
    }
    // The texts are stored as typed, blanks included; only the check trims them.
    cam.MailServer = txtMailServer->text();
    cam.MailFrom = txtMailFrom->text();
    cam.MailTo = txtMailTo->text();
    cam.MailSubject = txtMailSubject->text();
    cam.MailUserName = txtUserName->text();
    cam.MailPassword = txtPassword->text();
    cam.MailIntervalTime = *interval;
    // New settings: what the last mail ran into no longer stands.
    gMailProblem[static_cast<size_t>(m_slot - 1)].clear();
    // Every slot is sent, not just this one; with no engine window the settings are still saved
    // below.
    if (auto* engine = windows().Get<frmMain>(kEngineWindowName)) {
        for (int i = 1; i <= kSlotCount; ++i) {
            const CamInfo& slot = gCam[static_cast<size_t>(i)];
            ImageServer& server = engine->Cam(i);
            server.setMailServer(slot.MailServer, slot.MailTo, slot.MailFrom, slot.MailSubject);
            server.setMailIntervalTime(slot.MailIntervalTime);
            server.setMailUserName(slot.MailUserName);
            server.setMailPassword(slot.MailPassword);
        }
    }
    // Saved before hiding, so a Cancel later cannot undo the stored values.
    SaveSettingsOrWarn(SaveRequest::Operator);
    hide();
}

void frmEMailSetting::cmdCancel_Click() { hide(); }
