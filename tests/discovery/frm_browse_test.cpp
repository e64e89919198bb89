// The search window against a scripted image server: the search and its
// list, the close rules, adding a listed camera (log-in test, prompts,
// configuration answer, shared addresses) and adding one by address.
#include "discovery/frm_add_cam.h"
#include "discovery/frm_browse.h"
#include "discovery/frm_login.h"
#include "discovery_fixture.h"
#include "support/pack_cases.h"

#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>

namespace {

using Id = ImageServer::Dispid;

// Builds a search hit whose model and location are derived from its name, so the tests can tell
// decoded fields from raw ones. The listed name decodes character references while the model keeps
// them as they came. Every hit reports web port 8080.
FakeCameraIdentity Cam(const QString& name, const QString& ip, const QString& mac, int protocol = 0)
{
    FakeCameraIdentity c;
    c.name = name;
    c.ip = ip;
    c.mac = mac;
    c.protocol = protocol;
    c.model = QStringLiteral("M-") + name;
    c.location = QStringLiteral("Room ") + name;
    c.webPort = 8080;
    return c;
}

// The network address dialog as the search window sees it; what it was shown
// goes to `seen`, which outlives it.
struct ChangeIPSeen {
    // cancel and newAddress are the answer the dialog gives; shows and shown are what the search
    // window sent it.
    bool cancel = false;
    QString newAddress = QStringLiteral("127.0.0.50");
    int shows = 0;
    bool stayOpen = false;  // the operator has not answered yet
    bool manualOnly = false;
    QStringList shown;  // address, MAC, mask, gateway
};
// Registered under kChangeIPAddressWindowName by the tests that need it. It copies what the search
// window set before showing into the shared record and answers from that record.
class FakeChangeIPDialog : public QDialog, public IChangeIPAddressDialog {
public:
    explicit FakeChangeIPDialog(ChangeIPSeen& seen) : m_seen(seen) {}
    void SetManualAddressOnly() override { m_seen.manualOnly = true; }
    // The operator answers at once, as the dialog shows.
    void ShowModal(QWidget*) override { show(); }

protected:
    // The fields are copied on show because the search window fills them before showing. The
    // answer is written right after, and the hide is posted to the event loop so the caller sees
    // the dialog close after this event returns. With stayOpen the dialog stays until the test
    // hides it.
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        ++m_seen.shows;
        m_seen.shown = {m_sIPAddress, m_sMACAddress, m_sSubnetMask, m_sDefaultGateway};
        m_bCancel = m_seen.cancel;
        m_sIPAddress = m_seen.newAddress;
        if (!m_seen.stayOpen)
            QTimer::singleShot(0, this, [this] { hide(); });
    }

private:
    ChangeIPSeen& m_seen;
};

class BrowseWindow : public DiscoveryFixture {
protected:
    // server is read after Get because the window creates its fake image server while loading;
    // servers.back() is that newest one.
    frmBrowse& Load()
    {
        auto* browse = windows().Get<frmBrowse>(kBrowseWindowName);
        server = servers.back();
        return *browse;
    }
    // For example, Msg(5) is the shipped Message5 caption of frmBrowse.
    QString Msg(int n) const
    {
        return ShippedCaption(QStringLiteral("frmBrowse"), QStringLiteral("Message%1").arg(n));
    }

    // Shows the window as the panel does; `script` acts while it is open.
    void Show(frmBrowse& browse, ModalScript& script)
    {
        // The same window is shown several times in some tests, so m_bCancel is cleared first;
        // otherwise a previous cancel would be read as this showing's result.
        browse.m_bCancel = false;
        browse.ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    }
    // Idle needs m_bFirst clear as well as Busy() false. The first part keeps script steps from
    // running before the search of the first showing.
    static bool Idle(const frmBrowse& b) { return !b.m_bFirst && !b.Busy(); }
    static QStringList Row(const frmBrowse& b, int i)
    {
        const QTreeWidgetItem* item = b.ListViewSearch->topLevelItem(i);
        // A missing row gives an empty list, so value(0) on it yields an empty string instead of
        // failing.
        return item ? QStringList{item->text(0), item->text(1), item->text(2)} : QStringList{};
    }
    // Searches, chooses row `row` (0-based) and presses Add; `then` answers what follows.
    void AddRow(frmBrowse& browse, int row, const std::function<void(ModalScript&)>& then)
    {
        ModalScript script;
        script.When(
            "the search to end", [&] { return Idle(browse); },
            [&] {
                browse.ListViewSearch->setCurrentItem(browse.ListViewSearch->topLevelItem(row));
                ModalScript::Click(browse.cmdAdd);
            });
        then(script);
        script.When(
            "the window idle or hidden", [&] { return !browse.isVisible() || !browse.Busy(); },
            [&] {
                openAtEnd = browse.isVisible();
                if (openAtEnd)
                    browse.hide();
            });
        Show(browse, script);
    }

    QPointer<FakeImageServer> server;
    bool openAtEnd = false;
};

