// The program ends properly when the system asks it to: the signals go
// through a pipe into the event loop and unload the engine there; during a
// start-up error box they end it at once. A killed program loses no event it
// logged.
#include "app/program_end.h"
#include "app/startup.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/resources.h"
#include "foundation/settings.h"
#include "foundation/window_registry.h"
#include "platform/awaitables.h"
#include "platform/image_server/avi_recorder.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/records.h"
#include "platform/procedures.h"
#include "support/camsim_process.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/program_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Stands in for the engine window: counts its unloads.
class EngineStandIn : public QObject, public WindowLifecycle {
public:
    explicit EngineStandIn(int& unloads) : m_unloads(unloads) {}
    void Form_Unload() override { ++m_unloads; }

private:
    int& m_unloads;

public:
    // Declared last: destroyed first, it cancels what still waits.
    Procedures procedures;
};

void Pump(int ms)
{
    WaitUntil([] { return false; }, ms);
}

TEST(ProgramEnd, EachSignalUnloadsTheEngineOnceTheProgramRuns)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        WindowRegistry& registry = windows();
        registry.Reset();
        int unloads = 0;
        registry.Register(kEngineWindowName, [&] { return new EngineStandIn(unloads); });
        ASSERT_NE(registry.Get(kEngineWindowName), nullptr);
        {
            ProgramEndRequests ends(registry);
            ASSERT_TRUE(ends.Installed());
            // During the start-up the request waits.
            ::raise(signalNumber);
            Pump(100);
            EXPECT_EQ(unloads, 0);
            EXPECT_TRUE(registry.IsLoaded(kEngineWindowName));
            ends.Arm();
            ASSERT_TRUE(WaitUntil([&] { return unloads == 1; }, 5000));
            EXPECT_FALSE(registry.IsLoaded(kEngineWindowName));
            // A second request finds nothing more to do.
            ::raise(signalNumber);
            Pump(100);
            EXPECT_EQ(unloads, 1);
        }
        registry.Reset();
    }
}

// Waits for a timer that does not fire within any test; what it holds is
// undone however it ends, and what follows the wait is marked.
Task<void> WaitingProcedure(int& undone, bool& wentOn)
{
    struct Undo {
        int& count;
        explicit Undo(int& c) : count(c) {}
        Undo(const Undo&) = delete;
        Undo& operator=(const Undo&) = delete;
        ~Undo() { ++count; }
    } undo(undone);
    QTimer never;
    never.setSingleShot(true);
    SignalFrom fired(&never, &QTimer::timeout);
    never.start(600000);
    co_await fired;
    wentOn = true;
}

// A signal that comes while a procedure of the engine waits (a camera asked,
// a pause) unloads the engine at once: the unload is not put off until the
// wait ends, and the procedure is cancelled where it waits.
TEST(ProgramEnd, ASignalWhileAProcedureWaitsUnloadsTheEngineAtOnce)
{
    FakeUi fake;
    WindowRegistry& registry = windows();
    registry.Reset();
    int unloads = 0;
    int undone = 0;
    bool wentOn = false;
    QPointer<EngineStandIn> engine;
    registry.Register(kEngineWindowName, [&] {
        engine = new EngineStandIn(unloads);
        engine->procedures.Start(WaitingProcedure(undone, wentOn), QStringLiteral("Waiting"));
        return engine.data();
    });
    ASSERT_NE(registry.Get(kEngineWindowName), nullptr);
    ASSERT_EQ(engine->procedures.Running(), 1);
    {
        ProgramEndRequests ends(registry);
        ASSERT_TRUE(ends.Installed());
        ends.Arm();
        ::raise(SIGTERM);
        ASSERT_TRUE(WaitUntil([&] { return unloads == 1; }, 5000));
        EXPECT_FALSE(registry.IsLoaded(kEngineWindowName));
        // The stand-in goes with its procedure.
        ASSERT_TRUE(WaitUntil([&] { return undone == 1; }, 5000));
        EXPECT_TRUE(engine.isNull());
        EXPECT_FALSE(wentOn);
    }
    registry.Reset();
}

