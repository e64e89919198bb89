// Administrator accounts and network changes against simulated cameras, with
// the production image server, driven as an operator would: adding a camera
// from the search list and by address over every account set-up, checking an
// administrator password, and changing a camera's address (manual and DHCP)
// and finding it again at the new address; a new address where another
// device answers is refused.
#include "discovery/frm_add_cam.h"
#include "discovery/frm_change_ip_address.h"
#include "discovery/frm_check_password.h"
#include "discovery_camsim_fixture.h"
#include "foundation/app_paths.h"
#include "foundation/settings.h"
#include "platform/image_server/admin_account.h"
#include "platform/image_server/camera_codes.h"
#include "platform/settings_file.h"
#include "support/task_support.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTcpServer>

namespace {

// Fixture with two helpers the tests below share: a production image server aimed straight at one
// simulated camera, and a script step that answers the administrator check dialog.
class AdminNetworkCamsim : public DiscoveryCamsim {
protected:
    // A production image server aimed at simulated camera k, found by its MAC.
    std::unique_ptr<HttpImageServer> ServerFor(int k, const QString& user, const QString& password)
    {
        // k is 1-based, so camera 1 is sim.cams[0]. The MAC is built from k, e.g. k=3 gives
        // "0.30.140.0.0.3". The caller owns the returned server and keeps it only for its own
        // checks.
        auto s = std::make_unique<HttpImageServer>();
        s->setIPAddress(sim.cams.at(static_cast<size_t>(k - 1)).address);
        s->setPort(sim.cams.at(static_cast<size_t>(k - 1)).port);
        s->setMacAddress(QStringLiteral("0.30.140.0.0.%1").arg(k));
        s->setUserName(user);
        s->setPassword(password);
        return s;
    }
    static void CheckAs(ModalScript& script, const QString& id, const QString& password)
    {
        // id and password are captured by value because the step runs later, while a dialog is
        // shown. Callers pass temporaries such as QStringLiteral("adm"), which would be gone by
        // then if captured by reference.
        script.OnVisible<frmCheckPassword>("the administrator check",
                                           [id, password](frmCheckPassword& d) {
                                               ModalScript::Type(d.txtAdminID, id);
                                               ModalScript::Type(d.txtPassword, password);
                                               ModalScript::Click(d.cmdOK);
                                           });
    }
};

// One account set-up for a simulated camera, as ini lines, together with what an operator types
// for it.
struct Account {
    const char* name;
    QByteArray ini;
    QString typedUser, typedPassword;  // empty user: no log-in is asked
    // The state ReadAdminPair reports when the slot logs in with the typed pair. For example, a
    // viewer pair on a camera with no administrator gives None.
    AdminAccount withTyped;            // what the typed pair may read afterwards
};

// Entry k-1 is used for camera k wherever these are looped, and kAccounts[3] is taken elsewhere as
// "viewer and administrator", so the order matters. When a camera has an administrator, the
// administrator pair is the one typed.
const Account kAccounts[] = {
    {"no password", "user=\npassword=\nadmin_id=\nadmin_password=\n", {}, {}, AdminAccount::None},
    {"a viewer password only", "user=vic\npassword=vpw\nadmin_id=\nadmin_password=\n",
     QStringLiteral("vic"), QStringLiteral("vpw"), AdminAccount::None},
    {"an administrator only", "user=\npassword=\nadmin_id=adm\nadmin_password=apw\n",
     QStringLiteral("adm"), QStringLiteral("apw"), AdminAccount::Readable},
    {"a viewer and an administrator", "user=vic\npassword=vpw\nadmin_id=adm\nadmin_password=apw\n",
     QStringLiteral("adm"), QStringLiteral("apw"), AdminAccount::Readable},
};

TEST_F(AdminNetworkCamsim, BothAddPathsAskForALogInExactlyWhenTheCameraIsProtected)
{
    // Four cameras, one per account set-up, so each run below finds exactly one camera named Cam1
    // to Cam4.
    QByteArray ini;
    for (int k = 1; k <= 4; ++k)
        ini += Camera(k, "Cam" + QByteArray::number(k), kAccounts[k - 1].ini);
    StartSim(ini);
    // Eight runs in all: each of the four cameras, first added from the list and then by address.
    for (const bool byAddress : {false, true}) {
        for (int k = 1; k <= 4; ++k) {
            const Account& a = kAccounts[k - 1];
            SCOPED_TRACE(std::string(byAddress ? "by address, " : "from the list, ") + a.name);
            windows().Unload(kBrowseWindowName);
            // Messages are cleared per run, so the emptiness check below sees only this run's
            // messages.
            fakeUi.messages.clear();
            frmBrowse& browse = Browse();
            const QString name = QStringLiteral("Cam%1").arg(k);
            ModalScript script;
            script.When(
                "the search to end", [&] { return Idle(browse); },
                [&] {
                    if (byAddress)
                        ModalScript::Click(browse.cmdInputIP);
                    else
                        AddNamed(browse, name);
                });
            if (byAddress) {
                script.OnVisible<frmAddCam>("the add dialog", [k](frmAddCam& d) {
                    ModalScript::Type(d.txtIPAddress, QStringLiteral("127.0.0.%1").arg(k + 1));
                    ModalScript::Click(d.cmdAdd);
                });
            }
            // The counter is captured by reference and read after Show returns. The prompt step is
            // registered only for accounts with a typed user, so a prompt on an open camera would
            // go unanswered rather than be counted.
            int prompts = 0;
            if (!a.typedUser.isEmpty()) {
                script.OnVisible<frmLogin>("a log-in prompt", [&](frmLogin& login) {
                    ++prompts;
                    ModalScript::Type(login.txtUserName, a.typedUser);
                    ModalScript::Type(login.txtPassword, a.typedPassword);
                    ModalScript::Click(login.cmdOK);
                });
            }
            Show(browse, script);
            EXPECT_TRUE(fakeUi.messages.empty())
                << fakeUi.MessageTexts().join(QStringLiteral(" | ")).toStdString();
            EXPECT_FALSE(browse.m_bCancel);
            EXPECT_EQ(browse.m_sServerName, name);
            // Exactly one prompt when the camera is protected and none when it is open, on both
            // add paths.
            EXPECT_EQ(prompts, a.typedUser.isEmpty() ? 0 : 1);
            EXPECT_EQ(browse.m_sUserame, a.typedUser);
            EXPECT_EQ(browse.m_sPassword, a.typedPassword);
            // What the slot gets lets it view the camera, and reach its set-up
            // when the camera has an administrator.
            auto check = ServerFor(k, browse.m_sUserame, browse.m_sPassword);
            // The pair handed back must both pass the viewing log-in and read the administrator
            // state the account table predicts.
            EXPECT_EQ(RunUntilDone(check->loginTest(0), kCameraBoundMs), ImageServer::kTrue);
            EXPECT_EQ(RunUntilDone(ReadAdminPair(*check), kCameraBoundMs).state, a.withTyped);
        }
    }
}

TEST_F(AdminNetworkCamsim, TheAdministratorStateTellsAnUnsetAccountFromAnUnreadableOne)
{
    QByteArray ini;
    for (int k = 1; k <= 4; ++k)
        ini += Camera(k, "Cam" + QByteArray::number(k), kAccounts[k - 1].ini);
    StartSim(ini);
    struct Case {
        int cam;
        QString user, password;  // the slot's account
        AdminAccount want;
        QString id;
    };
    // Cameras 1 and 2 have no administrator and report None. Camera 3 read anonymously, and camera
    // 4 read with its viewer pair, report Unreadable. Only the administrator pair itself reads
    // Readable, along with its id.
    const Case cases[] = {
        {1, {}, {}, AdminAccount::None, {}},
        {2, QStringLiteral("vic"), QStringLiteral("vpw"), AdminAccount::None, {}},
        {3, {}, {}, AdminAccount::Unreadable, {}},
        {3, QStringLiteral("adm"), QStringLiteral("apw"), AdminAccount::Readable,
         QStringLiteral("adm")},
        {4, QStringLiteral("vic"), QStringLiteral("vpw"), AdminAccount::Unreadable, {}},
        {4, QStringLiteral("adm"), QStringLiteral("apw"), AdminAccount::Readable,
         QStringLiteral("adm")},
    };
    // Each case builds its own server, so one case's account does not reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("camera %1 as '%2'").arg(c.cam).arg(c.user).toStdString());
        auto s = ServerFor(c.cam, c.user, c.password);
        const AdminPair pair = RunUntilDone(ReadAdminPair(*s), kCameraBoundMs);
        EXPECT_EQ(pair.state, c.want);
        EXPECT_EQ(pair.id, c.id);
        // The camera itself checks a pair by its MAC address.
        EXPECT_EQ(RunUntilDone(s->checkAdmin(QStringLiteral("adm"), QStringLiteral("apw")),
                               kCameraBoundMs),
                  ImageServer::kAdminAccepted);
        // A wrong password is still accepted on cameras 1 and 2, which have no administrator. On
        // cameras 3 and 4 it yields kAdminNeeded.
        EXPECT_EQ(RunUntilDone(s->checkAdmin(QStringLiteral("adm"), QStringLiteral("wrong")),
                               kCameraBoundMs),
                  c.cam >= 3 ? ImageServer::kAdminNeeded : ImageServer::kAdminAccepted);
    }
}

