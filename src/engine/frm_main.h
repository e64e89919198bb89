// frmMain: the camera engine. It has no visible window; it owns, for the
// whole run, the four image-server objects Cam(1..4), the four video viewers
// WisViewer1(1..4) used by protocol-3 cameras, the four event lists List1(1..4)
// and the engine's timers. Its load is the engine's start-up and its unload is
// the program's shut-down.
//
// It reaches the panel and the video windows only through IEngineWindows.
// Every public procedure traps its own errors the way the procedure reports
// them ("Error <name> function"); no exception leaves the engine.
#pragma once

#include "engine/engine_windows.h"
#include "engine/schedule_rules.h"
#include "foundation/globals.h"
#include "foundation/reentry_guard.h"
#include "foundation/window_registry.h"
#include "platform/image_server/camera_codes.h"
#include "platform/procedures.h"
#include "platform/task.h"
#include "platform/ui_services.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class ImageServer;
class WisViewer;

// The engine's event texts: entry k - 1 of gLangEvent is the language
// pack's Event<k>.
enum EngineEvent : int {
    kEventStreamStarted = 0,
    kEventStreamStopped = 1,
    kEventConnecting = 2,
    kEventConnected = 3,
    kEventConnectFailed = 4,  // also the text of a pan/tilt refusal box
    kEventMotion = 5,
    kEventNoStorage = 6,
    kEventRecordFailed = 7,
    kEventConnectionLost = 8,
    kEventFrameDropped = 9,
    kEventMailSent = 10,
    kEventMailFailed = 11,
    kEventMailServerUnreachable = 12,
    kEventLoginRefused = 13,
    kEventRecordStarted = 14,
    kEventRecordStopped = 15,
    kEventStreamStalled = 16,
};

// The panel's LEDs of slot n.
constexpr int RecordLed(int n) { return (n - 1) * 3 + 1; }
constexpr int MotionLed(int n) { return (n - 1) * 3 + 2; }
constexpr int ConnectedLed(int n) { return (n - 1) * 3 + 3; }

// Makes the camera objects of the four slots: the program makes the real
// controls, tests hand in doubles.
class EngineControls {
public:
    virtual ~EngineControls() = default;
    virtual std::unique_ptr<ImageServer> MakeImageServer(int slot) = 0;
    virtual std::unique_ptr<WisViewer> MakeViewer(int slot) = 0;
};

// The controls the program runs with.
class ProductionControls : public EngineControls {
public:
    std::unique_ptr<ImageServer> MakeImageServer(int slot) override;
    std::unique_ptr<WisViewer> MakeViewer(int slot) override;
};

// Puts the program's proxy settings on a camera object.
void PutProxySettings(ImageServer& server);

// What the engine knows of the machine it runs on.
struct SystemInfo {
    qint16 wProcessorLevel = 0;
};
extern SystemInfo gSysInfo;

class frmMain : public QObject, public WindowLifecycle {
    Q_OBJECT
public:
    // Lines an event list keeps at most before the oldest 100 go to the log file.
    static constexpr int kListSpill = 500;
    static constexpr int kSpillBlock = 100;
    // While a log file cannot be written the lines stay in the list; past this
    // many the oldest are given up, so a dead disk cannot exhaust memory.
    static constexpr int kMaxHeldLines = 100000;
    // Stop attempts of CamStart and the wait after each.
    static constexpr int kStopAttempts = 5;
    static constexpr int kStopWaitMs = 500;
    // The processor level the frame-delay table sees: any machine this runs
    // on is fast enough that the table must not slow the pictures down.
    static constexpr qint16 kProcessorLevel = 17;

    frmMain(IEngineWindows& windows, EngineControls& controls, QObject* parent = nullptr);
    ~frmMain() override;

