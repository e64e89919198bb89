/*
 * Defines the program-wide globals and their start values. Each translatable message has a
 * built-in constant defined just before the gLang copy it initialises, so the order of definitions
 * in this file makes every constant ready before its copy. InitGlobalVariable puts every global
 * back to those start values. WithCamera, ConnectionText and PictureDownText turn a slot's state
 * and the current language texts into what the windows display.
 */
#include "foundation/globals.h"
#include "foundation/window_places_kept.h"

#include "foundation/app_paths.h"
#include "foundation/settings.h"
#include "platform/ui_services.h"

std::array<CamInfo, kSlotCount + 1> gCam;

bool gBypassProxyServer = true;
bool gEnableProxy = false;
QString gProxyServerAddress;
int gProxyServerPort = 8080;
qint16 gReserveSpace = 0;
qint16 gSplitFileMode = 0;
qint16 gFileSize = 0;
qint16 gFileTimeLimited = 0;
std::array<StorageInfo, kMaxStorages> gStorage;
int gStorageCount = 1;
int gActiveStorage = 1;
int gUseRecycleFlag = 0;
int gRecycleMode = 0;
int gRecycleSpaceValue = 0;
int gRecycleTime = 0;
int gScanDelay = 0;
int gPlayerMode = 0;
QString gPlayerPath;

std::array<BtnInfo, kPanelBtnCount> gPanelBtn;
std::array<BtnInfo, kViewBtnCount> gViewBtn;
QString gMaxTipNormal;
QString gMaxTipMaximized;
std::vector<DeviceInfo> gDevice(1);
int gDeviceCount = 0;
QString gDefaultPage;

QString gLanguage;
int gCurCam = 1;
int gCombineMode = 0;
bool gScanMode = false;
int gScanCam = 1;
std::array<bool, 7> gWinOpen{};
std::array<std::optional<QPoint>, 7> gWindowPlaces{};
bool gCamCfgOpen = false;
bool gIntervalEnabled = false;
std::array<bool, 6> gOnTop{};
std::array<bool, kSlotCount> gAudioOn{};
std::array<bool, kSlotCount> gStreamRestarted{};
std::array<bool, kSlotCount> gStorageStopped{};
std::array<QString, kSlotCount> gMailProblem{};
std::array<bool, kSlotCount> gRecordingLost{};
std::array<bool, kSlotCount> gExtInfo{};
QString gNonce;
std::array<QString, kSlotCount> gCamNonce;

QString gFontName;
float gFontSize = 0;
int gFontWeight = 0;
int gFontCharSet = 0;
int gUIWidth = 0;
int gUIHeight = 0;
QString gHelpFileName;
QString gAboutVersion;
QString gVersion;
std::array<int, 6> gExtraItem{};

QString gAppTitle = kBuiltInTitle;
QString gLblEmpty = QStringLiteral("EMPTY");
std::array<QString, 100> gLangEvent;
std::array<QString, 3> gLangMainMsg;
// The constant and its gLang copy are kept apart so that InitGlobalVariable can restore the
// built-in text after a language pack has replaced it.
const QString kBuiltInLogNotWritten =
    QStringLiteral("The event log of camera %1 cannot be written to \"%2\". "
                   "Its events are kept in memory until the log can be written.");
QString gLangLogNotWritten = kBuiltInLogNotWritten;
const QString kBuiltInSettingsNotSaved =
    QStringLiteral("The settings cannot be saved to \"%1\" (%2). They stay in effect while the "
                   "program runs and are saved when the file can be written; the file keeps the "
                   "settings it had.");
QString gLangSettingsNotSaved = kBuiltInSettingsNotSaved;
const QString kBuiltInSettingsLostAtExit =
    QStringLiteral("The settings cannot be saved to \"%1\" (%2). The program ends now: the "
                   "changes made since the last save are lost, and the file keeps the settings it "
                   "had.");
QString gLangSettingsLostAtExit = kBuiltInSettingsLostAtExit;
const QString kBuiltInStorageSkipped =
    QStringLiteral("Camera %1 does not record on this storage: %2");
