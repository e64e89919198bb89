// The scripted image server keeps the contract the engine relies on: events
// come only after control returns to the event loop, a stop takes as many
// isRunning() polls as asked, and the members that wait for the camera in
// the real server have ended when the call returns.
#include "support/fake_image_server.h"
#include "support/fake_wis_viewer.h"
#include "support/notify_code_printer.h"
#include "support/task_support.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using Dispid = ImageServer::Dispid;

// A failed comparison of call sequences names the members.
TEST(DispidPrinters, NameTheMemberAndFallBackToTheNumber)
{
    EXPECT_EQ(testing::PrintToString(Dispid::RecordStart), "RecordStart");
    EXPECT_EQ(testing::PrintToString(WisViewer::Dispid::AudioOn), "AudioOn");
    EXPECT_EQ(testing::PrintToString(std::vector<Dispid>{Dispid::Start, Dispid::Stop}),
              "{ Start, Stop }");
    EXPECT_EQ(testing::PrintToString(static_cast<Dispid>(3)), "3");
}

TEST(FakeImageServer, StartOutcomeArrivesOnlyFromTheEventLoop)
{
    FakeImageServer cam;
    cam.startOutcome = NotifyCode::Connected;
    QSignalSpy spy(&cam, &ImageServer::Notify);
    cam.start();
    EXPECT_EQ(spy.count(), 0) << "emitted inside start()";
    EXPECT_TRUE(cam.isRunning());
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<NotifyCode>(), NotifyCode::Connected);
}

TEST(FakeImageServer, StopLatencyCountsPollsAndRepeatedStopsDoNotRestartTheCountdown)
{
    struct Case {
        int latency;
        std::vector<bool> polls;  // isRunning() after stop(), with a stop() before each poll
    };
    const Case cases[] = {
        {0, {false, false}},
        {2, {true, true, false}},
        {-1, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        FakeImageServer cam;
        cam.stopLatencyPolls = c.latency;
        cam.start();
        std::vector<bool> seen;
        for (size_t i = 0; i < c.polls.size(); ++i) {
            cam.stop();
            seen.push_back(cam.isRunning());
        }
        EXPECT_EQ(seen, c.polls) << "latency " << c.latency;
    }
}

TEST(FakeImageServer, LogsCallsInOrderAndThrowsOnChosenMembers)
{
    FakeImageServer cam;
    cam.throwOn = {Dispid::Port};
    cam.setUserName(QStringLiteral("admin"));
    cam.setIPAddress(QStringLiteral("127.0.0.5"));
    EXPECT_THROW(cam.setPort(8481), std::runtime_error);
    EXPECT_LT(cam.IndexOf(Dispid::UserName), cam.IndexOf(Dispid::IPAddress));
    EXPECT_EQ(cam.Args(Dispid::IPAddress), QVariantList{QStringLiteral("127.0.0.5")});
    EXPECT_EQ(cam.Count(Dispid::Port), 1);
    EXPECT_EQ(cam.calls.back().name, QStringLiteral("Port"));
}

// A procedure that awaits the fake runs on inside the call: each awaited
// member has logged its call and ended with the scripted answer (or, for a
// member in throwOn, with its exception) when it returns.
TEST(FakeImageServer, AwaitedMembersHaveEndedWithTheScriptedAnswerWhenTheyReturn)
{
    FakeImageServer cam;
    cam.loginTestResult = 0;
    cam.configItems[kConfigSubnetMask] = QStringLiteral("255.255.0.0");
    cam.adminStateValue = ImageServer::kAdminSet;
    cam.checkAdminResult = ImageServer::kAdminNeeded;
    cam.probeAddressAnswers = {ImageServer::kTrue};
    cam.adminPassword = QStringLiteral("apw");
    cam.imageConfigValue = ImageConfig{1, 3, 10, 60, 70, 80, 1};
    EXPECT_EQ(Ended(cam.loginTest(0)), 0);
    EXPECT_EQ(Ended(cam.getConfigItem(kConfigSubnetMask)), QStringLiteral("255.255.0.0"));
    EXPECT_EQ(Ended(cam.adminState()), ImageServer::kAdminSet);
    EXPECT_EQ(Ended(cam.checkAdmin(QStringLiteral("adm"), QStringLiteral("x"))),
              ImageServer::kAdminNeeded);
    EXPECT_EQ(Ended(cam.probeAddress(QStringLiteral("127.0.0.9"), 80)), ImageServer::kTrue);
    EXPECT_EQ(Ended(cam.probeAddress(QStringLiteral("127.0.0.9"), 80)), 0);
    EXPECT_EQ(Ended(cam.getAdminAccount(1)), QStringLiteral("apw"));
    ImageConfig read;
    EXPECT_EQ(Ended(cam.getImageConfig(read, 0)), ImageServer::kTrue);
    EXPECT_EQ(read, cam.imageConfigValue);
    Ended(cam.openAudio(QStringLiteral("12345678")));
    EXPECT_EQ(cam.Args(Dispid::OpenAudio), QVariantList{QStringLiteral("12345678")});
    EXPECT_EQ(cam.Count(Dispid::ProbeAddress), 2);

    // An injected fault reaches the procedure at its await, after the call was logged.
    cam.throwOn = {Dispid::ProbeStart, Dispid::SetNetwork};
    Task<void> probe = cam.probeStart(kProbePanTilt);
    EXPECT_TRUE(probe.Done());
    EXPECT_EQ(cam.Count(Dispid::ProbeStart), 1);
    EXPECT_THROW(probe.Result(), std::runtime_error);
    EXPECT_THROW(Ended(cam.setNetwork(QStringLiteral("127.0.0.9"), QStringLiteral("255.0.0.0"),
                                      QStringLiteral("127.0.0.1"))),
                 std::runtime_error);
}
