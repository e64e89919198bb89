#include "discovery/frm_login.h"

#include "foundation/window_names.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace {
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
    setFixedSize(296, 142);

    lblUserName = new QLabel(QStringLiteral("&User Name:"), this);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    lblUserName->setGeometry(16, 20, 96, 22);
    txtUserName = new QLineEdit(this);
    txtUserName->setGeometry(116, 18, 164, 24);
    txtUserName->setMaxLength(kMaxLength);
    lblUserName->setBuddy(txtUserName);

    lblPassword = new QLabel(QStringLiteral("&Password:"), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    lblPassword->setGeometry(16, 54, 96, 22);
    txtPassword = new QLineEdit(this);
    txtPassword->setGeometry(116, 52, 164, 24);
    txtPassword->setMaxLength(kMaxLength);
    txtPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(txtPassword);

    Line1[0] = MakeLine(this, 8, 90, 280);
    Line1[1] = MakeLine(this, 8, 93, 280);

    MakeOkCancel();
    PlaceOkCancel(88, 104);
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
    m_sUserName = txtUserName->text();
    m_sPassword = txtPassword->text();
    hide();
}

void frmLogin::cmdCancel_Click()
{
    m_bCancel = true;
    hide();
}

std::optional<LoginEntry> ShowLoginPrompt(QWidget* owner, AfterLogin after)
{
    std::optional<LoginEntry> entry;
    if (auto* login = windows().Get<frmLogin>(kLoginWindowName)) {
        login->m_bCancel = true;  // anything but OK counts as a cancel
        login->ShowModal(owner);
        login = windows().IfLoaded<frmLogin>(kLoginWindowName);
        if (login && !login->m_bCancel)
            entry = LoginEntry{login->m_sUserName, login->m_sPassword};
    }
    if (after == AfterLogin::Unload)
        windows().Unload(kLoginWindowName);
    return entry;
}
