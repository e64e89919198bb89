// The network address dialog driven as an operator would: every way OK refuses
// an entry (its message, the box it selects, what is probed), what an accepted
// entry hands back, DHCP, and the address reading on its own.
#include "discovery/frm_browse.h"
#include "discovery/frm_change_ip_address.h"
#include "discovery_fixture.h"
#include "platform/awaitables.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>

namespace {

// Names the edit box a refused entry is expected to leave focused with its text selected; None
// marks the accepted cases, where no box is checked.
enum class Box { None, Address, Mask, Gateway };

// Each test gets a fresh fixture, so the browse window and its fake image server are set up anew
// for every TEST_F, though not for each row of a case table.
class AddressDialog : public DiscoveryFixture {
protected:
    // The search window is open, as whenever the dialog is used: its image
    // server answers the in-use probe.
    AddressDialog() : browse(*windows().Get<frmBrowse>(kBrowseWindowName)) {}

    // The cast relies on the fixture having put a FakeImageServer behind the browse window, so
    // tests can script the answers to the in-use probe and count its calls.
    FakeImageServer& Probe() { return static_cast<FakeImageServer&>(browse.ImageServer1()); }

    // A fresh dialog holding the caller's values of a camera at 192.168.0.20.
    frmChangeIPAddress& Load()
    {
        // Unloading first gives each call a new dialog, so typed text, the DHCP choice and
        // m_bCancel from an earlier row cannot leak into the next.
        windows().Unload(kChangeIPAddressWindowName);
        auto& d = *windows().Get<frmChangeIPAddress>(kChangeIPAddressWindowName);
        // These four caller values are what the dialog must hand back unchanged when an entry is
        // refused or DHCP is chosen.
        d.m_sMACAddress = QStringLiteral("0.17.34.51.68.85");
        d.m_sIPAddress = kOwnAddress;
        d.m_sSubnetMask = QStringLiteral("255.255.255.0");
        d.m_sDefaultGateway = QStringLiteral("192.168.0.1");
        return d;
    }
    // Box::None yields nullptr, so the focus-and-selection check in the case loop is skipped for
    // accepted rows.
    static QLineEdit* BoxOf(frmChangeIPAddress& d, Box box)
    {
        switch (box) {
        case Box::Address:
            return d.txtIPAddress;
        case Box::Mask:
            return d.txtSubnetMask;
        case Box::Gateway:
            return d.txtDefaultGateway;
        case Box::None:
            break;
        }
        return nullptr;
    }
    // Looks up message n in the shipped captions under section frmChangeIPAddress, for example
    // Msg(5) reads key Message5; 0 means no message and gives an empty string.
    static QString Msg(int n)
    {
        return n == 0 ? QString()
                      : ShippedCaption(QStringLiteral("frmChangeIPAddress"),
                                       QStringLiteral("Message%1").arg(n));
    }

