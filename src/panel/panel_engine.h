// The engine procedures that the panel's recording, display and web-page
// commands use. The program's implementation passes them to frmMain; tests
// hand the panel a fake (frmController::SetPanelEngine) so that the order of
// the calls can be checked.
#pragma once

#include "foundation/globals.h"

#include <QString>

class IPanelEngine {
public:
    virtual ~IPanelEngine() = default;
    // Recording; StartRecord and CheckStorage are true when a recording
    // started or a storage is ready.
    virtual bool StartRecord(int n, CamRecordMode mode) = 0;
    virtual void StopRecord(int n) = 0;
    virtual bool CheckStorage(int n) = 0;
    // Why the last StartRecord or CheckStorage of slot n found no storage,
    // as the box says it ("" when the engine has no such text).
    virtual QString StorageRefusalText(int n) = 0;
    // Arms and disarms motion recording.
    virtual void Start_MotionStart(int n) = 0;
    virtual void Stop_MotionStart(int n) = 0;
    // Streams, and a slot's connection settings put on its camera object (and saved).
    virtual void CamStart(int n) = 0;
    virtual void CamStop(int n) = 0;
    virtual void PutSettingToCam(int n) = 0;
    // After the web page: the slot runs and records as before once its camera
    // answers (frmMain::ResumeAfterMaintenance, the camera not heard yet).
    virtual void ResumeAfterMaintenance(int n, const RecordingHold& hold) = 0;
    // The scan tour.
    virtual void ScanMode() = 0;
    virtual void ScanModeToNormalMode() = 0;
    virtual void ScanModeToCombineMode() = 0;
};

// The program's IPanelEngine: every call goes to the engine window, found
// anew each time (it is loaded before the panel and lives as long as the program).
class EnginePanelCommands : public IPanelEngine {
public:
    bool StartRecord(int n, CamRecordMode mode) override;
    void StopRecord(int n) override;
    bool CheckStorage(int n) override;
    QString StorageRefusalText(int n) override;
    void Start_MotionStart(int n) override;
    void Stop_MotionStart(int n) override;
    void CamStart(int n) override;
    void CamStop(int n) override;
    void PutSettingToCam(int n) override;
    void ResumeAfterMaintenance(int n, const RecordingHold& hold) override;
    void ScanMode() override;
    void ScanModeToNormalMode() override;
    void ScanModeToCombineMode() override;
};
