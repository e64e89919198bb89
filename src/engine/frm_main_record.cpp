// Starting and stopping recordings, the viewer's file split and the frame
// delay that follows the number of running and recording slots.
#include "engine/frm_main.h"

#include "foundation/guard.h"
#include "foundation/settings.h"
#include "platform/awaitables.h"
#include "platform/image_server/avi_recorder.h"
#include "platform/image_server/image_server.h"
#include "platform/log.h"
#include "platform/ui_services.h"
#include "platform/video_viewer/wis_viewer.h"

#include <algorithm>

bool frmMain::StartRecord(int n, CamRecordMode mode)
{
    if (Refused(n))
        return false;
    bool result = false;
    CamInfo& cam = gCam[n];
    if (cam.Assign) {
        if (!cam.Enable)
            CamStart(n);
        if (!cam.Recording && !m_closing) {
            result = CheckStorage(n);
            if (result) {
                AddEvent(n, gLangEvent[kEventRecordStarted]);
                cam.Recording = true;
                gStorageStopped[static_cast<size_t>(n - 1)] = false;
                if (cam.Protocol == kProtocolViewer)
                    WisViewer1(n).recordStart();
                else
                    Cam(n).recordStart();
                // The kind is kept whether or not the panel is open: the
                // schedule's stop test reads it.
                if (mode >= kRecordManual && mode <= kRecordMotion)
                    cam.RecordType = mode;
                m_procedures.Start(RecordingBegun(n), QStringLiteral("StartRecord"));
            } else {
                AddEvent(n, EventWithCauses(kEventNoStorage, StorageCauses(n)));
                cam.Recording = false;
                PanelLed(RecordLed(n), false, PanelText::Refresh);
            }
        }
    }
    SetCamDelay();
    RefreshStatus();
    return result;
}

Task<void> frmMain::RecordingBegun(int n)
{
    // The slot's camera events (a failed recording, a split) wait until the
    // control has begun; other slots, timers and schedules go on.
    const ReentryGuard::Hold events(m_slotEvents[n]);
    co_await ui().Delay(kRecordStartWaitMs);
    if (m_closing || !gCam[n].Recording)
        co_return;  // stopped meanwhile: the LED stays as the stop left it
    PanelLed(RecordLed(n), true, PanelText::Refresh);
    RefreshStatus();
}

void frmMain::StopRecord(int n)
{
    if (m_unloaded || !ValidSlot(n))
        return;
    CamInfo& cam = gCam[n];
    if (cam.Protocol == kProtocolViewer)
        WisViewer1(n).recordStop();
    else
        Cam(n).recordStop();
    if (cam.Recording)
        AddEvent(n, gLangEvent[kEventRecordStopped]);
    cam.Recording = false;
    ShowRecordingEnded(n);
    SetCamDelay();
    RefreshStatus();
}

