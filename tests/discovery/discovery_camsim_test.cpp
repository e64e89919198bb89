// The discovery dialogs with the production image server against simulated
// cameras on loopback, driven as an operator would: searching, adding a
// listed camera with and without a log-in, adding one by address, and
// cameras that stay silent or answer badly.
#include "discovery/frm_add_cam.h"
#include "discovery/frm_browse.h"
#include "discovery/frm_login.h"
#include "discovery_camsim_fixture.h"
#include "engine/frm_main.h"
#include "platform/image_server/camera_search.h"
#include "platform/image_server/http_image_server.h"
#include "support/camsim_process.h"
#include "support/shipped_files.h"

#include <QTreeWidget>

namespace {

TEST_F(DiscoveryCamsim, SearchListsTheCamerasAndAnOpenOneIsTakenAtOnce)
{
    // The third name is sent as UTF-8 bytes plus a numeric character reference, and the list
    // expects both decoded into one name.
    StartSim(Camera(1, "Door", kOpen) + Camera(2, "Yard", kLocked)
             + Camera(3, "Caf\xc3\xa9 &#20013;", kOpen));
    frmBrowse& browse = Browse();
    QList<QStringList> listed;
    ModalScript script;
    // Listed presses Search again while a name is missing, so this step fires only once all three
    // rows exist; the rows are copied before Add, which closes the dialog.
    script.When(
        "the search to list the cameras",
        [&] {
            return Listed(browse, {QStringLiteral("Caf\u00e9 \u4E2D"), QStringLiteral("Door"),
                                   QStringLiteral("Yard")});
        },
        [&] {
            listed = Rows(browse);
            AddNamed(browse, QStringLiteral("Door"));
        });
    ASSERT_NO_FATAL_FAILURE(Show(browse, script));
    // Rows sorts by name, so this order does not depend on which answer came first. The MAC column
    // shows the camera's decimal bytes in hex: 0.30.140.0.0.3 becomes 00 1E 8C 00 00 03.
    EXPECT_EQ(listed,
              (QList<QStringList>{{QStringLiteral("Caf\u00e9 \u4E2D"), QStringLiteral("127.0.0.4"),
                                   QStringLiteral("00 1E 8C 00 00 03")},
                                  {QStringLiteral("Door"), QStringLiteral("127.0.0.2"),
                                   QStringLiteral("00 1E 8C 00 00 01")},
                                  {QStringLiteral("Yard"), QStringLiteral("127.0.0.3"),
                                   QStringLiteral("00 1E 8C 00 00 02")}}));
    EXPECT_FALSE(browse.isVisible());
    EXPECT_FALSE(browse.m_bCancel);
    // Adding an open camera needs no log-in: the dialog keeps the chosen row's address and name,
    // keeps the MAC in its dotted decimal form, and leaves the user name empty.
    EXPECT_EQ(browse.m_sIPAddress, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(browse.m_sMACAddress, QStringLiteral("0.30.140.0.0.1"));
    EXPECT_EQ(browse.m_sServerName, QStringLiteral("Door"));
    EXPECT_EQ(browse.m_lProtocol, 0);
    // Protocol 0 expects a fixed port of 8481, unlike the protocol 4 camera in the next test,
    // whose port is the one the simulator reports.
    EXPECT_EQ(browse.m_lPort, 8481);
    EXPECT_TRUE(browse.m_bPT);
    EXPECT_TRUE(browse.m_sUserame.isEmpty());
    EXPECT_TRUE(fakeUi.messages.empty());
    EXPECT_EQ(fakeUi.busyDepth, 0);
}

TEST_F(DiscoveryCamsim, ACameraThatWantsALogInRefusesAWrongPasswordAndTakesTheRightOne)
{
    StartSim(Camera(1, "Yard", kLocked));
    frmBrowse& browse = Browse();
    ModalScript script;
    script.When(
        "the search to list Yard", [&] { return Listed(browse, {QStringLiteral("Yard")}); },
        [&] { AddNamed(browse, QStringLiteral("Yard")); });
    // The first prompt gets a wrong password; the camera refuses it and the dialog asks again, so
    // the second prompt must be scripted too or the script would not complete.
    LogIn(script, QStringLiteral("ann"), QStringLiteral("wrong"));
    LogIn(script, QStringLiteral("ann"), QStringLiteral("pw"));
    ASSERT_NO_FATAL_FAILURE(Show(browse, script));
    const QString msg4 = ShippedCaption(QStringLiteral("frmBrowse"), QStringLiteral("Message4"));
    // Exactly one box, the shipped Message4 caption with a critical icon, comes from the refused
    // attempt; the accepted one adds none.
    ASSERT_EQ(fakeUi.MessageTexts(), QStringList{msg4});
    EXPECT_EQ(fakeUi.messages.front().icon, MsgIcon::Critical);
    EXPECT_FALSE(browse.isVisible());
    EXPECT_FALSE(browse.m_bCancel);
    EXPECT_EQ(browse.m_sUserame, QStringLiteral("ann"));
    EXPECT_EQ(browse.m_sPassword, QStringLiteral("pw"));
    EXPECT_EQ(browse.m_lProtocol, 4);
    EXPECT_EQ(browse.m_lPort, sim.cams.at(0).port)
        << "protocol 4 uses the web port the camera reports";
    // The simulator's own count shows that the wrong password really reached the camera.
    EXPECT_EQ(sim.Control(1, "state").value(QStringLiteral("auth_failures")).toInt() >= 1, true);
}

TEST_F(DiscoveryCamsim, AProtocol3CameraAcceptsTheDerivedLogIn)
{
    StartSim(Camera(1, "Viewer",
                    "protocol=3\nuser=ann\npassword=pw\nadmin_id=ann\nadmin_password=pw\n"));
    frmBrowse& browse = Browse();
    ModalScript script;
    script.When(
        "the search to list Viewer", [&] { return Listed(browse, {QStringLiteral("Viewer")}); },
        [&] { AddNamed(browse, QStringLiteral("Viewer")); });
    LogIn(script, QStringLiteral("ann"), QStringLiteral("pw"));
    ASSERT_NO_FATAL_FAILURE(Show(browse, script));
    EXPECT_TRUE(fakeUi.messages.empty())
        << fakeUi.MessageTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(browse.isVisible());
    EXPECT_FALSE(browse.m_bCancel);
    EXPECT_EQ(browse.m_sUserame, QStringLiteral("ann"));
    EXPECT_EQ(gNonce.size() >= 4 && gNonce.size() <= 16, true);
}

TEST_F(DiscoveryCamsim, AddByAddressWorksWithAndWithoutAPort)
{
    StartSim(Camera(1, "Door", kOpen) + Camera(2, "Yard", kLocked));
    const int doorPort = sim.cams.at(0).port;
    // Each case opens Input IP from a fresh search list and types an address with or without a
    // port; a camera that wants a log-in also gets a prompt.
    struct Case {
        const char* name;
        QString typed;
        bool login;
        QString wantName;
        int wantPort;
    };
    // Without a typed port, the dialog still ends on the camera's own port (doorPort, or the
    // second camera's reported port), the same as when the port is typed.
    const Case cases[] = {
        {"an open camera, its port typed", QStringLiteral("127.0.0.2:%1").arg(doorPort), false,
         QStringLiteral("Door"), doorPort},
        {"an open camera, no port typed", QStringLiteral("127.0.0.2"), false,
         QStringLiteral("Door"), doorPort},
        {"a camera that wants a log-in, no port typed", QStringLiteral("127.0.0.3"), true,
         QStringLiteral("Yard"), sim.cams.at(1).port},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unloading the search window makes Browse build a new one, so each case starts with an
        // empty list and fresh fields.
        windows().Unload(kBrowseWindowName);
        frmBrowse& browse = Browse();
        ModalScript script;
        script.When(
            "the search to list the cameras",
            [&] {
                return Listed(browse, {QStringLiteral("Door"), QStringLiteral("Yard")});
            },
            [&] { ModalScript::Click(browse.cmdInputIP); });
        script.OnVisible<frmAddCam>("the add dialog", [&c](frmAddCam& d) {
            ModalScript::Type(d.txtIPAddress, c.typed);
            ModalScript::Click(d.cmdAdd);
        });
        if (c.login)
            LogIn(script, QStringLiteral("ann"), QStringLiteral("pw"));
        ASSERT_NO_FATAL_FAILURE(Show(browse, script));
        EXPECT_TRUE(fakeUi.messages.empty())
            << fakeUi.MessageTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(browse.isVisible());
        EXPECT_FALSE(browse.m_bCancel);
        EXPECT_EQ(browse.m_sServerName, c.wantName);
        EXPECT_EQ(browse.m_lPort, c.wantPort);
        EXPECT_TRUE(browse.m_bLocalCamera) << "the address is in the search list";
        EXPECT_EQ(browse.m_sUserame, c.login ? QStringLiteral("ann") : QString());
    }
}

TEST_F(DiscoveryCamsim, NobodyAtTheTypedAddressIsReported)
{
    StartSim(Camera(1, "Door", kOpen));
    windows().Get<frmBrowse>(kBrowseWindowName);  // the add dialog reads the search window's list
    frmAddCam& add = *windows().Get<frmAddCam>(kAddCamWindowName);
    ModalScript script;
    script.OnVisible<frmAddCam>("the add dialog", [](frmAddCam& d) {
        ModalScript::Type(d.txtIPAddress, QStringLiteral("127.0.0.200"));
        ModalScript::Click(d.cmdAdd);
    });
    // The step waits until the add dialog is no longer busy and a box has been shown, then hides
    // the dialog to end its modal run.
    script.When(
        "the answer", [&] { return !add.bBusy && !fakeUi.messages.empty(); }, [&] { add.hide(); });
    add.ShowModal(nullptr);
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    EXPECT_EQ(fakeUi.MessageTexts(),
              QStringList{ShippedCaption(QStringLiteral("frmAddCam"), QStringLiteral("Message2"))});
    EXPECT_EQ(fakeUi.busyDepth, 0);
}

// The camera is there but answers its identity request with a bad field; the box must be
// strReplyRefused filled with the cause caption, not the message for an absent camera.
TEST_F(DiscoveryCamsim, ACameraWhoseIdentityIsRefusedIsNotReportedAsAbsent)
{
    StartSim(Camera(1, "Door", kOpen));
    const auto& door = sim.cams.at(0);
    struct Case {
        const char* name;
        QByteArray fault;  // the identity fields the camera sends instead of its own
        const char* cause;
    };
    const Case cases[] = {
        {"a MAC address that is not one", "identity?mac=00:1E:8C:00:00:01", "strCauseMac"},
        {"a protocol the program does not know", "identity?protocol=9", "strCauseProtocol"},
    };
    windows().Get<frmBrowse>(kBrowseWindowName);  // the add dialog reads the search window's list
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty reply would mean the simulator did not take the fault, and the case would test
        // nothing.
        ASSERT_FALSE(sim.Control(1, c.fault).isEmpty());
        fakeUi.messages.clear();
        windows().Unload(kAddCamWindowName);
        frmAddCam& add = *windows().Get<frmAddCam>(kAddCamWindowName);
        ModalScript script;
        script.OnVisible<frmAddCam>("the add dialog", [&](frmAddCam& d) {
            ModalScript::Type(d.txtIPAddress,
                              QStringLiteral("%1:%2").arg(door.address).arg(door.port));
            ModalScript::Click(d.cmdAdd);
        });
        script.When(
            "the answer", [&] { return !add.bBusy && !fakeUi.messages.empty(); },
            [&] { add.hide(); });
        add.ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        const QString section = QStringLiteral("frmAddCam");
        EXPECT_EQ(fakeUi.MessageTexts(),
                  QStringList{ShippedCaption(section, QStringLiteral("strReplyRefused"))
                                  .arg(ShippedCaption(section, QString::fromLatin1(c.cause)))});
        // This pins the English wording of the shipped caption as well as its key, so a caption
        // file that lost this text would fail here.
        EXPECT_TRUE(fakeUi.MessageTexts().front().startsWith(
            QStringLiteral("A camera answered at this address, but its reply is not valid (")));
    }
}

// The same camera is added once from the search list and once by address, and both paths must
// clean the name and location the same way.
TEST_F(DiscoveryCamsim, HiddenMarksAndTrailingBlanksNeverReachASlotByEitherAddPath)
{
    // A name and a location holding bidirectional marks, zero-width and
    // byte-order marks, a soft hyphen, a tag character, entities written
    // twice over and blanks at the end (UTF-8, as the camera sends them).
    const QByteArray name = "Sh\u200Eed\u200F\u061C \u00AD&amp;lt;\u200B\uFEFF\U000E0041 ";
    const QByteArray location = "Loft\u2066 &amp;amp;\u2060 yard\u2069\u180E ";
    StartSim(Camera(1, name, "location=\"" + location + "\"\n" + kOpen));
    // Worked through: the marks and trailing blanks go, and entities written twice are decoded
    // once, so &amp;lt; ends as &lt; and &amp;amp; ends as &amp;.
    const QString wantName = QStringLiteral("Shed &lt;");
    const QString wantLocation = QStringLiteral("Loft &amp; yard");
    for (const bool byAddress : {false, true}) {
        SCOPED_TRACE(byAddress ? "Input IP" : "the search list");
        windows().Unload(kBrowseWindowName);
        fakeUi.messages.clear();
        frmBrowse& browse = Browse();
        ModalScript script;
        script.When(
            "the camera listed under its clean name", [&] { return Listed(browse, {wantName}); },
            [&] {
                if (byAddress)
                    ModalScript::Click(browse.cmdInputIP);
                else
                    AddNamed(browse, wantName);
            });
        if (byAddress) {
            script.OnVisible<frmAddCam>("the add dialog", [&](frmAddCam& d) {
                ModalScript::Type(d.txtIPAddress,
                                  QStringLiteral("127.0.0.2:%1").arg(sim.cams.at(0).port));
                ModalScript::Click(d.cmdAdd);
            });
        }
        ASSERT_NO_FATAL_FAILURE(Show(browse, script));
        EXPECT_TRUE(fakeUi.messages.empty())
            << fakeUi.MessageTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(browse.m_bCancel);
        // What the panel copies into the slot and main.ini, and the folder
        // the slot records into.
        EXPECT_EQ(browse.m_sServerName, wantName);
        EXPECT_EQ(browse.m_sLocation, wantLocation);
        // Slot 1 with the cleaned name gives the folder CAM1_Shed &lt;, so no hidden mark reaches
        // a path.
        EXPECT_EQ(frmMain::CameraFolderName(1, browse.m_sServerName),
                  QStringLiteral("CAM1_Shed &lt;"));
    }
}

// Six cameras answer the search, four of them made to answer badly or not at all; only Good and
// camera 6 may be listed, and no box may appear.
TEST_F(DiscoveryCamsim, SilentAndMisbehavingCamerasLeaveTheOthersListed)
{
    // Camera 6's name holds an empty reference and one too large to be a character; the list shows
    // it unchanged as text.
    StartSim(Camera(1, "Good", kOpen) + Camera(2, "Silent", kOpen) + Camera(3, "BadMac", kOpen)
             + Camera(4, "Garbage", kOpen) + Camera(5, "Huge", kOpen)
             + Camera(6, "Name&#;&#99999999;", kOpen));
    sim.Control(2, "discovery?mode=silent");
    sim.Control(3, "discovery?mode=malformed&kind=mac");
    sim.Control(4, "discovery?mode=malformed&kind=garbage");
    sim.Control(5, "discovery?mode=malformed&kind=huge");
    frmBrowse& browse = Browse();
    QList<QStringList> listed;
    bool refusedWhileSearching = false;
    ModalScript script;
    // As soon as the first search starts, Esc and the close box are tried, and the dialog must
    // still be visible and busy afterwards.
    script.When(
        "the search under way", [&] { return !browse.m_bFirst; },
        [&] {
            QTest::keyClick(&browse, Qt::Key_Escape);
            browse.close();
            refusedWhileSearching = browse.isVisible() && browse.m_bBusy;
        });
    script.When(
        "the search to list the good cameras",
        [&] {
            // Listed presses Search again when a good camera is missing, so a slow answer does not
            // fail the test; the silent and bad cameras must never be listed.
            return Listed(browse, {QStringLiteral("Good"), QStringLiteral("Name&#;&#99999999;")});
        },
        [&] {
            listed = Rows(browse);
            // Closing without adding leaves m_bCancel true, as checked below.
            browse.close();
        });
    ASSERT_NO_FATAL_FAILURE(Show(browse, script));
    EXPECT_TRUE(refusedWhileSearching);
    EXPECT_EQ(listed, (QList<QStringList>{{QStringLiteral("Good"), QStringLiteral("127.0.0.2"),
                                           QStringLiteral("00 1E 8C 00 00 01")},
                                          {QStringLiteral("Name&#;&#99999999;"),
                                           QStringLiteral("127.0.0.7"),
                                           QStringLiteral("00 1E 8C 00 00 06")}}));
    EXPECT_TRUE(browse.m_bCancel);
    EXPECT_TRUE(fakeUi.messages.empty());
    EXPECT_EQ(fakeUi.busyDepth, 0);
}

}  // namespace
