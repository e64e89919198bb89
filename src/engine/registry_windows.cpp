/*
 * Implements the engine's window lookups on the window registry, and registers the engine itself.
 * Panel and CombineWindow ask through IfLoaded, while Client and ScanWindow ask through Get.
 * UnloadWindow turns a slot number or a window code into a registry name. RequestEngineUnload
 * defers UnloadEngineNow to the event loop with a zero-delay timer.
 */
#include "engine/registry_windows.h"

#include "engine/frm_main.h"
#include "foundation/window_registry.h"

#include <QCoreApplication>
#include <QTimer>

IPanelWindow* RegistryEngineWindows::Panel()
{
    return m_registry.IfLoaded<IPanelWindow>(kPanelWindowName);
}

IClientWindow* RegistryEngineWindows::Client(int n)
{
    return m_registry.Get<IClientWindow>(ClientWindowName(n));
}

ICombineWindow* RegistryEngineWindows::CombineWindow()
{
    return m_registry.IfLoaded<ICombineWindow>(kCombineWindowName);
}

IScanWindow* RegistryEngineWindows::ScanWindow()
{
    return m_registry.Get<IScanWindow>(kScanWindowName);
}

void RegistryEngineWindows::UnloadWindow(int w)
{
    // Slots run from 1 to kSlotCount. A value that is neither a slot nor one of the two window
    // codes unloads nothing.
    if (w >= 1 && w <= kSlotCount)
        m_registry.Unload(ClientWindowName(w));
    else if (w == kWinOpenCombine)
        m_registry.Unload(kCombineWindowName);
    else if (w == kWinOpenScan)
        m_registry.Unload(kScanWindowName);
}

void RegisterEngineWindow(WindowRegistry& registry)
{
    // The factory keeps the registry by reference, so the registry must outlive every call of the
    // factory.
    registry.Register(kEngineWindowName, [&registry]() -> QObject* {
        // Both live as long as the program: the engine is made once per run.
        static RegistryEngineWindows engineWindows(registry);
        static ProductionControls controls;
        // Each call returns a new frmMain, but all of them share the statics made on the first
        // call.
        return new frmMain(engineWindows, controls);
    });
}

void UnloadEngineNow(WindowRegistry& registry) { registry.Unload(kEngineWindowName); }

void RequestEngineUnload(WindowRegistry& registry)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [&registry] { UnloadEngineNow(registry); });
}
