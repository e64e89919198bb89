// Camera slots: selecting one, filling it from the search dialog, assigning
// another camera, erasing it, and connecting or disconnecting its stream.
#include "panel/frm_controller.h"

#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/globals.h"
#include "foundation/guard.h"
#include "panel/panel_engine.h"
#include "platform/awaitables.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/skin/skin_form.h"
#include "platform/toolbar/tool_bar.h"
#include "platform/ui_services.h"
#include "windows/camera_identity.h"
#include "windows/panel_windows.h"

#include <QDebug>
#include <exception>

namespace {

// Looked up with IfLoaded rather than Get, so callers test for null and skip the combine window's
// updates when none is found.
IPanelCombineWindow* CombineWindow()
{
    return windows().IfLoaded<IPanelCombineWindow>(kCombineWindowName);
}

}  // namespace

// Shows the search dialog modally and returns true only when it was confirmed. Afterwards, browse
// points at the dialog as still loaded, or is null, so callers read its fields only on true.
// Callers unload the dialog themselves.
bool frmController::RunBrowseDialog(IBrowseDialog*& browse)
{
    // A null result means the dialog could not be had; false is returned and nothing is shown.
    browse = windows().Get<IBrowseDialog>(kBrowseWindowName);
    if (!browse)
        return false;
    // Cleared before showing, so a cancel left from an earlier run does not count as this run's
    // answer.
    browse->m_bCancel = false;
    browse->ShowModal(this);
    // The dialog may have been unloaded meanwhile (the program is ending).
    browse = windows().IfLoaded<IBrowseDialog>(kBrowseWindowName);
    return browse && !browse->m_bCancel;
}

// Makes slot cam current. An assigned slot gets the hover look. An empty slot opens the search
// dialog and, when confirmed, is filled, configured and started. Either way the client window is
// shown and the panel refreshed. Nothing happens in scan mode or outside 1..kSlotCount.
void frmController::SelectCam(int cam)
{
    if (gScanMode || cam < 1 || cam > kSlotCount)
        return;
    if (gWinOpen[kWinOpenCombine]) {
        if (IPanelCombineWindow* combine = CombineWindow()) {
            combine->RefrushShowClrCtl(cam);
            combine->RefrushListCtl(cam);
            combine->PutActiveBorder(cam);
        }
    }
    // tmrBtnHold stops only when the selection moves to another slot; selecting the same slot
    // again leaves it running.
    if (cam != gCurCam)
        tmrBtnHold.stop();
    gCurCam = cam;
    RefreshPanelText();
    RefrushCamCfgBtn();

    // gCam is indexed by the slot number itself, so slot 3 reads gCam[3].
    if (gCam[static_cast<size_t>(cam)].Assign) {
        ShowBtnBitmap(cam + kRowCamBase, kCellHover);
    } else {
        IBrowseDialog* browse = nullptr;
        if (RunBrowseDialog(browse)) {
            GetCamFromBrowse(cam, *browse);
            // Settings go onto the camera object before CamStart, so the stream opens with the
            // address and account just copied from the dialog.
            if (frmMain* engine = Engine()) {
                engine->PutSettingToCam(cam);
                engine->CamStart(cam);
            }
            RefreshPanelText();
        }
        // Unloaded whether the dialog was confirmed or cancelled, because RunBrowseDialog leaves
        // it loaded.
        windows().Unload(kBrowseWindowName);
        ShowBtnBitmap(cam + kRowCamBase, kCellNormal);
    }
    ShowClient(cam);
    RefreshPanelText();
    RefrushCamCfgBtn();
    RefreshPTPanel();
}

// Raises slot n's client window when in separate-window mode (gCombineMode 0) and the slot is
// assigned. Makes n current, then refreshes the window's status bar when it is open and no scan
// runs.
void frmController::ShowClient(int n)
{
    if (n < 1 || n > kSlotCount)
        return;
    const QString name = ClientWindowName(n);
    if (gCombineMode == 0 && gCam[static_cast<size_t>(n)].Assign) {
        QObject* loaded = windows().Get(name);
        if (auto* window = qobject_cast<QWidget*>(loaded)) {
            // A hidden window is shown through IClientWindow::ShowModeless when the object
            // implements it, else with plain show(). A visible one is restored from minimized,
            // raised and activated.
            if (!window->isVisible()) {
                if (auto* client = dynamic_cast<IClientWindow*>(loaded))
                    client->ShowModeless();
                else
                    window->show();
            } else {
                if (window->isMinimized())
                    window->showNormal();
                window->raise();
                window->activateWindow();
            }
        }
    }
    // gCurCam is set even when no window was shown, e.g. in combine mode or for an empty slot.
    gCurCam = n;
    if (!gScanMode && gWinOpen[static_cast<size_t>(n)] && gCam[static_cast<size_t>(n)].Assign) {
        if (auto* client = windows().IfLoaded<IClientWindow>(name))
            client->RefrushStatusBar();
    }
}