TEST(ProgramEnd, WithoutAnEngineTheProgramJustEnds)
{
    WindowRegistry& registry = windows();
    registry.Reset();
    ProgramEndRequests ends(registry);
    ends.Arm();
    ::raise(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return registry.ProgramEndRequested(); }, 5000));
    registry.Reset();
}

TEST(ProgramEnd, OnlyOneInstanceHandlesTheSignalsAndTheOldHandlingComesBack)
{
    struct sigaction before {};
    ::sigaction(SIGHUP, nullptr, &before);
    {
        WindowRegistry& registry = windows();
        ProgramEndRequests first(registry);
        ProgramEndRequests second(registry);
        EXPECT_TRUE(first.Installed());
        EXPECT_FALSE(second.Installed());
    }
    struct sigaction after {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The real program, killed with SIGTERM while it shows a camera: it writes
// the day's log and main.ini and exits normally.
TEST(ProgramEnd, TheProgramSavesItsLogAndSettingsOnSigterm)
{
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({}, &error)) << error.toStdString();
    TempProgramFolder folder;
    QString program;
    ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
    ProgramGlobalsScope globals;
    CamInfo& cam = gCam[1];
    cam.Assign = true;
    cam.Enable = true;
    cam.IPAddress = sim.cams[0].address;
    cam.Port = sim.cams[0].port;
    cam.UserName = QStringLiteral("admin");
    cam.Password = QStringLiteral("admin");
    cam.ServerName = QStringLiteral("Gate");
    ASSERT_TRUE(SaveSettings());
    // The program must write it again: an old time shows whether it did.
    {
        QFile f(MainIniPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    }
    InitGlobalVariable();

    QProcess child;
    StartProgramProcess(child, program);
    ASSERT_TRUE(child.waitForStarted(10000));
    // Running once the camera has sent it pictures.
    ASSERT_TRUE(WaitUntil(
        [&] { return RecordInt(sim.Control(1, "state"), QStringLiteral("frames_sent"), 0) > 20; },
        30000));
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);

    const QString log =
        folder.file(QStringLiteral("Log/Cam1Log/")) + frmMain::LogFileName(QDate::currentDate());
    QFile day(log);
    ASSERT_TRUE(day.open(QIODevice::ReadOnly)) << log.toStdString();
    const QString text = QString::fromUtf8(day.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Gate"))) << text.toStdString();
    EXPECT_GE(text.count(QStringLiteral("\r\n")), 4);  // the start and the connection at least
    EXPECT_GT(QFileInfo(MainIniPath()).lastModified(), QDateTime::currentDateTime().addDays(-1));
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(gCam[1].Enable);  // it starts again next time
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral(".camclient.lock"))));
}

// The real program with four cameras that stop answering (connections stay
// open and silent, no more pictures) ends soon after SIGTERM: the cameras'
// streams are stopped side by side and nothing waits for them one by one.
TEST(ProgramEnd, TheProgramEndsSoonOnSigtermWhenEveryCameraHangs)
{
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--cameras"), QStringLiteral("4")}, &error))
        << error.toStdString();
    ASSERT_EQ(sim.cams.size(), 4u);
    TempProgramFolder folder;
    QString program;
    ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
    ProgramGlobalsScope globals;
    for (int n = 1; n <= kSlotCount; ++n) {
        CamInfo& cam = gCam[n];
        cam.Assign = true;
        cam.Enable = true;
        cam.IPAddress = sim.cams[static_cast<size_t>(n - 1)].address;
        cam.Port = sim.cams[static_cast<size_t>(n - 1)].port;
        cam.UserName = QStringLiteral("admin");
        cam.Password = QStringLiteral("admin");
    }
    ASSERT_TRUE(SaveSettings());
    InitGlobalVariable();

    QProcess child;
    StartProgramProcess(child, program);
    ASSERT_TRUE(child.waitForStarted(10000));
    for (int k = 1; k <= kSlotCount; ++k) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                return RecordInt(sim.Control(k, "state"), QStringLiteral("frames_sent"), 0) > 20;
            },
            30000))
            << k;
    }
    for (int k = 1; k <= kSlotCount; ++k) {
        sim.Control(k, "hang");
        sim.Control(k, "stall");
    }
    QElapsedTimer ending;
    ending.start();
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(60000));
    const qint64 tookMs = ending.elapsed();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    // Within 5 s; waiting for each camera in turn could take 4 x 4.5 s.
    EXPECT_LT(tookMs, 5000);
}

