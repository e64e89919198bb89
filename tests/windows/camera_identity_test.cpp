// A slot takes the identity of the camera its image server identified: the
// identified camera, not a search entry still selected on the server, every
// field of it, and the port the server reached it on whatever the protocol
// (a caller's own port rule, such as the panel's, comes afterwards).
#include "windows/camera_identity.h"

#include "foundation/globals.h"
#include "support/fake_image_server.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraIdentity, TheSlotTakesTheIdentifiedCameraAndTheServersPort)
{
    for (int protocol = kProtocolServer; protocol <= kProtocolWebStream; ++protocol) {
        SCOPED_TRACE(testing::Message() << "protocol " << protocol);
        FakeImageServer server;
        server.identity = FakeCameraIdentity{QStringLiteral("Porch"),
                                             QStringLiteral("PT-300"),
                                             QStringLiteral("0.30.140.0.0.7"),
                                             QStringLiteral("127.0.0.7"),
                                             QStringLiteral("Garden"),
                                             QStringLiteral("255.255.255.0"),
                                             QStringLiteral("127.0.0.1"),
                                             QStringLiteral("3.10"),
                                             QStringLiteral("2.00"),
                                             QStringLiteral("1.07"),
                                             protocol};
        // The search window left another camera selected.
        FakeCameraIdentity listed;
        listed.name = QStringLiteral("Listed");
        server.searchResults = {listed};
        server.selectServer(0);
        server.portValue = 9000;
        server.isLocalCameraValue = false;

        CamInfo cam;
        cam.IPAddress = QStringLiteral("127.0.0.7");
        cam.UserName = QStringLiteral("admin");
        TakeCameraIdentity(cam, server);

        EXPECT_EQ(server.selectedServer, -1);
        EXPECT_EQ((QStringList{cam.ServerName, cam.ServerModel, cam.MacAddress, cam.FWVersion,
                               cam.HWVersion, cam.ROMVersion}),
                  (QStringList{QStringLiteral("Porch"), QStringLiteral("PT-300"),
                               QStringLiteral("0.30.140.0.0.7"), QStringLiteral("3.10"),
                               QStringLiteral("2.00"), QStringLiteral("1.07")}));
        EXPECT_EQ(cam.Protocol, protocol);
        EXPECT_EQ(cam.Port, 9000);
        EXPECT_FALSE(cam.IsLocalCamera);
        // What the server does not say stays the slot's.
        EXPECT_EQ(cam.IPAddress, QStringLiteral("127.0.0.7"));
        EXPECT_EQ(cam.UserName, QStringLiteral("admin"));
    }
}

}  // namespace