    // --- Start-up and shut-down ---
    // Loads the captions, puts defaults on the camera objects, pushes the
    // settings of every assigned slot and restarts the slots that were
    // running. Runs once. A slot whose set-up asks its camera (protocol 3)
    // is set up once the event loop runs, after the others (a procedure of
    // the engine), so that the program's windows show and take input
    // whatever its cameras do; the schedule and motion timers start when
    // every slot is set up (SetUpDone()).
    void Form_Load() override;
    // Every assigned slot of the start-up has been set up (or the set-up was
    // cancelled by the program's end).
    bool SetUpDone() const { return m_loaded && m_setUpPending.empty(); }
    // Cancels every waiting procedure of the program first (nothing of them
    // runs afterwards, and what they hold is put back), then stops recordings
    // and streams, appends the event lists to the log files and saves
    // main.ini, then asks the program to end when the engine lives in the
    // window registry. Waits for nothing. Runs once; afterwards every entry
    // point does nothing.
    void Form_Unload() override;
    bool IsLoaded() const { return m_loaded; }
    bool IsUnloaded() const { return m_unloaded; }

    // --- The controls of the four slots (n = 1..4; others throw std::out_of_range) ---
    ImageServer& Cam(int n);
    WisViewer& WisViewer1(int n);
    const QStringList& List1(int n) const;
    QTimer tmrSchedule;
    QTimer tmrMotionLed;
    std::array<QTimer, kSlotCount + 1> tmrMotion;  // 1..4
    QTimer tmrScan;

    // --- Language captions ---
    // Reads the engine's texts from the language's caption file into the
    // language tables. False when the file is missing (nothing changes) or
    // cannot be read to its end (what was read stays).
    static bool LoadLanguage();

    // --- Camera set-up ---
    void InitialCamSetting();
    void PutSettingToCam(int n);
    // The motion flag word for a slot: 1 alarm, 4 mail, 8 motion recording.
    static int AlarmFlagsFor(const CamInfo& cam);
    // The picture a motion mail of slot n carries.
    static QString MailPictureFile(int n);
    // A version text as the panel shows it: "N/A" for "0.00" and "".
    static QString VersionText(const QString& reported);
    // The random source of MakeNonce (foundation/helpers.h; tests install a fixed one).
    void SetRandomSource(std::function<double()> draw) { m_random = std::move(draw); }

    // --- Streams ---
    // Slot n's stream is wanted running (CamStart) or stopped (CamStop); the
    // last request wins. A start first stops an old stream that still runs
    // and waits for it to end (kStopAttempts times kStopWaitMs at most):
    // meanwhile further requests only change what is wanted, and the slot's
    // camera events wait. When the slot has got there, slotStreamSettled
    // says so (at once when nothing had to be waited for).
    void CamStart(int n);
    void CamStop(int n);
    // A start of slot n waits for its old stream to end.
    bool StreamSettling(int n) const { return ValidSlot(n) && m_settling[n]; }

    // --- Recording ---
    // Starts recording slot n in the given mode (kRecordManual,
    // kRecordSchedule, kRecordMotion; another value records without changing
    // the slot's RecordType): starts the slot's stream first when it is
    // stopped, picks a storage (CheckStorage), starts the recording and logs
    // it, all at once; the recording LED lights once the control has begun
    // (kRecordStartWaitMs later, unless it was stopped meanwhile).
    // False when the slot is not assigned, already records or no storage
    // can take the recording (then "no storage" is logged). A failing
    // control call is not trapped: it reaches the caller.
    bool StartRecord(int n, CamRecordMode mode);
    static constexpr int kRecordStartWaitMs = 200;
    // Stops recording slot n (the stop is sent even when it does not record),
    // logs the stop when it recorded, and brings the LED, the panel text and
    // the windows' record buttons in step.
    void StopRecord(int n);
    // After a maintenance (address change, firmware update, web page) that
    // stopped slot n's camera: when its stream runs again, or did not run
    // before, the slot's recording mode comes back as `hold` says, a manual
    // recording or a schedule's recording that ran starts again (logged as
    // any start; a storage that refuses it shows its box) and motion is armed
    // again. When the stream ran before and does not run now, the camera did
    // not come back: the mode ends, and an event line, a box and the panel's
    // line say that the slot no longer records. main.ini keeps the outcome.
    void ResumeRecording(int n, const RecordingHold& hold);
    // Slot n's camera did not come back from a maintenance: its recording
    // mode ends, and an event line, a box and the panel's line say so.
    void RecordingLost(int n);

