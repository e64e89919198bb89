#include "discovery/frm_browse.h"

#include "discovery/discovery_windows.h"
#include "discovery/frm_add_cam.h"
#include "discovery/frm_change_ip_address.h"
#include "discovery/frm_check_password.h"
#include "discovery/frm_login.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/language_variant.h"
#include "foundation/settings.h"
#include "platform/image_server/admin_account.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/video_viewer/wis_viewer.h"

#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {
constexpr int kAddressChangeWaitMs = 15000;
// SearchServer modes: a new list, or one more pass added to the list.
constexpr int kSearchNew = 1;
constexpr int kSearchMore = 2;
constexpr int kEntryRole = Qt::UserRole;
// How many more searches look for a camera that has not shown up at its new
// address yet (it takes a few seconds to move).
constexpr int kMoveSearches = 8;

// The address dialog for one change of a camera's address: loaded showing
// the camera's address and MAC address, unloaded whatever way the change ends.
class AddressDialog {
public:
    ~AddressDialog() { windows().Unload(kChangeIPAddressWindowName); }

    // Null when the program has no address dialog.
    template <class Dialog> Dialog* Load(const QString& address, const QString& macDisplay)
    {
        auto* dialog = windows().Get<Dialog>(kChangeIPAddressWindowName);
        if (dialog) {
            dialog->m_sIPAddress = address;
            dialog->m_sMACAddress = macDisplay;
        }
        return dialog;
    }

    // The same, also showing the mask and gateway of the search entry that
    // `server` has selected.
    frmChangeIPAddress* LoadWithEntry(const QString& address, const QString& macDisplay,
                                      ImageServer& server)
    {
        auto* dialog = Load<frmChangeIPAddress>(address, macDisplay);
        if (dialog) {
            dialog->m_sSubnetMask = server.serverSubnetMask();
            dialog->m_sDefaultGateway = server.serverGateway();
        }
        return dialog;
    }
};

// Shows the address dialog inside a procedure (only the procedure waits):
// the dialog, to be read, when the operator gave an address, null after
// Cancel or when it was unloaded meanwhile.
Task<frmChangeIPAddress*> AskAddress(frmChangeIPAddress* dialog, QWidget* owner)
{
    co_await DialogBase::ShowUntilHidden(dialog, owner);
    dialog = windows().IfLoaded<frmChangeIPAddress>(kChangeIPAddressWindowName);
    co_return dialog && !dialog->m_bCancel ? dialog : nullptr;
}

// The tip of Add and Change IP while no camera is chosen; a pack without the
// key keeps it.
const QString kChooseCamera = QStringLiteral("Choose a camera in the list first.");
// What the operator is told when a moved camera is not followed to an answer
// from its MAC address; a pack without the keys keeps them.
const QString kMoveKept = QStringLiteral(
    "%1 did not answer at %2, the address it was given. Another camera with the same MAC "
    "address answers at %3; it was not taken. The slot keeps %2.");
const QString kMoveUnsure = QStringLiteral(
    "%1 was told to take an address from DHCP, and the answers with its MAC address come "
    "from %2. None was taken: the slot keeps %3.");

// Positions of the window's layout, in pixels.
constexpr int kButtonTop = 221;
constexpr int kButtonWidth = 113;
constexpr int kButtonHeight = 25;
constexpr int kChangeIPLeft = 253;
}  // namespace

frmBrowse::frmBrowse(QWidget* parent)
    : DialogBase(parent), m_server(discoveryControls().imageServer()),
      m_viewer(discoveryControls().viewer()), m_sChooseCamera(kChooseCamera),
      m_sMoveKept(kMoveKept), m_sMoveUnsure(kMoveUnsure)
{
    setWindowTitle(QStringLiteral("Browse"));
    setFixedSize(607, 258);

    ListViewSearch = new QTreeWidget(this);
    ListViewSearch->setGeometry(9, 9, 588, 206);
    ListViewSearch->setColumnCount(3);
    ListViewSearch->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("IP Address"), QStringLiteral("MAC Address")});
    ListViewSearch->setRootIsDecorated(false);
    ListViewSearch->setUniformRowHeights(true);
    ListViewSearch->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewSearch->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewSearch->setAllColumnsShowFocus(true);
    ListViewSearch->header()->setStretchLastSection(true);
    ListViewSearch->setColumnWidth(0, 250);
    ListViewSearch->setColumnWidth(1, 140);

    const auto button = [this](const char* name, const char* text, int left) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
        return b;
    };
    cmdInputIP = button("cmdInputIP", "&Input IP", 10);
    cmdAdd = button("cmdAdd", "&Add", 137);
    cmdChangeIPAddress = button("cmdChangeIPAddress", "Change I&P", kChangeIPLeft);
    cmdSearch = button("cmdSearch", "&ReSearch", 369);
    cmdCancel = button("cmdCancel", "&Cancel", 485);
    cmdSearch->setDefault(true);
    setTabOrder(cmdInputIP, cmdAdd);
    setTabOrder(cmdAdd, cmdChangeIPAddress);
    setTabOrder(cmdChangeIPAddress, cmdSearch);
    setTabOrder(cmdSearch, cmdCancel);
    setTabOrder(cmdCancel, ListViewSearch);

    connect(ListViewSearch, &QTreeWidget::itemSelectionChanged, this, [this] {
        Guard("ListViewSearch_SelectionChange", [this] { ListViewSearch_SelectionChange(); });
    });
    connect(cmdSearch, &QPushButton::clicked, this, [this] {
        Guard("cmdSearch_Click", [this] {
            if (!m_bChanging)  // an Add or a change under way searches itself
                cmdSearch_Click();
        });
    });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { Guard("cmdCancel_Click", [this] { cmdCancel_Click(); }); });
    connect(cmdAdd, &QPushButton::clicked, this,
            [this] { Guard("cmdAdd_Click", [this] { cmdAdd_Click(); }); });
    connect(cmdInputIP, &QPushButton::clicked, this,
            [this] { Guard("cmdInputIP_Click", [this] { cmdInputIP_Click(); }); });
    connect(cmdChangeIPAddress, &QPushButton::clicked, this,
            [this] { Guard("cmdChangeIPAddress_Click", [this] { cmdChangeIPAddress_Click(); }); });
    connect(m_server.get(), &ImageServer::Notify, this, [this](NotifyCode code) {
        Guard("ImageServer1_Notify", [this, code] { ImageServer1_Notify(code); });
    });
    connect(m_server.get(), &ImageServer::EndSearch, this,
            [this] { Guard("ImageServer1_EndSearch", [this] { ImageServer1_EndSearch(); }); });
    connect(m_server.get(), &ImageServer::EndGetConfig, this, [this](int status) {
        Guard("ImageServer1_EndGetConfig", [this, status] { ImageServer1_EndGetConfig(status); });
    });
}