TEST_F(AdminNetworkCamsim, TheAdministratorCheckRefusesAWrongPasswordAndTakesTheRightOne)
{
    // kAccounts[3] is the viewer-and-administrator set-up, so a check is needed and the slot's own
    // account is the viewer pair.
    StartSim(Camera(1, "Hall", kAccounts[3].ini));
    // Slot 1 is made current and aimed at the single simulated camera.
    gCurCam = 1;
    gCam[1].IPAddress = sim.cams.at(0).address;
    gCam[1].Port = sim.cams.at(0).port;
    gCam[1].Protocol = 0;
    // The same script runs under both modes, 1 and kCheckOnCamera. Each must refuse once and then
    // accept.
    for (const int mode : {1, kCheckOnCamera}) {
        SCOPED_TRACE(mode);
        fakeUi.messages.clear();
        windows().Unload(kCheckPasswordWindowName);
        auto* check = windows().Get<frmCheckPassword>(kCheckPasswordWindowName);
        // The mode is set before ShowModal, since it decides how the check is made.
        check->m_lMode = mode;
        // What the caller prepares: the slot's account, and for the check by
        // the camera its MAC address.
        check->ImageServer1().setUserName(QStringLiteral("vic"));
        check->ImageServer1().setPassword(QStringLiteral("vpw"));
        check->ImageServer1().setMacAddress(QStringLiteral("0.30.140.0.0.1"));
        ModalScript script;
        // First try: a wrong password. The refusal step then types the right one into the same
        // dialog, which must still be open.
        CheckAs(script, QStringLiteral("adm"), QStringLiteral("nope"));
        script.When(
            "the refusal", [&] { return !fakeUi.messages.empty(); },
            [&] {
                EXPECT_TRUE(check->isVisible());
                ModalScript::Type(check->txtPassword, QStringLiteral("apw"));
                ModalScript::Click(check->cmdOK);
            });
        // ShowModal returns only after the script has closed the dialog.
        check->ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        // Exactly one refusal message, the shipped caption, and no other messages.
        EXPECT_EQ(fakeUi.MessageTexts(),
                  QStringList{ShippedCaption(QStringLiteral("frmCheckPassword"),
                                             QStringLiteral("Message3"))});
        EXPECT_FALSE(check->Cancel);
        EXPECT_TRUE(check->Approbation);
        // Every busy state entered during the checks was left again.
        EXPECT_EQ(fakeUi.busyDepth, 0);
    }
}