// A signal that comes while the start-up asks a silent protocol-3 camera (it
// accepts the connection and never answers): the question runs out, no
// further one is asked, and the program ends normally, without its lock and
// with the slot still enabled in main.ini, however late in the question.
TEST(ProgramEnd, ASignalDuringTheStartUpWithASilentProtocol3CameraEndsTheProgramCleanly)
{
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QString::number(kProtocolViewer)}, &error))
        << error.toStdString();
    TempProgramFolder folder;
    QString program;
    ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
    ProgramGlobalsScope globals;
    for (const int afterMs : {0, 500, 1000, 2000}) {
        SCOPED_TRACE(afterMs);
        sim.Control(1, "hang?on=1");
        const int hungBefore =
            RecordInt(sim.Control(1, "state"), QStringLiteral("hung_requests"), 0);
        InitGlobalVariable();
        CamInfo& cam = gCam[1];
        cam.Assign = true;
        cam.Enable = true;
        cam.Protocol = kProtocolViewer;
        cam.IPAddress = sim.cams[0].address;
        cam.Port = sim.cams[0].port;
        cam.UserName = QStringLiteral("admin");
        cam.Password = QStringLiteral("admin");
        cam.ServerName = QStringLiteral("Silent");
        ASSERT_TRUE(SaveSettings());

        QProcess child;
        StartProgramProcess(child, program);
        ASSERT_TRUE(child.waitForStarted(10000));
        // The start-up asks the camera, which keeps silent.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return RecordInt(sim.Control(1, "state"), QStringLiteral("hung_requests"), 0)
                       > hungBefore;
            },
            30000));
        Pump(afterMs);
        ASSERT_EQ(child.state(), QProcess::Running);
        QElapsedTimer ending;
        ending.start();
        ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
        ASSERT_TRUE(child.waitForFinished(30000));
        RecordProperty("end_ms_after_" + std::to_string(afterMs),
                       static_cast<int>(ending.elapsed()));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral(".camclient.lock"))));
        ASSERT_TRUE(LoadSettings());
        EXPECT_TRUE(gCam[1].Assign);
        EXPECT_TRUE(gCam[1].Enable);  // it starts again next time
    }
}

// The event texts of the day's log file of slot n, in order.
QStringList LoggedEvents(const TempProgramFolder& folder, int n)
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

