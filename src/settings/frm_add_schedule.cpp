/*
 * Builds and runs the editor for one new schedule entry. The constructor lays out a date-mode
 * group (start and stop date and time) and a week-mode group (seven day boxes and two times). Its
 * time and date boxes let typed digits replace the part under the cursor. Form_Load clears
 * m_bCancel, applies the language font and texts, and fills the defaults from the clock.
 * cmdOK_Click checks the chosen mode's inputs and refuses a copy of any m_existing row. It then
 * copies the entry into the public fields and hides the editor, and Result rebuilds a ScheduleInfo
 * from those fields.
 */
#include "settings/frm_add_schedule.h"

#include "foundation/settings.h"
#include "foundation/window_names.h"
#include "settings/schedule_rows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kTimeForm = QStringLiteral("HH:mm");
const QString kDateForm = QStringLiteral("yyyy-MM-dd");
// Ten minutes (600 s): the stop date and time default to this long after the start.
constexpr int kDefaultLengthSeconds = 10 * 60;
// Entry k-1 captions day box k, Sunday first, matching bit k-1 of the week mask built in
// cmdOK_Click.
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// A time or date box in which digits typed where the cursor was put (by a
// click or an arrow key) replace the part under it (hour, minute, year, ...);
// the digits that follow go on from the first. A plain box inserts them
// beside the digits already there, which makes a value it cannot take, so it
// ignores them.
//
// Only the digits typed one after the other go on: a click (also one that
// puts the cursor back where the last digit left it) or the focus coming back
// starts the part under the cursor afresh.
template <typename Box> class TypingBox : public Box {
public:
    explicit TypingBox(QWidget* parent) : Box(parent)
    {
        // The filter sees clicks and focus on the inner line edit, which the box's own
        // focusInEvent does not get from a click.
        this->lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A click or returning focus forgets the last digit's position, so the next digit selects
        // the part afresh even with the cursor exactly where the last digit left it.
        if (watched == this->lineEdit()
            && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn))
            m_afterDigit = -1;
        return Box::eventFilter(watched, event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        m_afterDigit = -1;
        Box::focusInEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString text = event->text();
        const bool digit = text.size() == 1 && text.at(0).isDigit();
        QLineEdit* line = this->lineEdit();
        // Example: after a click in the minutes of "12:00", "4" finds no selection and a new
        // position, so the whole minute part is selected and replaced. The cursor then stands at
        // m_afterDigit, so a following "5" is not reselected and goes on in the same part.
        if (digit && !line->hasSelectedText() && line->cursorPosition() != m_afterDigit)
            this->setSelectedSection(this->currentSection());
        Box::keyPressEvent(event);
        // Any key that is not a single digit clears the position, so the next digit starts its
        // part afresh.
        m_afterDigit = digit ? line->cursorPosition() : -1;
    }

private:
    int m_afterDigit = -1;  // where the cursor stood after the last digit typed
};

QTimeEdit* MakeTime(QWidget* parent)
{
    auto* edit = new TypingBox<QTimeEdit>(parent);
    edit->setDisplayFormat(kTimeForm);
    // Time boxes start at 12:00; SetDefaults replaces this with the clock's time.
    edit->setTime(QTime(12, 0));
    return edit;
}

QDateEdit* MakeDate(QWidget* parent)
{
    auto* edit = new TypingBox<QDateEdit>(parent);
    edit->setDisplayFormat(kDateForm);
    // No date is set here; SetDefaults fills both date boxes.
    edit->setCalendarPopup(true);
    return edit;
}

// The hour and minute of a moment: the time controls show no seconds.
QTime HourMinute(const QDateTime& t) { return QTime(t.time().hour(), t.time().minute()); }

}  // namespace

