// frmPlayMenu: the recording picker. It shows the drives, the open folder's
// sub-folders, the open folder's recordings (".avi" in any letter case) and
// the chosen path.
//
// The caller sets m_sPath to the start folder before showing it; the first
// showing opens that folder and puts it in the label (a folder that cannot be
// opened leaves the lists where they were and the label empty). The open
// folder shows in the box above the folder list, and the label always shows
// that folder or a recording in it. The recordings are listed with their
// length and size in columns. A recording is
// chosen in the file list, by the mouse or the arrow keys, and the label shows
// it; another folder or drive chooses none and the label shows the folder. OK
// is greyed, with a tip saying why, while no recording is chosen, and hands
// back the chosen recording's path in m_sPath; Cancel, Esc and the close box
// set m_bCancel. A double click on a recording chooses it and presses OK.
#pragma once

#include "windows/ok_cancel_dialog.h"
#include "windows/panel_windows.h"

class DriveList;
class FileList;
class FolderList;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;

class frmPlayMenu : public OkCancelDialog, public IPlayMenuDialog {
    Q_OBJECT
public:
    explicit frmPlayMenu(QWidget* parent = nullptr);

    DriveList* Drive1;
    FolderList* Dir1;
    QLineEdit* txtFolder;  // the open folder, read-only
    FileList* File1;
    QLabel* lblPath;

    void Form_Load() override;
    bool LoadLanguage();
    void Form_Activate();
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click(QTreeWidgetItem* item);
    void File1_DblClick(QTreeWidgetItem* item);
    void cmdOK_Click() override;
    void cmdCancel_Click() override;

protected:
    void OnFirstShow() override { Form_Activate(); }

private:
    // The recording OK hands back: the file list's selected item; null when
    // none is selected.
    QTreeWidgetItem* ChosenFile() const;
    // The folder box shows the open folder.
    void ShowFolder();

    QString m_sChooseRecording;  // OK's tip while no recording is chosen
};
