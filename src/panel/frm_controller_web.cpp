// The camera's web pages for the current slot: the recording ends first, and
// what the operator posted on the camera's settings page (address, account,
// name, location) goes into the slot, onto its camera object and into main.ini
// before the slot's stream starts again; then the slot records as it did
// before once its camera answers (frmMain::ResumeAfterMaintenance).
#include "panel/frm_controller.h"

#include "engine/frm_main.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/window_registry.h"
#include "panel/panel_engine.h"
#include "platform/image_server/image_server.h"
#include "platform/log.h"
#include "platform/ui_services.h"
#include "windows/dialog_base.h"
#include "windows/panel_windows.h"

#include <QFile>

#include <optional>

namespace {

// The pause before the stream starts again, after a change and without one.
constexpr int kRestartAfterChangeMs = 300;
constexpr int kRestartUnchangedMs = 400;
constexpr int kWebPort = 80;

}  // namespace

void frmController::WebSetting()
{
    m_procedures.Start(WebSettingSteps(), QStringLiteral("WebSetting"));
}

namespace {

// Held from the question until the slot runs and records again. A procedure
// cancelled meanwhile by the panel's going (not the program's end) still
// gives the slot its stream and its recording mode back; at the program's end
// the slot keeps its mode in main.ini, as before the pages.
class SlotResume {
public:
    SlotResume(IPanelEngine& engine, int slot, const RecordingHold& hold)
        : m_engine(engine), m_slot(slot), m_hold(hold)
    {
    }
    ~SlotResume()
    {
        if (!m_pending)
            return;
        // The mode first: an engine that is ending saves it as it was.
        gCam[static_cast<size_t>(m_slot)].RecordMode = m_hold.mode;
        // Never brings an engine back that has gone (the program ends).
        if (windows().ProgramEndRequested() || !windows().IsLoaded(kEngineWindowName))
            return;
        try {
            if (m_start)
                m_engine.CamStart(m_slot);
            m_engine.ResumeAfterMaintenance(m_slot, m_hold);
        } catch (...) {
            LogCaught(lcWindows(), "WebSetting, the slot given back");
        }
    }
    SlotResume(const SlotResume&) = delete;
    SlotResume& operator=(const SlotResume&) = delete;
    void StartStream(bool start) { m_start = start; }
    void Done() { m_pending = false; }

private:
    IPanelEngine& m_engine;
    int m_slot;
    RecordingHold m_hold;
    bool m_start = false;
    bool m_pending = true;
};

// What the slot does that the pages would stop, as the question says it.
QString WebQuestionText(int c, const CamInfo& cam)
{
    const QString camera = frmMain::CameraLabel(c);
    if (cam.Recording && cam.RecordMode != kRecordSchedule && cam.RecordMode != kRecordMotion)
        return WithCamera(gLangWebQuestion[kWebQuestionRecording], camera);
    if (cam.RecordMode == kRecordMotion)
        return WithCamera(gLangWebQuestion[kWebQuestionMotion], camera);
    return WithCamera(gLangWebQuestion[kWebQuestionSchedule], camera);
}

}  // namespace

