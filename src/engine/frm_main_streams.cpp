// Starting and stopping a slot's stream.
#include "engine/frm_main.h"

#include "foundation/guard.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/ui_services.h"
#include "platform/video_viewer/wis_viewer.h"

void frmMain::CamStart(int n)
{
    if (Refused(n))
        return;
    m_wanted[n] = true;
    if (m_settling[n])
        return;  // the start under way gets there
    m_procedures.Start(SettleStream(n), QStringLiteral("CamStart"));
}

void frmMain::CamStop(int n)
{
    if (Refused(n))
        return;
    m_wanted[n] = false;
    if (m_settling[n])
        return;  // the start under way ends stopped
    m_procedures.Start(SettleStream(n), QStringLiteral("CamStop"));
}

Task<void> frmMain::SettleStream(int n)
{
    // The slot's camera events wait until its stream is where it is wanted;
    // the flag is down before they run (declared after the hold).
    const ReentryGuard::Hold events(m_slotEvents[n]);
    struct Settling {
        bool& flag;
        explicit Settling(bool& f) : flag(f) { flag = true; }
        ~Settling() { flag = false; }
        Settling(const Settling&) = delete;
        Settling& operator=(const Settling&) = delete;
    } settling(m_settling[n]);

    // A start first ends the old stream; a stop asked for meanwhile ends the
    // wait, a start asked for again goes on with it.
    bool failed = false;
    for (int attempt = 1; attempt <= kStopAttempts && m_wanted[n]; ++attempt) {
        bool told = false;
        failed =
            !Guard(ErrorReport::Box, QStringLiteral("CamStart"), [&] { told = StopOldStream(n); });
        if (failed || !told)
            break;
        co_await ui().Delay(kStopWaitMs);
        if (m_closing)
            co_return;  // the program began to end meanwhile
    }
    // After a failure the slot stays as it was.
    if (!failed && m_wanted[n])
        Guard(ErrorReport::Box, QStringLiteral("CamStart"), [&] { CamStartSteps(n); });
    else if (!failed)
        Guard(ErrorReport::Box, QStringLiteral("CamStop"), [&] { CamStopSteps(n); });
    // Also after a failure: whoever waits for the slot learns where it stands.
    emit slotStreamSettled(n, gCam[n].Enable);
}

bool frmMain::StopOldStream(int n)
{
    if (gCam[n].Protocol == kProtocolViewer) {
        WisViewer& viewer = WisViewer1(n);
        if ((viewer.state() & WisViewer::kStateRunning) == 0)
            return false;
        viewer.stop();
        return true;
    }
    ImageServer& cam = Cam(n);
    if (!cam.isRunning())
        return false;
    if (gCam[n].Protocol == kProtocolWebStream) {
        cam.setStreamMode(0);
        cam.applyStreamMode();
    }
    cam.stop();
    return true;
}

void frmMain::CamStartSteps(int n)
{
    ImageServer& cam = Cam(n);
    WisViewer& viewer = WisViewer1(n);
    const int protocol = gCam[n].Protocol;
    if (protocol == kProtocolViewer) {
        // A slot that was stopped when its settings were pushed was never
        // connected; nor was one whose address has changed since.
        if (m_viewerAddress[n].isEmpty() || m_viewerAddress[n] != gCam[n].IPAddress)
            ConnectViewer(n);
        viewer.start();
    } else {
        if (protocol == kProtocolWebStream)
            cam.setStreamMode(1);
        cam.start();
    }
    gCam[n].Reconnecting = false;  // on line until the stream says otherwise
    m_picturesCame[n] = false;

    PanelLed(ConnectedLed(n), true);
    AddEvent(n, gLangEvent[0]);
    gCam[n].Enable = true;
    RefreshStatus();
    SetCamDelay();
}

void frmMain::CamStopSteps(int n)
{
    CamInfo& rec = gCam[n];
    if (rec.Recording)
        StopRecord(n);

    IClientWindow* window = gWinOpen[n] ? m_windows.Client(n) : nullptr;
    if (rec.Protocol == kProtocolViewer) {
        WisViewer1(n).audioOff();
        WisViewer1(n).stop();
        if (window)
            window->RepaintPicture();
    } else if (rec.Protocol == kProtocolWebStream) {
        Cam(n).setStreamMode(0);
        Cam(n).applyStreamMode();
        if (window)
            window->RepaintPicture();
    } else {
        Cam(n).stop();
        if (window) {
            window->RepaintPicture();
            window->SetColorCtlVisible(false);
            window->ShowColorCtl_Fun();
        }
    }
    gAudioOn[n - 1] = false;
    rec.Reconnecting = false;
    if (gCombineMode == 1) {
        if (ICombineWindow* combine = m_windows.CombineWindow())
            combine->RepaintCell(n);
    }
    PanelLed(ConnectedLed(n), false);
    AddEvent(n, gLangEvent[1]);
    rec.Enable = false;
    // A stopped slot waits for its camera no more.
    m_maintenanceHold[n].reset();
    RefreshStatus();
    SetCamDelay();
}
