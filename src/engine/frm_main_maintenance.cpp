// A slot after a maintenance (address change, firmware update, web page): its
// stream runs again, its recording mode comes back once its camera answers,
// and a camera that does not answer leaves the slot away, tried again, until
// it does.
#include "engine/frm_main.h"

#include "platform/image_server/image_server.h"
#include "platform/ui_services.h"
#include "platform/video_viewer/wis_viewer.h"

void frmMain::ResumeAfterMaintenance(int n, const RecordingHold& hold, CameraAfter after)
{
    if (Refused(n))
        return;
    CamInfo& cam = gCam[n];
    if (!cam.Assign)
        return;
    m_maintenanceHold[n].reset();
    if (!hold.running) {
        // No camera to wait for: the mode as it was.
        ResumeRecording(n, hold);
        return;
    }
    // The stream tries until the camera answers (a start already wanted gets there).
    if (!cam.Enable && !(StreamSettling(n) && m_wanted[n]))
        CamStart(n);
    // A stream that runs on without a restart has its pictures already.
    const bool onLine = cam.Enable && !StreamSettling(n) && m_picturesCame[n] && !cam.Reconnecting;
    if (after == CameraAfter::Answered || (after == CameraAfter::NotHeard && onLine)) {
        gRecordingLost[static_cast<size_t>(n - 1)] = false;
        ResumeRecording(n, hold);
        return;
    }
    WaitForCamera(n, hold);
    if (after == CameraAfter::Away)
        CameraAway(n);
}

void frmMain::WaitForCamera(int n, const RecordingHold& hold)
{
    CamInfo& cam = gCam[n];
    m_maintenanceHold[n] = hold;
    m_saidAway[n] = false;
    // Nothing records while the camera is not there: no schedule start, no
    // motion, no recording of a black picture.
    if (cam.RecordMode == kRecordMotion)
        Stop_MotionStart(n);
    if (cam.Recording)
        StopRecord(n);
    cam.RecordMode = kRecordNone;
    gStorageStopped[static_cast<size_t>(n - 1)] = false;
    RefreshPanel();
    RefreshStatus();
}

void frmMain::CameraAway(int n)
{
    if (!WaitsForCamera(n) || m_saidAway[n])
        return;  // said once while it is away
    m_saidAway[n] = true;
    gRecordingLost[static_cast<size_t>(n - 1)] = true;
    const QString text = WithCamera(LangStorage(StorageText::CameraAway), CameraLabel(n));
    AddEvent(n, text);
    CameraBox(text);
    ShowRecordingEnded(n);
    RefreshPanel();
    RefreshStatus();
}

void frmMain::CameraBack(int n)
{
    if (!WaitsForCamera(n))
        return;
    const RecordingHold hold = *m_maintenanceHold[n];
    m_maintenanceHold[n].reset();
    bool& lost = gRecordingLost[static_cast<size_t>(n - 1)];
    // A record button used while the slot was away cleared the panel's word.
    const bool operatorChose = m_saidAway[n] && !lost;
    if (m_saidAway[n])
        AddEvent(n, WithCamera(LangStorage(StorageText::CameraBack), CameraLabel(n)));
    lost = false;
    const CamInfo& cam = gCam[n];
    if (operatorChose || cam.Recording || cam.RecordMode != kRecordNone) {
        // The operator chose meanwhile: that choice stands.
        RefreshPanel();
        return;
    }
    ResumeRecording(n, hold);
}

Task<void> frmMain::RetryAwayStream(int n)
{
    co_await ui().Delay(kAwayRetryMs);
    if (m_closing || !WaitsForCamera(n) || !gCam[n].Enable)
        co_return;  // back, stopped or given up meanwhile
    if (gCam[n].Protocol == kProtocolViewer)
        WisViewer1(n).start();
    else
        Cam(n).start();
}
