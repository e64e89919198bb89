// What the engine does with its camera objects' events: the status codes of
// the image servers and the file splits of the viewers.
//
// Every event is handled on the GUI thread, one at a time: an event of a slot
// that arrives while a procedure of that slot waits (a stream start, a
// recording start) is handled when that procedure has ended.
#include "engine/frm_main.h"

#include "foundation/guard.h"
#include "platform/audio/audio_player.h"
#include "platform/image_server/image_server.h"
#include "platform/log.h"
#include "platform/ui_services.h"
#include "platform/video_viewer/wis_viewer.h"

#include <QFile>
#include <QTimer>

void frmMain::ConnectCameraEvents()
{
    for (int n = 1; n <= kSlotCount; ++n) {
        connect(m_cam[n].get(), &ImageServer::Notify, this, [this, n](NotifyCode code) {
            Dispatch(n, [this, n, code] { Cam_Notify(n, code); });
        });
        // A protocol-3 slot's stream state comes from its viewer, in the same codes.
        connect(m_viewer[n].get(), &WisViewer::Notify, this, [this, n](NotifyCode code) {
            Dispatch(n, [this, n, code] { Cam_Notify(n, code); });
        });
        connect(m_viewer[n].get(), &WisViewer::RecordSplit, this,
                [this, n] { Dispatch(n, [this, n] { WisViewer1_RecordSplit(n); }); });
        // A protocol-3 recording that ends by itself is handled as the image server's code 11.
        connect(m_viewer[n].get(), &WisViewer::RecordFailed, this,
                [this, n] { Dispatch(n, [this, n] { Cam_Notify(n, NotifyCode::RecordFailed); }); });
        // The sound output of a protocol-4 slot comes from its image server,
        // of a protocol-3 slot from its viewer.
        connect(m_cam[n].get(), &ImageServer::SoundOutput, this, [this, n](int output) {
            Dispatch(n, [this, n, output] { Cam_SoundOutput(n, output); });
        });
        connect(m_viewer[n].get(), &WisViewer::SoundOutput, this, [this, n](int output) {
            Dispatch(n, [this, n, output] { Cam_SoundOutput(n, output); });
        });
    }
}

void frmMain::Dispatch(int n, std::function<void()> handler)
{
    m_slotEvents[n].RunOrDefer([this, handler = std::move(handler)] {
        if (m_unloaded)
            return;
        try {
            handler();
        } catch (...) {
            // One camera event that fails leaves the ones after it to run.
            LogCaught(lcEngine(), "frmMain::Dispatch, a camera event");
        }
    });
}

void frmMain::Cam_SoundOutput(int n, int output)
{
    const auto state = static_cast<AudioPlayer::Output>(output);
    const bool lost = state == AudioPlayer::Output::Lost;
    if ((!lost && state != AudioPlayer::Output::NoOutput) || !ValidSlot(n) || !gAudioOn[n - 1])
        return;
    Guard(ErrorReport::Quiet, QStringLiteral("Cam_SoundOutput"), [&] {
        // The sound goes off as the button's Off switches it: the button never
        // stays on without sound, and the next press tries the server again.
        gAudioOn[n - 1] = false;
        const CamInfo& cam = gCam[n];
        if (cam.Protocol == kProtocolWebStream) {
            m_cam[n]->setStreamMode(1);
            m_cam[n]->applyStreamMode();
        } else if (cam.Protocol == kProtocolViewer) {
            m_viewer[n]->audioOff();
        }
        if (gWinOpen[n]) {
            if (IClientWindow* window = m_windows.Client(n))
                window->RecordGrayBTN();
        }
        if (gWinOpen[kWinOpenCombine] && gCurCam == n) {
            if (ICombineWindow* combine = m_windows.CombineWindow())
                combine->RecordGrayBTN(n);
        }
        // Lost while it played or missing at a press: the same box, naming
        // the camera; a loss is also logged in the camera's list.
        if (lost)
            AddEvent(n, gLangSoundLost);
        CameraBox(QString(gLangNoSoundOutput).replace(QLatin1String("%1"), CameraLabel(n)));
    });
}

void frmMain::Cam_Notify(int n, NotifyCode code)
{
    if (Refused(n))
        return;
    // A failure ends the handler quietly; what was done stays done.
    Guard(ErrorReport::Quiet, QStringLiteral("Cam_Notify"), [&] { CamNotifySteps(n, code); });
}

