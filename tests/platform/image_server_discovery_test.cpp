// The production image server's discovery against the simulated camera on
// loopback: searching (numbering, passes, one end per search, silent and
// misbehaving cameras), identifying a camera by its address, and the
// requests that follow a search going to the port the camera reported.
#include "platform/image_server/camera_search.h"
#include "platform/image_server/http_image_server.h"
#include "platform/video_viewer/viewer_auth.h"
#include "support/camsim_process.h"
#include "support/discovery_sim.h"
#include "support/qt_printers.h"
#include "support/task_support.h"
#include "support/temp_program.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Timeout in milliseconds for each wait on a search, identify, log-in or configuration result.
constexpr int kWait = 10000;

// Each test gets a fresh temporary folder for the camera INI and its own camsim process. `next`
// carries the list numbering from one `Search` call to the next.
class ImageServerDiscovery : public ::testing::Test {
protected:
    // Starts camsim with the cameras of an INI text ("[cameraK]" sections).
    void StartSim(const QByteArray& ini)
    {
        // The INI is written into the temporary folder, and its path is handed to
        // `StartDiscoverySim`, which fills `sim`. Tests later read each camera's real port from
        // `sim.cams`.
        StartDiscoverySim(sim, folder.write(QStringLiteral("cams.ini"), ini));
    }
    // Restores the discovery timing that a test may have lengthened with `SetDiscoverySettings`,
    // so later tests listen for the usual time.
    ~ImageServerDiscovery() override { ResetDiscoverySettings(); }

    // Runs one search; the names read for each hit, in order.
    QStringList Search(HttpImageServer& cam, int mode, const QString& filter = QString())
    {
        // Hits are read as they arrive, because each `SearchHit` is taken to mean the next list
        // entry now exists.
        QStringList names;
        int ends = 0;
        // The connections below belong to `context`, so they are dropped when `Search` returns.
        // Otherwise the lambdas, which capture locals by reference, could fire after those locals
        // are gone.
        QObject context;
        QObject::connect(&cam, &ImageServer::Notify, &context, [&](NotifyCode code) {
            if (code != NotifyCode::SearchHit)
                return;
            // Entries are numbered across passes. After a mode 1 search of three cameras, a mode 2
            // pass selects entries 3, 4 and 5.
            cam.selectServer(static_cast<int>(next++));
            names << cam.serverName();
        });
        QObject::connect(&cam, &ImageServer::EndSearch, &context, [&] { ++ends; });
        // Mode 1 starts the list afresh, so numbering restarts at 0. Other modes keep counting
        // from where the last search stopped.
        if (mode == 1)
            next = 0;
        cam.searchServer(mode, filter);
        EXPECT_TRUE(WaitUntil([&] { return ends > 0; }, kWait));
        // Lets any late second `EndSearch` be delivered before checking that exactly one arrived.
        QCoreApplication::processEvents();
        EXPECT_EQ(ends, 1);
        return names;
    }

    static QByteArray Camera(int k, const QByteArray& name, const QByteArray& extra = {})
    {
        return "[camera" + QByteArray::number(k) + "]\naddress=127.0.0." + QByteArray::number(k + 1)
               + "\nport=0\nname=\"" + name + "\"\n" + extra;
    }

    TempProgramFolder folder;
    CamsimProcess sim;
    // Index the next hit will select.
    size_t next = 0;
};

TEST_F(ImageServerDiscovery, ASearchListsEachCameraOnceAndASecondPassFollowsOn)
{
    StartSim(Camera(1, "Door") + Camera(2, "Yard") + Camera(3, "Hall"));
    HttpImageServer cam;
    // The results are sorted because the order of the answers is not fixed.
    QStringList first = Search(cam, 1);
    first.sort();
    EXPECT_EQ(first, (QStringList{QStringLiteral("Door"), QStringLiteral("Hall"),
                                  QStringLiteral("Yard")}));

    // Another pass adds to the list: entries 3..5 are the same cameras again,
    // and the first entries still read as before.
    cam.selectServer(0);
    const QString entry0 = cam.serverName();
    QStringList second = Search(cam, 2);
    second.sort();
    EXPECT_EQ(second, first);
    cam.selectServer(0);
    EXPECT_EQ(cam.serverName(), entry0);
    // Entry 5 exists only because the second pass appended three entries after the first three.
    cam.selectServer(5);
    EXPECT_FALSE(cam.serverName().isEmpty());

    // A new search starts the list again.
    EXPECT_EQ(Search(cam, 1).size(), 3);
    // After a fresh mode 1 search only entries 0 to 2 exist. Selecting 3 is out of range and
    // leaves entry 2 selected.
    cam.selectServer(2);
    const QString last = cam.serverName();
    cam.selectServer(3);
    EXPECT_EQ(cam.serverName(), last) << "no entry 3 any more: the selection stays";
}

