// Schedule recording: the day and window arithmetic of an entry, and the
// engine's schedule timer driven tick by tick by a fake clock.
#include "engine/schedule_rules.h"
#include "engine_fixture.h"
#include "foundation/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace {

using schedule::WallClock;

// Time zone for T(); the two clock-change cases in WindowsStartAndStopOnTheirTicks depend on its
// local daylight-saving shifts.
const QTimeZone kZone("Europe/Berlin");

// Builds a checked weekly entry. Start and stop are kept as text exactly as given, so cases can
// also pass unreadable or older forms. days is a bit set: Sunday is 1 and each later day doubles
// it, so 127 means every day.
ScheduleInfo Weekly(const char* start, const char* stop, int days)
{
    ScheduleInfo e;
    e.CHECK = true;
    e.MODE = schedule::kWeekly;
    e.TimeStart = QLatin1String(start);
    e.TimeStop = QLatin1String(stop);
    e.WeekOption = days;
    return e;
}

// Builds a checked one-date entry, with both dates and times kept as text. Reading them is left to
// the schedule rules, which the cases show accept ISO forms as well as "12/7/2026" and "9:00:00
// AM".
ScheduleInfo OneDate(const char* dateStart, const char* start, const char* dateStop,
                     const char* stop)
{
    ScheduleInfo e;
    e.CHECK = true;
    e.MODE = schedule::kOneDate;
    e.DateStart = QLatin1String(dateStart);
    e.TimeStart = QLatin1String(start);
    e.DateStop = QLatin1String(dateStop);
    e.TimeStop = QLatin1String(stop);
    return e;
}

// Parses ISO dates only; an unreadable string gives an invalid QDate.
QDate Day(const char* iso) { return QDate::fromString(QLatin1String(iso), Qt::ISODate); }

// The time must carry seconds ("HH:mm:ss"), so "09:00" would give an invalid QTime here.
WallClock At(const char* isoDate, const char* time)
{
    return {Day(isoDate), QTime::fromString(QLatin1String(time), u"HH:mm:ss")};
}

// Days of December 2026: the 6th is a Sunday, the 7th a Monday.
constexpr int kSunday = 1, kMonday = 2, kTuesday = 4, kSaturday = 64;
// Monday to Friday: 2+4+8+16+32 = 62, which leaves out Sunday (1) and Saturday (64).
constexpr int kWeekdays = 2 | 4 | 8 | 16 | 32;

TEST(ScheduleRules, WeekdayBitsRunFromSundayToSaturday)
{
    EXPECT_EQ(schedule::WeekdayBit(Day("2026-12-06")), kSunday);
    EXPECT_EQ(schedule::WeekdayBit(Day("2026-12-07")), kMonday);
    EXPECT_EQ(schedule::WeekdayBit(Day("2026-12-12")), kSaturday);
}

