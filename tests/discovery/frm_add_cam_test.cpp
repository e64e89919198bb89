// Adding a camera by address, against a scripted image server: parsing the
// typed address, identifying, the log-in test, log-in prompts, the
// configuration answer, the close rules and the busy pointer.
#include "discovery/frm_add_cam.h"
#include "discovery/frm_login.h"
#include "discovery_fixture.h"
#include "support/pack_cases.h"

namespace {

using Id = ImageServer::Dispid;

// Every case starts with host set to a marker and port to 7, so the table shows exactly what
// ParseIPPort writes. On acceptance, host gets the text before the first colon and port the number
// after it. Accepted ports are one to five ASCII digits with a value from 1 to 65534, so "h:080"
// gives 80. Refused: "h:00000" (value 0), "h:65535", six digits, signs, blanks, decimals,
// exponents, hex prefixes and non-ASCII digits. "h:1:2" is accepted as host "h", port 1.
TEST(ParseIPPort, SplitsOnlyAPortOfOneToFiveDigitsFromOneTo65534)
{
    struct Case {
        QString text;
        bool accepted;
        QString host;
        int port;  // 7 = left alone
    };
    const Case cases[] = {
        {QStringLiteral("192.168.0.20:8080"), true, QStringLiteral("192.168.0.20"), 8080},
        {QStringLiteral("192.168.0.20"), false, QStringLiteral("192.168.0.20"), 7},
        {QStringLiteral("h:"), false, QStringLiteral("h:"), 7},
        {QStringLiteral("h:123456"), false, QStringLiteral("h:123456"), 7},
        {QStringLiteral("h:abc"), false, QStringLiteral("h:abc"), 7},
        {QStringLiteral("h:1:2"), true, QStringLiteral("h"), 1},
        {QStringLiteral("h:65534"), true, QStringLiteral("h"), 65534},
        {QStringLiteral("host:65535"), false, QStringLiteral("host:65535"), 7},
        {QStringLiteral("h:65536"), false, QStringLiteral("h:65536"), 7},
        {QStringLiteral("h:0"), false, QStringLiteral("h:0"), 7},
        {QStringLiteral("h:00000"), false, QStringLiteral("h:00000"), 7},
        {QStringLiteral("h:-1"), false, QStringLiteral("h:-1"), 7},
        {QStringLiteral("h:+80"), false, QStringLiteral("h:+80"), 7},
        {QStringLiteral("h: 80"), false, QStringLiteral("h: 80"), 7},
        {QStringLiteral("h:8.5"), false, QStringLiteral("h:8.5"), 7},
        {QStringLiteral("h:1e3"), false, QStringLiteral("h:1e3"), 7},
        {QStringLiteral("h:&H50"), false, QStringLiteral("h:&H50"), 7},
        {QStringLiteral("h:\u0668\u0660"), false, QStringLiteral("h:\u0668\u0660"),
         7},  // non-ASCII digits
        {QStringLiteral("h:080"), true, QStringLiteral("h"), 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The marker shows that a refusal still writes the host: every refused case expects the
        // whole typed text there, never "unset", while the port keeps its 7.
        QString host = QStringLiteral("unset");
        int port = 7;
        EXPECT_EQ(frmAddCam::ParseIPPort(c.text, host, port), c.accepted);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

// How the operator answers one log-in prompt.
struct Prompt {
    // With cancel set, only Cancel is clicked and user and password are ignored; otherwise both
    // are typed and OK is clicked.
    bool cancel = false;
    QString user, password;
    int nextConfigStatus = ImageServer::kTrue;  // what the next configuration request answers
};
// kCancel still sets the next configuration answer, but in the cases below no configuration
// request follows a cancelled prompt.
const Prompt kCancel{true, {}, {}, ImageServer::kTrue};

// Each Load asks the window registry for the add dialog. Server returns the fake image server the
// fixture created last, which these tests take to be the one the dialog just loaded.
class AddCamDialog : public DiscoveryFixture {
protected:
    frmAddCam& Load() { return *windows().Get<frmAddCam>(kAddCamWindowName); }
    FakeImageServer& Server() { return *servers.back(); }

    // Types the address, presses Add and answers the log-in prompts in turn;
    // returns when the dialog is idle again or hidden.
    void Run(frmAddCam& dialog, const QString& typed, std::vector<Prompt> prompts)
    {
        // The script acts when a window shows or a condition holds while ShowModal blocks. Every
        // listed prompt must appear and the idle-or-hidden step must run, or the Complete
        // assertion fails with the script's own failure text.
        ModalScript script;
        script.OnVisible<frmAddCam>("the add dialog", [typed](frmAddCam& d) {
            ModalScript::Type(d.txtIPAddress, typed);
            ModalScript::Click(d.cmdAdd);
        });
        for (const Prompt& p : prompts) {
            script.OnVisible<frmLogin>("a log-in prompt", [this, p](frmLogin& login) {
                ++promptsShown;
                // The status is stored before OK is clicked, so the configuration request that
                // follows this log-in returns this prompt's answer rather than the one configured
                // at load.
                Server().getConfigStatus = p.nextConfigStatus;
                if (p.cancel) {
                    ModalScript::Click(login.cmdCancel);
                    return;
                }
                ModalScript::Type(login.txtUserName, p.user);
                ModalScript::Type(login.txtPassword, p.password);
                ModalScript::Click(login.cmdOK);
            });
        }
        // A dialog that hides itself on success satisfies the first half of the condition; one
        // left open satisfies it once bBusy clears after the request.
        script.When(
            "the dialog idle or hidden", [&dialog] { return !dialog.isVisible() || !dialog.bBusy; },
            [this, &dialog] {
                openAtEnd = dialog.isVisible();
                if (openAtEnd)
                    dialog.hide();  // what the operator does next is not part of the case
            });
        // Run is reused on one dialog in the log-in details test, so bCancel is cleared first;
        // otherwise a previous camera's cancel would be read as this camera's result.
        dialog.bCancel = false;
        dialog.ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    }

    // Raised by each prompt handler and reset per case, then compared with the number of scripted
    // prompts to prove that each one was shown.
    int promptsShown = 0;
    bool openAtEnd = false;  // the dialog was still open when the request ended
};

// Each case reloads both windows, clears messages and the prompt count, and configures the fake
// server as it is created. The checks then cover the result fields and the server calls. They also
// require the dialog to be idle, with Add and the address box enabled and the busy pointer given
// back.
TEST_F(AddCamDialog, IdentifiesLogsInAndReadsTheConfiguration)
{
    const QString msg1 = ShippedCaption(QStringLiteral("frmAddCam"), QStringLiteral("Message1"));
    const QString msg3 = ShippedCaption(QStringLiteral("frmAddCam"), QStringLiteral("Message3"));
    // The defaults: an open protocol-0 camera at 127.0.0.9 whose log-in test
    // and configuration request succeed, taken without a prompt; a case names
    // what differs.
    struct Case {
        const char* name;
        QString typed = QStringLiteral("127.0.0.9");
        int protocol = 0;
        int loginTest = ImageServer::kTrue;
        QString adminId = {}, adminPassword = {};
        int firstConfigStatus = ImageServer::kTrue;
        // An empty list means the case allows no prompt; a prompt that shows anyway is left
        // unanswered and the script fails.
        std::vector<Prompt> prompts = {};
        // expected
        bool hidden = true;
        bool cancel = false;
        QStringList messages = {};
        // Zero for a camera taken without a log-in: in these cases the configuration is requested
        // only after a prompt is answered with OK.
        int configRequests = 0;
        QString user = {}, password = {};
        // Port 80 is expected whenever the typed text carries no port.
        int port = 80;
    };
    // Worked trace of the refused case: the first prompt stores status 1, so after the ann/wrong
    // log-in the dialog shows Message3 and prompts again. The second stores kTrue, so ann/right is
    // kept, giving two configuration requests. Status 0 instead shows Message1 and closes the
    // dialog as cancelled.
    const Case cases[] = {
        {.name = "an open camera is taken without a prompt and without a configuration request"},
        {.name = "a typed port is used; an administrator account asks for a log-in",
         .typed = QStringLiteral("127.0.0.9:8080"),
         .adminId = QStringLiteral("admin"),
         .adminPassword = QStringLiteral("pw"),
         .prompts = {{false, QStringLiteral("ann"), QStringLiteral("secret")}},
         .configRequests = 1,
         .user = QStringLiteral("ann"),
         .password = QStringLiteral("secret"),
         .port = 8080},
        {.name = "a failed log-in test asks for a log-in",
         .protocol = 1,
         .loginTest = 0,
         .prompts = {{false, QStringLiteral("bob"), QStringLiteral("pw")}},
         .configRequests = 1,
         .user = QStringLiteral("bob"),
         .password = QStringLiteral("pw")},
        {.name = "protocol 4 always asks",
         .protocol = 4,
         .prompts = {{false, QStringLiteral("u"), QStringLiteral("p")}},
         .configRequests = 1,
         .user = QStringLiteral("u"),
         .password = QStringLiteral("p")},
        {.name = "a cancelled first prompt leaves the dialog open and cancelled",
         .protocol = 4,
         .prompts = {kCancel},
         .hidden = false,
         .cancel = true},
        {.name = "a refused log-in asks again until the camera accepts",
         .loginTest = 0,
         .firstConfigStatus = 1,
         .prompts = {{false, QStringLiteral("ann"), QStringLiteral("wrong"), 1},
                     {false, QStringLiteral("ann"), QStringLiteral("right"), ImageServer::kTrue}},
         .messages = {msg3},
         .configRequests = 2,
         .user = QStringLiteral("ann"),
         .password = QStringLiteral("right")},
        {.name = "cancelling the second prompt leaves the dialog open, not cancelled",
         .loginTest = 0,
         .firstConfigStatus = 1,
         .prompts = {{false, QStringLiteral("ann"), QStringLiteral("wrong"), 1}, kCancel},
         .hidden = false,
         .messages = {msg3},
         .configRequests = 1,
         .user = QStringLiteral("ann"),
         .password = QStringLiteral("wrong")},
        {.name = "a configuration that cannot be read closes the dialog as cancelled",
         .loginTest = 0,
         .firstConfigStatus = 0,
         .prompts = {{false, QStringLiteral("ann"), QStringLiteral("pw"), 0}},
         .cancel = true,
         .messages = {msg1},
         .configRequests = 1,
         .user = QStringLiteral("ann"),
         .password = QStringLiteral("pw")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both windows are unloaded so each case starts with a freshly loaded dialog and log-in
        // window; nothing set by the previous case survives in them.
        windows().Unload(kAddCamWindowName);
        windows().Unload(kLoginWindowName);
        fakeUi.messages.clear();
        promptsShown = 0;
        // The fixture applies configure to the fake server created while the dialog loads.
        // Capturing c by reference holds because Load runs within this iteration.
        configure = [&c](FakeImageServer& s) {
            s.identity.protocol = c.protocol;
            s.loginTestResult = c.loginTest;
            // Items 40 and 41 carry the case's administrator id and password. A non-empty pair is
            // what makes the open protocol-0 camera of the second case ask for a log-in.
            s.configItems = {{40, c.adminId}, {41, c.adminPassword}};
            s.getConfigStatus = c.firstConfigStatus;
        };
        frmAddCam& dialog = Load();
        Run(dialog, c.typed, c.prompts);
        FakeImageServer& s = Server();

        // Run records whether the dialog was still visible, while the table states whether it hid
        // itself, hence the negation.
        EXPECT_EQ(!openAtEnd, c.hidden);
        EXPECT_EQ(dialog.bCancel, c.cancel);
        EXPECT_FALSE(dialog.bBusy);
        EXPECT_TRUE(dialog.cmdAdd->isEnabled());
        EXPECT_TRUE(dialog.txtIPAddress->isEnabled());
        EXPECT_EQ(fakeUi.busyDepth, 0) << "the busy pointer is given back";
        EXPECT_EQ(fakeUi.MessageTexts(), c.messages);
        EXPECT_EQ(promptsShown, static_cast<int>(c.prompts.size()));
        EXPECT_EQ(s.Count(Id::GetConfig), c.configRequests);
        EXPECT_EQ(dialog.m_sUserame, c.user);
        EXPECT_EQ(dialog.m_sPassword, c.password);
        // Credentials on the server are checked only when a configuration request was made. The
        // last Password call must come before the last GetConfig call, so the request carries the
        // pair typed last.
        if (c.configRequests > 0) {
            EXPECT_EQ(s.userNameValue, c.user);
            EXPECT_EQ(s.passwordValue, c.password);
            EXPECT_LT(s.LastIndexOf(Id::Password), s.LastIndexOf(Id::GetConfig));
        }
        EXPECT_EQ(dialog.m_lPort, c.port);
        EXPECT_EQ(dialog.m_lProtocol, c.protocol);
        EXPECT_EQ(dialog.m_sIPAddress, QStringLiteral("127.0.0.9"));
        // The MAC address comes from the identify answer, here the fake server's own identity.
        EXPECT_EQ(dialog.m_sMACAddress, s.identity.mac);
        // Identity stays readable for the search window.
        EXPECT_EQ(s.selectedServer, -1);
        // Identification is started with the arguments 1 and true in every case, whatever the
        // protocol.
        EXPECT_EQ(s.Args(Id::CheckIP), (QVariantList{1, true}));
        // The log-in test runs for every protocol but 3, with the typed host and port.
        EXPECT_EQ(s.Count(Id::LoginTest), 1);
        // The camera object keeps the host without the typed port, also in the case that typed
        // :8080.
        EXPECT_EQ(s.ipAddressValue, QStringLiteral("127.0.0.9"));
    }
}

// In this table, protocols 0 and 1 take pan/tilt from bit 0x10 of the capability: 16 and 0x110 set
// it, 15 does not. Protocol 3 takes it from the probe result and is the only protocol that starts
// a probe. Protocols 2 and 4 end without pan/tilt.
TEST_F(AddCamDialog, PanTiltFollowsTheProtocol)
{
    struct Case {
        int protocol;
        int capability;
        int probe;
        bool want;
    };
    const Case cases[] = {
        {0, 16, 0, true}, {0, 15, 1, false}, {1, 0x10 | 0x100, 0, true}, {2, 16, 1, false},
        {3, 0, 1, true},  {3, 16, 0, false}, {4, 16, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        windows().Unload(kAddCamWindowName);
        configure = [&c](FakeImageServer& s) {
            s.identity.protocol = c.protocol;
            s.identity.capability = c.capability;
            s.probeResultValue = c.probe;
            s.getConfigStatus = ImageServer::kTrue;
        };
        frmAddCam& dialog = Load();
        std::vector<Prompt> prompts;
        // Protocols 3 and 4 prompt in these tests, so one accepted log-in is scripted for them;
        // the others are taken without a prompt.
        if (c.protocol >= 3)
            prompts.push_back({false, QStringLiteral("u"), QStringLiteral("p")});
        Run(dialog, QStringLiteral("127.0.0.9"), prompts);
        EXPECT_FALSE(openAtEnd);
        EXPECT_EQ(dialog.m_bPT, c.want);
        EXPECT_EQ(Server().Count(Id::ProbeStart), c.protocol == 3 ? 1 : 0);
    }
}

// The first prompt stores status 1, so that log-in is refused and a second prompt follows; the
// configuration is requested twice and no log-in test runs. The result keeps the pair typed last.
// The server receives the viewer's user text URL-encoded, with the colon as %3A and the space as
// +, and the nonce as its password.
TEST_F(AddCamDialog, AProtocol3CameraGetsTheViewersTextAndANewLogInText)
{
    configure = [](FakeImageServer& s) { s.identity.protocol = 3; };
    // These scripted draws are what make gNonce the fixed string expected below.
    draws = {0.25, 0.5, 0.125, 0.0625, 0.75, 0.5, 0.25, 0.125};
    frmAddCam& dialog = Load();
    Run(dialog, QStringLiteral("127.0.0.9"),
        {{false, QStringLiteral("ann"), QStringLiteral("p w"), 1},
         {false, QStringLiteral("ann"), QStringLiteral("p w2")}});
    FakeImageServer& s = Server();
    EXPECT_FALSE(openAtEnd);
    // The typed pair is the result; the camera gets the derived pair.
    EXPECT_EQ(dialog.m_sUserame, QStringLiteral("ann"));
    EXPECT_EQ(dialog.m_sPassword, QStringLiteral("p w2"));
    // The last viewer created was given the pair from the accepted prompt, not the refused one.
    EXPECT_EQ(viewers.back()->userName, QStringLiteral("ann"));
    EXPECT_EQ(viewers.back()->password, QStringLiteral("p w2"));
    EXPECT_EQ(s.userNameValue,
              QStringLiteral("ann%3Ap+w2"));  // the fake viewer's text, URL-encoded
    EXPECT_EQ(gNonce, QStringLiteral("7500500025001250"));
    EXPECT_EQ(s.passwordValue, gNonce);
    EXPECT_EQ(s.Count(Id::LoginTest), 0);
    EXPECT_EQ(s.Count(Id::GetConfig), 2);
}

// Slots 3 and 4 hold cameras. Slot 2 has an address but is not assigned, so typing that address is
// allowed. The text is trimmed and the host compared without regard to case. A typed port must
// match the slot's, while a text without a port is refused on the host alone. Refused cases never
// identify, yet the camera object has been given the trimmed host.
TEST_F(AddCamDialog, RefusesACameraASlotHoldsHoweverItIsTyped)
{
    const QString msg4 = ShippedCaption(QStringLiteral("frmAddCam"), QStringLiteral("Message4"));
    gCam[3].Assign = true;
    gCam[3].IPAddress = QStringLiteral("127.0.0.9");
    gCam[3].Port = 8481;
    gCam[4].Assign = true;
    gCam[4].IPAddress = QStringLiteral("CamHost.lan");
    gCam[4].Port = 80;
    gCam[2].IPAddress = QStringLiteral("127.0.0.20");  // left in a slot that holds no camera
    struct Case {
        QString typed;
        bool refused;
        QString host;  // what the camera object is given
    };
    const Case cases[] = {
        {QStringLiteral("127.0.0.9"), true, QStringLiteral("127.0.0.9")},
        {QStringLiteral("127.0.0.9:8481"), true, QStringLiteral("127.0.0.9")},
        {QStringLiteral(" 127.0.0.9:8481 "), true, QStringLiteral("127.0.0.9")},
        {QStringLiteral("127.0.0.9 :8481"), true, QStringLiteral("127.0.0.9")},
        {QStringLiteral("camhost.LAN"), true, QStringLiteral("camhost.LAN")},
        {QStringLiteral("camhost.lan:80"), true, QStringLiteral("camhost.lan")},
        // Another port of the same host may be another camera.
        {QStringLiteral("127.0.0.9:9000"), false, QStringLiteral("127.0.0.9")},
        {QStringLiteral("127.0.0.10"), false, QStringLiteral("127.0.0.10")},
        {QStringLiteral(" 127.0.0.10 "), false, QStringLiteral("127.0.0.10")},
        {QStringLiteral("127.0.0.20"), false, QStringLiteral("127.0.0.20")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        windows().Unload(kAddCamWindowName);
        fakeUi.messages.clear();
        frmAddCam& dialog = Load();
        // Focus and visibility are read inside the script step because hiding the dialog ends
        // ShowModal and changes both.
        bool focusInBox = false;
        ModalScript script;
        script.OnVisible<frmAddCam>("the add dialog", [&c](frmAddCam& d) {
            ModalScript::Type(d.txtIPAddress, c.typed);
            ModalScript::Click(d.cmdAdd);
        });
        script.When(
            "the dialog idle or hidden", [&dialog] { return !dialog.isVisible() || !dialog.bBusy; },
            [&] {
                openAtEnd = dialog.isVisible();
                focusInBox = dialog.txtIPAddress->hasFocus();
                if (openAtEnd)
                    dialog.hide();
            });
        dialog.ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        EXPECT_EQ(Server().Count(Id::CheckIP), c.refused ? 0 : 1);
        EXPECT_EQ(Server().ipAddressValue, c.host);
        // A refusal shows Message4 with no icon. It leaves the dialog open with Add enabled and
        // the focus back in the address box, so the operator can type another address.
        EXPECT_EQ(fakeUi.MessageTexts(), c.refused ? QStringList{msg4} : QStringList{});
        if (c.refused) {
            EXPECT_EQ(fakeUi.messages.front().icon, MsgIcon::None);
            EXPECT_TRUE(openAtEnd);
            EXPECT_TRUE(focusInBox);
            EXPECT_TRUE(dialog.cmdAdd->isEnabled());
        }
        EXPECT_EQ(fakeUi.busyDepth, 0);
    }
}

// An empty or blank box never reaches a camera: Add is greyed, with a tip
// saying what it needs, until an address is typed; Enter then does nothing.
TEST_F(AddCamDialog, AddIsGreyedWithATipWhileTheBoxHoldsNoAddress)
{
    const QString tip =
        ShippedCaption(QStringLiteral("frmAddCam"), QStringLiteral("strAddressNeeded"));
    // The dialog's own tip, expected when the language pack lacks the strAddressNeeded key.
    const QString builtIn = QStringLiteral("Type the camera's address first (host, or host:port).");
    struct Case {
        const char* name;
        bool withPack;
        QString blank;  // what stands in the box when Enter is pressed
    };
    const Case cases[] = {{"an empty box", true, QString()},
                          {"blanks only", true, QStringLiteral("   ")},
                          {"a pack without the tip keeps the built-in one", false, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows().Unload(kAddCamWindowName);
        // A pack written without the frmAddCam keys makes the dialog fall back to the built-in
        // tip.
        if (!c.withPack)
            WritePackWithoutKeys(program, QStringLiteral("frmAddCam"));
        fakeUi.messages.clear();
        frmAddCam& dialog = Load();
        // Add as "on" or "off", with its tip.
        QStringList seen;
        bool openAfterEnter = false;
        // Records Add as on or off with its tooltip, so the four looks show both the state and
        // that the tip is removed while an address is in the box.
        const auto look = [&] {
            seen << QStringLiteral("%1 (%2)").arg(
                dialog.cmdAdd->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                dialog.cmdAdd->toolTip());
        };
        ModalScript script;
        script.OnVisible<frmAddCam>("the add dialog", [&](frmAddCam& d) {
            look();  // as it opens
            ModalScript::Type(d.txtIPAddress, c.blank);
            // Enter and a click on Add are both tried on the blank box; neither may start a
            // request, so the dialog must still be open and idle afterwards.
            QTest::keyClick(d.txtIPAddress, Qt::Key_Return);
            ModalScript::Click(d.cmdAdd);
            openAfterEnter = d.isVisible() && !d.bBusy;
            look();
            ModalScript::Type(d.txtIPAddress, QStringLiteral("127.0.0.5"));
            look();
            ModalScript::Type(d.txtIPAddress, c.blank);
            look();
            d.hide();
        });
        dialog.ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        // An enabled Add carries an empty tooltip, which is why the expected look for it is "on
        // ()".
        const QString off = QStringLiteral("off (%1)").arg(c.withPack ? tip : builtIn);
        // As it opens, after the blank box, after an address, after the blank box again.
        EXPECT_EQ(seen, (QStringList{off, off, QStringLiteral("on ()"), off}));
        EXPECT_TRUE(openAfterEnter);
        EXPECT_TRUE(fakeUi.messages.empty());
        EXPECT_EQ(Server().Count(Id::CheckIP), 0);
        EXPECT_EQ(Server().Count(Id::IPAddress), 0);
    }
    EXPECT_FALSE(tip.isEmpty()) << "the shipped pack has the tip";
}

// Two cases give the same report: a request that is not taken, and an answer that says no. The
// report is Message2 with the critical icon. The typed text is left selected for retyping and
// Cancel enabled, and no log-in test follows.
TEST_F(AddCamDialog, ACameraThatDoesNotAnswerIsReportedAndTheTextSelected)
{
    const QString msg2 = ShippedCaption(QStringLiteral("frmAddCam"), QStringLiteral("Message2"));
    struct Case {
        const char* name;
        int checkIPResult;  // what the request itself returns
        int status;         // what its answer says
    };
    const Case cases[] = {{"the identify answer says no", ImageServer::kTrue, 0},
                          {"the identify request is not taken", 0, ImageServer::kTrue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows().Unload(kAddCamWindowName);
        fakeUi.messages.clear();
        configure = [&c](FakeImageServer& s) {
            s.checkIPResult = c.checkIPResult;
            s.endCheckIPStatus = c.status;
        };
        frmAddCam& dialog = Load();
        bool selectedAfter = false;
        ModalScript script;
        script.OnVisible<frmAddCam>("the add dialog", [](frmAddCam& d) {
            ModalScript::Type(d.txtIPAddress, QStringLiteral("127.0.0.77"));
            ModalScript::Click(d.cmdAdd);
        });
        // The step waits for the message, since the failure is reported while the dialog is still
        // open; hiding it there ends ShowModal.
        script.When(
            "the failure message", [this] { return !fakeUi.messages.empty(); },
            [&] {
                selectedAfter = dialog.txtIPAddress->selectedText() == QStringLiteral("127.0.0.77");
                dialog.hide();
            });
        dialog.ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        EXPECT_EQ(fakeUi.MessageTexts(), QStringList{msg2});
        EXPECT_EQ(fakeUi.messages.front().icon, MsgIcon::Critical);
        EXPECT_TRUE(selectedAfter);
        EXPECT_FALSE(dialog.bBusy);
        EXPECT_TRUE(dialog.cmdCancel->isEnabled());
        EXPECT_EQ(fakeUi.busyDepth, 0);
        EXPECT_EQ(Server().Count(Id::LoginTest), 0);
    }
}

TEST_F(AddCamDialog, EscAndTheCloseBoxAreRefusedWhileARequestRunsAndWorkAfterwards)
{
    // Protocol 4 makes a log-in prompt follow identification. Esc and close are tried while bBusy
    // is set and must both be ignored. Cancelling the prompt leaves the dialog idle, and Esc then
    // closes it with bCancel set.
    configure = [](FakeImageServer& s) { s.identity.protocol = 4; };
    frmAddCam& dialog = Load();
    bool stayedOpen = false;
    ModalScript script;
    script.OnVisible<frmAddCam>("the add dialog", [&](frmAddCam& d) {
        ModalScript::Type(d.txtIPAddress, QStringLiteral("127.0.0.9"));
        ModalScript::Click(d.cmdAdd);
        // The identify answer has not arrived yet.
        QTest::keyClick(&d, Qt::Key_Escape);
        d.close();
        stayedOpen = d.isVisible() && !d.bCancel && d.bBusy;
    });
    script.OnVisible<frmLogin>("the log-in prompt",
                               [](frmLogin& login) { ModalScript::Click(login.cmdCancel); });
    script.When(
        "the dialog idle", [&] { return !dialog.bBusy; },
        [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    dialog.ShowModal(nullptr);
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.bCancel);
}

TEST_F(AddCamDialog, LogInDetailsOfOneCameraAreNeitherShownNorUsedForTheNext)
{
    // One dialog and one fake server serve three cameras in turn; the server is reconfigured in
    // place between them instead of through configure.
    configure = [](FakeImageServer& s) { s.identity.protocol = 4; };
    frmAddCam& dialog = Load();
    // First camera: log in, then the configuration cannot be read.
    Run(dialog, QStringLiteral("127.0.0.9"),
        {{false, QStringLiteral("ann"), QStringLiteral("pw"), 0}});
    // Status 0 after the first log-in closes the dialog as cancelled, the same outcome as the
    // unreadable configuration in the table.
    ASSERT_TRUE(dialog.bCancel);

    // Second camera, open: nothing of the first one travels along.
    FakeImageServer& s = Server();
    s.identity.protocol = 0;
    // Clearing the items removes the administrator id, so the second camera is open and needs no
    // log-in.
    s.configItems.clear();
    // The marker lets the final check fail if the prompt handler never ran and stored the shown
    // text.
    QString shownUser = QStringLiteral("not shown");
    Run(dialog, QStringLiteral("127.0.0.10"), {});
    EXPECT_FALSE(openAtEnd);
    EXPECT_TRUE(dialog.m_sUserame.isEmpty());
    EXPECT_TRUE(dialog.m_sPassword.isEmpty());
    EXPECT_TRUE(s.userNameValue.isEmpty());
    EXPECT_TRUE(s.passwordValue.isEmpty());
    EXPECT_LT(s.LastIndexOf(Id::Password), s.LastIndexOf(Id::LoginTest))
        << "cleared before the log-in test";

    // A third camera that asks: the prompt starts empty.
    s.identity.protocol = 4;
    ModalScript script;
    script.OnVisible<frmAddCam>("the add dialog", [](frmAddCam& d) {
        ModalScript::Type(d.txtIPAddress, QStringLiteral("127.0.0.11"));
        ModalScript::Click(d.cmdAdd);
    });
    script.OnVisible<frmLogin>("the prompt", [&](frmLogin& login) {
        shownUser = login.txtUserName->text();
        ModalScript::Click(login.cmdCancel);
    });
    script.When(
        "idle", [&] { return !dialog.bBusy; }, [&] { dialog.hide(); });
    dialog.ShowModal(nullptr);
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    EXPECT_TRUE(shownUser.isEmpty());
}

// SetSearchAddresses passes the hosts the search found. A typed host among them marks the camera
// local whatever port was typed; a host outside the list does not.
TEST_F(AddCamDialog, AHostListedByTheSearchIsALocalCamera)
{
    frmAddCam& dialog = Load();
    dialog.SetSearchAddresses({QStringLiteral("127.0.0.5"), QStringLiteral("127.0.0.9")});
    Run(dialog, QStringLiteral("127.0.0.9:8481"), {});
    EXPECT_TRUE(dialog.m_bLocalCamera);
    Run(dialog, QStringLiteral("127.0.0.19"), {});
    EXPECT_FALSE(dialog.m_bLocalCamera);
}

TEST_F(AddCamDialog, AFailingCameraObjectIsReportedAndTheDialogRecovers)
{
    // ServerProtocol is made to throw; the dialog reports it with the fixed error text below and
    // then is idle again, with Add enabled and the busy pointer given back.
    configure = [](FakeImageServer& s) { s.throwOn = {Id::ServerProtocol}; };
    frmAddCam& dialog = Load();
    Run(dialog, QStringLiteral("127.0.0.9"), {});
    ASSERT_EQ(fakeUi.messages.size(), 1u);
    EXPECT_EQ(fakeUi.messages.front().text,
              QStringLiteral("Error ImageServer1_EndCheckIP function"));
    EXPECT_FALSE(dialog.bBusy);
    EXPECT_TRUE(dialog.cmdAdd->isEnabled());
    EXPECT_EQ(fakeUi.busyDepth, 0);
}

}  // namespace
