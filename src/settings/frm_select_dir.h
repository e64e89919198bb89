// frmSelectDir: the folder picker of the system configuration dialog. It
// shows the drives, the open folder's sub-folders and the open folder's path,
// an "Enable Storage" box and a button that makes a new folder inside the open
// folder (its name asked by frmNewFolder).
//
// The result is the open folder (Dir1's path, shown in the label), never a
// folder that is only highlighted in the list, and the box's state; the caller
// sets the box (and whether it can be changed) and the start folder before it
// shows the picker, reads both after it returns and unloads it. m_bCancel is
// false after OK and true after Cancel, Esc or the close box.
//
// frmNewFolder: asks for a folder name and makes that folder in ParentFolder
// (the picker's open folder). Its OK stays off while the text is empty
// (blanks count as text); OK refuses, saying why and keeping the prompt open,
// a name with "/", one of only blanks, "." or "..", and a folder the file
// system will not make; otherwise it makes the folder (an existing one is
// fine) and hands back the name as typed. Cancel and the close box hand back "".
#pragma once

#include "windows/ok_cancel_dialog.h"

class DriveList;
class FolderList;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmSelectDir : public OkCancelDialog {
    Q_OBJECT
public:
    explicit frmSelectDir(QWidget* parent = nullptr);

    bool m_bCancel = false;

    DriveList* Drive1;
    FolderList* Dir1;
    QLabel* lblPath;
    QCheckBox* chkEnable;
    QPushButton* cmdNewFolder;
    // Why the first storage's "enable" box is greyed.
    QString m_sFirstStorage;

    void Form_Load() override;
    bool LoadLanguage();
    // Opens `folder`, or its nearest existing parent, or the current folder.
    void SetStartFolder(const QString& folder);
    // The open folder: the picker's result.
    QString Path() const;

    void Drive1_Change();
    void Dir1_Change();
    void cmdNewFolder_Click();
    void cmdOK_Click() override;
    void cmdCancel_Click() override;

private:
    void SetFormFont();
};

class frmNewFolder : public OkCancelDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 255;

    explicit frmNewFolder(QWidget* parent = nullptr);

    QString NewFolderPath;
    // Where the new folder is made; "" checks the name only.
    QString ParentFolder;

    QLineEdit* txtNewFolder;
    // Why OK is greyed while the name is empty.
    QString m_sNameNeeded;

    void Form_Load() override;
    bool LoadLanguage();
    void txtNewFolder_Change();
    void cmdOK_Click() override;
    void cmdCancel_Click() override;

private:
    static constexpr int kMessageCount = 3;
    QString Msg(int n) const;
    // Makes the named folder in ParentFolder: "" when it is there now, else
    // why not.
    QString MakeNamedFolder(const QString& name);

    std::vector<QString> m_messages = std::vector<QString>(kMessageCount);
};