frmBrowse::~frmBrowse()
{
    // A change still under way is cancelled while the window is whole.
    m_procedures.CancelAll();
}

void frmBrowse::Form_Load()
{
    m_bFirst = true;
    m_bSearchComplete = true;
    m_lCamCount = 0;
    m_server->setPort(kDefaultCamPort);
    if (CurrentVariant() == LangVariant::TarselS) {
        cmdChangeIPAddress->hide();
        cmdAdd->move(kChangeIPLeft, kButtonTop);
    }
    SetCtlFont();
    LoadLanguage();
    RefreshRowButtons();
}

void frmBrowse::SetCtlFont()
{
    ApplyLanguageFont(
        {ListViewSearch, cmdAdd, cmdChangeIPAddress, cmdSearch, cmdCancel, cmdInputIP});
}

bool frmBrowse::LoadLanguage()
{
    const auto lang =
        LoadTexts(kBrowseWindowName, {cmdAdd, cmdChangeIPAddress, cmdSearch, cmdCancel, cmdInputIP},
                  std::span(m_sMsg).subspan(1));
    if (!lang)
        return false;
    ListViewSearch->setHeaderLabels({lang->Text(QStringLiteral("colName")),
                                     lang->Text(QStringLiteral("colIPAddress")),
                                     lang->Text(QStringLiteral("colMACAddress"))});
    m_sChooseCamera = lang->Text(QStringLiteral("strChooseCamera"), kChooseCamera);
    m_sMoveKept = lang->Text(QStringLiteral("strMoveKept"), kMoveKept);
    m_sMoveUnsure = lang->Text(QStringLiteral("strMoveUnsure"), kMoveUnsure);
    return true;
}

QStringList frmBrowse::ListedAddresses() const
{
    QStringList out;
    for (int i = 0; i < ListViewSearch->topLevelItemCount(); ++i)
        out << ListViewSearch->topLevelItem(i)->text(1);
    return out;
}

