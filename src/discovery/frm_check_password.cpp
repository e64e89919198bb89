/*
 * Checks an administrator ID and password typed for a camera, in one of three ways chosen by
 * m_lMode, and closes with Approbation true only when the check passes. cmdOK_Click either
 * compares with the stored pair at once or starts one of the coroutine checks CheckByLogin,
 * CheckByCamera or CheckAfterIdentify as a procedure. In mode 1, a camera not on kProtocolServer80
 * first gets an identify, whose answer comes back as the EndCheckIP signal of the dialog's own
 * server and leads on to CheckAfterIdentify. While a check waits, m_bChecking, set by hand or by
 * the Checking guard, disables OK and Cancel, shows the hourglass and refuses closing. Pass,
 * Refuse and Unreachable set Cancel and Approbation and tell the outcome.
 */
#include "discovery/frm_check_password.h"
#include "platform/image_server/camera_codes.h"

#include "discovery/discovery_windows.h"
#include "discovery/frm_browse.h"
#include "foundation/globals.h"
#include "platform/image_server/admin_account.h"
#include "platform/image_server/image_server.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Values of m_lMode; any other value makes the camera itself check the pair.
constexpr int kModeStored = 0;
constexpr int kModeSlot = 1;
}  // namespace

// The dialog owns its image server from the start, and only that server's EndCheckIP is connected,
// so identify answers come from it alone.
frmCheckPassword::frmCheckPassword(QWidget* parent)
    : OkCancelDialog(parent), m_server(discoveryControls().imageServer())
{
    setWindowTitle(QStringLiteral("Type administrator password"));
    setFixedSize(300, 152);

    // Which camera the administrator's pair is for.
    lblCamera = new QLabel(this);
    lblCamera->setObjectName(QStringLiteral("lblCamera"));
    lblCamera->setGeometry(16, 10, 268, 22);
    QFont bold = lblCamera->font();
    bold.setBold(true);
    lblCamera->setFont(bold);
    lblCamera->setTextFormat(Qt::PlainText);

    lblAdminID = new QLabel(QStringLiteral("&AdminID:"), this);
    lblAdminID->setObjectName(QStringLiteral("lblAdminID"));
    lblAdminID->setGeometry(16, 46, 96, 22);
    txtAdminID = new QLineEdit(this);
    txtAdminID->setGeometry(116, 44, 168, 24);
    lblAdminID->setBuddy(txtAdminID);
    lblPassword = new QLabel(QStringLiteral("&Password:"), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    lblPassword->setGeometry(16, 80, 96, 22);
    txtPassword = new QLineEdit(this);
    txtPassword->setGeometry(116, 78, 168, 24);
    txtPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(txtPassword);

    MakeOkCancel();
    PlaceOkCancel(92, 114);

    connect(m_server.get(), &ImageServer::EndCheckIP, this, [this](int status) {
        Guard("ImageServer1_EndCheckIP", [this, status] { ImageServer1_EndCheckIP(status); });
    });
}

frmCheckPassword::~frmCheckPassword() = default;

void frmCheckPassword::SetCamera(const QString& camera)
{
    lblCamera->setText(camera);
    lblCamera->setToolTip(camera);  // a long name is cut at the dialog's edge
}

void frmCheckPassword::Form_Load()
{
    // Both results are reset at each load, so a dialog used again does not carry over the last
    // outcome.
    Cancel = false;
    Approbation = false;
    SetFormFont();
    LoadLanguage();
}

void frmCheckPassword::SetFormFont()
{
    ApplyLanguageFont({lblPassword, txtPassword, lblAdminID, txtAdminID, cmdOK, cmdCancel});
}

bool frmCheckPassword::LoadLanguage()
{
    // Texts land in m_sMsg from index 1 on, matching the numbers 1 to 4 used below.
    return LoadTexts(kCheckPasswordWindowName, {lblPassword, lblAdminID, cmdOK, cmdCancel},
                     std::span(m_sMsg).subspan(1))
        .has_value();
}

void frmCheckPassword::SetCtlEnabled(bool enabled)
{
    cmdOK->setEnabled(enabled);
    cmdCancel->setEnabled(enabled);
}

void frmCheckPassword::RecoverAfterError()
{
    // The same reset as Checking::End, for a check that no guard is left to end.
    m_bChecking = false;
    SetCtlEnabled(true);
    SetHourglass(false);
}

void frmCheckPassword::Pass()
{
    Cancel = false;
    Approbation = true;
    hide();
}

// Leaves the dialog open so the pair can be typed again; selectPassword chooses between selecting
// the whole password and only focusing it.
void frmCheckPassword::Refuse(bool selectPassword)
{
    Cancel = false;
    Approbation = false;
    Message(m_sMsg[3], MsgIcon::None);
    if (selectPassword)
        FocusAndSelect(txtPassword);
    else
        txtPassword->setFocus(Qt::OtherFocusReason);
}

// While a check on the camera runs, OK, Cancel and the close are refused;
// its end, or its cancel (the dialog goes, the program ends), gives them back.
class frmCheckPassword::Checking {
public:
    explicit Checking(frmCheckPassword* dialog) : m_dialog(dialog)
    {
        m_dialog->m_bChecking = true;
        m_dialog->SetCtlEnabled(false);
        m_dialog->SetHourglass(true);
    }
    Checking(const Checking&) = delete;
    Checking& operator=(const Checking&) = delete;
    ~Checking() { End(); }
    // Can be called twice: the first call clears m_dialog, so the destructor after an explicit End
    // does nothing.
    void End()
    {
        if (!m_dialog)
            return;
        m_dialog->m_bChecking = false;
        m_dialog->SetCtlEnabled(true);
        m_dialog->SetHourglass(false);
        m_dialog = nullptr;
    }

private:
    frmCheckPassword* m_dialog;
};

void frmCheckPassword::cmdOK_Click()
{
    // Clicks during a check are ignored.
    if (m_bChecking)
        return;
    Cancel = false;
    // Trimmed copies serve mode 1 and the camera check; mode 0 below compares the untrimmed texts
    // exactly.
    const QString id = txtAdminID->text().trimmed();
    const QString password = txtPassword->text().trimmed();

    if (m_lMode == kModeStored) {
        // The ID is checked before the password, so a wrong ID reports m_sMsg[2] even when the
        // password is wrong too.
        if (txtAdminID->text() != AdminID) {
            Approbation = false;
            Message(m_sMsg[2], MsgIcon::None);
            FocusAndSelect(txtAdminID);
            return;
        }
        if (txtPassword->text() != Password) {
            Approbation = false;
            Message(m_sMsg[1], MsgIcon::None);
            FocusAndSelect(txtPassword);
            return;
        }
        Pass();
        return;
    }

    if (m_lMode == kModeSlot) {
        const CamInfo& cam = gCam[static_cast<size_t>(gCurCam)];
        ImageServer& s = *m_server;
        // A camera on kProtocolServer80 is checked by a log-in test with the typed pair, using the
        // program's proxy settings.
        if (cam.Protocol == kProtocolServer80) {
            s.setIPAddress(cam.IPAddress);
            s.setProtocol(kProtocolServer80);
            s.setPort(cam.Port);
            s.setIsLocalCamera(cam.IsLocalCamera);
            s.setUserName(id);
            s.setPassword(password);
            s.setProxyServerAddress(gProxyServerAddress);
            s.setProxyServerPort(gProxyServerPort);
            s.setEnableProxy(gEnableProxy);
            s.setBypassProxyServer(gBypassProxyServer);
            m_procedures.Start(CheckByLogin(), QStringLiteral("cmdOK_Click"), ReportFailure());
            return;
        }
        // Other protocols need the identify first; the guards are set by hand because it ends in a
        // signal, not in this function.
        s.setIPAddress(cam.IPAddress);
        SetHourglass(true);
        SetCtlEnabled(false);
        m_bChecking = true;
        // Mode 1 only starts the identify: its task has ended at return, and
        // the answer comes as EndCheckIP.
        Task<int> started = s.checkIP(1, true);
        // A start that has not finished or did not succeed counts as a failed identify:
        // m_bChecking was just set, so ImageServer1_EndCheckIP(0) gets past its first test and
        // reports the camera unreachable.
        if (!started.Done() || !ImageServer::IsTrue(started.Result()))
            ImageServer1_EndCheckIP(0);
        return;
    }

    // Checked by the camera itself.
    auto* browse = windows().IfLoaded<frmBrowse>(kBrowseWindowName);
    // Without a search window, the dialog's own server is used.
    ImageServer& s = browse ? browse->ImageServer1() : *m_server;
    // With no address given, the server keeps the address and port it already has.
    if (!m_sIPAddress.isEmpty()) {
        s.setIPAddress(m_sIPAddress);
        s.setPort(kDefaultCamPort);
        s.setProtocol(kProtocolServer);
        s.setMacAddress(m_sMACAddress);
    }
    s.setUserName(id);
    s.setPassword(password);
    m_procedures.Start(CheckByCamera(s, id, password), QStringLiteral("cmdOK_Click"),
                       ReportFailure());
}

Task<void> frmCheckPassword::CheckByLogin()
{
    Checking checking(this);
    const int result = co_await m_server->loginTest(0);
    // Ended before Pass or Refuse, so the controls are back before Refuse's message box and before
    // hide.
    checking.End();
    if (ImageServer::IsTrue(result))
        Pass();
    else
        Refuse(true);
}

Task<void> frmCheckPassword::CheckByCamera(ImageServer& s, QString id, QString password)
{
    Checking checking(this);
    const int result = co_await s.checkAdmin(id, password);
    checking.End();
    // Only kAdminAccepted passes; any other result refuses without selecting the password.
    if (result == ImageServer::kAdminAccepted)
        Pass();
    else
        Refuse(false);
}

void frmCheckPassword::ImageServer1_EndCheckIP(int status)
{
    // A procedure sets m_bChecking through its Checking guard, so the second test keeps signals
    // during a procedure from being taken for the end of an identify.
    if (!m_bChecking || m_procedures.Running() > 0)
        return;  // no identify of ours is under way
    // Cleared here because CheckAfterIdentify takes over with its own Checking guard.
    m_bChecking = false;
    SetHourglass(false);
    if (!ImageServer::IsTrue(status)) {
        Unreachable();
        return;
    }
    m_procedures.Start(CheckAfterIdentify(), QStringLiteral("ImageServer1_EndCheckIP"),
                       ReportFailure());
}

void frmCheckPassword::Unreachable()
{
    // Said by the camera's answer, not by a click: nothing waits for the box.
    ui().ShowBox(m_sMsg[4], MsgIcon::Critical, gAppTitle);
    SetCtlEnabled(true);
    // Unreachable ends the dialog as a cancel, not a refusal.
    Cancel = true;
    Approbation = false;
    hide();
}

Task<void> frmCheckPassword::CheckAfterIdentify()
{
    Checking checking(this);
    ImageServer& s = *m_server;
    const CamInfo& cam = gCam[static_cast<size_t>(gCurCam)];
    s.selectServer(-1);
    // Protocol and MAC address come from the identify's answer, and the port from the current
    // slot.
    s.setProtocol(s.serverProtocol());
    s.setMacAddress(s.serverMacAddress());
    s.setPort(cam.Port);
    // A failed log-in test after the identify counts as unreachable and closes the dialog.
    if (!ImageServer::IsTrue(co_await s.loginTest(0))) {
        checking.End();
        Unreachable();
        co_return;
    }
    const AdminPair pair = co_await ReadAdminPair(s);
    const QString id = txtAdminID->text().trimmed();
    const QString password = txtPassword->text().trimmed();
    bool passed = false;
    // None passes whatever was typed; Readable is compared with the trimmed boxes; Unreadable is
    // left for the camera to judge.
    switch (pair.state) {
    case AdminAccount::None:
        passed = true;
        break;
    case AdminAccount::Readable:
        passed = id == pair.id && password == pair.password;
        break;
    case AdminAccount::Unreadable:
        passed = co_await s.checkAdmin(id, password) == ImageServer::kAdminAccepted;
        break;
    }
    checking.End();
    if (passed)
        Pass();
    else
        Refuse(true);
}

void frmCheckPassword::cmdCancel_Click()
{
    Cancel = true;
    Approbation = false;
    hide();
}
