/*
 * Holds two dialogs. frmSelectDir picks a folder through a drive list and a folder list, and a
 * label shows the open folder. OK and Cancel set m_bCancel, and Path() hands back the folder. New
 * Folder opens frmNewFolder with ParentFolder set, reads NewFolderPath back after the modal run,
 * unloads the prompt and opens the new folder. frmNewFolder checks the typed name, creates the
 * folder with mkdir, and shows refusals from the pack's messages or the built-in ones.
 */
#include "settings/frm_select_dir.h"

#include "engine/frm_main.h"
#include "foundation/window_registry.h"
#include "settings/folder_lists.h"
#include "settings/settings_windows.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <sys/stat.h>

namespace {

// A name that makes exactly one folder inside the open folder.
bool UsableFolderName(const QString& name)
{
    // Blank names, names with "/", "." and ".." are refused; a name with leading blanks but other
    // text passes.
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

// The prompt's refusals; a pack without them keeps these.
const QString kFirstStorage = QStringLiteral("The first storage is always used.");
const QString kNameNeeded = QStringLiteral("Type the new folder's name first.");

// Msg(n) takes these by 1-based n. In the third, %1 is the full path and %2 the reason.
const QString kBuiltInPromptMessages[] = {
    QStringLiteral("A folder name cannot contain \"/\"."),
    QStringLiteral("Enter a folder name that is not only blanks, \".\" or \"..\"."),
    QStringLiteral("The folder \"%1\" cannot be created: %2."),
};

}  // namespace

// ---------------------------------------------------------------- picker

frmSelectDir::frmSelectDir(QWidget* parent) : OkCancelDialog(parent), m_sFirstStorage(kFirstStorage)
{
    setWindowTitle(QStringLiteral("Storage"));
    resize(420, 380);

    Drive1 = new DriveList(this);
    Dir1 = new FolderList(this);
    lblPath = new QLabel(this);
    lblPath->setFrameShape(QFrame::StyledPanel);
    lblPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chkEnable = new QCheckBox(QStringLiteral("Enable Storage"), this);
    chkEnable->setObjectName(QStringLiteral("chkEnable"));
    // The storage box starts checked.
    chkEnable->setChecked(true);
    cmdNewFolder = new QPushButton(QStringLiteral("&New Folder"), this);
    cmdNewFolder->setObjectName(QStringLiteral("cmdNewFolder"));
    MakeOkCancel();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Drive1);
    layout->addWidget(Dir1, 1);
    layout->addWidget(lblPath);
    layout->addWidget(chkEnable);
    layout->addLayout(OkCancelRow({cmdNewFolder}));

    connect(Drive1, &DriveList::Change, this,
            [this] { Guard("Drive1_Change", [this] { Drive1_Change(); }); });
    connect(Dir1, &FolderList::Change, this,
            [this] { Guard("Dir1_Change", [this] { Dir1_Change(); }); });
    connect(cmdNewFolder, &QPushButton::clicked, this,
            [this] { Guard("cmdNewFolder_Click", [this] { cmdNewFolder_Click(); }); });
}

void frmSelectDir::Form_Load()
{
    SetFormFont();
    LoadLanguage();
    SetStartFolder(QDir::currentPath());
    m_bCancel = false;
}

void frmSelectDir::SetFormFont()
{
    ApplyLanguageFont({Drive1, Dir1, lblPath, chkEnable, cmdNewFolder, cmdOK, cmdCancel});
}

bool frmSelectDir::LoadLanguage()
{
    const auto lang = LoadTexts(kSelectDirWindowName, {chkEnable, cmdNewFolder, cmdOK, cmdCancel});
    m_sFirstStorage =
        lang ? lang->Text(QStringLiteral("strFirstStorage"), kFirstStorage) : kFirstStorage;
    return lang.has_value();
}

void frmSelectDir::SetStartFolder(const QString& folder)
{
    // A folder that cannot be opened is replaced by its parent, level by level. For example,
    // "/a/b/c" falls back to "/a/b", then "/a", then "/". Once the parent of "/" is "/" itself,
    // the walk gives up.
    QString candidate = folder.trimmed().isEmpty() ? QString() : QDir::cleanPath(folder);
    while (!candidate.isEmpty() && !Dir1->SetPath(candidate)) {
        const QString up = QFileInfo(candidate).path();
        candidate = up == candidate ? QString() : up;
    }
    // These fallbacks apply only while the folder list has never opened any folder; otherwise it
    // stays where it was.
    if (Dir1->Path().isEmpty() && !Dir1->SetPath(QDir::currentPath()))
        Dir1->SetPath(QDir::rootPath());
    Drive1->SelectFor(Dir1->Path());
    // Called directly so the label shows the folder just opened.
    Dir1_Change();
}

QString frmSelectDir::Path() const { return Dir1->Path(); }

void frmSelectDir::Drive1_Change()
{
    // A drive that cannot be opened leaves the folder list where it was.
    Dir1->SetPath(Drive1->Drive());
    Dir1_Change();
}