frmAddSchedule::frmAddSchedule(QWidget* parent) : OkCancelDialog(parent)
{
    setWindowTitle(QStringLiteral("Add Schedule"));

    optDateMode = new QRadioButton(QStringLiteral("Date Mode"), this);
    optDateMode->setObjectName(QStringLiteral("optDateMode"));
    optWeekMode = new QRadioButton(QStringLiteral("Week Mode"), this);
    optWeekMode->setObjectName(QStringLiteral("optWeekMode"));
    // Both radio buttons sit in one button group, so exactly one mode is checked, and date mode is
    // checked at start.
    optDateMode->setChecked(true);
    auto* modes = new QButtonGroup(this);
    modes->addButton(optWeekMode);
    modes->addButton(optDateMode);

    Frame2 = new QGroupBox(this);
    lblDateModeStart = new QLabel(QStringLiteral("Start:"), Frame2);
    lblDateModeStart->setObjectName(QStringLiteral("lblDateModeStart"));
    lblDateModeStop = new QLabel(QStringLiteral("Stop:"), Frame2);
    lblDateModeStop->setObjectName(QStringLiteral("lblDateModeStop"));
    DTStart = MakeDate(Frame2);
    DTStop = MakeDate(Frame2);
    DateTimeStart = MakeTime(Frame2);
    DateTimeStop = MakeTime(Frame2);
    auto* dateLayout = new QGridLayout(Frame2);
    dateLayout->addWidget(lblDateModeStart, 0, 0);
    dateLayout->addWidget(DTStart, 0, 1);
    dateLayout->addWidget(DateTimeStart, 0, 2);
    dateLayout->addWidget(lblDateModeStop, 1, 0);
    dateLayout->addWidget(DTStop, 1, 1);
    dateLayout->addWidget(DateTimeStop, 1, 2);

    frameTime = new QGroupBox(this);
    auto* days = new QHBoxLayout;
    // Indexes 1..7 are filled; chkWeekDay[0] stays null from its {} initialiser.
    for (int k = 1; k <= 7; ++k) {
        auto* day = new QCheckBox(QString::fromLatin1(kDayNames[k - 1]), frameTime);
        day->setObjectName(QStringLiteral("chkWeekDay%1").arg(k));
        chkWeekDay[static_cast<size_t>(k)] = day;
        days->addWidget(day);
    }
    lblWeekStart = new QLabel(QStringLiteral("Start:"), frameTime);
    lblWeekStart->setObjectName(QStringLiteral("lblWeekStart"));
    lblWeekStop = new QLabel(QStringLiteral("Stop:"), frameTime);
    lblWeekStop->setObjectName(QStringLiteral("lblWeekStop"));
    TimeStart = MakeTime(frameTime);
    TimeStop = MakeTime(frameTime);
    auto* times = new QHBoxLayout;
    times->addWidget(lblWeekStart);
    times->addWidget(TimeStart);
    times->addSpacing(16);
    times->addWidget(lblWeekStop);
    times->addWidget(TimeStop);
    times->addStretch(1);
    auto* weekLayout = new QVBoxLayout(frameTime);
    weekLayout->addLayout(days);
    weekLayout->addLayout(times);

    MakeOkCancel();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(optDateMode);
    layout->addWidget(Frame2);
    layout->addWidget(optWeekMode);
    layout->addWidget(frameTime);
    layout->addLayout(OkCancelRow());
}

void frmAddSchedule::Form_Load()
{
    // Cleared on each load, so a Cancel from an earlier showing does not carry over.
    m_bCancel = false;
    SetFormFont();
    LoadLanguage();
    SetDefaults();
}

void frmAddSchedule::SetFormFont()
{
    ApplyLanguageFont({chkWeekDay[1], chkWeekDay[2],    chkWeekDay[3],   chkWeekDay[4],
                       chkWeekDay[5], chkWeekDay[6],    chkWeekDay[7],   optDateMode,
                       optWeekMode,   lblDateModeStart, lblDateModeStop, lblWeekStart,
                       lblWeekStop,   DTStart,          DTStop,          DateTimeStart,
                       DateTimeStop,  TimeStart,        TimeStop,        cmdOK,
                       cmdCancel});
}

bool frmAddSchedule::LoadLanguage()
{
    return LoadTexts(kAddScheduleWindowName,
                     {lblDateModeStart, lblDateModeStop, lblWeekStart, lblWeekStop, cmdOK,
                      cmdCancel, optDateMode, optWeekMode, chkWeekDay[1], chkWeekDay[2],
                      chkWeekDay[3], chkWeekDay[4], chkWeekDay[5], chkWeekDay[6], chkWeekDay[7]},
                     m_messages)
        .has_value();
}