    // The camera's current address; a row typing it again expects no probe, since the camera
    // itself would answer.
    static inline const QString kOwnAddress = QStringLiteral("192.168.0.20");
    frmBrowse& browse;
};

TEST_F(AddressDialog, OKRefusesEachBadEntryWithItsMessageAndSelectsItsBox)
{
    struct Fields {
        QString address, mask, gateway;
    };
    struct Case {
        const char* name;
        bool dhcp;
        Fields typed;
        std::deque<int> probes;  // what the network answers, in turn
        int message;             // 0: accepted
        Box selected;
        // At most 3: two tries on port 80, then one on the cameras' port.
        int probed;         // probes made
        Fields handedBack;  // a refusal keeps the caller's
    };
    const QString mask = QStringLiteral("255.255.255.0");
    const QString gateway = QStringLiteral("192.168.0.1");
    const QString fresh = QStringLiteral("192.168.0.30");
    const Fields kept{kOwnAddress, mask, gateway};
    // Rows follow the dialog's order of checks: address empty 1, address shape 2, mask empty 3,
    // mask shape 4, gateway empty 5, gateway shape 6, something in use 7; e.g. the row with
    // address "x" and both other boxes empty still gets 2, because the address is judged first.
    const Case cases[] = {
        {"an empty address", false, {{}, mask, gateway}, {}, 1, Box::Address, 0, kept},
        {"an address of blanks is empty",
         false,
         {QStringLiteral("   "), mask, gateway},
         {},
         1,
         Box::Address,
         0,
         kept},
        {"three parts",
         false,
         {QStringLiteral("192.168.0"), mask, gateway},
         {},
         2,
         Box::Address,
         0,
         kept},
        {"a part above 255 in the pattern's shape",
         false,
         {QStringLiteral("192.168.0.256"), mask, gateway},
         {},
         2,
         Box::Address,
         0,
         kept},
        {"a name",
         false,
         {QStringLiteral("cam.local"), mask, gateway},
         {},
         2,
         Box::Address,
         0,
         kept},
        {"the address is judged before the other boxes",
         false,
         {QStringLiteral("x"), {}, {}},
         {},
         2,
         Box::Address,
         0,
         kept},
        {"an empty mask, whatever the gateway",
         false,
         {fresh, {}, QStringLiteral("bad")},
         {},
         3,
         Box::Mask,
         0,
         kept},
        {"a mask of five parts",
         false,
         {fresh, QStringLiteral("255.255.255.0.0"), gateway},
         {},
         4,
         Box::Mask,
         0,
         kept},
        {"an empty gateway", false, {fresh, mask, {}}, {}, 5, Box::Gateway, 0, kept},
        {"a gateway part above 255",
         false,
         {fresh, mask, QStringLiteral("192.168.0.999")},
         {},
         6,
         Box::Gateway,
         0,
         kept},
        {"something answers at once",
         false,
         {fresh, mask, gateway},
         {ImageServer::kTrue},
         7,
         Box::Address,
         1,
         kept},
        {"something answers only the second time",
         false,
         {fresh, mask, gateway},
         {0, ImageServer::kTrue},
         7,
         Box::Address,
         2,
         kept},
        {"something answers only on the cameras' port",
         false,
         {fresh, mask, gateway},
         {0, 0, ImageServer::kTrue},
         7,
         Box::Address,
         3,
         kept},
        {"nothing answers",
         false,
         {fresh, mask, gateway},
         {0, 0, 0},
         0,
         Box::None,
         3,
         {fresh, mask, gateway}},
        {"blanks around the values are dropped",
         false,
         {QStringLiteral("  192.168.0.30 "), QStringLiteral(" 255.255.0.0"),
          QStringLiteral("192.168.0.254  ")},
         {0, 0, 0},
         0,
         Box::None,
         3,
         {fresh, QStringLiteral("255.255.0.0"), QStringLiteral("192.168.0.254")}},
        {"the camera's own address is not probed",
         false,
         {kOwnAddress, QStringLiteral("255.255.0.0"), gateway},
         {ImageServer::kTrue, ImageServer::kTrue},
         0,
         Box::None,
         0,
         {kOwnAddress, QStringLiteral("255.255.0.0"), gateway}},
        {"DHCP tests nothing and keeps the caller's values",
         true,
         {{}, QStringLiteral("bad"), {}},
         {ImageServer::kTrue},
         0,
         Box::None,
         0,
         kept},
    };
    for (const Case& c : cases) {
        // Labels any failure below with the row's name, since all rows share one test.
        SCOPED_TRACE(c.name);
        // The fake UI and the fake probe outlive Load(), so their records and scripted answers
        // must be reset for each row.
        fakeUi.messages.clear();
        Probe().calls.clear();
        // Each queued value answers one probe in turn; the first kTrue ends probing with message
        // 7, and three zeros let the entry through.
        Probe().probeAddressAnswers = c.probes;
        frmChangeIPAddress& dialog = Load();
        bool openAfterOK = false;
        bool boxSelected = false;
        ModalScript script;
        // The script runs once the modal dialog is visible, inside its event loop, and must leave
        // the dialog closed so ShowModal can return.
        script.OnVisible<frmChangeIPAddress>("the address dialog", [&](frmChangeIPAddress& d) {
            ModalScript::Type(d.txtIPAddress, c.typed.address);
            ModalScript::Type(d.txtSubnetMask, c.typed.mask);
            ModalScript::Type(d.txtDefaultGateway, c.typed.gateway);
            if (c.dhcp)
                d.optDHCP->click();
            ModalScript::Click(d.cmdOK);
            // Read right after OK: a refusal leaves the dialog shown, an acceptance has already
            // hidden it.
            openAfterOK = d.isVisible();
            if (QLineEdit* box = BoxOf(d, c.selected))
                boxSelected = box->hasFocus() && box->selectedText() == box->text();
            // Only a refused entry needs Cancel to end the modal loop, which is why refused rows
            // then expect m_bCancel set.
            if (openAfterOK)
                ModalScript::Click(d.cmdCancel);
        });
        dialog.ShowModal(nullptr);
        // Complete fails when the handler never ran, so a dialog that never showed cannot pass
        // silently.
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();

        EXPECT_EQ(dialog.optDHCP->isChecked(), c.dhcp);
        EXPECT_EQ(Probe().Count(ImageServer::Dispid::ProbeAddress), c.probed);
        // The expected port follows the count: one or two probes end on port 80, three end on
        // kDefaultCamPort.
        if (c.probed > 0) {
            // Port 80 twice, then the cameras' port.
            EXPECT_EQ(Probe().Args(ImageServer::Dispid::ProbeAddress),
                      (QVariantList{fresh, c.probed < 3 ? 80 : kDefaultCamPort}));
        }
        EXPECT_EQ(dialog.m_sIPAddress, c.handedBack.address);
        EXPECT_EQ(dialog.m_sSubnetMask, c.handedBack.mask);
        EXPECT_EQ(dialog.m_sDefaultGateway, c.handedBack.gateway);
        if (c.message != 0) {
            // Exactly one warning per refusal; a second one would mean OK went on checking after
            // the first fault.
            ASSERT_EQ(fakeUi.messages.size(), 1u);
            EXPECT_EQ(fakeUi.messages[0].text, Msg(c.message));
            EXPECT_EQ(fakeUi.messages[0].icon, MsgIcon::Warning);
            EXPECT_EQ(fakeUi.messages[0].title, gAppTitle);
            EXPECT_TRUE(openAfterOK) << "a refused entry leaves the dialog open";
            EXPECT_TRUE(boxSelected) << "the box at fault has the focus, its text selected";
            // Set by the script's Cancel, not by the refusal itself.
            EXPECT_TRUE(dialog.m_bCancel) << "left by Cancel afterwards";
        } else {
            EXPECT_TRUE(fakeUi.messages.empty());
            EXPECT_FALSE(openAfterOK);
            EXPECT_FALSE(dialog.m_bCancel);
        }
    }
}

// After one refusal, the second OK with the gateway filled in is accepted without the address
// being typed again.
TEST_F(AddressDialog, ARefusedEntryKeepsTheOperatorsEditsForTheNextTry)
{
    frmChangeIPAddress& dialog = Load();
    QString addressAfterRefusal;
    ModalScript script;
    script.OnVisible<frmChangeIPAddress>("the address dialog", [&](frmChangeIPAddress& d) {
        ModalScript::Type(d.txtIPAddress, QStringLiteral("192.168.0.31"));
        ModalScript::Type(d.txtDefaultGateway, {});
        ModalScript::Click(d.cmdOK);  // the gateway is missing
        // Read between the two OKs, so it shows the box as the refusal left it.
        addressAfterRefusal = d.txtIPAddress->text();
        ModalScript::Type(d.txtDefaultGateway, QStringLiteral("192.168.0.2"));
        ModalScript::Click(d.cmdOK);
    });
    dialog.ShowModal(nullptr);
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    // The refusal produced only the gateway message, and the accepted retry added none.
    EXPECT_EQ(fakeUi.MessageTexts(), QStringList{Msg(5)});
    EXPECT_EQ(addressAfterRefusal, QStringLiteral("192.168.0.31"));
    EXPECT_FALSE(dialog.m_bCancel);
    EXPECT_EQ(dialog.m_sIPAddress, QStringLiteral("192.168.0.31"));
    EXPECT_EQ(dialog.m_sDefaultGateway, QStringLiteral("192.168.0.2"));
}

// CheckIPFormat is static and judges only each dot-separated part's numeric value as read: signs,
// exponents and &H hexadecimal count, blanks around a part are ignored, and the number of parts is
// left to the shape pattern.
TEST_F(AddressDialog, CheckIPFormatReadsEachPartAsANumberFrom0To255)
{
    struct Case {
        const char* text;
        bool want;
    };
    // The last row, 4294967296, is 2 to the 32nd; it must stay out of range rather than wrap to 0.
    const Case cases[] = {
        {"", false},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.0.256", false},
        {"1.2.3", true},          // the number of parts is the pattern's matter
        {"1..2", true},           // an empty part reads as 0
        {"a.b.c.d", true},        // so does a part without a number
        {"10.-1.0.1", false},     // a sign is read: -1 is outside
        {"10.3e2.0.1", false},    // an exponent is read: 300
        {"10.2e2.0.1", true},     // 200
        {"10.&HFF.0.1", true},    // hexadecimal: 255
        {"10.&H100.0.1", false},  // 256
        {" 10. 20.30 .40", true},
        {"4294967296.0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frmChangeIPAddress::CheckIPFormat(QString::fromLatin1(c.text)), c.want)
            << '"' << c.text << '"';
}

TEST_F(AddressDialog, WithoutItsCaptionsTheDialogShowsItsOwnTexts)
{
    // Removing the English captions file leaves LoadLanguage nothing to read.
    program.remove(QStringLiteral("lang/english.ini"));
    frmChangeIPAddress& d = Load();
    // False reports the missing captions, and the dialog keeps the texts it was built with.
    EXPECT_FALSE(d.LoadLanguage());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Change IP Address"));
    EXPECT_EQ(d.optDHCP->text(), QStringLiteral("DHCP"));
    EXPECT_EQ(d.optInputIP->text(), QStringLiteral("Input IP by manual"));
    EXPECT_EQ(d.lblIPAddress->text(), QStringLiteral("&IP Address:"));
    EXPECT_EQ(d.lblDefaultGateway->text(), QStringLiteral("&Default Gateway:"));
    // A manual address chosen at load is why the address box starts enabled.
    EXPECT_TRUE(d.optInputIP->isChecked()) << "a manual address is chosen at load";
    EXPECT_TRUE(d.txtIPAddress->isEnabled());
}

}  // namespace

namespace {

// A probe answer held until `gate` changes its name; then nothing answers.
Task<int> HeldAnswer(QObject* gate)
{
    // The task stays suspended until the gate object's name changes, which lets the test hold the
    // first probe answer for as long as it likes.
    SignalFrom released(gate, &QObject::objectNameChanged);
    co_await released;
    // 0 means nothing answered at this address and port.
    co_return 0;
}

// Completes at once with no answer, for the probes after the first.
Task<int> NoAnswer() { co_return 0; }

}  // namespace

// While the typed address is probed the dialog refuses OK, Cancel and its
// close; the answer then closes it as accepted. Unloaded meanwhile, the probe
// is cancelled with it.
TEST_F(AddressDialog, WhileTheAddressIsProbedTheDialogRefusesItsButtonsAndItsClose)
{
    // The same setup runs twice: once letting the held probe answer, once unloading the dialog
    // while it waits.
    for (const bool unloadWhileProbing : {false, true}) {
        SCOPED_TRACE(unloadWhileProbing ? "unloaded while probing" : "the probe answers");
        // A new gate for each run, so a release in one run cannot wake a task left over from the
        // other.
        QObject gate;
        int probes = 0;
        // QPointer lets the test see the dialog become null once the unload destroys it.
        QPointer<frmChangeIPAddress> dialog(&Load());
        // The first call's answer is held on the gate, and later calls answer nothing at once, so
        // three calls in all mean every port was tried.
        dialog->probe = [&](const QString&, int) {
            return ++probes == 1 ? HeldAnswer(&gate) : NoAnswer();
        };
        dialog->show();
        dialog->txtIPAddress->setText(QStringLiteral("192.168.0.31"));
        dialog->cmdOK->click();
        // OK has started probing and now waits on the held answer, so the click has returned with
        // the dialog still open.
        ASSERT_EQ(probes, 1) << "the first port waits for its answer";
        EXPECT_FALSE(dialog->cmdOK->isEnabled());
        EXPECT_FALSE(dialog->cmdCancel->isEnabled());
        // OK, Cancel and the close box pressed during the probe must all be ignored.
        dialog->cmdOK->click();
        dialog->cmdCancel->click();
        dialog->close();
        EXPECT_TRUE(dialog->isVisible()) << "Cancel and the close box are refused";
        EXPECT_EQ(probes, 1) << "a second OK starts no second probe";
        if (unloadWhileProbing) {
            windows().Unload(kChangeIPAddressWindowName);
            // Flushes deferred deletions so a dialog removed through deleteLater is destroyed
            // before the null check.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(dialog.isNull());
            // The held task went away with the dialog, so the release resumes nothing and starts
            // no further probe.
            gate.setObjectName(QStringLiteral("released"));  // wakes nothing
            EXPECT_EQ(probes, 1);
            continue;
        }
        // Releasing answers port 80 with nothing; the second and third probes then answer nothing
        // at once, and the entry is accepted.
        gate.setObjectName(QStringLiteral("released"));
        // The wake arrives through the event loop; the bound only a hang reaches.
        for (int turn = 0; turn < 1000 && dialog->isVisible(); ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(probes, 3) << "every port was probed";
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->m_bCancel);
        EXPECT_EQ(dialog->m_sIPAddress, QStringLiteral("192.168.0.31"));
        // OK is enabled again once probing ends, so a later use of the dialog is not left locked.
        EXPECT_TRUE(dialog->cmdOK->isEnabled());
        EXPECT_TRUE(fakeUi.messages.empty());
    }
}
