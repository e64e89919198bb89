// The discovery dialogs with fake camera objects and a scripted desktop, the
// shipped English caption file in a temporary program folder, and the
// dialogs registered with the window registry.
#pragma once

#include "discovery/discovery_windows.h"
#include "foundation/globals.h"
#include "foundation/window_registry.h"
#include "platform/settings_file.h"
#include "support/fake_image_server.h"
#include "support/fake_ui.h"
#include "support/fake_wis_viewer.h"
#include "support/globals_scope.h"
#include "support/modal_script.h"
#include "support/qt_printers.h"
#include "support/shipped_files.h"
#include "support/temp_program.h"

#include <QFile>
#include <QPointer>
#include <deque>
#include <gtest/gtest.h>

// Each test gets a fixture that installs factories returning fakes, writes the shipped English
// captions into its temporary program folder, and registers the discovery windows; the destructor
// resets the registry before clearing the factories.
class DiscoveryFixture : public ::testing::Test {
protected:
    DiscoveryFixture()
    {
        gAppTitle = QStringLiteral("Cameras");
        gLanguage = QStringLiteral("english");
        program.write(QStringLiteral("lang/english.ini"),
                      ShippedFile(QStringLiteral("lang/english.ini")));
        DiscoveryControls controls;
        // Every server the dialogs create passes through configure when it is set, and is recorded
        // in servers before ownership goes to the caller.
        controls.imageServer = [this] {
            auto server = std::make_unique<FakeImageServer>();
            if (configure)
                configure(*server);
            servers.push_back(server.get());
            return std::unique_ptr<ImageServer>(std::move(server));
        };
        controls.viewer = [this] {
            auto viewer = std::make_unique<FakeWisViewer>();
            viewers.push_back(viewer.get());
            return std::unique_ptr<WisViewer>(std::move(viewer));
        };
        // Draws are handed out front first, and once the queue is empty each call yields 0.0.
        controls.random = [this] {
            const double r = draws.empty() ? 0.0 : draws.front();
            if (!draws.empty())
                draws.pop_front();
            return r;
        };
        SetDiscoveryControls(std::move(controls));
        RegisterDiscoveryWindows(windows());
    }
    ~DiscoveryFixture() override
    {
        windows().Reset();
        SetDiscoveryControls({});
    }

    FakeUi fakeUi;
    TempProgramFolder program;
    ProgramGlobalsScope globals;
    // Applied to every image server a dialog makes.
    std::function<void(FakeImageServer&)> configure;
    // A QPointer entry becomes null once its fake is deleted, so a test can tell which objects
    // still exist.
    std::vector<QPointer<FakeImageServer>> servers;
    std::vector<QPointer<FakeWisViewer>> viewers;
    // These are queued values for the random control, consumed in order.
    std::deque<double> draws;
};
