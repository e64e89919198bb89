// The production image server's camera calls that wait for an answer,
// against a camera that answers late or never: the call gives the event loop
// back at once (its task waits; no nested loop runs inside it), another
// camera's pictures go on being painted meanwhile, the late answer is the
// task's result, and a camera object that goes away during the wait is left
// alone.
#include "platform/image_server/admin_account.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/camera_search.h"
#include "platform/image_server/http_image_server.h"
#include "platform/image_server/video_surface.h"
#include "support/camsim_process.h"
#include "support/task_support.h"

#include <QHostAddress>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Upper bound of waits that only a hang reaches.
constexpr int kWait = 10000;

// The calls, each awaited: true when it brought the camera's answer. The
// camera object outlives each task (the test keeps it).
Task<bool> LoginTest(HttpImageServer& c, QString)
{
    co_return co_await c.loginTest(0) == ImageServer::kTrue;
}
Task<bool> ImageSettingsRead(HttpImageServer& c, QString)
{
    ImageConfig config;
    co_return co_await c.getImageConfig(config, 0) == ImageServer::kTrue;
}
Task<bool> Snapshot(HttpImageServer& c, QString folder)
{
    co_return co_await c.saveSnapshot(folder + QStringLiteral("/snap.jpg"), 0);
}
Task<bool> ConfigurationItem(HttpImageServer& c, QString)
{
    co_return co_await c.getConfigItem(kConfigSubnetMask) == QStringLiteral("255.0.0.0");
}
Task<bool> IdentityRead(HttpImageServer& c, QString)
{
    const int found = co_await c.checkIP(0, false);
    co_return found == ImageServer::kTrue&& c.serverName() == QStringLiteral("Camera 1");
}
Task<bool> Probe(HttpImageServer& c, QString)
{
    co_await c.probeStart(kProbePanTilt);
    co_return c.serverModel() == QStringLiteral("SIM-PT100");
}
Task<bool> AdministratorState(HttpImageServer& c, QString)
{
    co_return co_await c.adminState() == ImageServer::kAdminSet;
}
Task<bool> AdministratorCheck(HttpImageServer& c, QString)
{
    co_return co_await c.checkAdmin(QStringLiteral("admin"), QStringLiteral("admin"))
        == ImageServer::kAdminAccepted;
}

struct Call {
    const char* name;
    Task<bool> (*run)(HttpImageServer&, QString folder);
};

const Call kCalls[] = {
    {"the log-in test", LoginTest},
    {"the image settings read", ImageSettingsRead},
    {"a snapshot", Snapshot},
    {"a configuration item", ConfigurationItem},
    {"the identity read", IdentityRead},
    {"the probe", Probe},
    {"the administrator state", AdministratorState},
    {"the administrator check", AdministratorCheck},
};

class ImageServerCallsCamsim : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.Start({QStringLiteral("--cameras"), QStringLiteral("2")}, &error))
            << error.toStdString();
        // The network set-up waits long enough for a camera that answers after 2.5 s.
        DiscoverySettings s;
        s.targets = {QHostAddress(sim.cams[0].address), QHostAddress(sim.cams[1].address)};
        s.port = static_cast<quint16>(sim.discoveryPort);
        s.identifyMs = 3000;
        SetDiscoverySettings(s);
        // The other camera: its pictures are painted all along.
        other = Make(2);
        surface.resize(160, 120);
        surface.show();
        other->setDisplay(&surface);
        other->setDisplayWidth(160);
        other->setDisplayHeight(120);
        other->setDisplayEnabled(true);
        other->start();
        ASSERT_TRUE(WaitUntil([&] { return surface.framesPainted() >= 3; }, kWait));
    }
    void TearDown() override { ResetDiscoverySettings(); }

    std::unique_ptr<HttpImageServer> Make(int k)
    {
        auto cam = std::make_unique<HttpImageServer>();
        cam->setUserName(QStringLiteral("admin"));
        cam->setPassword(QStringLiteral("admin"));
        cam->setIPAddress(sim.cams.at(static_cast<size_t>(k - 1)).address);
        cam->setPort(sim.cams.at(static_cast<size_t>(k - 1)).port);
        cam->setMacAddress(QStringLiteral("0.30.140.0.0.%1").arg(k));
        cam->setStreamTimeouts(5000, 5000, {50, 100, 200});
        return cam;
    }

    // Runs every call against camera 1 with the fault `fault` on;
    // `expectAnswer`: each brings the camera's answer.
    void EveryCallKeepsPaintingTheOtherCamera(const QByteArray& fault, bool expectAnswer)
    {
        for (const Call& c : kCalls) {
            SCOPED_TRACE(c.name);
            auto cam = Make(1);
            // A first log-in while the camera is quick: the object keeps what
            // the camera asked for, so that the late answer is the first one.
            sim.Control(1, "slow?ms=0");
            sim.Control(1, "hang?on=0");
            EXPECT_EQ(RunUntilDone(cam->loginTest(0), kWait), ImageServer::kTrue);
            sim.Control(1, fault);
            const quint64 before = surface.framesPainted();
            Task<bool> call = c.run(*cam, dir.path());
            // The answer comes back through the event loop: a call that
            // waited for it inside itself (a nested loop) would have ended.
            EXPECT_FALSE(call.Done()) << "the call waited inside itself";
            const bool answered = RunUntilDone(std::move(call), kWait);
            // A call that held the GUI thread would leave the count where it was:
            // nothing is painted until the event loop runs again.
            EXPECT_GT(surface.framesPainted(), before) << "the other camera stood still";
            if (expectAnswer) {
                EXPECT_TRUE(answered);
            }
        }
    }

    CamsimProcess sim;
    QTemporaryDir dir;
    std::unique_ptr<HttpImageServer> other;
    VideoSurface surface;
};