QTreeWidgetItem* frmBrowse::ChosenRow() const
{
    const QList<QTreeWidgetItem*> selected = ListViewSearch->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

void frmBrowse::SetBtnEnabled(bool flag)
{
    m_bBtnEnabled = flag;
    cmdSearch->setEnabled(flag);
    cmdCancel->setEnabled(flag);
    cmdInputIP->setEnabled(flag);
    RefreshRowButtons();
}

void frmBrowse::RefreshRowButtons()
{
    // Add and Change IP act on the chosen row: without one they are greyed
    // with a tip saying so.
    const bool on = m_bBtnEnabled && ChosenRow() != nullptr;
    const QString whyNot = m_bBtnEnabled ? m_sChooseCamera : QString();
    EnableWithTip(cmdAdd, on, whyNot);
    if (windows().IsRegistered(kChangeIPAddressWindowName))
        EnableWithTip(cmdChangeIPAddress, on, whyNot);
    else
        cmdChangeIPAddress->setEnabled(false);  // no address dialog in this program
}

void frmBrowse::ListViewSearch_SelectionChange() { RefreshRowButtons(); }

void frmBrowse::Idle()
{
    SetBtnEnabled(true);
    m_bBusy = false;
    SetHourglass(false);
}

void frmBrowse::RecoverAfterError() { Idle(); }

void frmBrowse::OnFirstShow()
{
    if (!m_bFirst)
        return;
    cmdSearch_Click();
    m_bFirst = false;
}

// ---------------------------------------------------------------- search

void frmBrowse::cmdSearch_Click()
{
    SetBtnEnabled(false);
    ListViewSearch->clear();
    m_lCamCount = 0;
    SetHourglass(true);
    m_bBusy = true;
    m_server->searchServer(kSearchNew, QString());
}

void frmBrowse::ImageServer1_Notify(NotifyCode code)
{
    if (code != NotifyCode::SearchHit)
        return;
    const int n = m_lCamCount;
    m_lCamCount = n + 1;
    m_server->selectServer(n);
    const QString address = m_server->serverIPAddress();
    const QString mac = m_server->serverMacAddress();
    if (m_move && !mac.isEmpty() && mac == m_move->mac) {
        // A camera still answering from the address it is leaving is not
        // listed there; which answer elsewhere its slots follow is
        // MoveAnswered's to say.
        if (address == m_move->oldAddress && address != m_move->newAddress)
            return;
        MoveAnswered(address);
    }
    const QString macDisplay = FormatMacAddress(mac);
    for (int i = 0; i < ListViewSearch->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* listed = ListViewSearch->topLevelItem(i);
        if (!mac.isEmpty() && listed->text(1) == address && listed->text(2) == macDisplay)
            return;  // found again by the pass after the change
    }
    // What the camera reports is shown as text only; a name or MAC address
    // that does not decode is listed as it came.
    auto* row = new QTreeWidgetItem(
        QStringList{CleanCameraText(m_server->serverName()), address, macDisplay});
    row->setData(0, kEntryRole, n);  // the row's search entry, wherever the row stands
    ListViewSearch->insertTopLevelItem(std::min(n, ListViewSearch->topLevelItemCount()), row);
}

void frmBrowse::ImageServer1_EndSearch()
{
    if (m_move && !m_move->candidates.isEmpty())
        DecideDhcpMove();
    if (!m_bSearchComplete) {
        // One more pass after an address change: the list and its numbering go on.
        m_bSearchComplete = true;
        m_server->searchServer(kSearchMore, QString());
        return;
    }
    if (m_move) {
        // The changed camera has not answered from its new place yet: one
        // more pass, and the last one lists it wherever it answers.
        if (m_move->passesLeft-- <= 0)
            GiveUpMove();
        m_server->searchServer(kSearchMore, QString());
        return;
    }
    Idle();
    if (ListViewSearch->topLevelItemCount() > 0)
        ListViewSearch->setCurrentItem(ListViewSearch->topLevelItem(0));
}

void frmBrowse::cmdCancel_Click()
{
    if (m_bChanging)
        return;  // an address change ends by itself
    m_bCancel = true;
    hide();
}

// ---------------------------------------------------------------- adding a camera

Task<bool> frmBrowse::AskLogin(bool cancelSetsCancel)
{
    // The prompt stays loaded, answered or not: asked again for this camera it
    // shows what was typed; the configuration answer or the next Add unloads it.
    const std::optional<LoginEntry> entry = co_await AskForLogin(
        this, AfterLogin::StayLoaded, LoginCameraText(m_sServerName, m_sIPAddress));
    if (!entry) {
        Idle();
        if (cancelSetsCancel)
            m_bCancel = true;
        co_return false;
    }
    m_sUserame = entry->user;
    m_sPassword = entry->password;
    co_return true;
}

void frmBrowse::PutTypedCredentials()
{
    m_server->setUserName(m_sUserame);
    m_server->setPassword(m_sPassword);
}

Task<bool> frmBrowse::GiveOwnAddress(QString macDisplay)
{
    // The dialog lives only for this step, whatever way the step ends.
    AddressDialog holder;
    auto* dialog = holder.Load<IChangeIPAddressDialog>(m_sIPAddress, macDisplay);
    auto* shown = dynamic_cast<QDialog*>(dialog);
    if (!shown)
        co_return false;  // no address dialog in this program: as if cancelled
    dialog->m_sSubnetMask = QStringLiteral("255.255.255.0");
    dialog->m_sDefaultGateway = QStringLiteral("0.0.0.0");
    dialog->SetManualAddressOnly();
    co_await ShowUntilHidden(shown, this);
    dialog = windows().IfLoaded<IChangeIPAddressDialog>(kChangeIPAddressWindowName);
    if (!dialog || dialog->m_bCancel)
        co_return false;
    const QString address = dialog->m_sIPAddress;

    SetBtnEnabled(false);
    m_lCamCount = 0;
    SetHourglass(true);
    m_bBusy = true;
    m_bSearchComplete = false;
    const QString mask = dialog->m_sSubnetMask;
    const QString gateway = dialog->m_sDefaultGateway;
    const int result = co_await m_server->setNetwork(address, mask, gateway);
    // Stored settings take effect when the camera applies them.
    if (ImageServer::IsTrue(result))
        co_await m_server->applyNetwork();
    // The camera restarts its network; the windows keep drawing meanwhile.
    co_await ui().Delay(kAddressChangeWaitMs);
    if (!ImageServer::IsTrue(result)) {
        ui().ShowBox(m_sMsg[1], MsgIcon::None, gAppTitle);
        Idle();
        co_return false;
    }
    m_server->setIPAddress(address);
    m_sIPAddress = address;
    SetHourglass(false);
    co_return true;
}

void frmBrowse::cmdAdd_Click()
{
    if (m_bBusy || m_bChanging)
        return;
    QTreeWidgetItem* row = ChosenRow();
    if (!row)
        return;  // no row chosen: the button is greyed
    ImageServer& s = *m_server;

    // Another camera: nothing typed for an earlier one is offered, used or kept.
    m_sUserame.clear();
    m_sPassword.clear();
    windows().Unload(kLoginWindowName);
    s.setUserName(QString());
    s.setPassword(QString());

    const QVariant entry = row->data(0, kEntryRole);
    m_lCamIndex = (entry.isValid() ? entry.toInt() : ListViewSearch->indexOfTopLevelItem(row)) + 1;
    const QString chosen = row->text(1);
    const QString macDisplay = row->text(2);
    bool shared = false;
    for (int i = 0; i < ListViewSearch->topLevelItemCount(); ++i)
        if (ListViewSearch->topLevelItem(i) != row
            && ListViewSearch->topLevelItem(i)->text(1) == chosen)
            shared = true;

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (gCam[static_cast<size_t>(slot)].IPAddress == chosen) {
            Message(m_sMsg[7], MsgIcon::None);
            Idle();
            return;
        }
    }

    s.selectServer(m_lCamIndex - 1);
    s.setProtocol(0);
    s.setPort(kDefaultCamPort);
    s.setIPAddress(chosen);
    m_sIPAddress = chosen;
    m_lProtocol = s.serverProtocol();
    m_sMACAddress = s.serverMacAddress();
    s.setMacAddress(m_sMACAddress);
    const int capability = s.serverCapability();
    if (m_lProtocol == kProtocolServer || m_lProtocol == kProtocolServer80)
        m_bPT = BitTestLong(capability, 4);
    switch (m_lProtocol) {
    case kProtocolServer:
        m_lPort = kDefaultCamPort;
        break;
    case kProtocolServer80:
    case kProtocolServer80NoNet:
        m_lPort = 80;
        break;
    case kProtocolViewer:
    case kProtocolWebStream:
        m_lPort = s.serverWebPort();
        break;
    default:
        break;
    }

    m_procedures.Start(AddChosen(shared && CurrentVariant() != LangVariant::TarselS, macDisplay),
                       QStringLiteral("cmdAdd_Click"), ReportFailure());
}

