// The schedule list and its editor driven as an operator would: what the list
// shows, adding through the editor with every check of the editor, deleting,
// and what OK writes (entries, run-time state, main.ini) or Cancel keeps.
#include "settings/frm_add_schedule.h"
#include "settings/frm_schedule.h"
#include "settings/schedule_rows.h"
#include "settings_fixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

namespace {

// Builds a week-mode entry (MODE 0): `mask` holds one bit per day, Sunday in bit 0 up to Saturday
// in bit 6. The date fields are left at their defaults, and the times are stored exactly as
// written.
ScheduleInfo Week(int mask, const char* start, const char* stop, bool check = true)
{
    ScheduleInfo e;
    e.CHECK = check;
    e.MODE = 0;
    e.WeekOption = mask;
    e.TimeStart = QString::fromLatin1(start);
    e.TimeStop = QString::fromLatin1(stop);
    return e;
}

// Builds a date-mode entry (MODE 1). Dates and times are stored as given, so cases can feed forms
// such as "12/24/2026" or " 9:05 AM " that the dialogs must still read.
ScheduleInfo Dated(const char* day1, const char* start, const char* day2, const char* stop,
                   bool check = true)
{
    ScheduleInfo e;
    e.CHECK = check;
    e.MODE = 1;
    e.DateStart = QString::fromLatin1(day1);
    e.DateStop = QString::fromLatin1(day2);
    e.TimeStart = QString::fromLatin1(start);
    e.TimeStop = QString::fromLatin1(stop);
    return e;
}

// One bit per weekday in the order of the editor's boxes; kAllDays sets all seven bits. For
// example, kMon | kSat = 2 + 64 = 66, the WeekOption checked after OK.
constexpr int kSun = 1, kMon = 2, kWed = 8, kFri = 32, kSat = 64, kAllDays = 127;

// Every case works on camera slot 2; Slot() is gCam[2], the slot whose entries the dialogs read
// and write.
class ScheduleDialogs : public SettingsFixture {
protected:
    // The slot is made current before any dialog opens, because the dialog takes its slot when it
    // opens (see TheDialogActsOnTheSlotItWasOpenedFor).
    ScheduleDialogs() { gCurCam = 2; }
    CamInfo& Slot() { return gCam[2]; }
    // A new engine and new dialogs, as the program registers them: no state
    // of an earlier case is left in them.
    void FreshWindows()
    {
        // Reset drops the loaded windows, so an editor hidden by an earlier case's Cancel, with
        // its inputs still set, cannot be shown again.
        windows().Reset();
        windows().Register(kEngineWindowName,
                           [this] { return new frmMain(engineWindows, controls); });
        RegisterSettingsWindows(windows());
    }
    // Entries go into Schedule[1] upward, and ScheduleCount becomes their number; index 0 and
    // every entry past the count keep whatever they held. Give({}) only sets the count to 0.
    void Give(std::initializer_list<ScheduleInfo> entries)
    {
        int j = 0;
        for (const ScheduleInfo& e : entries)
            Slot().Schedule[static_cast<size_t>(++j)] = e;
        Slot().ScheduleCount = j;
    }
    // Opens the schedule window through the fixture; `act` must leave it with OK, Cancel or the
    // close box.
    frmSchedule& Run(std::function<void(frmSchedule&)> act)
    {
        return SettingsFixture::Run<frmSchedule>(kScheduleWindowName, act);
    }
    // Turns each row into its seven column texts joined by '|', then "on" or "off" from the check
    // box in column 0. For example, "1|Week Mode||08:00||17:30|Sun Wed |on" is: number, mode,
    // start date, start time, stop date, stop time, days.
    static QStringList RowTexts(const frmSchedule& d)
    {
        QStringList out;
        for (int i = 0; i < d.ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* r = d.ListView1->topLevelItem(i);
            QStringList cells;
            for (int c = 0; c < 7; ++c)
                cells << r->text(c);
            cells << (r->checkState(0) == Qt::Checked ? QStringLiteral("on")
                                                      : QStringLiteral("off"));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Adds through the editor; `fill` plays the operator in the editor and
    // leaves it with OK, Cancel or the close box.
    static void Add(frmSchedule& d, std::function<void(frmAddSchedule&)> fill)
    {
        // The script is registered before the click, so it runs on the editor once it is shown;
        // Complete reports whether `fill` ran and closed it.
        ModalScript editor;
        editor.OnVisible<frmAddSchedule>("the editor", fill);
        ModalScript::Click(d.cmdAdd);
        EXPECT_TRUE(editor.Complete()) << editor.Failure().toStdString();
    }
    static void Days(frmAddSchedule& e, int mask)
    {
        // Sets all seven boxes, so boxes outside the mask are cleared too. Box k follows bit k-1;
        // for example, 66 checks box 2 (Mon) and box 7 (Sat).
        for (int k = 1; k <= 7; ++k)
            e.chkWeekDay[static_cast<size_t>(k)]->setChecked((mask & (1 << (k - 1))) != 0);
    }
};

TEST_F(ScheduleDialogs, TheListShowsEachEntryInItsMode)
{
    // Four entries cover both modes, an unchecked entry, a 12-hour time and the single-day list.
    Give({Week(kSun | kWed, "08:00", "17:30"),
          Dated("2026-12-24", "18:00", "2026-12-25", "02:00", false),
          Week(kMon | kSat, "9:05 AM", "10:00"), Week(kSat, "00:00", "23:59")});
    Run([](frmSchedule& d) {
        EXPECT_EQ(d.windowTitle(),
                  ShippedCaption(QStringLiteral("frmSchedule"), QStringLiteral("Caption")));
        EXPECT_EQ(d.ListView1->headerItem()->text(6),
                  ShippedCaption(QStringLiteral("frmSchedule"), QStringLiteral("colDayOfWeek")));
        // Each time is shown as it is stored ("9:05 AM" unchanged). A date row has an empty day
        // column and takes its check box from CHECK. "Sun Wed " keeps the trailing space that
        // DayList returns.
        EXPECT_EQ(RowTexts(d),
                  (QStringList{QStringLiteral("1|Week Mode||08:00||17:30|Sun Wed |on"),
                               QStringLiteral("2|Date Mode|2026-12-24|18:00|2026-12-25|02:00||off"),
                               QStringLiteral("3|Week Mode||9:05 AM||10:00|Mon Sat|on"),
                               QStringLiteral("4|Week Mode||00:00||23:59|Sat|on")}));
        ModalScript::Click(d.cmdCancel);
    });
    // After the dialog ran, the global name tables hold the names from the language pack.
    EXPECT_EQ(gDayName[0], QStringLiteral("Sun"));
    EXPECT_EQ(gModeName[1], QStringLiteral("Date Mode"));
}

TEST_F(ScheduleDialogs, AddedEntriesAreWrittenOnOKInTheFixedForms)
{
    // 23:55:40 makes the editor's default window of ten minutes cross midnight. The seconds are
    // dropped, so the stop date is the next day.
    fakeUi.clock = QDateTime(QDate(2026, 12, 9), QTime(23, 55, 40));
    // The existing date entry has other dates, so the editor's default entry is not a duplicate of
    // it.
    Give({Dated("2026-12-01", "10:00", "2026-12-01", "11:00")});
    QStringList rows;
    Run([&](frmSchedule& d) {
        Add(d, [](frmAddSchedule& e) {
            // Opened fresh at 23:55: date mode, today to tomorrow, 23:55 to 00:05.
            EXPECT_TRUE(e.optDateMode->isChecked());
            EXPECT_EQ(e.DTStart->date(), QDate(2026, 12, 9));
            EXPECT_EQ(e.DTStop->date(), QDate(2026, 12, 10));
            EXPECT_EQ(e.DateTimeStart->time(), QTime(23, 55));
            EXPECT_EQ(e.DateTimeStop->time(), QTime(0, 5));
            EXPECT_EQ(e.TimeStart->time(), QTime(23, 55));
            EXPECT_EQ(e.TimeStop->time(), QTime(0, 5));
            ModalScript::Click(e.cmdOK);
        });
        Add(d, [](frmAddSchedule& e) {
            e.optWeekMode->click();
            Days(e, kMon | kSat);
            e.TimeStart->setTime(QTime(7, 30));
            e.TimeStop->setTime(QTime(6, 0));  // before the start: a window over midnight
            ModalScript::Click(e.cmdOK);
        });
        rows = RowTexts(d);
        ModalScript::Click(d.cmdOK);
    });
    // No message means both entries passed every check of the editor, including the stop time
    // before the start time in week mode.
    EXPECT_TRUE(fakeUi.messages.empty());
    // Added rows follow the existing one. Times are written as zero-padded "hh:mm" and dates as
    // "yyyy-MM-dd", whatever the boxes showed.
    EXPECT_EQ(rows[1], QStringLiteral("2|Date Mode|2026-12-09|23:55|2026-12-10|00:05||on"));
    EXPECT_EQ(rows[2], QStringLiteral("3|Week Mode||07:30||06:00|Mon Sat|on"));
    EXPECT_EQ(Slot().ScheduleCount, 3);
    const ScheduleInfo& week = Slot().Schedule[3];
    EXPECT_EQ(week.MODE, 0);
    // 66 is kMon (2) + kSat (64), read back from the seven boxes.
    EXPECT_EQ(week.WeekOption, 66);
    EXPECT_TRUE(week.DateStart.isEmpty());
    // Saved reads main.ini. Section Cam2 holds the count and one key per field, named
    // SCHEDULE<n>_<field>.
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("ScheduleCount")), QStringLiteral("3"));
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("SCHEDULE2_DateStop")),
              QStringLiteral("2026-12-10"));
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("SCHEDULE2_TimeStart")),
              QStringLiteral("23:55"));
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("SCHEDULE3_WeekOption")),
              QStringLiteral("66"));
    // OK on the editor unloads it, unlike Cancel (see
    // ACancelledEditorKeepsItsInputsForTheNextAddButTheCloseBoxEndsIt).
    EXPECT_FALSE(windows().IsLoaded(kAddScheduleWindowName));
}

