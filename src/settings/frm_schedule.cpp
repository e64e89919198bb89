/*
 * Shows one slot's schedule entries as checkable rows in a tree widget. Two vectors are kept
 * parallel to the rows: m_entries holds each row's full entry, and m_tags holds the entry number
 * it was loaded from (0 for added rows). AddRow appends to the list and both vectors, and
 * cmdDelete_Click erases the same index from all three. Rows() rebuilds the entries with each
 * row's current check state. cmdOK_Click rewrites the slot's entries in row order, carries each
 * loaded entry's run-time flags and running mark to its new position, and tells the engine how
 * entries moved.
 */
#include "settings/frm_schedule.h"

#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/settings.h"
#include "foundation/window_registry.h"
#include "settings/frm_add_schedule.h"
#include "settings/schedule_rows.h"
#include "settings/settings_windows.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Column indices in display order; kColumns is their count, seven.
enum Column { kIndex, kMode, kStartDate, kStartTime, kStopDate, kStopTime, kDayOfWeek, kColumns };

// The built-in Cancel tip; LoadLanguage replaces it only with a non-empty tipCancel text.
const QString kBuiltInCancelTip =
    QStringLiteral("Closes the list without changing it. Schedule recording still starts when the "
                   "list has a checked schedule; press Schedule again to stop it.");

}  // namespace