Task<void> frmController::WebSettingSteps()
{
    if (!gCamCfgOpen || gScanMode || !Assigned())
        co_return;
    // Other commands wait for this one; the slot buttons still act.
    const ReentryGuard::Hold commandBusy(m_commandBusy);
    const int c = gCurCam;
    CamInfo& cam = gCam[static_cast<size_t>(c)];
    // A slot armed for motion or a schedule is asked about as one that records:
    // its recording would stop while the pages are open.
    if (cam.Recording || cam.RecordMode != kRecordNone) {
        const MsgResult answer = co_await ui().Ask(WebQuestionText(c, cam), MsgButtons::OKCancel,
                                                   MsgIcon::None, gAppTitle, this);
        // The question waits for nobody else: the slot may be gone by the answer.
        if (answer == MsgResult::Cancel || !cam.Assign || gScanMode)
            co_return;
    }
    const bool wasRunning = cam.Enable;
    const RecordingHold hold = HoldRecording(cam);
    IPanelEngine& engine = PanelEngine();
    SlotResume resume(engine, c, hold);
    EndRecordMode(c, cam);

    auto* web = windows().Get<IWebDialog>(kWebWindowName);
    if (!web) {
        // The window could not be made (the operator was told why): Web is
        // greyed from now on, with its tip.
        m_webWindowFailed = true;
        ApplyAvailability();
        co_return;  // the slot is given back as it was
    }
    // The pages stay loaded through the pause: what they posted last is still
    // on its way to the camera.
    struct Unloader {
        ~Unloader() { windows().Unload(kWebWindowName); }
    } unloadAtEnd;
    web->m_bRun = wasRunning;
    web->m_sOldIPAddress = cam.IPAddress;
    // Only this procedure waits while the pages are open: the panel, the
    // cameras and the program's end go on.
    co_await DialogBase::ShowUntilHidden(dynamic_cast<QDialog*>(web), nullptr);
    web = windows().IfLoaded<IWebDialog>(kWebWindowName);
    if (!web || !gCam[static_cast<size_t>(c)].Assign)
        co_return;  // the window or the slot went meanwhile: the slot is given back
    // The pause before the stream starts again; none when it stays stopped.
    std::optional<int> restartPauseMs;
    if (!web->m_bCancel)
        restartPauseMs = TakeWebPages(*web, c);
    if (restartPauseMs && wasRunning) {
        resume.StartStream(true);
        co_await ui().Delay(*restartPauseMs);
        if (!windows().IsLoaded(kEngineWindowName))
            co_return;  // the engine went meanwhile: nothing to start
        resume.StartStream(false);
        engine.CamStart(c);
    }
    // The recording mode the slot had before the pages, once its camera
    // answers; an engine that is ending saves it as it was.
    resume.Done();
    gCam[static_cast<size_t>(c)].RecordMode = hold.mode;
    engine.ResumeAfterMaintenance(c, hold);
    gExtInfo[static_cast<size_t>(c - 1)] = false;
    // The click's own refresh and save came when the procedure first waited.
    RefreshPanelText();
    SaveSettingsOrWarn(SaveRequest::Program);
    CommonTail();
}

int frmController::TakeWebPages(const IWebDialog& web, int c)
{
    CamInfo& cam = gCam[static_cast<size_t>(c)];
    // An account left empty on the page is no account: the slot keeps the
    // log-in it reaches the camera with.
    const bool accountPosted = !web.m_sUserName.isEmpty() || !web.m_sPassword.isEmpty();
    const QString userName = accountPosted ? web.m_sUserName : cam.UserName;
    const QString password = accountPosted ? web.m_sPassword : cam.Password;
    const bool changed =
        web.m_sIPAddress != cam.IPAddress || userName != cam.UserName || password != cam.Password;
    // The name and the location count only when the settings page itself was posted.
    const QString oldPicture = frmMain::MailPictureFile(c);
    const bool described =
        web.m_bSettingsPosted
        && (web.m_sServerName != cam.ServerName || web.m_sServerLocation != cam.ServerLocation);
    if (web.m_bSettingsPosted) {
        cam.ServerName = web.m_sServerName;
        cam.ServerLocation = web.m_sServerLocation;
    }
    if (changed) {
        // The camera keeps its address on the second port the slot uses,
        // and an empty posted address is no address.
        const bool secondPort =
            web.m_lSecond_Port != 0
            && (cam.Port == web.m_lImage_Second || cam.Port == web.m_lWeb_Second);
        if (web.m_lIPAssign == 1 && !secondPort && !web.m_sIPAddress.isEmpty())
            cam.IPAddress = web.m_sIPAddress;
        cam.UserName = userName;
        cam.Password = password;
        ImageServer1().setIPAddress(cam.IPAddress);
        ImageServer1().setPort(kWebPort);
    }
    if (changed || described) {
        // The camera object takes the new address, account and name (the
        // motion picture is named after the camera), and main.ini keeps them.
        PanelEngine().PutSettingToCam(c);
        if (frmMain::MailPictureFile(c) != oldPicture)
            QFile::remove(oldPicture);  // the picture under the old name is not sent again
    }
    return changed ? kRestartAfterChangeMs : kRestartUnchangedMs;
}