// Copies the connection and identity fields from the dialog into the slot. It resets recording,
// motion, mail and schedule settings to fixed defaults, so the new camera inherits none of the
// previous one's choices.
void frmController::GetCamFromBrowse(int slot, const IBrowseDialog& browse)
{
    if (slot < 1 || slot > kSlotCount)
        return;
    CamInfo& cam = gCam[static_cast<size_t>(slot)];
    // These per-slot arrays are zero-based, unlike gCam: slot 1 uses index 0, and slot kSlotCount
    // uses kSlotCount-1.
    gStreamRestarted[static_cast<size_t>(slot - 1)] = false;
    gStorageStopped[static_cast<size_t>(slot - 1)] = false;
    gRecordingLost[static_cast<size_t>(slot - 1)] = false;
    cam.Assign = true;
    cam.AdminVerified = false;
    cam.Recording = false;
    cam.IPAddress = browse.m_sIPAddress;
    cam.MacAddress = browse.m_sMACAddress;
    cam.Port = browse.m_lPort;
    cam.IsLocalCamera = browse.m_bLocalCamera;
    cam.Protocol = browse.m_lProtocol;
    cam.ServerName = browse.m_sServerName;
    cam.ServerModel = browse.m_sServerModel;
    cam.FWVersion = browse.m_sFWVersion;
    cam.HWVersion = browse.m_sHWVersion;
    cam.ROMVersion = browse.m_sROMVersion;
    cam.UserName = browse.m_sUserame;
    cam.Password = browse.m_sPassword;
    cam.RecordType = 1;
    cam.Enable = true;
    cam.RotateAngle = 0;
    cam.RecordMode = kRecordNone;
    // Motion timing starts from now rather than from whatever the previous camera last recorded.
    cam.LastMotionTime = ui().Now();
    cam.MotionFlag = false;
    cam.ServerLocation = browse.m_sLocation;
    cam.PT = browse.m_bPT;
    cam.MailIntervalTime = 5;
    cam.MailServer.clear();
    cam.MailFrom.clear();
    cam.MailTo.clear();
    cam.MailSubject.clear();
    cam.MailUserName.clear();
    cam.MailPassword.clear();
    cam.Sensitivity = 5;
    cam.Alarm = 0;
    cam.SendEmail = 0;
    cam.Trig1 = 0;
    cam.Trig2 = 0;
    cam.ScheduleCount = 0;
    cam.CurSchedule = 0;
    // Schedule entries are indexed 1..kScheduleCount like slots. Every entry ends unchecked, in
    // mode 1, with empty dates and times.
    for (int k = 1; k <= kScheduleCount; ++k) {
        ScheduleInfo& s = cam.Schedule[static_cast<size_t>(k)];
        s.CHECK = false;
        s.MODE = 1;
        s.WeekOption = 0;
        s.TimeStart.clear();
        s.TimeStop.clear();
        s.DateStart.clear();
        s.DateStop.clear();
        s.Started = false;
        s.Stopped = false;
    }
    // The active border is redrawn only when the filled slot is the current one and the combine
    // window is open.
    if (slot == gCurCam && gWinOpen[kWinOpenCombine]) {
        if (IPanelCombineWindow* combine = CombineWindow())
            combine->PutActiveBorder(slot);
    }
}

