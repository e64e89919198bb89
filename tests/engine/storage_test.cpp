// The storage picks and the recycling of old recordings, against real
// folders in a temporary directory, a fake clock and a table of free space.
#include "engine_fixture.h"
#include "foundation/drives.h"
#include "foundation/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <map>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

class StorageTest : public EngineFixture {
protected:
    StorageTest()
    {
        engine.SetDiskSpaceSource(Table());
        for (int n = 1; n <= kSlotCount; ++n)
            cam(n).storageReadyValue = false;  // the camera has no folder yet
        gUseRecycleFlag = 0;
        gReserveSpace = 0;       // R = 500 MiB
        gRecycleSpaceValue = 0;  // Q = 200 MiB
        gFileSize = 0;           // S = 10 MiB
        gRecycleTime = 0;        // 2 hours
    }

    // Free space and disk sizes from the tables below.
    frmMain::DiskSpaceSource Table()
    {
        return [this](const QString& path) {
            ++freeQueries;
            frmMain::DiskSpace space;
            if (freeFn) {
                space.free = freeFn(path);
            } else {
                const auto it = free.find(path);
                space.free = it == free.end() ? 0.0 : it->second;
            }
            const auto size = total.find(path);
            space.total = size == total.end() ? 0.0 : size->second;
            return space;
        };
    }

    // Storage k (1-based) at <tmp>/s<k>, checked or not, with this much free.
    QString Storage(int k, bool checked, double freeMiB)
    {
        const QString path = dir.filePath(QStringLiteral("s%1").arg(k));
        gStorage[static_cast<size_t>(k - 1)] = StorageInfo{path, checked};
        gStorageCount = std::max(gStorageCount, k);
        free[path] = freeMiB * kMiB;
        return path;
    }
    // A file of `mib` MiB (sparse) modified at `mtime`.
    static QString MakeFile(const QString& path, double mib, const QDateTime& mtime)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(static_cast<qint64>(mib * kMiB));
        f.close();
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(mtime, QFileDevice::FileModificationTime));
        f.close();
        return path;
    }
    // A recording's name as the recorder gives it (UTC time of its start).
    static QString RecName(const QDateTime& start)
    {
        return start.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
               + QStringLiteral("Z.AVI");
    }
    QDateTime At(int h, int m, int s = 0, int ms = 0) const
    {
        return QDateTime(QDate(2026, 12, 9), QTime(h, m, s, ms));
    }
    static QStringList Files(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    QStringList RecordPaths(int n) const
    {
        QStringList out;
        for (const auto& c : controls.cams[n]->calls)
            if (c.id == CamId::RecordPath)
                out << c.args.value(0).toString();
        return out;
    }

    std::map<QString, double> free;
    std::map<QString, double> total;  // a disk's size; not known when missing
    std::function<double(const QString&)> freeFn;
    int freeQueries = 0;
};

