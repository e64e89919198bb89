// The production image server's synchronous camera calls against a camera
// that answers late or never: while one waits for its answer, another
// camera's pictures go on being painted, the late answer is the call's
// result, and a camera object that goes away during the wait is left alone.
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/camera_search.h"
#include "platform/image_server/http_image_server.h"
#include "platform/image_server/video_surface.h"
#include "support/camsim_process.h"

#include <QHostAddress>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Upper bound of waits that only a hang reaches.
constexpr int kWait = 10000;

struct Call {
    const char* name;
    // Makes the call on the camera object; true when it brought the camera's answer.
    std::function<bool(HttpImageServer&, const QString& folder)> run;
};

const Call kCalls[] = {
    {"the log-in test",
     [](HttpImageServer& c, const QString&) { return c.loginTest(0) == ImageServer::kTrue; }},
    {"the image settings read",
     [](HttpImageServer& c, const QString&) {
         ImageConfig config;
         return c.getImageConfig(config, 0) == ImageServer::kTrue;
     }},
    {"a snapshot",
     [](HttpImageServer& c, const QString& folder) {
         return c.saveSnapshot(folder + QStringLiteral("/snap.jpg"), 0);
     }},
    {"a configuration item",
     [](HttpImageServer& c, const QString&) {
         return c.getConfigItem(kConfigSubnetMask) == QStringLiteral("255.0.0.0");
     }},
    {"the identity read",
     [](HttpImageServer& c, const QString&) {
         return c.checkIP(0, false) == ImageServer::kTrue
                && c.serverName() == QStringLiteral("Camera 1");
     }},
    {"the probe",
     [](HttpImageServer& c, const QString&) {
         c.probeStart(kProbePanTilt);
         return c.serverModel() == QStringLiteral("SIM-PT100");
     }},
    {"the administrator state",
     [](HttpImageServer& c, const QString&) { return c.adminState() == ImageServer::kAdminSet; }},
    {"the administrator check",
     [](HttpImageServer& c, const QString&) {
         return c.checkAdmin(QStringLiteral("admin"), QStringLiteral("admin"))
                == ImageServer::kAdminAccepted;
     }},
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
            EXPECT_EQ(cam->loginTest(0), ImageServer::kTrue);
            sim.Control(1, fault);
            const quint64 before = surface.framesPainted();
            const bool answered = c.run(*cam, dir.path());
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
// call ends with "no answer" and touches nothing of it afterwards.
TEST_F(ImageServerCallsCamsim, ACameraObjectRemovedDuringItsCallIsLeftAlone)
{
    sim.Control(1, "slow?ms=2500");
    const std::function<int(HttpImageServer&)> calls[] = {
        [](HttpImageServer& c) { return c.loginTest(0); },
        [](HttpImageServer& c) { return c.getConfigWord(ImageServer::kNetworkFlagsWord); },
        [](HttpImageServer& c) { return c.checkIP(0, false); },
        [](HttpImageServer& c) { return c.adminState(); },
    };
    for (const auto& call : calls) {
        HttpImageServer* cam = Make(1).release();
        const QPointer<HttpImageServer> watch(cam);
        QTimer::singleShot(50, [cam] { delete cam; });
        EXPECT_EQ(call(*cam), 0);
        EXPECT_TRUE(watch.isNull());
    }
}

}  // namespace
