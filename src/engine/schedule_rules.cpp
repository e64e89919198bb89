/*
 * Turns a schedule entry's stored texts and a wall-clock moment into window decisions. Each
 * function reads the entry again through ReadEntry. Readable rejects the entry when a time fails
 * to parse, when a one-date entry has an unreadable date, or when MODE is neither kWeekly nor
 * kOneDate. WindowEnd is the shared step: StartDue and OpenWindowDay both bound an open window by
 * it. All comparisons drop milliseconds.
 */
#include "engine/schedule_rules.h"

#include "foundation/settings.h"

namespace schedule {

namespace {
int SecondOfDay(const QTime& t) { return t.msecsSinceStartOfDay() / 1000; }

bool Readable(const ScheduleInfo& entry, const EntryTimes& t)
{
    if (!t.start.isValid() || !t.stop.isValid())
        return false;
    if (entry.MODE == kOneDate)
        return t.dateStart.isValid() && t.dateStop.isValid();
    return entry.MODE == kWeekly;
}
}  // namespace

WallClock ToWallClock(const QDateTime& moment)
{
    // The moment as its own time zone shows it (the local zone for the
    // program's clock).
    return {moment.date(), QTime::fromMSecsSinceStartOfDay(SecondOfDay(moment.time()) * 1000)};
}

// Sunday's 7 % 7 is 0, which gives bit 1; Saturday's 6 gives 64.
int WeekdayBit(const QDate& day)
{
    // dayOfWeek: 1 Monday .. 7 Sunday.
    return 1 << (day.dayOfWeek() % 7);
}

EntryTimes ReadEntry(const ScheduleInfo& entry)
{
    return {ScheduleTimeFromText(entry.TimeStart), ScheduleTimeFromText(entry.TimeStop),
            ScheduleDateFromText(entry.DateStart), ScheduleDateFromText(entry.DateStop)};
}

// Equal times do not count as crossing, so a weekly 22:00 to 22:00 entry gets no window from
// WindowEnd.
bool CrossesMidnight(const EntryTimes& t) { return SecondOfDay(t.stop) < SecondOfDay(t.start); }

bool IsScheduleDay(const ScheduleInfo& entry, const QDate& today, bool atStart)
{
    const EntryTimes t = ReadEntry(entry);
    if (!Readable(entry, t) || !today.isValid())
        return false;
    if (entry.MODE == kWeekly) {
        // For a 22:00 to 02:00 window checked as a closing day on Tuesday, Monday's bit decides.
        const QDate day = !atStart && CrossesMidnight(t) ? today.addDays(-1) : today;
        return (entry.WeekOption & WeekdayBit(day)) != 0;
    }
    return today == (atStart ? t.dateStart : t.dateStop);
}

std::optional<WallClock> WindowEnd(const ScheduleInfo& entry, const QDate& startDay)
{
    const EntryTimes t = ReadEntry(entry);
    if (!Readable(entry, t) || !startDay.isValid())
        return std::nullopt;
    const WallClock start{startDay, t.start};
    WallClock end{startDay, t.stop};
    // A one-date entry that spans dates ends on DateStop at the stop time, whatever order the two
    // times are in. For example, 23:00 on the 1st to 01:00 on the 3rd ends at 01:00 on the 3rd.
    if (entry.MODE == kOneDate && t.dateStop != t.dateStart)
        end.date = t.dateStop;
    else if (CrossesMidnight(t))
        end.date = startDay.addDays(1);
    if (end <= start)
        return std::nullopt;
    return end;
}

bool StartDue(const ScheduleInfo& entry, const WallClock& now)
{
    if (!entry.CHECK || !IsScheduleDay(entry, now.date, true))
        return false;
    const EntryTimes t = ReadEntry(entry);
    // With a start of 08:00, a now of 08:04:59 gives 299 and is due, while 08:05:00 gives 300 and
    // is not.
    const int since = SecondOfDay(now.time) - SecondOfDay(t.start);
    if (since < 0 || since >= kStartGraceSeconds)
        return false;
    const std::optional<WallClock> end = WindowEnd(entry, now.date);
    // A start that falls within the grace is still refused once the window has ended, as with
    // 08:00 to 08:02 checked at 08:03.
    return end && now < *end;
}

std::optional<QDate> OpenWindowDay(const ScheduleInfo& entry, const WallClock& now)
{
    if (!entry.CHECK || !now.date.isValid())
        return std::nullopt;
    const EntryTimes t = ReadEntry(entry);
    if (!Readable(entry, t))
        return std::nullopt;
    // A date entry opens on its start date only; a weekly window opened today
    // or, crossing midnight, yesterday.
    const QDate candidates[] = {entry.MODE == kOneDate ? t.dateStart : now.date,
                                entry.MODE == kOneDate ? QDate() : now.date.addDays(-1)};
    // For a one-date entry, the second candidate is an invalid QDate and is skipped.
    for (const QDate& day : candidates) {
        if (!day.isValid() || !IsScheduleDay(entry, day, true))
            continue;
        const std::optional<WallClock> end = WindowEnd(entry, day);
        if (end && WallClock{day, t.start} <= now && now < *end)
            return day;
    }
    return std::nullopt;
}

bool RearmDue(const QDate& startDay, const WallClock& end, const WallClock& now)
{
    // A 22:00 to 02:00 window opened Monday rearms at Tuesday 02:00. A window from 08:00 to 09:00
    // rearms only after midnight.
    return WindowOver(end, now) && now.date > startDay;
}

}  // namespace schedule
