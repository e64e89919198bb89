// Motion: showing it, recording while it lasts, and the viewer's mail
// requests. Also connects the engine's own timers to their handlers.
#include "engine/frm_main.h"

#include "foundation/guard.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/ui_services.h"
#include "platform/video_viewer/wis_viewer.h"

#include <QFile>

namespace {
// Whole seconds from `from` to `to` as a clock counts them (second starts
// passed), so that 10:00:00.900 to 10:00:02.100 is 2.
qint64 SecondStartsBetween(const QDateTime& from, const QDateTime& to)
{
    // Each time is cut to whole epoch seconds before subtracting, so 10:00:00.900 to 10:00:01.100
    // gives 1 although only 0.2 s passed. An earlier `to` gives a negative count.
    return to.toSecsSinceEpoch() - from.toSecsSinceEpoch();
}
}  // namespace

// Each call adds connections, so calling it twice would run every handler twice per timeout.
void frmMain::ConnectTimers()
{
    connect(&tmrSchedule, &QTimer::timeout, this, [this] { tmrSchedule_Timer(); });
    connect(&tmrMotionLed, &QTimer::timeout, this, [this] { tmrMotionLed_Timer(); });
    connect(&tmrScan, &QTimer::timeout, this, [this] { tmrScan_Timer(); });
    // Only the log handler is held back here after unload; the other handlers test m_closing
    // themselves.
    connect(&tmrLog, &QTimer::timeout, this, [this] {
        if (!m_unloaded)
            tmrLog_Timer();
    });
    for (int n = 1; n <= kSlotCount; ++n) {
        // The motion hold is single-shot, so one recording period ends kMotionHoldMs after the
        // last start or restart.
        tmrMotion[n].setInterval(kMotionHoldMs);
        tmrMotion[n].setSingleShot(true);
        connect(&tmrMotion[n], &QTimer::timeout, this, [this, n] { tmrMotion_Timer(n); });
        connect(m_viewer[n].get(), &WisViewer::Motion, this,
                [this, n] { Dispatch(n, [this, n] { MotionDetected(n); }); });
        connect(m_viewer[n].get(), &WisViewer::MotionMail, this,
                [this, n] { Dispatch(n, [this, n] { WisViewer1_MotionMail(n); }); });
    }
}

void frmMain::MotionDetected(int n)
{
    if (Refused(n))
        return;
    Guard(ErrorReport::Quiet, QStringLiteral("WisViewer1_Motion"), [&] { MotionSteps(n); });
}

void frmMain::MotionSteps(int n)
{
    CamInfo& cam = gCam[n];
    // Only the first event of a motion period sets LastMotionTime. Later events leave it
    // unchanged, so the LED goes out kMotionShownSeconds after the first event, not the last.
    if (!cam.MotionFlag) {
        AddEvent(n, gLangEvent[kEventMotion]);
        cam.MotionFlag = true;
        cam.LastMotionTime = ui().Now();
        PanelLed(MotionLed(n), true);
        if (gWinOpen[n]) {
            if (IClientWindow* window = m_windows.Client(n))
                window->ShowMotionText(true);
        }
    }
    // Only motion mode records here; in other modes an event only shows.
    if (cam.RecordMode == kRecordMotion) {
        if (cam.Recording) {
            tmrMotion[n].start();  // restarts the hold from this event
        } else if (CheckStorage(n)) {
            // The hold starts with the recording, so that a single event
            // records for kMotionHoldMs and stops.
            if (StartRecord(n, kRecordMotion))
                tmrMotion[n].start();
        } else {
            // The text of a recording that could not go on, and its box.
            AddEvent(n, EventWithCauses(kEventRecordFailed, StorageCauses(n)));
            // Its box appears once while gStorageStopped stays set, so repeated refused events add
            // log events but not boxes.
            StorageRefusedInMode(n);
        }
    }
    RefreshStatus();
}