QString gLangStorageSkipped = kBuiltInStorageSkipped;
// Entry i is the main.ini-style key of StorageText value i, and kBuiltInStorageTexts follows the
// same order. Keys cannot be derived from enum names: RecycleModeUnknown's key is
// "strRecycleMode". Inserting an enum value means inserting a key and a text at the same position
// in both arrays.
const std::array<const char*, kStorageTextCount> kStorageTextKeys = {
    "strNoStorage",        "strFolderNotMade",  "strFolderNotWritten", "strWhyFile",
    "strWhyDenied",        "strWhyReadOnly",    "strWhyNoDrive",       "strDiskTooSmall",
    "strFreeBelowReserve", "strFreeBelowQuota", "strRecycleFailed",    "strRecycleMode",
    "strFolderGone",       "strWriteFailed",    "strNextStorage",      "strCannotRecord",
    "strStoppedRecording", "strCameraNotBack",  "strRecycled",         "strCameraAway",
    "strCameraBack"};
// Fewer initialisers than kStorageTextCount would still compile, leaving the last entries empty,
// so the count here must be kept equal by hand. The Why texts have no closing full stop because
// they are placed into the %2 of FolderNotMade and FolderNotWritten, which end with their own.
const std::array<QString, kStorageTextCount> kBuiltInStorageTexts = {
    QStringLiteral("No storage folder is listed and enabled in the configuration."),
    QStringLiteral("The folder \"%1\" cannot be created: %2."),
    QStringLiteral("The folder \"%1\" cannot be written: %2."),
    QStringLiteral("\"%1\" is a file, not a folder"),
    QStringLiteral("there is no permission to write in \"%1\""),
    QStringLiteral("the disk that holds \"%1\" is read-only"),
    QStringLiteral("\"%1\" is not there: its drive is not connected"),
    QStringLiteral("The storage \"%1\" is on a disk of %2 MB, smaller than the %3 MB that must "
                   "stay free."),
    QStringLiteral("The storage \"%1\" has %2 MB free; %3 MB must stay free."),
    QStringLiteral("The storage \"%1\" has %2 MB free, less than the %3 MB that must stay free "
                   "plus the %4 MB that the recording cameras may still fill up to their limits."),
    QStringLiteral("Old recordings in \"%1\" cannot be deleted to make room."),
    QStringLiteral("The recycling mode %1 of main.ini is not known; choose one in the "
                   "configuration."),
    QStringLiteral("The folder \"%1\" is no longer there: it was removed or its drive was "
                   "disconnected."),
    QStringLiteral("The recording could not be written to \"%1\"."),
    QStringLiteral("Recordings go to the next storage that can take them."),
    QStringLiteral("Camera %1 cannot record."),
    QStringLiteral("Camera %1 is no longer recording."),
    QStringLiteral("The camera did not come back after its address, firmware or settings "
                   "changed; choose its recording mode again once it runs."),
    QStringLiteral("Recycling deleted the old recording \"%1\" (%2) to make room."),
    QStringLiteral("Camera %1 does not answer after its address, firmware or settings changed: it "
                   "is not recording. The program keeps trying to reach it and records as before "
                   "once it answers."),
    QStringLiteral("Camera %1 answers again and is connected; its recording mode is as before."),
};
std::array<QString, kStorageTextCount> gLangStorage = kBuiltInStorageTexts;
// Keys in MailCause order; kBuiltInMailCauses follows the same order.
const std::array<const char*, kMailCauseCount> kMailCauseKeys = {
    "strMailCertificate", "strMailNoAnswer", "strMailRecipient", "strMailLogin", "strMailNeedsTls"};
const std::array<QString, kMailCauseCount> kBuiltInMailCauses = {
    QStringLiteral("The motion mail was not sent: the mail server's certificate is not trusted."),
    QStringLiteral("The motion mail was not sent: the mail server does not answer."),
    QStringLiteral("The motion mail was not sent: the mail server refused the recipient."),
    QStringLiteral("The motion mail was not sent: the mail server refused the log-in."),
    QStringLiteral("The motion mail was not sent: the mail server offers no encrypted connection "
                   "(STARTTLS), and the user name and password are never sent without one."),
};
std::array<QString, kMailCauseCount> gLangMailCause = kBuiltInMailCauses;
// Keys in ResumedMode order: Manual, Motion, Schedule.
const std::array<const char*, kResumedModeCount> kResumedModeKeys = {
    "strResumedManual", "strResumedMotion", "strResumedSchedule"};