TEST_F(AdminNetworkCamsim, ChangingAnAddressFindsTheCameraAtItsNewAddress)
{
    // Case k below uses sim.cams[k], so the cases must stay in the same order as these cameras:
    // Open, Guarded, Viewer. Guarded is the only one with a DHCP address, which is why only its
    // case expects the DHCP option.
    StartSim(Camera(1, "Open", kAccounts[0].ini)
             + Camera(2, "Guarded",
                      "user=\npassword=\nadmin_id=adm\nadmin_password=apw\n"
                      "dhcp_address=127.0.0.61\n")
             + Camera(3, "Viewer",
                      "protocol=3\nuser=ann\npassword=pw\nadmin_id=ann\n"
                      "admin_password=pw\n"));
    struct Case {
        const char* name;
        QString camera;
        bool dhcp;
        QString typed;  // the new address (manual)
        QString want;
        // Tells apart the two save orders. True means main.ini already held the typed address at
        // the wait; false means it still held the old one.
        bool keptBeforeWait;  // main.ini holds the typed address once the camera was told
    };
    const Case cases[] = {
        // Told to take the settings after the wait.
        {"manual, no administrator", QStringLiteral("Open"), false, QStringLiteral("127.0.0.50"),
         QStringLiteral("127.0.0.50"), false},
        // Nothing is known before the camera answers from where DHCP put it.
        {"DHCP after the administrator check",
         QStringLiteral("Guarded"),
         true,
         {},
         QStringLiteral("127.0.0.61"),
         false},
        // Told at once, before the wait.
        {"a protocol-3 camera after its log-in", QStringLiteral("Viewer"), false,
         QStringLiteral("127.0.0.52"), QStringLiteral("127.0.0.52"), true},
    };
    // What main.ini holds for slot 1 when the window waits for the camera.
    const auto savedAddress = [] {
        // Reads slot 1's address from main.ini fresh on each call. If the file does not load it
        // gives an empty string, which fails the comparison below.
        SettingsFile saved;
        saved.FileName(AppPath() + QStringLiteral("/main.ini"));
        return saved.Load() ? saved.GetValue(QStringLiteral("Cam1"), QStringLiteral("IPAddress"))
                                  .value_or(QString())
                            : QString();
    };
    // Filled by onWait, one entry per wait, so the test sees both how many waits the change made
    // and what was saved at each.
    QStringList savedAtWaits;
    // The cameras take their time to move while the window waits.
    fakeUi.onWait = [&](int ms) {
        // The saved address is recorded before sleeping, i.e. as main.ini stood when the window
        // began waiting for the camera.
        savedAtWaits << savedAddress();
        QThread::msleep(static_cast<unsigned long>(ms));
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        windows().Unload(kBrowseWindowName);
        fakeUi.messages.clear();
        savedAtWaits.clear();
        // The camera is held by slot 1; slot 2 holds another camera that
        // once had the same address.
        const QString oldAddress = sim.cams.at(k).address;
        // Slot 1 and slot 2 share the old address but not the MAC. The checks after the run expect
        // only slot 1 to follow the camera.
        gCam[1].Assign = true;
        gCam[1].IPAddress = oldAddress;
        gCam[1].Port = sim.cams.at(k).port;
        gCam[1].MacAddress = QStringLiteral("0.30.140.0.0.%1").arg(k + 1);
        gCam[2].Assign = true;
        gCam[2].IPAddress = oldAddress;
        gCam[2].MacAddress = QStringLiteral("0.30.140.9.9.9");
        // Both slots are saved first, so main.ini starts with the old address for each of them.
        ASSERT_TRUE(SaveSettings());
        frmBrowse& browse = Browse();
        QList<QStringList> listed;
        ModalScript script(90000);
        script.When(
            "the search to end", [&] { return Idle(browse); },
            [&] {
                const auto found = browse.ListViewSearch->findItems(c.camera, Qt::MatchExactly, 0);
                ASSERT_EQ(found.size(), 1);
                browse.ListViewSearch->setCurrentItem(found.front());
                ModalScript::Click(browse.cmdChangeIPAddress);
            });
        // Each camera gets only the prompt its account needs: the administrator check for Guarded
        // and a log-in for Viewer. Open gets neither.
        if (c.camera == QLatin1String("Guarded"))
            CheckAs(script, QStringLiteral("adm"), QStringLiteral("apw"));
        if (c.camera == QLatin1String("Viewer"))
            LogIn(script, QStringLiteral("ann"), QStringLiteral("pw"));
        script.OnVisible<frmChangeIPAddress>("the address dialog", [&c](frmChangeIPAddress& d) {
            // In DHCP mode no address is typed; the camera's new address comes from its
            // dhcp_address, 127.0.0.61.
            if (c.dhcp) {
                EXPECT_TRUE(d.optDHCP->isVisible());
                d.optDHCP->click();
            } else {
                ModalScript::Type(d.txtIPAddress, c.typed);
            }
            ModalScript::Click(d.cmdOK);
        });
        // The dialog goes when the change was sent; the search after it follows.
        script.When(
            "the search after the change",
            [&] { return !windows().IsLoaded(kChangeIPAddressWindowName) && Idle(browse); },
            [&] {
                // The rows are captured before hiding, so the list can be checked after Show
                // returns.
                listed = Rows(browse);
                browse.hide();
            });
        Show(browse, script);
        EXPECT_TRUE(fakeUi.messages.empty())
            << fakeUi.MessageTexts().join(QStringLiteral(" | ")).toStdString();
        // Listed once, where it answers now.
        QStringList addresses;
        for (const QStringList& row : listed)
            if (row[0] == c.camera)
                addresses << row[1];
        // Exactly one row per camera, at the new address. An extra row at the old address would
        // fail this.
        EXPECT_EQ(addresses, QStringList{c.want});
        // The change's one wait, with main.ini as the camera was told.
        EXPECT_EQ(savedAtWaits, QStringList{c.keptBeforeWait ? c.typed : oldAddress});
        // The slot follows the camera, and main.ini keeps the new address;
        // the other camera's slot stays.
        EXPECT_EQ(gCam[1].IPAddress, c.want);
        // Slot 2 keeps the old address both in memory and in main.ini.
        EXPECT_EQ(gCam[2].IPAddress, oldAddress);
        SettingsFile saved;
        saved.FileName(AppPath() + QStringLiteral("/main.ini"));
        ASSERT_TRUE(saved.Load());
        EXPECT_EQ(
            saved.GetValue(QStringLiteral("Cam1"), QStringLiteral("IPAddress")).value_or(QString()),
            c.want);
        EXPECT_EQ(
            saved.GetValue(QStringLiteral("Cam2"), QStringLiteral("IPAddress")).value_or(QString()),
            oldAddress);
    }
}

}  // namespace

