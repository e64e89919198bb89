#include "discovery/frm_update_fw.h"

#include "discovery/discovery_windows.h"
#include "discovery/frm_check_password.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/guard.h"
#include "foundation/language_variant.h"
#include "platform/image_server/admin_account.h"
#include "platform/image_server/image_server.h"
#include "platform/tftp/tftp.h"
#include "windows/camera_identity.h"
#include "windows/panel_windows.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace {
constexpr int kRestartWaitMs = 50000;
const QString kTempFileName = QStringLiteral("TempFW.BIN");
const QString kFilter = QStringLiteral("Firmware (*.bin *.BIN)|*.bin;*.BIN|Any File (*)|*");

int gWatchdogMs = frmTFTPProgress::kWatchdogMs;
int gWaitMs = kRestartWaitMs;
int gTickMs = frmProgress::kTickMs;

// The nearest whole number, halves to even.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

frmMain* Engine() { return windows().Get<frmMain>(kEngineWindowName); }
}  // namespace

// ================================================================ frmUpdateFW

frmUpdateFW::frmUpdateFW(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Update Firmware"));
    setFixedSize(440, 166);
    // Which camera the firmware goes to: the current slot's, named at load.
    lblCamera = new QLabel(this);
    lblCamera->setObjectName(QStringLiteral("lblCamera"));
    lblCamera->setGeometry(12, 6, 420, 22);
    QFont bold = lblCamera->font();
    bold.setBold(true);
    lblCamera->setFont(bold);
    lblCamera->setTextFormat(Qt::PlainText);
    frameUpdateFirmware = new QGroupBox(QStringLiteral("Update Firmware"), this);
    frameUpdateFirmware->setObjectName(QStringLiteral("frameUpdateFirmware"));
    frameUpdateFirmware->setGeometry(8, 34, 424, 82);
    lblFirmwarePath = new QLabel(QStringLiteral("File Path:"), frameUpdateFirmware);
    lblFirmwarePath->setObjectName(QStringLiteral("lblFirmwarePath"));
    lblFirmwarePath->setGeometry(12, 30, 80, 22);
    txtFirmwareFileName = new QLineEdit(frameUpdateFirmware);
    txtFirmwareFileName->setGeometry(92, 28, 226, 24);
    lblFirmwarePath->setBuddy(txtFirmwareFileName);
    cmdBrowse = new QPushButton(QStringLiteral("&Browse..."), frameUpdateFirmware);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    cmdBrowse->setGeometry(324, 26, 90, 28);
    cmdUpdateFirmware = new QPushButton(QStringLiteral("&Update"), this);
    cmdUpdateFirmware->setObjectName(QStringLiteral("cmdUpdateFirmware"));
    cmdUpdateFirmware->setGeometry(240, 126, 92, 28);
    cmdUpdateFirmware->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(340, 126, 92, 28);

    connect(cmdBrowse, &QPushButton::clicked, this,
            [this] { Guard("cmdBrowse_Click", [this] { cmdBrowse_Click(); }); });
    connect(cmdUpdateFirmware, &QPushButton::clicked, this,
            [this] { Guard("cmdUpdateFirmware_Click", [this] { cmdUpdateFirmware_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { Guard("cmdCancel_Click", [this] { cmdCancel_Click(); }); });
}

frmUpdateFW::~frmUpdateFW()
{
    // An update still under way is cancelled while the dialog is whole.
    m_procedures.CancelAll();
}

void frmUpdateFW::Form_Load()
{
    SetFormFont();
    LoadLanguage();
    const QString camera = CameraText(gCurCam);
    lblCamera->setText(camera);
    lblCamera->setToolTip(camera);  // a long name is cut at the dialog's edge
}

QString frmUpdateFW::CameraText(int slot) const
{
    const QString address = gCam[static_cast<size_t>(std::clamp(slot, 0, kSlotCount))].IPAddress;
    const QString& named = m_sMsg[kMsgCamera];
    const QString camera = WithCamera(named.isEmpty() ? QStringLiteral("Camera %1") : named,
                                      frmMain::CameraLabel(slot));
    return address.isEmpty() ? camera : QStringLiteral("%1, %2").arg(camera, address);
}

void frmUpdateFW::SetFormFont()
{
    ApplyLanguageFont({frameUpdateFirmware, lblFirmwarePath, txtFirmwareFileName, cmdBrowse,
                       cmdUpdateFirmware, cmdCancel});
}

bool frmUpdateFW::LoadLanguage()
{
    return LoadTexts(
               kUpdateFWWindowName,
               {frameUpdateFirmware, lblFirmwarePath, cmdBrowse, cmdUpdateFirmware, cmdCancel},
               std::span(m_sMsg).subspan(1))
        .has_value();
}

void frmUpdateFW::cmdBrowse_Click()
{
    const QString file =
        ui().GetOpenFileName(this, QStringLiteral("Open Profile"), AppPath(), kFilter);
    if (!file.isEmpty())
        txtFirmwareFileName->setText(file);
}

void frmUpdateFW::cmdCancel_Click()
{
    if (m_bUpdating)
        return;  // the update under way ends by itself
    hide();
}

void frmUpdateFW::RecoverAfterError() { SetUpdating(false); }

void frmUpdateFW::SetUpdating(bool updating)
{
    m_bUpdating = updating;
    const std::initializer_list<QWidget*> controls = {txtFirmwareFileName, cmdBrowse,
                                                      cmdUpdateFirmware, cmdCancel};
    for (QWidget* control : controls)
        control->setEnabled(!updating);
}

void frmUpdateFW::cmdUpdateFirmware_Click()
{
    if (m_bUpdating)
        return;  // one update at a time
    // The file is checked before anything is asked or stopped.
    const QFileInfo file(txtFirmwareFileName->text());
    std::optional<QString> refused;
    if (!file.isFile()) {
        refused = m_sMsg[1];
    } else if (file.size() == 0) {
        refused = m_sMsg[4];  // nothing to send: the camera would be left without firmware
    } else if (file.size() > TFTP::kMaxFileBytes) {
        const QString& text = m_sMsg[kMsgTooLarge];
        refused = text.contains(QLatin1String("%1")) ? text.arg(TFTP::kMaxFileBytes) : text;
    } else if (QFile readable(file.absoluteFilePath()); !readable.open(QIODevice::ReadOnly)) {
        refused = m_sMsg[kMsgUnreadable];
    }
    if (refused) {
        Message(*refused, MsgIcon::Warning);
        FocusAndSelect(txtFirmwareFileName);
        return;
    }
    m_procedures.Start(Update(file.absoluteFilePath()), QStringLiteral("cmdUpdateFirmware_Click"),
                       ReportFailure());
}

// The slot while its camera is updated. An update cancelled half way (the
// program ends) after the camera was stopped for it leaves the slot as the
// operator had it, enabled and with its recording mode, so that main.ini
// starts it again next time. The windows of the update go with it.
struct frmUpdateFW::UpdatedSlot {
    int slot;
    RecordingHold hold;
    bool stopped = false;  // the camera was stopped for the update
    // What the update knows of the camera at its end, and the box that says
    // how it ended, shown once the slot runs and records again.
    frmMain::CameraAfter camera = frmMain::CameraAfter::Answered;
    QString box;
    MsgIcon icon = MsgIcon::Information;
    ProcedureEnd end;

    UpdatedSlot(int n, const RecordingHold& held) : slot(n), hold(held) {}
    UpdatedSlot(const UpdatedSlot&) = delete;
    UpdatedSlot& operator=(const UpdatedSlot&) = delete;
    ~UpdatedSlot()
    {
        ::Guard(ErrorReport::Quiet, QStringLiteral("UpdatedSlot"), [] {
            windows().Unload(kProgressWindowName);
            windows().Unload(kTFTPProgressWindowName);
            windows().Unload(kCheckPasswordWindowName);
        });
        if (stopped && end.Cancelled()) {
            CamInfo& cam = gCam[static_cast<size_t>(slot)];
            cam.Enable = hold.running;
            cam.RecordMode = hold.mode;
        }
    }
};

Task<void> frmUpdateFW::Update(QString path)
{
    const int slot = gCurCam;
    if (!Engine())
        co_return;
    // The dialog's controls are refused while the update runs. An update
    // cancelled (the program ends) closes the dialog too, so that whoever
    // shows it goes on.
    struct Updating {
        frmUpdateFW* dialog;
        ProcedureEnd end;
        ~Updating()
        {
            dialog->SetUpdating(false);
            if (end.Cancelled())
                dialog->hide();
        }
    } updating{this, {}};
    SetUpdating(true);
    UpdatedSlot updated(slot, HoldRecording(gCam[static_cast<size_t>(slot)]));
    const bool finished = co_await UpdateSteps(slot, std::move(path), updated);
    if (updated.stopped) {
        // However it ended, the slot runs and records again as before as soon
        // as its camera answers, before anything is said; a camera that does
        // not answer leaves the slot away, tried until it answers.
        const RecordingHold hold = updated.hold;
        const frmMain::CameraAfter camera = updated.camera;
        ::Guard(ErrorReport::Box, QStringLiteral("ResumeAfterMaintenance"), [&] {
            if (frmMain* engine = Engine())
                engine->ResumeAfterMaintenance(slot, hold, camera);
        });
    }
    updated.end.Ended();
    updating.end.Ended();
    // Only information now: nobody waits for it.
    if (!updated.box.isEmpty())
        ui().ShowBox(updated.box, updated.icon, gAppTitle);
    if (finished)
        hide();
}

namespace {

// What the update found while the camera was stopped.
struct Stopped {
    QString address;  // the camera's
    bool busy = false;
    bool copied = false;
};

}  // namespace

Task<bool> frmUpdateFW::UpdateSteps(int slot, QString path, UpdatedSlot& updated)
{
    const bool wasEnabled = gCam[static_cast<size_t>(slot)].Enable;
    if (gCam[static_cast<size_t>(slot)].Recording) {
        const MsgResult answer =
            co_await ui().Ask(m_sMsg[3], MsgButtons::YesNo, MsgIcon::Warning, gAppTitle, this);
        if (answer != MsgResult::Yes) {
            if (gWinOpen[0]) {
                if (auto* panel = windows().IfLoaded<IControlPanel>(kPanelWindowName))
                    panel->RefrushCamCfgBtn();
            }
            if (frmMain* engine = Engine())
                engine->RefreshStatus();
            co_return false;
        }
    }

    // Flashing is the most dangerous command there is: a camera with an
    // administrator account takes it only after the administrator's pair was
    // given, as an address change does. Nothing is stopped or sent before.
    if (!co_await AdministratorAllows(slot))
        co_return false;

    // The busy pointer covers the work only: every box, the transfer window
    // and the restart wait are shown with the normal pointer.
    // A private copy: the file may change or vanish while it is sent.
    QTemporaryDir folder;
    const QString copy = folder.isValid() ? folder.filePath(kTempFileName) : QString();
    Stopped stopped;
    updated.stopped = true;
    if (frmMain* engine = Engine()) {
        const BusyPointer busy;
        engine->CamStop(slot);
        ImageServer& server = engine->Cam(slot);
        stopped.address = server.ipAddress();
        stopped.busy = server.isBusy() != 0;
        stopped.copied = !stopped.busy && !copy.isEmpty() && QFile::copy(path, copy);
    }
    // Nothing was sent: the camera goes on as before.
    if (stopped.busy) {
        updated.box = m_sMsg[2];
        updated.icon = MsgIcon::Warning;
        co_return true;
    }
    if (!stopped.copied) {
        updated.box = m_sMsg[5];
        updated.icon = MsgIcon::Critical;
        co_return true;
    }
    bool succeeded = false;
    if (auto* transfer = windows().Get<frmTFTPProgress>(kTFTPProgressWindowName)) {
        transfer->TFTPServer = stopped.address;
        transfer->FirmwareFile = copy;
        co_await ShowUntilHidden(transfer, this);
        transfer = windows().IfLoaded<frmTFTPProgress>(kTFTPProgressWindowName);
        succeeded = transfer && transfer->m_bSucceeded;
        windows().Unload(kTFTPProgressWindowName);
    }
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(copy);
    if (!succeeded)
        co_return true;  // the transfer window said why, or the operator closed it
    // The camera writes the image and restarts: the wait ends when it is back.
    bool cameraBack = false;
    QString finishedText;
    QString notBackText;
    if (auto* wait = windows().Get<frmProgress>(kProgressWindowName)) {
        wait->OpTime = gWaitMs;
        wait->CameraAddress = stopped.address;
        finishedText = wait->Text(frmProgress::kMsgFinished);
        notBackText = wait->Text(frmProgress::kMsgNotBack);
        co_await ShowUntilHidden(wait, nullptr);
        wait = windows().IfLoaded<frmProgress>(kProgressWindowName);
        cameraBack = wait && wait->m_bCameraBack;
        windows().Unload(kProgressWindowName);
    }
    const QString camera = frmMain::CameraLabel(slot);
    if (!cameraBack) {
        // A slot that ran is away now, and the engine says so; a stopped one
        // stays stopped with the identity it had.
        updated.camera = frmMain::CameraAfter::Away;
        if (!wasEnabled) {
            updated.box = WithCamera(notBackText, camera);
            updated.icon = MsgIcon::Critical;
        }
        co_return true;
    }
    updated.camera = frmMain::CameraAfter::NotHeard;
    if (frmMain* engine = Engine()) {
        const BusyPointer busy;
        const int identified = co_await engine->Cam(slot).checkIP(0, false);
        // The engine may have gone while the camera answered.
        engine = Engine();
        if (engine && ImageServer::IsTrue(identified)) {
            // The camera keeps the port the server reached it on.
            TakeCameraIdentity(gCam[static_cast<size_t>(slot)], engine->Cam(slot));
            engine->PutSettingToCam(slot);
            updated.camera = frmMain::CameraAfter::Answered;
        }
    }
    updated.box = WithCamera(finishedText, camera);
    updated.icon = MsgIcon::Information;
    co_return true;
}

Task<bool> frmUpdateFW::AdministratorAllows(int slot)
{
    AdminPair read;
    if (frmMain* engine = Engine()) {
        const BusyPointer busy;
        read = co_await ReadAdminPair(engine->Cam(slot));
    }
    const AdminPair* pair = &read;
    if (!Engine())
        co_return false;
    if (pair->state == AdminAccount::None)
        co_return true;
    auto* check = windows().Get<frmCheckPassword>(kCheckPasswordWindowName);
    bool passed = false;
    if (check) {
        const CamInfo& cam = gCam[static_cast<size_t>(slot)];
        // A pair the slot's account may read is checked here; any other is
        // checked by the camera itself, by its MAC address.
        check->m_lMode = pair->state == AdminAccount::Readable ? 0 : kCheckOnCamera;
        check->AdminID = pair->id;
        check->Password = pair->password;
        check->m_sIPAddress = cam.IPAddress;
        check->m_sMACAddress = cam.MacAddress;
        check->SetCamera(CameraText(slot));
        co_await ShowUntilHidden(check, this);
        check = windows().IfLoaded<frmCheckPassword>(kCheckPasswordWindowName);
        passed = check && !check->Cancel && check->Approbation;
    }
    windows().Unload(kCheckPasswordWindowName);
    co_return passed;
}

// ================================================================ frmTFTPProgress

void frmTFTPProgress::SetTimesForTests(int watchdogMs, int waitMs)
{
    gWatchdogMs = watchdogMs > 0 ? watchdogMs : kWatchdogMs;
    gWaitMs = waitMs > 0 ? waitMs : kRestartWaitMs;
}

frmTFTPProgress::frmTFTPProgress(QWidget* parent) : DialogBase(parent), tftp(new TFTP(this))
{
    setWindowTitle(gAppTitle);
    setFixedSize(360, 84);
    progressbar = new QProgressBar(this);
    progressbar->setGeometry(12, 16, 336, 22);
    progressbar->setRange(0, 100);
    progressbar->setTextVisible(false);
    lblComplete = new QLabel(QStringLiteral("Complete"), this);
    lblComplete->setObjectName(QStringLiteral("lblComplete"));
    lblComplete->setGeometry(12, 48, 160, 22);
    lblProgress = new QLabel(QStringLiteral("0%"), this);
    lblProgress->setGeometry(268, 48, 80, 22);
    lblProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tmrTimeOut.setSingleShot(true);

    connect(tftp, &TFTP::TransferStart, this,
            [this] { Guard("tftp_TransferStart", [this] { tftp_TransferStart(); }); });
    connect(tftp, &TFTP::Progress, this, [this](qint64 bytes) {
        Guard("tftp_Progress", [this, bytes] { tftp_Progress(bytes); });
    });
    connect(tftp, &TFTP::TransferComplete, this,
            [this] { Guard("tftp_TransferComplete", [this] { tftp_TransferComplete(); }); });
    connect(tftp, &TFTP::TransferError, this,
            [this] { Guard("tftp_TransferError", [this] { tftp_TransferError(); }); });
    connect(&tmrTimeOut, &QTimer::timeout, this,
            [this] { Guard("tmrTimeOut_Timer", [this] { tmrTimeOut_Timer(); }); });
}

frmTFTPProgress::~frmTFTPProgress() { tftp->Abort(); }

void frmTFTPProgress::Form_Load()
{
    ApplyLanguageFont({lblProgress, lblComplete});
    LoadLanguage();
    lblComplete->setVisible(CurrentVariant() != LangVariant::DADODEZE);
}

bool frmTFTPProgress::LoadLanguage()
{
    return LoadTexts(kTFTPProgressWindowName, {lblComplete}, std::span(m_sMsg).subspan(1))
        .has_value();
}

void frmTFTPProgress::OnFirstShow()
{
    const QFileInfo file(FirmwareFile);
    if (!file.isFile()) {
        ui().ShowBox(m_sMsg[1], MsgIcon::Critical, gAppTitle);
        hide();
        return;
    }
    progressbar->setRange(
        0, static_cast<int>(std::clamp<qint64>(file.size(), 1, TFTP::kMaxFileBytes)));
    progressbar->setValue(0);
    tftp->setRemoteHost(TFTPServer);
    tftp->setLocalFile(FirmwareFile);
    m_bSending = true;
    tmrTimeOut.start(gWatchdogMs);
    tftp->setAction(TFTP::kActionSend);
}

void frmTFTPProgress::tftp_TransferStart() { progressbar->setValue(0); }

void frmTFTPProgress::tftp_Progress(qint64 bytes)
{
    tmrTimeOut.start(gWatchdogMs);
    const int value = static_cast<int>(std::clamp<qint64>(bytes, 0, progressbar->maximum()));
    progressbar->setValue(value);
    lblProgress->setText(
        QStringLiteral("%1%").arg(RoundHalfEven(100.0 * value / progressbar->maximum())));
}

void frmTFTPProgress::EndSending()
{
    tmrTimeOut.stop();
    m_bSending = false;
}

void frmTFTPProgress::tftp_TransferComplete()
{
    EndSending();
    m_bSucceeded = true;
    hide();
}

void frmTFTPProgress::tftp_TransferError()
{
    EndSending();
    ui().ShowBox(m_sMsg[2], MsgIcon::Critical, gAppTitle);
    hide();
}

void frmTFTPProgress::tmrTimeOut_Timer()
{
    if (!m_bSending)
        return;  // the operator closed the window meanwhile
    tftp->Abort();
    EndSending();
    ui().ShowBox(m_sMsg[2], MsgIcon::Critical, gAppTitle);
    hide();
}

void frmTFTPProgress::OnCancel()
{
    if (m_bSending) {
        // The operator gives up: nothing more is sent or reported, and the
        // camera keeps the firmware it runs.
        tftp->Abort();
        EndSending();
    }
    hide();
}

// ================================================================ frmProgress

void frmProgress::SetTickForTests(int ms) { gTickMs = ms > 0 ? ms : kTickMs; }

frmProgress::frmProgress(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(gAppTitle);
    setFixedSize(360, 130);
    progressbar = new QProgressBar(this);
    progressbar->setGeometry(12, 16, 336, 22);
    progressbar->setRange(0, kMaximum);
    progressbar->setTextVisible(false);
    lblComplete = new QLabel(QStringLiteral("Complete"), this);
    lblComplete->setObjectName(QStringLiteral("lblComplete"));
    lblComplete->setGeometry(12, 48, 200, 22);
    lblProgress = new QLabel(QStringLiteral("0%"), this);
    lblProgress->setGeometry(268, 48, 80, 22);
    lblProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblWait = new QLabel(this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setGeometry(12, 76, 336, 44);
    lblWait->setWordWrap(true);
    connect(&timer, &QTimer::timeout, this,
            [this] { Guard("timer_Timer", [this] { timer_Timer(); }); });
}

frmProgress::~frmProgress() = default;

void frmProgress::Form_Load()
{
    timer.setInterval(gTickMs);
    ApplyLanguageFont({lblProgress, lblComplete, lblWait});
    LoadLanguage();
}

bool frmProgress::LoadLanguage()
{
    return LoadTexts(kProgressWindowName, {lblComplete, lblWait}, std::span(m_sMsg).subspan(1))
        .has_value();
}

void frmProgress::OnFirstShow()
{
    progressbar->setValue(0);
    // The wait in steps of the timer's tick: 50 s in 100 ms ticks is 2 per tick.
    const double ticks = static_cast<double>(std::max(OpTime, 1)) / kTickMs;
    m_step = std::max(1, RoundHalfEven(kMaximum / ticks));
    // The usual restart fills the bar; a slow camera gets up to 2.4 times
    // as long in all (120 s for the usual 50 s).
    m_limitTicks = kMaximum / m_step * 12 / 5 + 1;
    m_ticks = 0;
    m_cameraGone = false;
    m_bCameraBack = false;
    if (!CameraAddress.isEmpty())
        m_camera = SlotCameraAt(gCurCam, CameraAddress);
    if (m_camera) {
        connect(m_camera.get(), &ImageServer::EndCheckIP, this, [this](int status) {
            Guard("ImageServer_EndCheckIP",
                  [this, status] { CameraAnswered(ImageServer::IsTrue(status)); });
        });
    }
    timer.start();
}

void frmProgress::timer_Timer()
{
    ++m_ticks;
    const int next = progressbar->value() + m_step;
    if (!m_camera) {
        // Nobody to ask: the wait is the usual time.
        if (next > kMaximum) {
            EndWait(true);
            return;
        }
    } else if (m_ticks > m_limitTicks) {
        EndWait(false);
        return;
    }
    if (next <= kMaximum) {
        progressbar->setValue(next);
        lblProgress->setText(QStringLiteral("%1%").arg(RoundHalfEven(next / 10.0)));
    }
    if (m_camera && !m_asking) {
        m_asking = true;
        // Mode 1 only starts the identify: its task has ended at return, and
        // the answer comes as EndCheckIP.
        Task<int> started = m_camera->checkIP(1, false);
        if (!started.Done() || !ImageServer::IsTrue(started.Result()))
            CameraAnswered(false);
    }
}

void frmProgress::CameraAnswered(bool answered)
{
    m_asking = false;
    if (!timer.isActive())
        return;  // the wait is over
    if (!answered) {
        m_cameraGone = true;
        return;
    }
    // Back after it went away, or still there once the usual time is over
    // (a restart too quick to be seen).
    if (m_cameraGone || progressbar->value() + m_step > kMaximum)
        EndWait(true);
}

void frmProgress::EndWait(bool cameraBack)
{
    timer.stop();
    m_bCameraBack = cameraBack;
    // The update says how it ended once the slot runs again.
    hide();
}

QString frmProgress::Text(int k) const
{
    return k > 0 && k < static_cast<int>(m_sMsg.size()) ? m_sMsg[static_cast<size_t>(k)]
                                                        : QString();
}

void RegisterFirmwareWindows(WindowRegistry& registry)
{
    registry.Register(kUpdateFWWindowName, [] { return new frmUpdateFW; });
    registry.Register(kTFTPProgressWindowName, [] { return new frmTFTPProgress; });
    registry.Register(kProgressWindowName, [] { return new frmProgress; });
}
