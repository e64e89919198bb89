#include "foundation/settings.h"

#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/ini_values.h"
#include "foundation/window_places_kept.h"
#include "platform/image_server/camera_codes.h"
#include "platform/log.h"
#include "platform/settings_file.h"
#include "platform/ui_services.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kWindows = QStringLiteral("Windows");

// The [Windows] keys, by gWinOpen index: "x,y" of the window's top-left corner.
struct WindowKey {
    std::size_t index;
    const char* key;
};
constexpr WindowKey kWindowKeys[] = {{kWinOpenPanel, "Panel"}, {1, "Camera1"},
                                     {2, "Camera2"},           {3, "Camera3"},
                                     {4, "Camera4"},           {kWinOpenCombine, "Combined"}};

// "120,-40" as a point; nothing for any other text.
std::optional<QPoint> PlaceFromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool okX = false, okY = false;
    const int x = parts[0].trimmed().toInt(&okX);
    const int y = parts[1].trimmed().toInt(&okY);
    if (!okX || !okY)
        return std::nullopt;
    return QPoint(x, y);
}

// Where a key's value lives; its type is the type of the key.
using Field = std::variant<bool*, QString*, int*, qint16*>;

// What a missing key (or, for numbers and flags, an empty one) leaves: the
// value the field starts with, or false / 0 / an empty text.
enum class Absent { Keep, Clear };

// How a present value is read beyond its type. Any number that converts is
// loaded as written; the code that uses a value copes with odd ones (see
// settings.h), so that a file the operator edited still starts the program.
enum class Rule {
    None,
    KeepZero,      // a stored 0 is a value, not "absent"
    ScheduleOnly,  // record mode: only schedule recording comes back at start-up, every
                   // mode after an unexpected end (gUnexpectedEnd)
    StorageList,   // the storage count, then that many Path/Checked pairs
    ScheduleTime,  // written as HH:mm (HH:mm:ss when it has seconds), whatever it was read as
    ScheduleDate,  // written as yyyy-MM-dd, whatever it was read as
};

// One key of main.ini.
struct IniKey {
    QString key;
    Field field;
    Absent absent = Absent::Keep;
    Rule rule = Rule::None;
    bool* gated = nullptr;  // a flag that is false whenever this one is
};

struct Section {
    QString name;
    std::vector<IniKey> keys;
};

QString scheduleKey(int j, const char* field)
{
    return QStringLiteral("SCHEDULE%1_%2").arg(j).arg(QLatin1String(field));
}
QString storageKey(int k, const char* field)
{
    return QStringLiteral("Storage%1%2").arg(k).arg(QLatin1String(field));
}

std::vector<IniKey> camKeys(CamInfo& cam)
{
    std::vector<IniKey> keys = {
        {QStringLiteral("Enable"), &cam.Enable},
        // Enable is read first: a slot that is not assigned is not enabled.
        {QStringLiteral("Assign"), &cam.Assign, Absent::Keep, Rule::None, &cam.Enable},
        {QStringLiteral("UserName"), &cam.UserName},
        {QStringLiteral("Password"), &cam.Password},
        {QStringLiteral("IPAddress"), &cam.IPAddress},
        {QStringLiteral("MacAddress"), &cam.MacAddress},
        {QStringLiteral("Protocol"), &cam.Protocol, Absent::Keep},
        {QStringLiteral("IsLocalCamera"), &cam.IsLocalCamera},
        {QStringLiteral("Port"), &cam.Port, Absent::Keep},
        {QStringLiteral("FWVersion"), &cam.FWVersion},
        {QStringLiteral("HWVersion"), &cam.HWVersion},
        {QStringLiteral("ROMVersion"), &cam.ROMVersion},
        {QStringLiteral("ServerName"), &cam.ServerName},
        {QStringLiteral("ServerLocation"), &cam.ServerLocation},
        {QStringLiteral("ServerModel"), &cam.ServerModel},
        {QStringLiteral("RotateAngle"), &cam.RotateAngle, Absent::Clear},
        {QStringLiteral("RecordMode"), &cam.RecordMode, Absent::Clear, Rule::ScheduleOnly},
        {QStringLiteral("ScheduleCount"), &cam.ScheduleCount, Absent::Clear},
        {QStringLiteral("PT"), &cam.PT, Absent::Clear},
    };
    for (int j = 1; j <= kScheduleCount; ++j) {
        ScheduleInfo& e = cam.Schedule[static_cast<size_t>(j)];
        keys.insert(
            keys.end(),
            {
                {scheduleKey(j, "CHECK"), &e.CHECK, Absent::Clear},
                {scheduleKey(j, "MODE"), &e.MODE, Absent::Clear},
                {scheduleKey(j, "WeekOption"), &e.WeekOption, Absent::Clear},
                {scheduleKey(j, "DateStart"), &e.DateStart, Absent::Clear, Rule::ScheduleDate},
                {scheduleKey(j, "DateStop"), &e.DateStop, Absent::Clear, Rule::ScheduleDate},
                {scheduleKey(j, "TimeStart"), &e.TimeStart, Absent::Clear, Rule::ScheduleTime},
                {scheduleKey(j, "TimeStop"), &e.TimeStop, Absent::Clear, Rule::ScheduleTime},
            });
    }
    keys.insert(keys.end(), {
                                {QStringLiteral("MailTo"), &cam.MailTo, Absent::Clear},
                                {QStringLiteral("MailFrom"), &cam.MailFrom, Absent::Clear},
                                {QStringLiteral("MailServer"), &cam.MailServer, Absent::Clear},
                                {QStringLiteral("MailSubject"), &cam.MailSubject, Absent::Clear},
                                {QStringLiteral("MailUserName"), &cam.MailUserName, Absent::Clear},
                                {QStringLiteral("MailPassword"), &cam.MailPassword, Absent::Clear},
                                {QStringLiteral("MailIntervalTime"), &cam.MailIntervalTime,
                                 Absent::Keep, Rule::KeepZero},
                                {QStringLiteral("Sensitivity"), &cam.Sensitivity},
                                {QStringLiteral("Alarm"), &cam.Alarm},
                                {QStringLiteral("SendEmail"), &cam.SendEmail},
                                {QStringLiteral("Trig1"), &cam.Trig1},
                                {QStringLiteral("Trig2"), &cam.Trig2},
                            });
    return keys;
}

