// Where recordings go: the storage picks, the camera folders and the
// recycling of old recordings by age or by a per-camera quota.
//
// A storage is a folder the operator configured; a camera's recordings lie in
// its camera folder "CAM<n>_<server name>" directly below the storage. A
// recording is a file of that folder whose name ends in "AVI" (any case);
// a protocol-3 camera writes a ".SUB" companion beside each.
#include "engine/frm_main.h"

#include "foundation/drives.h"
#include "foundation/helpers.h"
#include "foundation/size_text.h"
#include "platform/image_server/image_server.h"
#include "platform/log.h"
#include "platform/ui_services.h"
#include "platform/video_viewer/wis_viewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The settings as sizes in bytes; list indexes below 0 count as 0.
double ReserveBytes() { return (std::max<int>(0, gReserveSpace) * 50.0 + 500.0) * kMiB; }
double QuotaBytes() { return (std::max(0, gRecycleSpaceValue) * 200.0 + 200.0) * kMiB; }
double FileBytes() { return ((std::max<int>(0, gFileSize) + 1) * 10.0) * kMiB; }
qint64 AgeLimitHours() { return std::max(0, gRecycleTime) * 2LL + 2; }

bool IsRecordingName(const QString& name)
{
    return name.size() >= 3
           && name.right(3).compare(QLatin1String("AVI"), Qt::CaseInsensitive) == 0;
}

// What one camera folder holds: the size of everything below it, its
// recordings (in name order) and the companions beside them.
struct FolderContent {
    struct Recording {
        QString name;
        QString path;
        qint64 size = 0;
        qint64 mtimeMs = 0;  // since the epoch
        qint64 mtimeSecs() const { return mtimeMs >= 0 ? mtimeMs / 1000 : (mtimeMs - 999) / 1000; }
    };
    double totalBytes = 0;
    std::vector<Recording> recordings;
    QHash<QString, std::pair<QString, qint64>> companions;  // by lower-case stem: path, size
};

QString Stem(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)).toLower();
}

// Hands every entry of an open folder but "." and ".." whose status can be
// read (links not followed) to visit(folder fd, name, status), then closes
// the folder.
template <typename Visit> void ForEachEntry(DIR* dir, Visit visit)
{
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        visit(fd, e->d_name, st);
    }
    ::closedir(dir);
}

// Bytes of every file below a folder (links not followed).
double TreeBytes(int parentFd, const char* name)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    double total = 0;
    ForEachEntry(dir, [&](int folderFd, const char* entry, const struct stat& st) {
        if (S_ISDIR(st.st_mode))
            total += TreeBytes(folderFd, entry);
        else if (S_ISREG(st.st_mode))
            total += static_cast<double>(st.st_size);
    });
    return total;
}

