/*
 * Asks for a user name and password to log in to a camera named at the top of the dialog.
 * ShowLoginPrompt shows it modally, while AskForLogin waits for it as a coroutine. Both preset
 * m_bCancel, read m_sUserName and m_sPassword once it hides, and can unload it afterwards. OK
 * copies the boxes into those fields, while Cancel only marks the cancel.
 */
#include "discovery/frm_login.h"

#include "foundation/window_names.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace {
// A sunken horizontal rule two pixels high; the constructor puts two of them three pixels apart
// above the buttons.
QFrame* MakeLine(QWidget* parent, int x, int y, int w)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(x, y, w, 2);
    return line;
}
}  // namespace

frmLogin::frmLogin(QWidget* parent) : OkCancelDialog(parent)
{
    setWindowTitle(QStringLiteral("Login Camera"));
    setFixedSize(296, 170);

    // Which camera asks: a search may list several that want a log-in.
    lblCamera = new QLabel(this);
    lblCamera->setObjectName(QStringLiteral("lblCamera"));
    lblCamera->setGeometry(16, 12, 264, 22);
    QFont bold = lblCamera->font();
    bold.setBold(true);
    lblCamera->setFont(bold);
    lblCamera->setTextFormat(Qt::PlainText);

    lblUserName = new QLabel(QStringLiteral("&User Name:"), this);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    lblUserName->setGeometry(16, 48, 96, 22);
    txtUserName = new QLineEdit(this);
    txtUserName->setGeometry(116, 46, 164, 24);
    // kMaxLength caps what each box accepts.
    txtUserName->setMaxLength(kMaxLength);
    lblUserName->setBuddy(txtUserName);

    lblPassword = new QLabel(QStringLiteral("&Password:"), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    lblPassword->setGeometry(16, 82, 96, 22);
    txtPassword = new QLineEdit(this);
    txtPassword->setGeometry(116, 80, 164, 24);
    txtPassword->setMaxLength(kMaxLength);
    txtPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(txtPassword);

    Line1[0] = MakeLine(this, 8, 118, 280);
    Line1[1] = MakeLine(this, 8, 121, 280);

    MakeOkCancel();
    PlaceOkCancel(88, 132);
}

void frmLogin::SetCamera(const QString& camera)
{
    lblCamera->setText(camera);
    lblCamera->setToolTip(camera);  // a long name is cut at the dialog's edge
}

// Example: name " Lobby " and address A give "Lobby (A)"; a blank name gives A alone, and an empty
// address gives "Lobby".
QString LoginCameraText(const QString& name, const QString& address)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return address;
    if (address.isEmpty())
        return trimmed;
    return QStringLiteral("%1 (%2)").arg(trimmed, address);
}

void frmLogin::Form_Load()
{
    SetFormFont();
    LoadLanguage();
}

void frmLogin::SetFormFont()
{
    ApplyLanguageFont({lblUserName, lblPassword, txtUserName, txtPassword, cmdOK, cmdCancel});
}

bool frmLogin::LoadLanguage()
{
    return LoadTexts(kLoginWindowName, {lblUserName, lblPassword, cmdOK, cmdCancel}).has_value();
}

void frmLogin::cmdOK_Click()
{
    m_bCancel = false;
    // Texts are taken as typed, without trimming.
    m_sUserName = txtUserName->text();
    m_sPassword = txtPassword->text();
    hide();
}

void frmLogin::cmdCancel_Click()
{
    m_bCancel = true;
    hide();
}

std::optional<LoginEntry> ShowLoginPrompt(QWidget* owner, AfterLogin after, const QString& camera)
{
    std::optional<LoginEntry> entry;
    if (auto* login = windows().Get<frmLogin>(kLoginWindowName)) {
        login->SetCamera(camera);
        login->m_bCancel = true;  // anything but OK counts as a cancel
        login->ShowModal(owner);
        // Looked up again because the window may have been unloaded while shown, so the old
        // pointer is not used.
        login = windows().IfLoaded<frmLogin>(kLoginWindowName);
        if (login && !login->m_bCancel)
            entry = LoginEntry{login->m_sUserName, login->m_sPassword};
    }
    // Unloading happens even when no window was got.
    if (after == AfterLogin::Unload)
        windows().Unload(kLoginWindowName);
    return entry;
}

// camera is taken by value, so its copy lives in the coroutine frame across the wait.
Task<std::optional<LoginEntry>> AskForLogin(QWidget* owner, AfterLogin after, QString camera)
{
    std::optional<LoginEntry> entry;
    if (auto* login = windows().Get<frmLogin>(kLoginWindowName)) {
        login->SetCamera(camera);
        login->m_bCancel = true;  // anything but OK counts as a cancel
        // Resumes once the dialog hides, by OK, Cancel or any other way.
        co_await DialogBase::ShowUntilHidden(login, owner);
        login = windows().IfLoaded<frmLogin>(kLoginWindowName);
        if (login && !login->m_bCancel)
            entry = LoginEntry{login->m_sUserName, login->m_sPassword};
    }
    if (after == AfterLogin::Unload)
        windows().Unload(kLoginWindowName);
    co_return entry;
}