namespace {

TEST_F(DiscoveryCamsim, AnAddressWhereSomethingAnswersOnTheCameraPortIsRefusedBeforeAnythingIsSent)
{
    // The production image server probes; a device of our own answers on the
    // cameras' protocol port only, on a loopback address of this run.
    DiscoveryControls production;
    // The probe is made by the production image server, not a fake.
    production.imageServer = [] {
        return std::unique_ptr<ImageServer>(std::make_unique<HttpImageServer>());
    };
    SetDiscoveryControls(production);
    // Only the loopback net of this run is used, so the listener cannot collide with another
    // test's camera.
    const QString taken = OwnLoopbackNet() + QStringLiteral("31");
    auto listener = std::make_unique<QTcpServer>();
    // The listener answers on the cameras' default port only, and only at the taken address.
    ASSERT_TRUE(listener->listen(QHostAddress(taken), kDefaultCamPort))
        << listener->errorString().toStdString();

    // The answering pass must come first. Its listener is destroyed before the second pass and is
    // not recreated.
    for (const bool answering : {true, false}) {
        SCOPED_TRACE(answering ? "a device answers on 8481" : "nothing answers");
        if (!answering)
            listener.reset();
        fakeUi.messages.clear();
        windows().Unload(kChangeIPAddressWindowName);
        auto& dialog = *windows().Get<frmChangeIPAddress>(kChangeIPAddressWindowName);
        // These are the values the dialog starts from. After a refusal, m_sIPAddress must still be
        // 127.0.0.2.
        dialog.m_sIPAddress = QStringLiteral("127.0.0.2");
        dialog.m_sSubnetMask = QStringLiteral("255.0.0.0");
        dialog.m_sDefaultGateway = QStringLiteral("127.0.0.1");
        bool openAfterOK = false;
        ModalScript script;
        script.OnVisible<frmChangeIPAddress>("the address dialog", [&](frmChangeIPAddress& d) {
            ModalScript::Type(d.txtIPAddress, taken);
            ModalScript::Click(d.cmdOK);
            // Visibility is read right after OK. If the address was refused and the dialog stayed
            // open, Cancel closes it so ShowModal can return.
            openAfterOK = d.isVisible();
            if (openAfterOK)
                ModalScript::Click(d.cmdCancel);
        });
        dialog.ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        // When something answers, the refusal message is shown, the dialog stays open and the old
        // address is kept. When nothing answers, the typed address is taken with no message.
        if (answering) {
            EXPECT_EQ(fakeUi.MessageTexts(),
                      QStringList{ShippedCaption(QStringLiteral("frmChangeIPAddress"),
                                                 QStringLiteral("Message7"))});
            EXPECT_TRUE(openAfterOK);
            EXPECT_TRUE(dialog.m_bCancel) << "the move is not handed back";
            EXPECT_EQ(dialog.m_sIPAddress, QStringLiteral("127.0.0.2"));
        } else {
            EXPECT_TRUE(fakeUi.messages.empty())
                << fakeUi.MessageTexts().join(QStringLiteral(" | ")).toStdString();
            EXPECT_FALSE(dialog.m_bCancel);
            EXPECT_EQ(dialog.m_sIPAddress, taken);
        }
    }
}

}  // namespace