// While a procedure of the window runs, the window refuses another one (Add,
// Change IP) and its close. A procedure cancelled (the program ends, the
// window goes) closes the window as cancelled, so that whoever shows it goes
// on and takes no camera from it.
struct frmBrowse::Working {
    frmBrowse* browse;
    ProcedureEnd end;
    explicit Working(frmBrowse* window) : browse(window) { browse->m_bChanging = true; }
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;
    ~Working()
    {
        browse->m_bChanging = false;
        if (!end.Cancelled())
            return;
        browse->m_bCancel = true;
        browse->hide();
    }
};

Task<void> frmBrowse::AddChosen(bool shared, QString macDisplay)
{
    Working working(this);
    co_await AddChosenSteps(shared, std::move(macDisplay));
    working.end.Ended();
}

Task<void> frmBrowse::AddChosenSteps(bool shared, QString macDisplay)
{
    ImageServer& s = *m_server;
    if (m_lProtocol == kProtocolViewer) {
        // Whether the camera pans and tilts, asked of the camera itself.
        s.setPort(s.serverWebPort());
        co_await s.probeInit();
        co_await s.probeStart(kProbePanTilt);
        m_bPT = s.probeResult() == 1;
    }
    if (shared) {
        if (co_await ui().Ask(m_sMsg[5], MsgButtons::YesNo, MsgIcon::None, gAppTitle, this)
            != MsgResult::Yes)
            co_return;
        if (!co_await GiveOwnAddress(macDisplay))
            co_return;
    }

    s.setIPAddress(m_sIPAddress);
    m_bBusy = true;
    SetBtnEnabled(false);
    SetHourglass(true);

    // A camera that refuses the log-in without a user name and password is
    // asked for one, as a camera added by address is; whether it can be
    // reached at all shows in the configuration answer.
    bool openToAnyone = false;
    if (m_lProtocol != kProtocolViewer && m_lProtocol != kProtocolWebStream
        && ImageServer::IsTrue(co_await s.loginTest(0)))
        openToAnyone = (co_await ReadAdminPair(s)).state == AdminAccount::None;

    m_bLocalCamera = true;
    m_sMACAddress = s.serverMacAddress();
    m_sServerModel = s.serverModel();
    m_sServerName = CleanCameraText(s.serverName());
    m_sFWVersion = s.fwVersion();
    m_sHWVersion = s.hwVersion();
    m_sROMVersion = s.romVersion();
    m_sLocation = CleanCameraText(s.serverLocation());

    s.setIPAddress(m_sIPAddress);
    s.setPort(m_lPort);
    s.setProtocol(m_lProtocol);
    SetHourglass(false);

    if (m_lProtocol == kProtocolViewer) {
        if (!co_await AskLogin(true))
            co_return;
        PutViewerCredentials(s, *m_viewer, m_sUserame, m_sPassword);
    } else if (openToAnyone) {
        // Nothing protects this camera: it is taken as it is.
        SetBtnEnabled(true);
        m_bBusy = false;
        m_bCancel = false;
        hide();
        co_return;
    } else {
        if (!co_await AskLogin(true))
            co_return;
        s.setAuthText(QString());
        PutTypedCredentials();
    }
    s.getConfig(true);
}

void frmBrowse::ImageServer1_EndGetConfig(int status)
{
    if (!m_bBusy)
        return;  // no configuration request of ours is under way
    if (ImageServer::IsTrue(status)) {
        Idle();
        m_bCancel = false;
        hide();
    } else if (status == 0) {
        Message(m_sMsg[6], MsgIcon::Critical);
        Idle();
        m_bCancel = true;
    } else if (status == 1) {
        // The camera refused the pair: said, and asked again.
        m_procedures.Start(LogInAgain(), QStringLiteral("ImageServer1_EndGetConfig"),
                           ReportFailure());
        return;
    } else {
        // An answer the window does not know ends the request all the same.
        Idle();
    }
    windows().Unload(kLoginWindowName);
}

Task<void> frmBrowse::LogInAgain()
{
    Working working(this);
    co_await ui().Ask(m_sMsg[4], MsgButtons::OK, MsgIcon::Critical, gAppTitle, this);
    if (co_await AskLogin(false)) {
        if (m_lProtocol == kProtocolViewer)
            PutViewerCredentials(*m_server, *m_viewer, m_sUserame, m_sPassword);
        else
            PutTypedCredentials();
        m_server->getConfig(true);  // the log-in dialog stays for the next answer
    } else {
        windows().Unload(kLoginWindowName);
    }
    working.end.Ended();
}

