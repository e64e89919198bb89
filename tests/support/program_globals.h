// The set-up that the tests running the real engine share besides the
// globals themselves (support/globals_scope.h): a slot that shows one
// simulated camera.
#pragma once

#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/resources.h"
#include "support/camsim_process.h"

#include <QString>
#include <gtest/gtest.h>

// Slot `slot` shows the simulated camera `cam` with protocol 0 and the
// simulator's account, admin/admin: assigned and enabled (it starts with the
// engine).
inline CamInfo& AssignSimCamera(int slot, const CamsimProcess::Cam& cam)
{
    CamInfo& info = gCam[static_cast<size_t>(slot)];
    info.Assign = true;
    info.Enable = true;
    info.Protocol = 0;
    info.IPAddress = cam.address;
    info.Port = cam.port;
    info.UserName = QStringLiteral("admin");
    info.Password = QStringLiteral("admin");
    return info;
}