TEST_F(StorageTest, CameraFolderNamesAndJoins)
{
    struct Case {
        int n;
        QString serverName;
        QString path;
        QString folder;
    };
    const Case cases[] = {
        {2, QStringLiteral("Lobby/East"), QStringLiteral("/rec"),
         QStringLiteral("/rec/CAM2_LobbyEast")},
        {1, QStringLiteral("Name"), QStringLiteral("/rec/"), QStringLiteral("/rec/CAM1_Name")},
        {3, QStringLiteral("\\/:*?\"<>|"), QStringLiteral("/r"), QStringLiteral("/r/CAM3_")},
        // Trimmed before the characters go: the blank after the slash stays.
        {4, QStringLiteral("  a/ b  "), QStringLiteral("/r"), QStringLiteral("/r/CAM4_a b")},
        {1, QStringLiteral(" / x"), QStringLiteral("/r"), QStringLiteral("/r/CAM1_ x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverName.toStdString());
        EXPECT_EQ(frmMain::JoinPath(c.path, frmMain::CameraFolderName(c.n, c.serverName)),
                  c.folder);
    }
}

TEST_F(StorageTest, HourStartsAreCountedAsAClockCountsThem)
{
    struct Case {
        QDateTime from;
        QDateTime to;
        qint64 hours;
    };
    const QDate d(2026, 12, 9);
    const Case cases[] = {
        {QDateTime(d, QTime(10, 59)), QDateTime(d, QTime(12, 0)), 2},
        {QDateTime(d, QTime(10, 59)), QDateTime(d, QTime(11, 59, 59)), 1},
        {QDateTime(d, QTime(11, 0)), QDateTime(d, QTime(11, 59, 59)), 0},
        {QDateTime(d, QTime(23, 30)), QDateTime(d.addDays(1), QTime(0, 10)), 1},
        {QDateTime(d, QTime(12, 0)), QDateTime(d, QTime(10, 0)), -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frmMain::HourStartsBetween(c.from, c.to), c.hours)
            << c.from.toString().toStdString() << " -> " << c.to.toString().toStdString();
}

TEST_F(StorageTest, PlainPickWalksTheCheckedStoragesFromTheActiveOne)
{
    struct Case {
        const char* name;
        std::vector<std::pair<bool, double>> storages;  // checked, free MiB
        int active;
        bool ok;
        std::vector<int> handed;  // storages whose folder the camera got, in order
    };
    const Case cases[] = {
        {"first has room", {{true, 900}, {true, 900}}, 1, true, {1}},
        {"starts at the active one", {{true, 900}, {true, 900}}, 2, true, {2}},
        {"full active, wraps to 1", {{true, 900}, {true, 100}}, 2, true, {2, 1}},
        {"unchecked skipped", {{false, 900}, {true, 900}}, 1, true, {2}},
        {"reserve exactly free is full", {{true, 500}}, 1, false, {1}},
        {"just above the reserve", {{true, 500.01}}, 1, true, {1}},
        {"all full", {{true, 10}, {true, 20}, {true, 30}}, 2, false, {2, 3, 1}},
        {"none checked", {{false, 900}, {false, 900}}, 1, false, {}},
        {"active beyond the list starts at 1", {{true, 10}, {true, 900}}, 9, true, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam(1).calls.clear();
        gStorageCount = 0;
        for (size_t i = 0; i < c.storages.size(); ++i)
            Storage(static_cast<int>(i + 1), c.storages[i].first, c.storages[i].second);
        gActiveStorage = c.active;
        Assign(1, 0);
        gCam[1].ServerName = QStringLiteral(" Door ");

        EXPECT_EQ(engine.CheckStorage(1), c.ok);

        QStringList expected;
        for (const int k : c.handed)
            expected << gStorage[static_cast<size_t>(k - 1)].Path + QStringLiteral("/CAM1_Door");
        EXPECT_EQ(RecordPaths(1), expected);
        for (const QString& folder : expected)
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        EXPECT_EQ(cam(1).Count(CamId::KeepFilePath), static_cast<int>(expected.size()));
        if (!expected.isEmpty()) {
            EXPECT_EQ(cam(1).Args(CamId::KeepFilePath).value(0).toString(), QString());
        }
        EXPECT_EQ(gActiveStorage, c.active);  // the plain pick never moves it
    }
    EXPECT_TRUE(fake.messages.empty());
}

TEST_F(StorageTest, AProtocol3SlotGetsItsFolderThroughTheViewer)
{
    Storage(1, true, 900);
    Assign(2, 3);
    EXPECT_TRUE(engine.CheckStorage(2));
    EXPECT_EQ(viewer(2).recordPath, gStorage[0].Path + QStringLiteral("/CAM2_Cam 2"));
    EXPECT_EQ(cam(2).Count(CamId::RecordPath), 0);
    EXPECT_EQ(cam(2).Count(CamId::KeepFilePath), 0);
}

// A camera that still has room where it records does not keep that folder:
// every check (a start, a file split) picks with the storages ticked now and
// the slot's camera under its name now, with recycling or without.
TEST_F(StorageTest, EveryCheckPicksWithTheStoragesAndTheCameraOfNow)
{
    const QString s1 = Storage(1, true, 900);
    const QString s2 = Storage(2, false, 900);
    gActiveStorage = 1;
    Assign(1, 0);
    gCam[1].ServerName = QStringLiteral("Shed");
    for (const int recycle : {0, 1}) {
        SCOPED_TRACE(recycle);
        gUseRecycleFlag = recycle;
        gRecycleMode = 1;
        gStorage[0].Checked = true;
        gStorage[1].Checked = false;
        gActiveStorage = 1;
        gCam[1].ServerName = QStringLiteral("Shed");
        cam(1).storageReadyValue = true;  // room where it records: asked no more
        cam(1).calls.clear();
        const auto next = [&] {
            EXPECT_TRUE(engine.CheckStorage(1));
            return RecordPaths(1).value(RecordPaths(1).size() - 1);
        };
        EXPECT_EQ(next(), s1 + QStringLiteral("/CAM1_Shed"));
        EXPECT_EQ(next(), s1 + QStringLiteral("/CAM1_Shed"));  // nothing changed
        // Storage 1 unticked, storage 2 ticked, as the dialog's OK leaves them.
        gStorage[0].Checked = false;
        gStorage[1].Checked = true;
        gActiveStorage = GetFirstCheckedStorage();
        EXPECT_EQ(next(), s2 + QStringLiteral("/CAM1_Shed"));
        // Another camera in the slot, then a new name for it.
        gCam[1].ServerName = QStringLiteral("Loft");
        EXPECT_EQ(next(), s2 + QStringLiteral("/CAM1_Loft"));
        gCam[1].ServerName = QStringLiteral("Loft East");
        EXPECT_EQ(next(), s2 + QStringLiteral("/CAM1_Loft East"));
        EXPECT_EQ(cam(1).Count(CamId::StorageReady), 0);
    }
    // The old folders stay as they were; nothing else is made.
    EXPECT_EQ(QDir(s1).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("CAM1_Shed")});
    EXPECT_EQ(QDir(s2).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("CAM1_Loft"), QStringLiteral("CAM1_Loft East"),
                           QStringLiteral("CAM1_Shed")}));

    // A protocol-3 camera put into a slot that held another: the viewer gets
    // the folder, whatever the slot's camera object still holds.
    gUseRecycleFlag = 0;
    gCam[1].Protocol = 3;
    gCam[1].ServerName = QStringLiteral("Porch");
    EXPECT_TRUE(engine.CheckStorage(1));
    EXPECT_EQ(viewer(1).recordPath, s2 + QStringLiteral("/CAM1_Porch"));
}

TEST_F(StorageTest, AFolderThatCannotBeMadeSkipsItsStorageAndIsReportedOnce)
{
    // A file where the storage folder should be.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    MakeFile(blocked, 0, At(9, 0));
    gStorage[0] = StorageInfo{blocked, true};
    free[blocked] = 900 * kMiB;
    Storage(2, true, 900);
    gStorage[2] = StorageInfo{QString(), true};  // an empty path: no message
    gStorageCount = 3;
    gActiveStorage = 1;
    Assign(1, 0);

    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(engine.CheckStorage(1));
        EXPECT_EQ(cam(1).recordPath, gStorage[1].Path + QStringLiteral("/CAM1_Cam 1"));
    }
    ASSERT_EQ(fake.messages.size(), 1u);  // once per storage, not at every pick
    EXPECT_EQ(fake.shownBoxes, 1);
    EXPECT_EQ(fake.messages[0].title, gAppTitle);
    EXPECT_TRUE(fake.messages[0].text.startsWith(
        QStringLiteral("Camera 1 (Cam 1) does not record on this storage: The folder \"")
        + blocked))
        << fake.messages[0].text.toStdString();

    // Recycling takes the first usable checked storage and makes it active.
    gUseRecycleFlag = 1;
    gRecycleMode = 1;
    EXPECT_TRUE(engine.CheckStorage(1));
    EXPECT_EQ(gActiveStorage, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.messages.size(), 1u);

    // Only an empty path or an unusable one: no storage.
    gStorage[1].Checked = false;
    EXPECT_FALSE(engine.CheckStorage(1));
    gStorageCount = 0;
    EXPECT_FALSE(engine.CheckStorage(1));
    gUseRecycleFlag = 0;
    EXPECT_FALSE(engine.CheckStorage(1));
}