void frmBrowse::cmdInputIP_Click()
{
    if (m_bBusy || m_bChanging)
        return;
    auto* add = windows().Get<frmAddCam>(kAddCamWindowName);
    if (!add)
        return;
    add->bCancel = false;
    add->SetSearchAddresses(ListedAddresses());
    add->ShowModal(this);
    add = windows().IfLoaded<frmAddCam>(kAddCamWindowName);
    if (add && !add->bCancel) {
        m_sIPAddress = add->m_sIPAddress;
        m_lProtocol = add->m_lProtocol;
        m_lPort = add->m_lPort;
        m_server->setPort(m_lPort);
        m_bLocalCamera = add->m_bLocalCamera;
        ImageServer& found = add->ImageServer1();
        m_sMACAddress = found.serverMacAddress();
        m_sServerModel = found.serverModel();
        m_sServerName = CleanCameraText(found.serverName());
        m_sFWVersion = found.fwVersion();
        m_sHWVersion = found.hwVersion();
        m_sROMVersion = found.romVersion();
        m_sLocation = CleanCameraText(found.serverLocation());
        m_sUserame = add->m_sUserame;
        m_sPassword = add->m_sPassword;
        m_bPT = add->m_bPT;
        windows().Unload(kAddCamWindowName);
        m_bCancel = false;
        hide();
    }
    windows().Unload(kAddCamWindowName);
}

// ---------------------------------------------------------------- address change

namespace {
constexpr int kChangeWaitMs = 3000;
constexpr int kChangeExWaitMs = 1000;
constexpr int kModeStored = 0;
// Bits of the network flag word.
constexpr quint8 kFlagManual = 0;
constexpr quint8 kFlagDhcp = 1;
constexpr quint8 kFlagBit8 = 8;
constexpr quint8 kFlagBit9 = 9;
constexpr quint8 kFlagDhcp2 = 10;
constexpr quint8 kFlagBit11 = 11;
}  // namespace

Task<bool> frmBrowse::CheckAdministrator(int mode, QString id, QString password, QString address,
                                         QString mac)
{
    auto* check = windows().Get<frmCheckPassword>(kCheckPasswordWindowName);
    bool passed = false;
    if (check) {
        check->SetCamera(m_loginCamera);
        check->m_lMode = mode;
        check->AdminID = id;
        check->Password = password;
        check->m_sIPAddress = address;
        check->m_sMACAddress = mac;
        co_await ShowUntilHidden(check, this);
        check = windows().IfLoaded<frmCheckPassword>(kCheckPasswordWindowName);
        passed = check && !check->Cancel;
    }
    windows().Unload(kCheckPasswordWindowName);
    co_return passed;
}

void frmBrowse::cmdChangeIPAddress_Click()
{
    if (m_bBusy || m_bChanging)
        return;  // one change at a time
    QTreeWidgetItem* row = ChosenRow();
    if (!row)
        return;  // no row chosen: the button is greyed
    const QVariant entryData = row->data(0, kEntryRole);
    const int entry =
        entryData.isValid() ? entryData.toInt() : ListViewSearch->indexOfTopLevelItem(row);
    if (entry < 0)
        return;
    const QString oldAddress = row->text(1);
    const QString macDisplay = row->text(2);
    m_loginCamera = LoginCameraText(row->text(0), oldAddress);
    m_changingName = row->text(0);
    ImageServer& s = *m_server;
    s.selectServer(entry);
    s.setIPAddress(oldAddress);
    m_changingMac = s.serverMacAddress();
    s.setMacAddress(m_changingMac);
    const int protocol = s.serverProtocol();
    if (protocol != kProtocolServer && protocol != kProtocolServer80 && protocol != kProtocolViewer
        && protocol != kProtocolWebStream)
        return;
    m_procedures.Start(ChangeAddress(protocol, entry, oldAddress, macDisplay),
                       QStringLiteral("cmdChangeIPAddress_Click"), ReportFailure());
}

Task<void> frmBrowse::ChangeAddress(int protocol, int entry, QString oldAddress, QString macDisplay)
{
    Working working(this);
    switch (protocol) {
    case kProtocolServer:
    case kProtocolServer80:
        co_await ChangeAddressByAdmin(entry, oldAddress, macDisplay);
        break;
    case kProtocolViewer:
        co_await ChangeAddressByLogin(oldAddress, macDisplay);
        break;
    default:
        co_await ChangeAddressByAccount(oldAddress, macDisplay);
        break;
    }
    working.end.Ended();
}

void frmBrowse::KeepNewAddress(const QString& mac, const QString& oldAddress,
                               const QString& newAddress)
{
    if (newAddress.isEmpty() || newAddress == oldAddress)
        return;  // DHCP chooses: known when the camera answers from there
    bool changed = false;
    for (int n = 1; n <= kSlotCount; ++n) {
        CamInfo& cam = gCam[static_cast<size_t>(n)];
        if (!cam.Assign || cam.IPAddress != oldAddress
            || (!cam.MacAddress.isEmpty() && cam.MacAddress != mac))
            continue;
        cam.IPAddress = newAddress;
        changed = true;
    }
    if (changed)
        SaveSettingsOrWarn(SaveRequest::Program);
}

void frmBrowse::ExpectMove(const QString& oldAddress, const QString& newAddress)
{
    m_move = AddressMove{m_changingMac,
                         m_changingName,
                         oldAddress.trimmed(),
                         newAddress.trimmed(),
                         kMoveSearches,
                         {},
                         {}};
}

void frmBrowse::MoveAnswered(const QString& address)
{
    AddressMove& move = *m_move;
    const auto note = [](QStringList& list, const QString& a) {
        if (!list.contains(a))
            list << a;
    };
    if (!move.newAddress.isEmpty()) {
        // The operator gave the address: the camera that answers there is the
        // one that moved. Another device answering with the same MAC address
        // elsewhere (a copied MAC) is another camera, however soon it answers.
        if (address == move.newAddress)
            FollowMove(address);
        else
            note(move.others, address);
        return;
    }
    // DHCP chose the address: an answer from the camera's MAC address where
    // another slot's camera is, is that camera; any other is a candidate,
    // taken at the end of the pass when it is the only one.
    for (int n = 1; n <= kSlotCount; ++n) {
        const CamInfo& cam = gCam[static_cast<size_t>(n)];
        if (cam.Assign && cam.IPAddress == address) {
            note(move.others, address);
            return;
        }
    }
    note(move.candidates, address);
}