// The real program killed (SIGKILL) while it runs loses no event it logged:
// each is in the day's log file, once. The next run, ended normally, adds its
// own events and writes none of the first run's again.
TEST(ProgramEnd, AKilledProgramLosesNoLoggedEvent)
{
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({}, &error)) << error.toStdString();
    TempProgramFolder folder;
    QString program;
    ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
    ProgramGlobalsScope globals;
    ASSERT_TRUE(LoadLanguageIni());
    ASSERT_TRUE(frmMain::LoadLanguage());  // the shipped event texts
    const QString started = gLangEvent[kEventStreamStarted];
    const QString connecting = gLangEvent[kEventConnecting];
    const QString connected = gLangEvent[kEventConnected];
    const QString lost = gLangEvent[kEventConnectionLost];
    CamInfo& cam = gCam[1];
    cam.Assign = true;
    cam.Enable = true;
    cam.IPAddress = sim.cams[0].address;
    cam.Port = sim.cams[0].port;
    cam.UserName = QStringLiteral("admin");
    cam.Password = QStringLiteral("admin");
    ASSERT_TRUE(SaveSettings());

    QProcess first;
    StartProgramProcess(first, program);
    ASSERT_TRUE(first.waitForStarted(10000));
    // The start and the first pictures are on disk while it runs ...
    const QStringList start{started, connecting, connected};
    ASSERT_TRUE(WaitUntil([&] { return LoggedEvents(folder, 1) == start; }, 30000))
        << LoggedEvents(folder, 1).join(u'|').toStdString();
    // ... and so are a loss and the return.
    sim.Control(1, "drop");
    const QStringList run1 = start + QStringList{lost, connected};
    ASSERT_TRUE(WaitUntil([&] { return LoggedEvents(folder, 1) == run1; }, 30000))
        << LoggedEvents(folder, 1).join(u'|').toStdString();
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(LoggedEvents(folder, 1), run1);

    // The next run takes over the dead run's lock; its normal end appends only its own lines.
    QProcess second;
    StartProgramProcess(second, program);
    ASSERT_TRUE(second.waitForStarted(10000));
    const QStringList both = run1 + start;
    ASSERT_TRUE(WaitUntil([&] { return LoggedEvents(folder, 1) == both; }, 30000))
        << LoggedEvents(folder, 1).join(u'|').toStdString();
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(LoggedEvents(folder, 1), both);
}

// A start-up that fails shows its message in a box until the operator
// clicks OK; each of the three signals ends it at once instead: the lock is
// released and nothing is written.
TEST(ProgramEnd, EachSignalEndsTheStartUpErrorBoxAtOnce)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        TempProgramFolder folder;
        QString program;
        ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
        // A port that is not a number: main.ini is refused.
        const QByteArray refused("[Cam1]\nAssign=True\nPort=80a\n");
        const QString ini = folder.write(QStringLiteral("main.ini"), refused);
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden);

        QProcess child;
        StartProgramProcess(child, program, QProcess::SeparateChannels);
        ASSERT_TRUE(child.waitForStarted(10000));
        // It says why on its error output as it shows the box.
        QByteArray said;
        ASSERT_TRUE(WaitUntil(
            [&] {
                said += child.readAllStandardError();
                return said.contains("Port");
            },
            20000))
            << said.toStdString();
        EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral(".camclient.lock"))));
        ::kill(static_cast<pid_t>(child.processId()), signalNumber);
        ASSERT_TRUE(child.waitForFinished(10000)) << "the box kept the program";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 1);
        EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral(".camclient.lock"))));
        QFile kept(ini);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), refused);
        const QStringList after = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden);
        EXPECT_EQ(after, before);  // no log, no settings, nothing else
    }
}

