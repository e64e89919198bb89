// A run that did not end through the program's own end (killed, crashed, the
// power went) leaves its instance lock behind; the next start brings every
// slot's recording mode back as it was, with an event line per slot. After an
// end the operator chose only schedule mode comes back, and an old window of
// it is not started. The real program, as processes of its own, against
// camsim cameras.
#include "engine/frm_main.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/resources.h"
#include "foundation/settings.h"
#include "support/camsim_process.h"
#include "support/globals_scope.h"
#include "support/program_run.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The event texts of the day's log file of slot n, in order.
QStringList Logged(const TempProgramFolder& folder, int n)
{
    QFile day(folder.file(QStringLiteral("Log/Cam%1Log/").arg(n))
              + frmMain::LogFileName(QDate::currentDate()));
    if (!day.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(day.readAll()).split(QStringLiteral("\r\n"));
    QStringList texts;
    for (qsizetype i = 1; i < lines.size(); i += 2)
        texts << lines[i].trimmed();
    return texts;
}

// The recordings in a camera folder of the storage.
QStringList Recordings(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.AVI")}, QDir::Files);
    while (it.hasNext())
        files << it.next();
    return files;
}

// A slot's RecordMode as main.ini holds it now, unread by the rules of a start.
int SavedMode(int n)
{
    const QString key = QStringLiteral("[Cam%1]").arg(n);
    QFile ini(MainIniPath());
    if (!ini.open(QIODevice::ReadOnly))
        return -1;
    const QStringList lines = QString::fromUtf8(ini.readAll()).split(QLatin1Char('\n'));
    bool inSection = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inSection = line == key;
        else if (inSection && line.startsWith(QStringLiteral("RecordMode=")))
            return line.mid(11).toInt();
    }
    return -1;
}

void Kill(QProcess& child, int signalNumber)
{
    ::kill(static_cast<pid_t>(child.processId()), signalNumber);
    ASSERT_TRUE(child.waitForFinished(30000));
}

class CrashResume : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.Start({QStringLiteral("--cameras"), QStringLiteral("3")}, &error))
            << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
        ASSERT_TRUE(LoadLanguageIni());
        ASSERT_TRUE(frmMain::LoadLanguage());  // the shipped texts
        storage = folder.file(QStringLiteral("rec"));
    }

    // Slot n holds camsim's camera n, running, named `name`, in `mode`.
    void Slot(int n, const QString& name, int mode)
    {
        CamInfo& cam = gCam[static_cast<size_t>(n)];
        cam.Assign = true;
        cam.Enable = true;
        cam.IPAddress = sim.cams[static_cast<size_t>(n - 1)].address;
        cam.Port = sim.cams[static_cast<size_t>(n - 1)].port;
        cam.UserName = QStringLiteral("admin");
        cam.Password = QStringLiteral("admin");
        cam.ServerName = name;
        cam.RecordMode = mode;
    }

    // Slot n's schedule: one window that opened two hours ago and ends in two.
    static void OldWindow(int n)
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime start = now.addSecs(-2 * 3600);
        const QDateTime stop = now.addSecs(2 * 3600);
        CamInfo& cam = gCam[static_cast<size_t>(n)];
        cam.ScheduleCount = 1;
        ScheduleInfo& entry = cam.Schedule[1];
        entry.CHECK = true;
        entry.MODE = 1;  // one date
        entry.DateStart = ScheduleDateToText(start.date());
        entry.TimeStart = ScheduleTimeToText(QTime(start.time().hour(), start.time().minute()));
        entry.DateStop = ScheduleDateToText(stop.date());
        entry.TimeStop = ScheduleTimeToText(QTime(stop.time().hour(), stop.time().minute()));
    }

    QString CamFolder(int n) const
    {
        return frmMain::JoinPath(
            storage, frmMain::CameraFolderName(n, gCam[static_cast<size_t>(n)].ServerName));
    }

    void Start(QProcess& child)
    {
        StartProgramProcess(child, program, QProcess::SeparateChannels);
        ASSERT_TRUE(child.waitForStarted(10000));
    }

    // How many lines of slot n's log say that its mode came back.
    int ResumedLines(int n, ResumedMode mode) const
    {
        return static_cast<int>(
            Logged(folder, n).count(LangResumedMode(mode).arg(frmMain::CameraLabel(n))));
    }

    CamsimProcess sim;
    TempProgramFolder folder;
    ProgramGlobalsScope globals;
    QString program;
    QString storage;
};

