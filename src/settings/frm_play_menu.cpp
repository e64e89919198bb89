#include "settings/frm_play_menu.h"

#include "foundation/window_names.h"
#include "settings/folder_lists.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// OK's tip while no recording is chosen; a pack without the key keeps it.
const QString kChooseRecording = QStringLiteral("Choose a recording in the list first.");
}  // namespace

frmPlayMenu::frmPlayMenu(QWidget* parent)
    : OkCancelDialog(parent), m_sChooseRecording(kChooseRecording)
{
    setWindowTitle(QStringLiteral("Please Select File"));
    // Wide enough for a recording's name, length and size side by side.
    resize(720, 420);

    Drive1 = new DriveList(this);
    Dir1 = new FolderList(this);
    txtFolder = new QLineEdit(this);
    txtFolder->setReadOnly(true);
    txtFolder->setFocusPolicy(Qt::ClickFocus);
    File1 = new FileList(this);
    lblPath = new QLabel(this);
    lblPath->setFrameShape(QFrame::StyledPanel);
    lblPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    MakeOkCancel();

    auto* left = new QVBoxLayout;
    left->addWidget(Drive1);
    left->addWidget(txtFolder);
    left->addWidget(Dir1, 1);
    auto* lists = new QHBoxLayout;
    lists->addLayout(left, 2);
    lists->addWidget(File1, 3);
    auto* line1 = new QFrame(this);
    line1->setFrameShape(QFrame::HLine);
    line1->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(lblPath);
    layout->addWidget(line1);
    layout->addLayout(OkCancelRow());

    connect(Drive1, &DriveList::Change, this,
            [this] { Guard("Drive1_Change", [this] { Drive1_Change(); }); });
    connect(Dir1, &FolderList::Change, this,
            [this] { Guard("Dir1_Change", [this] { Dir1_Change(); }); });
    // A recording is chosen by the mouse or the arrow keys.
    connect(File1, &QTreeWidget::itemSelectionChanged, this,
            [this] { Guard("File1_Click", [this] { File1_Click(ChosenFile()); }); });
    connect(File1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        Guard("File1_DblClick", [this, item] { File1_DblClick(item); });
    });
}

void frmPlayMenu::Form_Load()
{
    m_bCancel = false;
    ApplyLanguageFont({Drive1, Dir1, txtFolder, File1, lblPath, cmdOK, cmdCancel});
    LoadLanguage();
    // The lists start at the current folder until the first showing opens m_sPath.
    Dir1->SetPath(QDir::currentPath());
    Drive1->SelectFor(Dir1->Path());
    File1->SetPath(Dir1->Path());
    ShowFolder();
    // Nothing is chosen, and the label stays empty until then.
    lblPath->clear();
    File1_Click(nullptr);
}

bool frmPlayMenu::LoadLanguage()
{
    const auto lang = LoadTexts(kPlayMenuWindowName, {cmdOK, cmdCancel});
    if (!lang)
        return false;
    m_sChooseRecording = lang->Text(QStringLiteral("strChooseRecording"), kChooseRecording);
    File1->SetColumnTitles(lang->Text(QStringLiteral("colName"), QStringLiteral("Name")),
                           lang->Text(QStringLiteral("colLength"), QStringLiteral("Length")),
                           lang->Text(QStringLiteral("colSize"), QStringLiteral("Size")));
    return true;
}

void frmPlayMenu::Form_Activate()
{
    // Each step needs the one before: the first that fails ends the handler.
    if (!Dir1->SetPath(m_sPath))
        return;
    Drive1->SelectFor(Dir1->Path());
    ShowFolder();
    if (!File1->SetPath(Dir1->Path()))
        return;
    // The folder as the folder box shows it (absolute, one separator each).
    lblPath->setText(Dir1->Path());
}

void frmPlayMenu::ShowFolder()
{
    txtFolder->setText(Dir1->Path());
    txtFolder->setToolTip(Dir1->Path());
    txtFolder->setCursorPosition(static_cast<int>(Dir1->Path().size()));  // its own name shows
}

void frmPlayMenu::Drive1_Change()
{
    // A drive that cannot be opened leaves the lists where they were; another
    // folder reaches the file list through Dir1_Change.
    Dir1->SetPath(Drive1->Drive());
}

void frmPlayMenu::Dir1_Change()
{
    // Another folder: no recording is chosen, and the label shows the folder.
    ShowFolder();
    File1->SetPath(Dir1->Path());
    lblPath->setText(QLatin1Char(' ') + File1->Path());
    File1_Click(nullptr);
}

QTreeWidgetItem* frmPlayMenu::ChosenFile() const
{
    const QList<QTreeWidgetItem*> selected = File1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

void frmPlayMenu::File1_Click(QTreeWidgetItem* item)
{
    // The label shows the chosen recording; OK needs one.
    const bool chosen = item && item == ChosenFile();
    if (chosen)
        lblPath->setText(QLatin1Char(' ')
                         + JoinPath(File1->Path(), item->text(FileList::kNameColumn)));
    EnableWithTip(cmdOK, chosen, m_sChooseRecording);
}

void frmPlayMenu::File1_DblClick(QTreeWidgetItem* item)
{
    File1_Click(item);
    cmdOK_Click();
}

void frmPlayMenu::cmdOK_Click()
{
    // OK is greyed until a recording is chosen: a folder is never handed back.
    const QTreeWidgetItem* file = ChosenFile();
    if (!file)
        return;
    m_bCancel = false;
    hide();
    m_sPath = JoinPath(File1->Path(), file->text(FileList::kNameColumn));
}

void frmPlayMenu::cmdCancel_Click()
{
    m_bCancel = true;
    hide();
}
