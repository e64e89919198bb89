/*
 * Lets the operator choose DHCP or type an IP address, subnet mask and default gateway for a
 * camera, and checks the typed values before taking them. The caller fills m_sIPAddress,
 * m_sSubnetMask and m_sDefaultGateway, and showEvent copies them into the boxes. cmdOK_Click
 * checks each box with Valid. When the address differs from the one shown at the start,
 * AcceptUnusedAddress probes it through AddressAnswers before Accept copies the boxes back and
 * hides the dialog. While a probe runs, m_bProbing holds off OK, Cancel and closing.
 */
#include "discovery/frm_change_ip_address.h"

#include "discovery/frm_browse.h"
#include "discovery/web_post.h"
#include "foundation/helpers.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {
// The ports the in-use probe connects to: the web port, asked twice, then
// the port the cameras serve their protocol on, so that a camera (or another
// device) that answers only there is found as well.
constexpr int kProbePorts[] = {80, 80, kDefaultCamPort};
// Four dot-separated groups of one to three digits, where a three-digit group must start with 1 or
// 2, or else the empty text; the 0 to 255 range of each group is left to CheckIPFormat.
const QString kAddressPattern = QStringLiteral(
    "([1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}|^$)");
}  // namespace

frmChangeIPAddress::frmChangeIPAddress(QWidget* parent) : OkCancelDialog(parent)
{
    setWindowTitle(QStringLiteral("Change IP Address"));
    setFixedSize(330, 206);

    optInputIP = new QRadioButton(QStringLiteral("Input IP by manual"), this);
    optInputIP->setObjectName(QStringLiteral("optInputIP"));
    optInputIP->setGeometry(14, 10, 300, 22);
    optDHCP = new QRadioButton(QStringLiteral("DHCP"), this);
    optDHCP->setObjectName(QStringLiteral("optDHCP"));
    optDHCP->setGeometry(14, 34, 300, 22);

    // Builds a label and its box at height y and makes the box the label's buddy, so the label's &
    // mnemonic moves focus to the box; the reference parameters hand the new widgets back to the
    // members.
    const auto row = [this](const char* name, const char* label, int y, QLabel*& l,
                            QLineEdit*& box) {
        l = new QLabel(QString::fromUtf8(label), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(30, y + 2, 120, 22);
        box = new QLineEdit(this);
        box->setGeometry(156, y, 158, 24);
        l->setBuddy(box);
    };
    row("lblIPAddress", "&IP Address:", 66, lblIPAddress, txtIPAddress);
    row("lblSubnetMask", "&Subnet Mask:", 98, lblSubnetMask, txtSubnetMask);
    row("lblDefaultGateway", "&Default Gateway:", 130, lblDefaultGateway, txtDefaultGateway);
    // Starting texts only: showEvent replaces all three boxes with the caller's m_s fields each
    // time the dialog is shown.
    txtSubnetMask->setText(QStringLiteral("255.255.255.0"));
    txtDefaultGateway->setText(QStringLiteral("192.168.0.1"));

    MakeOkCancel();
    PlaceOkCancel(122, 168);

    connect(optInputIP, &QRadioButton::clicked, this,
            [this] { Guard("optInputIP_Click", [this] { OptionClicked(); }); });
    connect(optDHCP, &QRadioButton::clicked, this,
            [this] { Guard("optDHCP_Click", [this] { OptionClicked(); }); });
}

void frmChangeIPAddress::Form_Load()
{
    SetFormFont();
    LoadLanguage();
    // setChecked does not emit clicked, so OptionClicked is called by hand to set which boxes are
    // enabled.
    optInputIP->setChecked(true);
    OptionClicked();
}

void frmChangeIPAddress::SetFormFont()
{
    ApplyLanguageFont({lblIPAddress, lblSubnetMask, lblDefaultGateway, txtIPAddress, txtSubnetMask,
                       txtDefaultGateway, cmdOK, cmdCancel, optInputIP, optDHCP});
}

bool frmChangeIPAddress::LoadLanguage()
{
    // The window's texts fill m_sMsg from index 1 on; index 0 stays unused, so message number 0 in
    // Valid can mean no problem.
    return LoadTexts(kChangeIPAddressWindowName,
                     {lblIPAddress, lblSubnetMask, lblDefaultGateway, optInputIP, optDHCP, cmdOK,
                      cmdCancel},
                     std::span(m_sMsg).subspan(1))
        .has_value();
}

void frmChangeIPAddress::SetManualAddressOnly()
{
    // With both choices hidden, DHCP cannot be picked; OptionClicked is called because setChecked
    // emits no clicked.
    optInputIP->setChecked(true);
    optInputIP->hide();
    optDHCP->hide();
    OptionClicked();
}

void frmChangeIPAddress::showEvent(QShowEvent* event)
{
    // The caller's values, every time the dialog is shown (not on every
    // activation: a message box closing must not wipe the operator's edits).
    txtIPAddress->setText(m_sIPAddress);
    txtSubnetMask->setText(m_sSubnetMask);
    txtDefaultGateway->setText(m_sDefaultGateway);
    // Trimmed the same way as the box in cmdOK_Click, so an address left unchanged compares equal
    // and skips the probe.
    m_sCallerAddress = m_sIPAddress.trimmed();
    DialogBase::showEvent(event);
}

void frmChangeIPAddress::OptionClicked()
{
    const bool manual = optInputIP->isChecked();
    txtIPAddress->setEnabled(manual);
    txtSubnetMask->setEnabled(manual);
    txtDefaultGateway->setEnabled(manual);
}

bool frmChangeIPAddress::CheckIPFormat(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Each piece as the program reads a number (0 when it starts with none);
    // how many pieces there are is the pattern's matter.
    for (const QString& piece : text.split(QLatin1Char('.'))) {
        const int value = LeadingNumber(piece);
        if (value < 0 || value > 255)
            return false;
    }
    return true;
}

bool frmChangeIPAddress::Valid(QLineEdit* box, int emptyMessage, int formatMessage)
{
    const QString text = box->text().trimmed();
    // 0 means no problem; any other value is an index into m_sMsg. Example: an empty IP box gives
    // 1, and a piece above 255 in it gives 2.
    int message = 0;
    if (text.isEmpty())
        message = emptyMessage;
    else if (!IsPatternMatch(text, kAddressPattern) || !CheckIPFormat(text))
        message = formatMessage;
    if (message == 0)
        return true;
    Message(m_sMsg[static_cast<size_t>(message)], MsgIcon::Warning);
    FocusAndSelect(box);
    return false;
}

Task<bool> frmChangeIPAddress::AddressAnswers(QString address)
{
    std::unique_ptr<ImageServer> own;
    // A server of its own is made only when no probe is set and the search window is not loaded at
    // the start; otherwise the search window's server is looked up again for each port.
    if (!probe && !windows().IfLoaded<frmBrowse>(kBrowseWindowName))
        own = discoveryControls().imageServer();
    for (const int port : kProbePorts) {
        int answer = 0;
        if (probe) {
            answer = co_await probe(address, port);
        } else if (own) {
            answer = co_await own->probeAddress(address, port);
        } else if (auto* browse = windows().IfLoaded<frmBrowse>(kBrowseWindowName)) {
            // Found again at each port: the search window may go meanwhile.
            answer = co_await browse->ImageServer1().probeAddress(address, port);
        } else {
            // Neither a probe nor a server is left, because the search window went while waiting,
            // so the address counts as not answering.
            co_return false;
        }
        if (ImageServer::IsTrue(answer))
            co_return true;
    }
    co_return false;
}

void frmChangeIPAddress::cmdOK_Click()
{
    // A click during a probe is ignored, so a second AcceptUnusedAddress cannot start.
    if (m_bProbing)
        return;
    m_bCancel = false;
    if (optInputIP->isChecked()) {
        // Boxes are checked top to bottom, and the first failure stops the rest, using the message
        // pairs 1/2, 3/4 and 5/6 for empty and malformed.
        if (!Valid(txtIPAddress, 1, 2) || !Valid(txtSubnetMask, 3, 4)
            || !Valid(txtDefaultGateway, 5, 6))
            return;
        const QString address = txtIPAddress->text().trimmed();
        // The camera answers at its own address: keeping it (to change only
        // the mask or the gateway) is no conflict.
        if (address != m_sCallerAddress) {
            // The probe runs as a procedure of the dialog: this click returns at once, and either
            // Accept or the in-use message comes when the probe ends.
            m_procedures.Start(AcceptUnusedAddress(address), QStringLiteral("cmdOK_Click"),
                               ReportFailure());
            return;
        }
    }
    // DHCP, or an unchanged address, is accepted without any probe.
    Accept();
}

Task<void> frmChangeIPAddress::AcceptUnusedAddress(QString address)
{
    // OK, Cancel and the close are refused while the address is probed; they
    // work again at its end or when it is cancelled.
    struct Probing {
        frmChangeIPAddress* dialog;
        explicit Probing(frmChangeIPAddress* d) : dialog(d) { Set(true); }
        Probing(const Probing&) = delete;
        Probing& operator=(const Probing&) = delete;
        ~Probing() { Set(false); }
        void Set(bool on)
        {
            dialog->m_bProbing = on;
            dialog->cmdOK->setEnabled(!on);
            dialog->cmdCancel->setEnabled(!on);
            dialog->SetHourglass(on);
        }
    };
    bool taken = false;
    {
        // The inner scope ends the Probing guard before the message box or Accept, so the buttons
        // work again and hide is not refused; if the task is cancelled while waiting, the
        // destructor still resets them.
        const Probing probing(this);
        taken = co_await AddressAnswers(address);
    }
    if (taken) {
        Message(m_sMsg[7], MsgIcon::Warning);
        FocusAndSelect(txtIPAddress);
        co_return;
    }
    Accept();
}

void frmChangeIPAddress::Accept()
{
    // With DHCP the m_s fields keep the caller's values.
    if (optInputIP->isChecked()) {
        m_sIPAddress = txtIPAddress->text().trimmed();
        m_sSubnetMask = txtSubnetMask->text().trimmed();
        m_sDefaultGateway = txtDefaultGateway->text().trimmed();
    }
    // The caller's redraw is used when set; without one, the search window's list is repainted if
    // that window is loaded.
    if (redrawCaller)
        redrawCaller();
    else if (auto* browse = windows().IfLoaded<frmBrowse>(kBrowseWindowName))
        browse->ListViewSearch->viewport()->update();
    m_bCancel = false;
    hide();
}

void frmChangeIPAddress::cmdCancel_Click()
{
    // The m_s fields are left untouched, so the caller gets back its own values.
    m_bCancel = true;
    hide();
}