// Reads the folder straight from the system: a split runs this on folders
// of thousands of recordings. A folder that does not exist is empty.
FolderContent ReadFolder(const QString& folder)
{
    FolderContent c;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return c;
    ForEachEntry(dir, [&](int folderFd, const char* entry, const struct stat& st) {
        if (S_ISDIR(st.st_mode)) {
            c.totalBytes += TreeBytes(folderFd, entry);
            return;
        }
        if (!S_ISREG(st.st_mode))
            return;
        c.totalBytes += static_cast<double>(st.st_size);
        const QString name = QFile::decodeName(entry);
        const QString filePath = folder + QLatin1Char('/') + name;
        if (IsRecordingName(name)) {
            const qint64 ms =
                static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            c.recordings.push_back({name, filePath, static_cast<qint64>(st.st_size), ms});
        } else if (name.endsWith(QLatin1String(".SUB"), Qt::CaseInsensitive)) {
            c.companions.insert(Stem(name), {filePath, static_cast<qint64>(st.st_size)});
        }
    });
    std::sort(c.recordings.begin(), c.recordings.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return c;
}

// The nearest path that exists at or above `path` ("" when none does): a
// folder, or a file that stands where a folder should be.
QString NearestExisting(const QString& path)
{
    QString p = QDir::cleanPath(path);
    while (!p.isEmpty()) {
        if (QFileInfo::exists(p))
            return p;
        const QString parent = QFileInfo(p).path();
        if (parent == p || parent == QLatin1String("."))
            break;
        p = parent;
    }
    return {};
}

// The nearest folder that exists at or above `path` ("" when none does).
QString NearestExistingFolder(const QString& path)
{
    const QString existing = NearestExisting(path);
    if (existing.isEmpty())
        return {};
    const QFileInfo info(existing);
    return info.isDir() ? existing : info.absolutePath();
}

// Folders in which the system mounts drives: a storage whose folder would
// have to be made right in one of them lies on a drive that is not there
// (it would otherwise be made on the system disk).
bool IsMountParent(const QString& folder)
{
    const QString parent = QFileInfo(folder).path();
    for (const char* place : {"/media", "/mnt", "/run/media"})
        if (folder == QLatin1String(place))
            return true;
    return parent == QLatin1String("/media") || parent == QLatin1String("/run/media");
}

// A path as the storage texts show it.
QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Storage k (1-based) may be tried: it is enabled and names a folder.
bool Usable(int k)
{
    const StorageInfo& s = gStorage[static_cast<size_t>(k - 1)];
    return s.Checked && !s.Path.trimmed().isEmpty();
}

// Whole MB, rounded down: a figure of the storage texts.
QString Mb(double bytes) { return WholeMBText(bytes); }

}  // namespace

QString frmMain::WhyForError(int error, const QString& folder)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return LangStorage(StorageText::WhyDenied).arg(Shown(folder));
    case EROFS:
        return LangStorage(StorageText::WhyReadOnly).arg(Shown(folder));
    case ENOTDIR:
    case EEXIST:
        return LangStorage(StorageText::WhyFile).arg(Shown(folder));
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString frmMain::MakeFolder(const QString& folder)
{
    const QString existing = NearestExisting(folder);
    if (!existing.isEmpty() && !QFileInfo(existing).isDir())
        return LangStorage(StorageText::WhyFile).arg(Shown(existing));
    const QString clean = QDir::cleanPath(folder);
    if (existing == clean)
        return {};
    // The folders to make, outermost first.
    QStringList missing;
    for (QString p = clean; p != existing && !p.isEmpty();) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    if (!existing.isEmpty() && !missing.isEmpty() && IsMountParent(existing))
        return LangStorage(StorageText::WhyNoDrive).arg(Shown(missing.front()));
    for (const QString& p : missing) {
        if (::mkdir(QFile::encodeName(p).constData(), 0777) == 0)
            continue;
        const int error = errno;
        if (error == EEXIST && QFileInfo(p).isDir())
            continue;  // made meanwhile
        return WhyForError(error, error == EEXIST ? p : QFileInfo(p).path());
    }
    return {};
}

QString frmMain::WritableWhy(const QString& folder)
{
    const QByteArray probe =
        QFile::encodeName(folder + QStringLiteral("/.write-test-%1").arg(::getpid()));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? QString() : WhyForError(errno, folder);
    ::close(fd);
    ::unlink(probe.constData());
    return {};
}

namespace {

// Deletes a recording and its companion; the bytes freed, or -1 when the
// recording could not be deleted.
double DeleteRecording(const FolderContent& content, const FolderContent::Recording& r)
{
    if (!QFile::remove(r.path))
        return -1;
    double freed = static_cast<double>(r.size);
    const auto companion = content.companions.constFind(Stem(r.name));
    if (companion != content.companions.constEnd() && QFile::remove(companion->first))
        freed += static_cast<double>(companion->second);
    return freed;
}

}  // namespace

QString frmMain::CameraFolderName(int n, const QString& serverName)
{
    return StripFileChars(QStringLiteral("CAM%1_").arg(n) + serverName.trimmed());
}

