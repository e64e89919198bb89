// The recording modes of the current slot (manual, schedule, motion), and
// ending any of them.
#include "panel/frm_controller.h"

#include "foundation/globals.h"
#include "foundation/window_names.h"
#include "foundation/window_registry.h"
#include "panel/panel_engine.h"
#include "platform/ui_services.h"
#include "windows/panel_windows.h"

#include <algorithm>

namespace {

// The storage messages: the engine's account of why no storage can take
// slot c's recording, or Message2 of the panel's texts.
constexpr int kNoStorageMessage = 1;

// Shows the engine's reason why slot c has no storage, or panel message kNoStorageMessage when the
// engine gives none; manual start passes exclamation true for a warning icon, while schedule and
// motion arming pass false.
void StorageMessage(IPanelEngine& engine, int c, bool exclamation)
{
    const QString why = engine.StorageRefusalText(c);
    // Nothing waits for the operator to read it.
    ui().ShowBox(why.isEmpty() ? gLangCtrlMsg[kNoStorageMessage] : why,
                 exclamation ? MsgIcon::Warning : MsgIcon::None, gAppTitle);
}

}  // namespace

bool frmController::HasSchedule(int slot)
{
    if (slot < 1 || slot > kSlotCount)
        return false;
    const CamInfo& cam = gCam[static_cast<size_t>(slot)];
    // The stored count is clamped to kScheduleCount so the loop never reads past the table;
    // entries are 1-based, so index 0 is never looked at.
    const int count = std::min(cam.ScheduleCount, kScheduleCount);
    for (int k = 1; k <= count; ++k)
        if (cam.Schedule[static_cast<size_t>(k)].CHECK)
            return true;
    return false;
}

void frmController::StopRunningRecording(int c)
{
    // Does nothing on a slot that is not recording, so it can be called from any mode.
    if (gCam[static_cast<size_t>(c)].Recording)
        PanelEngine().StopRecord(c);
}

void frmController::StartManualRecording(int c)
{
    CamInfo& cam = gCam[static_cast<size_t>(c)];
    // When the start fails, the mode falls back to none, so the buttons never show a manual
    // recording that is not running.
    if (PanelEngine().StartRecord(c, kRecordManual)) {
        cam.RecordMode = kRecordManual;
    } else {
        cam.RecordMode = kRecordNone;
        StorageMessage(PanelEngine(), c, true);
    }
}

void frmController::EditSchedules() { ShowDialog(kScheduleWindowName, this); }

void frmController::RefreshRecordLooks(int c)
{
    // The slot's own client window wins over the combined view; if neither is open, no buttons are
    // refreshed.
    if (gWinOpen[static_cast<size_t>(c)]) {
        if (auto* client = windows().IfLoaded<IClientWindow>(ClientWindowName(c)))
            client->RecordGrayBTN();
    } else if (gWinOpen[kWinOpenCombine]) {
        if (auto* combine = windows().IfLoaded<ICombineWindow>(kCombineWindowName))
            combine->RecordGrayBTN(c);
    }
}

void frmController::LeaveRecordMode(int c, int mode)
{
    // Leaving motion mode also ends the engine's motion start; schedule mode only needs its
    // running recording stopped. The caller sets the new mode.
    if (mode == kRecordMotion)
        PanelEngine().Stop_MotionStart(c);
    StopRunningRecording(c);
}

void frmController::EndRecordMode(int c, CamInfo& cam)
{
    // Manual mode is cleared before StopRecord; schedule and motion are cleared after leaving. Any
    // other mode value is left as it is.
    const int mode = cam.RecordMode;
    if (mode == kRecordManual) {
        cam.RecordMode = kRecordNone;
        PanelEngine().StopRecord(c);
    } else if (mode == kRecordSchedule || mode == kRecordMotion) {
        LeaveRecordMode(c, mode);
        cam.RecordMode = kRecordNone;
    }
}

bool frmController::ChangeRecordMode(
    const std::function<void(int c, CamInfo& cam, int entry)>& change)
{
    if (gScanMode || !Assigned())
        return true;
    const int c = gCurCam;
    // The flag arrays are 0-based while slots start at 1, hence c - 1.
    gStorageStopped[static_cast<size_t>(c - 1)] = false;  // the operator takes it from here
    gRecordingLost[static_cast<size_t>(c - 1)] = false;
    CamInfo& cam = gCam[static_cast<size_t>(c)];
    // The mode before the change decides the result: a slot in manual mode whose press ends it
    // still returns true. In scan mode, or with no assignment, it returns true and nothing
    // changes.
    const int entry = cam.RecordMode;
    change(c, cam, entry);
    RefreshRecordLooks(c);
    return entry != kRecordNone;
}

bool frmController::ManualRecord()
{
    return ChangeRecordMode([this](int c, CamInfo& cam, int entry) {
        // From none it starts manual; from manual it ends; from schedule or motion it first leaves
        // that mode, then starts manual.
        switch (entry) {
        case kRecordNone:
            StartManualRecording(c);
            break;
        case kRecordManual:
            EndRecordMode(c, cam);
            break;
        case kRecordSchedule:
        case kRecordMotion:
            LeaveRecordMode(c, entry);
            StartManualRecording(c);
            break;
        default:
            break;
        }
    });
}

bool frmController::ToggleArmedMode(int mode, void (frmController::*arm)(int c, int entry))
{
    return ChangeRecordMode([this, mode, arm](int c, CamInfo& cam, int entry) {
        // Pressing the active mode again ends it; any other known mode is left before arm runs,
        // and out-of-range values do nothing.
        if (entry == mode) {
            EndRecordMode(c, cam);
        } else if (entry >= kRecordNone && entry <= kRecordMotion) {
            if (entry != kRecordNone)
                LeaveRecordMode(c, entry);
            (this->*arm)(c, entry);
        }
    });
}

void frmController::ArmSchedule(int c, int entry)
{
    CamInfo& cam = gCam[static_cast<size_t>(c)];
    EditSchedules();
    // A schedule takes over when one of its entries is active and a storage
    // is ready; coming from motion mode the storage is not asked again.
    if (!HasSchedule(c)) {
        cam.RecordMode = kRecordNone;
    } else if (entry == kRecordMotion || PanelEngine().CheckStorage(c)) {
        cam.RecordMode = kRecordSchedule;
    } else {
        cam.RecordMode = kRecordNone;
        StorageMessage(PanelEngine(), c, false);
    }
}

// The entry is ignored: arming motion always asks CheckStorage.
void frmController::ArmMotion(int c, int)
{
    CamInfo& cam = gCam[static_cast<size_t>(c)];
    IPanelEngine& engine = PanelEngine();
    if (engine.CheckStorage(c)) {
        cam.RecordMode = kRecordMotion;
        engine.Start_MotionStart(c);
    } else {
        cam.RecordMode = kRecordNone;
        StorageMessage(engine, c, false);
    }
}

bool frmController::ScheduleRecord()
{
    return ToggleArmedMode(kRecordSchedule, &frmController::ArmSchedule);
}

bool frmController::MotionRecord()
{
    return ToggleArmedMode(kRecordMotion, &frmController::ArmMotion);
}

void frmController::StopCamRecord()
{
    if (gScanMode || !Assigned())
        return;
    const int c = gCurCam;
    // Ends the current slot's mode directly. The storage and lost-recording flags are not reset
    // and the button looks are not refreshed here, unlike the toggles that go through
    // ChangeRecordMode.
    EndRecordMode(c, gCam[static_cast<size_t>(c)]);
}