    // What a maintenance knows of slot n's camera when it ends.
    enum class CameraAfter {
        Answered,  // it heard the camera where the slot reaches it
        NotHeard,  // it did not ask: the slot's stream finds out
        Away,      // it waited for the camera in vain
    };
    // The one end of every maintenance (address change, firmware update, web
    // page) that stopped or moved slot n's camera, `hold` taken before it: a
    // slot that ran runs again, and its mode comes back (ResumeRecording) as
    // soon as its camera answers: at once when the maintenance heard it, else
    // with the stream's first picture. A camera that does not answer (Away,
    // or the stream finds it down first) leaves the slot away: not recording,
    // no mode, "away" on the panel's line (gRecordingLost), an event line and
    // a box that wait for nobody; the stream keeps trying (started again when
    // it gives up), and its first picture logs that the camera is back and
    // brings the mode back. A record button or a mode chosen meanwhile, or
    // the slot stopped, ends the wait; a program end meanwhile saves the held
    // mode.
    void ResumeAfterMaintenance(int n, const RecordingHold& hold, CameraAfter after);
    // Slot n waits for its camera after a maintenance, and is said away.
    bool WaitsForCamera(int n) const { return ValidSlot(n) && m_maintenanceHold[n].has_value(); }
    static constexpr int kAwayRetryMs = 10000;
    // At the start after an unexpected end (gUnexpectedEnd): the mode slot n
    // had then comes back, with an event line: a manual recording starts
    // again (or is a storage stop), motion is armed, and the schedule's first
    // tick starts a window that is open now whatever its age. Called by the
    // set-up once the slot's settings are on its camera.
    void ResumeModeAfterUnexpectedEnd(int n);
    // main.ini is saved whenever a slot's recording mode or running state
    // changed since the last look (every schedule tick), so that a run that
    // is killed leaves them on disk.
    void SaveModesWhenChanged();
    // Gives every camera object the same frame delay, by running and
    // recording slots.
    void SetCamDelay();
    // The viewer of slot n closed a recording file at its split size: the
    // recording goes on in a new file where CheckStorage says, or stops.
    void WisViewer1_RecordSplit(int n);

    // --- Recording storage ---
    // True when slot n may record: a storage pick finds a folder (plain walk
    // over the checked storages, or the recycling pick on the first usable
    // checked storage, which first deletes old recordings by age or by the
    // per-camera quota). The pick runs at every call, at every start and
    // file split, with the storages and the camera's name as they are now;
    // the chosen camera folder is handed to the slot's camera object or
    // viewer, for the next file. Never throws; any failure is False.
    bool CheckStorage(int n);
    // Free bytes the user may write, and the size, of the file system that
    // holds a path. The engine asks it of the storage folder (or its nearest
    // existing parent); tests install a table. A size of 0 is not known.
    struct DiskSpace {
        double free = 0;
        double total = 0;
    };
    using DiskSpaceSource = std::function<DiskSpace(const QString& path)>;
    void SetDiskSpaceSource(DiskSpaceSource source);
    // Why the last CheckStorage of slot n answered False, one sentence per
    // storage tried (language texts naming the storage and the figures);
    // empty after a True.
    QStringList StorageCauses(int n) const;
    // The box of a refused recording start: "Camera n (name) cannot record."
    // and the causes; "" when the last check found a storage.
    QString StorageRefusalText(int n) const;
    // Slot n as the storage texts name it: "2 (Front door)", or "2".
    static QString CameraLabel(int n);
    // Makes a folder and the missing folders above it. "" when it is there
    // now, else why not (a language text): a file in the way, no permission,
    // a read-only disk, a drive that is not there, or the system's words.
    static QString MakeFolder(const QString& folder);
    // "" when a file can be made in the folder, else why not.
    static QString WritableWhy(const QString& folder);
    // The language text for a system error number met at a folder.
    static QString WhyForError(int error, const QString& folder);
    // Above reserve plus this much free, a recording's own stop is not put
    // down to a full disk (the recorder stops a little above the reserve).
    static constexpr double kFullMargin = 64.0 * 1024 * 1024;
    // "CAM<n>_<server name>", trimmed, without \ / : * ? " < > |.
    static QString CameraFolderName(int n, const QString& serverName);
    // The storage path and a folder name joined by one separator.
    static QString JoinPath(const QString& path, const QString& name);
    // Whole hours from `from` to `to` as a clock counts them: the number of
    // hour starts passed (10:59 to 12:00 is 2).
    static qint64 HourStartsBetween(const QDateTime& from, const QDateTime& to);