const std::array<QString, kResumedModeCount> kBuiltInResumedModes = {
    QStringLiteral("Camera %1: manual recording resumed after an unexpected end of the program."),
    QStringLiteral("Camera %1: recording on motion armed again after an unexpected end of the "
                   "program."),
    QStringLiteral("Camera %1: schedule recording resumed after an unexpected end of the program."),
};
std::array<QString, kResumedModeCount> gLangResumedMode = kBuiltInResumedModes;
// InitGlobalVariable clears this, so the start-up has to set it after calling InitGlobalVariable,
// or the flag is lost.
bool gUnexpectedEnd = false;
const QString kBuiltInNotRecording = QStringLiteral("NOT RECORDING (storage)");
const QString kBuiltInChoosePlayer =
    QStringLiteral("Choose the program that plays recordings in Settings (the panel's Settings "
                   "button), under Player.");
QString gLangNotRecording = kBuiltInNotRecording;
// Keys in WebQuestion order; kBuiltInWebQuestions follows the same order.
const std::array<const char*, kWebQuestionCount> kWebQuestionKeys = {
    "strWebRecording", "strWebMotion", "strWebSchedule"};
const std::array<QString, kWebQuestionCount> kBuiltInWebQuestions = {
    QStringLiteral("Camera %1 is recording. The recording stops while its web page is open and "
                   "starts again afterwards. Continue?"),
    QStringLiteral("Camera %1 is armed for motion. Motion is not recorded while its web page is "
                   "open; the camera is armed again afterwards. Continue?"),
    QStringLiteral("Camera %1 records on a schedule. Nothing is recorded while its web page is "
                   "open; the schedule goes on afterwards. Continue?"),
};
std::array<QString, kWebQuestionCount> gLangWebQuestion = kBuiltInWebQuestions;
const QString kBuiltInNotRecordingCamera = QStringLiteral("NOT RECORDING (camera away)");
QString gLangNotRecordingCamera = kBuiltInNotRecordingCamera;
QString gLangChoosePlayer = kBuiltInChoosePlayer;
std::array<QString, 5> gLangCtrlMsg;
std::array<QString, 2> gLangClientMsg;
std::array<QString, 4> gLangRec;
QString gLangOnLine;
QString gLangOffLine;
const QString kBuiltInReconnecting = QStringLiteral("Reconnecting...");
QString gLangReconnecting = kBuiltInReconnecting;
const QString kBuiltInNoSoundOutput =
    QStringLiteral("This computer has no sound output (the sound server cannot be reached or does "
                   "not answer): the sound of camera %1 is off. Press the sound button again once "
                   "the sound server runs.");
QString gLangNoSoundOutput = kBuiltInNoSoundOutput;
const QString kBuiltInSoundLost =
    QStringLiteral("The sound output was lost (the sound server stopped or does not answer); "
                   "the camera's sound is off.");
QString gLangSoundLost = kBuiltInSoundLost;
std::array<QString, 3> gLangPopup;
std::array<QString, 3> gLangClientSkl;
std::array<QString, 7> gDayName;
std::array<QString, 2> gModeName;
QString gLangModel;
QString gLangHWVER;
QString gLangFWVER;
QString gLangROMVER;
QString gLangMACADDR;
QString gLangIPADDR;
QString gLangName;
QString gLangCombineCaption;
QString gLangScanCaption;
QString gLangWebCaption;