// Checks whether a day counts for an entry, either at its start (atStart true) or at its stop. The
// stop of an overnight window, where the stop is earlier than the start, belongs to the day
// before. So a Tuesday stop matches a Monday bit, and a Sunday stop wraps back to Saturday's bit
// 64. A date entry counts only on DateStart for its start and only on DateStop for its stop.
TEST(ScheduleRules, IsScheduleDay)
{
    struct Case {
        const char* name;
        ScheduleInfo entry;
        const char* today;
        bool atStart;
        bool expected;
    };
    ScheduleInfo otherMode = Weekly("09:00", "09:30", 127);
    // Every day bit is set (127), yet the expected answer is false, so only MODE decides this
    // case.
    otherMode.MODE = 2;
    const Case cases[] = {
        {"weekly, today's bit", Weekly("09:00", "09:30", kMonday), "2026-12-07", true, true},
        {"weekly, other day", Weekly("09:00", "09:30", kMonday), "2026-12-08", true, false},
        {"weekly stop, same day", Weekly("09:00", "09:30", kMonday), "2026-12-07", false, true},
        {"overnight stop uses the day before", Weekly("22:00", "06:00", kMonday), "2026-12-08",
         false, true},
        {"overnight stop, not the day before", Weekly("22:00", "06:00", kMonday), "2026-12-07",
         false, false},
        {"overnight start uses today", Weekly("22:00", "06:00", kMonday), "2026-12-07", true, true},
        {"overnight stop on Sunday uses Saturday", Weekly("22:00", "06:00", kSaturday),
         "2026-12-13", false, true},
        {"date start day", OneDate("2026-12-07", "09:00", "2026-12-09", "17:00"), "2026-12-07",
         true, true},
        {"date, not the start day", OneDate("2026-12-07", "09:00", "2026-12-09", "17:00"),
         "2026-12-09", true, false},
        {"date stop day", OneDate("2026-12-07", "09:00", "2026-12-09", "17:00"), "2026-12-09",
         false, true},
        {"date, between the days", OneDate("2026-12-07", "09:00", "2026-12-09", "17:00"),
         "2026-12-08", false, false},
        {"older date and time forms", OneDate("12/7/2026", "9:00:00 AM", "12/7/2026", "9:30 PM"),
         "2026-12-07", true, true},
        {"other MODE", otherMode, "2026-12-07", true, false},
        {"unreadable time", Weekly("nine", "09:30", 127), "2026-12-07", true, false},
        {"unreadable date", OneDate("someday", "09:00", "2026-12-07", "09:30"), "2026-12-07", false,
         false},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message from the loop body.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(schedule::IsScheduleDay(c.entry, Day(c.today), c.atStart), c.expected);
    }
}