    // --- Camera status events ---
    // The reaction to a status code of slot n's camera object (its Notify
    // event). Errors inside end the handler quietly.
    void Cam_Notify(int n, NotifyCode code);
    // The sound output of slot n changed (AudioPlayer::Output as int): when it
    // is missing or lost while the slot's sound is on, the sound goes off as
    // the audio button's Off does, the button shows it, and the operator is
    // told (a box when the output cannot be opened, an event line when it is lost).
    void Cam_SoundOutput(int n, int output);

    // --- Motion ---
    // Motion reported by slot n's camera object (status code 6) or viewer:
    // shows it (event line, LED, the window's "MOTION" text) unless it is
    // shown already, and in motion mode starts a recording or holds the
    // running one for another kMotionHoldMs.
    void MotionDetected(int n);
    // The viewer of slot n asks for a motion mail: sent through the slot's
    // camera object when mail is on, the mail interval has passed since the
    // last one and the mail picture exists.
    void WisViewer1_MotionMail(int n);
    // The motion hold of slot n ran out: the motion recording stops.
    void tmrMotion_Timer(int n);
    // Clears the motion indication of slots whose motion began
    // kMotionShownSeconds or more ago.
    void tmrMotionLed_Timer();
    // Switch the motion-recording bit of slot n's flags on or off (on the
    // viewer for protocol 3); switching it off also cancels the hold.
    void Start_MotionStart(int n);
    void Stop_MotionStart(int n);
    static constexpr int kMotionHoldMs = 10000;
    static constexpr int kMotionShownSeconds = 2;

    // --- Schedules ---
    // For every slot in schedule mode: starts the recording of an entry
    // whose window opens now, stops the one whose window is over, and arms
    // weekly entries again for their next day.
    void tmrSchedule_Timer();
    // The schedule list was rewritten: entry i (from 1) of slot n now holds
    // what entry from[i - 1] held (0: a new entry). The window each entry
    // opened moves with it; new entries and those past the list have none.
    void MoveScheduleWindows(int n, const std::vector<int>& from);

    // --- Scan tour ---
    // Closes the single-camera and combined windows, shows the scan window
    // and starts the tour at the first running slot.
    void ScanMode();
    // Parks every slot and shows slot n in the scan window.
    void DoScanMode(int n);
    // The scan step: the next running slot after gScanCam.
    void tmrScan_Timer();
    // Ends the tour and opens the single-camera windows of the running slots.
    void ScanModeToNormalMode();
    // Ends the tour for the combined window (the panel then shows it).
    void ScanModeToCombineMode();
    // The scan window is about to go away: every camera is taken off it and
    // the step timer stops. The window calls this first in its unload; while
    // the tour still runs, the panel then ends it as its Tour button does.
    void ScanWindowClosing();