void frmBrowse::DecideDhcpMove()
{
    const AddressMove move = *m_move;
    if (move.candidates.size() == 1) {
        FollowMove(move.candidates.front());
        return;
    }
    // Two devices answer with the camera's MAC address from addresses no slot
    // holds: which one is the camera cannot be told, so neither is taken.
    m_move.reset();
    SayMoveNotFollowed(move, m_sMoveUnsure.arg(MoveCameraName(move), move.candidates.join(u", "),
                                               move.oldAddress));
}

QString frmBrowse::MoveCameraName(const AddressMove& move)
{
    return move.name.isEmpty() ? FormatMacAddress(move.mac) : move.name;
}

void frmBrowse::SayMoveNotFollowed(const AddressMove& move, const QString& text)
{
    if (auto* engine = windows().IfLoaded<frmMain>(kEngineWindowName)) {
        for (int n = 1; n <= kSlotCount; ++n) {
            const CamInfo& cam = gCam[static_cast<size_t>(n)];
            if (cam.Assign && HeldMovingCamera(cam, move)
                && (cam.MacAddress.isEmpty() || cam.MacAddress == move.mac))
                engine->AddEvent(n, text);
        }
    }
    ui().ShowBox(text, MsgIcon::Warning, gAppTitle);
}

bool frmBrowse::HeldMovingCamera(const CamInfo& cam, const AddressMove& move)
{
    return cam.IPAddress == move.oldAddress
           || (!move.newAddress.isEmpty() && cam.IPAddress == move.newAddress);
}

void frmBrowse::FollowMove(const QString& address)
{
    const AddressMove move = *m_move;
    m_move.reset();
    if (address.isEmpty() || address == move.oldAddress)
        return;
    auto* engine = windows().IfLoaded<frmMain>(kEngineWindowName);
    bool changed = false;
    for (int n = 1; n <= kSlotCount; ++n) {
        CamInfo& cam = gCam[static_cast<size_t>(n)];
        // The slot that held the camera; it may carry the typed address
        // already (KeepNewAddress).
        if (!cam.Assign || !HeldMovingCamera(cam, move))
            continue;
        // The slot's camera by its MAC address; a slot that never learnt it
        // goes by the address alone.
        if (!cam.MacAddress.isEmpty() && cam.MacAddress != move.mac)
            continue;
        cam.IPAddress = address;
        changed = true;
        if (!engine)
            continue;
        const RecordingHold hold = HoldRecording(cam);
        if (hold.running)
            engine->CamStop(n);
        engine->PutSettingToCam(n);
        if (hold.running)
            engine->CamStart(n);
        // The camera answered there: the slot records at the new address as it
        // did at the old one, before anything is said.
        engine->ResumeAfterMaintenance(n, hold, frmMain::CameraAfter::Answered);
    }
    if (!changed)
        return;
    SaveSettingsOrWarn(SaveRequest::Program);
    if (engine)
        engine->RefreshStatus();
}

void frmBrowse::GiveUpMove()
{
    const AddressMove move = *m_move;
    m_move.reset();
    // Only another camera answered with the MAC address: it is not taken, and
    // the operator is told why the slot stays where it is.
    if (!move.others.isEmpty()) {
        const QString others = move.others.join(u", ");
        SayMoveNotFollowed(move,
                           move.newAddress.isEmpty()
                               ? m_sMoveUnsure.arg(MoveCameraName(move), others, move.oldAddress)
                               : m_sMoveKept.arg(MoveCameraName(move), move.newAddress, others));
    }
    auto* engine = windows().IfLoaded<frmMain>(kEngineWindowName);
    if (!engine)
        return;
    for (int n = 1; n <= kSlotCount; ++n) {
        const CamInfo& cam = gCam[static_cast<size_t>(n)];
        if (!cam.Assign || !HeldMovingCamera(cam, move)
            || (!cam.MacAddress.isEmpty() && cam.MacAddress != move.mac))
            continue;
        const RecordingHold hold = HoldRecording(cam);
        if (!hold.running && hold.mode == kRecordNone)
            continue;  // nothing runs or records there
        // The camera left its address and answers nowhere: the slot is away
        // and records nothing; its stream looks for the camera where the slot
        // now has it, and its mode comes back when the camera answers there.
        if (engine->Cam(n).ipAddress() != cam.IPAddress) {
            if (hold.running)
                engine->CamStop(n);
            engine->PutSettingToCam(n);
            if (hold.running)
                engine->CamStart(n);
        }
        engine->ResumeAfterMaintenance(n, hold, frmMain::CameraAfter::Away);
    }
}