// Storage 0 is taken from DataPath(), so any SetDataPath call has to come before this. ui() has to
// be usable too, because the current time is read from it.
void InitGlobalVariable()
{
    SetEndingUnattended(false);
    gCurCam = 1;
    gWinOpen.fill(false);
    gWindowPlaces.fill(std::nullopt);

    // One timestamp is read for all slots, so every slot starts with the same LastMotionTime.
    const QDateTime now = ui().Now();
    for (int n = 1; n <= kSlotCount; ++n) {
        CamInfo cam;  // the record's member initialisers are the start values
        cam.LastMotionTime = now;
        // Slot 0 is left untouched; only slots 1..kSlotCount are reset.
        gCam[n] = cam;
    }

    gLblEmpty = QStringLiteral("EMPTY");

    gBypassProxyServer = true;
    gEnableProxy = false;
    gProxyServerAddress.clear();
    gProxyServerPort = 8080;

    gReserveSpace = 0;
    gSplitFileMode = 0;
    gFileSize = 0;
    gFileTimeLimited = 0;

    // Every storage is cleared first, so entries left over from a longer list loaded earlier do
    // not survive. Only entry 0 is then filled in, as the single enabled storage.
    gStorage.fill(StorageInfo{});
    gStorageCount = 1;
    gStorage[0] =
        StorageInfo{DataPath(), true};  // the default storage lies where the program may write
    gActiveStorage = 1;

    gUseRecycleFlag = 0;
    gRecycleMode = 0;
    gRecycleSpaceValue = 0;
    gRecycleTime = 0;

    gCamCfgOpen = false;
    gScanMode = false;
    gScanDelay = 0;
    gScanCam = 1;
    gCombineMode = 0;
    gDeviceCount = 0;
    // Back to the single empty entry 0 with gDeviceCount 0, the same state as at the program's
    // start.
    gDevice.assign(1, DeviceInfo{});

    // Everything else starts as it does when the program starts: 0, False or empty.
    gPlayerMode = 0;
    gPlayerPath.clear();
    gPanelBtn.fill(BtnInfo{});
    gViewBtn.fill(BtnInfo{});
    gMaxTipNormal.clear();
    gMaxTipMaximized.clear();
    gDefaultPage.clear();
    gLanguage.clear();
    gOnTop.fill(false);
    gAudioOn.fill(false);
    gStreamRestarted.fill(false);
    gStorageStopped.fill(false);
    gMailProblem.fill(QString());
    gRecordingLost.fill(false);
    gExtInfo.fill(false);
    gIntervalEnabled = false;
    gNonce.clear();
    gCamNonce.fill(QString());
    gFontName.clear();
    gFontSize = 0;
    gFontWeight = 0;
    gFontCharSet = 0;
    gUIWidth = 0;
    gUIHeight = 0;
    gHelpFileName.clear();
    gAboutVersion.clear();
    gVersion.clear();
    gExtraItem.fill(0);
    // The built-in texts are restored rather than cleared. A pack loaded after this that lacks a
    // key then falls back to the built-in text, not to the previous pack's text.
    gAppTitle = kBuiltInTitle;
    gLangEvent.fill(QString());
    gLangMainMsg.fill(QString());
    gLangLogNotWritten = kBuiltInLogNotWritten;
    gLangSettingsNotSaved = kBuiltInSettingsNotSaved;
    gLangStorage = kBuiltInStorageTexts;
    gLangNotRecording = kBuiltInNotRecording;
    gLangMailCause = kBuiltInMailCauses;
    gLangResumedMode = kBuiltInResumedModes;
    gUnexpectedEnd = false;
    gLangNotRecordingCamera = kBuiltInNotRecordingCamera;
    gLangWebQuestion = kBuiltInWebQuestions;
    gLangChoosePlayer = kBuiltInChoosePlayer;
    gLangCtrlMsg.fill(QString());
    gLangClientMsg.fill(QString());
    gLangRec.fill(QString());
    gLangOnLine.clear();
    gLangOffLine.clear();
    gLangReconnecting = kBuiltInReconnecting;
    gLangNoSoundOutput = kBuiltInNoSoundOutput;
    gLangSoundLost = kBuiltInSoundLost;
    gLangSettingsLostAtExit = kBuiltInSettingsLostAtExit;
    gLangStorageSkipped = kBuiltInStorageSkipped;
    gLangPopup.fill(QString());
    gLangClientSkl.fill(QString());
    gDayName.fill(QString());
    gModeName.fill(QString());
    // These labels come only from a language pack and have no built-in text, so they start empty.
    for (QString* label :
         {&gLangModel, &gLangHWVER, &gLangFWVER, &gLangROMVER, &gLangMACADDR, &gLangIPADDR,
          &gLangName, &gLangCombineCaption, &gLangScanCaption, &gLangWebCaption})
        label->clear();
}

// Substitution example: "Camera %1 cannot record." with camera "1 (Porch)" gives "Camera 1 (Porch)
// cannot record.". Prefix example: a pack text "Offline" gives "1 (Porch): Offline".
QString WithCamera(const QString& text, const QString& camera)
{
    if (text.contains(QLatin1String("%1")))
        return text.arg(camera);
    return camera + QStringLiteral(": ") + text;
}

// A disabled slot shows off-line even if Reconnecting was left set. The reference is to the global
// itself, so a caller holding it sees a later language change.
const QString& ConnectionText(const CamInfo& cam)
{
    if (!cam.Enable)
        return gLangOffLine;
    return cam.Reconnecting ? gLangReconnecting : gLangOnLine;
}

// A disabled slot, and a slot receiving pictures, both get an empty text.
QString PictureDownText(const CamInfo& cam)
{
    return cam.Enable && cam.Reconnecting ? gLangReconnecting : QString();
}