    // --- Event lists and log files ---
    // Adds an event (a heading line and an indented text line) to slot n's
    // list, mirrors it into the open windows' lists and moves the oldest 100
    // lines to the day's log file when the list reaches 500 lines.
    void AddEvent(int n, const QString& text);
    // Every open video window (single-camera, combined, scan) refreshes its
    // status bar.
    void RefreshStatus();
    // Puts the first `count` lines of slot n's list on disk: appends those of
    // them not written yet to the day's log file. True when they all are on
    // disk. AddEvent writes every event at once; a line that cannot be written
    // stays unwritten, is reported once and is tried again by tmrLog.
    bool SaveLog(int n, int count);
    // Every second while some slot's lines could not be written: tries again.
    void tmrLog_Timer();
    QTimer tmrLog;
    // Makes Log/ and Log/Cam<n>Log/ in the data folder; false when it cannot.
    bool CheckLogFolder(int n);

    // "07" for 7, "12" for 12, "0" for 0, "2026" for 2026.
    static QString TwoDigit(int v);
    // The folder of slot n's log files, and the file name for a day.
    static QString LogFolder(int n);
    static QString LogFileName(const QDate& day);

signals:
    // Slot n's stream got where CamStart or CamStop last asked: running or stopped.
    void slotStreamSettled(int n, bool running);

private:
    void ReportLogFailure(int n, const QString& path);
    void Mirror(IEventListBox& box, const QString& heading, const QString& line);
    static bool AppendLines(const QString& path, const QStringList& lines);
    static bool ValidSlot(int n) { return n >= 1 && n <= kSlotCount; }
    // Entry points that act on cameras refuse once shut-down has begun.
    bool Refused(int n) const { return m_closing || !ValidSlot(n); }

    void InitialCamSettingFor(int n);
    // The start-up's part per slot: settings, window, stream (Form_Load).
    void SetUpSlots();
    Task<void> SetUp();
    Task<void> SetUpSlot(int n);
    // Shut-down has begun.
    bool Ending() const { return m_closing; }
    // PutSettingToCam's procedure: pushes until no push was asked for
    // meanwhile.
    Task<void> PutSettings(int n);
    Task<void> PutSettingToCamOnce(int n);
    // What is set once the camera was asked (or needs no asking).
    void PutSettingsAfterProbe(int n);
    void BindVideo(int n);
    void ConnectViewer(int n);
    // Slot n's stream goes where it is wanted, after the old one has ended.
    Task<void> SettleStream(int n);
    // Tells slot n's old stream to stop; false when none runs.
    bool StopOldStream(int n);
    void CamStartSteps(int n);
    void CamStopSteps(int n);
    // The rest of a recording start, once the control has begun.
    Task<void> RecordingBegun(int n);
    // ResumeRecording once slot n's start no longer waits for its old stream.
    Task<void> ResumeWhenSettled(int n, RecordingHold hold);
    // Slot n waits for its camera after a maintenance: the hold is kept,
    // nothing records meanwhile. Away: the slot is said away (once).
    void WaitForCamera(int n, const RecordingHold& hold);
    void CameraAway(int n);
    // The first picture of a slot that waits for its camera: the mode comes back.
    void CameraBack(int n);
    // The stream of a slot away gave up: it is started again after a pause.
    Task<void> RetryAwayStream(int n);
    // False when main.ini could not be written; `said` then holds the warning.
    bool SaveAllSettings(QString* said = nullptr);