QString frmMain::JoinPath(const QString& path, const QString& name)
{
    if (path.endsWith(QLatin1Char('/')))
        return path + name;
    return path + QLatin1Char('/') + name;
}

qint64 frmMain::HourStartsBetween(const QDateTime& from, const QDateTime& to)
{
    const QDateTime a = from.toLocalTime();
    const QDateTime b = to.toLocalTime();
    return a.date().daysTo(b.date()) * 24 + b.time().hour() - a.time().hour();
}

void frmMain::SetDiskSpaceSource(DiskSpaceSource source) { m_diskSpace = std::move(source); }

frmMain::DiskSpace frmMain::SpaceAt(const QString& path) const
{
    if (m_diskSpace)
        return m_diskSpace(path);
    // A storage folder that does not exist yet will be made on the file
    // system of its nearest existing parent.
    const QString existing = NearestExistingFolder(path);
    if (existing.isEmpty())
        return {};
    const CAPIDisks disks;
    return {disks.DiskFreeSpace(existing), disks.DiskSizeAt(existing)};
}

QString frmMain::SpaceCause(const QString& storage, const DiskSpace& space)
{
    const double reserve = ReserveBytes();
    if (space.total > 0 && space.total < reserve)
        return LangStorage(StorageText::DiskTooSmall)
            .arg(Shown(storage), Mb(space.total), Mb(reserve));
    return LangStorage(StorageText::FreeBelowReserve)
        .arg(Shown(storage), Mb(space.free), Mb(reserve));
}

QString frmMain::CameraLabel(int n)
{
    const QString name =
        ValidSlot(n) ? gCam[static_cast<size_t>(n)].ServerName.trimmed() : QString();
    return name.isEmpty() ? QString::number(n) : QStringLiteral("%1 (%2)").arg(n).arg(name);
}

QStringList frmMain::StorageCauses(int n) const
{
    return ValidSlot(n) ? m_storageCauses[static_cast<size_t>(n)] : QStringList();
}

QString frmMain::StorageRefusalText(int n) const
{
    const QStringList causes = StorageCauses(n);
    if (causes.isEmpty())
        return {};
    return LangStorage(StorageText::CannotRecord).arg(CameraLabel(n)) + QStringLiteral("\n\n")
           + causes.join(QLatin1Char('\n'));
}

bool frmMain::CheckStorage(int n)
{
    if (m_closing || !ValidSlot(n))
        return false;
    QStringList& causes = m_storageCauses[static_cast<size_t>(n)];
    causes.clear();
    m_passedOver.clear();
    bool ok = false;
    try {
        // Every check picks afresh, also while the camera still has room
        // where it records: the next file goes to a storage ticked now, into
        // the folder of the camera the slot shows now, under its name now.
        ok = gUseRecycleFlag != 0 ? CheckStorageRecycle(n) : CheckStorageNoRecycle(n);
    } catch (...) {
        LogCaught(lcEngine(), "frmMain::CheckStorage");
        ok = false;
    }
    if (ok) {
        causes.clear();
        // One box for the storages passed over on the way, naming the camera.
        if (!m_passedOver.isEmpty())
            CameraBox(QString(gLangStorageSkipped)
                          .replace(QLatin1String("%2"), m_passedOver.join(QLatin1Char(' '))
                                                            + QLatin1Char(' ')
                                                            + LangStorage(StorageText::NextStorage))
                          .replace(QLatin1String("%1"), CameraLabel(n)));
        m_passedOver.clear();
    } else {
        causes.removeDuplicates();
        if (causes.isEmpty())
            causes << LangStorage(StorageText::NoStorage);
    }
    return ok;
}