std::vector<IniKey> generalKeys()
{
    return {
        {QStringLiteral("BypassProxyServer"), &gBypassProxyServer, Absent::Clear},
        {QStringLiteral("EnableProxy"), &gEnableProxy, Absent::Clear},
        {QStringLiteral("ProxyServerAddress"), &gProxyServerAddress},
        {QStringLiteral("ProxyServerPort"), &gProxyServerPort, Absent::Keep},
        {QStringLiteral("ReserveSpace"), &gReserveSpace, Absent::Keep},
        {QStringLiteral("SplitFileMode"), &gSplitFileMode, Absent::Keep},
        {QStringLiteral("FileSize"), &gFileSize, Absent::Keep},
        {QStringLiteral("FileTimeLimited"), &gFileTimeLimited, Absent::Keep},
        {QStringLiteral("StorageCount"), &gStorageCount, Absent::Keep, Rule::StorageList},
        {QStringLiteral("ActiveStorage"), &gActiveStorage, Absent::Keep},
        {QStringLiteral("UseRecycleFlag"), &gUseRecycleFlag, Absent::Keep},
        {QStringLiteral("RecycleMode"), &gRecycleMode, Absent::Keep},
        {QStringLiteral("RecycleSpaceValue"), &gRecycleSpaceValue, Absent::Keep},
        {QStringLiteral("RecycleTime"), &gRecycleTime, Absent::Keep},
        {QStringLiteral("ScanDelay"), &gScanDelay, Absent::Keep},
        {QStringLiteral("PlayerMode"), &gPlayerMode, Absent::Keep},
        {QStringLiteral("PlayerPath"), &gPlayerPath},
    };
}

// Every key of main.ini, in the order it is written: the four cameras, then
// the general settings.
std::vector<Section> mainIniSections()
{
    std::vector<Section> sections;
    for (int n = 1; n <= kSlotCount; ++n)
        sections.push_back({QStringLiteral("Cam%1").arg(n), camKeys(gCam[static_cast<size_t>(n)])});
    sections.push_back({kGeneral, generalKeys()});
    return sections;
}

// How main.ini names the data folder as a storage: wherever the data folder
// lies, so that moving it moves the recordings in it too.
const QString kDataFolderMark = QStringLiteral(".");

// The program's name: the per-user data folder is named after it, and so is
// the program in a folder it was installed or built in.
const QString kProgramName = QStringLiteral("camclient");

bool sameFolder(const QString& a, const QString& b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists()
           && first.canonicalFilePath() == second.canonicalFilePath();
}

// A storage path as main.ini holds it: the data folder as its mark, any other
// path as it stands.
QString storagePathForIni(const QString& path)
{
    return !path.trimmed().isEmpty() && sameFolder(path, DataPath()) ? kDataFolderMark : path;
}