    // Recording and storage (frm_main_record.cpp, frm_main_storage.cpp).
    void HandFolder(int n, const QString& storage, const QString& folder, bool clearKeepFolder);
    bool CheckStorageNoRecycle(int n);
    bool CheckStorageRecycle(int n);
    // Makes the storage path and slot n's camera folder in it; false (with
    // the cause) when they cannot be made. `another`: a further storage will
    // be tried; the cause is then also kept for the box that says a storage
    // was passed over (once per storage until a folder can be made there).
    bool CheckPath(int n, const QString& path, const QString& folderName, QString& recordFolder,
                   bool another);
    DiskSpace SpaceAt(const QString& path) const;
    // The storage's disk is smaller than the reserve, or has no more free.
    static QString SpaceCause(const QString& storage, const DiskSpace& space);
    // Deletes slot n's recordings past the age limit; how many, -1 on failure.
    int DeleteOldRecordings(int n, const QString& folder);
    // One event line in slot n's list per recording that recycling deleted.
    void ReportRecycled(int n, const QString& path, qint64 bytes);
    // Deletes the oldest recordings until slot n's folder is within its
    // quota less one file; false (with the cause) when the storage cannot take it.
    bool KeepQuota(int n, const QString& folder, const QString& storagePath,
                   const DiskSpace& space);
    // Why slot n's camera stopped recording by itself, told from the folder
    // and the storage it was recording to.
    QStringList WhyRecordingStopped(int n) const;
    // The event text followed by the causes.
    static QString EventWithCauses(EngineEvent event, const QStringList& causes);
    // A recording of slot n stopped for a storage reason: logged as `event`
    // with the causes; the panel line says so and one box at a time, shown
    // after the running handler, names the camera and the causes.
    void StorageStopped(int n, EngineEvent event, const QStringList& causes);
    // The box of a stopped recording: one at a time per slot, after the
    // running handler, naming the camera and the causes.
    void StoppedRecordingBox(int n, const QStringList& causes);
    // A schedule or a motion report found no storage for slot n's recording
    // (the event line is written): the panel's line and a box say that the
    // slot no longer records, once until a recording starts or the operator
    // uses a record button.
    void StorageRefusedInMode(int n);

    // Slot n's recording file was split while it records: the recording
    // goes on in a new file (startNextFile) where CheckStorage says, or stops
    // for want of a storage; the panel's text and the status bars follow.
    void RecordOnAfterSplit(int n, const std::function<void()>& startNextFile);
    // The record LED, panel text and record buttons after a recording ended.
    void ShowRecordingEnded(int n);
    // Status events (frm_main_status.cpp).
    void ConnectCameraEvents();
    // Motion, schedules and the scan tour (frm_main_motion.cpp,
    // frm_main_schedule.cpp, frm_main_scan.cpp).
    void ConnectTimers();
    void MotionSteps(int n);
    void ScheduleSteps(int n, const schedule::WallClock& now);
    // Takes every slot's video off the scan window.
    void ParkAll();
    // The panel while it is open (gWinOpen) and loaded, else nullptr: every
    // call of the engine on the panel goes through it.
    IPanelWindow* OpenPanel();
    enum class PanelText { Keep, Refresh };
    // On the open panel: LED `led` on or off, then, with PanelText::Refresh,
    // its texts rewritten.
    void PanelLed(int led, bool on, PanelText text = PanelText::Keep);
    // On the open panel: its texts rewritten.
    void RefreshPanel();
    // Runs an event handler of slot n now, or, while a handler or a
    // procedure of that slot is under way (waiting), right after it.
    void Dispatch(int n, std::function<void()> handler);
    // Shows a warning about slot n's camera (`text` names it) and goes on at
    // once: nothing waits for the operator, and the cameras' events go on
    // being handled. While the same box is still up, no second one opens.
    // The title is always the program's.
    void CameraBox(const QString& text);
    void CamNotifySteps(int n, NotifyCode code);
    // A motion mail of slot n failed (`text` its cause: logged, and shown on
    // the panel's free line) or went out (empty: the line is cleared).
    void MailProblem(int n, const QString& text);
    // Pictures of running slot n stopped coming (code 15 or 1000): the slot
    // shows it is reconnecting and logs `eventText` once.
    void StreamDown(int n, int eventText);