void frmMain::HandFolder(int n, const QString& storage, const QString& folder, bool clearKeepFolder)
{
    m_recordStorage[static_cast<size_t>(n)] = storage;
    m_recordFolder[static_cast<size_t>(n)] = folder;
    if (gCam[n].Protocol == kProtocolViewer) {
        WisViewer1(n).setRecordPath(folder);
    } else {
        Cam(n).setRecordPath(folder);
        if (clearKeepFolder)
            Cam(n).setKeepFilePath(QString());
    }
}

bool frmMain::CheckStorageNoRecycle(int n)
{
    const int count = std::clamp(gStorageCount, 0, kMaxStorages);
    if (count == 0)
        return false;
    const auto next = [count](int k) { return k == count ? 1 : k + 1; };
    // A hand-edited active storage outside the list starts at the first.
    int k = gActiveStorage >= 1 && gActiveStorage <= count ? gActiveStorage : 1;
    const double reserve = ReserveBytes();
    for (int tried = 0; tried < count; ++tried, k = next(k)) {
        const StorageInfo& storage = gStorage[static_cast<size_t>(k - 1)];
        if (!storage.Checked)
            continue;
        bool another = false;
        for (int rest = tried + 1, j = next(k); rest < count; ++rest, j = next(j))
            another = another || Usable(j);
        const DiskSpace space = SpaceAt(storage.Path);
        QString folder;
        if (!CheckPath(n, storage.Path, CameraFolderName(n, gCam[n].ServerName), folder, another))
            continue;
        HandFolder(n, storage.Path, folder, true);
        if (reserve < space.free)
            return true;
        m_storageCauses[static_cast<size_t>(n)] << SpaceCause(storage.Path, space);
    }
    return false;
}

bool frmMain::CheckStorageRecycle(int n)
{
    const int count = std::clamp(gStorageCount, 0, kMaxStorages);
    QStringList& causes = m_storageCauses[static_cast<size_t>(n)];
    for (int k = 1; k <= count; ++k) {
        const StorageInfo& storage = gStorage[static_cast<size_t>(k - 1)];
        if (!storage.Checked)
            continue;
        bool another = false;
        for (int j = k + 1; j <= count; ++j)
            another = another || Usable(j);
        // Free space first, as the folder check may make folders.
        const DiskSpace space = SpaceAt(storage.Path);
        QString folder;
        if (!CheckPath(n, storage.Path, CameraFolderName(n, gCam[n].ServerName), folder, another))
            continue;  // an unusable storage is skipped
        gActiveStorage = k;
        HandFolder(n, storage.Path, folder, false);
        if (gRecycleMode == 1) {
            const int deleted = DeleteOldRecordings(n, folder);
            if (deleted < 0) {
                causes << LangStorage(StorageText::RecycleFailed).arg(Shown(folder));
                return false;
            }
            // Measured again when recordings were deleted.
            const DiskSpace now = deleted > 0 ? SpaceAt(storage.Path) : space;
            if (ReserveBytes() <= now.free)
                return true;
            causes << SpaceCause(storage.Path, now);
            return false;
        }
        if (gRecycleMode == 0)
            return KeepQuota(n, folder, storage.Path, space);
        causes << LangStorage(StorageText::RecycleModeUnknown).arg(gRecycleMode);
        return false;
    }
    return false;
}

bool frmMain::CheckPath(int n, const QString& path, const QString& folderName,
                        QString& recordFolder, bool another)
{
    if (path.trimmed().isEmpty())
        return false;
    recordFolder = JoinPath(path, folderName);
    const QString why = MakeFolder(recordFolder);
    if (why.isEmpty()) {
        m_unusableStorages.removeAll(path);
        return true;
    }
    const QString cause = LangStorage(StorageText::FolderNotMade).arg(Shown(recordFolder), why);
    m_storageCauses[static_cast<size_t>(n)] << cause;
    // When no storage takes the recording, the refusal's own box says it;
    // when another one does, a box of its own once the check has ended
    // (CheckStorage), once per storage, not at every file split.
    if (another && !m_unusableStorages.contains(path)) {
        m_unusableStorages << path;
        m_passedOver << cause;
    }
    return false;
}