QString frmMain::EventWithCauses(EngineEvent event, const QStringList& causes)
{
    QStringList parts{gLangEvent[static_cast<size_t>(event)]};
    parts << causes;
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

void frmMain::StorageStopped(int n, EngineEvent event, const QStringList& causes)
{
    AddEvent(n, EventWithCauses(event, causes));
    gStorageStopped[static_cast<size_t>(n - 1)] = true;
    StoppedRecordingBox(n, causes);
}

void frmMain::StorageRefusedInMode(int n)
{
    const QStringList causes = StorageCauses(n);
    if (causes.isEmpty() || gStorageStopped[static_cast<size_t>(n - 1)])
        return;
    gStorageStopped[static_cast<size_t>(n - 1)] = true;
    StoppedRecordingBox(n, causes);
    RefreshPanel();
}

void frmMain::StoppedRecordingBox(int n, const QStringList& causes)
{
    QString text = LangStorage(StorageText::StoppedRecording).arg(CameraLabel(n));
    if (!causes.isEmpty())
        text += QStringLiteral("\n\n") + causes.join(QLatin1Char('\n'));
    CameraBox(text);
}

void frmMain::ResumeRecording(int n, const RecordingHold& hold)
{
    if (Refused(n) || hold.mode < kRecordManual || hold.mode > kRecordMotion)
        return;
    CamInfo& cam = gCam[n];
    if (!cam.Assign)
        return;
    if (hold.running && !cam.Enable) {
        if (StreamSettling(n) && m_wanted[n]) {
            // Its start waits for the old stream: the recording resumes once
            // the slot has settled.
            m_procedures.Start(ResumeWhenSettled(n, hold), QStringLiteral("ResumeRecording"));
            return;
        }
        RecordingLost(n);
        return;
    }
    gRecordingLost[static_cast<size_t>(n - 1)] = false;
    cam.RecordMode = hold.mode;
    if (hold.mode == kRecordMotion)
        Start_MotionStart(n);
    // A schedule whose window is open now but did not record waits for its
    // next start, as before the maintenance.
    const bool again =
        hold.mode == kRecordManual
        || (hold.mode == kRecordSchedule && hold.recording && hold.type == kRecordSchedule);
    if (again && !cam.Recording && !StartRecord(n, static_cast<CamRecordMode>(hold.mode))) {
        // No storage takes it: a storage stop like any other.
        if (hold.mode == kRecordManual)
            cam.RecordMode = kRecordNone;
        gStorageStopped[static_cast<size_t>(n - 1)] = true;
        StoppedRecordingBox(n, StorageCauses(n));
    }
    ShowRecordingEnded(n);
    if (cam.Recording)
        PanelLed(RecordLed(n), true, PanelText::Refresh);
    RefreshPanel();
    RefreshStatus();
    SaveAllSettings();
}

Task<void> frmMain::ResumeWhenSettled(int n, RecordingHold hold)
{
    while (StreamSettling(n)) {
        SignalFrom settled(this, &frmMain::slotStreamSettled);
        co_await settled;
    }
    ResumeRecording(n, hold);
}

void frmMain::RecordingLost(int n)
{
    if (Refused(n))
        return;
    CamInfo& cam = gCam[n];
    if (cam.RecordMode == kRecordMotion)
        Stop_MotionStart(n);
    if (cam.Recording)
        StopRecord(n);
    cam.RecordMode = kRecordNone;
    gRecordingLost[static_cast<size_t>(n - 1)] = true;
    const QString why = LangStorage(StorageText::CameraNotBack);
    AddEvent(n, LangStorage(StorageText::StoppedRecording).arg(CameraLabel(n)) + QLatin1Char(' ')
                    + why);
    StoppedRecordingBox(n, {why});
    ShowRecordingEnded(n);
    RefreshPanel();
    RefreshStatus();
    SaveAllSettings();
}

void frmMain::ResumeModeAfterUnexpectedEnd(int n)
{
    if (Refused(n) || !gCam[n].Assign)
        return;
    Guard(ErrorReport::Box, QStringLiteral("ResumeModeAfterUnexpectedEnd"), [&] {
        CamInfo& cam = gCam[n];
        switch (cam.RecordMode) {
        case kRecordManual:
            AddEvent(n, LangResumedMode(ResumedMode::Manual).arg(CameraLabel(n)));
            if (!cam.Recording && !StartRecord(n, kRecordManual)) {
                // No storage takes it: a storage stop like any other, and
                // the mode ends (the set-up saves it).
                cam.RecordMode = kRecordNone;
                gStorageStopped[static_cast<size_t>(n - 1)] = true;
                StoppedRecordingBox(n, StorageCauses(n));
            }
            break;
        case kRecordMotion:
            AddEvent(n, LangResumedMode(ResumedMode::Motion).arg(CameraLabel(n)));
            Start_MotionStart(n);
            break;
        case kRecordSchedule:
            AddEvent(n, LangResumedMode(ResumedMode::Schedule).arg(CameraLabel(n)));
            m_resumeSchedule[n] = true;
            break;
        default:
            return;
        }
        RefreshPanel();
        RefreshStatus();
    });
}

bool frmMain::NoteModes()
{
    bool changed = false;
    for (int n = 1; n <= kSlotCount; ++n) {
        const SavedMode now{gCam[n].RecordMode, gCam[n].Enable};
        if (now.mode != m_savedModes[n].mode || now.running != m_savedModes[n].running)
            changed = true;
        m_savedModes[n] = now;
    }
    return changed;
}

void frmMain::SaveModesWhenChanged()
{
    if (!m_closing && NoteModes())
        SaveModes();
}

void frmMain::SaveModes()
{
    // From a timer or a procedure: a failure is shown in a box nobody waits
    // for (once while it stays up); the next change or the program's end
    // saves again.
    if (QString why; !SaveSettings(&why))
        ui().ShowBox(QString(gLangSettingsNotSaved).arg(MainIniPath(), why), MsgIcon::Warning,
                     gAppTitle);
}

void frmMain::ShowRecordingEnded(int n)
{
    PanelLed(RecordLed(n), false, PanelText::Refresh);
    if (gWinOpen[n]) {
        if (IClientWindow* window = m_windows.Client(n))
            window->RecordGrayBTN();
    } else if (gWinOpen[kWinOpenCombine]) {
        if (ICombineWindow* combine = m_windows.CombineWindow())
            combine->RecordGrayBTN(n);
    }
}

void frmMain::WisViewer1_RecordSplit(int n)
{
    if (Refused(n))
        return;
    // A failure ends the handler quietly; what was done stays done.
    Guard(ErrorReport::Quiet, QStringLiteral("WisViewer1_RecordSplit"), [&] {
        CamInfo& cam = gCam[n];
        WisViewer& viewer = WisViewer1(n);
        viewer.recordStop();
        // A split reported after the recording was stopped must not start
        // it again behind the operator's back.
        if (!cam.Recording)
            return;
        RecordOnAfterSplit(n, [&] { viewer.recordStart(); });
    });
}

void frmMain::RecordOnAfterSplit(int n, const std::function<void()>& startNextFile)
{
    if (CheckStorage(n)) {
        startNextFile();
    } else {
        gCam[n].Recording = false;
        StorageStopped(n, kEventNoStorage, StorageCauses(n));
        StopRecord(n);
    }
    RefreshPanel();
    RefreshStatus();
}

void frmMain::SetCamDelay()
{
    if (m_unloaded || !gIntervalEnabled)
        return;
    int running = 0;
    int recording = 0;
    for (int n = 1; n <= kSlotCount; ++n) {
        if (gCam[n].Assign && gCam[n].Enable) {
            ++running;
            recording += gCam[n].Recording ? 1 : 0;
        }
    }
    // Base delay in ms by running slots (rows) and processor level (columns:
    // below 7, 7 to 14, 15 or 16, 17 and above).
    static constexpr int kBase[5][4] = {
        {0, 0, 0, 0}, {40, 20, 0, 0}, {60, 30, 10, 0}, {100, 50, 30, 0}, {150, 80, 50, 0}};
    const qint16 level = gSysInfo.wProcessorLevel;
    const int column = level < 7 ? 0 : level <= 14 ? 1 : level <= 16 ? 2 : 3;
    const int delay = kBase[running][column] + 10 * recording;
    for (int n = 1; n <= kSlotCount; ++n)
        Cam(n).setFrameDelay(delay);
}

void frmMain::StartRecordingRepair()
{
    if (m_repair.joinable())
        return;
    QStringList storages;
    for (int k = 0; k < std::clamp(gStorageCount, 0, kMaxStorages); ++k)
        storages << gStorage[static_cast<size_t>(k)].Path;
    storages.removeDuplicates();
    m_repairStop = false;
    // Off the GUI thread: a long recording takes a while to index again. A
    // camera that starts recording meanwhile writes new files, which the
    // repair leaves alone.
    m_repair = std::thread([storages, stop = &m_repairStop] {
        try {
            RepairUnfinishedRecordings(storages, stop);
        } catch (...) {
            LogCaught(lcEngine(), "frmMain::StartRecordingRepair, repairing recordings");
            // A file that cannot be repaired stays as it is.
        }
    });
}

void frmMain::EndRecordingRepair()
{
    m_repairStop = true;
    if (m_repair.joinable())
        m_repair.join();
}