// A storage path read from main.ini: a relative path (the mark among them)
// lies below the data folder; an empty one stays empty (no storage).
QString storagePathFromIni(const QString& text)
{
    if (text.trimmed().isEmpty() || QDir::isAbsolutePath(text))
        return text;
    return QDir::cleanPath(QDir(DataPath()).filePath(text));
}

// A full storage path that an older main.ini wrote for the data folder of its
// time, a data folder whose content has since been moved: a folder named as
// the per-user data folder (camclient, .camclient) or holding the program
// (a program folder, the data folder while the program could write there),
// that holds neither a main.ini nor a camera folder now, or is gone. A folder
// of another name that is gone (a drive not connected) is not taken for one,
// nor a folder that cannot be read.
bool formerDataFolder(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const QString clean = QDir::cleanPath(path);
    const QString name = QFileInfo(clean).fileName();
    const QDir dir(clean);
    const bool named = name == kProgramName || name == QLatin1Char('.') + kProgramName;
    if (!named && !QFileInfo(dir.filePath(kProgramName)).isFile())
        return false;
    const QFileInfo info(clean);
    if (!info.exists())
        return true;
    if (!info.isDir() || !info.isReadable()
        || QFileInfo::exists(dir.filePath(QStringLiteral("main.ini"))))
        return false;
    const QStringList cameraFolders = dir.entryList(
        {QStringLiteral("CAM[1-4]_*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    return cameraFolders.isEmpty();
}

// Up to sixteen entries are read; a larger count is an error after them. No
// count, or one below 1 (a list that holds no storage): one storage, the
// data folder, checked.
void readStorageList(const IniReader& r, const QString& s, const IniKey& k)
{
    int count = 0;
    if (!r.Int32(s, k.key, count) || count < 1) {
        gStorage[0] = StorageInfo{DataPath(), true};
        gStorageCount = 1;
        return;
    }
    const int readable = std::min(count, kMaxStorages);
    for (int i = 1; i <= readable; ++i) {
        StorageInfo& entry = gStorage[static_cast<size_t>(i - 1)];
        if (r.Text(s, storageKey(i, "Path"), entry.Path))
            entry.Path = storagePathFromIni(entry.Path);
        bool checked = false;
        entry.Checked = r.Flag(s, storageKey(i, "Checked"), checked) && checked;
    }
    // An older file names the data folder by its full path: when the data
    // folder moved, the first storage that was the old one is the data folder
    // again (unless the data folder is listed already).
    const auto begin = gStorage.begin();
    const auto end = begin + readable;
    const QString data = DataPath();
    if (std::none_of(begin, end, [&](const StorageInfo& e) { return sameFolder(e.Path, data); })) {
        const auto former =
            std::find_if(begin, end, [](const StorageInfo& e) { return formerDataFolder(e.Path); });
        if (former != end) {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("LoadSettings: [%1] %2 = \"%3\" was the data folder of an "
                                  "earlier run; the storage is the data folder \"%4\"")
                       .arg(s, storageKey(static_cast<int>(former - begin) + 1, "Path"),
                            former->Path, data);
            former->Path = data;
        }
    }
    if (count > kMaxStorages)
        throw IniError(QStringLiteral("[%1] %2 = %3 is more than %4 storages")
                           .arg(s, k.key)
                           .arg(count)
                           .arg(kMaxStorages)
                           .toStdString());
    gStorageCount = count;
}

// The table holds sixteen storages: never more are written, so that the file
// always loads again.
void writeStorageList(SettingsFile& file, const QString& s, const IniKey& k)
{
    const int count = std::min(gStorageCount, kMaxStorages);
    file.SetValue(s, k.key, count);
    for (int i = 1; i <= count; ++i) {
        const StorageInfo& entry = gStorage[static_cast<size_t>(i - 1)];
        file.SetValue(s, storageKey(i, "Path"), storagePathForIni(entry.Path));
        file.SetValue(s, storageKey(i, "Checked"), entry.Checked);
    }
}

// The recording mode a slot starts in: schedule mode after an end the
// operator chose; after an unexpected end the mode main.ini saved then (a
// number that is no mode is none).
int RestoredRecordMode(int saved)
{
    if (gUnexpectedEnd)
        return saved >= kRecordManual && saved <= kRecordMotion ? saved : kRecordNone;
    return saved == kRecordSchedule ? saved : kRecordNone;
}

// Reads one number under its reading rule; false when absent.
template <typename Int>
bool readNumber(const IniReader& r, const QString& s, const IniKey& k, Int& v)
{
    if constexpr (sizeof(Int) == 2)
        return r.Int16(s, k.key, v);
    else if (k.rule == Rule::KeepZero)
        return r.Int32KeepZero(s, k.key, v);
    else
        return r.Int32(s, k.key, v);
}

void readKey(const IniReader& r, const QString& s, const IniKey& k)
{
    if (k.rule == Rule::StorageList)
        return readStorageList(r, s, k);
    const bool clear = k.absent == Absent::Clear;
    std::visit(
        [&](auto* field) {
            using T = std::remove_pointer_t<decltype(field)>;
            if constexpr (std::is_same_v<T, QString>) {
                if (!r.Text(s, k.key, *field) && clear)
                    field->clear();
            } else if constexpr (std::is_same_v<T, bool>) {
                bool v = false;
                if (r.Flag(s, k.key, v))
                    *field = v;
                else if (clear)
                    *field = false;
            } else {
                T v = 0;
                if (!readNumber(r, s, k, v)) {
                    if (clear)
                        *field = 0;
                    return;
                }
                if (k.rule == Rule::ScheduleOnly)
                    *field = static_cast<T>(RestoredRecordMode(static_cast<int>(v)));
                else
                    *field = v;
            }
        },
        k.field);
    if (k.gated && !*std::get<bool*>(k.field))
        *k.gated = false;
}

// A schedule time or date in its written form; a text that reads as
// neither is written as it stands, so that nothing is lost.
QString scheduleText(Rule rule, const QString& text)
{
    if (rule == Rule::ScheduleTime) {
        const QTime time = ScheduleTimeFromText(text);
        if (time.isValid() && time.second() != 0)
            return time.toString(u"HH:mm:ss");
        return time.isValid() ? ScheduleTimeToText(time) : text;
    }
    const QDate date = ScheduleDateFromText(text);
    return date.isValid() ? ScheduleDateToText(date) : text;
}

void writeKey(SettingsFile& file, const QString& s, const IniKey& k)
{
    if (k.rule == Rule::StorageList)
        return writeStorageList(file, s, k);
    if (k.rule == Rule::ScheduleTime || k.rule == Rule::ScheduleDate) {
        file.SetValue(s, k.key, scheduleText(k.rule, *std::get<QString*>(k.field)));
        return;
    }
    std::visit([&](auto* field) { file.SetValue(s, k.key, *field); }, k.field);
}

// What the last successful save wrote, and the file it left, so that a save
// of unchanged settings (every camera push saves) costs no disk write.
struct LastSave {
    QString path;
    QByteArray data;
    struct stat file {};
};
LastSave gLastSave;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mode == b.st_mode && a.st_mtim.tv_sec == b.st_mtim.tv_sec
           && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

QString MainIniPath() { return DataPath() + QStringLiteral("/main.ini"); }

bool SaveSettings(QString* error)
{
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    try {
        SettingsFile file;
        file.FileName(MainIniPath());
        file.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        for (const Section& section : mainIniSections())
            for (const IniKey& key : section.keys)
                writeKey(file, section.name, key);
        for (const WindowKey& w : kWindowKeys)
            if (const std::optional<QPoint>& place = gWindowPlaces[w.index])
                file.SetValue(kWindows, QString::fromLatin1(w.key),
                              QStringLiteral("%1,%2").arg(place->x()).arg(place->y()));

        const QByteArray data = file.ToData();
        const QByteArray nativePath = QFile::encodeName(file.FileName());
        struct stat now {};
        if (gLastSave.path == file.FileName() && gLastSave.data == data
            && ::stat(nativePath.constData(), &now) == 0 && sameFile(now, gLastSave.file))
            return true;  // the file on disk already holds exactly this

        QDir().mkpath(QFileInfo(file.FileName()).absolutePath());
        if (!file.Save())
            return failed(file.ErrorString());
        gLastSave = LastSave{file.FileName(), data, {}};
        if (::stat(nativePath.constData(), &gLastSave.file) != 0)
            gLastSave.path.clear();
        return true;
    } catch (const std::exception& e) {
        LogCaught(lcFoundation(), "SaveSettings");
        return failed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        LogCaught(lcFoundation(), "SaveSettings");
        return failed(QStringLiteral("unknown error"));
    }
}

namespace {
// A program save's failure was shown and no save has worked since.
bool gSaveFailureShown = false;
bool gEndingUnattended = false;
bool gWarningOpen = false;
}  // namespace

bool SettingsWarningOpen() { return gWarningOpen; }

void SetEndingUnattended(bool unattended) { gEndingUnattended = unattended; }

bool EndingUnattended() { return gEndingUnattended; }

bool SaveSettingsOrWarn(SaveRequest request, QString* said)
{
    QString why;
    if (SaveSettings(&why)) {
        gSaveFailureShown = false;
        return true;
    }
    // At the end no later save follows: the warning says what is lost.
    const QString& warning =
        request == SaveRequest::Ending ? gLangSettingsLostAtExit : gLangSettingsNotSaved;
    const QString text = QString(warning).arg(MainIniPath(), why);
    if (said)
        *said = text;
    if (gEndingUnattended) {
        // For whoever ended the program: a service manager's journal, a terminal.
        std::fprintf(stderr, "camclient: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        return false;
    }
    if (request != SaveRequest::Program || !gSaveFailureShown) {
        gSaveFailureShown = true;
        struct Shown {
            bool before = gWarningOpen;
            Shown() { gWarningOpen = true; }
            ~Shown() { gWarningOpen = before; }
        } shown;
        ui().MsgBox(text, MsgButtons::OK, MsgIcon::Warning, gAppTitle);
    }
    return false;
}

bool LoadSettings(QString* error)
{
    const QString path = MainIniPath();
    if (!QFileInfo::exists(path))
        return true;
    const auto failed = [&](const QString& why) {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return false;
    };
    try {
        SettingsFile file;
        file.FileName(path);
        if (!file.Load())
            return failed(QStringLiteral("cannot be read (%1)").arg(file.ErrorString()));
        const IniReader reader(file);
        for (const Section& section : mainIniSections())
            for (const IniKey& key : section.keys)
                readKey(reader, section.name, key);
        // A place that does not read as "x,y" is no place.
        for (const WindowKey& w : kWindowKeys) {
            QString text;
            if (reader.Text(kWindows, QString::fromLatin1(w.key), text))
                gWindowPlaces[w.index] = PlaceFromText(text);
        }
        return true;
    } catch (const IniError& e) {
        LogCaught(lcFoundation(), "LoadSettings");
        return failed(QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        LogCaught(lcFoundation(), "LoadSettings");
        return failed(QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        LogCaught(lcFoundation(), "LoadSettings");
        return failed(QStringLiteral("cannot be read"));
    }
}

int ReserveSpaceMB() { return 500 + 50 * std::clamp<int>(gReserveSpace, 0, 32767); }

namespace {
// Split sizes and times: the video viewer takes them as 16-bit numbers.
constexpr int kMaxSplit = 32760;
int splitUnits(int index) { return std::min((std::clamp(index, 0, 32767) + 1) * 10, kMaxSplit); }
}  // namespace

int SplitFileSizeMB() { return splitUnits(gFileSize); }
int SplitFileMinutes() { return splitUnits(gFileTimeLimited); }

int ScanStepSeconds()
{
    constexpr int kMaxStep = 24 * 86'400;
    return gScanDelay >= kMaxStep ? kMaxStep : std::max(gScanDelay + 1, 1);
}

int QuarterTurn(int degrees)
{
    return degrees == 90 || degrees == 180 || degrees == 270 ? degrees : 0;
}

int CameraPort(const CamInfo& cam)
{
    if (cam.Port >= 1 && cam.Port <= 65535)
        return cam.Port;
    const bool web = cam.Protocol == kProtocolServer80 || cam.Protocol == kProtocolServer80NoNet;
    return web ? 80 : kDefaultCamPort;
}

int GetFirstCheckedStorage()
{
    if (gStorageCount < 1)
        return 0;
    for (int k = 1; k <= kMaxStorages; ++k)
        if (gStorage[static_cast<size_t>(k - 1)].Checked)
            return k;
    return 0;
}

QTime ScheduleTimeFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QLocale c = QLocale::c();
    for (const char* format : {"HH:mm", "HH:mm:ss", "h:mm", "h:mm:ss", "h:mm AP", "h:mm:ss AP",
                               "h:mm ap", "h:mm:ss ap"}) {
        const QTime time = c.toTime(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return {};
}

QDate ScheduleDateFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QLocale c = QLocale::c();
    for (const char* format : {"yyyy-MM-dd", "M/d/yyyy"}) {
        const QDate date = c.toDate(t, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    const QLocale system = QLocale::system();
    QDate date = system.toDate(t, QLocale::ShortFormat);
    if (date.isValid() && date.year() < 100)
        date = date.addYears(2000);  // two-digit years in short formats
    return date;
}

QString ScheduleTimeToText(const QTime& time)
{
    return time.isValid() ? time.toString(u"HH:mm") : QString();
}
QString ScheduleDateToText(const QDate& date)
{
    return date.isValid() ? date.toString(u"yyyy-MM-dd") : QString();
}