frmSchedule::frmSchedule(QWidget* parent) : OkCancelDialog(parent)
{
    setWindowTitle(QStringLiteral("Schedule"));
    resize(780, 260);

    ListView1 = new QTreeWidget(this);
    ListView1->setColumnCount(kColumns);
    ListView1->setHeaderLabels({QStringLiteral("Index"), QStringLiteral("Mode"),
                                QStringLiteral("Start Date "), QStringLiteral("Start Time "),
                                QStringLiteral("Stop Date"), QStringLiteral("Stop Time"),
                                QStringLiteral("Day of Week")});
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->header()->setStretchLastSection(true);
    // Only the index and mode columns get fixed widths; the last column stretches to fill.
    ListView1->setColumnWidth(kIndex, 56);
    ListView1->setColumnWidth(kMode, 90);

    cmdAdd = new QPushButton(QStringLiteral("&Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdDelete = new QPushButton(QStringLiteral("&Delete"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    MakeOkCancel();
    // Leaving the list does not leave the recording mode: the panel's button
    // turns schedule recording on whenever a checked entry is listed.
    cmdCancel->setToolTip(kBuiltInCancelTip);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1, 1);
    // Add and Delete sit in the same row as OK and Cancel.
    layout->addLayout(OkCancelRow({cmdAdd, cmdDelete}));

    connect(cmdAdd, &QPushButton::clicked, this,
            [this] { Guard("cmdAdd_Click", [this] { cmdAdd_Click(); }); });
    connect(cmdDelete, &QPushButton::clicked, this,
            [this] { Guard("cmdDelete_Click", [this] { cmdDelete_Click(); }); });
}

void frmSchedule::Form_Load()
{
    // The slot the dialog was opened for, whatever becomes current meanwhile.
    m_slot = std::clamp(gCurCam, 1, kSlotCount);
    ApplyLanguageFont({ListView1, cmdAdd, cmdDelete, cmdOK, cmdCancel});
    LoadLanguage();
    ShowScheduleList();
}

bool frmSchedule::LoadLanguage()
{
    // The pack's messages land in m_messages; cmdAdd_Click shows the first one when the list is
    // full.
    const auto lang =
        LoadTexts(kScheduleWindowName, {cmdAdd, cmdDelete, cmdOK, cmdCancel}, m_messages);
    if (!lang)
        return false;
    // Unlike the Cancel tip, the column titles take the pack's text with no built-in fallback.
    auto text = [&lang](const char* key) { return lang->Text(QString::fromLatin1(key)); };
    if (const QString tip = text("tipCancel"); !tip.isEmpty())
        cmdCancel->setToolTip(tip);
    ListView1->setHeaderLabels({text("colIndex"), text("colMode"), text("colStartDate"),
                                text("colStartTime"), text("colStopDate"), text("colStopTime"),
                                text("colDayOfWeek")});
    // Day names chkWeekDay1..7 go into gDayName[0..6]. The week-mode name goes into gModeName[0]
    // and the date-mode name into gModeName[1], the same slots AddRow picks by mode.
    if (const auto names = LanguageSection::Open(kAddScheduleWindowName)) {
        for (int k = 0; k < 7; ++k)
            gDayName[static_cast<size_t>(k)] =
                names->Text(QStringLiteral("chkWeekDay%1").arg(k + 1));
        gModeName[1] = names->Text(QStringLiteral("optDateMode"));
        gModeName[0] = names->Text(QStringLiteral("optWeekMode"));
    }
    return true;
}

void frmSchedule::ShowScheduleList()
{
    const CamInfo& cam = gCam[static_cast<size_t>(m_slot)];
    // Entries are numbered from 1, and the count is clamped into 0..kScheduleCount. Each row's tag
    // is its entry number j.
    const int count = std::clamp(cam.ScheduleCount, 0, kScheduleCount);
    for (int j = 1; j <= count; ++j)
        AddRow(cam.Schedule[static_cast<size_t>(j)], j);
}

void frmSchedule::AddRow(const ScheduleInfo& entry, int tag)
{
    auto* item = new QTreeWidgetItem(ListView1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A week entry shows its times and day list with empty date columns; a date entry shows dates
    // and times with no days.
    const bool week = entry.MODE == schedules::kWeekMode;
    // The number is read after the item joins the list, so the first row shows 1.
    item->setText(kIndex, QString::number(ListView1->topLevelItemCount()));
    item->setText(kMode, gModeName[week ? 0 : 1]);
    item->setText(kStartDate, week ? QString() : entry.DateStart);
    item->setText(kStartTime, entry.TimeStart);
    item->setText(kStopDate, week ? QString() : entry.DateStop);
    item->setText(kStopTime, entry.TimeStop);
    item->setText(kDayOfWeek, week ? schedules::DayList(entry.WeekOption) : QString());
    item->setCheckState(kIndex, entry.CHECK ? Qt::Checked : Qt::Unchecked);
    // Pushing into both vectors with each new item keeps them parallel with the rows.
    m_entries.push_back(entry);
    m_tags.push_back(tag);
}

void frmSchedule::RenumberRows()
{
    // After a delete the numbers close up: deleting row 2 of three leaves rows numbered 1 and 2.
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        ListView1->topLevelItem(i)->setText(kIndex, QString::number(i + 1));
}

std::vector<frmSchedule::Row> frmSchedule::Rows() const
{
    std::vector<Row> rows;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        Row row{m_entries[static_cast<size_t>(i)], m_tags[static_cast<size_t>(i)]};
        // The check box can be toggled without m_entries changing, so CHECK is taken from the list
        // itself.
        row.entry.CHECK = ListView1->topLevelItem(i)->checkState(kIndex) == Qt::Checked;
        rows.push_back(row);
    }
    return rows;
}

void frmSchedule::cmdAdd_Click()
{
    // With kScheduleCount rows already listed, Add is refused with the pack's first message.
    if (ListView1->topLevelItemCount() > kScheduleCount - 1) {
        Message(m_messages[0], MsgIcon::None);
        return;
    }
    auto* editor = windows().Get<frmAddSchedule>(kAddScheduleWindowName);
    if (!editor)
        return;
    // The editor receives a copy of the current rows' entries.
    editor->m_existing = m_entries;
    editor->ShowModal(this);
    if (editor->m_bCancel) {
        // Left by its Cancel the editor stays loaded, with the operator's
        // inputs, for the next Add; closed by its close box it goes.
        if (editor->ClosedByBox())
            windows().Unload(kAddScheduleWindowName);
        return;
    }
    // An added row gets tag 0, so OK starts it with cleared Started and Stopped flags.
    AddRow(editor->Result(), 0);
    windows().Unload(kAddScheduleWindowName);
}

void frmSchedule::cmdDelete_Click()
{
    QTreeWidgetItem* current = ListView1->currentItem();
    if (!current)
        return;
    // indexOfTopLevelItem returns -1 for an item that is not a top-level row; nothing is removed
    // then.
    const int p = ListView1->indexOfTopLevelItem(current);
    if (p < 0)
        return;
    delete ListView1->takeTopLevelItem(p);
    m_entries.erase(m_entries.begin() + p);
    m_tags.erase(m_tags.begin() + p);
    RenumberRows();
}

void frmSchedule::cmdOK_Click()
{
    const int c = m_slot;
    CamInfo& cam = gCam[static_cast<size_t>(c)];
    // A recording started by the schedule is stopped before its entries are rewritten.
    if (cam.Recording && cam.RecordMode == kRecordSchedule) {
        if (auto* engine = windows().Get<frmMain>(kEngineWindowName))
            engine->StopRecord(c);
    }
    const std::vector<Row> rows = Rows();
    // The run-time state as it stands now, before any entry is rewritten.
    const auto before = cam.Schedule;
    const int running = cam.CurSchedule;
    int newRunning = 0;
    cam.ScheduleCount = static_cast<int>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const int position = static_cast<int>(i) + 1;
        ScheduleInfo& e = cam.Schedule[static_cast<size_t>(position)];
        const ScheduleInfo& r = rows[i].entry;
        const bool week = r.MODE == schedules::kWeekMode;
        e.CHECK = r.CHECK;
        e.MODE = week ? schedules::kWeekMode : schedules::kDateMode;
        e.TimeStart = r.TimeStart;
        e.TimeStop = r.TimeStop;
        // Week masks are cut to the kAllDays bits, and date entries store 0.
        e.WeekOption = week ? (r.WeekOption & schedules::kAllDays) : 0;
        e.DateStart = week ? QString() : r.DateStart;
        e.DateStop = week ? QString() : r.DateStop;
        const int tag = rows[i].tag;
        // Added rows, and any tag outside 1..kScheduleCount, start with no run-time state.
        if (tag < 1 || tag > kScheduleCount) {
            e.Started = false;
            e.Stopped = false;
        } else {
            // The running mark follows its entry. If entry 3 was running and its row is now
            // second, CurSchedule becomes 2.
            if (tag == running)
                newRunning = position;
            e.Started = before[static_cast<size_t>(tag)].Started;
            e.Stopped = before[static_cast<size_t>(tag)].Stopped;
        }
    }
    // A running entry that was deleted leaves no entry marked as running.
    cam.CurSchedule = newRunning;
    // The engine's record of the window each entry opened follows the
    // entries, as their flags do.
    if (auto* engine = windows().IfLoaded<frmMain>(kEngineWindowName)) {
        // from[i] is the old entry number now at position i+1, or 0 for an added row.
        std::vector<int> from;
        for (const Row& row : rows)
            from.push_back(row.tag);
        engine->MoveScheduleWindows(c, from);
    }
    // Saving follows the engine update, and the dialog hides whatever the save's outcome.
    SaveSettingsOrWarn(SaveRequest::Operator);
    hide();
}

void frmSchedule::cmdCancel_Click() { hide(); }