TEST_F(ScheduleDialogs, TheEditorChecksEachEntryWithItsMessage)
{
    fakeUi.clock = QDateTime(QDate(2026, 12, 9), QTime(12, 0));
    // The shipped text of frmAddSchedule's Message<n>, which is what the operator must see.
    const auto msg = [](int n) {
        return ShippedCaption(QStringLiteral("frmAddSchedule"), QStringLiteral("Message%1").arg(n));
    };
    struct Case {
        const char* name;
        std::function<void(frmAddSchedule&)> fill;
        int message;  // 0: accepted
        // Only the cases with no weekday expect a warning icon; the other messages carry none.
        MsgIcon icon = MsgIcon::None;
    };
    const auto dated = [](QDate d1, QTime t1, QDate d2, QTime t2) {
        return [=](frmAddSchedule& e) {
            e.DTStart->setDate(d1);
            e.DateTimeStart->setTime(t1);
            e.DTStop->setDate(d2);
            e.DateTimeStop->setTime(t2);
        };
    };
    const auto weekly = [](int mask, QTime t1, QTime t2) {
        return [=](frmAddSchedule& e) {
            e.optWeekMode->click();
            Days(e, mask);
            e.TimeStart->setTime(t1);
            e.TimeStop->setTime(t2);
        };
    };
    // The 20th lies after the clock's day (the 9th), so these dates test the order of start and
    // stop, not the current date.
    const QDate d(2026, 12, 20);
    // Message 4: the stop time is not after the start time on the same day. Message 3: the stop
    // date is before the start date. Message 1: no weekday is checked. Message 2: the same
    // schedule is already listed.
    const Case cases[] = {
        {"same date, same time", dated(d, QTime(10, 0), d, QTime(10, 0)), 4},
        {"same date, stop a minute later", dated(d, QTime(10, 0), d, QTime(10, 1)), 0},
        {"same date, stop before start", dated(d, QTime(10, 0), d, QTime(9, 0)), 4},
        {"stop date the day before, later time",
         dated(d, QTime(10, 0), d.addDays(-1), QTime(23, 0)), 3},
        {"no day in week mode", weekly(0, QTime(8, 0), QTime(9, 0)), 1, MsgIcon::Warning},
        // No day is checked before the duplicate check: the list has a row
        // with these times and no day could ever match it.
        {"no day, same times as a row", weekly(0, QTime(8, 0), QTime(17, 0)), 1, MsgIcon::Warning},
        {"the same week row", weekly(kMon | kFri, QTime(8, 0), QTime(17, 0)), 2},
        {"the same days and times written otherwise", weekly(kSun, QTime(9, 5), QTime(10, 0)), 2},
        {"one more day", weekly(kMon | kFri | kSat, QTime(8, 0), QTime(17, 0)), 0},
        {"the same date row",
         dated(QDate(2026, 12, 24), QTime(18, 0), QDate(2026, 12, 25), QTime(2, 0)), 2},
        {"a date entry with a week row's times", dated(d, QTime(8, 0), d, QTime(17, 0)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshWindows();
        // The third row's times carry spaces and a 12-hour form, so the duplicate case at 9:05
        // shows that the comparison reads the times rather than their texts.
        Give({Week(kMon | kFri, "08:00", "17:00"),
              Dated("2026-12-24", "18:00", "2026-12-25", "02:00"),
              Week(kSun, " 9:05 AM ", "10:00 ")});
        // Messages from the earlier case would otherwise be counted in this one.
        fakeUi.messages.clear();
        int rowsAfter = 0;
        bool stayedOpen = false;
        QWidget* focusBefore = nullptr;
        QWidget* focusAfter = nullptr;
        Run([&](frmSchedule& d) {
            Add(d, [&](frmAddSchedule& e) {
                c.fill(e);
                // OK is clicked without moving the focus, as a keyboard accelerator would do, so
                // that the test can see whether a rejected OK moves the focus.
                e.cmdCancel->setFocus();
                focusBefore = QApplication::focusWidget();
                e.cmdOK->click();  // Alt+O: the focus stays on Cancel
                stayedOpen = e.isVisible();
                focusAfter = QApplication::focusWidget();
                // A rejected editor stays open. It is closed here so that Add's script completes
                // and the list can be counted.
                if (stayedOpen)
                    ModalScript::Click(e.cmdCancel);
            });
            rowsAfter = d.ListView1->topLevelItemCount();
            ModalScript::Click(d.cmdCancel);
        });
        if (c.message == 0) {
            EXPECT_TRUE(fakeUi.messages.empty());
            EXPECT_FALSE(stayedOpen);
            // 4 rows is the 3 given plus the accepted one; a rejected entry leaves 3.
            EXPECT_EQ(rowsAfter, 4);
        } else {
            ASSERT_EQ(fakeUi.MessageTexts(), QStringList{msg(c.message)});
            EXPECT_EQ(fakeUi.messages[0].icon, c.icon);
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(focusAfter, focusBefore);  // the focus stays where it was
            EXPECT_EQ(rowsAfter, 3);
        }
    }
}

TEST_F(ScheduleDialogs, AFullListOpensNoEditor)
{
    // Five entries already make the list full for the Add button.
    Give({Week(1, "01:00", "02:00"), Week(2, "01:00", "02:00"), Week(4, "01:00", "02:00"),
          Week(8, "01:00", "02:00"), Week(16, "01:00", "02:00")});
    Run([&](frmSchedule& d) {
        ModalScript::Click(d.cmdAdd);
        // The full list is reported with frmSchedule's Message1 before any editor is loaded.
        EXPECT_FALSE(windows().IsLoaded(kAddScheduleWindowName));
        ModalScript::Click(d.cmdCancel);
    });
    ASSERT_EQ(fakeUi.MessageTexts(), QStringList{ShippedCaption(QStringLiteral("frmSchedule"),
                                                                QStringLiteral("Message1"))});
    EXPECT_EQ(fakeUi.messages[0].icon, MsgIcon::None);
}

// The editor's time and date boxes take digits typed where the box was
// clicked: they replace the hours (or minutes, or year) under the cursor.
TEST_F(ScheduleDialogs, TheEditorsTimeAndDateBoxesTakeTypedDigits)
{
    // Clicks the box's text at `x` (a fraction of its width), then types.
    const auto typeAt = [](QDateTimeEdit* box, double x, const QString& keys) {
        // The click lands on the box's inner line edit, where the cursor and the section under it
        // are placed.
        QLineEdit* text = box->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        box->setFocus(Qt::MouseFocusReason);
        const QRect r = text->rect();
        // `x` is a fraction of the text's width. For example, 0.05 lands in the first section (the
        // hours, or the year in a date box) and 0.9 lands in the minutes.
        QTest::mouseClick(text, Qt::LeftButton, {},
                          QPoint(r.left() + static_cast<int>(r.width() * x), r.center().y()));
        QTest::keyClicks(box, keys);
    };
    Give({});
    Run([&](frmSchedule& d) {
        Add(d, [&](frmAddSchedule& e) {
            e.optWeekMode->click();
            Days(e, kMon);
            e.TimeStart->setTime(QTime(12, 0));
            // Both times start equal; they are set to a valid pair before OK.
            e.TimeStop->setTime(QTime(12, 0));
            typeAt(e.TimeStart, 0.05, QStringLiteral("07"));  // in the hours
            EXPECT_EQ(e.TimeStart->time().hour(), 7);
            // A single digit replaces the whole hour, giving 9 and not 79 or 97.
            typeAt(e.TimeStart, 0.05, QStringLiteral("9"));  // a single digit, hours again
            EXPECT_EQ(e.TimeStart->time().hour(), 9);
            typeAt(e.TimeStop, 0.05, QStringLiteral("18"));
            EXPECT_EQ(e.TimeStop->time(), QTime(18, 0));
            // A click that puts the cursor back where the last digit left it
            // starts the hours afresh, in each time box.
            for (QTimeEdit* box : {e.TimeStart, e.TimeStop}) {
                box->setTime(QTime(12, 30));
                // After typing "2", the cursor stands after that digit. Clicking at the cursor's
                // own rectangle puts it back in the same place, and the next digit must still
                // start the hours afresh.
                typeAt(box, 0.05, QStringLiteral("2"));
                QLineEdit* text = box->findChild<QLineEdit*>();
                QTest::mouseClick(text, Qt::LeftButton, {},
                                  text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
                QTest::keyClicks(box, QStringLiteral("9"));
                EXPECT_EQ(box->time().hour(), 9) << box->objectName().toStdString();
                // And the minutes take digits as the hours do.
                typeAt(box, 0.9, QStringLiteral("45"));
                EXPECT_EQ(box->time(), QTime(9, 45)) << box->objectName().toStdString();
            }
            // A valid window (09:00 to 18:00) is set so that OK accepts the entry whatever the
            // typing left.
            e.TimeStart->setTime(QTime(9, 0));
            e.TimeStop->setTime(QTime(18, 0));
            ModalScript::Click(e.cmdOK);
        });
        Add(d, [&](frmAddSchedule& e) {
            e.optDateMode->click();
            e.DTStart->setDate(QDate(2026, 12, 9));
            e.DTStop->setDate(QDate(2026, 12, 9));
            // In the date box the year is the first section; typing "2027" replaces 2026 and keeps
            // the month and day.
            typeAt(e.DTStop, 0.05, QStringLiteral("2027"));  // in the year
            EXPECT_EQ(e.DTStop->date(), QDate(2027, 12, 9));
            // This date entry is cancelled, so only the week entry is written.
            ModalScript::Click(e.cmdCancel);
        });
        ModalScript::Click(d.cmdOK);
    });
    ASSERT_EQ(Slot().ScheduleCount, 1);
    // Only the hours are compared; the stored minutes come from the setTime just before OK.
    EXPECT_EQ(Slot().Schedule[1].TimeStart.left(2), QStringLiteral("09"));
    EXPECT_EQ(Slot().Schedule[1].TimeStop, QStringLiteral("18:00"));
}

// Cancel leaves the list as it was; its tip says that schedule recording
// still starts when a checked schedule is listed (the Schedule button's rule).
TEST_F(ScheduleDialogs, CancelsTipSaysScheduleRecordingStillStarts)
{
    const QString shipped =
        ShippedCaption(QStringLiteral("frmSchedule"), QStringLiteral("tipCancel"));
    // An empty shipped tip would make the checks below pass vacuously or fail for another reason.
    ASSERT_FALSE(shipped.isEmpty());
    QString tip;
    Run([&](frmSchedule& d) {
        tip = d.cmdCancel->toolTip();
        ModalScript::Click(d.cmdCancel);
    });
    EXPECT_EQ(tip, shipped);
    EXPECT_TRUE(tip.contains(QStringLiteral("Schedule recording still starts")));
}

TEST_F(ScheduleDialogs, ACancelledEditorKeepsItsInputsForTheNextAddButTheCloseBoxEndsIt)
{
    // An empty list, so the Cancel and close-box cases cannot add a row by mistake.
    Give({});
    QTime shownAgain;
    bool weekAgain = false;
    Run([&](frmSchedule& d) {
        Add(d, [](frmAddSchedule& e) {
            e.optWeekMode->click();
            e.TimeStart->setTime(QTime(6, 15));
            ModalScript::Click(e.cmdCancel);
        });
        EXPECT_EQ(d.ListView1->topLevelItemCount(), 0);
        // Cancel hides the editor but keeps it loaded, which is how its inputs survive for the
        // next Add.
        EXPECT_TRUE(windows().IsLoaded(kAddScheduleWindowName));
        Add(d, [&](frmAddSchedule& e) {
            shownAgain = e.TimeStart->time();
            weekAgain = e.optWeekMode->isChecked();
            // The close box unloads the editor, so a later Add would start from fresh defaults.
            e.close();
        });
        EXPECT_FALSE(windows().IsLoaded(kAddScheduleWindowName));
        EXPECT_EQ(d.ListView1->topLevelItemCount(), 0);
        ModalScript::Click(d.cmdCancel);
    });
    EXPECT_EQ(shownAgain, QTime(6, 15));
    EXPECT_TRUE(weekAgain);
}

TEST_F(ScheduleDialogs, DeleteTakesEffectOnOKAndRunTimeStateFollowsTheEntries)
{
    struct Case {
        const char* name;
        int running;      // CurSchedule before
        bool ok;          // OK (else Cancel)
        int wantRunning;  // CurSchedule after
    };
    // Every case deletes row 1 (entry 2). The running entry 3 becomes 2, a deleted running entry
    // gives 0, and entry 1 stays 1; Cancel keeps 2.
    const Case cases[] = {
        {"the running entry moves up", 3, true, 2},
        {"the running entry was deleted", 2, true, 0},
        {"an entry before the deleted one", 1, true, 1},
        {"Cancel after a delete changes nothing", 2, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a new schedule window, so rows from the earlier case are not shown.
        windows().Unload(kScheduleWindowName);
        Give({Week(kSun, "01:00", "02:00"), Week(kMon, "03:00", "04:00"),
              Week(kWed, "05:00", "06:00"), Dated("2026-12-24", "18:00", "2026-12-25", "02:00")});
        // Run-time flags are set on entries 1 to 5 (Started on the odd ones, Stopped on entry 4)
        // to follow them through the move.
        for (int j = 1; j <= 5; ++j) {
            Slot().Schedule[static_cast<size_t>(j)].Started = j % 2 == 1;
            Slot().Schedule[static_cast<size_t>(j)].Stopped = j == 4;
        }
        // Entry 5 lies past the count of 4; its contents must survive the delete unchanged.
        Slot().Schedule[5] = Week(kSat, "07:00", "08:00");
        Slot().CurSchedule = c.running;
        QStringList rows;
        Run([&](frmSchedule& d) {
            // topLevelItem(1) is the second row, entry 2.
            d.ListView1->setCurrentItem(d.ListView1->topLevelItem(1));
            ModalScript::Click(d.cmdDelete);
            // The delete only changes the list; CurSchedule and the entries change on OK.
            EXPECT_EQ(Slot().CurSchedule, c.running);  // nothing changes before OK
            rows = RowTexts(d);
            ModalScript::Click(c.ok ? d.cmdOK : d.cmdCancel);
        });
        EXPECT_EQ(Slot().CurSchedule, c.wantRunning);
        if (!c.ok) {
            EXPECT_EQ(Slot().ScheduleCount, 4);
            // After Cancel, entry 2 still holds its own times.
            EXPECT_EQ(Slot().Schedule[2].TimeStart, QStringLiteral("03:00"));
            continue;
        }
        EXPECT_EQ(rows.size(), 3);
        // The row that took the deleted row's place holds the old entry 3 and is renumbered 2.
        EXPECT_TRUE(rows[1].startsWith(QStringLiteral("2|Week Mode||05:00")));
        EXPECT_EQ(Slot().ScheduleCount, 3);
        EXPECT_EQ(Slot().Schedule[2].TimeStart, QStringLiteral("05:00"));
        // Entry 2 now holds the old entry 3, entry 3 the old entry 4 (a date
        // entry, still one), each with its run-time flags.
        EXPECT_TRUE(Slot().Schedule[2].Started);
        EXPECT_FALSE(Slot().Schedule[2].Stopped);
        EXPECT_EQ(Slot().Schedule[3].MODE, 1);
        EXPECT_EQ(Slot().Schedule[3].DateStart, QStringLiteral("2026-12-24"));
        EXPECT_FALSE(Slot().Schedule[3].Started);
        EXPECT_TRUE(Slot().Schedule[3].Stopped);
        // Past the rows the entries keep their contents.
        EXPECT_EQ(Slot().Schedule[4].DateStart, QStringLiteral("2026-12-24"));
        EXPECT_EQ(Slot().Schedule[5].TimeStart, QStringLiteral("07:00"));
    }
}

// The engine keeps the window each entry opened; when a delete moves the
// entries up, that window moves with its entry, so that a window that was
// opened and stopped by OK is not opened a second time the same day, whether
// or not its entry moved.
TEST_F(ScheduleDialogs, AStartedEntryThatMovesUpIsNotStartedAgainTheSameDay)
{
    struct Case {
        const char* name;
        int deleteRow;  // the row deleted before OK
    };
    const Case cases[] = {
        {"an entry after the started one is deleted", 2},
        {"the entry before the started one is deleted", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshWindows();
        // Three all-day entries, each of one hour, so the tick at 12:00:30 falls only in entry 2's
        // window.
        Give({Week(kAllDays, "10:00", "11:00"), Week(kAllDays, "12:00", "13:00"),
              Week(kAllDays, "14:00", "15:00")});
        // A slot that is assigned, enabled and in schedule mode, and not yet recording, so the
        // timer acts on it.
        Slot().Assign = true;
        Slot().Enable = true;
        Slot().RecordMode = kRecordSchedule;
        Slot().Recording = false;
        Slot().CurSchedule = 0;
        // The engine is built after the slot is set up, so its camera objects see this state.
        Engine();  // a new engine, with new camera objects
        // Counts start from zero, so the single RecordStart is the one from the tick.
        ClearCalls();
        const QDate day(2026, 12, 9);
        auto tick = [&](const QDate& d, QTime t) {
            fakeUi.clock = QDateTime(d, t);
            Engine().tmrSchedule_Timer();
        };
        tick(day, QTime(12, 0, 30));
        ASSERT_EQ(cam(2).Count(CamId::RecordStart), 1);
        ASSERT_TRUE(Slot().Recording);
        Run([&](frmSchedule& d) {
            // Row 2 (entry 3) leaves entry 2 in place; row 0 (entry 1) moves entry 2 up to 1.
            d.ListView1->setCurrentItem(d.ListView1->topLevelItem(c.deleteRow));
            ModalScript::Click(d.cmdDelete);
            ModalScript::Click(d.cmdOK);
        });
        EXPECT_FALSE(Slot().Recording) << "OK stops a recording made by schedule";
        // 12:01 and 12:02 still fall inside the window that OK stopped, so a new RecordStart would
        // mean the moved entry had lost its opened window.
        tick(day, QTime(12, 1));
        tick(day, QTime(12, 2));
        EXPECT_EQ(cam(2).Count(CamId::RecordStart), 1) << "the window was opened once today";
        // The next day the entry opens its window again.
        tick(day.addDays(1), QTime(12, 0, 30));
        EXPECT_EQ(cam(2).Count(CamId::RecordStart), 2);
        // Unloads the schedule window for the next case, which also calls FreshWindows.
        windows().Unload(kScheduleWindowName);
    }
}

TEST_F(ScheduleDialogs, RowsKeepTheirEntriesWithoutModeOrDayNames)
{
    // A pack without the editor's names: every mode and day name is empty.
    program.write(QStringLiteral("lang/english.ini"),
                  "[frmSchedule]\nCaption=Schedule\ncmdOK=OK\ncmdCancel=Cancel\n");
    // An unchecked date entry and a week entry, so OK must keep each mode and the day mask without
    // any name to read them from.
    Give({Dated("2026-12-24", "18:00", "2026-12-25", "02:00", false),
          Week(kMon | kSat, "08:00", "09:00")});
    Run([](frmSchedule& d) {
        // Checking the first row must still set CHECK on OK.
        d.ListView1->topLevelItem(0)->setCheckState(0, Qt::Checked);
        ModalScript::Click(d.cmdOK);
    });
    EXPECT_EQ(Slot().Schedule[1].MODE, 1);
    EXPECT_TRUE(Slot().Schedule[1].CHECK);
    EXPECT_EQ(Slot().Schedule[1].DateStop, QStringLiteral("2026-12-25"));
    EXPECT_EQ(Slot().Schedule[2].MODE, 0);
    EXPECT_EQ(Slot().Schedule[2].WeekOption, kMon | kSat);
}

TEST_F(ScheduleDialogs, OKStopsOnlyARecordingMadeBySchedule)
{
    // Modes 2, 1 and 3 are tried; only mode 2 expects the stop.
    for (const int mode : {2, 1, 3}) {
        SCOPED_TRACE(mode);
        windows().Unload(kScheduleWindowName);
        Give({Week(kSun, "01:00", "02:00")});
        Slot().Recording = true;
        Slot().RecordMode = mode;
        ClearCalls();
        Run([](frmSchedule& d) { ModalScript::Click(d.cmdOK); });
        // Only mode 2 gets a RecordStop and loses Recording; the other modes keep recording.
        EXPECT_EQ(cam(2).Count(CamId::RecordStop), mode == 2 ? 1 : 0);
        EXPECT_EQ(Slot().Recording, mode != 2);
    }
}

TEST_F(ScheduleDialogs, OKOnAnEmptyListCountsNoEntriesAndKeepsTheirTexts)
{
    Give({Week(kSun, "01:00", "02:00"), Week(kMon, "03:00", "04:00")});
    Run([](frmSchedule& d) {
        // Row 0 is deleted until none are left, so every entry is removed through the dialog.
        while (d.ListView1->topLevelItemCount() > 0) {
            d.ListView1->setCurrentItem(d.ListView1->topLevelItem(0));
            ModalScript::Click(d.cmdDelete);
        }
        ModalScript::Click(d.cmdOK);
    });
    EXPECT_EQ(Slot().ScheduleCount, 0);
    // Only the count is cut; the texts of entry 2 stay in memory.
    EXPECT_EQ(Slot().Schedule[2].TimeStart, QStringLiteral("03:00"));
    EXPECT_EQ(Saved(QStringLiteral("Cam2"), QStringLiteral("ScheduleCount")), QStringLiteral("0"));
}

TEST_F(ScheduleDialogs, TheDialogActsOnTheSlotItWasOpenedFor)
{
    Give({Week(kSun, "01:00", "02:00")});
    Run([](frmSchedule& d) {
        // Moving the current slot while the dialog is open must not redirect its delete or OK to
        // slot 3.
        gCurCam = 3;  // another slot became current meanwhile
        ModalScript::Click(d.cmdDelete);
        d.ListView1->setCurrentItem(d.ListView1->topLevelItem(0));
        ModalScript::Click(d.cmdDelete);
        ModalScript::Click(d.cmdOK);
    });
    // Slot 2 lost its only entry and slot 3's count stays 0, so the dialog worked on the slot it
    // was opened for.
    EXPECT_EQ(gCam[2].ScheduleCount, 0);
    EXPECT_EQ(gCam[3].ScheduleCount, 0);
}

TEST(ScheduleRows, DayListsAndTheSameScheduleTest)
{
    // The scope guards the program globals that the name table below changes.
    ProgramGlobalsScope globals;
    const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int k = 0; k < 7; ++k)
        gDayName[static_cast<size_t>(k)] = QString::fromLatin1(names[k]);
    // Names are joined with spaces. The expected results show a trailing space after "Sun Wed"
    // only, none after "Mon Sat", and an empty string for no day.
    EXPECT_EQ(schedules::DayList(kSun | kWed), QStringLiteral("Sun Wed "));
    EXPECT_EQ(schedules::DayList(kMon | kSat), QStringLiteral("Mon Sat"));
    EXPECT_EQ(schedules::DayList(kSat), QStringLiteral("Sat"));
    EXPECT_EQ(schedules::DayList(0), QString());
    // Spaces, a missing leading zero and the 12-hour form do not make two times differ.
    EXPECT_TRUE(
        schedules::SameSchedule(Week(kMon, "9:05 AM", "17:00"), Week(kMon, " 09:05", "17:00 ")));
    // A different day set makes another schedule, even with equal times.
    EXPECT_FALSE(
        schedules::SameSchedule(Week(kMon, "09:05", "17:00"), Week(kMon | kSun, "09:05", "17:00")));
    // Dates in "MM/dd/yyyy" and ISO form compare as the same day.
    EXPECT_TRUE(schedules::SameSchedule(Dated("12/24/2026", "18:00", "2026-12-25", "02:00"),
                                        Dated("2026-12-24", "6:00 PM", "2026-12-25", "02:00")));
    // Entries of different modes are never the same, even with equal times.
    EXPECT_FALSE(schedules::SameSchedule(Dated("2026-12-24", "08:00", "2026-12-24", "17:00"),
                                         Week(kMon, "08:00", "17:00")));
}

}  // namespace