namespace {

// What the camera said before the address dialog of a protocol 0/1 change.
struct AdminAnswers {
    QString mac;
    int login = 0;
    AdminPair pair;       // after an accepted log-in
    int adminState = 0;   // else
    int adminAnswer = 0;  // to an empty pair, when its administrator is set
};

// What it said of its network, for the address dialog.
struct NetworkAnswers {
    QString mask;
    QString gateway;
    qint16 flags = 0;
};

// What a protocol 0/1 camera says before its address dialog.
Task<AdminAnswers> AskAdministrator(ImageServer& s, int entry, QString oldAddress)
{
    AdminAnswers answers;
    const BusyPointer busy;
    s.selectServer(entry);
    s.setIPAddress(oldAddress);
    answers.mac = s.serverMacAddress();
    s.setMacAddress(answers.mac);
    s.setProtocol(kProtocolServer);
    s.setPort(kDefaultCamPort);
    answers.login = co_await s.loginTest(0);
    if (ImageServer::IsTrue(answers.login)) {
        answers.pair = co_await ReadAdminPair(s);
        co_return answers;
    }
    s.setIPAddress(oldAddress);
    s.setPort(kDefaultCamPort);
    s.setProtocol(kProtocolServer);
    s.setMacAddress(answers.mac);
    answers.adminState = co_await s.adminState();
    if (answers.adminState == ImageServer::kAdminSet) {
        s.setUserName(QString());
        s.setPassword(QString());
        answers.adminAnswer = co_await s.checkAdmin(QString(), QString());
    }
    co_return answers;
}

}  // namespace

Task<void> frmBrowse::ChangeAddressByAdmin(int entry, QString oldAddress, QString macDisplay)
{
    const AdminAnswers answers = co_await AskAdministrator(*m_server, entry, oldAddress);
    const QString mac = answers.mac;
    ImageServer& s = *m_server;

    AddressDialog holder;
    auto* dialog = holder.Load<frmChangeIPAddress>(oldAddress, macDisplay);
    if (!dialog)
        co_return;
    bool dhcpAllowed = false;
    qint16 flags = 0;
    if (ImageServer::IsTrue(answers.login)) {
        const AdminPair& pair = answers.pair;
        if (pair.state == AdminAccount::Readable) {
            if (!co_await CheckAdministrator(kModeStored, pair.id, pair.password, oldAddress, mac))
                co_return;
            // The pair proves the change to the camera.
            s.setUserName(pair.id);
            s.setPassword(pair.password);
        } else if (pair.state == AdminAccount::Unreadable) {
            if (!co_await CheckAdministrator(kCheckOnCamera, {}, {}, oldAddress, mac))
                co_return;
        }
        NetworkAnswers network;
        {
            const BusyPointer busy;
            network.mask = co_await s.getConfigItem(kConfigSubnetMask);
            network.gateway = co_await s.getConfigItem(kConfigGateway);
            network.flags = static_cast<qint16>(
                static_cast<quint16>(co_await s.getConfigWord(ImageServer::kNetworkFlagsWord)));
        }
        dialog = windows().IfLoaded<frmChangeIPAddress>(kChangeIPAddressWindowName);
        if (!dialog)
            co_return;
        dialog->m_sSubnetMask = network.mask;
        dialog->m_sDefaultGateway = network.gateway;
        flags = network.flags;
        dialog->optDHCP->setVisible(true);
        dialog->optInputIP->setVisible(true);
        const bool dhcpNow = BitTestInteger(flags, kFlagDhcp) && BitTestInteger(flags, kFlagDhcp2);
        (dhcpNow ? dialog->optDHCP : dialog->optInputIP)->setChecked(true);
        dialog->OptionClicked();
        dhcpAllowed = true;
    } else {
        if (answers.adminState == ImageServer::kAdminSet) {
            if (answers.adminAnswer == ImageServer::kAdminNeeded
                && !co_await CheckAdministrator(kCheckOnCamera, {}, {}, oldAddress, mac))
                co_return;
        } else if (answers.adminState != ImageServer::kAdminNone) {
            ui().ShowBox(m_sMsg[3], MsgIcon::Critical, gAppTitle);
            co_return;
        }
        s.selectServer(entry);
        dialog = windows().IfLoaded<frmChangeIPAddress>(kChangeIPAddressWindowName);
        if (!dialog)
            co_return;
        dialog->m_sSubnetMask = s.serverSubnetMask();
        dialog->m_sDefaultGateway = s.serverGateway();
        dialog->SetManualAddressOnly();
    }

    dialog = co_await AskAddress(dialog, this);
    if (!dialog)
        co_return;
    // A camera that takes its address from DHCP is looked for everywhere.
    const bool dhcp = dhcpAllowed && dialog->optDHCP->isChecked();
    const QString typed = dialog->m_sIPAddress;
    const QString mask = dialog->m_sSubnetMask;
    const QString gateway = dialog->m_sDefaultGateway;
    SetBtnEnabled(false);
    m_lCamCount = 0;
    ListViewSearch->clear();
    SetHourglass(true);
    m_bBusy = true;
    m_bSearchComplete = false;
    if (dhcp) {
        BitClearInteger(flags, kFlagManual);
        BitSetInteger(flags, kFlagDhcp);
        BitClearInteger(flags, kFlagBit8);
        BitClearInteger(flags, kFlagBit9);
        BitSetInteger(flags, kFlagDhcp2);
        BitClearInteger(flags, kFlagBit11);
    }
    int result = 0;
    if (!dhcp) {
        result = co_await s.setNetwork(typed, mask, gateway);
    } else {
        s.setConfigWord(ImageServer::kNetworkFlagsWord, static_cast<quint16>(flags));
        result = co_await s.saveConfig(1, 0);
    }
    // The camera takes the new settings.
    co_await ui().Delay(kChangeWaitMs);
    const bool taken = ImageServer::IsTrue(result);
    const QString target = dhcp ? QString() : typed;
    co_await ApplyAndKeep(taken, oldAddress, target);
    if (taken) {
        ExpectMove(oldAddress, target);
        s.setIPAddress(typed);
        s.searchServer(kSearchNew, target);
    } else {
        ui().ShowBox(m_sMsg[1], MsgIcon::Critical, gAppTitle);
        Idle();
    }
}

