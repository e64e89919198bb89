// What the operator sees: the combined window in place of the four
// single-camera windows and back, and the scan tour.
#include "panel/frm_controller.h"

#include "foundation/globals.h"
#include "foundation/window_names.h"
#include "foundation/window_places_kept.h"
#include "foundation/window_registry.h"
#include "panel/panel_engine.h"
#include "windows/window_places.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {
// The screen the panel is on (the primary one when it is on none).
QRect DesktopOf(const QWidget* panel)
{
    const QScreen* screen = panel->screen() ? panel->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
}  // namespace

QPoint frmController::QuadrantOrigin(const QRect& desktop, int slot, double unitsPerPixel)
{
    // Halved in floating point; a half goes to the even neighbour.
    const auto half = [unitsPerPixel](int pixels) {
        return static_cast<int>(std::nearbyint(pixels / 2.0 * unitsPerPixel));
    };
    const int halfWidth = half(desktop.width());
    const int halfHeight = half(desktop.height());
    const bool right = slot == 2 || slot == 4;
    const bool bottom = slot == 3 || slot == 4;
    return {right ? halfWidth : 0, bottom ? halfHeight : 0};
}

QPoint frmController::ClearOfPanel(const QRect& panel, QSize size, const QRect& screen,
                                   QPoint wanted)
{
    return ::ClearOfPanel(panel, size, size, screen, wanted).topLeft();
}

void frmController::Combine_Fun()
{
    IPanelEngine& engine = PanelEngine();
    if (gScanMode) {
        gScanMode = false;
        RefreshPTPanel();
        ShowBtnBitmap(kRowScan, kCellNormal);
        engine.ScanModeToCombineMode();
    }
    if (gCombineMode == 0) {
        gCombineMode = 1;
        for (int n = 1; n <= kSlotCount; ++n) {
            // Each window comes back where the operator had it.
            const auto* open = windows().IfLoaded<QWidget>(ClientWindowName(n));
            if (open && open->isVisible())
                gWindowPlaces[static_cast<size_t>(n)] = open->pos();
            windows().Unload(ClientWindowName(n));
        }
        ShowBtnBitmap(kRowCombine, kCellDown);
        if (auto* combine = windows().Get<QWidget>(kCombineWindowName)) {
            // Where the operator last put it; the first time, beside the panel.
            // Never over the panel: where no side has room for it, it is made
            // smaller (down to half its size) to fit beside the panel.
            const QPoint wanted = gWindowPlaces[kWinOpenCombine].value_or(
                QPoint(frameGeometry().right() + 1, frameGeometry().top()));
            const QSize frame = combine->frameSize();
            const QRect place =
                ::ClearOfPanel(frameGeometry(), frame, frame / 2, DesktopOf(this), wanted);
            if (place.size() != frame)
                combine->resize(place.size() - (frame - combine->size()));
            combine->move(place.topLeft());
            combine->show();
        }
    } else if (gCombineMode == 1) {
        gCombineMode = 0;
        ShowBtnBitmap(kRowCombine, kCellHover);
        if (const auto* combine = windows().IfLoaded<QWidget>(kCombineWindowName);
            combine && combine->isVisible())
            gWindowPlaces[kWinOpenCombine] = combine->pos();
        windows().Unload(kCombineWindowName);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        for (int n = 1; n <= kSlotCount; ++n) {
            const CamInfo& cam = gCam[static_cast<size_t>(n)];
            if (!cam.Enable || !cam.Assign)
                continue;
            auto* window = windows().Get<QWidget>(ClientWindowName(n));
            auto* client = dynamic_cast<IClientWindow*>(window);
            if (!window || !client)
                continue;
            // Where it stood before "All four"; a window that was not open
            // then takes its quarter of the screen. Either is kept clear of
            // the panel (which may have moved meanwhile).
            const auto& place = gWindowPlaces[static_cast<size_t>(n)];
            const QPoint wanted = place ? *place : desktop.topLeft() + QuadrantOrigin(desktop, n);
            window->move(ClearOfPanel(frameGeometry(), window->frameSize(), desktop, wanted));
            client->ShowModeless();
        }
    }
}

void frmController::Scan_Fun()
{
    // The tour needs two running cameras to start; once running, "Scan"
    // always ends it, whatever runs meanwhile.
    if (!gScanMode && !ScanCanStart())
        return;
    IPanelEngine& engine = PanelEngine();
    if (gCombineMode == 1) {
        gCombineMode = 0;
        ShowBtnBitmap(kRowCombine, kCellNormal);
    }
    if (!gScanMode) {
        gScanMode = true;
        RefreshPTPanel();
        ShowBtnBitmap(kRowScan, kCellDown);
        engine.ScanMode();
    } else {
        gScanMode = false;
        ShowBtnBitmap(kRowScan, kCellHover);
        engine.ScanModeToNormalMode();
        RefreshPTPanel();
    }
}