// Ended by a signal with a main.ini that cannot be written (the program's
// disk is full): no box waits for an answer. The program says why on its
// error output and in the logs of its cameras, ends at once and releases its
// lock; the main.ini it found is there whole.
TEST(ProgramEnd, ASignalEndsTheProgramAlsoWhenItsSettingsCannotBeSaved)
{
    TempProgramFolder folder;
    QString program;
    ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
    ProgramGlobalsScope globals;
    gCam[1].Assign = true;
    gCam[1].Enable = false;
    gCam[1].ServerName = QStringLiteral("Gate");
    ASSERT_TRUE(SaveSettings());
    QFile ini(MainIniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray before = ini.readAll();
    ini.close();
    InitGlobalVariable();

    QProcess child;
    // A disk with room for a line of the log but not for main.ini: a file may
    // not grow beyond one byte less than it.
    const rlim_t limit = static_cast<rlim_t>(before.size() - 1);
    child.setChildProcessModifier([limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &r);
    });
    StartProgramProcess(child, program, QProcess::SeparateChannels);
    ASSERT_TRUE(child.waitForStarted(10000));
    // The lock is taken once the program listens for the signals.
    ASSERT_TRUE(WaitUntil(
        [&] { return QFile::exists(folder.file(QStringLiteral(".camclient.lock"))); }, 20000));
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(30000)) << "a box kept the program";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(child.readAllStandardError());
    const QString warning =
        kBuiltInSettingsLostAtExit.section(u' ', 0, 3);  // "The settings cannot be"
    EXPECT_TRUE(said.contains(QStringLiteral("camclient: ") + warning)) << said.toStdString();
    // At the end the warning says what is lost, not that a later save follows.
    EXPECT_TRUE(said.contains(kBuiltInSettingsLostAtExit.section(u')', 1))) << said.toStdString();
    EXPECT_TRUE(said.contains(MainIniPath())) << said.toStdString();

    const QStringList logged = LoggedEvents(folder, 1);
    ASSERT_EQ(logged.filter(warning).size(), 1) << logged.join(u'|').toStdString();
    EXPECT_TRUE(logged.filter(warning).front().contains(MainIniPath()));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral(".camclient.lock"))));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), before);
    QStringList left =
        QDir(folder.path()).entryList({QStringLiteral(".main.ini*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// The slot's schedule covers the next half hour from the current minute.
void ScheduleFromNow(CamInfo& cam)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QTime start(now.time().hour(), now.time().minute());
    const QDateTime stop = QDateTime(now.date(), start).addSecs(30 * 60);
    cam.RecordMode = kRecordSchedule;
    cam.ScheduleCount = 1;
    ScheduleInfo& entry = cam.Schedule[1];
    entry.CHECK = true;
    entry.MODE = 1;  // one date
    entry.DateStart = ScheduleDateToText(now.date());
    entry.DateStop = ScheduleDateToText(stop.date());
    entry.TimeStart = ScheduleTimeToText(start);
    entry.TimeStop = ScheduleTimeToText(stop.time());
}

// The recordings of slot 1's camera folder in the storage.
QStringList Recordings(const QString& storage)
{
    QStringList files;
    QDirIterator it(storage, {QStringLiteral("*.AVI")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Slot 1 shows the simulator's first camera ("Gate") and records it on a
// schedule open from now into `storage`, the only storage; saved to main.ini.
void RecordOnScheduleInto(const CamsimProcess& sim, const QString& storage)
{
    CamInfo& cam = gCam[1];
    cam.Assign = true;
    cam.Enable = true;
    cam.IPAddress = sim.cams[0].address;
    cam.Port = sim.cams[0].port;
    cam.UserName = QStringLiteral("admin");
    cam.Password = QStringLiteral("admin");
    cam.ServerName = QStringLiteral("Gate");
    ScheduleFromNow(cam);
    gStorageCount = 1;
    gStorage[0] = StorageInfo{storage, true};
    ASSERT_TRUE(SaveSettings());
}

// Waits until the storage holds one recording with pictures in it, and
// gives its path.
void WaitForFileUnderWay(const QString& storage, QString& file)
{
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QStringList files = Recordings(storage);
            file = files.value(0);
            return files.size() == 1 && QFileInfo(file).size() > 64 * 1024;
        },
        60000))
        << Recordings(storage).join(u' ').toStdString();
}

// A program killed (SIGKILL) while it records leaves a file without its
// index. The next start makes it whole again, although that camera does not
// record in the new run.
TEST(ProgramEnd, TheNextStartRepairsTheRecordingAKilledProgramLeftOpen)
{
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({}, &error)) << error.toStdString();
    TempProgramFolder folder;
    QString program;
    ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
    const QString storage = folder.file(QStringLiteral("rec"));
    ProgramGlobalsScope globals;
    ASSERT_NO_FATAL_FAILURE(RecordOnScheduleInto(sim, storage));

    QProcess first;
    StartProgramProcess(first, program);
    ASSERT_TRUE(first.waitForStarted(10000));
    // Recording: a file with pictures in it.
    QString file;
    ASSERT_NO_FATAL_FAILURE(WaitForFileUnderWay(storage, file));
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(IsUnfinishedAvi(file)) << "the killed run left the file open";

    // The next run: the camera is not in a slot any more.
    InitGlobalVariable();
    ASSERT_TRUE(LoadSettings());
    gCam[1].Assign = false;
    gCam[1].RecordMode = kRecordNone;
    ASSERT_TRUE(SaveSettings());
    QProcess second;
    StartProgramProcess(second, program);
    ASSERT_TRUE(second.waitForStarted(10000));
    EXPECT_TRUE(WaitUntil([&] { return !IsUnfinishedAvi(file); }, 60000));
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(Recordings(storage), QStringList{file});
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_FALSE(IsUnfinishedAvi(file));
}

// SIGTERM while the program records: the stop returns at once and the
// writer finishes the file after it; the program's end still waits for that
// (within its bound), so the file has its index when the program has ended.
TEST(ProgramEnd, ASigtermWhileRecordingLeavesAFinishedFile)
{
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({}, &error)) << error.toStdString();
    TempProgramFolder folder;
    QString program;
    ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
    const QString storage = folder.file(QStringLiteral("rec"));
    ProgramGlobalsScope globals;
    ASSERT_NO_FATAL_FAILURE(RecordOnScheduleInto(sim, storage));

    QProcess child;
    StartProgramProcess(child, program);
    ASSERT_TRUE(child.waitForStarted(10000));
    QString file;
    ASSERT_NO_FATAL_FAILURE(WaitForFileUnderWay(storage, file));
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(Recordings(storage), QStringList{file});
    EXPECT_FALSE(IsUnfinishedAvi(file)) << "the end did not finish the file";
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral(".camclient.lock"))));
}