void frmMain::CamNotifySteps(int n, NotifyCode code)
{
    CamInfo& cam = gCam[n];
    switch (code) {
    case NotifyCode::RecordEnded:
        // The control ended the recording itself: the LED and the buttons
        // follow, as after a stop.
        cam.Recording = false;
        ShowRecordingEnded(n);
        SetCamDelay();
        RefreshStatus();
        break;
    case NotifyCode::Connecting:
        AddEvent(n, gLangEvent[kEventConnecting]);
        break;
    case NotifyCode::Connected:
        // A stream restarted for a colour change is logged as any other: its
        // "Connecting" line is followed by "Connected" once pictures come.
        gStreamRestarted[n - 1] = false;
        AddEvent(n, gLangEvent[kEventConnected]);
        cam.Reconnecting = false;
        m_picturesCame[n] = true;
        if (IPanelWindow* panel = OpenPanel()) {
            panel->RefreshPanelText();
            panel->LedControl(ConnectedLed(n), true);
        }
        RefreshStatus();
        // A slot that waited for its camera after a maintenance takes up its mode.
        CameraBack(n);
        break;
    case NotifyCode::ConnectFailed:
        if (WaitsForCamera(n) && cam.Enable) {
            // The stream gave up, the slot does not: it is away and tried again.
            AddEvent(n, gLangEvent[kEventConnectFailed]);
            CameraAway(n);
            m_procedures.Start(RetryAwayStream(n), QStringLiteral("RetryAwayStream"));
            break;
        }
        [[fallthrough]];
    case NotifyCode::LoginRefused:
        // The camera cannot be reached, or refuses the log-in: the slot stops.
        AddEvent(n, gLangEvent[code == NotifyCode::ConnectFailed ? kEventConnectFailed
                                                                 : kEventLoginRefused]);
        StopRecord(n);
        CamStop(n);
        RefreshPanel();
        RefreshStatus();
        break;
    case NotifyCode::Motion:
        MotionSteps(n);
        break;
    case NotifyCode::RecordFailed:
        if (cam.Recording) {
            cam.Recording = false;  // one line for the stop, with its cause
            StorageStopped(n, kEventRecordFailed, WhyRecordingStopped(n));
        } else {
            AddEvent(n, gLangEvent[kEventRecordFailed]);
        }
        StopRecord(n);
        RefreshPanel();
        RefreshStatus();
        break;
    case NotifyCode::RecordSplitSize:
    case NotifyCode::RecordSplitTime:
        if (!cam.Recording) {
            // A split reported after the recording was stopped: the kept
            // pictures are dropped, the recording is not started again.
            Cam(n).recordStop();
            break;
        }
        RecordOnAfterSplit(n, [&] { Cam(n).recordStart(); });
        break;
    case NotifyCode::ConnectionLost:
        // A camera that never sent a picture since the start was not lost: it
        // cannot be reached (yet).
        StreamDown(n, m_picturesCame[n] ? kEventConnectionLost : kEventConnectFailed);
        break;
    case NotifyCode::FrameDropped:
        AddEvent(n, gLangEvent[kEventFrameDropped]);
        break;
    case NotifyCode::MailSent: {
        AddEvent(n, gLangEvent[kEventMailSent]);
        const QString picture = MailPictureFile(n);
        if (QFile::exists(picture))
            QFile::remove(picture);
        MailProblem(n, QString());
        break;
    }
    case NotifyCode::MailFailed:
        MailProblem(n, gLangEvent[kEventMailFailed]);
        break;
    case NotifyCode::MailServerUnreachable:
        MailProblem(n, gLangEvent[kEventMailServerUnreachable]);
        break;
    case NotifyCode::MailCertificateUntrusted:
        MailProblem(n, LangMailCause(MailCause::CertificateUntrusted));
        break;
    case NotifyCode::MailNoAnswer:
        MailProblem(n, LangMailCause(MailCause::NoAnswer));
        break;
    case NotifyCode::MailRecipientRefused:
        MailProblem(n, LangMailCause(MailCause::RecipientRefused));
        break;
    case NotifyCode::MailLoginRefused:
        MailProblem(n, LangMailCause(MailCause::LoginRefused));
        break;
    case NotifyCode::MailLoginNeedsTls:
        MailProblem(n, LangMailCause(MailCause::LoginNeedsTls));
        break;
    case NotifyCode::Reconnected:
        if (!cam.Enable)
            cam.Enable = true;
        break;
    case NotifyCode::PanTiltFailed: {
        IPanelWindow* panel = OpenPanel();
        if (!panel)
            break;
        panel->ChkBtnStatus(QString());
        panel->StopBtnHold();
        // Refusals while the box is up add none: the same box is not shown twice.
        CameraBox(CameraLabel(n) + QStringLiteral(": ") + gLangEvent[kEventConnectFailed]);
        break;
    }
    case NotifyCode::StreamStalled:
        StreamDown(n, kEventStreamStalled);
        break;
    default:
        break;  // codes without a reaction
    }
}

void frmMain::MailProblem(int n, const QString& text)
{
    // A failure is logged with its cause, one line per mail; the panel's free
    // line keeps it until a mail goes out.
    if (!text.isEmpty())
        AddEvent(n, text);
    QString& shown = gMailProblem[static_cast<size_t>(n - 1)];
    if (shown == text)
        return;
    shown = text;
    RefreshPanel();
}

void frmMain::StreamDown(int n, int eventText)
{
    CamInfo& cam = gCam[n];
    // A slot that waits for its camera after a maintenance is away now.
    if (cam.Enable)
        CameraAway(n);
    // A stopped slot stays off line; a slot already down logs its loss once.
    if (!cam.Enable || cam.Reconnecting)
        return;
    cam.Reconnecting = true;
    AddEvent(n, gLangEvent[static_cast<size_t>(eventText)]);
    PanelLed(ConnectedLed(n), false, PanelText::Refresh);
    RefreshStatus();
}

void frmMain::CameraBox(const QString& text)
{
    if (m_unloaded)
        return;
    Guard(ErrorReport::Quiet, QStringLiteral("CameraBox"),
          [&] { ui().ShowBox(text, MsgIcon::Warning, gAppTitle); });
}
