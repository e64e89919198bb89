// The drive, folder and file lists of the folder picker and the recording
// picker.
//
// - DriveList: the mounted file systems (CAPIDisks, in mount order) and the
//   user's home folder; a "drive" is the folder the list opens when it is
//   chosen.
// - FolderList: the open folder's sub-folders (and ".." above them, except at
//   the root). A click or an arrow key only highlights a folder; a double
//   click, or Enter on the highlighted folder, opens it. A folder just opened
//   has no current entry and none highlighted, so Enter there is left to the
//   dialog (its default button). The open folder is the list's Path().
// - FileList: the recordings (".avi" in any letter case) of a folder in three
//   columns under a header: name, length and size (read off the GUI thread).
//   The name column takes the room the other two leave; a name that does
//   not fit is shortened in the middle, never painted over.
//
// In the lists an entry is chosen by a click or an arrow key and then shows
// selected. When the keyboard brings the focus to a list with nothing chosen,
// no entry is made current unseen, so the first arrow key chooses the first
// entry.
//
// Nothing here throws or shows a message: a folder that cannot be opened
// leaves the list where it was and SetPath returns false.
#pragma once

// moc cannot read the coroutine headers; it needs none of their names.
#ifndef Q_MOC_RUN
#include "platform/procedures.h"
#endif

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QTreeWidget>

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);
    // The chosen drive's folder.
    QString Drive() const;
    // Chooses the drive that holds `path` (the longest matching root) without
    // raising Change.
    void SelectFor(const QString& path);
    // Reads the mounted file systems again.
    void Refresh();

signals:
    // The operator chose a drive.
    void Change();
};

// A list of one choice that makes no entry current unseen when it takes the
// focus.
class ChoiceList : public QListWidget {
    Q_OBJECT
public:
    explicit ChoiceList(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

class FolderList : public ChoiceList {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);
    QString Path() const { return m_path; }
    // Opens an existing, readable folder; false (and no change) otherwise.
    bool SetPath(const QString& path);
    // Lists the open folder again (after a folder was made in it).
    void Refresh();
    // The folder an item stands for ("" for none).
    static QString ItemPath(const QListWidgetItem* item);

signals:
    // The open folder changed.
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill();
    QString m_path;
};

// What the recording picker shows beside a recording's name.
struct RecordingFacts {
    qint64 bytes = -1;     // -1: unknown
    qint64 lengthMs = -1;  // -1: unknown (not an AVI file, or one still being written)
};
// A recording's size, and its length from its AVI header (the main header's
// picture count and picture time; for a file of several parts the count of
// all of them). Reads the file's first 64 KB at most.
RecordingFacts ReadRecordingFacts(const QString& file);
// A recording's length: "2:05", "1:02:05"; "" when unknown.
QString RecordingLengthText(const RecordingFacts& facts);

class FileList : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { kNameColumn, kLengthColumn, kSizeColumn, kColumnCount };
    explicit FileList(QWidget* parent = nullptr);
    QString Path() const { return m_path; }
    // Lists the recordings of an existing folder; false (and no change)
    // otherwise. The names show at once; each one's length and size follow
    // when a worker has read them (within kFactsBoundMs: those not read by
    // then show none).
    bool SetPath(const QString& folder);
    // The header's titles (the language pack's).
    void SetColumnTitles(const QString& name, const QString& length, const QString& size);
    // True for a recording's file name (".avi" in any letter case).
    static bool IsRecording(const QString& fileName);
    // The longest the facts of one folder's recordings are read for.
    static constexpr int kFactsBoundMs = 3000;
    // The facts of the listed recordings are still being read.
    bool ReadingFacts() const { return m_procedures.Running() > 0; }
    // The listed recordings, in the list's order.
    int count() const { return topLevelItemCount(); }
    QTreeWidgetItem* item(int row) const { return topLevelItem(row); }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    Task<void> ReadFacts(QString path, QStringList recordings);

    QString m_path;
    // The read of the facts under way; declared last (cancelled first).
    Procedures m_procedures;
};

// `folder` joined with `name` by one separator ("/" + "a" is "/a").
QString JoinPath(const QString& folder, const QString& name);