// Every refusal names the storage and the cause with its figures, from the
// language texts: the causes as the engine keeps them, the box of a refused
// start and the event line. A storage passed over for another that takes the
// recording gets a box of its own, naming the camera; when none takes it,
// the refusal alone says so (one fault, one box).
TEST_F(StorageTest, TheStoragePicksSayWhichStorageAndWhy)
{
    const QString afile = dir.filePath(QStringLiteral("afile"));
    MakeFile(afile, 0, At(9, 0));
    const QString blocked = afile + QStringLiteral("/sub");
    const QString folderIn = QStringLiteral("/CAM1_Cam 1");
    const auto quoted = [](const QString& path) {
        return QLatin1Char('"') + path + QLatin1Char('"');
    };
    const QString fileInTheWay = QStringLiteral("The folder ") + quoted(blocked + folderIn)
                                 + QStringLiteral(" cannot be created: ") + quoted(afile)
                                 + QStringLiteral(" is a file, not a folder.");
    const QString s1 = dir.filePath(QStringLiteral("s1"));
    const QString s2 = dir.filePath(QStringLiteral("s2"));
    const QString next = QStringLiteral(" Recordings go to the next storage that can take them.");
    struct Storage {
        QString path;
        bool checked;
        double freeMiB;
        double totalMiB;
    };
    struct Case {
        const char* name;
        std::vector<Storage> storages;
        int recycle;  // -1 none, 0 by size, 1 by age
        bool ok;
        QStringList causes;
        QString passedOverBox;  // "" none
    };
    const Case cases[] = {
        {"below a file, the only storage (74 GB free)",
         {{blocked, true, 74000, 90000}},
         -1,
         false,
         {fileInTheWay},
         {}},
        {"below a file, another storage takes it",
         {{blocked, true, 74000, 90000}, {s2, true, 900, 2000}},
         -1,
         true,
         {},
         QStringLiteral("Camera 1 (Cam 1) does not record on this storage: ") + fileInTheWay
             + next},
        {"below a file, the other storage is not enabled",
         {{blocked, true, 74000, 90000}, {s2, false, 900, 2000}},
         -1,
         false,
         {fileInTheWay},
         {}},
        {"a disk smaller than the reserve",
         {{s1, true, 190, 200}},
         -1,
         false,
         {QStringLiteral("The storage ") + quoted(s1)
          + QStringLiteral(
              " is on a disk of 200 MB, smaller than the 500 MB that must stay free.")},
         {}},
        {"less free than the reserve, each storage said",
         {{s1, true, 420.7, 1000}, {s2, true, 12, 0}},
         -1,
         false,
         {QStringLiteral("The storage ") + quoted(s1)
              + QStringLiteral(" has 420 MB free; 500 MB must stay free."),
          QStringLiteral("The storage ") + quoted(s2)
              + QStringLiteral(" has 12 MB free; 500 MB must stay free.")},
         {}},
        {"recycling by size: the reserve and the quota",
         {{s1, true, 560, 2000}},
         0,
         false,
         {QStringLiteral("The storage ") + quoted(s1)
          + QStringLiteral(" has 560 MB free, less than the 500 MB that must stay free plus the "
                           "200 MB that the recording cameras may still fill up to their "
                           "limits.")},
         {}},
        {"recycling by size below the reserve itself",
         {{s1, true, 480, 2000}},
         0,
         false,
         {QStringLiteral("The storage ") + quoted(s1)
          + QStringLiteral(" has 480 MB free; 500 MB must stay free.")},
         {}},
        {"recycling by age",
         {{s1, true, 499, 200000}},
         1,
         false,
         {QStringLiteral("The storage ") + quoted(s1)
          + QStringLiteral(" has 499 MB free; 500 MB must stay free.")},
         {}},
        {"nothing enabled",
         {{s1, false, 900, 2000}},
         -1,
         false,
         {QStringLiteral("No storage folder is listed and enabled in the configuration.")},
         {}},
        {"no list at all", {}, 1, false, {LangStorage(StorageText::NoStorage)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(s1).removeRecursively();
        QDir(s2).removeRecursively();
        fake.messages.clear();
        fake.CloseBoxes();
        // An engine of its own: each reports an unusable storage once.
        Journal j;
        FakeEngineWindows w{j};
        FakeEngineControls ctl{j};
        frmMain e{w, ctl};
        e.SetDiskSpaceSource(Table());
        ctl.cams[1]->storageReadyValue = false;
        gStorageCount = static_cast<int>(c.storages.size());
        gActiveStorage = 1;
        for (size_t i = 0; i < c.storages.size(); ++i) {
            const Storage& st = c.storages[i];
            gStorage[i] = StorageInfo{st.path, st.checked};
            free[st.path] = st.freeMiB * kMiB;
            total[st.path] = st.totalMiB * kMiB;
        }
        gUseRecycleFlag = c.recycle >= 0 ? 1 : 0;
        gRecycleMode = std::max(c.recycle, 0);
        Assign(1, 0);

        EXPECT_EQ(e.StartRecord(1, kRecordManual), c.ok);

        EXPECT_EQ(e.StorageCauses(1), c.causes);
        if (c.ok) {
            EXPECT_EQ(e.StorageRefusalText(1), QString());
        } else {
            EXPECT_EQ(e.StorageRefusalText(1), QStringLiteral("Camera 1 (Cam 1) cannot record.\n\n")
                                                   + c.causes.join(QLatin1Char('\n')));
            // The event line says the same, after the event's own text.
            EXPECT_EQ(e.List1(1).last().trimmed(),
                      QStringLiteral("E7 ") + c.causes.join(QLatin1Char(' ')));
        }
        if (c.passedOverBox.isEmpty()) {
            EXPECT_TRUE(fake.messages.empty());
        } else {
            ASSERT_EQ(fake.messages.size(), 1u);
            EXPECT_EQ(fake.messages[0].title, gAppTitle);
            EXPECT_EQ(fake.messages[0].text, c.passedOverBox);
        }
        EXPECT_FALSE(QFileInfo::exists(blocked));
        gCam[1].Recording = false;
    }
}

// A system error met while making or writing a folder becomes a language
// text naming the folder, or the system's own words.
TEST_F(StorageTest, FolderErrorsAreSaidInWords)
{
    const QString f = QStringLiteral("/srv/rec");
    EXPECT_EQ(frmMain::WhyForError(EACCES, f),
              QStringLiteral("there is no permission to write in \"/srv/rec\""));
    EXPECT_EQ(frmMain::WhyForError(EPERM, f), frmMain::WhyForError(EACCES, f));
    EXPECT_EQ(frmMain::WhyForError(EROFS, f),
              QStringLiteral("the disk that holds \"/srv/rec\" is read-only"));
    EXPECT_EQ(frmMain::WhyForError(ENOTDIR, f),
              QStringLiteral("\"/srv/rec\" is a file, not a folder"));
    EXPECT_EQ(frmMain::WhyForError(ENOSPC, f), QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

// A storage whose folder would have to be made right in the system's mount
// folder is on a drive that is not there: nothing is made on the system disk.
TEST_F(StorageTest, AStorageOnADriveThatIsNotThereIsNotMade)
{
    const QString mnt = QStringLiteral("/mnt");
    if (!QFileInfo(mnt).isDir())
        GTEST_SKIP() << "no /mnt on this machine";
    const QString drive =
        mnt + QStringLiteral("/camtest-missing-%1").arg(QCoreApplication::applicationPid());
    ASSERT_FALSE(QFileInfo::exists(drive));
    const QString storage = drive + QStringLiteral("/rec");
    gStorage[0] = StorageInfo{storage, true};
    gStorageCount = 1;
    free[storage] = 900 * kMiB;
    Assign(1, 0);
    EXPECT_FALSE(engine.CheckStorage(1));
    EXPECT_EQ(
        engine.StorageCauses(1),
        QStringList{QStringLiteral("The folder \"%1/CAM1_Cam 1\" cannot be created: \"%2\" is "
                                   "not there: its drive is not connected.")
                        .arg(storage, drive)});
    EXPECT_FALSE(QFileInfo::exists(drive));
    EXPECT_EQ(frmMain::MakeFolder(storage),
              QStringLiteral("\"%1\" is not there: its drive is not connected").arg(drive));
    // Below a folder that exists on the drive, folders are made as usual.
    EXPECT_EQ(frmMain::MakeFolder(dir.filePath(QStringLiteral("a/b/c"))), QString());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a/b/c"))).isDir());
}

TEST_F(StorageTest, TheAgeRuleDeletesOldRecordingsWithTheirCompanionsAndMeasuresAgain)
{
    const QString storage = Storage(1, true, 0);
    Assign(1, 0);
    gUseRecycleFlag = 1;
    gRecycleMode = 1;
    gRecycleTime = 0;  // older than 2 hours goes
    const QString folder = storage + QStringLiteral("/CAM1_Cam 1");
    const QString old1 = RecName(At(9, 30));
    const QString old2 = RecName(At(8, 0));
    MakeFile(folder + QLatin1Char('/') + old1, 1, At(9, 59, 59));  // 3 hour starts: goes
    MakeFile(folder + QStringLiteral("/") + old1.chopped(4) + QStringLiteral(".sub"), 1, At(9, 59));
    MakeFile(folder + QLatin1Char('/') + old2.chopped(3) + QStringLiteral("avi"), 1, At(8, 1));
    const QString keep1 = RecName(At(10, 40));
    MakeFile(folder + QLatin1Char('/') + keep1, 1, At(10, 59));    // 2 hour starts: stays
    MakeFile(folder + QStringLiteral("/notes.txt"), 1, At(1, 0));  // not a recording
    MakeFile(folder + QStringLiteral("/") + keep1.chopped(4) + QStringLiteral(".SUB"), 1, At(1, 0));

    // Free space below the reserve until the old files are gone.
    freeFn = [&](const QString&) {
        return QFile::exists(folder + QLatin1Char('/') + old1) ? 499 * kMiB : 501 * kMiB;
    };
    fake.waits.clear();
    const QStringList eventsBefore = Events(1);
    EXPECT_TRUE(engine.CheckStorage(1));
    EXPECT_EQ(Files(folder), QStringList({keep1, keep1.chopped(4) + QStringLiteral(".SUB"),
                                          QStringLiteral("notes.txt")}));
    EXPECT_TRUE(fake.waits.empty());  // the deletes wait for nothing
    // Each deleted recording has its line in the camera's events, with its size.
    const QString line = LangStorage(StorageText::Recycled);
    QStringList lines = Events(1).mid(eventsBefore.size());
    lines.sort();
    QStringList want{line.arg(folder + QLatin1Char('/') + old1, QStringLiteral("1.0 MB")),
                     line.arg(folder + QLatin1Char('/') + old2.chopped(3) + QStringLiteral("avi"),
                              QStringLiteral("1.0 MB"))};
    want.sort();
    EXPECT_EQ(lines, want);
    EXPECT_EQ(cam(1).recordPath, folder);
    EXPECT_EQ(gActiveStorage, 1);

    // Nothing old: the first measure stands; exactly the reserve is enough.
    freeFn = [](const QString&) { return 500 * kMiB; };
    EXPECT_TRUE(engine.CheckStorage(1));
    freeFn = [](const QString&) { return 499.5 * kMiB; };
    EXPECT_FALSE(engine.CheckStorage(1));
    EXPECT_EQ(Files(folder).size(), 3);
}

TEST_F(StorageTest, TheSizeRuleKeepsTheQuotaOldestFirst)
{
    gUseRecycleFlag = 1;
    gRecycleMode = 0;
    struct Case {
        const char* name;
        double freeMiB;
        int slot3Mode;
        int fileSize;     // list index
        double otherMiB;  // a file that is not a recording
        bool ok;
        int deleted;
    };
    const Case cases[] = {
        // Spare quota: slot 2 records (folder missing: all 200 spare), slot 4
        // records (50 of 200 used: 150 spare), slot 1 is over its quota.
        {"room for reserve and spare quota", 850, 0, 0, 9.5, true, 1},
        {"two recordings must go", 850, 0, 0, 14.5, true, 2},
        {"just short of it", 849.99, 0, 0, 9.5, false, 0},
        {"slot 3 records too", 850, 1, 0, 9.5, false, 0},
        {"not even one file fits the quota", 5000, 0, 19, 9.5, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath(QStringLiteral("s1"))).removeRecursively();
        const QString storage = Storage(1, true, c.freeMiB);
        for (int n = 1; n <= 4; ++n)
            Assign(n, n == 1 ? 3 : 0);
        gCam[2].RecordMode = 1;
        gCam[3].RecordMode = c.slot3Mode;
        gCam[4].RecordMode = 3;
        gFileSize = static_cast<qint16>(c.fileSize);
        const QString own = storage + QStringLiteral("/CAM1_Cam 1");
        MakeFile(storage + QStringLiteral("/CAM4_Cam 4/x/") + RecName(At(8, 0)), 50, At(8, 0));
        MakeFile(storage + QStringLiteral("/CAM3_Cam 3/") + RecName(At(8, 0)), 190, At(8, 0));
        // Ten recordings of 20 MiB, a companion and another file: 210 or 215
        // MiB, limit 190. Names are start times; modification times are when they ended.
        QStringList names;
        for (int i = 0; i < 10; ++i) {
            names << RecName(At(9 + i / 6, (i % 6) * 10));
            MakeFile(own + QLatin1Char('/') + names.last(), 20, At(9 + i / 6, (i % 6) * 10 + 9));
        }
        // The first two ended within one second (the later one first):
        // equal whole seconds keep the order met, so the first name goes first.
        {
            QFile f0(own + QLatin1Char('/') + names[0]);
            f0.open(QIODevice::ReadWrite);
            f0.setFileTime(At(8, 59, 30, 900), QFileDevice::FileModificationTime);
            QFile f1(own + QLatin1Char('/') + names[1]);
            f1.open(QIODevice::ReadWrite);
            f1.setFileTime(At(8, 59, 30, 100), QFileDevice::FileModificationTime);
        }
        // A recording whose name sorts first but that ended last.
        const QString early = RecName(At(7, 0));
        MakeFile(own + QLatin1Char('/') + early, 0.0, At(11, 55));
        MakeFile(own + QStringLiteral("/") + names[0].chopped(4) + QStringLiteral(".sub"), 0.5,
                 At(9, 0));
        MakeFile(own + QStringLiteral("/other.dat"), c.otherMiB, At(1, 0));
        const QStringList before = Files(own);
        fake.waits.clear();
        const qsizetype eventsBefore = Events(1).size();

        EXPECT_EQ(engine.CheckStorage(1), c.ok);
        // One event line per deleted recording, oldest first.
        QStringList recycled;
        for (int i = 0; i < c.deleted; ++i)
            recycled << LangStorage(StorageText::Recycled)
                            .arg(own + QLatin1Char('/') + names[i], QStringLiteral("20.0 MB"));
        EXPECT_EQ(Events(1).mid(eventsBefore), recycled);

        QStringList expected = before;
        if (c.deleted >= 1) {
            expected.removeAll(names[0]);
            expected.removeAll(names[0].chopped(4) + QStringLiteral(".sub"));
        }
        if (c.deleted >= 2)
            expected.removeAll(names[1]);
        EXPECT_EQ(Files(own), expected);
        EXPECT_TRUE(fake.waits.empty());  // the deletes wait for nothing
        EXPECT_EQ(viewer(1).recordPath, own);
        EXPECT_EQ(gActiveStorage, 1);
    }
}

TEST_F(StorageTest, TheSizeRuleNeverDeletesTheLastRecording)
{
    gUseRecycleFlag = 1;
    gRecycleMode = 0;
    const QString storage = Storage(1, true, 5000);
    Assign(1, 0);
    const QString own = storage + QStringLiteral("/CAM1_Cam 1");
    MakeFile(own + QLatin1Char('/') + RecName(At(9, 0)), 195, At(9, 10));
    MakeFile(own + QStringLiteral("/a.txt"), 1, At(1, 0));
    EXPECT_FALSE(engine.CheckStorage(1));
    EXPECT_EQ(Files(own).size(), 2);

    // Within the limit: nothing to do.
    QFile::remove(own + QStringLiteral("/a.txt"));
    QFile::resize(own + QLatin1Char('/') + RecName(At(9, 0)), static_cast<qint64>(190 * kMiB));
    EXPECT_TRUE(engine.CheckStorage(1));
    EXPECT_EQ(Files(own).size(), 1);

    // A recycle mode that is neither size nor age.
    gRecycleMode = 2;
    EXPECT_FALSE(engine.CheckStorage(1));
    EXPECT_EQ(cam(1).recordPath, own);
}

}  // namespace

namespace {

// Without a table the free space is the system's, asked of the storage
// folder or, before it exists, of its nearest existing parent.
class SystemStorageTest : public EngineFixture {};

TEST_F(SystemStorageTest, ANewStorageIsMeasuredOnItsParentsFileSystem)
{
    const double free = CAPIDisks().DiskFreeSpace(dir.path());
    if (free < 600.0 * 1024 * 1024)
        GTEST_SKIP() << "less than 600 MiB free in the temporary folder";
    const QString storage = dir.filePath(QStringLiteral("new/deeper/rec"));
    gStorage[0] = StorageInfo{storage, true};
    gStorageCount = 1;
    gActiveStorage = 1;
    gUseRecycleFlag = 0;
    gReserveSpace = 0;
    Assign(1, 0);
    cam(1).storageReadyValue = false;
    EXPECT_TRUE(engine.CheckStorage(1));
    EXPECT_EQ(cam(1).recordPath, storage + QStringLiteral("/CAM1_Cam 1"));
    EXPECT_TRUE(QFileInfo(cam(1).recordPath).isDir());

    // A reserve larger than the disk: full.
    gReserveSpace = 32767;
    EXPECT_FALSE(engine.CheckStorage(1));
}

}  // namespace
