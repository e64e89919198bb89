/*
 * Provides the drive, folder and recording pickers of a settings dialog. DriveList offers each
 * drive root, plus the home folder, and SelectFor() picks the deepest root that holds a path.
 * FolderList lists the subfolders of its current path; each item keeps its full path, and a double
 * click or Enter on a selected item opens it. FileList lists a folder's .avi files at once, then
 * fills in their length and size from a bounded read on a worker; the read is cancelled whenever
 * another folder is shown. Both lists clear the unseen current entry Qt sets when they take the
 * focus.
 */
#include "settings/folder_lists.h"

#include "foundation/drives.h"
#include "foundation/size_text.h"
#include "platform/log.h"
#include "platform/ui_services.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QtEndian>
#include <algorithm>
#include <vector>

namespace {

// An existing, readable folder as an absolute, clean path; "" otherwise.
QString OpenableFolder(const QString& path)
{
    // A blank or whitespace-only path counts as no folder.
    if (path.trimmed().isEmpty())
        return {};
    const QFileInfo info(path);
    // Listing a folder needs read permission, and entering it needs execute permission.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return {};
    // Relative paths become absolute and ".." parts are resolved, so "/a/b/../c" gives "/a/c", and
    // equal folders compare equal against m_path.
    return QDir::cleanPath(info.absoluteFilePath());
}

bool IsUnder(const QString& path, const QString& root)
{
    // "/" plus "/" would give "//", which no clean path starts with.
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The separator check keeps "/media/usb" from counting as the root of "/media/usb2".
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

}  // namespace

QString JoinPath(const QString& folder, const QString& name)
{
    // Avoids a double slash when the folder is "/": "/" and "x" give "/x".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// ---------------------------------------------------------------- lists

ChoiceList::ChoiceList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

namespace {

// Qt makes the first entry current, unseen, when the focus comes with nothing
// current; without this the first arrow key chooses the second entry.
void ForgetUnseenCurrent(QAbstractItemView* view)
{
    const QModelIndex current = view->currentIndex();
    // NoUpdate clears the current entry and leaves the selection as it is.
    if (current.isValid() && !view->selectionModel()->isSelected(current))
        view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

}  // namespace

void ChoiceList::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    ForgetUnseenCurrent(this);
}

// ---------------------------------------------------------------- drives

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    Refresh();
    // activated is emitted only for a user's choice, so Refresh() and SelectFor() never emit
    // Change.
    connect(this, &QComboBox::activated, this, [this] { emit Change(); });
}

void DriveList::Refresh()
{
    const QSignalBlocker quiet(this);
    clear();
    const CAPIDisks disks;
    const int count = disks.GetDriveCount();
    for (int n = 0; n < count; ++n) {
        const QString root = disks.LogicalDrives(n);
        // An empty root is skipped, and so is a root that is already listed.
        if (root.isEmpty() || findData(root) >= 0)
            continue;
        const QString label = disks.DriveLabel(n);
        // The shown text may carry the label, as "root  [label]", while the item data is always
        // the bare root, which Drive() and SelectFor() use.
        addItem(label.isEmpty() ? root : QStringLiteral("%1  [%2]").arg(root, label), root);
    }
    const QString home = QDir::cleanPath(QDir::homePath());
    if (findData(home) < 0)
        addItem(home, home);
}

QString DriveList::Drive() const { return currentData().toString(); }

// The longest matching root wins. Example: for "/home/u/cam" with roots "/" and "/home/u", it
// picks "/home/u". If no root matches, the current entry stays.
void DriveList::SelectFor(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        if (IsUnder(clean, root) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best >= 0) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(best);
    }
}

// ---------------------------------------------------------------- folders

FolderList::FolderList(QWidget* parent) : ChoiceList(parent)
{
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { SetPath(ItemPath(item)); });
}

QString FolderList::ItemPath(const QListWidgetItem* item)
{
    return item ? item->data(Qt::UserRole).toString() : QString();
}

bool FolderList::SetPath(const QString& path)
{
    // A path that cannot be opened leaves the list and m_path as they were.
    const QString folder = OpenableFolder(path);
    if (folder.isEmpty())
        return false;
    // The list is filled again even for the same folder, so its entries are refreshed; Change is
    // emitted only when the path differed.
    const bool changed = folder != m_path;
    m_path = folder;
    Fill();
    if (changed)
        emit Change();
    return true;
}

void FolderList::Refresh()
{
    if (!m_path.isEmpty())
        Fill();
}

void FolderList::Fill()
{
    clear();
    const QDir dir(m_path);
    // The root has no ".." entry. Elsewhere ".." leads to the cleaned parent, so "/a/b" gives
    // "/a".
    if (!dir.isRoot()) {
        auto* up = new QListWidgetItem(QStringLiteral(".."), this);
        up->setData(Qt::UserRole, QDir::cleanPath(m_path + QStringLiteral("/..")));
    }
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, this);
        item->setData(Qt::UserRole, JoinPath(m_path, name));
    }
}