void frmAddSchedule::SetDefaults()
{
    // Each step reads the clock anew.
    DTStart->setDate(ui().Now().date());
    // Example: at 23:55 the start date is today and the stop date is tomorrow, with stop time
    // 00:05.
    DTStop->setDate(ui().Now().addSecs(kDefaultLengthSeconds).date());
    DateTimeStart->setTime(HourMinute(ui().Now()));
    DateTimeStop->setTime(HourMinute(ui().Now().addSecs(kDefaultLengthSeconds)));
    // The week-mode times copy the date-mode times, so both groups open with the same span.
    TimeStart->setTime(DateTimeStart->time());
    TimeStop->setTime(DateTimeStop->time());
}

void frmAddSchedule::cmdOK_Click()
{
    m_bCancel = false;
    ScheduleInfo entry;
    entry.CHECK = true;
    if (!optWeekMode->isChecked()) {
        const QDate start = DTStart->date();
        const QDate stop = DTStop->date();
        const QTime from = DateTimeStart->time();
        const QTime to = DateTimeStop->time();
        const qint64 days = start.daysTo(stop);
        // A negative day count means the stop date lies before the start; message 2 is shown, and
        // the editor stays open unchanged.
        if (days < 0) {
            Message(m_messages[2], MsgIcon::None);
            return;
        }
        // Only on a single day must the stop be at least one second after the start; 12:00 to
        // 12:00 is refused. Across days any times pass.
        if (days == 0 && from.secsTo(to) < 1) {
            Message(m_messages[3], MsgIcon::None);
            return;
        }
        entry.MODE = schedules::kDateMode;
        entry.DateStart = ScheduleDateToText(start);
        entry.DateStop = ScheduleDateToText(stop);
        entry.TimeStart = ScheduleTimeToText(from);
        entry.TimeStop = ScheduleTimeToText(to);
        entry.WeekOption = 0;
    } else {
        int mask = 0;
        // Day k sets bit k-1: Monday and Friday give 2 | 32 = 34.
        for (int k = 1; k <= 7; ++k)
            if (chkWeekDay[static_cast<size_t>(k)]->isChecked())
                mask |= 1 << (k - 1);
        if (mask == 0) {
            Message(m_messages[0], MsgIcon::Warning);
            return;
        }
        entry.MODE = schedules::kWeekMode;
        entry.TimeStart = ScheduleTimeToText(TimeStart->time());
        entry.TimeStop = ScheduleTimeToText(TimeStop->time());
        entry.WeekOption = mask;
        // A week entry carries no dates, so the duplicate check sees none.
        entry.DateStart.clear();
        entry.DateStop.clear();
    }
    // The duplicate check comes after the validity checks, against the rows the caller put in
    // m_existing; a match shows message 1 and keeps the editor open.
    for (const ScheduleInfo& row : m_existing) {
        if (schedules::SameSchedule(row, entry)) {
            Message(m_messages[1], MsgIcon::None);
            return;
        }
    }
    m_lMode = entry.MODE;
    m_sTimeStart = entry.TimeStart;
    m_sTimeStop = entry.TimeStop;
    // Only the chosen mode's fields are written; the other mode's fields keep earlier values, and
    // Result reads only the mode's own fields.
    if (entry.MODE == schedules::kWeekMode) {
        m_lWeekOption = entry.WeekOption;
        m_sWeekStr = schedules::DayList(entry.WeekOption);
    } else {
        m_sDateStart = entry.DateStart;
        m_sDateStop = entry.DateStop;
    }
    // Hidden, not closed, with m_bCancel false, so the caller reads an accepted entry.
    hide();
}

void frmAddSchedule::cmdCancel_Click()
{
    m_bCancel = true;
    hide();
}

void frmAddSchedule::closeEvent(QCloseEvent* event)
{
    // Only a close while the editor shows sets the flag; nothing in this file clears it again.
    if (isVisible())
        m_closedByBox = true;
    OkCancelDialog::closeEvent(event);
}

ScheduleInfo frmAddSchedule::Result() const
{
    // CHECK is always true; a week entry leaves the dates at ScheduleInfo's defaults, and a date
    // entry leaves WeekOption at its default.
    ScheduleInfo e;
    e.CHECK = true;
    e.MODE = m_lMode;
    e.TimeStart = m_sTimeStart;
    e.TimeStop = m_sTimeStop;
    if (m_lMode == schedules::kWeekMode) {
        e.WeekOption = m_lWeekOption;
    } else {
        e.DateStart = m_sDateStart;
        e.DateStop = m_sDateStop;
    }
    return e;
}
