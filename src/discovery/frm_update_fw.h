// The firmware update of the current slot's camera, three windows each modal
// over the one before:
//   frmUpdateFW      picks the file and runs the update (the panel shows it and
//                    unloads it afterwards);
//   frmTFTPProgress  sends a private copy of the file by TFTP, with a progress
//                    bar and a 30 s watchdog that restarts on every progress;
//   frmProgress      waits while the camera writes the image and restarts,
//                    until it answers again.
// The update is a procedure of frmUpdateFW (its Procedures): it shows the
// other two windows in turn and waits for each to end without a loop of its
// own, so the program's end cancels it wherever it waits. A cancelled update
// leaves the slot enabled with its recording mode, as the operator had it.
// A camera with an administrator account is updated only after the operator
// gave the administrator's pair (checked as for an address change).
// Afterwards the camera is identified again and its new versions go into the
// slot, the slot runs and records as before (frmMain::ResumeAfterMaintenance),
// and only then a box says the update has finished; a camera that did not come
// back leaves a running slot away (the engine says so and keeps trying) and a
// stopped one stopped, with the identity it had. A failed copy or transfer is reported, and the
// camera is left running as it was before; so is a transfer the operator ends with the close box.
// The busy pointer is shown only while the dialog itself works (stopping the camera, copying,
// identifying): the boxes and the two windows over it have the normal pointer.
#pragma once

#include "foundation/window_names.h"
#include "platform/procedures.h"
#include "platform/task.h"
#include "windows/dialog_base.h"

#include <QTimer>
#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ImageServer;
class TFTP;
struct CamInfo;

class frmUpdateFW : public DialogBase {
    Q_OBJECT
public:
    explicit frmUpdateFW(QWidget* parent = nullptr);
    ~frmUpdateFW() override;

    QLabel* lblCamera;  // the camera the firmware goes to: "Camera 1 (Porch), 127.0.0.2"
    QGroupBox* frameUpdateFirmware;
    QLabel* lblFirmwarePath;
    QLineEdit* txtFirmwareFileName;
    QPushButton* cmdBrowse;
    QPushButton* cmdUpdateFirmware;
    QPushButton* cmdCancel;

    void Form_Load() override;
    bool LoadLanguage();
    void cmdBrowse_Click();
    void cmdUpdateFirmware_Click();
    void cmdCancel_Click();

protected:
    bool CloseRefused() const override { return m_bUpdating; }
    void OnCancel() override { cmdCancel_Click(); }
    void RecoverAfterError() override;

private:
    struct UpdatedSlot;

    void SetFormFont();
    // Refuses the dialog's controls (and its close) while an update runs.
    void SetUpdating(bool updating);
    // The update of the current slot's camera with the firmware in `path`;
    // the dialog closes when it has ended.
    Task<void> Update(QString path);
    // Its steps; false when it ended before anything was stopped (the
    // operator kept the recording or was refused) and the dialog stays open.
    Task<bool> UpdateSteps(int slot, QString path, UpdatedSlot& updated);
    // True when the slot's camera has no administrator account, or the
    // operator gave its administrator's pair (frmCheckPassword); false when
    // cancelled.
    Task<bool> AdministratorAllows(int slot);

    // The dialog's name for slot's camera: "Camera 1 (Porch), 127.0.0.2".
    QString CameraText(int slot) const;

    // Message6..8: the file cannot be read, is larger than TFTP carries (%1
    // bytes), and "Camera %1" for the camera's line.
    static constexpr size_t kMsgUnreadable = 6;
    static constexpr size_t kMsgTooLarge = 7;
    static constexpr size_t kMsgCamera = 8;
    bool m_bUpdating = false;
    std::array<QString, 9> m_sMsg;  // 1..8
    Procedures m_procedures;        // last: goes first, cancelling the update
};

class frmTFTPProgress : public DialogBase {
    Q_OBJECT
public:
    static constexpr int kWatchdogMs = 30000;

    explicit frmTFTPProgress(QWidget* parent = nullptr);
    ~frmTFTPProgress() override;

    // Public fields: where to send, and what.
    QString TFTPServer;
    QString FirmwareFile;
    // True once the camera took the whole file.
    bool m_bSucceeded = false;

    TFTP* tftp;
    QTimer tmrTimeOut;
    QProgressBar* progressbar;
    QLabel* lblProgress;
    QLabel* lblComplete;

    void Form_Load() override;
    bool LoadLanguage();
    void tftp_TransferStart();
    void tftp_Progress(qint64 bytes);
    void tftp_TransferComplete();
    void tftp_TransferError();
    void tmrTimeOut_Timer();

    // Tests shorten the watchdog and the restart wait.
    static void SetTimesForTests(int watchdogMs, int waitMs);

protected:
    // The close box, also while sending: the transfer is aborted silently.
    void OnCancel() override;
    // No Cancel button: only the close box ends the window.
    bool EscapeCancels() const override { return false; }
    void OnFirstShow() override;

private:
    // Watchdog off, nothing in flight any more.
    void EndSending();

    bool m_bSending = false;
    std::array<QString, 4> m_sMsg;  // 1..3
};

class frmProgress : public DialogBase {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    static constexpr int kMaximum = 1000;

    explicit frmProgress(QWidget* parent = nullptr);
    ~frmProgress() override;

    int OpTime = 0;  // length of the wait, ms
    // The camera that restarts, asked on every tick (one question at a time)
    // with the current slot's port and account; empty: a plain timed wait.
    QString CameraAddress;
    // True when the wait ended because the camera answered again.
    bool m_bCameraBack = false;

    QTimer timer;
    QProgressBar* progressbar;
    QLabel* lblComplete;
    QLabel* lblProgress;
    QLabel* lblWait;  // why the window cannot be closed

    void Form_Load() override;
    bool LoadLanguage();
    void timer_Timer();

    static void SetTickForTests(int ms);

    // Message1: the update has finished; Message2: the camera did not come
    // back (%1 the camera in both). The update shows them once the slot runs.
    static constexpr int kMsgFinished = 1;
    static constexpr int kMsgNotBack = 2;
    QString Text(int k) const;

protected:
    // The wait cannot be cut short (the window says so): the camera is
    // writing the image and restarting whatever this window does, and
    // identifying it before it is back would find no camera and leave the
    // slot stopped. It ends as soon as the camera answers again after it went
    // away (or answers at all once the usual restart time is over), and, for
    // a slow camera, at the latest after 2.4 times the usual time (120 s for
    // the usual 50 s), the camera then not back (m_bCameraBack false).
    bool CloseRefused() const override { return true; }
    void OnCancel() override {}
    void OnFirstShow() override;

private:
    // The camera's answer to the question of the tick that asked.
    void CameraAnswered(bool answered);
    // Ends the wait; the update says how it ended.
    void EndWait(bool cameraBack);

    int m_step = 0;
    int m_ticks = 0;
    int m_limitTicks = 0;  // the longest wait, for a slow camera
    bool m_asking = false;
    bool m_cameraGone = false;
    std::unique_ptr<ImageServer> m_camera;
    std::array<QString, 3> m_sMsg;  // 1..2
};

// Registers frmUpdateFW, frmTFTPProgress and frmProgress.
void RegisterFirmwareWindows(WindowRegistry& registry);