TEST_F(CrashResume, AKilledRunsModesComeBackAndAChosenEndKeepsOnlyTheSchedule)
{
    // A run killed as it ran leaves its lock behind.
    {
        QProcess child;
        ASSERT_NO_FATAL_FAILURE(Start(child));
        // The lock holds the run's process number once it is taken whole.
        ASSERT_TRUE(WaitUntil(
            [&] {
                qint64 pid = 0;
                QString host, app;
                return QLockFile(folder.file(QStringLiteral(".camclient.lock")))
                           .getLockInfo(&pid, &host, &app)
                       && pid == child.processId();
            },
            30000));
        ASSERT_NO_FATAL_FAILURE(Kill(child, SIGKILL));
    }
    // What it had saved: slot 1 recording by hand, slot 2 armed for motion,
    // slot 3 on a schedule whose window opened two hours ago.
    Slot(1, QStringLiteral("Door"), kRecordManual);
    Slot(2, QStringLiteral("Yard"), kRecordMotion);
    Slot(3, QStringLiteral("Shed"), kRecordSchedule);
    OldWindow(3);
    gStorageCount = 1;
    gStorage[0] = StorageInfo{storage, true};
    ASSERT_TRUE(SaveSettings());

    const struct {
        int slot;
        ResumedMode mode;
    } resumed[] = {{1, ResumedMode::Manual}, {2, ResumedMode::Motion}, {3, ResumedMode::Schedule}};

    // Two starts, each after a kill: every mode comes back each time, with its line.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(testing::Message() << "start " << run << " after a kill");
        QProcess child;
        ASSERT_NO_FATAL_FAILURE(Start(child));
        for (const auto& r : resumed) {
            EXPECT_TRUE(WaitUntil([&] { return ResumedLines(r.slot, r.mode) == run; }, 60000))
                << Logged(folder, r.slot).join(u'|').toStdString();
        }
        // Manual and the old schedule window record at once ...
        const qsizetype before1 = run == 1 ? 0 : Recordings(CamFolder(1)).size();
        const qsizetype before3 = run == 1 ? 0 : Recordings(CamFolder(3)).size();
        EXPECT_TRUE(WaitUntil([&] { return Recordings(CamFolder(1)).size() > before1; }, 60000));
        EXPECT_TRUE(WaitUntil([&] { return Recordings(CamFolder(3)).size() > before3; }, 60000));
        // ... and motion is recorded on motion.
        const qsizetype before2 = Recordings(CamFolder(2)).size();
        sim.Control(2, "motion?on=1");
        EXPECT_TRUE(WaitUntil([&] { return Recordings(CamFolder(2)).size() > before2; }, 60000));
        sim.Control(2, "motion?on=0");
        // The modes are on disk as the run has them.
        EXPECT_EQ(SavedMode(1), kRecordManual);
        EXPECT_EQ(SavedMode(2), kRecordMotion);
        EXPECT_EQ(SavedMode(3), kRecordSchedule);
        ASSERT_NO_FATAL_FAILURE(Kill(child, SIGKILL));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral(".camclient.lock"))));
    }

    // Ended by the system's request (the program's own end): the lock goes.
    {
        QProcess child;
        ASSERT_NO_FATAL_FAILURE(Start(child));
        ASSERT_TRUE(WaitUntil([&] { return ResumedLines(3, ResumedMode::Schedule) == 3; }, 60000));
        ASSERT_NO_FATAL_FAILURE(Kill(child, SIGTERM));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral(".camclient.lock"))));
    }

    // The start after it keeps the old rule: no mode is said to come back,
    // manual and motion are off, the schedule's old window is not started.
    const qsizetype startedBefore = Logged(folder, 1).count(gLangEvent[kEventStreamStarted]);
    const qsizetype recordedBefore = Logged(folder, 1).count(gLangEvent[kEventRecordStarted]);
    const QStringList scheduledBefore = Recordings(CamFolder(3));
    QProcess chosen;
    ASSERT_NO_FATAL_FAILURE(Start(chosen));
    ASSERT_TRUE(WaitUntil(
        [&] { return Logged(folder, 1).count(gLangEvent[kEventStreamStarted]) > startedBefore; },
        60000));
    // The mode each slot starts with is on disk once the set-up is done:
    // the set-up saves every slot it pushes to its camera.
    ASSERT_TRUE(WaitUntil(
        [&] { return SavedMode(1) == kRecordNone && SavedMode(2) == kRecordNone; }, 60000));
    EXPECT_EQ(SavedMode(3), kRecordSchedule);
    ASSERT_NO_FATAL_FAILURE(Kill(chosen, SIGTERM));
    EXPECT_EQ(chosen.exitCode(), 0);
    for (const auto& r : resumed)
        EXPECT_EQ(ResumedLines(r.slot, r.mode), 3);
    EXPECT_EQ(Logged(folder, 1).count(gLangEvent[kEventRecordStarted]), recordedBefore);
    EXPECT_EQ(Recordings(CamFolder(3)), scheduledBefore);
    EXPECT_EQ(SavedMode(1), kRecordNone);
    EXPECT_EQ(SavedMode(2), kRecordNone);
    EXPECT_EQ(SavedMode(3), kRecordSchedule);
}

}  // namespace
