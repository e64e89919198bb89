// What the image server learnt of a camera it identified, put into the
// record of the slot that holds the camera: used by the panel after it
// identified the current slot's camera and by the firmware update after the
// camera came back.
#pragma once

struct CamInfo;
class ImageServer;

// Selects the identified camera on `server` (entry -1) and copies what the
// server says of it into `cam`: the protocol, the port and whether it is on
// the local network, then the MAC address, model, name (as CleanCameraText
// gives it) and versions. The
// port is the server's; a caller with its own rule for it applies the rule
// afterwards.
void TakeCameraIdentity(CamInfo& cam, ImageServer& server);