QStringList frmMain::WhyRecordingStopped(int n) const
{
    const QString& folder = m_recordFolder[static_cast<size_t>(n)];
    const QString& storage = m_recordStorage[static_cast<size_t>(n)];
    if (folder.isEmpty())
        return {};
    if (!QFileInfo(folder).isDir())
        return {LangStorage(StorageText::FolderGone).arg(Shown(folder))};
    // The recorder stops a little above the reserve: the room for the next
    // picture and for the end of its file.
    const DiskSpace space = SpaceAt(storage);
    if (space.free <= ReserveBytes() + kFullMargin)
        return {SpaceCause(storage, space)};
    if (const QString why = WritableWhy(folder); !why.isEmpty())
        return {LangStorage(StorageText::FolderNotWritten).arg(Shown(folder), why)};
    return {LangStorage(StorageText::WriteFailed).arg(Shown(folder))};
}

void frmMain::ReportRecycled(int n, const QString& path, qint64 bytes)
{
    AddEvent(n, LangStorage(StorageText::Recycled).arg(Shown(path), SizeText(bytes)));
}

int frmMain::DeleteOldRecordings(int n, const QString& folder)
{
    const FolderContent content = ReadFolder(folder);
    const QDateTime now = ui().Now();
    const qint64 limit = AgeLimitHours();
    int deleted = 0;
    for (const auto& r : content.recordings) {
        if (HourStartsBetween(QDateTime::fromMSecsSinceEpoch(r.mtimeMs), now) <= limit)
            continue;
        if (DeleteRecording(content, r) < 0)
            return -1;
        ReportRecycled(n, r.path, r.size);
        ++deleted;
    }
    return deleted;
}

bool frmMain::KeepQuota(int n, const QString& folder, const QString& storagePath,
                        const DiskSpace& space)
{
    const double quota = QuotaBytes();
    FolderContent own = ReadFolder(folder);

    // Room the counted cameras may still fill up to their quotas.
    double spare = 0;
    for (int c = 1; c <= kSlotCount; ++c) {
        if (c != n && gCam[c].RecordMode == kRecordNone)
            continue;
        const double size =
            c == n ? own.totalBytes
                   : ReadFolder(JoinPath(storagePath, CameraFolderName(c, gCam[c].ServerName)))
                         .totalBytes;
        if (size < quota)
            spare += quota - size;
    }
    QStringList& causes = m_storageCauses[static_cast<size_t>(n)];
    const double reserve = ReserveBytes();
    if (reserve + spare > space.free) {
        if (reserve >= space.free)
            causes << SpaceCause(storagePath, space);
        else
            causes << LangStorage(StorageText::FreeBelowQuota)
                          .arg(Shown(storagePath), Mb(space.free), Mb(reserve), Mb(spare));
        return false;
    }

    const QString cannotRecycle = LangStorage(StorageText::RecycleFailed).arg(Shown(folder));
    const double limit = quota - FileBytes();
    if (limit <= 0) {
        causes << cannotRecycle;
        return false;  // not even one file fits: nothing is deleted
    }
    if (own.totalBytes <= limit)
        return true;

    // Oldest first, by whole seconds; equal times keep the name order.
    std::vector<FolderContent::Recording> byAge;
    for (const auto& r : own.recordings)
        if (r.name.size() > 3)
            byAge.push_back(r);
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const auto& a, const auto& b) { return a.mtimeSecs() < b.mtimeSecs(); });
    size_t next = 0;
    double size = own.totalBytes;
    while (size > limit) {
        if (byAge.size() - next < 2) {
            causes << cannotRecycle;
            return false;  // the newest recording is never deleted
        }
        const double freed = DeleteRecording(own, byAge[next]);
        if (freed < 0) {
            causes << cannotRecycle;
            return false;
        }
        ReportRecycled(n, byAge[next].path, byAge[next].size);
        ++next;
        size -= freed;
    }
    return true;
}