TEST_F(ImageServerCallsCamsim, ACameraThatAnswersAfterTwoAndAHalfSecondsFreezesNoOtherCamera)
{
    EveryCallKeepsPaintingTheOtherCamera("slow?ms=2500", true);
}

TEST_F(ImageServerCallsCamsim, ACameraThatNeverAnswersFreezesNoOtherCamera)
{
    EveryCallKeepsPaintingTheOtherCamera("hang?on=1", false);
}

// The camera object goes away while its call waits (a timer removes it): the
// task ends with "no answer" and touches nothing of it afterwards.
TEST_F(ImageServerCallsCamsim, ACameraObjectRemovedDuringItsCallIsLeftAlone)
{
    sim.Control(1, "slow?ms=2500");
    const std::function<Task<int>(HttpImageServer&)> calls[] = {
        [](HttpImageServer& c) { return c.loginTest(0); },
        [](HttpImageServer& c) { return c.getConfigWord(ImageServer::kNetworkFlagsWord); },
        [](HttpImageServer& c) { return c.checkIP(0, false); },
        [](HttpImageServer& c) { return c.adminState(); },
    };
    for (const auto& call : calls) {
        HttpImageServer* cam = Make(1).release();
        const QPointer<HttpImageServer> watch(cam);
        QTimer::singleShot(50, [cam] { delete cam; });
        EXPECT_EQ(RunUntilDone(call(*cam), kWait), 0);
        EXPECT_TRUE(watch.isNull());
    }
    // A reading made of several requests asks nothing more of a removed object.
    HttpImageServer* cam = Make(1).release();
    QTimer::singleShot(50, [cam] { delete cam; });
    const AdminPair pair = RunUntilDone(ReadAdminPair(*cam), kWait);
    EXPECT_EQ(pair.state, AdminAccount::Unreadable);
    EXPECT_EQ(pair.id, QString());
}

// A call whose task is destroyed while it waits (its procedure was cancelled)
// stores nothing when the camera's answer comes late, and the object goes on
// answering later calls.
TEST_F(ImageServerCallsCamsim, ACallCancelledWhileItWaitsStoresNothing)
{
    auto cam = Make(1);
    // A first log-in while the camera is quick, so that each late answer is
    // the first one (as above).
    EXPECT_EQ(RunUntilDone(cam->loginTest(0), kWait), ImageServer::kTrue);
    sim.Control(1, "slow?ms=2500");
    {
        Task<int> identify = cam->checkIP(0, false);
        ASSERT_FALSE(identify.Done());
    }
    // Asked after the cancelled one, so answered after it.
    EXPECT_EQ(RunUntilDone(cam->loginTest(0), kWait), ImageServer::kTrue);
    cam->selectServer(-1);
    EXPECT_EQ(cam->serverName(), QString());
    sim.Control(1, "slow?ms=0");
    EXPECT_EQ(RunUntilDone(cam->checkIP(0, false), kWait), ImageServer::kTrue);
    cam->selectServer(-1);
    EXPECT_EQ(cam->serverName(), QStringLiteral("Camera 1"));
}

}  // namespace
