/*
 * Copies what the image server knows of its identified camera into a slot's record.
 */
#include "windows/camera_identity.h"

#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "platform/image_server/image_server.h"

void TakeCameraIdentity(CamInfo& cam, ImageServer& server)
{
    // Selecting entry -1 must come first, so that the reads below describe the identified camera.
    server.selectServer(-1);
    cam.Protocol = server.serverProtocol();
    cam.Port = server.port();
    cam.IsLocalCamera = server.isLocalCamera();
    cam.MacAddress = server.serverMacAddress();
    cam.ServerModel = server.serverModel();
    cam.ServerName = CleanCameraText(server.serverName());
    cam.FWVersion = server.fwVersion();
    cam.HWVersion = server.hwVersion();
    cam.ROMVersion = server.romVersion();
}