void frmSelectDir::Dir1_Change() { lblPath->setText(QLatin1Char(' ') + Dir1->Path()); }

void frmSelectDir::cmdNewFolder_Click()
{
    QString name;
    // When the prompt cannot be got, the name stays empty and nothing else happens.
    if (auto* prompt = windows().Get<frmNewFolder>(kNewFolderWindowName)) {
        prompt->ParentFolder = Dir1->Path();
        prompt->ShowModal(this);
        name = prompt->NewFolderPath;
    }
    windows().Unload(kNewFolderWindowName);
    if (name.isEmpty())
        return;
    // The prompt has made the folder (or it was there) and handed its name back.
    const QString full = JoinPath(Dir1->Path(), name);
    // The name is checked again, and the folder must exist before it is opened.
    if (!UsableFolderName(name) || !QFileInfo(full).isDir())
        return;
    // Refresh first, so the new folder is listed before it is opened.
    Dir1->Refresh();
    Dir1->SetPath(full);
}

void frmSelectDir::cmdOK_Click()
{
    m_bCancel = false;
    hide();
}

void frmSelectDir::cmdCancel_Click()
{
    m_bCancel = true;
    hide();
}

// ---------------------------------------------------------------- prompt

frmNewFolder::frmNewFolder(QWidget* parent) : OkCancelDialog(parent), m_sNameNeeded(kNameNeeded)
{
    setWindowTitle(QStringLiteral("New Folder"));
    resize(300, 90);
    txtNewFolder = new QLineEdit(this);
    // The typed name is limited to kMaxLength characters.
    txtNewFolder->setMaxLength(kMaxLength);
    MakeOkCancel(QStringLiteral("OK"), QStringLiteral("Cancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtNewFolder);
    layout->addLayout(OkCancelRow());

    connect(txtNewFolder, &QLineEdit::textChanged, this,
            [this] { Guard("txtNewFolder_Change", [this] { txtNewFolder_Change(); }); });
}

void frmNewFolder::Form_Load()
{
    ApplyLanguageFont({txtNewFolder, cmdOK, cmdCancel});
    LoadLanguage();
    // Cleared on each load, so leaving the prompt without OK hands back an empty name.
    NewFolderPath.clear();
    // Sets OK for the empty box, which starts greyed with its tip.
    txtNewFolder_Change();
}

bool frmNewFolder::LoadLanguage()
{
    const auto lang = LoadTexts(kNewFolderWindowName, {cmdOK, cmdCancel}, m_messages);
    m_sNameNeeded = lang ? lang->Text(QStringLiteral("strNameNeeded"), kNameNeeded) : kNameNeeded;
    return lang.has_value();
}

QString frmNewFolder::Msg(int n) const
{
    // n counts from 1; an empty pack message falls back to the built-in one.
    const QString& text = m_messages[static_cast<size_t>(n - 1)];
    return text.isEmpty() ? kBuiltInPromptMessages[n - 1] : text;
}

QString frmNewFolder::MakeNamedFolder(const QString& name)
{
    // The slash is tested first so that case gets its own message; other unusable names get
    // Msg(2).
    if (name.contains(QLatin1Char('/')))
        return Msg(1);
    if (!UsableFolderName(name))
        return Msg(2);
    // Without a parent folder, nothing is created and no refusal is given.
    if (ParentFolder.isEmpty())
        return {};
    const QString full = JoinPath(ParentFolder, name);
    // An existing folder counts as success. mkdir asks for 0777, which the process umask narrows.
    if (QFileInfo(full).isDir() || ::mkdir(QFile::encodeName(full).constData(), 0777) == 0)
        return {};
    // errno is saved straight after mkdir, before other calls can change it. EEXIST here means
    // something that is not a folder holds the name, so the reason names the full path rather than
    // the parent.
    const int error = errno;
    return Msg(3).arg(full, frmMain::WhyForError(error, error == EEXIST ? full : ParentFolder));
}

void frmNewFolder::txtNewFolder_Change()
{
    // OK stays greyed with the m_sNameNeeded tip while the box is empty.
    EnableWithTip(cmdOK, !txtNewFolder->text().isEmpty(), m_sNameNeeded);
}

void frmNewFolder::cmdOK_Click()
{
    // The default button must not act while it is off (Enter in an empty box).
    if (!cmdOK->isEnabled())
        return;
    const QString name = txtNewFolder->text();
    // On a refusal, the warning shows and the text is selected for retyping, and the prompt stays
    // open.
    if (const QString refusal = MakeNamedFolder(name); !refusal.isEmpty()) {
        Message(refusal, MsgIcon::Warning);
        FocusAndSelect(txtNewFolder);
        return;
    }
    // Only the name is handed back; the caller joins it to its own open folder.
    NewFolderPath = name;
    hide();
}

void frmNewFolder::cmdCancel_Click()
{
    NewFolderPath.clear();
    hide();
}