// A second start while the program runs does not run it twice: the running
// program shows its panel again (the operator had closed it while a camera's
// window stayed open), and the second start says so on its error output.
TEST(ProgramEnd, ASecondStartBringsTheRunningProgramsPanelBack)
{
    TempProgramFolder folder;
    ProgramGlobalsScope globals;
    QString program;
    ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
    auto* panel = StartProgram(folder, QStringLiteral("[Cam1]\nAssign=True\nEnable=True\n"
                                                      "IPAddress=127.0.0.1\nPort=9\n"));
    ASSERT_NE(panel, nullptr);
    WindowRegistry& registry = windows();
    ASSERT_TRUE(WaitUntil([&] { return registry.IsLoaded(ClientWindowName(1)); }, 10000));
    panel->close();
    const auto panelShown = [&] {
        auto* p = registry.IfLoaded<QWidget>(kPanelWindowName);
        return p && p->isVisible();
    };
    ASSERT_TRUE(WaitUntil([&] { return !panelShown(); }, 10000));
    ASSERT_FALSE(registry.ProgramEndRequested()) << "the camera's window keeps the program";

    QProcess second;
    StartProgramProcess(second, program, QProcess::SeparateChannels);
    ASSERT_TRUE(second.waitForStarted(10000));
    // This process answers the knock while it waits.
    ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), kAlreadyRunningExitCode);
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("its control panel was brought to the front")))
        << said.toStdString();
    EXPECT_TRUE(panelShown());
    auto* shown = registry.IfLoaded<QWidget>(kPanelWindowName);
    ASSERT_NE(shown, nullptr);

    shown->close();
    if (auto* window = registry.IfLoaded<QWidget>(ClientWindowName(1)))
        window->close();
    ASSERT_TRUE(WaitUntil([&] { return registry.ProgramEndRequested(); }, 10000));
    registry.Reset();
    ReleaseInstanceLock();
}

}  // namespace