    IEngineWindows& m_windows;
    std::array<std::unique_ptr<ImageServer>, kSlotCount + 1> m_cam;
    std::array<std::unique_ptr<WisViewer>, kSlotCount + 1> m_viewer;
    std::array<QStringList, kSlotCount + 1> m_list;
    std::array<bool, kSlotCount + 1> m_logFailureReported{};
    // How many lines at the end of each slot's list are not in its log file yet.
    std::array<int, kSlotCount + 1> m_unwritten{};
    // The address each viewer was last connected to ("" = never).
    std::array<QString, kSlotCount + 1> m_viewerAddress;
    // Per slot: the stream is wanted running (else stopped), and a procedure
    // waits for its old stream to end before it gets there.
    std::array<bool, kSlotCount + 1> m_wanted{};
    std::array<bool, kSlotCount + 1> m_settling{};
    // A camera event handler of the slot, or a procedure of the slot that
    // waits (stream start, recording start), is under way: the slot's next
    // events run after it. Other slots' events go on meanwhile.
    std::array<ReentryGuard, kSlotCount + 1> m_slotEvents;
    // The slot's stream has brought a picture since its start.
    std::array<bool, kSlotCount + 1> m_picturesCame{};
    // Per slot: what it recorded before a maintenance, while it waits for its
    // camera to answer (ResumeAfterMaintenance).
    std::array<std::optional<RecordingHold>, kSlotCount + 1> m_maintenanceHold{};
    // ... and it was said away (a record button clears gRecordingLost: the
    // operator takes the slot from there).
    std::array<bool, kSlotCount + 1> m_saidAway{};
    std::function<double()> m_random;
    DiskSpaceSource m_diskSpace;
    // Per slot: the causes of the last refused storage check, and the
    // storage and camera folder last handed to its camera.
    std::array<QStringList, kSlotCount + 1> m_storageCauses;
    std::array<QString, kSlotCount + 1> m_recordStorage;
    std::array<QString, kSlotCount + 1> m_recordFolder;
    // Storage paths whose folders could not be made, each reported once
    // until a folder can be made there again.
    QStringList m_unusableStorages;
    // The causes of the storages the running CheckStorage passed over for
    // the first time with another still to try.
    QStringList m_passedOver;
    // The window each started schedule entry opened: the day it opened on
    // and where it ends.
    struct ScheduleWindow {
        QDate startDay;
        schedule::WallClock end;
    };
    std::array<std::array<ScheduleWindow, kScheduleCount + 1>, kSlotCount + 1> m_scheduleWindow{};
    // Slots whose schedule came back after an unexpected end: the next tick
    // takes up a window that is open, whatever its age.
    std::array<bool, kSlotCount + 1> m_resumeSchedule{};
    // Starts the recording of the entry of slot n whose window is open now.
    void ResumeOpenWindow(int n, const schedule::WallClock& now);
    // Each slot's mode and running state as main.ini last got them (-1: not
    // saved by this run yet).
    struct SavedMode {
        int mode = -1;
        bool running = false;
    };
    std::array<SavedMode, kSlotCount + 1> m_savedModes{};
    // Takes every slot's mode and running state as saved; true when one of
    // them differs from what was noted before.
    bool NoteModes();
    // Saves main.ini; a failure is shown in a box nobody waits for.
    void SaveModes();
    bool m_loaded = false;
    // Slots the start-up sets up once the event loop runs, in this order.
    std::deque<int> m_setUpPending;
    // PutSettingToCam(n) runs (its camera is asked while events go on), and
    // it was asked for again meanwhile.
    std::array<bool, kSlotCount + 1> m_settingBusy{};
    std::array<bool, kSlotCount + 1> m_settingAgain{};
    bool m_closing = false;
    bool m_unloaded = false;
    // The repair of recordings a killed run left open, started at the load
    // (frm_main_record.cpp); stopped between files and joined at the unload.
    void StartRecordingRepair();
    void EndRecordingRepair();
    std::thread m_repair;
    std::atomic<bool> m_repairStop{false};
    // The engine's waiting procedures; last, so that they are cancelled
    // while everything they touch still exists.
    Procedures m_procedures;
};