// Each case reloads the window, which searches once when first shown. A MAC text of six decimal
// fields is listed as two-digit hex pairs; for example, 0.30.140.1.2.3 becomes 00 1E 8C 01 02 03.
// Any other MAC text is listed unchanged. Names decode character references and lose decoded line
// breaks, but the name with unusable references is listed exactly as it came.
TEST_F(BrowseWindow, ListsEveryCameraFoundWithItsNameAddressAndMac)
{
    struct Case {
        const char* name;
        std::vector<FakeCameraIdentity> hits;
        std::vector<QStringList> rows;
    };
    const Case cases[] = {
        {"no camera answers", {}, {}},
        {"two cameras",
         {Cam(QStringLiteral("Door"), QStringLiteral("127.0.0.2"),
              QStringLiteral("0.30.140.1.2.3")),
          Cam(QStringLiteral("Yard"), QStringLiteral("127.0.0.3"),
              QStringLiteral("0.16.32.10.11.255"))},
         {{QStringLiteral("Door"), QStringLiteral("127.0.0.2"),
           QStringLiteral("00 1E 8C 01 02 03")},
          {QStringLiteral("Yard"), QStringLiteral("127.0.0.3"),
           QStringLiteral("00 10 20 0A 0B FF")}}},
        {"character references are decoded, broken ones and odd MAC texts are shown as they came",
         {Cam(QStringLiteral("A&#20013;B"), QStringLiteral("127.0.0.2"),
              QStringLiteral("1.2.3.4.5.6")),
          Cam(QStringLiteral("C&#12;D&#99999999;&#0000;"), QStringLiteral("127.0.0.3"),
              QStringLiteral("1.2.x.4")),
          Cam(QString(), QStringLiteral("127.0.0.4"), QString()),
          Cam(QStringLiteral("x&#0013;&#0010;y"), QStringLiteral("127.0.0.5"),
              QStringLiteral("1.2.3.4.5.7"))},
         {{QStringLiteral("A\u4E2DB"), QStringLiteral("127.0.0.2"),
           QStringLiteral("01 02 03 04 05 06")},
          {QStringLiteral("C&#12;D&#99999999;&#0000;"), QStringLiteral("127.0.0.3"),
           QStringLiteral("1.2.x.4")},
          {QString(), QStringLiteral("127.0.0.4"), QString()},
          // Decoded references bring no line breaks back.
          {QStringLiteral("xy"), QStringLiteral("127.0.0.5"),
           QStringLiteral("01 02 03 04 05 07")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows().Unload(kBrowseWindowName);
        configure = [&c](FakeImageServer& s) { s.searchHits = c.hits; };
        frmBrowse& browse = Load();
        // Port 8481 is set on the camera object while the window loads, before any search.
        EXPECT_EQ(server->Args(Id::Port), QVariantList{8481});
        ModalScript script;
        script.When(
            "the search to end", [&] { return Idle(browse); },
            [&] {
                ASSERT_EQ(browse.ListViewSearch->topLevelItemCount(),
                          static_cast<int>(c.rows.size()));
                for (size_t i = 0; i < c.rows.size(); ++i)
                    EXPECT_EQ(Row(browse, static_cast<int>(i)), c.rows[i]);
                // The first row is made current after the search; with no rows both sides are null
                // and the check still holds.
                EXPECT_EQ(browse.ListViewSearch->currentItem(),
                          browse.ListViewSearch->topLevelItem(0));
                EXPECT_TRUE(browse.cmdSearch->isEnabled());
                // Add and Change IP need a camera to act on.
                const bool listed = !c.rows.empty();
                EXPECT_EQ(browse.cmdAdd->isEnabled(), listed);
                EXPECT_EQ(browse.cmdChangeIPAddress->isEnabled(), listed)
                    << "the address dialog is registered";
                EXPECT_EQ(fakeUi.busyDepth, 0);
                browse.hide();
            });
        Show(browse, script);
        EXPECT_EQ(browse.m_lCamCount, static_cast<int>(c.hits.size()));
        EXPECT_EQ(server->Count(Id::SearchServer), 1);
        // The first search runs as pass 1 with an empty second argument.
        EXPECT_EQ(server->Args(Id::SearchServer), (QVariantList{1, QString()}));
        // Each entry is selected before it is read.
        for (int n = 0; n < static_cast<int>(c.hits.size()); ++n)
            EXPECT_LT(server->IndexOf(Id::SelectServer, n), server->IndexOf(Id::ServerName, n));
    }
}

TEST_F(BrowseWindow, ReSearchStartsANewListAndIsRefusedToCloseWhileSearching)
{
    // One hit for the first search; a second is added just before ReSearch, so the new list can be
    // told apart from the old one.
    configure = [](FakeImageServer& s) {
        s.searchHits = {Cam(QStringLiteral("Door"), QStringLiteral("127.0.0.2"),
                            QStringLiteral("1.2.3.4.5.6"))};
    };
    frmBrowse& browse = Load();
    bool refused = false;
    int rowsWhileSearching = -1;
    ModalScript script;
    script.When(
        "the first search to end",
        [&] { return Idle(browse) && browse.ListViewSearch->topLevelItemCount() == 1; },
        [&] {
            server->searchHits.push_back(Cam(QStringLiteral("Yard"), QStringLiteral("127.0.0.3"),
                                             QStringLiteral("1.2.3.4.5.7")));
            // ReSearch empties the list at once, so zero rows are counted while the new search
            // runs.
            ModalScript::Click(browse.cmdSearch);
            rowsWhileSearching = browse.ListViewSearch->topLevelItemCount();
            // Still searching: Esc and the close box do nothing.
            QTest::keyClick(&browse, Qt::Key_Escape);
            browse.close();
            // While searching, Esc and close are ignored and Cancel is greyed; all three must
            // hold.
            refused = browse.isVisible() && !browse.m_bCancel && !browse.cmdCancel->isEnabled();
        });
    script.When(
        "the second search to end", [&] { return Idle(browse); },
        [&] {
            EXPECT_EQ(Row(browse, 0).value(0), QStringLiteral("Door"));
            EXPECT_EQ(Row(browse, 1).value(0), QStringLiteral("Yard"));
            EXPECT_EQ(browse.ListViewSearch->topLevelItemCount(), 2);
            // Once idle, the close box closes the window and sets m_bCancel, but the window stays
            // loaded.
            browse.close();  // the close box, now idle
        });
    Show(browse, script);
    EXPECT_EQ(rowsWhileSearching, 0);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(browse.isVisible());
    EXPECT_TRUE(browse.m_bCancel);
    EXPECT_EQ(browse.m_lCamCount, 2);
    EXPECT_EQ(server->Count(Id::SearchServer), 2);
    EXPECT_TRUE(windows().IsLoaded(kBrowseWindowName)) << "the window never unloads itself";
}

// Returning from the add dialog activates the search window again, yet SearchServer is called
// once, so no new search runs. The add dialog is unloaded after its Cancel.
TEST_F(BrowseWindow, OnlyTheFirstActivationSearches)
{
    configure = [](FakeImageServer& s) {
        s.searchHits = {Cam(QStringLiteral("Door"), QStringLiteral("127.0.0.2"),
                            QStringLiteral("1.2.3.4.5.6"))};
    };
    // Slot 1 holds the address of the only hit, so the later Add is refused with Message7.
    gCam[1].IPAddress = QStringLiteral("127.0.0.2");
    frmBrowse& browse = Load();
    ModalScript script;
    script.When(
        "the search to end", [&] { return Idle(browse); },
        [&] { ModalScript::Click(browse.cmdInputIP); });
    script.OnVisible<frmAddCam>("the add dialog",
                                [](frmAddCam& d) { ModalScript::Click(d.cmdCancel); });
    script.When(
        "the search window again", [&] { return !ModalScript::Visible<frmAddCam>(); },
        [&] {
            ModalScript::Click(browse.cmdAdd);  // refused with a message: the slot holds it
        });
    script.When(
        "the refusal", [this] { return !fakeUi.messages.empty(); }, [&] { browse.hide(); });
    Show(browse, script);
    EXPECT_EQ(fakeUi.MessageTexts(), QStringList{Msg(7)});
    EXPECT_EQ(server->Count(Id::SearchServer), 1);
    EXPECT_EQ(browse.ListViewSearch->topLevelItemCount(), 1);
    EXPECT_FALSE(windows().IsLoaded(kAddCamWindowName));
}

TEST_F(BrowseWindow, TheVariantWithoutAddressChangeHidesItsButtonAndNeverAsks)
{
    // Under this language name the shipped English captions are copied into its own pack, so only
    // the variant's behaviour differs. The Change IP button is hidden and Add takes its place.
    // Adding B, which shares its address with A, asks nothing and takes the camera at once.
    gLanguage = QStringLiteral("TarselS");
    program.write(QStringLiteral("lang/TarselS.ini"),
                  ShippedFile(QStringLiteral("lang/english.ini")));
    configure = [](FakeImageServer& s) {
        s.searchHits = {
            Cam(QStringLiteral("A"), QStringLiteral("127.0.0.2"), QStringLiteral("1.2.3.4.5.6")),
            Cam(QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("1.2.3.4.5.7"))};
    };
    frmBrowse& browse = Load();
    EXPECT_TRUE(browse.cmdChangeIPAddress->isHidden());
    EXPECT_EQ(browse.cmdAdd->x(), browse.cmdChangeIPAddress->x());
    AddRow(browse, 1, [](ModalScript&) {});
    EXPECT_TRUE(fakeUi.messages.empty());
    EXPECT_FALSE(openAtEnd);
    EXPECT_EQ(browse.m_sServerName, QStringLiteral("B"));
    // Row 1 is selected on the server by its index 1.
    EXPECT_EQ(server->Args(Id::SelectServer), QVariantList{1});
}

TEST_F(BrowseWindow, AddingAListedCameraFillsTheResult)
{
    // The defaults: a protocol-0 camera without an administrator account whose
    // log-in test succeeds, taken without a prompt on port 8481 with pan/tilt;
    // a case names what differs.
    struct Case {
        // Each case lists two hits and adds the second, whose protocol, capability, log-in test
        // and administrator account vary; the rest of the table shows what each combination
        // yields.
        const char* name;
        int protocol = 0;
        int capability = 0;
        int loginTest = ImageServer::kTrue;
        QString adminId = {};
        std::vector<int> configAnswers = {};  // one per prompt: what the request after it answers
        std::vector<bool> promptCancelled = {};
        // expected
        bool hidden = true;
        bool cancel = false;
        QStringList messages = {};
        int port = 8481;
        bool pt = true;
        int loginTests = 1;
    };
    // A non-empty administrator id makes a camera prompt in these cases even when its log-in test
    // succeeds.
    const QString admin = QStringLiteral("admin");
    const Case cases[] = {
        {.name = "an open protocol-0 camera is taken at once", .capability = 16},
        {.name = "a protocol-1 camera with an administrator asks for a log-in",
         .protocol = 1,
         .adminId = admin,
         .configAnswers = {ImageServer::kTrue},
         .promptCancelled = {false},
         .port = 80,
         .pt = false},
        {.name = "a protocol-2 camera keeps the pan/tilt flag it had",
         .protocol = 2,
         .adminId = admin,
         .configAnswers = {ImageServer::kTrue},
         .promptCancelled = {false},
         .port = 80},
        {.name = "a camera that refuses the log-in test asks for a log-in",
         .capability = 16,
         .loginTest = 0,
         .configAnswers = {ImageServer::kTrue},
         .promptCancelled = {false}},
        {.name = "protocol 4 always asks and skips the log-in test",
         .protocol = 4,
         .loginTest = 0,
         .configAnswers = {ImageServer::kTrue},
         .promptCancelled = {false},
         .port = 8080,
         .loginTests = 0},
        {.name = "a cancelled prompt leaves the window open and cancelled",
         .protocol = 4,
         .loginTest = 0,
         .configAnswers = {ImageServer::kTrue},
         .promptCancelled = {true},
         .hidden = false,
         .cancel = true,
         .port = 8080,
         .loginTests = 0},
        {.name = "a configuration that cannot be read",
         .adminId = admin,
         .configAnswers = {0},
         .promptCancelled = {false},
         .hidden = false,
         .cancel = true,
         .messages = {QStringLiteral("M6")},
         .pt = false},
        {.name = "a refused log-in asks again",
         .adminId = admin,
         .configAnswers = {1, ImageServer::kTrue},
         .promptCancelled = {false, false},
         .messages = {QStringLiteral("M4")},
         .pt = false},
        {.name = "a refused log-in, then cancelled",
         .adminId = admin,
         .configAnswers = {1, 1},
         .promptCancelled = {false, true},
         .hidden = false,
         .messages = {QStringLiteral("M4")},
         .pt = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows().Unload(kBrowseWindowName);
        windows().Unload(kLoginWindowName);
        fakeUi.messages.clear();
        configure = [&c](FakeImageServer& s) {
            s.searchHits = {Cam(QStringLiteral("Door"), QStringLiteral("127.0.0.2"),
                                QStringLiteral("1.2.3.4.5.6")),
                            Cam(QStringLiteral("Y&#20013;"), QStringLiteral("127.0.0.3"),
                                QStringLiteral("0.30.140.0.0.7"), c.protocol)};
            // Only the hit being added gets the case's protocol and capability; the first stays a
            // plain protocol-0 camera.
            s.searchHits[1].capability = c.capability;
            s.loginTestResult = c.loginTest;
            s.configItems = {{40, c.adminId}};
        };
        frmBrowse& browse = Load();
        // Protocols other than 2 overwrite this flag, as the cases expecting false show.
        browse.m_bPT = true;  // what a protocol-2 camera keeps
        int prompt = 0;
        AddRow(browse, 1, [&](ModalScript& script) {
            for (size_t i = 0; i < c.promptCancelled.size(); ++i)
                script.OnVisible<frmLogin>("a log-in prompt", [&, i](frmLogin& login) {
                    ++prompt;
                    // Each prompt stores the status that the following configuration request
                    // returns, chosen by its position i in the list.
                    server->getConfigStatus = c.configAnswers[i];
                    if (c.promptCancelled[i]) {
                        ModalScript::Click(login.cmdCancel);
                        return;
                    }
                    ModalScript::Type(login.txtUserName, QStringLiteral("ann"));
                    // Passwords differ per prompt (pw0, pw1), so the server's password can be
                    // matched to the last accepted prompt.
                    ModalScript::Type(login.txtPassword, QStringLiteral("pw%1").arg(i));
                    ModalScript::Click(login.cmdOK);
                });
        });
        QStringList expected;
        for (const QString& m : c.messages)
            expected << Msg(m.mid(1).toInt());
        EXPECT_EQ(fakeUi.MessageTexts(), expected);
        EXPECT_EQ(prompt, static_cast<int>(c.promptCancelled.size()));
        EXPECT_EQ(!openAtEnd, c.hidden);
        EXPECT_EQ(browse.m_bCancel, c.cancel);
        EXPECT_FALSE(browse.m_bBusy);
        EXPECT_TRUE(browse.cmdAdd->isEnabled());
        EXPECT_EQ(fakeUi.busyDepth, 0);
        EXPECT_EQ(server->Count(Id::LoginTest), c.loginTests);
        // Row 1 is reported as camera index 2, while the server is asked for entry 1.
        EXPECT_EQ(browse.m_lCamIndex, 2);
        EXPECT_EQ(browse.m_sIPAddress, QStringLiteral("127.0.0.3"));
        EXPECT_EQ(browse.m_lProtocol, c.protocol);
        EXPECT_EQ(browse.m_lPort, c.port);
        EXPECT_EQ(browse.m_bPT, c.pt);
        EXPECT_EQ(browse.m_sMACAddress, QStringLiteral("0.30.140.0.0.7"));
        EXPECT_EQ(server->macAddressValue, QStringLiteral("0.30.140.0.0.7"));
        // The search's descriptive fields are checked only when the log-in test passed or was
        // skipped; the name is decoded, the model kept raw, and the camera counted as local.
        if (c.loginTests == 0 || ImageServer::IsTrue(server->loginTestResult)) {
            EXPECT_EQ(browse.m_sServerName, QStringLiteral("Y\u4E2D"));
            EXPECT_EQ(browse.m_sServerModel, QStringLiteral("M-Y&#20013;"));
            EXPECT_EQ(browse.m_sLocation, QStringLiteral("Room Y\u4E2D"));
            EXPECT_TRUE(browse.m_bLocalCamera);
            EXPECT_EQ(server->portValue, c.port);
            EXPECT_EQ(server->protocolValue, c.protocol);
        }
        // The entry was selected by its row number, with the search's own settings.
        EXPECT_EQ(server->Args(Id::SelectServer), QVariantList{1});
        // The protocol is set on the camera object before the ServerProtocol request.
        EXPECT_LT(server->IndexOf(Id::Protocol), server->IndexOf(Id::ServerProtocol));
        // In these cases each prompt answered with OK leads to one configuration request; for
        // example, {false, true} gives one and {false, false} gives two.
        const int accepted =
            static_cast<int>(std::count(c.promptCancelled.begin(), c.promptCancelled.end(), false));
        EXPECT_EQ(server->Count(Id::GetConfig), accepted);
        if (accepted > 0) {
            EXPECT_EQ(browse.m_sUserame, QStringLiteral("ann"));
            EXPECT_EQ(server->userNameValue, QStringLiteral("ann"));
            EXPECT_EQ(server->passwordValue, browse.m_sPassword);
            EXPECT_EQ(server->Count(Id::AuthText), 1)
                << "the text is cleared with the first log-in only";
        }
        // The log-in dialog goes with the end of the request; only a prompt
        // cancelled before any request leaves it loaded.
        EXPECT_EQ(windows().IsLoaded(kLoginWindowName),
                  c.promptCancelled.size() == 1 && c.promptCancelled[0]);
    }
}

TEST_F(BrowseWindow, AProtocol3CameraIsProbedAndGetsDerivedCredentials)
{
    // Protocol 3 skips the log-in test. It is probed, and probe result 1 sets pan/tilt, while its
    // port 8080 comes from the web port. The result keeps the typed pair, and the camera gets the
    // user text URL-encoded and the nonce that the scripted draws make predictable.
    configure = [](FakeImageServer& s) {
        s.searchHits = {Cam(QStringLiteral("V"), QStringLiteral("127.0.0.3"),
                            QStringLiteral("1.2.3.4.5.6"), 3)};
        s.probeResultValue = 1;
    };
    draws = {0.25, 0.5, 0.125, 0.0625};
    frmBrowse& browse = Load();
    AddRow(browse, 0, [](ModalScript& script) {
        script.OnVisible<frmLogin>("the prompt", [](frmLogin& login) {
            ModalScript::Type(login.txtUserName, QStringLiteral("ann"));
            ModalScript::Type(login.txtPassword, QStringLiteral("pw"));
            ModalScript::Click(login.cmdOK);
        });
    });
    EXPECT_FALSE(openAtEnd);
    EXPECT_TRUE(browse.m_bPT);
    EXPECT_EQ(browse.m_lPort, 8080);
    EXPECT_EQ(browse.m_sUserame, QStringLiteral("ann"));
    EXPECT_EQ(browse.m_sPassword, QStringLiteral("pw"));
    EXPECT_EQ(server->userNameValue, QStringLiteral("ann%3Apw"));
    EXPECT_EQ(gNonce, QStringLiteral("250050001250625"));
    EXPECT_EQ(server->passwordValue, gNonce);
    EXPECT_EQ(server->Count(Id::LoginTest), 0);
    // The probe goes to the web port.
    EXPECT_EQ(server->calls[static_cast<size_t>(server->IndexOf(Id::ProbeInit) - 1)].args,
              QVariantList{8080});
}

TEST_F(BrowseWindow, RefusesACameraASlotHoldsAndDoesNothingOnAnEmptyList)
{
    configure = [](FakeImageServer& s) {
        s.searchHits = {Cam(QStringLiteral("Door"), QStringLiteral("127.0.0.2"),
                            QStringLiteral("1.2.3.4.5.6"))};
    };
    // Slot 4 holds the hit's address, so Add shows Message7 without an icon and leaves the window
    // open. The one SelectServer call is the search's own read of the entry.
    gCam[4].IPAddress = QStringLiteral("127.0.0.2");
    frmBrowse& browse = Load();
    AddRow(browse, 0, [](ModalScript&) {});
    EXPECT_EQ(fakeUi.MessageTexts(), QStringList{Msg(7)});
    EXPECT_EQ(fakeUi.messages.front().icon, MsgIcon::None);
    EXPECT_TRUE(openAtEnd);
    EXPECT_EQ(server->Count(Id::SelectServer), 1) << "only the search selected an entry";

    windows().Unload(kBrowseWindowName);
    // configure is cleared so the next window's server has no hits. There, Add does nothing: no
    // busy state and no ServerProtocol request.
    configure = nullptr;
    frmBrowse& empty = Load();
    ModalScript script;
    script.When(
        "the search to end", [&] { return Idle(empty); },
        [&] {
            ModalScript::Click(empty.cmdAdd);
            EXPECT_FALSE(empty.m_bBusy);
            empty.hide();
        });
    Show(empty, script);
    EXPECT_EQ(server->Count(Id::ServerProtocol), 0);
}

// Add and Change IP act on the chosen row: while none is chosen (the search
// found nothing, or the row was deselected) they are greyed with a tip saying
// so, and choosing a row switches them on. ReSearch stays the default button.
TEST_F(BrowseWindow, AddAndChangeIPAreGreyedWithATipWhileNoCameraIsChosen)
{
    const QString tip =
        ShippedCaption(QStringLiteral("frmBrowse"), QStringLiteral("strChooseCamera"));
    EXPECT_FALSE(tip.isEmpty()) << "the shipped pack has the tip";
    // kPackCases runs once with the shipped pack and once with a pack lacking the frmBrowse keys;
    // the second expects the built-in tip below.
    for (const PackCase& c : kPackCases) {
        SCOPED_TRACE(c.name);
        windows().Unload(kBrowseWindowName);
        if (!c.shipped)
            WritePackWithoutKeys(program, QStringLiteral("frmBrowse"));
        const QString why = c.shipped ? tip : QStringLiteral("Choose a camera in the list first.");
        configure = [](FakeImageServer& s) {
            s.searchHits = {Cam(QStringLiteral("Door"), QStringLiteral("127.0.0.2"),
                                QStringLiteral("1.2.3.4.5.6")),
                            Cam(QStringLiteral("Yard"), QStringLiteral("127.0.0.3"),
                                QStringLiteral("1.2.3.4.5.7"))};
        };
        frmBrowse& browse = Load();
        // Each button as "on" or "off", with its tip.
        QStringList looks;
        // Records both buttons' names, states and tooltips; an enabled button carries an empty
        // tooltip.
        const auto look = [&] {
            for (const QPushButton* b : {browse.cmdAdd, browse.cmdChangeIPAddress})
                looks << QStringLiteral("%1 %2 (%3)")
                             .arg(b->objectName(),
                                  b->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                                  b->toolTip());
        };
        int selectsBeforeClicks = -1;
        int selectsAfterClicks = -1;
        ModalScript script;
        script.When(
            "the search to end", [&] { return Idle(browse); },
            [&] {
                look();  // the first row is chosen
                // Clearing the selection leaves no chosen row, which greys both buttons and sets
                // the tip.
                browse.ListViewSearch->clearSelection();
                look();
                selectsBeforeClicks = server->Count(Id::SelectServer);
                // Clicks on greyed buttons must not reach the server; the SelectServer counts
                // before and after prove it.
                ModalScript::Click(browse.cmdAdd);
                ModalScript::Click(browse.cmdChangeIPAddress);
                selectsAfterClicks = server->Count(Id::SelectServer);
                QTreeWidget* list = browse.ListViewSearch;
                // A real mouse click on the second row chooses it and turns both buttons on again.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->topLevelItem(1)).center());
                look();
                // A search that finds nothing, started by Enter (the default button).
                server->searchHits.clear();
                // Enter on the list triggers the default button ReSearch; with the hits cleared
                // the new search lists nothing and both buttons are greyed again.
                QTest::keyClick(list, Qt::Key_Return);
            });
        // The SearchServer count keeps this step from matching the idle state left before the
        // second search.
        script.When(
            "the second search to end",
            [&] { return server->Count(Id::SearchServer) == 2 && Idle(browse); },
            [&] {
                look();
                browse.hide();
            });
        Show(browse, script);
        const QStringList on{QStringLiteral("cmdAdd on ()"),
                             QStringLiteral("cmdChangeIPAddress on ()")};
        const QStringList off{QStringLiteral("cmdAdd off (%1)").arg(why),
                              QStringLiteral("cmdChangeIPAddress off (%1)").arg(why)};
        EXPECT_EQ(looks, on + off + on + off);
        EXPECT_EQ(selectsAfterClicks, selectsBeforeClicks) << "a greyed Add selects nothing";
        EXPECT_TRUE(browse.cmdSearch->isDefault());
        EXPECT_TRUE(browse.cmdSearch->isEnabled());
        EXPECT_TRUE(fakeUi.messages.empty());
    }
}

TEST_F(BrowseWindow, AddTakesTheCameraOfTheChosenRowAlsoWhenTheRowsWereReordered)
{
    // Sorting by name moves Door, the second hit, to row 0. Add must still select entry 1, the
    // camera's place in the search, not its row. The &#0013;&#0010; references are dropped from
    // the listed name, so it sorts and reads as Door.
    configure = [](FakeImageServer& s) {
        s.searchHits = {
            Cam(QStringLiteral("Yard"), QStringLiteral("127.0.0.3"), QStringLiteral("1.2.3.4.5.7")),
            Cam(QStringLiteral("Do&#0013;&#0010;or"), QStringLiteral("127.0.0.2"),
                QStringLiteral("1.2.3.4.5.6"))};
    };
    frmBrowse& browse = Load();
    ModalScript script;
    script.When(
        "the search to end", [&] { return Idle(browse); },
        [&] {
            browse.ListViewSearch->sortItems(0, Qt::AscendingOrder);
            ASSERT_EQ(Row(browse, 0).value(0), QStringLiteral("Door"));
            browse.ListViewSearch->setCurrentItem(browse.ListViewSearch->topLevelItem(0));
            ModalScript::Click(browse.cmdAdd);
        });
    Show(browse, script);
    EXPECT_EQ(server->Args(Id::SelectServer), QVariantList{1});
    EXPECT_FALSE(browse.m_bCancel);
    EXPECT_EQ(browse.m_sIPAddress, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(browse.m_sServerName, QStringLiteral("Door"));
}

TEST_F(BrowseWindow, ASharedAddressIsOfferedAChangeAndASecondSearchPassFollows)
{
    configure = [](FakeImageServer& s) {
        s.searchHits = {
            Cam(QStringLiteral("A"), QStringLiteral("127.0.0.2"), QStringLiteral("1.2.3.4.5.6")),
            Cam(QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("1.2.3.4.5.7"))};
    };
    ChangeIPSeen seen;
    QPointer<FakeChangeIPDialog> change;
    // The factory keeps a QPointer to each dialog it creates, so the test can see the dialog
    // deleted after an add.
    windows().Register(kChangeIPAddressWindowName, [&] {
        change = new FakeChangeIPDialog(seen);
        return change.data();
    });

    // "No" ends the add.
    frmBrowse& browse = Load();
    // The queued No is what the message box returns to Message5.
    fakeUi.answers = {MsgResult::No};
    AddRow(browse, 1, [](ModalScript&) {});
    EXPECT_EQ(fakeUi.MessageTexts(), QStringList{Msg(5)});
    EXPECT_EQ(fakeUi.messages.front().buttons, MsgButtons::YesNo);
    EXPECT_TRUE(openAtEnd);
    EXPECT_EQ(server->Count(Id::SetNetwork), 0);
    EXPECT_EQ(seen.shows, 0);
    EXPECT_TRUE(browse.cmdChangeIPAddress->isEnabled()) << "the address dialog is there";

    // "Yes", then the address dialog is cancelled: the add ends there too.
    seen.cancel = true;
    fakeUi.messages.clear();
    ModalScript cancelled;
    cancelled.When(
        "idle", [&] { return Idle(browse); },
        [&] {
            browse.ListViewSearch->setCurrentItem(browse.ListViewSearch->topLevelItem(0));
            ModalScript::Click(browse.cmdAdd);
            browse.hide();
        });
    Show(browse, cancelled);
    EXPECT_EQ(seen.shows, 1);
    EXPECT_EQ(server->Count(Id::SetNetwork), 0);
    EXPECT_FALSE(browse.m_bBusy);
    EXPECT_EQ(server->Count(Id::LoginTest), 0);
    seen.cancel = false;

    // "Yes", and the camera refuses the change: the next search runs two passes.
    windows().Unload(kBrowseWindowName);
    fakeUi.messages.clear();
    // The previous configure is chained so the hits stay the same; only the network result changes
    // to 0, a refused change.
    configure = [prev = configure](FakeImageServer& s) {
        prev(s);
        s.networkResult = 0;
    };
    frmBrowse& again = Load();
    AddRow(again, 1, [](ModalScript&) {});
    EXPECT_EQ(fakeUi.MessageTexts(), (QStringList{Msg(5), Msg(1)}));
    EXPECT_TRUE(openAtEnd);
    EXPECT_EQ(server->Args(Id::SetNetwork),
              (QVariantList{QStringLiteral("127.0.0.50"), QStringLiteral("255.255.255.0"),
                            QStringLiteral("0.0.0.0")}));
    EXPECT_EQ(fakeUi.waits, std::vector<int>{15000});
    EXPECT_EQ(fakeUi.busyDepth, 0);
    // Deferred deletions are processed so a dialog released with deleteLater is gone before the
    // QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(change.isNull()) << "the address dialog is unloaded whatever the outcome";

    ModalScript script;
    script.When(
        "idle", [&] { return Idle(again); }, [&] { ModalScript::Click(again.cmdSearch); });
    script.When(
        "both passes to end", [&] { return Idle(again); },
        [&] {
            // The second pass finds both again: each is listed once.
            again.hide();
            ASSERT_EQ(again.ListViewSearch->topLevelItemCount(), 2);
            EXPECT_EQ(Row(again, 0).value(0), QStringLiteral("A"));
            EXPECT_EQ(Row(again, 1).value(0), QStringLiteral("B"));
        });
    const int searchesBefore = server->Count(Id::SearchServer);
    Show(again, script);
    // After a refused change the next search runs two SearchServer passes, the second with pass
    // number 2.
    EXPECT_EQ(server->Count(Id::SearchServer), searchesBefore + 2);
    EXPECT_EQ(server->Args(Id::SearchServer), (QVariantList{2, QString()}))
        << "the second pass adds to the list";
    // Four entries are counted over both passes, while the list keeps two rows because each camera
    // is listed once.
    EXPECT_EQ(again.m_lCamCount, 4);
    // The entries were read by their running numbers.
    EXPECT_EQ(server->Args(Id::SelectServer), QVariantList{3});

    // "Yes", the change is accepted: the camera is taken at its new address.
    windows().Unload(kBrowseWindowName);
    fakeUi.messages.clear();
    configure = [](FakeImageServer& s) {
        s.searchHits = {
            Cam(QStringLiteral("A"), QStringLiteral("127.0.0.2"), QStringLiteral("1.2.3.4.5.6")),
            Cam(QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("1.2.3.4.5.7"))};
    };
    frmBrowse& third = Load();
    AddRow(third, 0, [](ModalScript&) {});
    EXPECT_FALSE(openAtEnd);
    EXPECT_EQ(third.m_sIPAddress, QStringLiteral("127.0.0.50"));
    EXPECT_EQ(server->ipAddressValue, QStringLiteral("127.0.0.50"));
    // The shows add up to three: the cancelled, the refused and the accepted change; the No case
    // showed none.
    EXPECT_EQ(seen.shows, 3);
    EXPECT_TRUE(seen.manualOnly);
    EXPECT_TRUE(change.isNull());
    EXPECT_EQ(seen.shown,
              (QStringList{QStringLiteral("127.0.0.2"), QStringLiteral("01 02 03 04 05 06"),
                           QStringLiteral("255.255.255.0"), QStringLiteral("0.0.0.0")}));
}

// While an Add waits for the operator (here the address dialog of a shared
// address), the window refuses what would conflict with it: another Add, an
// address change, a new search and its close. The list stays as it is.
TEST_F(BrowseWindow, WhileAnAddWaitsTheWindowRefusesWhatConflicts)
{
    configure = [](FakeImageServer& s) {
        s.searchHits = {
            Cam(QStringLiteral("A"), QStringLiteral("127.0.0.2"), QStringLiteral("1.2.3.4.5.6")),
            Cam(QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("1.2.3.4.5.7"))};
    };
    ChangeIPSeen seen;
    // stayOpen keeps the address dialog visible, so the add stays waiting while the step tries its
    // conflicting actions.
    seen.stayOpen = true;
    QPointer<FakeChangeIPDialog> change;
    windows().Register(kChangeIPAddressWindowName, [&] {
        change = new FakeChangeIPDialog(seen);
        return change.data();
    });
    frmBrowse& browse = Load();
    bool refusedClose = false;
    int rowsMeanwhile = -1;
    int searchesMeanwhile = -1;
    ModalScript script;
    script.When(
        "idle", [&] { return Idle(browse); },
        [&] {
            browse.ListViewSearch->setCurrentItem(browse.ListViewSearch->topLevelItem(0));
            ModalScript::Click(browse.cmdAdd);  // "Yes" to the shared address
        });
    script.When(
        "the address dialog", [&] { return change && change->isVisible(); },
        [&] {
            const int searches = server->Count(Id::SearchServer);
            // Add, Change IP, ReSearch and close must each be ignored while the add waits; the
            // counts recorded below confirm that none of them started anything.
            ModalScript::Click(browse.cmdAdd);
            ModalScript::Click(browse.cmdChangeIPAddress);
            ModalScript::Click(browse.cmdSearch);
            browse.close();
            refusedClose = browse.isVisible();
            rowsMeanwhile = browse.ListViewSearch->topLevelItemCount();
            searchesMeanwhile = server->Count(Id::SearchServer) - searches;
            // Cancelling the change lets the add end without SetNetwork or a log-in test.
            change->m_bCancel = true;  // the operator gives up the change
            change->hide();
        });
    script.When(
        "the add to end", [&] { return !browse.Busy(); }, [&] { browse.hide(); });
    Show(browse, script);
    EXPECT_EQ(seen.shows, 1) << "no second Add, no address change";
    EXPECT_TRUE(refusedClose);
    EXPECT_EQ(rowsMeanwhile, 2);
    EXPECT_EQ(searchesMeanwhile, 0);
    EXPECT_EQ(fakeUi.MessageTexts(), QStringList{Msg(5)}) << "asked once";
    EXPECT_EQ(server->Count(Id::SetNetwork), 0);
    EXPECT_EQ(server->Count(Id::LoginTest), 0);
}

TEST_F(BrowseWindow, LogInDetailsOfOneCameraNeverTravelToTheNext)
{
    // The first hit, protocol 4, is logged in as ann, but its configuration cannot be read, so the
    // window stays open with that user in the result. Adding the open second hit must clear user
    // and password first: the result and the server carry no user, and UserName is set before the
    // log-in test.
    configure = [](FakeImageServer& s) {
        s.searchHits = {Cam(QStringLiteral("P4"), QStringLiteral("127.0.0.2"),
                            QStringLiteral("1.2.3.4.5.6"), 4),
                        Cam(QStringLiteral("Open"), QStringLiteral("127.0.0.3"),
                            QStringLiteral("1.2.3.4.5.7"), 0)};
        s.getConfigStatus = 0;  // the first camera's configuration cannot be read
    };
    frmBrowse& browse = Load();
    AddRow(browse, 0, [](ModalScript& script) {
        script.OnVisible<frmLogin>("the prompt", [](frmLogin& login) {
            ModalScript::Type(login.txtUserName, QStringLiteral("ann"));
            ModalScript::Type(login.txtPassword, QStringLiteral("pw"));
            ModalScript::Click(login.cmdOK);
        });
    });
    ASSERT_TRUE(openAtEnd);
    ASSERT_EQ(browse.m_sUserame, QStringLiteral("ann"));

    // The open camera is taken without a log-in: its result carries no user.
    ModalScript script;
    script.When(
        "idle", [&] { return !browse.Busy(); },
        [&] {
            browse.ListViewSearch->setCurrentItem(browse.ListViewSearch->topLevelItem(1));
            ModalScript::Click(browse.cmdAdd);
        });
    Show(browse, script);
    EXPECT_FALSE(browse.isVisible());
    EXPECT_FALSE(browse.m_bCancel);
    EXPECT_TRUE(browse.m_sUserame.isEmpty());
    EXPECT_TRUE(browse.m_sPassword.isEmpty());
    EXPECT_TRUE(server->userNameValue.isEmpty());
    EXPECT_LT(server->LastIndexOf(Id::UserName), server->LastIndexOf(Id::LoginTest));
}

TEST_F(BrowseWindow, InputIPTakesTheAddedCameraAsItIsReported)
{
    // The search lists one hit, but adding by address takes its identity from the identify answer:
    // a protocol-4 camera reporting port 9000 at the listed address.
    configure = [](FakeImageServer& s) {
        s.searchHits = {Cam(QStringLiteral("Door"), QStringLiteral("127.0.0.2"),
                            QStringLiteral("1.2.3.4.5.6"))};
        s.identity = Cam(QStringLiteral("N&#20013;"), QStringLiteral("127.0.0.2"),
                         QStringLiteral("1.2.3.4.5.9"), 4);
        s.identity.port = 9000;
    };
    frmBrowse& browse = Load();
    ModalScript script;
    // First the operator changes their mind...
    script.When(
        "the search to end", [&] { return Idle(browse); },
        [&] { ModalScript::Click(browse.cmdInputIP); });
    script.OnVisible<frmAddCam>("the add dialog",
                                [](frmAddCam& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    // ...then adds a camera of the list by its address.
    script.When(
        "the search window", [&] { return !ModalScript::Visible<frmAddCam>(); },
        [&] {
            EXPECT_TRUE(browse.isVisible());
            EXPECT_FALSE(browse.m_bCancel);
            ModalScript::Click(browse.cmdInputIP);
        });
    script.OnVisible<frmAddCam>("the add dialog", [](frmAddCam& d) {
        ModalScript::Type(d.txtIPAddress, QStringLiteral("127.0.0.2:9000"));
        ModalScript::Click(d.cmdAdd);
    });
    script.OnVisible<frmLogin>("the prompt", [](frmLogin& login) {
        ModalScript::Type(login.txtUserName, QStringLiteral("ann"));
        ModalScript::Type(login.txtPassword, QStringLiteral("pw"));
        ModalScript::Click(login.cmdOK);
    });
    // The accepted log-in ends the add; its result is copied into the window's fields and the
    // window closes. The add dialog is unloaded afterwards, and no new search runs.
    Show(browse, script);
    EXPECT_FALSE(browse.isVisible());
    EXPECT_FALSE(browse.m_bCancel);
    EXPECT_EQ(browse.m_sIPAddress, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(browse.m_lPort, 9000);
    EXPECT_EQ(server->portValue, 9000);
    EXPECT_EQ(browse.m_lProtocol, 4);
    EXPECT_TRUE(browse.m_bLocalCamera);
    EXPECT_EQ(browse.m_sServerName, QStringLiteral("N\u4E2D"))
        << "decoded once, as a camera of the list is";
    EXPECT_EQ(browse.m_sMACAddress, QStringLiteral("1.2.3.4.5.9"));
    EXPECT_EQ(browse.m_sServerModel, QStringLiteral("M-N&#20013;"));
    EXPECT_EQ(browse.m_sUserame, QStringLiteral("ann"));
    EXPECT_EQ(browse.m_sPassword, QStringLiteral("pw"));
    EXPECT_FALSE(windows().IsLoaded(kAddCamWindowName));
    EXPECT_EQ(server->Count(Id::SearchServer), 1);
}

TEST_F(BrowseWindow, AFailingCameraObjectIsReportedAndTheWindowRecovers)
{
    // A log-in test that throws is reported with the fixed error text below. The window stays
    // open, idle and usable, with Cancel enabled and the busy pointer given back.
    configure = [](FakeImageServer& s) {
        s.searchHits = {Cam(QStringLiteral("Door"), QStringLiteral("127.0.0.2"),
                            QStringLiteral("1.2.3.4.5.6"))};
        s.throwOn = {Id::LoginTest};
    };
    frmBrowse& browse = Load();
    AddRow(browse, 0, [](ModalScript&) {});
    EXPECT_EQ(fakeUi.MessageTexts(), QStringList{QStringLiteral("Error cmdAdd_Click function")});
    EXPECT_TRUE(openAtEnd);
    EXPECT_FALSE(browse.m_bBusy);
    EXPECT_TRUE(browse.cmdCancel->isEnabled());
    EXPECT_EQ(fakeUi.busyDepth, 0);
}

TEST_F(BrowseWindow, TakesItsTextsFromTheCaptionFileOrKeepsItsOwn)
{
    {
        // With the shipped English pack, the title, the ReSearch button and the column headers
        // take their texts from it.
        frmBrowse& browse = Load();
        EXPECT_EQ(browse.windowTitle(),
                  ShippedCaption(QStringLiteral("frmBrowse"), QStringLiteral("Caption")));
        EXPECT_EQ(browse.cmdSearch->text(),
                  ShippedCaption(QStringLiteral("frmBrowse"), QStringLiteral("cmdSearch")));
        EXPECT_EQ(browse.ListViewSearch->headerItem()->text(2),
                  ShippedCaption(QStringLiteral("frmBrowse"), QStringLiteral("colMACAddress")));
    }
    windows().Unload(kBrowseWindowName);
    // Removing the pack file leaves no caption source, so the window must keep its built-in texts.
    program.remove(QStringLiteral("lang/english.ini"));
    frmBrowse& bare = Load();
    EXPECT_EQ(bare.windowTitle(), QStringLiteral("Browse"));
    EXPECT_EQ(bare.cmdSearch->text(), QStringLiteral("&ReSearch"));
    EXPECT_EQ(bare.ListViewSearch->headerItem()->text(1), QStringLiteral("IP Address"));
}

}  // namespace
