// An engine wired to fakes of the windows, the camera objects and the
// desktop, with its data folder in a temporary directory.
#pragma once

#include "engine/frm_main.h"
#include "foundation/app_paths.h"
#include "platform/image_server/video_surface.h"
#include "support/fake_engine_controls.h"
#include "support/fake_engine_windows.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>
#include <coroutine>
#include <gtest/gtest.h>
#include <vector>

using CamId = ImageServer::Dispid;
using ViewerId = WisViewer::Dispid;

// An event line that says no storage is listed and enabled ("E7 No storage ...").
inline QString NoStorageLine(const char* event)
{
    return QLatin1String(event) + QLatin1Char(' ') + LangStorage(StorageText::NoStorage);
}

// The desktop's boxes as the engine meets them: ShowBox returns at once, the
// box stays up until the operator closes it (CloseBoxes), and a box with the
// title and text of one that is up is not shown again.
class EngineUi : public FakeUi {
public:
    void ShowBox(const QString& text, MsgIcon icon, const QString& title) override
    {
        const QString key = title + QChar(0) + text;
        if (up.contains(key))
            return;
        up << key;
        FakeUi::ShowBox(text, icon, title);
    }
    void CloseBoxes() { up.clear(); }

    // With holdDelays, a procedure's Delay waits, as on the desktop, until
    // the test lets it go (ReleaseDelays), and the test acts meanwhile.
    Task<void> Delay(int ms) override
    {
        if (!holdDelays) {
            co_await FakeUi::Delay(ms);
            co_return;
        }
        waits.push_back(ms);
        Held held{*this};
        co_await held;
    }
    // Lets every held delay go on; the procedures run on in the call.
    void ReleaseDelays()
    {
        const std::vector<std::coroutine_handle<>> now = std::move(held);
        held.clear();
        for (const auto waiting : now)
            waiting.resume();
    }

    QStringList up;  // title and text of the boxes that are up
    bool holdDelays = false;
    std::vector<std::coroutine_handle<>> held;  // the delays that wait

private:
    struct Held {
        EngineUi& ui;
        std::coroutine_handle<> waiting;
        explicit Held(EngineUi& u) : ui(u) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        // A procedure cancelled meanwhile is not resumed.
        ~Held() { std::erase(ui.held, waiting); }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> w)
        {
            waiting = w;
            ui.held.push_back(w);
        }
        void await_resume() const noexcept {}
    };
};

// Free space for the storage picks: every storage has room.
inline frmMain::DiskSpaceSource RoomyDisk()
{
    return [](const QString&) { return frmMain::DiskSpace{900.0 * 1024 * 1024, 0}; };
}

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture()
    {
        // The default storage, the temporary data folder, has room.
        engine.SetDiskSpaceSource(RoomyDisk());
        for (int k = 0; k < 17; ++k)
            gLangEvent[k] = QStringLiteral("E%1").arg(k + 1);
        gAppTitle = QStringLiteral("Cameras");
        gSysInfo.wProcessorLevel = frmMain::kProcessorLevel;
        for (int n = 1; n <= kSlotCount; ++n) {
            windows.surfaces[n] = &surfaces[n];
            windows.combine.cells[n] = &cells[n];
        }
    }

    // Makes slot n an assigned camera of the given protocol.
    void Assign(int n, int protocol, bool enable = false)
    {
        CamInfo& c = gCam[n];
        c.Assign = true;
        c.Enable = enable;
        c.Protocol = protocol;
        c.IPAddress = QStringLiteral("127.0.0.%1").arg(n + 1);
        c.ServerName = QStringLiteral("Cam %1").arg(n);
        c.UserName = QStringLiteral("admin");
        c.Password = QStringLiteral("secret");
    }

    JournalImageServer& cam(int n) { return *controls.cams[n]; }
    JournalWisViewer& viewer(int n) { return *controls.viewers[n]; }
    // The events of slot n's list, text lines only ("E1", "E2", ...).
    QStringList Events(int n) const
    {
        QStringList out;
        const QStringList& list = engine.List1(n);
        for (int i = 1; i < list.size(); i += 2)
            out << list[i].trimmed();
        return out;
    }

    EngineUi fake;
    QTemporaryDir dir;
    ProgramGlobalsScope globals{dir.path(), dir.path()};  // the program and data folder
    Journal journal;
    std::array<VideoSurface, kSlotCount + 1> surfaces;
    std::array<VideoSurface, kSlotCount + 1> cells;
    FakeEngineWindows windows{journal};
    FakeEngineControls controls{journal};
    frmMain engine{windows, controls};
};
