// The simulated cameras as the program's searches find them: camsim on a
// discovery port of its own, and the searches pointed at it with waits short
// enough for loopback.
#pragma once

#include "platform/image_server/camera_search.h"
#include "support/camsim_process.h"

#include <QHostAddress>
#include <QString>
#include <gtest/gtest.h>

// Starts `sim` with the cameras of the INI file `iniFile` ("[cameraK]"
// sections) and sends the searches to it; ResetDiscoverySettings() undoes the
// second part. Its assertions end only this function: call it under
// ASSERT_NO_FATAL_FAILURE.
inline void StartDiscoverySim(CamsimProcess& sim, const QString& iniFile)
{
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--config"), iniFile, QStringLiteral("--discovery-port"),
                           QStringLiteral("0")},
                          &error))
        << error.toStdString();
    ASSERT_GT(sim.discoveryPort, 0);
    DiscoverySettings s;
    s.targets = {QHostAddress(QStringLiteral("127.255.255.255"))};
    s.port = static_cast<quint16>(sim.discoveryPort);
    s.listenMs = 700;
    s.resendMs = 150;
    s.identifyMs = 1500;
    SetDiscoverySettings(s);
}
