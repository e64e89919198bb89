#include "discovery/frm_add_cam.h"

#include "discovery/discovery_windows.h"
#include "discovery/frm_login.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "platform/image_server/admin_account.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/video_viewer/wis_viewer.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

namespace {
constexpr int kDefaultPort = 80;

// Add's tip while the box holds no address; a pack without the key keeps it.
const QString kAddressNeeded =
    QStringLiteral("Type the camera's address first (host, or host:port).");

// A camera that answered with an identity the program refuses; a pack
// without the keys keeps these.
const QString kReplyRefused =
    QStringLiteral("A camera answered at this address, but its reply is not valid (%1).");
const QString kCauseMac =
    QStringLiteral("its MAC address is not six numbers from 0 to 255 joined by dots");
const QString kCauseProtocol = QStringLiteral("it names a protocol this program does not know");

// The slot that holds a camera at `host` (whatever its letter case), and at
// `port` when one was typed; 0 when none does.
int SlotHoldingCamera(const QString& host, std::optional<int> port)
{
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const CamInfo& cam = gCam[static_cast<size_t>(slot)];
        if (cam.Assign && cam.IPAddress.trimmed().compare(host, Qt::CaseInsensitive) == 0
            && (!port || cam.Port == *port))
            return slot;
    }
    return 0;
}

QFrame* MakeLine(QWidget* parent, int y)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, y, 320, 2);
    return line;
}
}  // namespace