// Puts another camera into the current slot. The search dialog asks for it, the slot's stream is
// stopped, and the rest runs as the AssignCamWhenStopped procedure. Returns at once while the
// dialog is loaded.
void frmController::AssignCam()
{
    // An assignment that waits for its slot's stream keeps the search dialog
    // loaded: a second one is refused meanwhile.
    if (windows().IsLoaded(kBrowseWindowName))
        return;
    // The slot is captured now, so the assignment stays on it even if the selection changes while
    // the procedure waits.
    const int cam = gCurCam;
    IBrowseDialog* browse = nullptr;
    if (!RunBrowseDialog(browse)) {
        // No procedure is started on this path, so the dialog is unloaded here.
        windows().Unload(kBrowseWindowName);
        return;
    }
    // Without an engine, nothing is stopped; the procedure then finds no engine and ends without
    // filling the slot.
    if (frmMain* engine = Engine())
        engine->CamStop(cam);
    // The stop is normally done at once. One asked for while a start of the
    // slot waits for its old stream is done when that start ends: the
    // assignment goes on then, and the search dialog stays loaded until.
    m_procedures.Start(AssignCamWhenStopped(cam), QStringLiteral("AssignCam"));
}

// Waits, suspended, while the engine reports the slot's stream as settling, checking again after
// each slotStreamSettled signal. When the slot is no longer enabled, it fills the slot from the
// dialog, applies the settings, starts the stream and shows the client window fitted.
Task<void> frmController::AssignCamWhenStopped(int cam)
{
    // The search dialog goes when the assignment ends or is cancelled.
    struct UnloadBrowse {
        // The destructor runs on every exit, including co_return and cancellation, so the dialog
        // is unloaded exactly once. Copies are deleted so no second object unloads it.
        UnloadBrowse() = default;
        UnloadBrowse(const UnloadBrowse&) = delete;
        UnloadBrowse& operator=(const UnloadBrowse&) = delete;
        ~UnloadBrowse() { windows().Unload(kBrowseWindowName); }
    } unloadBrowse;
    // The QPointer turns null if frmMain is destroyed while suspended, so every use after a wait
    // checks it.
    const QPointer<frmMain> engine = Engine();
    while (engine && engine->StreamSettling(cam)) {
        SignalFrom settled(engine.data(), &frmMain::slotStreamSettled);
        co_await settled;
    }
    if (gCam[static_cast<size_t>(cam)].Enable) {
        // The stop failed, or a start asked for meanwhile won.
        ui().ShowBox(m_textNotStopped, MsgIcon::Warning, gAppTitle);
        co_return;
    }
    // Fetched again because the dialog may have been unloaded during the wait.
    const auto* browse = windows().IfLoaded<IBrowseDialog>(kBrowseWindowName);
    if (!engine || !browse)
        co_return;
    GetCamFromBrowse(cam, *browse);
    engine->PutSettingToCam(cam);
    engine->CamStart(cam);
    ShowClient(cam);
    if (gWinOpen[static_cast<size_t>(cam)]) {
        QObject* window = windows().IfLoaded(ClientWindowName(cam));
        // A window without the toolbar or without the ID_FitWindow tool skips the state change.
        if (auto* toolbar = window ? window->findChild<ActiveToolBar*>() : nullptr) {
            if (Tool* fit = toolbar->Tools(QStringLiteral("ID_FitWindow")))
                fit->setState(1);
        }
        // The new camera's picture starts fitted to the window.
        if (auto* client = dynamic_cast<IClientWindow*>(window))
            client->Form_Resize();
    }
    RefreshPTPanel();
    RefreshPanelText();
}

// Empties the current slot. It stops the stream and any recording, clears identity and account,
// restores connection defaults, closes the client window and updates the panel.
void frmController::EraseCam()
{
    const int cam = gCurCam;
    if (cam < 1 || cam > kSlotCount)
        return;
    CamInfo& rec = gCam[static_cast<size_t>(cam)];
    if (frmMain* engine = Engine()) {
        // The stream stops before the recording; StopRecord runs only when the slot's Recording
        // flag is set.
        engine->CamStop(cam);
        if (rec.Recording)
            engine->StopRecord(cam);
    }
    // WebSettingSteps returns at once while gCamCfgOpen is false.
    gCamCfgOpen = false;
    rec.Enable = false;
    rec.Assign = false;
    rec.UserName.clear();
    rec.Password.clear();
    rec.IPAddress.clear();
    rec.MacAddress = QStringLiteral("0.0.0.0.0.0");
    // The same port-for-kProtocolServer pairing that ImageServer1_EndCheckIP enforces.
    rec.Port = kDefaultCamPort;
    rec.Protocol = kProtocolServer;
    rec.IsLocalCamera = true;
    rec.FWVersion.clear();
    rec.HWVersion.clear();
    rec.ROMVersion.clear();
    rec.ServerName.clear();
    rec.ServerLocation.clear();
    rec.ServerModel.clear();
    rec.Recording = false;
    rec.RecordType = 1;
    rec.PT = false;
    // An empty slot has no recording mode and lists no schedule, so none of
    // them is restored into the next camera put there.
    rec.RecordMode = kRecordNone;
    rec.ScheduleCount = 0;
    RefreshPTPanel();
    // The client window is unloaded only when gWinOpen marks it open.
    if (gWinOpen[static_cast<size_t>(cam)])
        windows().Unload(ClientWindowName(cam));
    RefreshPanelText();
    if (gWinOpen[kWinOpenCombine] && cam == gCurCam) {
        if (IPanelCombineWindow* combine = CombineWindow())
            combine->PutActiveBorder(cam);
    }
}