// StartDue opens a grace that lasts to 4:59 after the start: 09:04:59 is due and 09:05:00 is not.
// It also needs the entry's day and a stop still ahead; at 09:03 a 09:00–09:02 window is not due.
// WindowEnd ignores the day bits, so Tuesday still yields 09:30. It moves a stop earlier than the
// start to the next day and gives nullopt when the end would not come after the start.
TEST(ScheduleRules, WindowEndAndStart)
{
    struct Case {
        const char* name;
        ScheduleInfo entry;
        WallClock now;
        bool startDue;
        std::optional<WallClock> end;  // of the window opening on now's day
    };
    const ScheduleInfo monday = Weekly("09:00", "09:30", kMonday);
    const Case cases[] = {
        {"at the start", monday, At("2026-12-07", "09:00:00"), true, At("2026-12-07", "09:30:00")},
        {"last second of the grace", monday, At("2026-12-07", "09:04:59"), true,
         At("2026-12-07", "09:30:00")},
        {"grace over", monday, At("2026-12-07", "09:05:00"), false, At("2026-12-07", "09:30:00")},
        {"before the start", monday, At("2026-12-07", "08:59:59"), false,
         At("2026-12-07", "09:30:00")},
        {"not a day of the entry", monday, At("2026-12-08", "09:00:00"), false,
         At("2026-12-08", "09:30:00")},
        {"stop already passed", Weekly("09:00", "09:02", kMonday), At("2026-12-07", "09:03:00"),
         false, At("2026-12-07", "09:02:00")},
        {"overnight window", Weekly("22:00", "06:00", kMonday), At("2026-12-07", "22:01:00"), true,
         At("2026-12-08", "06:00:00")},
        {"empty window", Weekly("09:00", "09:00", kMonday), At("2026-12-07", "09:00:00"), false,
         std::nullopt},
        {"date across midnight", OneDate("2026-12-07", "23:55", "2026-12-08", "00:05"),
         At("2026-12-07", "23:55:30"), true, At("2026-12-08", "00:05:00")},
        {"date over days", OneDate("2026-12-07", "09:00", "2026-12-09", "17:00"),
         At("2026-12-07", "09:00:00"), true, At("2026-12-09", "17:00:00")},
        {"date with the stop earlier on the same day crosses midnight",
         OneDate("2026-12-07", "23:00", "2026-12-07", "01:00"), At("2026-12-07", "23:00:00"), true,
         At("2026-12-08", "01:00:00")},
        {"date ending before it starts", OneDate("2026-12-07", "09:00", "2026-12-06", "17:00"),
         At("2026-12-07", "09:00:00"), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(schedule::StartDue(c.entry, c.now), c.startDue);
        EXPECT_EQ(schedule::WindowEnd(c.entry, c.now.date), c.end);
    }
    // A copy with CHECK cleared never starts, even exactly at its start time on its own day.
    ScheduleInfo unchecked = monday;
    unchecked.CHECK = false;
    EXPECT_FALSE(schedule::StartDue(unchecked, At("2026-12-07", "09:00:00")));
}

// After an unexpected end a window under way is taken up whatever its age.
TEST(ScheduleRules, TheWindowOpenNowIsFoundWhateverItsAge)
{
    // OpenWindowDay gives the date the current window opened, with no grace limit. Monday at
    // 16:59:59 still finds that morning's window. The end is exclusive, so 17:00:00 gives nullopt.
    // An overnight window at 05:00 Tuesday reports Monday, and a date window two days old reports
    // its start date.
    struct Case {
        const char* name;
        ScheduleInfo entry;
        WallClock now;
        std::optional<QDate> day;
    };
    const ScheduleInfo monday = Weekly("09:00", "17:00", kMonday);
    const ScheduleInfo overnight = Weekly("22:00", "06:00", kMonday);
    const ScheduleInfo days = OneDate("2026-12-07", "09:00", "2026-12-09", "17:00");
    ScheduleInfo unchecked = monday;
    unchecked.CHECK = false;
    const Case cases[] = {
        {"at its start", monday, At("2026-12-07", "09:00:00"), Day("2026-12-07")},
        {"hours after its start", monday, At("2026-12-07", "16:59:59"), Day("2026-12-07")},
        {"at its end", monday, At("2026-12-07", "17:00:00"), std::nullopt},
        {"before its start", monday, At("2026-12-07", "08:59:59"), std::nullopt},
        {"not a day of the entry", monday, At("2026-12-08", "10:00:00"), std::nullopt},
        {"overnight, opened yesterday", overnight, At("2026-12-08", "05:00:00"), Day("2026-12-07")},
        {"overnight, over", overnight, At("2026-12-08", "06:00:00"), std::nullopt},
        {"overnight, yesterday was not a day of it", overnight, At("2026-12-09", "05:00:00"),
         std::nullopt},
        {"a date window two days old", days, At("2026-12-09", "12:00:00"), Day("2026-12-07")},
        {"a date window over", days, At("2026-12-09", "17:00:00"), std::nullopt},
        {"unchecked", unchecked, At("2026-12-07", "10:00:00"), std::nullopt},
        {"unreadable", Weekly("nine", "17:00", kMonday), At("2026-12-07", "10:00:00"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(schedule::OpenWindowDay(c.entry, c.now), c.day);
    }
}

// The cases show that rearming needs both conditions: now at or past the window's end, and now on
// a later date than the window's day. 23:59:59 on the same day is past 09:30 but still false.
// 00:00:00 next day is true. For the overnight end, 05:59:59 is false and exactly 06:00:00 is
// true.
TEST(ScheduleRules, AWeeklyEntryIsArmedAgainOnceItsWindowIsOverOnALaterDay)
{
    const QDate monday = Day("2026-12-07");
    const WallClock sameDayEnd = At("2026-12-07", "09:30:00");
    EXPECT_FALSE(schedule::RearmDue(monday, sameDayEnd, At("2026-12-07", "09:29:59")));
    EXPECT_FALSE(schedule::RearmDue(monday, sameDayEnd, At("2026-12-07", "23:59:59")));
    EXPECT_TRUE(schedule::RearmDue(monday, sameDayEnd, At("2026-12-08", "00:00:00")));
    const WallClock overnightEnd = At("2026-12-08", "06:00:00");
    EXPECT_FALSE(schedule::RearmDue(monday, overnightEnd, At("2026-12-08", "05:59:59")));
    EXPECT_TRUE(schedule::RearmDue(monday, overnightEnd, At("2026-12-08", "06:00:00")));
}

// The engine's timer, tick by tick, with the panel closed.
class ScheduleTimerTest : public EngineFixture {
protected:
    // Slot 1 is assigned with protocol 0 and enabled, and gets RecordMode 2. The timer acts only
    // in that mode: SlotsOutsideScheduleModeAreLeftAlone shows modes 1 and 3 are ignored.
    ScheduleTimerTest()
    {
        Assign(1, 0, true);
        gCam[1].RecordMode = 2;
    }
    void SetEntries(std::initializer_list<ScheduleInfo> entries)
    {
        // Entries are stored from index 1 because of the pre-increment, so ScheduleCount ends
        // equal to the last index written. Writing a whole ScheduleInfo also resets each entry's
        // Started flag between cases.
        int j = 0;
        for (const ScheduleInfo& e : entries)
            gCam[1].Schedule[++j] = e;
        gCam[1].ScheduleCount = j;
    }
    // Ticks from `from` to `to` every `step` seconds and lists each start
    // and stop of slot 1's recording as "yyyy-MM-dd HH:mm:ss start".
    QStringList Run(const QDateTime& from, const QDateTime& to, int step)
    {
        QStringList changes;
        // Starts from the slot's current state, so only changes are listed. A recording already
        // running at `from` adds no "start" line.
        bool recording = gCam[1].Recording;
        // Both ends are included. addSecs steps through real elapsed seconds, so across the spring
        // shift the wall clock goes from 01:59:59 to 03:00:00, and across the autumn shift each
        // time from 02:00 to 02:59 appears twice.
        for (QDateTime t = from; t <= to; t = t.addSecs(step)) {
            // The fake clock is set before each tick so the engine reads exactly this instant.
            fake.clock = t;
            engine.tmrSchedule_Timer();
            if (gCam[1].Recording != recording) {
                recording = gCam[1].Recording;
                changes << t.toString(u"yyyy-MM-dd HH:mm:ss ")
                               + (recording ? QStringLiteral("start") : QStringLiteral("stop"));
            }
        }
        return changes;
    }
    static QDateTime T(const char* isoDate, const char* time)
    {
        // Builds times in kZone, so the clock-change cases run through real local transitions
        // rather than a fixed offset.
        return QDateTime(Day(isoDate), QTime::fromString(QLatin1String(time), u"HH:mm:ss"), kZone);
    }
};

// Every step used lands exactly on the start and stop seconds. With a 10 s step from midnight, the
// ticks include 09:00:00 and 09:30:00, so each listed time is exact. Starting at 09:03 falls
// within the grace and records at once; starting at 09:06 is past it and records nothing.
TEST_F(ScheduleTimerTest, WindowsStartAndStopOnTheirTicks)
{
    struct Case {
        const char* name;
        ScheduleInfo entry;
        QDateTime from, to;
        int step;
        QStringList expected;
    };
    const ScheduleInfo monday = Weekly("09:00", "09:30", kMonday);
    const Case cases[] = {
        {"Monday only",
         monday,
         T("2026-12-07", "08:59:00"),
         T("2026-12-07", "09:40:00"),
         1,
         {"2026-12-07 09:00:00 start", "2026-12-07 09:30:00 stop"}},
        {"program started 3 minutes late",
         monday,
         T("2026-12-07", "09:03:00"),
         T("2026-12-07", "09:40:00"),
         1,
         {"2026-12-07 09:03:00 start", "2026-12-07 09:30:00 stop"}},
        {"program started 6 minutes late",
         monday,
         T("2026-12-07", "09:06:00"),
         T("2026-12-07", "09:40:00"),
         1,
         {}},
        {"Monday to Friday records every weekday",
         Weekly("09:00", "09:30", kWeekdays),
         T("2026-12-06", "00:00:00"),
         T("2026-12-13", "00:00:00"),
         10,
         {"2026-12-07 09:00:00 start", "2026-12-07 09:30:00 stop", "2026-12-08 09:00:00 start",
          "2026-12-08 09:30:00 stop", "2026-12-09 09:00:00 start", "2026-12-09 09:30:00 stop",
          "2026-12-10 09:00:00 start", "2026-12-10 09:30:00 stop", "2026-12-11 09:00:00 start",
          "2026-12-11 09:30:00 stop"}},
        {"overnight, Sunday and Monday nights",
         Weekly("22:00", "06:00", kSunday | kMonday),
         T("2026-12-06", "21:00:00"),
         T("2026-12-08", "07:00:00"),
         5,
         {"2026-12-06 22:00:00 start", "2026-12-07 06:00:00 stop", "2026-12-07 22:00:00 start",
          "2026-12-08 06:00:00 stop"}},
        {"one date across midnight",
         OneDate("2026-12-07", "23:55", "2026-12-08", "00:05"),
         T("2026-12-07", "23:50:00"),
         T("2026-12-08", "00:10:00"),
         1,
         {"2026-12-07 23:55:00 start", "2026-12-08 00:05:00 stop"}},
        {"one date over three days",
         OneDate("2026-12-07", "09:00", "2026-12-09", "17:00"),
         T("2026-12-07", "08:00:00"),
         T("2026-12-10", "12:00:00"),
         30,
         {"2026-12-07 09:00:00 start", "2026-12-09 17:00:00 stop"}},
        {"older text forms",
         OneDate("12/7/2026", "9:00:00 AM", "12/7/2026", "9:30:00 AM"),
         T("2026-12-07", "08:59:00"),
         T("2026-12-07", "09:40:00"),
         1,
         {"2026-12-07 09:00:00 start", "2026-12-07 09:30:00 stop"}},
        {"stop time already passed",
         Weekly("09:00", "09:02", kMonday),
         T("2026-12-07", "09:03:00"),
         T("2026-12-07", "09:10:00"),
         1,
         {}},
        // Daylight saving time begins at 02:00 on 29 March 2026: the clock
        // never shows 02:30, the window closes when the clock passes it.
        {"clock jumps forward over the stop",
         Weekly("01:30", "02:30", kSunday),
         T("2026-03-29", "01:00:00"),
         T("2026-03-29", "04:00:00"),
         1,
         {"2026-03-29 01:30:00 start", "2026-03-29 03:00:00 stop"}},
        // It ends at 03:00 on 25 October 2026: 02:00 to 03:00 comes twice,
        // the window opens once.
        {"clock repeats the window's hour",
         Weekly("02:10", "02:40", kSunday),
         T("2026-10-25", "01:00:00"),
         T("2026-10-25", "04:00:00"),
         1,
         {"2026-10-25 02:10:00 start", "2026-10-25 02:40:00 stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh entry, and Recording is cleared, so one case's state never
        // carries into the next.
        SetEntries({c.entry});
        gCam[1].Recording = false;
        EXPECT_EQ(Run(c.from, c.to, c.step), c.expected);
    }
}

// A date entry runs only once: once its stop has passed, CHECK is cleared. Its start and stop each
// leave one event line, and RecordType ends at 2.
TEST_F(ScheduleTimerTest, ADateEntryRunsOnceAndIsUncheckedAfterItsStop)
{
    SetEntries({OneDate("2026-12-07", "09:00", "2026-12-07", "09:30")});
    Run(T("2026-12-07", "08:59:00"), T("2026-12-07", "09:31:00"), 1);
    EXPECT_FALSE(gCam[1].Schedule[1].CHECK);
    EXPECT_EQ(Events(1), (QStringList{"E15", "E16"}));  // recording started, stopped
    EXPECT_EQ(gCam[1].RecordType, 2);
}

TEST_F(ScheduleTimerTest, TheEntryThatStartedTheRecordingIsTheOneThatStopsIt)
{
    // The second entry's 09:10 start and 09:20 stop fall inside the first entry's recording and
    // must change nothing.
    SetEntries({Weekly("09:00", "10:00", kMonday), Weekly("09:10", "09:20", kMonday)});
    const QStringList changes = Run(T("2026-12-07", "08:59:00"), T("2026-12-07", "10:05:00"), 1);
    EXPECT_EQ(changes, (QStringList{"2026-12-07 09:00:00 start", "2026-12-07 10:00:00 stop"}));
    // CurSchedule stays on entry 1, the entry whose 10:00 stop ended the recording.
    EXPECT_EQ(gCam[1].CurSchedule, 1);
}

TEST_F(ScheduleTimerTest, WithoutStorageTheWindowIsTriedOnceAndNotAgain)
{
    // Storage is neither ready nor configured, so the 09:00 start fails.
    cam(1).storageReadyValue = false;
    gStorageCount = 0;
    SetEntries({Weekly("09:00", "09:30", kMonday)});
    EXPECT_TRUE(Run(T("2026-12-07", "08:59:00"), T("2026-12-07", "09:40:00"), 1).isEmpty());
    // The later ticks in the grace, 09:00:01 to 09:04:59, do not try again; Started, checked
    // below, stays set after the failed attempt.
    EXPECT_EQ(Events(1), (QStringList{NoStorageLine("E7")}));  // no storage, once
    EXPECT_TRUE(gCam[1].Schedule[1].Started);
}

// A hand-edited storage count below 1 reads as no count: a schedule that has
// just started records into the data folder.
TEST_F(ScheduleTimerTest, AHandEditedStorageCountBelowOneRecordsIntoTheDataFolder)
{
    // The settings file is written by hand with StorageCount=-3, and LoadSettings must then read
    // it. The start time also uses the older "9:00 AM" form.
    QFile ini(MainIniPath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Cam1]\nAssign=True\nServerName=Porch\nRecordMode=2\nScheduleCount=1\n"
              "SCHEDULE1_CHECK=True\nSCHEDULE1_MODE=0\nSCHEDULE1_WeekOption=2\n"
              "SCHEDULE1_TimeStart=9:00 AM\nSCHEDULE1_TimeStop=09:30\n"
              "[General]\nStorageCount=-3\nStorage1Path=/nowhere\nStorage1Checked=True\n");
    ini.close();
    ASSERT_TRUE(LoadSettings());
    cam(1).storageReadyValue = false;
    // Every path reports 900 MiB free, so free space is not what stops this recording.
    engine.SetDiskSpaceSource([](const QString&) {
        return frmMain::DiskSpace{900.0 * 1024 * 1024, 0};
    });

    EXPECT_EQ(Run(T("2026-12-07", "08:59:58"), T("2026-12-07", "09:00:02"), 1),
              QStringList{"2026-12-07 09:00:00 start"});
    // The folder name is built from the slot number and the ServerName given in the file.
    const QString folder = DataPath() + QStringLiteral("/CAM1_Porch");
    EXPECT_EQ(cam(1).recordPath, folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(Events(1).last(), QStringLiteral("E15"));
    // The configured storage path is never touched, because a count below 1 leaves no storage
    // list.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nowhere")));
}

// A storage path below a file (a file where a folder should be) met by a
// schedule's start or by a motion report in motion mode: no recording, and as
// at every storage stop a box and the panel's line say that the slot no
// longer records, once until a recording starts or the operator acts.
TEST_F(ScheduleTimerTest, AStoragePathBelowAFileIsAStorageStopWithItsBox)
{
    // A plain file used as the parent of the storage folder, so "afile/sub" can never be created.
    const QString afile = dir.filePath(QStringLiteral("afile"));
    QFile blocker(afile);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    gStorageCount = 1;
    gStorage[0] = StorageInfo{afile + QStringLiteral("/sub"), true};
    cam(1).storageReadyValue = false;
    // The expected cause text, with %1 replaced by the file's path; the box adds the camera line
    // before it.
    const QString cause = QStringLiteral("The folder \"%1/sub/CAM1_Cam 1\" cannot be created: "
                                         "\"%1\" is a file, not a folder.")
                              .arg(afile);
    const QString box = QStringLiteral("Camera 1 (Cam 1) is no longer recording.\n\n") + cause;
    // Counts boxes with exactly this text over the whole test, since fake.messages is never
    // cleared here.
    const auto stopBoxes = [&] {
        int count = 0;
        for (const ShownMessage& m : fake.messages)
            count += m.text == box ? 1 : 0;
        return count;
    };

    // The schedule: its start finds no storage.
    SetEntries({Weekly("09:00", "09:30", kMonday | kTuesday)});
    EXPECT_TRUE(Run(T("2026-12-07", "08:59:58"), T("2026-12-07", "09:00:02"), 1).isEmpty());
    // The failed start's line carries the cause after the E7 text.
    EXPECT_EQ(Events(1).last(), QStringLiteral("E7 ") + cause);
    EXPECT_EQ(stopBoxes(), 1);
    EXPECT_TRUE(gStorageStopped[0]) << "the panel's line says so";
    // The next day's start says it in the event list only: the box was shown.
    Run(T("2026-12-08", "08:59:58"), T("2026-12-08", "09:00:02"), 1);
    // Two E7 lines, one for each day's start; the count of boxes checked next stays at one.
    EXPECT_EQ(Events(1).filter(QStringLiteral("E7 ")).size(), 2);
    EXPECT_EQ(stopBoxes(), 1);

    // Motion mode after the operator closed the box and chose it again: the
    // first report that finds no storage has its box.
    fake.CloseBoxes();
    // Closing the box and clearing the slot's stop flag is what lets the next failure show a box
    // again.
    gStorageStopped[0] = false;
    gCam[1].RecordMode = kRecordMotion;
    // In motion mode a report tries to start a recording and meets the same path, now logged under
    // E8.
    engine.MotionDetected(1);
    EXPECT_FALSE(gCam[1].Recording);
    EXPECT_EQ(Events(1).last(), QStringLiteral("E8 ") + cause);
    EXPECT_EQ(stopBoxes(), 2);
    EXPECT_TRUE(gStorageStopped[0]);
}

TEST_F(ScheduleTimerTest, AnEntryStoppedByTheOperatorStartsAgainOnItsNextDay)
{
    SetEntries({Weekly("09:00", "09:30", kMonday | kTuesday)});
    Run(T("2026-12-07", "08:59:00"), T("2026-12-07", "09:10:00"), 1);
    ASSERT_TRUE(gCam[1].Recording);
    engine.StopRecord(1);
    // A 10 s step from 09:10:00 lands exactly on Tuesday's 09:00:00 and 09:30:00. Monday's grace
    // is long over by then, so the expected changes are only Tuesday's start and stop.
    const QStringList changes = Run(T("2026-12-07", "09:10:00"), T("2026-12-08", "09:40:00"), 10);
    EXPECT_EQ(changes, (QStringList{"2026-12-08 09:00:00 start", "2026-12-08 09:30:00 stop"}));
}

TEST_F(ScheduleTimerTest, SlotsOutsideScheduleModeAreLeftAlone)
{
    // Each pair is (mode, count): modes 1 and 3 with one entry, and mode 2 with no entries. None
    // of them may start a recording or set Started.
    for (const auto& [mode, count] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{2, 0}}) {
        // The trace number is mode*10+count, giving 11, 31 and 20.
        SCOPED_TRACE(mode * 10 + count);
        SetEntries({Weekly("09:00", "09:30", kMonday)});
        gCam[1].RecordMode = mode;
        gCam[1].ScheduleCount = count;
        EXPECT_TRUE(Run(T("2026-12-07", "08:59:00"), T("2026-12-07", "09:06:00"), 1).isEmpty());
        EXPECT_FALSE(gCam[1].Schedule[1].Started);
    }
}

TEST_F(ScheduleTimerTest, WithThePanelOpenItsTextFollowsStartAndStop)
{
    gWinOpen[0] = true;
    SetEntries({Weekly("09:00", "09:30", kMonday)});
    Run(T("2026-12-07", "08:59:59"), T("2026-12-07", "09:00:00"), 1);
    EXPECT_TRUE(windows.panel.leds[1]);  // slot 1's recording LED
    // Cleared so the refresh check below sees only what the stop tick did.
    journal.Clear();
    // A single tick, exactly at 09:30:00.
    Run(T("2026-12-07", "09:30:00"), T("2026-12-07", "09:30:00"), 1);
    EXPECT_FALSE(windows.panel.leds[1]);
    EXPECT_TRUE(journal.Has(QStringLiteral("panel.RefreshPanelText")));
}

// A recording start that still waits for its control (with a box up meanwhile)
// holds neither the schedule nor motion: a schedule's stop comes on its tick,
// and a motion recording's hold runs from its start and ends it on time.
TEST_F(ScheduleTimerTest, ARecordingStartThatWaitsHoldsNoScheduleAndNoMotion)
{
    gWinOpen[kWinOpenPanel] = true;
    // Slot 1 is made to record by its schedule first, so its 09:00 stop can be checked while slot
    // 3's start is held.
    SetEntries({Weekly("08:00", "09:00", kMonday)});
    ASSERT_EQ(Run(T("2026-12-07", "07:59:59"), T("2026-12-07", "08:00:00"), 1),
              QStringList{"2026-12-07 08:00:00 start"});
    Assign(3, 0, true);
    gCam[3].RecordMode = kRecordMotion;
    cam(3).storageReadyValue = true;
    // From here on the fake holds back the controls' delayed work, so slot 3's start stays
    // unfinished.
    fake.holdDelays = true;

    engine.MotionDetected(3);
    ASSERT_TRUE(gCam[3].Recording);
    ASSERT_EQ(fake.held.size(), 1u);  // its start waits for the control
    // The motion hold timer starts at the recording's start, not when the held control finishes.
    EXPECT_TRUE(engine.tmrMotion[3].isActive());
    EXPECT_EQ(engine.tmrMotion[3].interval(), frmMain::kMotionHoldMs);
    cam(1).EmitNotify(NotifyCode::PanTiltFailed);  // a box comes up meanwhile
    EXPECT_EQ(fake.shownBoxes, 1);

    // The schedule's stop comes on its own tick, even though a box is up and slot 3's start is
    // still pending.
    EXPECT_EQ(Run(T("2026-12-07", "08:59:59"), T("2026-12-07", "09:00:01"), 1),
              QStringList{"2026-12-07 09:00:00 stop"});
    // Calling the timer slot directly stands for the hold running out; slot 3's control gets
    // exactly one RecordStop.
    engine.tmrMotion_Timer(3);  // the hold ran out
    EXPECT_FALSE(gCam[3].Recording);
    EXPECT_EQ(cam(3).Count(CamId::RecordStop), 1);

    // The start's wait ends after the stop: the LED stays off.
    journal.Clear();
    // The held start completes only after its recording has been stopped, so that late completion
    // must not turn the LED back on.
    fake.ReleaseDelays();
    EXPECT_TRUE(fake.held.empty());
    EXPECT_FALSE(journal.Has(QStringLiteral("panel.LedControl 7 on")));
}

}  // namespace