frmAddCam::frmAddCam(QWidget* parent)
    : DialogBase(parent), m_server(discoveryControls().imageServer()),
      m_viewer(discoveryControls().viewer()), m_sAddressNeeded(kAddressNeeded),
      m_sReplyRefused(kReplyRefused), m_sCauseMac(kCauseMac), m_sCauseProtocol(kCauseProtocol)
{
    setWindowTitle(QStringLiteral("Add Cam"));
    setFixedSize(336, 112);

    lblIPAddress = new QLabel(QStringLiteral("&IP Address:"), this);
    lblIPAddress->setObjectName(QStringLiteral("lblIPAddress"));
    lblIPAddress->setGeometry(14, 20, 96, 22);
    txtIPAddress = new QLineEdit(this);
    txtIPAddress->setGeometry(112, 18, 210, 24);
    lblIPAddress->setBuddy(txtIPAddress);

    Line1 = MakeLine(this, 58);
    Line2 = MakeLine(this, 61);

    cmdAdd = new QPushButton(QStringLiteral("&Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd->setGeometry(128, 74, 92, 28);
    cmdAdd->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(230, 74, 92, 28);

    connect(txtIPAddress, &QLineEdit::textChanged, this,
            [this] { Guard("txtIPAddress_Change", [this] { txtIPAddress_Change(); }); });
    connect(cmdAdd, &QPushButton::clicked, this,
            [this] { Guard("cmdAdd_Click", [this] { cmdAdd_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { Guard("cmdCancel_Click", [this] { cmdCancel_Click(); }); });
    connect(m_server.get(), &ImageServer::EndCheckIP, this, [this](int status) {
        Guard("ImageServer1_EndCheckIP", [this, status] { ImageServer1_EndCheckIP(status); });
    });
    connect(m_server.get(), &ImageServer::EndGetConfig, this, [this](int status) {
        Guard("ImageServer1_EndGetConfig", [this, status] { ImageServer1_EndGetConfig(status); });
    });
}

frmAddCam::~frmAddCam() = default;

void frmAddCam::Form_Load()
{
    bBusy = false;
    SetFormFont();
    LoadLanguage();
    txtIPAddress_Change();
}

void frmAddCam::SetFormFont()
{
    ApplyLanguageFont({lblIPAddress, txtIPAddress, cmdAdd, cmdCancel});
}

bool frmAddCam::LoadLanguage()
{
    const auto lang = LoadTexts(kAddCamWindowName, {lblIPAddress, cmdAdd, cmdCancel},
                                std::span(m_sMsg).subspan(1));
    if (!lang)
        return false;
    m_sAddressNeeded = lang->Text(QStringLiteral("strAddressNeeded"), kAddressNeeded);
    m_sReplyRefused = lang->Text(QStringLiteral("strReplyRefused"), kReplyRefused);
    m_sCauseMac = lang->Text(QStringLiteral("strCauseMac"), kCauseMac);
    m_sCauseProtocol = lang->Text(QStringLiteral("strCauseProtocol"), kCauseProtocol);
    return true;
}

QString frmAddCam::TypedAddress() const { return txtIPAddress->text().trimmed(); }

void frmAddCam::txtIPAddress_Change()
{
    // While a request runs the box is off and so is Add; otherwise Add needs an address.
    if (txtIPAddress->isEnabled())
        EnableWithTip(cmdAdd, !TypedAddress().isEmpty(), m_sAddressNeeded);
}

bool frmAddCam::ParseIPPort(const QString& text, QString& host, int& port)
{
    host = text;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    QStringView candidate = QStringView(text).mid(colon + 1);
    if (const qsizetype next = candidate.indexOf(QLatin1Char(':')); next >= 0)
        candidate = candidate.left(next);  // further pieces are ignored
    if (candidate.isEmpty() || candidate.size() > 5)
        return false;
    int value = 0;
    for (const QChar c : candidate) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value < 1 || value >= 65535)  // 65535 itself is refused: the whole text is the host
        return false;
    host = text.left(colon);
    port = value;
    return true;
}

void frmAddCam::SetCtlEnabled(bool enabled)
{
    txtIPAddress->setEnabled(enabled);
    cmdCancel->setEnabled(enabled);
    if (enabled)
        txtIPAddress_Change();  // Add also needs an address
    else
        EnableWithTip(cmdAdd, false, QString());  // a request runs: no tip to give
}

void frmAddCam::Idle()
{
    SetHourglass(false);
    SetCtlEnabled(true);
    bBusy = false;
}

void frmAddCam::RecoverAfterError() { Idle(); }

void frmAddCam::cmdCancel_Click()
{
    bCancel = true;
    hide();
}

void frmAddCam::cmdAdd_Click()
{
    if (bBusy)
        return;
    // Add is greyed while the box holds no address: nothing goes to a camera.
    const QString typed = TypedAddress();
    if (typed.isEmpty()) {
        FocusAndSelect(txtIPAddress);
        return;
    }
    // Another camera: nothing typed for an earlier one is offered or used again.
    m_sUserame.clear();
    m_sPassword.clear();
    windows().Unload(kLoginWindowName);
    m_server->setUserName(QString());
    m_server->setPassword(QString());

    QString host;
    int port = 0;
    m_bPortGiven = ParseIPPort(typed, host, port);
    host = host.trimmed();  // "host :port"
    if (m_bPortGiven) {
        m_server->setPort(port);
        m_lPort = port;
    } else {
        m_server->setPort(kDefaultPort);
    }
    m_server->setIPAddress(host);
    bBusy = true;
    SetCtlEnabled(false);

    m_bLocalCamera = m_searchAddresses.contains(host);

    // The same camera is refused however it is typed: by its host, and by its
    // port too when one was typed.
    if (SlotHoldingCamera(host, m_bPortGiven ? std::optional(port) : std::nullopt) != 0) {
        Message(m_sMsg[4], MsgIcon::None);
        Idle();
        txtIPAddress->setFocus(Qt::OtherFocusReason);
        return;
    }

    SetHourglass(true);
    // A request the image server does not take gives no answer: treat it as
    // unanswered. Mode 1 only starts the identify: its task has ended at
    // return, and the answer comes as EndCheckIP.
    Task<int> started = m_server->checkIP(1, true);
    if (!started.Done() || !ImageServer::IsTrue(started.Result()))
        ImageServer1_EndCheckIP(0);
}

bool frmAddCam::AskLogin(bool cancelSetsCancel)
{
    // After OK the prompt stays: asked again for this camera, it shows what was typed.
    const std::optional<LoginEntry> entry =
        ShowLoginPrompt(this, AfterLogin::StayLoaded, LoginCameraText({}, m_sIPAddress));
    if (!entry) {
        windows().Unload(kLoginWindowName);
        Idle();
        if (cancelSetsCancel)
            bCancel = true;
        else
            FocusAndSelect(txtIPAddress);
        return false;
    }
    m_sUserame = entry->user;
    m_sPassword = entry->password;
    return true;
}

void frmAddCam::ImageServer1_EndCheckIP(int status)
{
    if (!bBusy || m_procedures.Running() > 0)
        return;  // no identify of ours is under way
    SetHourglass(false);
    ImageServer& s = *m_server;
    if (!ImageServer::IsTrue(status)) {
        // Nobody answered, or a camera did with an identity that is refused
        // (said with its cause: it did answer).
        const ReplyRefusal why = s.identifyRefusal();
        Message(why == ReplyRefusal::None
                    ? m_sMsg[2]
                    : m_sReplyRefused.arg(why == ReplyRefusal::MacAddress ? m_sCauseMac
                                                                          : m_sCauseProtocol),
                MsgIcon::Critical);
        SetCtlEnabled(true);
        FocusAndSelect(txtIPAddress);
        bBusy = false;
        return;
    }

    s.selectServer(-1);
    m_lProtocol = s.serverProtocol();
    s.setProtocol(m_lProtocol);
    s.setMacAddress(s.serverMacAddress());
    m_sMACAddress = s.serverMacAddress();
    const int capability = s.serverCapability();
    if (m_lProtocol == kProtocolServer || m_lProtocol == kProtocolServer80)
        m_bPT = BitTestLong(capability, 4);
    m_procedures.Start(TakeIdentified(), QStringLiteral("ImageServer1_EndCheckIP"),
                       ReportFailure());
}

Task<void> frmAddCam::TakeIdentified()
{
    // The dialog stays busy (OK, Cancel and its close refused) until the
    // camera was taken or the operator is asked; cancelled (the program
    // ends), it goes back to idle.
    struct Taking {
        frmAddCam* dialog;
        ProcedureEnd end;
        ~Taking()
        {
            if (end.Cancelled())
                dialog->Idle();
        }
    } taking{this, {}};
    co_await TakeIdentifiedSteps();
    taking.end.Ended();
}

Task<void> frmAddCam::TakeIdentifiedSteps()
{
    ImageServer& s = *m_server;
    if (m_lProtocol == kProtocolViewer) {
        co_await s.probeInit();
        co_await s.probeStart(kProbePanTilt);
        m_bPT = s.probeResult() == 1;
    }
    s.setMacAddress(m_sMACAddress);

    if (m_lProtocol != kProtocolViewer) {
        SetHourglass(true);
        const int result = co_await s.loginTest(0);
        SetHourglass(false);
        m_sIPAddress = s.ipAddress();
        m_lPort = s.port();
        if (ImageServer::IsTrue(result) && m_lProtocol != kProtocolWebStream) {
            SetHourglass(true);
            const AdminPair pair = co_await ReadAdminPair(s);
            SetHourglass(false);
            if (pair.state == AdminAccount::None) {
                // Nothing protects this camera: it is taken as it is.
                SetCtlEnabled(true);
                bBusy = false;
                bCancel = false;
                hide();
                co_return;
            }
        }
        if (!AskLogin(true))
            co_return;
        s.setAuthText(QString());
        s.setUserName(m_sUserame);
        s.setPassword(m_sPassword);
    } else {
        m_sIPAddress = s.ipAddress();
        m_lPort = s.port();
        if (!AskLogin(true))
            co_return;
        PutViewerCredentials(s, *m_viewer, m_sUserame, m_sPassword);
    }
    s.getConfig(true);
    SetHourglass(true);
}

void frmAddCam::ImageServer1_EndGetConfig(int status)
{
    if (!bBusy)
        return;  // no configuration request of ours is under way
    ImageServer& s = *m_server;
    if (ImageServer::IsTrue(status)) {
        Idle();
        bCancel = false;
        hide();
    } else if (status == 0) {
        SetHourglass(false);
        Message(m_sMsg[1], MsgIcon::Critical);
        Idle();
        bCancel = true;
        hide();
    } else if (status == 1) {
        SetHourglass(false);
        Message(m_sMsg[3], MsgIcon::None);
        if (!AskLogin(false))
            return;
        if (m_lProtocol == kProtocolViewer) {
            PutViewerCredentials(s, *m_viewer, m_sUserame, m_sPassword);
        } else {
            s.setAuthText(QString());
            s.setUserName(m_sUserame);
            s.setPassword(m_sPassword);
        }
        s.getConfig(true);
        SetHourglass(true);
    } else {
        // An answer the dialog does not know ends the request all the same.
        Idle();
    }
}