void FolderList::keyPressEvent(QKeyEvent* event)
{
    // Enter opens the entry that shows selected (a click or an arrow key chose
    // it); without one (a folder just opened has none) it is left to the
    // dialog, whose default button takes it.
    const QListWidgetItem* chosen = currentItem();
    // Both the Return key and the keypad's Enter key count.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && chosen
        && chosen->isSelected()) {
        SetPath(ItemPath(currentItem()));
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- files

namespace {

// The 32-bit little-endian value `offset` bytes after the tag's start, or -1.
qint64 ValueAfterTag(const QByteArray& head, const char* tag, int offset)
{
    // The first occurrence of the tag in the head is used. The bounds check needs four bytes at
    // the value's position.
    const qsizetype at = head.indexOf(tag);
    if (at < 0 || at + offset + 4 > head.size())
        return -1;
    return qFromLittleEndian<quint32>(head.constData() + at + offset);
}

}  // namespace

RecordingFacts ReadRecordingFacts(const QString& file)
{
    RecordingFacts facts;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return facts;
    facts.bytes = in.size();
    // Only the first 64 KiB is read; a tag lying beyond it gives -1, so the length stays unknown.
    const QByteArray head = in.read(64 * 1024);
    // A RIFF file has its form type at bytes 8 to 11.
    if (!head.startsWith("RIFF") || head.mid(8, 4) != "AVI ")
        return facts;
    // avih: tag, size, then the picture time in microseconds (+8) and the
    // picture count (+24); dmlh: tag, size, then the count of all parts (+8).
    const qint64 microseconds = ValueAfterTag(head, "avih", 8);
    qint64 pictures = ValueAfterTag(head, "avih", 24);
    // The larger of the two counts is used. Example: 40000 µs per picture and 1500 pictures give
    // 1500 × 40000 / 1000 = 60000 ms.
    pictures = std::max(pictures, ValueAfterTag(head, "dmlh", 8));
    if (microseconds > 0 && pictures > 0)
        facts.lengthMs = pictures * microseconds / 1000;
    return facts;
}

QString RecordingLengthText(const RecordingFacts& facts)
{
    // A negative length shows as no text.
    if (facts.lengthMs < 0)
        return {};
    // Rounds to the nearest second: 59500 ms gives 60 s and "1:00", and 3725000 ms gives
    // "1:02:05".
    const qint64 seconds = (facts.lengthMs + 500) / 1000;
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3")
                       .arg(h)
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(s, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

FileList::FileList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(kColumnCount);
    SetColumnTitles(QStringLiteral("Name"), QStringLiteral("Length"), QStringLiteral("Size"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideMiddle);
    // The length and size take what they need; the name the rest.
    QHeaderView* columns = header();
    // Without this the last column, the size, would take the spare width instead of the name
    // column.
    columns->setStretchLastSection(false);
    columns->setSectionsMovable(false);
    columns->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(kLengthColumn, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(kSizeColumn, QHeaderView::ResizeToContents);
}

void FileList::SetColumnTitles(const QString& name, const QString& length, const QString& size)
{
    setHeaderLabels({name, length, size});
    headerItem()->setTextAlignment(kLengthColumn, Qt::AlignRight | Qt::AlignVCenter);
    headerItem()->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
}

void FileList::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    ForgetUnseenCurrent(this);
}

bool FileList::IsRecording(const QString& fileName)
{
    // Only the extension decides, and its case is ignored.
    return fileName.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive);
}

bool FileList::SetPath(const QString& folder)
{
    const QString path = OpenableFolder(folder);
    if (path.isEmpty())
        return false;
    // Cancelled before the rows are cleared, so a read for the earlier folder cannot write into
    // the new rows.
    m_procedures.CancelAll();  // the facts of the folder shown before
    m_path = path;
    clear();
    const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QStringList recordings;
    for (const QString& name : names)
        if (IsRecording(name))
            recordings << name;
    // Rows start with the name alone; ReadFacts() fills in the length and size later.
    for (const QString& name : recordings) {
        auto* row = new QTreeWidgetItem(this, QStringList{name});
        row->setTextAlignment(kLengthColumn, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The label names the procedure started here in m_procedures.
    m_procedures.Start(ReadFacts(path, recordings), QStringLiteral("FileList::ReadFacts"));
    return true;
}

namespace {

struct FactsRead {
    std::vector<RecordingFacts> facts;  // one per recording read, in the list's order
    bool complete = true;
};

}  // namespace

Task<void> FileList::ReadFacts(QString path, QStringList recordings)
{
    // A folder on a slow drive does not hold up the window: read on a
    // worker, and no longer than the bound.
    auto read = [path, recordings] {
        QElapsedTimer clock;
        clock.start();
        FactsRead facts;
        for (const QString& name : recordings) {
            // The bound is checked before each file, so one slow file can overrun it, and the
            // files after it stay blank.
            if (clock.hasExpired(kFactsBoundMs)) {
                facts.complete = false;
                break;
            }
            facts.facts.push_back(ReadRecordingFacts(JoinPath(path, name)));
        }
        return facts;
    };
    const FactsRead facts = co_await OnWorkerValue(std::move(read));
    // The list is as it was filled: a new folder cancels this read first.
    const qsizetype done = static_cast<qsizetype>(facts.facts.size());
    // Facts are matched to rows by index. The loop stops at the first row whose name differs, and
    // `i < count()` guards against a list that has since become shorter.
    for (qsizetype i = 0; i < done && i < count(); ++i) {
        QTreeWidgetItem* row = item(static_cast<int>(i));
        if (row->text(kNameColumn) != recordings[i])
            break;  // not the list these facts were read for
        const RecordingFacts& f = facts.facts[static_cast<size_t>(i)];
        row->setText(kLengthColumn, RecordingLengthText(f));
        row->setText(kSizeColumn, SizeText(f.bytes));
    }
    // Reports how many recordings were read against the total, with the folder and the bound.
    if (!facts.complete)
        qCWarning(lcWindows,
                  "recording picker: %lld of %lld recordings in %s read within %d ms; the "
                  "others show no length or size",
                  static_cast<long long>(done), static_cast<long long>(recordings.size()),
                  qUtf8Printable(path), kFactsBoundMs);
}
