// The scan tour: the running cameras one after another in the scan window.
// A camera that is not on show draws nowhere (its display is parked).
#include "engine/frm_main.h"

#include "foundation/guard.h"
#include "foundation/settings.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/video_viewer/wis_viewer.h"

#include <QSize>
#include <algorithm>
#include <stdexcept>

namespace {
// This is the width and height handed to a viewer detached with no window.
constexpr int kParkedSize = 1;
constexpr int kMsPerSecond = 1000;
}  // namespace

// Every slot is detached, viewer slots by attaching no window and others by disabling the display
// and clearing its target. DoScanMode calls this first and then attaches just one slot.
void frmMain::ParkAll()
{
    for (int i = 1; i <= kSlotCount; ++i) {
        if (gCam[i].Protocol == kProtocolViewer) {
            WisViewer1(i).attachWindow(nullptr, kParkedSize, kParkedSize);
        } else {
            Cam(i).setDisplayEnabled(false);
            Cam(i).setDisplay(nullptr);
        }
    }
}

void frmMain::ScanMode()
{
    if (m_closing)
        return;
    Guard(ErrorReport::Box, QStringLiteral("ScanMode"), [&] {
        for (int i = 1; i <= kSlotCount; ++i)
            Cam(i).setDisplayEnabled(false);
        // Loaded (hidden) before the other windows go, so that closing the
        // last of them never looks like the end of the program.
        IScanWindow* scan = m_windows.ScanWindow();
        if (!scan)
            throw std::runtime_error("no scan window");
        // Windows 1 to kWinOpenCombine are unloaded; the scan window, already loaded, is not in
        // that range.
        for (size_t w = 1; w <= kWinOpenCombine; ++w) {
            if (gWinOpen[w])
                m_windows.UnloadWindow(static_cast<int>(w));
        }
        scan->ShowModeless();
        // If no slot runs, gScanCam stays 1 and slot 1 is attached anyway.
        gScanCam = 1;
        for (int i = 1; i <= kSlotCount; ++i) {
            if (gCam[i].Enable) {
                gScanCam = i;
                break;
            }
        }
        DoScanMode(gScanCam);
        // ScanStepSeconds is in seconds, so a step of 5 gives a 5000 ms interval.
        tmrScan.setInterval(ScanStepSeconds() * kMsPerSecond);
        tmrScan.start();
    });
}

void frmMain::DoScanMode(int n)
{
    if (Refused(n))
        return;
    Guard(ErrorReport::Box, QStringLiteral("DoScanMode"), [&] {
        ParkAll();
        // When the scan window is not open, every slot stays parked.
        if (!gWinOpen[kWinOpenScan])
            return;
        IScanWindow* scan = m_windows.ScanWindow();
        if (!scan)
            return;
        const QSize size = scan->ClientSize();
        if (gCam[n].Protocol == kProtocolViewer) {
            WisViewer1(n).attachWindow(scan->VideoTarget(), size.width(), size.height());
        } else {
            Cam(n).setDisplay(scan->VideoTarget());
            Cam(n).setDisplayWidth(size.width());
            Cam(n).setDisplayHeight(size.height());
        }
        // The display is switched on through Cam(n) for both protocols.
        Cam(n).setDisplayEnabled(true);
        scan->RefrushStatusBar();
    });
}

void frmMain::tmrScan_Timer()
{
    if (m_closing)
        return;
    Guard(ErrorReport::Quiet, QStringLiteral("tmrScan_Timer"), [&] {
        // Clamping keeps an out-of-range gScanCam from indexing gCam. k % kSlotCount + 1 steps
        // from the last slot back to 1. When only the current slot runs, the last try lands on it
        // again and reattaches it.
        int k = std::clamp(gScanCam, 1, kSlotCount);
        for (int tries = 0; tries < kSlotCount; ++tries) {
            k = k % kSlotCount + 1;
            if (!gCam[k].Enable)
                continue;
            gScanCam = k;
            if (gWinOpen[kWinOpenScan])
                if (IScanWindow* scan = m_windows.ScanWindow())
                    scan->Repaint();
            DoScanMode(k);
            return;
        }
        // No running slot was found: the shown picture stays and only the status bar is refreshed.
        if (gWinOpen[kWinOpenScan])
            if (IScanWindow* scan = m_windows.ScanWindow())
                scan->RefrushStatusBar();
    });
}

void frmMain::ScanModeToNormalMode()
{
    if (m_closing)
        return;
    Guard(ErrorReport::Box, QStringLiteral("ScanModeToNormalMode"), [&] {
        tmrScan.stop();
        // The shown camera leaves the scan window before the window goes.
        ScanWindowClosing();
        m_windows.UnloadWindow(kWinOpenScan);
        // Only running slots with a client window get their display back; the others stay off.
        for (int i = 1; i <= kSlotCount; ++i) {
            Cam(i).setDisplayEnabled(false);
            if (!gCam[i].Enable)
                continue;
            IClientWindow* window = m_windows.Client(i);
            if (!window)
                continue;
            Cam(i).setDisplay(window->Picture1());
            // The window's own layout gives the picture its size and binds a
            // protocol-3 viewer again.
            window->SetFirst(true);
            window->Form_Resize();
            window->ShowModeless();
        }
        RefreshPanel();
    });
}

void frmMain::ScanModeToCombineMode()
{
    if (m_closing)
        return;
    Guard(ErrorReport::Quiet, QStringLiteral("ScanModeToCombineMode"), [&] {
        tmrScan.stop();
        ScanWindowClosing();
        m_windows.UnloadWindow(kWinOpenScan);
        for (int i = 1; i <= kSlotCount; ++i)
            Cam(i).setDisplayEnabled(false);
    });
}

void frmMain::ScanWindowClosing()
{
    // The timer stops even after unload, before the early return.
    tmrScan.stop();
    if (m_unloaded)
        return;
    Guard(ErrorReport::Quiet, QStringLiteral("ScanWindowClosing"), [&] { ParkAll(); });
    if (gScanMode && !m_closing)  // closed by the operator
        if (IPanelWindow* panel = OpenPanel())
            panel->ScanWindowClosed();
}