// Sets the skin element named in gViewBtn[10] to its fourth picture, BtnStr[3]. Nothing happens
// for a null window, a window without a SkinForm child, or an empty button name.
void frmController::ResetAudioButton(QWidget* window)
{
    auto* skin = window ? window->findChild<SkinForm*>() : nullptr;
    const BtnInfo& audio = gViewBtn[10];
    if (!skin || audio.BtnName.isEmpty())
        return;
    SkinElement& el = skin->GetElement(audio.BtnName);
    el.setStatePicture(audio.BtnStr[3]);
}

// Toggles the slot's stream. An enabled slot is stopped, with its recording mode cleared and
// motion disarmed; a disabled one is started. gStreamRestarted is cleared either way.
void frmController::Connect_Fun(int slot)
{
    if (slot < 1 || slot > kSlotCount)
        return;
    CamInfo& cam = gCam[static_cast<size_t>(slot)];
    frmMain* engine = Engine();
    if (cam.Enable) {
        ShowBtnBitmap(kRowConnect, kCellHover);
        // The mode is cleared before the stop, so the stop does not see an armed mode.
        cam.RecordMode = kRecordNone;
        PanelEngine().Stop_MotionStart(slot);
        if (engine)
            engine->CamStop(slot);
        // The stop redraws the recording buttons only when a recording ran; an
        // armed schedule or motion mode ended here without one.
        RefreshRecordLooks(slot);
        // Audio buttons are reset only for the viewer and web-stream protocols: in the client
        // window when it is open, and in the combine window in combine mode 1.
        if (cam.Protocol == kProtocolViewer || cam.Protocol == kProtocolWebStream) {
            if (gWinOpen[static_cast<size_t>(slot)])
                ResetAudioButton(windows().IfLoaded<QWidget>(ClientWindowName(slot)));
            if (gWinOpen[kWinOpenCombine] && gCombineMode == 1)
                ResetAudioButton(windows().IfLoaded<QWidget>(kCombineWindowName));
        }
    } else {
        ShowBtnBitmap(kRowConnect, kCellDown);
        if (engine)
            engine->CamStart(slot);
    }
    gStreamRestarted[static_cast<size_t>(slot - 1)] = false;
}

// Handles the end of an IP check. A failed status shows gLangCtrlMsg[0]. Success copies the
// camera's identity from ImageServer1 into the current slot, fixes the port by protocol, then puts
// the settings and starts the stream. Guard reports exceptions quietly.
void frmController::ImageServer1_EndCheckIP(int status)
{
    Guard(ErrorReport::Quiet, QStringLiteral("ImageServer1_EndCheckIP"), [&] {
        if (!ImageServer::IsTrue(status)) {
            ui().MsgBox(gLangCtrlMsg[0], MsgButtons::OK, MsgIcon::None, gAppTitle);
            return;
        }
        const int c = gCurCam;
        if (c < 1 || c > kSlotCount)
            return;
        CamInfo& cam = gCam[static_cast<size_t>(c)];
        // The port rule comes after the identity, so it overrides the identity's port. A
        // kProtocolServer80 slot ends on port 80; other protocols keep the identity's port.
        TakeCameraIdentity(cam, ImageServer1());
        // The panel's rule: the two image-server protocols have their fixed ports.
        if (cam.Protocol == kProtocolServer)
            cam.Port = kDefaultCamPort;
        else if (cam.Protocol == kProtocolServer80)
            cam.Port = 80;
        if (frmMain* engine = Engine()) {
            engine->PutSettingToCam(c);
            engine->CamStart(c);
        }
    });
}
