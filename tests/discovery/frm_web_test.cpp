// The camera's web page: the address it opens, how the window closes, and,
// with the real browser against a simulated camera, the log-in, the settings
// page and its post driven as an operator would.
#include "discovery/discovery_windows.h"
#include "discovery/frm_login.h"
#include "discovery/frm_web.h"
#include "discovery_fixture.h"
#include "platform/procedures.h"
#include "platform/web_browser/embedded_browser.h"
#include "support/camsim_process.h"
#include "support/real_time_ui.h"
#include "support/task_support.h"

#include <QLabel>
#include <optional>
#include <vector>

namespace {

class WebPage : public DiscoveryFixture {};

TEST_F(WebPage, TheAddressFollowsProtocolPortAndModel)
{
    // Device slot 0 is left unused, and gDeviceCount covers slots 1 and 2.
    gDefaultPage = QStringLiteral("Content.htm");
    gDevice.assign(3, DeviceInfo{});
    gDevice[1] = {QStringLiteral("PT-2"), QStringLiteral("Pt2.htm")};
    gDevice[2] = {QStringLiteral("PT"), QStringLiteral("Pt.htm")};
    gDeviceCount = 2;
    struct Case {
        const char* name;
        int protocol;
        int port;
        int webPort;  // what the camera reports, 0: nothing
        QString model;
        QString want;
    };
    // Port rules: web port 80 is dropped from the address. With no web port reported, image port
    // 8481 gives no port, and any other image port is written. Protocols 3 and 4 give host:port
    // with no page, using the slot's Port. Case 7 yields 81, not the reported 8481. " SIM-PT-200 "
    // contains both PT-2 and PT, and the expected Pt2.htm shows slot 1, PT-2, is taken.
    const Case cases[] = {
        {"pages on the camera's own port 8481", 0, 8481, 8481, QStringLiteral("X-1"),
         QStringLiteral("http://10.0.0.5:8481/Content.htm")},
        {"web port 80 is left out", 0, 8481, 80, QStringLiteral("X-1"),
         QStringLiteral("http://10.0.0.5/Content.htm")},
        {"no web port named: 8481 means port 80", 0, 8481, 0, QStringLiteral("X-1"),
         QStringLiteral("http://10.0.0.5/Content.htm")},
        {"no web port named: another port is written", 1, 80, 0, QStringLiteral("X-1"),
         QStringLiteral("http://10.0.0.5:80/Content.htm")},
        {"a web port beside the image port", 0, 8481, 8090, QStringLiteral("X-1"),
         QStringLiteral("http://10.0.0.5:8090/Content.htm")},
        {"the first model found in the camera's model wins", 0, 8481, 80,
         QStringLiteral(" SIM-PT-200 "), QStringLiteral("http://10.0.0.5/Pt2.htm")},
        {"protocol 3 opens the port with no page", 3, 81, 8481, QStringLiteral("PT-2"),
         QStringLiteral("http://10.0.0.5:81")},
        {"protocol 4 likewise", 4, 8481, 0, {}, QStringLiteral("http://10.0.0.5:8481")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 2 is written again for each case, so no case depends on the previous one.
        gCam[2].IPAddress = QStringLiteral("10.0.0.5");
        gCam[2].Protocol = c.protocol;
        gCam[2].Port = c.port;
        gCam[2].ServerModel = c.model;
        EXPECT_EQ(frmWeb::CameraPageUrl(2, c.webPort), c.want);
    }
}

TEST_F(WebPage, TheWebPortIsAskedOfTheSlotsCamera)
{
    struct Case {
        const char* name;
        int protocol;
        int checkIP;
        int reported;
        int want;
        bool asked;
    };
    const Case cases[] = {
        {"the camera names its port", 0, ImageServer::kTrue, 8481, 8481, true},
        {"a camera that does not answer", 0, 0, 8481, 0, true},
        {"a port out of range is no port", 1, ImageServer::kTrue, 70000, 0, true},
        {"protocol 3 uses the slot's port", 3, ImageServer::kTrue, 8481, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers.clear();
        // Sets what each FakeImageServer created for the call reports. A check that is not kTrue
        // gives 0, and 70000 lies above the 65535 port range, so it also gives 0.
        configure = [&](FakeImageServer& s) {
            s.checkIPResult = c.checkIP;
            s.identity.webPort = c.reported;
        };
        gCam[2].IPAddress = QStringLiteral("127.0.0.7");
        gCam[2].Port = 8481;
        gCam[2].Protocol = c.protocol;
        EXPECT_EQ(Ended(frmWeb::CameraWebPort(2)), c.want);
        // Protocol 3 never creates a server, so the camera is not asked.
        EXPECT_EQ(servers.size(), c.asked ? 1u : 0u);
    }
}

// Escape reaches the page and leaves the window open, while close() shuts it. m_bCancel stays true
// because nothing was posted. There is no wait because m_sIPAddress still matches m_sOldIPAddress.
TEST_F(WebPage, EscIsLeftToThePageAndOnlyTheCloseBoxClosesTheWindow)
{
    gCurCam = 1;
    gCam[1].IPAddress = QStringLiteral("127.0.0.1");
    frmWeb web;
    web.m_sOldIPAddress = gCam[1].IPAddress;
    web.Form_Load();
    web.m_bFirst = false;  // nothing to open: this is about the window
    bool openAfterEsc = false;
    bool closedByCloseBox = false;
    ModalScript script;
    script.OnVisible<frmWeb>("the web page", [&](frmWeb& w) {
        QTest::keyClick(&w, Qt::Key_Escape);
        openAfterEsc = w.isVisible();
        w.close();
        closedByCloseBox = !w.isVisible();
    });
    web.ShowModal(nullptr);
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(closedByCloseBox);
    EXPECT_TRUE(web.m_bCancel) << "nothing was posted";
    EXPECT_TRUE(fakeUi.waits.empty()) << "the address did not change: no wait";
}

// After the camera's address changed, the close box waits for the camera to
// move (the window keeps drawing and refuses a second close meanwhile) and
// closes the window then; a program that ends meanwhile closes it at once.
TEST_F(WebPage, AfterAnAddressChangeTheCloseWaitsForTheCameraToMove)
{
    gCurCam = 1;
    gCam[1].IPAddress = QStringLiteral("127.0.0.1");
    // Runs twice: once with a wait that ends by itself, once with the program ending mid-wait.
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "the program ends during the wait" : "the wait ends");
        frmWeb web;
        web.m_sOldIPAddress = gCam[1].IPAddress;
        web.Form_Load();
        web.m_bFirst = false;  // nothing to open: this is about the window
        web.m_sIPAddress = QStringLiteral("127.0.0.9");  // as a post said
        fakeUi.waits.clear();
        bool busyWhileWaiting = false;
        bool openAfterSecondClose = false;
        // Records whether the hourglass is up during the wait and tries a second close. The window
        // must stay visible through it.
        const auto secondClose = [&] {
            busyWhileWaiting = web.Hourglass();
            web.close();
            openAfterSecondClose = web.isVisible();
        };
        std::optional<RealTimeUi> realTime;  // a wait that lasts, to be cancelled
        if (programEnds)
            realTime.emplace();
        else
            fakeUi.onWait = [&](int) { secondClose(); };
        ModalScript script;
        script.OnVisible<frmWeb>("the web page", [&](frmWeb& w) {
            // This first close starts the wait, because m_sIPAddress differs from m_sOldIPAddress.
            w.close();
            if (programEnds) {
                secondClose();
                Procedures::EndProgram();
            }
        });
        web.ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        // The waits are copied before reset destroys the RealTimeUi. SetUiServices then puts the
        // fake UI back for the checks and later cases.
        const std::vector<int> waits = programEnds ? realTime->waits : fakeUi.waits;
        realTime.reset();
        SetUiServices(&fakeUi);
        fakeUi.onWait = nullptr;
        // Both paths record exactly one wait, of kAddressChangeWaitMs.
        EXPECT_EQ(waits, std::vector<int>{frmWeb::kAddressChangeWaitMs});
        EXPECT_TRUE(busyWhileWaiting);
        EXPECT_TRUE(openAfterSecondClose);
        EXPECT_FALSE(web.isVisible());
        EXPECT_FALSE(web.Hourglass());
        EXPECT_EQ(web.m_sIPAddress, QStringLiteral("127.0.0.9")) << "the panel takes it";
    }
}

TEST_F(WebPage, TheOperatorLogsInRenamesTheCameraAndThePostIsTaken)
{
    if (!EmbeddedBrowserAvailable())
        GTEST_SKIP() << "this build has no embedded browser";
    // The camera itself is asked where its pages are.
    SetDiscoveryControls({});
    CamsimProcess sim;
    QString error;
    // The simulated camera accepts only admin and secret, so the stale password set below makes it
    // ask again.
    ASSERT_TRUE(sim.Start({QStringLiteral("--user"), QStringLiteral("admin"),
                           QStringLiteral("--password"), QStringLiteral("secret")},
                          &error))
        << error.toStdString();
    gDefaultPage = QStringLiteral("Content.htm");
    gCurCam = 1;
    CamInfo& cam = gCam[1];
    cam.IPAddress = sim.cams[0].address;
    cam.Port = sim.cams[0].port;
    cam.Protocol = 0;
    cam.ServerName = QStringLiteral("Camera 1");
    cam.UserName = QStringLiteral("admin");
    cam.Password = QStringLiteral("stale");  // the camera asks again: the operator types it

    auto* web = windows().Get<frmWeb>(kWebWindowName);
    ASSERT_NE(web, nullptr);
    web->m_sOldIPAddress = cam.IPAddress;
    web->m_bRun = false;
    web->Form_Load();
    EmbeddedBrowser* browser = web->WebBrowser1();
    ASSERT_NE(browser, nullptr);
    // Counts finished page loads. Each step resets it to zero, so the next predicate waits for a
    // load caused by that step's click.
    int loads = 0;
    QObject::connect(browser, &EmbeddedBrowser::LoadFinished, [&](bool) { ++loads; });
    // True once the browser shows the given path and a load has finished since the last reset.
    const auto on = [&](const char* page) {
        return [&, page] { return browser->Url().path() == QLatin1String(page) && loads > 0; };
    };
    ModalScript script(60000);
    QString named;
    // Shown because the camera rejects the stale password. The label is kept to check which camera
    // is named.
    script.OnVisible<frmLogin>("the camera's log-in prompt", [&](frmLogin& login) {
        named = login.lblCamera->text();
        ModalScript::Type(login.txtUserName, QStringLiteral("admin"));
        ModalScript::Type(login.txtPassword, QStringLiteral("secret"));
        ModalScript::Click(login.cmdOK);
    });
    script.When("the home page", on("/Content.htm"), [&] {
        loads = 0;
        browser->RunScript(QStringLiteral("document.getElementById('settings').click()"));
    });
    script.When("the settings page", on("/Config1.htm"), [&] {
        loads = 0;
        // The ampersand in the new name checks that it survives the post and arrives unchanged in
        // m_sServerName and on the camera.
        browser->RunScript(
            QStringLiteral("document.getElementById('SRV_Name').value = 'Garden & Gate';"
                           "document.getElementById('Config1').click()"));
    });
    // The post has been taken once m_bCancel is false and a load followed. Closing then ends
    // ShowModal.
    script.When(
        "the post", [&] { return !web->m_bCancel && loads > 0; }, [&] { web->close(); });
    web->ShowModal(nullptr);
    // The prompt says which camera asks.
    EXPECT_EQ(named, LoginCameraText(cam.ServerName, cam.IPAddress));
    EXPECT_TRUE(named.contains(cam.IPAddress)) << named.toStdString();
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    EXPECT_EQ(web->windowTitle(), QStringLiteral("Cam1     Camera 1"));
    EXPECT_FALSE(web->m_bCancel);
    EXPECT_TRUE(web->m_bSettingsPosted);
    EXPECT_EQ(web->m_sServerName, QStringLiteral("Garden & Gate"));
    EXPECT_EQ(web->m_sUserName, QStringLiteral("admin"));
    EXPECT_EQ(web->m_sPassword, QStringLiteral("secret"));
    EXPECT_EQ(web->m_sIPAddress, cam.IPAddress);
    EXPECT_EQ(web->m_lIPAssign, 1);
    EXPECT_TRUE(fakeUi.waits.empty()) << "the address did not change: no wait";
    // Asks the simulator for its state, to confirm the camera itself stored the new name.
    EXPECT_EQ(sim.Control(1, "state").value(QStringLiteral("name")),
              QStringLiteral("Garden & Gate"));
    // Unloaded so the window, with its browser, does not reach later tests.
    windows().Unload(kWebWindowName);
}

}  // namespace