TEST_F(ImageServerDiscovery, IdentityFieldsComeFromTheAnswer)
{
    // The name carries a numeric character reference, and the rest of the text sets every identity
    // field read below.
    StartSim(Camera(1, "A&#20013;B",
                    "model=PT-9\nmac=0.30.140.9.8.7\nlocation=Gate\nprotocol=4\npan_tilt=false\n"
                    "fw_version=2.10\nhw_version=1.50\nrom_version=3.00\n"));
    HttpImageServer cam;
    ASSERT_EQ(Search(cam, 1).size(), 1);
    cam.selectServer(0);
    EXPECT_EQ(cam.serverName(), QStringLiteral("A&#20013;B"))
        << "the name is handed on as the camera wrote it";
    EXPECT_EQ(cam.serverIPAddress(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(cam.serverMacAddress(), QStringLiteral("0.30.140.9.8.7"));
    EXPECT_EQ(cam.serverModel(), QStringLiteral("PT-9"));
    EXPECT_EQ(cam.serverLocation(), QStringLiteral("Gate"));
    EXPECT_EQ(cam.serverProtocol(), 4);
    // pan_tilt=false must leave bit 16 of the capability clear.
    EXPECT_EQ(cam.serverCapability() & 16, 0);
    EXPECT_EQ(cam.fwVersion(), QStringLiteral("2.10"));
    EXPECT_EQ(cam.romVersion(), QStringLiteral("3.00"));
    EXPECT_EQ(cam.serverWebPort(), sim.cams.at(0).port)
        << "the web pages are served on the camera's port";
}

TEST_F(ImageServerDiscovery, SilentSlowAndMisbehavingCamerasAreLeftOutAndTheSearchStillEnds)
{
    // Camera k sits at 127.0.0.(k+1), so the `Control` indices 2 to 7 pick out Silent through
    // WrongId. Good and Odd&#9999999;name are left in normal mode.
    StartSim(Camera(1, "Good") + Camera(2, "Silent") + Camera(3, "Slow") + Camera(4, "BadMac")
             + Camera(5, "Garbage") + Camera(6, "Huge") + Camera(7, "WrongId")
             + Camera(8, "Odd&#9999999;name"));
    // Silent never answers, Slow answers after 8000 ms, and cameras 4 to 7 answer with a broken
    // MAC, garbage, an oversized reply or a wrong identifier.
    sim.Control(2, "discovery?mode=silent");
    sim.Control(3, "discovery?mode=slow&ms=8000");
    sim.Control(4, "discovery?mode=malformed&kind=mac");
    sim.Control(5, "discovery?mode=malformed&kind=garbage");
    sim.Control(6, "discovery?mode=malformed&kind=huge");
    sim.Control(7, "discovery?mode=malformed&kind=wrongid");
    HttpImageServer cam;
    QElapsedTimer t;
    t.start();
    QStringList names = Search(cam, 1);
    const qint64 took = t.elapsed();
    names.sort();
    // The odd name with an out-of-range character reference is still listed, as written.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Good"), QStringLiteral("Odd&#9999999;name")}));
    EXPECT_LT(took, 6000)
        << "the search ends after its listening time (1.5 s), not with the slow answer (8 s)";
    // The silent camera counts the requests it received, which shows how many times the search
    // request was sent.
    EXPECT_EQ(sim.Control(2, "state").value(QStringLiteral("search_requests")), QStringLiteral("2"))
        << "the request goes out twice";
}

TEST_F(ImageServerDiscovery, EverySearchEndsOnceAlsoWhenReplacedOrWithNothingToAsk)
{
    StartSim(Camera(1, "Door"));
    HttpImageServer cam;
    QSignalSpy ends(&cam, &ImageServer::EndSearch);
    QSignalSpy hits(&cam, &ImageServer::Notify);
    // The second call starts before the first search has ended, so both are in flight at once.
    cam.searchServer(1, QString());
    cam.searchServer(1, QString());  // replaces the first one, which still ends
    // Both calls have returned but neither search has ended yet, so `EndSearch` only ever arrives
    // later, from the event loop.
    EXPECT_EQ(ends.count(), 0) << "never from inside the call";
    ASSERT_TRUE(WaitUntil([&] { return ends.count() == 2; }, kWait));
    // Door answers once across both searches.
    EXPECT_EQ(hits.count(), 1) << "only the second search lists";

    // Nobody can be asked: the search ends all the same, at once, not after
    // its listening time (made long here, so that only listening reaches it).
    DiscoverySettings longListen = CurrentDiscoverySettings();
    // Listening is set to 30000 ms, so an end well under 10000 ms can only mean the search stopped
    // for lack of anyone to ask.
    longListen.listenMs = 30000;
    SetDiscoverySettings(longListen);
    QElapsedTimer t;
    t.start();
    // A filter that is not an address leaves no camera to send the request to.
    cam.searchServer(1, QStringLiteral("not an address"));
    ASSERT_TRUE(WaitUntil([&] { return ends.count() == 3; }, 2 * longListen.listenMs));
    EXPECT_LT(t.elapsed(), longListen.listenMs / 3) << "it listened for its whole time";
    EXPECT_EQ(hits.count(), 1);
}

TEST_F(ImageServerDiscovery, AFilterAsksOnlyThatCamera)
{
    StartSim(Camera(1, "Door") + Camera(2, "Yard"));
    HttpImageServer cam;
    EXPECT_EQ(Search(cam, 1, QStringLiteral("127.0.0.3")), QStringList{QStringLiteral("Yard")});
    EXPECT_TRUE(Search(cam, 1, QStringLiteral("127.0.0.9")).isEmpty());
}

TEST_F(ImageServerDiscovery, IdentifyFindsACameraByAddressWhateverPortWasGiven)
{
    StartSim(Camera(1, "Door", "protocol=1\n"));
    const int port = sim.cams.at(0).port;
    struct Case {
        const char* name;
        int givenPort;
        bool async;
    };
    // These cases cover the camera's real port, the default 80 with an asynchronous call, and 80
    // with a synchronous call.
    const Case cases[] = {{"the camera's own port, answered over HTTP", port, true},
                          {"no port typed (80), answered by discovery", 80, true},
                          {"synchronous, no port", 80, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpImageServer cam;
        cam.setIPAddress(QStringLiteral("127.0.0.2"));
        cam.setPort(c.givenPort);
        if (c.async) {
            QSignalSpy done(&cam, &ImageServer::EndCheckIP);
            // `Ended(...)` only checks that the asynchronous call was accepted; the outcome comes
            // as the first argument of `EndCheckIP`.
            EXPECT_EQ(Ended(cam.checkIP(1, true)), ImageServer::kTrue);
            ASSERT_TRUE(WaitUntil([&] { return done.count() == 1; }, kWait));
            EXPECT_EQ(done.at(0).at(0).toInt(), ImageServer::kTrue);
        } else {
            // `RunUntilDone` drives the returned task to its result within `kWait`.
            EXPECT_EQ(RunUntilDone(cam.checkIP(0, false), kWait), ImageServer::kTrue);
        }
        // Index -1 is used to read the camera found by the identify, and its port must replace the
        // one that was given.
        cam.selectServer(-1);
        EXPECT_EQ(cam.serverName(), QStringLiteral("Door"));
        EXPECT_EQ(cam.serverProtocol(), 1);
        EXPECT_EQ(cam.port(), port) << "the camera's port from here on";
    }

    // Nobody there: the identify fails, and says so by its event.
    HttpImageServer nobody;
    nobody.setIPAddress(QStringLiteral("127.0.0.99"));
    nobody.setPort(80);
    QSignalSpy done(&nobody, &ImageServer::EndCheckIP);
    // The call is accepted even here. The failure shows only as 0 in the event.
    EXPECT_EQ(Ended(nobody.checkIP(1, true)), ImageServer::kTrue);
    ASSERT_TRUE(WaitUntil([&] { return done.count() == 1; }, kWait));
    EXPECT_EQ(done.at(0).at(0).toInt(), 0);
}

TEST_F(ImageServerDiscovery, RequestsAfterASearchGoToThePortTheCameraReported)
{
    // Open accepts requests without credentials. Locked has separate viewer and administrator
    // credentials.
    StartSim(
        Camera(1, "Open", "user=\npassword=\nadmin_id=\nadmin_password=\n")
        + Camera(2, "Locked", "user=ann\npassword=pw\nadmin_id=root\nadmin_password=rootpw\n"));
    HttpImageServer cam;
    ASSERT_EQ(Search(cam, 1).size(), 2);
    for (int i = 0; i < 2; ++i) {
        cam.selectServer(i);
        const bool open = cam.serverName() == QStringLiteral("Open");
        SCOPED_TRACE(cam.serverName().toStdString());
        // What the search window puts before its log-in test.
        cam.setProtocol(0);
        // 8481 is not the port camsim gave either camera, so any success here shows the request
        // went to the port reported in the search.
        cam.setPort(8481);
        cam.setIPAddress(cam.serverIPAddress());
        cam.setUserName(QString());
        cam.setPassword(QString());
        // With empty credentials only Open passes the log-in test; Locked gives 0.
        EXPECT_EQ(RunUntilDone(cam.loginTest(0), kWait), open ? ImageServer::kTrue : 0);
        // Item 40 stays empty when no credentials are set, even for Open.
        EXPECT_EQ(RunUntilDone(cam.getConfigItem(40), kWait), QString())
            << "never to a session without credentials";

        QSignalSpy config(&cam, &ImageServer::EndGetConfig);
        cam.getConfig(true);
        ASSERT_TRUE(WaitUntil([&] { return config.count() == 1; }, kWait));
        // The configuration opens for Open, while Locked answers 1.
        EXPECT_EQ(config.at(0).at(0).toInt(), open ? ImageServer::kTrue : 1);
        if (open)
            continue;

        // Viewer credentials open the log-in test, not the configuration.
        cam.setUserName(QStringLiteral("ann"));
        cam.setPassword(QStringLiteral("pw"));
        EXPECT_EQ(RunUntilDone(cam.loginTest(0), kWait), ImageServer::kTrue);
        cam.getConfig(true);
        ASSERT_TRUE(WaitUntil([&] { return config.count() == 2; }, kWait));
        // Viewer credentials pass the log-in test but the configuration still answers 1.
        EXPECT_EQ(config.at(1).at(0).toInt(), 1);
        // The administrator's open it, and only then are items 40 and 41 told.
        cam.setUserName(QStringLiteral("root"));
        cam.setPassword(QStringLiteral("rootpw"));
        cam.getConfig(true);
        ASSERT_TRUE(WaitUntil([&] { return config.count() == 3; }, kWait));
        EXPECT_EQ(config.at(2).at(0).toInt(), ImageServer::kTrue);
        // Items 40 and 41 return the administrator id and password only after the administrator's
        // configuration request has succeeded.
        EXPECT_EQ(RunUntilDone(cam.getConfigItem(40), kWait), QStringLiteral("root"));
        EXPECT_EQ(RunUntilDone(cam.getConfigItem(41), kWait), QStringLiteral("rootpw"));
    }
}

TEST_F(ImageServerDiscovery, AProtocol3CameraTakesTheViewersStringAndALogInText)
{
    // Protocol 3 uses the viewer's credentials, which here are the same as the administrator's.
    StartSim(Camera(1, "Viewer",
                    "protocol=3\nuser=ann\npassword=pw\nadmin_id=ann\nadmin_password=pw\n"));
    HttpImageServer cam;
    ASSERT_EQ(Search(cam, 1).size(), 1);
    cam.selectServer(0);
    cam.setIPAddress(QStringLiteral("127.0.0.2"));
    struct Case {
        const char* name;
        QString user, password;
        int want;
    };
    // The user field carries the string `ViewerAuthString` derives from the user name and
    // password. The password field carries a log-in text of digits.
    const QString good = ViewerAuthString(QStringLiteral("ann"), QStringLiteral("pw"));
    // Four and sixteen digits are accepted. The raw pair, a string made from the wrong password,
    // non-digits and seventeen digits all answer 1.
    const Case cases[] = {
        {"the derived pair", good, QStringLiteral("1234567890123456"), ImageServer::kTrue},
        {"a four-digit log-in text", good, QStringLiteral("0000"), ImageServer::kTrue},
        {"the typed pair itself", QStringLiteral("ann"), QStringLiteral("pw"), 1},
        {"a string from the wrong password",
         ViewerAuthString(QStringLiteral("ann"), QStringLiteral("px")), QStringLiteral("1234"), 1},
        {"a log-in text that is not digits", good, QStringLiteral("12a4"), 1},
        {"a log-in text too long", good, QStringLiteral("12345678901234567"), 1},
    };
    QSignalSpy config(&cam, &ImageServer::EndGetConfig);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam.setUserName(c.user);
        cam.setPassword(c.password);
        // Each case waits for its own event by counting from the events already received, then
        // reads only the newest one.
        const int before = static_cast<int>(config.count());
        cam.getConfig(true);
        ASSERT_TRUE(WaitUntil([&] { return config.count() == before + 1; }, kWait));
        EXPECT_EQ(config.last().at(0).toInt(), c.want);
    }
}

}  // namespace