Task<void> frmBrowse::ApplyAndKeep(bool taken, QString oldAddress, QString newAddress)
{
    // Once the camera was told, main.ini follows, also when the procedure is
    // cancelled while the camera applies the settings.
    struct Keep {
        frmBrowse* browse;
        bool taken;
        QString mac;
        QString oldAddress;
        QString newAddress;
        ~Keep()
        {
            if (taken)
                browse->KeepNewAddress(mac, oldAddress, newAddress);
        }
    };
    const Keep keep{this, taken, m_changingMac, oldAddress, newAddress};
    co_await m_server->applyNetwork();
}

Task<void> frmBrowse::ChangeAddressByLogin(QString oldAddress, QString macDisplay)
{
    ImageServer& s = *m_server;
    const QString text = s.getLoginContextText(s.loginContext());
    std::function<Task<bool>(LoginEntry)> accepted = [this, text](LoginEntry entry) {
        return LoginAccepted(text, std::move(entry));
    };
    const std::optional<LoginEntry> account = co_await LogInUntilAccepted(std::move(accepted));
    if (!account)
        co_return;
    AddressDialog holder;
    auto* dialog = holder.LoadWithEntry(oldAddress, macDisplay, s);
    if (!dialog)
        co_return;
    dialog->optDHCP->setVisible(true);
    dialog->optInputIP->setVisible(true);
    dialog = co_await AskAddress(dialog, this);
    if (!dialog)
        co_return;
    SetHourglass(true);
    repaint();
    const bool dhcp = dialog->optDHCP->isChecked();
    const QString typed = dialog->m_sIPAddress;
    const QString target = dhcp ? QString() : typed;
    // The camera moves when it takes the settings, and main.ini follows at once.
    const QString mask = dialog->m_sSubnetMask;
    const QString gateway = dialog->m_sDefaultGateway;
    s.useLoginContext(0, text);
    const bool taken =
        ImageServer::IsTrue(co_await s.setNetworkEx(typed, mask, gateway, dhcp ? 2 : 1));
    if (taken)
        KeepNewAddress(m_changingMac, oldAddress, target);
    windows().Unload(kChangeIPAddressWindowName);
    co_await ui().Delay(kChangeExWaitMs);
    SearchAfterChange(taken, oldAddress, target);
}

namespace {

// What a protocol 4 camera says of its administrator.
struct AccountAnswers {
    QString id;
    QString password;
    bool askCamera = false;  // a pair it does not let us read: checked by the camera
};

}  // namespace

Task<void> frmBrowse::ChangeAddressByAccount(QString oldAddress, QString macDisplay)
{
    ImageServer& s = *m_server;
    s.setProtocol(kProtocolWebStream);
    s.setPort(s.serverWebPort());
    AccountAnswers admin;
    {
        const BusyPointer busy;
        admin.id = co_await s.getAdminAccount(0);
        admin.password = co_await s.getAdminAccount(1);
        admin.askCamera = admin.id.isEmpty() && admin.password.isEmpty()
                          && co_await s.adminState() != ImageServer::kAdminNone;
    }
    std::function<Task<bool>(LoginEntry)> accepted = [this, admin](LoginEntry entry) {
        return AccountAccepted(admin.askCamera, admin.id, admin.password, std::move(entry));
    };
    const std::optional<LoginEntry> account = co_await LogInUntilAccepted(std::move(accepted));
    if (!account)
        co_return;
    s.setUserName(account->user);
    s.setPassword(account->password);
    AddressDialog holder;
    auto* dialog = holder.LoadWithEntry(oldAddress, macDisplay, s);
    if (!dialog)
        co_return;
    dialog->SetManualAddressOnly();
    dialog = co_await AskAddress(dialog, this);
    if (!dialog)
        co_return;
    SetHourglass(true);
    repaint();
    const QString typed = dialog->m_sIPAddress;
    const QString mask = dialog->m_sSubnetMask;
    const QString gateway = dialog->m_sDefaultGateway;
    const int result = co_await s.setNetwork(typed, mask, gateway);
    windows().Unload(kChangeIPAddressWindowName);
    // The camera takes the new settings.
    co_await ui().Delay(kChangeWaitMs);
    const bool taken = ImageServer::IsTrue(result);
    co_await ApplyAndKeep(taken, oldAddress, typed);
    SearchAfterChange(taken, oldAddress, typed);
}

Task<bool> frmBrowse::LoginAccepted(QString contextText, LoginEntry entry)
{
    const BusyPointer busy;
    m_server->useLoginContext(0, contextText);
    co_return ImageServer::IsTrue(co_await m_server->login(entry.user, entry.password));
}

Task<bool> frmBrowse::AccountAccepted(bool askCamera, QString id, QString password,
                                      LoginEntry entry)
{
    if (!askCamera)
        co_return entry.user == id&& entry.password == password;
    const BusyPointer busy;
    co_return co_await m_server->checkAdmin(entry.user, entry.password)
        == ImageServer::kAdminAccepted;
}

Task<std::optional<LoginEntry>>
frmBrowse::LogInUntilAccepted(std::function<Task<bool>(LoginEntry)> accepted)
{
    for (;;) {
        std::optional<LoginEntry> entry =
            co_await AskForLogin(this, AfterLogin::Unload, m_loginCamera);
        if (!entry)
            co_return entry;
        if (co_await accepted(*entry))
            co_return entry;
        co_await ui().Ask(m_sMsg[4], MsgButtons::OK, MsgIcon::Warning, gAppTitle, this);
    }
}

void frmBrowse::SearchAfterChange(bool taken, const QString& oldAddress, const QString& newAddress)
{
    SetHourglass(false);
    if (!taken)
        ui().ShowBox(m_sMsg[1], MsgIcon::Critical, gAppTitle);
    else
        ExpectMove(oldAddress, newAddress);
    cmdSearch_Click();
}