void frmMain::tmrMotion_Timer(int n)
{
    if (Refused(n))
        return;
    Guard(ErrorReport::Quiet, QStringLiteral("tmrMotion_Timer"), [&] {
        if (gScanMode && gWinOpen[kWinOpenScan]) {
            if (IScanWindow* scan = m_windows.ScanWindow())
                scan->RefrushStatusBar();
        }
        tmrMotion[n].stop();
        // The hold ran out with no new event. RecordMode stays motion, so the next event starts a
        // fresh recording.
        StopRecord(n);
        if (gWinOpen[n]) {
            if (IClientWindow* window = m_windows.Client(n))
                window->RefrushStatusBar();
        }
    });
}

void frmMain::tmrMotionLed_Timer()
{
    if (m_closing)
        return;
    Guard(ErrorReport::Quiet, QStringLiteral("tmrMotionLed_Timer"), [&] {
        const QDateTime now = ui().Now();
        for (int n = 1; n <= kSlotCount; ++n) {
            CamInfo& cam = gCam[n];
            // One `now` is taken for the whole sweep. A light goes out on the first tick whose
            // whole-second count lies kMotionShownSeconds or more past the motion's.
            if (!cam.MotionFlag
                || SecondStartsBetween(cam.LastMotionTime, now) < kMotionShownSeconds)
                continue;
            cam.MotionFlag = false;
            PanelLed(MotionLed(n), false);
            if (gWinOpen[n]) {
                if (IClientWindow* window = m_windows.Client(n))
                    window->ShowMotionText(false);
            }
        }
    });
}

void frmMain::Start_MotionStart(int n)
{
    if (Refused(n))
        return;
    Guard(ErrorReport::Box, QStringLiteral("Start_MotionStart"), [&] {
        // Only the motion-recording bit is set, and the other alarm flags are kept;
        // Stop_MotionStart clears just that bit.
        if (gCam[n].Protocol == kProtocolViewer)
            WisViewer1(n).setAlarmFlags(WisViewer1(n).alarmFlags() | kAlarmMotionRecording);
        else
            Cam(n).setAlarmFlags(Cam(n).alarmFlags() | kAlarmMotionRecording);
    });
}

void frmMain::Stop_MotionStart(int n)
{
    if (Refused(n))
        return;
    Guard(ErrorReport::Box, QStringLiteral("Stop_MotionStart"), [&] {
        if (gCam[n].Protocol == kProtocolViewer)
            WisViewer1(n).setAlarmFlags(WisViewer1(n).alarmFlags() & ~kAlarmMotionRecording);
        else
            Cam(n).setAlarmFlags(Cam(n).alarmFlags() & ~kAlarmMotionRecording);
    });
    // This runs even when the Guard body failed, so a pending hold no longer fires StopRecord
    // after motion mode ends.
    tmrMotion[n].stop();
}

void frmMain::WisViewer1_MotionMail(int n)
{
    if (Refused(n))
        return;
    Guard(ErrorReport::Quiet, QStringLiteral("WisViewer1_MotionMail"), [&] {
        CamInfo& cam = gCam[n];
        // Only the value 1 sends mail.
        if (cam.SendEmail != 1)
            return;
        const QDateTime now = ui().Now();
        // Elapsed seconds only: the interval does not end at midnight. A
        // clock set back behind the last mail does not hold mails back.
        if (cam.LastMailTime.isValid()) {
            const qint64 elapsed = SecondStartsBetween(cam.LastMailTime, now);
            // With the last mail at 10:00:00 and an interval of 60, an event at 10:00:59 gives 59
            // and is dropped, while one at 10:01:00 gives 60 and sends.
            if (elapsed >= 0 && elapsed < cam.MailIntervalTime)
                return;
        }
        // The time is stamped before the picture check, so an event with no picture file still
        // starts a new interval.
        cam.LastMailTime = now;
        if (QFile::exists(MailPictureFile(n)))
            Cam(n).sendMail();
    });
}
