/*
 * Runs the system configuration dialog. Form_Load copies the global settings into the controls,
 * and the handlers keep the dependent controls greyed or shown to match. cmdOK_Click checks every
 * entry before it writes anything back to the globals, then pushes the recording, proxy and scan
 * settings to the engine's cameras and timer, and saves. Storage rows are added or changed only
 * through frmSelectDir, which each Add or Modify gets from the window registry, shows modally,
 * reads and unloads. Cancel only hides the dialog.
 */
#include "settings/frm_sys_conf.h"

#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/language_variant.h"
#include "foundation/settings.h"
#include "foundation/window_registry.h"
#include "platform/image_server/image_server.h"
#include "settings/frm_select_dir.h"
#include "settings/settings_units.h"
#include "settings/settings_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Its section in the caption file is not its window name.
const QString kCaptionSection = QStringLiteral("frmSysConfig");
const QString kOpenTitle = QStringLiteral("Open Profile");
// Programs have no file-name extension here: any file may be chosen.
const QString kPlayerFilter = QStringLiteral("Any File (*)|*");
// Why the "keep current recording files" box is greyed.
const QString kNothingToSet = QStringLiteral("The cameras have nothing to set here.");

// True only for a non-empty string made of the characters 0 to 9, so a sign, a blank or a point
// fails the port text: "8080" passes, while " 80" and "+80" do not.
bool AllAsciiDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The texts of the refusals added to the pack's Message1..Message3; a pack
// without them keeps these.
const QString kBuiltInMessages[] = {
    QStringLiteral("Proxy Server address: enter the proxy server's address, or switch the proxy "
                   "off."),
    QStringLiteral("Storage Folders: \"%1\" is listed twice (rows %2 and %3). List each folder "
                   "once."),
    QStringLiteral("Player: enter the program that plays recordings, or choose the desktop "
                   "default player."),
    QStringLiteral("Player: \"%1\" is not a program that can be run."),
    QStringLiteral("Storage Folders: \"%1\" cannot be a folder: \"%2\" is a file. Choose "
                   "another folder."),
};
// Msg(4) is kBuiltInMessages[0], so Msg(4) to Msg(8) map in order onto its five entries; for
// example, Msg(8) is the file-in-the-way text.
constexpr int kFirstBuiltIn = 4;

// Two rows name the same folder when their paths lead to it (a trailing
// separator, "..", or a link do not make another folder).
QString FolderIdentity(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist yet; such a path is only tidied by
    // cleanPath, so "/rec/" and "/rec/a/.." both become "/rec", but a link in it is not followed.
    // The comparison that uses this result is exact, case included.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// A program the player setting can start: a file that may be executed, or
// a name found on the search path.
bool IsRunnableProgram(const QString& program)
{
    // A name with a separator is taken as a file path, a relative one against the current folder,
    // and must be an executable regular file; a bare name is looked up on the search path.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The file that stands where a storage's folder, or a folder above it, must
// be; "" when there is none (the folder is there, or can be made later).
QString FileInTheWay(const QString& path)
{
    // A blank row has no file in its way.
    if (path.trimmed().isEmpty())
        return {};
    // Walks from the full path up through its parents until one exists. Example: for
    // "/data/rec/new", where "/data/rec" is a file, "/data/rec/new" is missing, so "/data/rec" is
    // reached and returned; if a folder is met first, "" is returned.
    QFileInfo at(QDir::cleanPath(QDir(path).absolutePath()));
    for (;;) {
        if (at.exists())
            return at.isDir() ? QString() : at.absoluteFilePath();
        const QString up = at.absolutePath();
        // At the root the parent equals the path itself, which ends the walk when nothing along
        // the way exists.
        if (up == at.absoluteFilePath())
            return {};
        at = QFileInfo(up);
    }
}

QComboBox* MakeList(QWidget* parent, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

void SelectIndex(QComboBox* box, int index)
{
    // An index read from the globals is brought inside the list's current count by units::Clamp
    // before it is set.
    box->setCurrentIndex(units::Clamp(index, box->count()));
}

}  // namespace

// True for the two named languages and for any language whose variant is DADODEZE; Form_Load then
// hides the reserve-space group, but its list is still filled, selected and saved by OK.
bool frmSysConf::HidesReserveSpace(const QString& language)
{
    return language == QLatin1String("TarselS") || language == QLatin1String("Tarsel")
           || VariantOf(language) == LangVariant::DADODEZE;
}

// Builds every control with its default English caption. The player path and Browse start greyed,
// to match the default system-player choice, and the keep-files box is greyed for good.
frmSysConf::frmSysConf(QWidget* parent) : OkCancelDialog(parent)
{
    setWindowTitle(QStringLiteral("Configuration"));

    // Storage list.
    fraStorageList = new QGroupBox(QStringLiteral("Storage List"), this);
    fraStorageList->setObjectName(QStringLiteral("fraStorageList"));
    ListViewStorage = new QTreeWidget(fraStorageList);
    ListViewStorage->setColumnCount(2);
    ListViewStorage->setHeaderLabels({QStringLiteral("Index"), QStringLiteral("Path")});
    ListViewStorage->setRootIsDecorated(false);
    ListViewStorage->setUniformRowHeights(true);
    ListViewStorage->header()->setStretchLastSection(true);
    ListViewStorage->setColumnWidth(0, 64);
    ListViewStorage->setMinimumHeight(140);
    cmdAddPath = new QPushButton(QStringLiteral("&Add"), fraStorageList);
    cmdAddPath->setObjectName(QStringLiteral("cmdAddPath"));
    cmdModify = new QPushButton(QStringLiteral("&Modify"), fraStorageList);
    cmdModify->setObjectName(QStringLiteral("cmdModify"));
    cmdDelete = new QPushButton(QStringLiteral("&Delete"), fraStorageList);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addStretch(1);
    rowButtons->addWidget(cmdAddPath);
    rowButtons->addWidget(cmdModify);
    rowButtons->addWidget(cmdDelete);
    auto* storageLayout = new QVBoxLayout(fraStorageList);
    storageLayout->addWidget(ListViewStorage, 1);
    storageLayout->addLayout(rowButtons);

    // Reserve space and splitting.
    fraReserveSpace = new QGroupBox(QStringLiteral("Single HDD Reserve Space"), this);
    fraReserveSpace->setObjectName(QStringLiteral("fraReserveSpace"));
    QStringList reserve;
    for (int i = 0; i < units::kReserveItems; ++i)
        reserve << QStringLiteral("%1 MB").arg(units::ReserveMB(i));
    cboReserveSpace = MakeList(fraReserveSpace, reserve);
    (new QHBoxLayout(fraReserveSpace))->addWidget(cboReserveSpace);

    fraSplitRecFile = new QGroupBox(QStringLiteral("Split Recording File"), this);
    fraSplitRecFile->setObjectName(QStringLiteral("fraSplitRecFile"));
    cboSplitFileMode = MakeList(fraSplitRecFile, {QStringLiteral("Split File By Size"),
                                                  QStringLiteral("Split File By Time")});
    cboSplitFileValue =
        MakeList(fraSplitRecFile, {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                                   QStringLiteral("40"), QStringLiteral("50")});
    lblSplitUnit = new QLabel(QStringLiteral("MB"), fraSplitRecFile);
    lblSplitUnit->setObjectName(QStringLiteral("lblSplitUnit"));
    auto* splitLayout = new QHBoxLayout(fraSplitRecFile);
    splitLayout->addWidget(cboSplitFileMode, 1);
    splitLayout->addWidget(cboSplitFileValue);
    splitLayout->addWidget(lblSplitUnit);

    // Recycling.
    auto* fraRecycle = new QGroupBox(this);
    chkRecycle = new QCheckBox(fraRecycle);
    chkRecycle->setObjectName(QStringLiteral("chkRecycle"));
    cboRecycleMode = MakeList(
        fraRecycle, {QStringLiteral("RECYCLE BY SIZE"), QStringLiteral("RECYCLE BY TIME")});
    cboRecycleSpaceValue = new QComboBox(fraRecycle);
    cboRecycleTime = new QComboBox(fraRecycle);
    lblRecycleUnit = new QLabel(QStringLiteral("Reserve HDD space per camera "), fraRecycle);
    lblRecycleUnit->setObjectName(QStringLiteral("lblRecycleUnit"));
    chkKeepFile = new QCheckBox(QStringLiteral("Always Keep Current Recording Files"), fraRecycle);
    chkKeepFile->setObjectName(QStringLiteral("chkKeepFile"));
    EnableWithTip(chkKeepFile, false, kNothingToSet);  // shown only: the setting is not kept
    auto* recycleLayout = new QGridLayout(fraRecycle);
    recycleLayout->addWidget(chkRecycle, 0, 0);
    recycleLayout->addWidget(cboRecycleMode, 0, 1);
    recycleLayout->addWidget(lblRecycleUnit, 1, 0);
    auto* values = new QHBoxLayout;
    values->addWidget(cboRecycleSpaceValue);
    values->addWidget(cboRecycleTime);
    recycleLayout->addLayout(values, 1, 1);
    recycleLayout->addWidget(chkKeepFile, 2, 0, 1, 2);

    fraLogStorage = new QGroupBox(QStringLiteral("Log Storage"), this);
    fraLogStorage->setObjectName(QStringLiteral("fraLogStorage"));
    auto* logLayout = new QVBoxLayout(fraLogStorage);
    logLayout->addWidget(fraReserveSpace);
    logLayout->addWidget(fraSplitRecFile);
    logLayout->addWidget(fraStorageList, 1);
    logLayout->addWidget(fraRecycle);

    // Proxy.
    auto* frm = new QGroupBox(this);
    chkProxyServer = new QCheckBox(QStringLiteral("Proxy Server"), frm);
    chkProxyServer->setObjectName(QStringLiteral("chkProxyServer"));
    lblProxyServerAddress = new QLabel(QStringLiteral("Address:"), frm);
    lblProxyServerAddress->setObjectName(QStringLiteral("lblProxyServerAddress"));
    txtProxyServer = new QLineEdit(frm);
    lblProxyServerPort = new QLabel(QStringLiteral("Port:"), frm);
    lblProxyServerPort->setObjectName(QStringLiteral("lblProxyServerPort"));
    txtProxyServerPort = new QLineEdit(frm);
    // cmdOK_Click checks the length again, together with the digits, because the box itself
    // accepts any characters.
    txtProxyServerPort->setMaxLength(kPortMaxLength);
    chkBypassProxyServer =
        new QCheckBox(QStringLiteral("Bypass proxy server for local address  "), frm);
    chkBypassProxyServer->setObjectName(QStringLiteral("chkBypassProxyServer"));
    auto* proxyLayout = new QGridLayout(frm);
    proxyLayout->addWidget(chkProxyServer, 0, 0, 1, 2);
    proxyLayout->addWidget(lblProxyServerAddress, 1, 0);
    proxyLayout->addWidget(txtProxyServer, 1, 1);
    proxyLayout->addWidget(lblProxyServerPort, 2, 0);
    proxyLayout->addWidget(txtProxyServerPort, 2, 1);
    proxyLayout->addWidget(chkBypassProxyServer, 3, 0, 1, 2);

    // Scan delay.
    fraScanDelay = new QGroupBox(QStringLiteral("Camera Scan Delay"), this);
    fraScanDelay->setObjectName(QStringLiteral("fraScanDelay"));
    QStringList delays;
    for (int i = 0; i < units::kScanDelayItems; ++i)
        delays << (i == 6 ? QStringLiteral("7 Sec. ") : QStringLiteral("%1 Sec.").arg(i + 1));
    cboScanDelay = MakeList(fraScanDelay, delays);
    (new QHBoxLayout(fraScanDelay))->addWidget(cboScanDelay);

    // Player.
    fraPlayerSetup = new QGroupBox(QStringLiteral("Player Setup"), this);
    fraPlayerSetup->setObjectName(QStringLiteral("fraPlayerSetup"));
    optPlayerMode[0] = new QRadioButton(QStringLiteral("Windows system default"), fraPlayerSetup);
    optPlayerMode[0]->setObjectName(QStringLiteral("optPlayerMode(0)"));
    optPlayerMode[1] = new QRadioButton(QStringLiteral("User define"), fraPlayerSetup);
    optPlayerMode[1]->setObjectName(QStringLiteral("optPlayerMode(1)"));
    optPlayerMode[0]->setChecked(true);
    // The ids 0 and 1 are the values that Form_Load and cmdOK_Click use for gPlayerMode.
    auto* group = new QButtonGroup(this);
    group->addButton(optPlayerMode[0], 0);
    group->addButton(optPlayerMode[1], 1);
    txtPlayPath = new QLineEdit(fraPlayerSetup);
    txtPlayPath->setEnabled(false);
    cmdBrowse = new QPushButton(QStringLiteral("&Browse"), fraPlayerSetup);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    cmdBrowse->setEnabled(false);
    auto* playerLayout = new QGridLayout(fraPlayerSetup);
    playerLayout->addWidget(optPlayerMode[0], 0, 0, 1, 2);
    playerLayout->addWidget(optPlayerMode[1], 1, 0, 1, 2);
    playerLayout->addWidget(txtPlayPath, 2, 0);
    playerLayout->addWidget(cmdBrowse, 2, 1);

    MakeOkCancel();

    auto* right = new QVBoxLayout;
    right->addWidget(frm);
    right->addWidget(fraScanDelay);
    right->addWidget(fraPlayerSetup);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(fraLogStorage, 3);
    columns->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(OkCancelRow());

    // Wraps a member handler so that it runs inside Guard under its handler name. The signal's own
    // argument, such as the new index or the toggle state, is dropped, so each handler reads the
    // controls itself.
    auto handler = [this](const char* name, void (frmSysConf::*fn)()) {
        return [this, name, fn] { Guard(name, [this, fn] { (this->*fn)(); }); };
    };
    connect(cmdAddPath, &QPushButton::clicked, this,
            handler("cmdAddPath_Click", &frmSysConf::cmdAddPath_Click));
    connect(cmdModify, &QPushButton::clicked, this,
            handler("cmdModify_Click", &frmSysConf::cmdModify_Click));
    connect(cmdDelete, &QPushButton::clicked, this,
            handler("cmdDelete_Click", &frmSysConf::cmdDelete_Click));
    connect(cmdBrowse, &QPushButton::clicked, this,
            handler("cmdBrowse_Click", &frmSysConf::cmdBrowse_Click));
    connect(cboSplitFileMode, &QComboBox::currentIndexChanged, this,
            handler("cboSplitFileMode_Click", &frmSysConf::cboSplitFileMode_Click));
    connect(cboRecycleMode, &QComboBox::currentIndexChanged, this,
            handler("cboRecycleMode_Click", &frmSysConf::cboRecycleMode_Click));
    connect(chkRecycle, &QCheckBox::toggled, this,
            handler("chkRecycle_Click", &frmSysConf::chkRecycle_Click));
    connect(chkProxyServer, &QCheckBox::toggled, this,
            handler("chkProxyServer_Click", &frmSysConf::chkProxyServer_Click));
    // idToggled fires both for the button switched off and for the one switched on, so
    // optPlayerMode_Click runs twice per change; it reads the buttons' states, so the second run
    // changes nothing.
    connect(group, &QButtonGroup::idToggled, this,
            handler("optPlayerMode_Click", &frmSysConf::optPlayerMode_Click));
}

void frmSysConf::Form_Load()
{
    if (HidesReserveSpace(gLanguage))
        fraReserveSpace->setVisible(false);
    SetFormFont();
    LoadLanguage();

    // Indexes from a hand-edited main.ini are kept inside their lists.
    SelectIndex(cboReserveSpace, gReserveSpace);
    // The value list's index is not set here; cboSplitFileMode_Click takes it from gFileSize or
    // gFileTimeLimited, according to the mode.
    SelectIndex(cboSplitFileMode, gSplitFileMode);
    cboSplitFileMode_Click();  // also when the index did not change

    // The count is clamped to 0..kMaxStorages, so a bad count reads no more than kMaxStorages
    // entries of gStorage; AddStorageRow numbers each row.
    for (int n = 1; n <= std::clamp(gStorageCount, 0, kMaxStorages); ++n) {
        const StorageInfo& s = gStorage[static_cast<size_t>(n - 1)];
        AddStorageRow(s.Path, s.Checked);
    }
    // The first row starts current, so Modify and Delete act on it and Add opens the picker at its
    // folder.
    if (ListViewStorage->topLevelItemCount() > 0)
        ListViewStorage->setCurrentItem(ListViewStorage->topLevelItem(0));

    // The recycle lists are filled before their indexes are selected, because SelectIndex clamps
    // against the list's current count.
    for (int i = 0; i < units::kRecycleItems; ++i) {
        cboRecycleTime->addItem(QStringLiteral("%1 Hr.").arg(units::RecycleAgeHours(i)));
        cboRecycleSpaceValue->addItem(QStringLiteral("%1 MB").arg(units::RecycleQuotaMB(i)));
    }
    SelectIndex(cboRecycleMode, gRecycleMode);
    SelectIndex(cboRecycleSpaceValue, gRecycleSpaceValue);
    SelectIndex(cboRecycleTime, gRecycleTime);
    // Called directly, like the handlers below, because setting an index or check state that does
    // not change emits no signal.
    cboRecycleMode_Click();
    chkRecycle->setChecked(gUseRecycleFlag != 0);
    chkRecycle_Click();

    txtProxyServer->setText(gProxyServerAddress);
    txtProxyServerPort->setText(QString::number(gProxyServerPort));
    chkBypassProxyServer->setChecked(gBypassProxyServer);
    chkProxyServer->setChecked(gEnableProxy);
    chkProxyServer_Click();

    SelectIndex(cboScanDelay, gScanDelay);

    // Any other stored mode leaves the radio buttons as they are.
    if (gPlayerMode == 0)
        optPlayerMode[0]->setChecked(true);
    else if (gPlayerMode == 1)
        optPlayerMode[1]->setChecked(true);
    txtPlayPath->setText(gPlayerPath);
    optPlayerMode_Click();
}

// The controls whose captions LoadTexts replaces. SetFormFont uses the same list plus the
// value-showing lists, so a new captioned control added here gets both its caption and its font.
std::vector<QWidget*> frmSysConf::CaptionedControls() const
{
    return {fraLogStorage,
            fraReserveSpace,
            fraSplitRecFile,
            fraStorageList,
            fraScanDelay,
            fraPlayerSetup,
            chkRecycle,
            chkKeepFile,
            chkProxyServer,
            chkBypassProxyServer,
            cmdModify,
            cmdDelete,
            cmdAddPath,
            cmdOK,
            cmdCancel,
            cmdBrowse,
            lblSplitUnit,
            lblRecycleUnit,
            lblProxyServerAddress,
            lblProxyServerPort,
            optPlayerMode[0],
            optPlayerMode[1]};
}

void frmSysConf::SetFormFont()
{
    // The captioned controls, then the lists and boxes that show values.
    std::vector<QWidget*> controls = CaptionedControls();
    controls.insert(controls.end(), {cboReserveSpace, cboSplitFileValue, cboRecycleSpaceValue,
                                     cboScanDelay, txtPlayPath, ListViewStorage});
    ApplyLanguageFont(controls);
}

// Returns false when LoadTexts yields no language, which leaves the constructor's English texts.
// Otherwise the captions and m_messages come from the pack, and the column headers and the
// keep-files tip come from named keys; the tip falls back to kNothingToSet.
bool frmSysConf::LoadLanguage()
{
    const auto lang = LoadTexts(kCaptionSection, CaptionedControls(), m_messages);
    if (!lang)
        return false;
    ListViewStorage->setHeaderLabels(
        {lang->Text(QStringLiteral("colIndex")), lang->Text(QStringLiteral("colPath"))});
    chkKeepFile->setToolTip(lang->Text(QStringLiteral("strNothingToSet"), kNothingToSet));
    return true;
}

// n counts from 1. An empty pack entry is replaced by a built-in text only from kFirstBuiltIn up:
// Msg(6) with no pack text gives kBuiltInMessages[2], the empty-player refusal, while an empty
// Msg(1) to Msg(3) stays empty.
QString frmSysConf::Msg(int n) const
{
    const QString& text = m_messages[static_cast<size_t>(n - 1)];
    if (text.isEmpty() && n >= kFirstBuiltIn)
        return kBuiltInMessages[n - kFirstBuiltIn];
    return text;
}

// ---------------------------------------------------------------- storage rows

QTreeWidgetItem* frmSysConf::AddStorageRow(const QString& path, bool checked)
{
    // The item is appended before its number is taken, so the count already includes it: with two
    // rows, the new one is numbered 3. The number is display text only; SelectedRow goes by the
    // item's position.
    auto* row = new QTreeWidgetItem(ListViewStorage);
    // The check box in column 0 is the storage's enabled flag, and cmdOK_Click saves it.
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setText(0, QString::number(ListViewStorage->topLevelItemCount()));
    row->setText(1, path);
    row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return row;
}

// Rewrites the numbers from the rows' positions after a removal: rows numbered 1, 3 and 4 become
// 1, 2 and 3.
void frmSysConf::RenumberRows()
{
    for (int i = 0; i < ListViewStorage->topLevelItemCount(); ++i)
        ListViewStorage->topLevelItem(i)->setText(0, QString::number(i + 1));
}

// Returns the 1-based position of the current row, or 0 when no row is current; callers do nothing
// on 0.
int frmSysConf::SelectedRow() const
{
    QTreeWidgetItem* current = ListViewStorage->currentItem();
    return current ? ListViewStorage->indexOfTopLevelItem(current) + 1 : 0;
}

void frmSysConf::cmdAddPath_Click()
{
    // The list is full at kMaxStorages rows; Msg(3) is shown instead of the picker.
    if (ListViewStorage->topLevelItemCount() >= kMaxStorages) {
        Message(Msg(3), MsgIcon::Warning);
        return;
    }
    // With no picker from the registry, Add does nothing.
    auto* picker = windows().Get<frmSelectDir>(kSelectDirWindowName);
    if (!picker)
        return;
    // A fresh picker, opened at the storage chosen in the list.
    const int selected = SelectedRow();
    if (selected > 0)
        picker->SetStartFolder(ListViewStorage->topLevelItem(selected - 1)->text(1));
    picker->ShowModal(this);
    // Only OK adds a row, holding the picker's open folder and its enable box, and the new row
    // becomes current.
    if (!picker->m_bCancel) {
        QTreeWidgetItem* row = AddStorageRow(picker->Path(), picker->chkEnable->isChecked());
        ListViewStorage->setCurrentItem(row);
    }
    windows().Unload(kSelectDirWindowName);
    // Back to the button, also when its mnemonic (which leaves the focus where
    // it was) opened the picker.
    cmdAddPath->setFocus(Qt::OtherFocusReason);
}

void frmSysConf::cmdModify_Click()
{
    // With no row selected, Modify does nothing.
    const int r = SelectedRow();
    if (r < 1)
        return;
    QTreeWidgetItem* row = ListViewStorage->topLevelItem(r - 1);
    auto* picker = windows().Get<frmSelectDir>(kSelectDirWindowName);
    if (!picker)
        return;
    picker->SetStartFolder(row->text(1));
    // The first storage cannot be switched off here.
    picker->chkEnable->setChecked(r == 1 || row->checkState(0) == Qt::Checked);
    // The box can be changed for every row but the first; for the first row m_sFirstStorage
    // becomes its tip, and the row is offered checked and greyed.
    EnableWithTip(picker->chkEnable, r != 1, picker->m_sFirstStorage);
    picker->ShowModal(this);
    if (!picker->m_bCancel) {
        row->setText(1, picker->Path());
        row->setCheckState(0, picker->chkEnable->isChecked() ? Qt::Checked : Qt::Unchecked);
    }
    windows().Unload(kSelectDirWindowName);
    cmdModify->setFocus(Qt::OtherFocusReason);  // as after Add
}

void frmSysConf::cmdDelete_Click()
{
    const int count = ListViewStorage->topLevelItemCount();
    // At least one row must remain; with one row or none, Msg(1) is shown and nothing is removed.
    if (count < 2) {
        Message(Msg(1), MsgIcon::Warning);
        return;
    }
    const int r = SelectedRow();
    if (r < 1)
        return;
    // takeTopLevelItem detaches the row and delete frees it; the rows below it are then
    // renumbered.
    delete ListViewStorage->takeTopLevelItem(r - 1);
    RenumberRows();
    // The last row becomes current, not the row that followed the removed one.
    if (ListViewStorage->topLevelItemCount() > 0)
        ListViewStorage->setCurrentItem(
            ListViewStorage->topLevelItem(ListViewStorage->topLevelItemCount() - 1));
}

// ---------------------------------------------------------------- other controls

void frmSysConf::cboSplitFileMode_Click()
{
    // The value list shows the stored value of the chosen mode.
    if (cboSplitFileMode->currentIndex() == 0) {
        // Both modes share one value list, so switching mode shows the other mode's stored index,
        // and a value picked but not saved is lost on switching away.
        SelectIndex(cboSplitFileValue, gFileSize);
        lblSplitUnit->setText(QStringLiteral("MB"));
    } else if (cboSplitFileMode->currentIndex() == 1) {
        SelectIndex(cboSplitFileValue, gFileTimeLimited);
        lblSplitUnit->setText(QStringLiteral("Min"));
    }
}

// Greys the recycle mode and both value lists when recycling is off; OK still saves their indexes.
void frmSysConf::chkRecycle_Click()
{
    const bool on = chkRecycle->isChecked();
    cboRecycleMode->setEnabled(on);
    cboRecycleSpaceValue->setEnabled(on);
    cboRecycleTime->setEnabled(on);
}

void frmSysConf::cboRecycleMode_Click()
{
    const int mode = cboRecycleMode->currentIndex();
    // An index of -1, which means an empty list, changes nothing.
    if (mode != 0 && mode != 1)
        return;
    // Only the list for the chosen mode is shown; both lists sit in the same grid cell.
    cboRecycleSpaceValue->setVisible(mode == 0);
    cboRecycleTime->setVisible(mode == 1);
}

void frmSysConf::chkProxyServer_Click()
{
    // Greys the proxy fields when the proxy is off; their texts stay, and OK saves them only while
    // the proxy is on.
    const bool on = chkProxyServer->isChecked();
    txtProxyServer->setEnabled(on);
    txtProxyServerPort->setEnabled(on);
    chkBypassProxyServer->setEnabled(on);
}

void frmSysConf::optPlayerMode_Click()
{
    // Button 1 is checked first; when neither button is checked, the enabled state is left alone.
    if (optPlayerMode[1]->isChecked()) {
        txtPlayPath->setEnabled(true);
        cmdBrowse->setEnabled(true);
    } else if (optPlayerMode[0]->isChecked()) {
        txtPlayPath->setEnabled(false);
        cmdBrowse->setEnabled(false);
    }
}

void frmSysConf::cmdBrowse_Click()
{
    // Opens at the application folder; a cancelled dialog returns "", which leaves the path
    // unchanged.
    const QString file = ui().GetOpenFileName(this, kOpenTitle, AppPath(), kPlayerFilter);
    if (!file.isEmpty())
        txtPlayPath->setText(file);
}

// Hides the dialog without writing any global.
void frmSysConf::cmdCancel_Click() { hide(); }

// ---------------------------------------------------------------- OK

void frmSysConf::cmdOK_Click()
{
    // Every check first: a refused OK changes nothing.
    const int rows = ListViewStorage->topLevelItemCount();
    // Msg(1) again: the list must hold at least one row, and at least one row must be checked.
    bool anyChecked = false;
    for (int i = 0; i < rows; ++i)
        anyChecked |= ListViewStorage->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (rows == 0 || !anyChecked) {
        Message(Msg(1), MsgIcon::Warning);
        return;
    }
    // Compares each pair once, with j after i. The later row of the first matching pair is
    // selected, and both 1-based row numbers go into Msg(5): "/rec" in row 2 and "/rec/" in row 4
    // give 2 and 4.
    for (int i = 0; i < rows; ++i) {
        const QString first = FolderIdentity(ListViewStorage->topLevelItem(i)->text(1));
        for (int j = i + 1; j < rows; ++j) {
            QTreeWidgetItem* second = ListViewStorage->topLevelItem(j);
            if (FolderIdentity(second->text(1)) != first)
                continue;
            Message(Msg(5).arg(second->text(1), QString::number(i + 1), QString::number(j + 1)),
                    MsgIcon::Warning);
            ListViewStorage->setCurrentItem(second);
            ListViewStorage->setFocus();
            return;
        }
    }
    // Stops at the first row whose folder, or a folder above it, is a file, and names both in
    // Msg(8).
    for (int i = 0; i < rows; ++i) {
        QTreeWidgetItem* row = ListViewStorage->topLevelItem(i);
        const QString file = FileInTheWay(row->text(1));
        if (file.isEmpty())
            continue;
        Message(Msg(8).arg(row->text(1), file), MsgIcon::Warning);
        ListViewStorage->setCurrentItem(row);
        ListViewStorage->setFocus();
        return;
    }
    const bool proxy = chkProxyServer->isChecked();
    // The port starts as the stored value and is replaced only when the proxy is on and its text
    // checks out; with the proxy off, the port text is not checked.
    int port = gProxyServerPort;
    if (proxy) {
        if (txtProxyServer->text().trimmed().isEmpty()) {
            Message(Msg(4), MsgIcon::Warning);
            FocusAndSelect(txtProxyServer);
            return;
        }
        const QString text = txtProxyServerPort->text();
        // Only a string of digits within the length limit reaches toInt; anything else becomes 0,
        // which the range check refuses. Examples: "080" gives 80, while "70000" and "" are
        // refused.
        const int value = AllAsciiDigits(text) && text.size() <= kPortMaxLength ? text.toInt() : 0;
        if (value < 1 || value > 65535) {
            Message(Msg(2), MsgIcon::None);
            FocusAndSelect(txtProxyServerPort);
            return;
        }
        port = value;
    }
    if (optPlayerMode[1]->isChecked()) {
        const QString player = txtPlayPath->text();
        // Blank text gives Msg(6), and a program that cannot be run gives Msg(7) with the text as
        // typed; "" means the player is accepted. The system-default mode skips this check.
        const QString refusal = player.trimmed().isEmpty()  ? Msg(6)
                                : IsRunnableProgram(player) ? QString()
                                                            : Msg(7).arg(player);
        if (!refusal.isEmpty()) {
            Message(refusal, MsgIcon::Warning);
            FocusAndSelect(txtPlayPath);
            return;
        }
    }

    // Recording files, pushed to all four camera objects.
    gReserveSpace = static_cast<qint16>(cboReserveSpace->currentIndex());
    gSplitFileMode = static_cast<qint16>(cboSplitFileMode->currentIndex());
    // Only the chosen mode's value is taken from the shared list; the other mode keeps its stored
    // index, and the loop below pushes both to the cameras.
    if (gSplitFileMode == 0)
        gFileSize = static_cast<qint16>(cboSplitFileValue->currentIndex());
    else
        gFileTimeLimited = static_cast<qint16>(cboSplitFileValue->currentIndex());
    // Without the engine window the globals are still set and saved, but no camera and no timer is
    // updated.
    auto* engine = windows().Get<frmMain>(kEngineWindowName);
    if (engine) {
        for (int k = 1; k <= kSlotCount; ++k) {
            ImageServer& cam = engine->Cam(k);
            cam.setReserveSpace(ReserveSpaceMB());  // what setting a camera up puts
            cam.setSplitFileMode(gSplitFileMode);
            cam.setSplitFileSize(units::SplitSizeMB(gFileSize));
            cam.setSplitFileTime(units::SplitMinutes(gFileTimeLimited));
        }
    }

    // Storages; entries past the list keep their old values and are not saved.
    gStorageCount = rows;
    for (int n = 1; n <= rows; ++n) {
        const QTreeWidgetItem* row = ListViewStorage->topLevelItem(n - 1);
        gStorage[static_cast<size_t>(n - 1)] =
            StorageInfo{row->text(1), row->checkState(0) == Qt::Checked};
    }
    // Runs after the rows are written; the first check above ensured that at least one row is
    // checked.
    gActiveStorage = GetFirstCheckedStorage();

    gUseRecycleFlag = chkRecycle->isChecked() ? 1 : 0;
    gRecycleMode = cboRecycleMode->currentIndex();
    gRecycleSpaceValue = cboRecycleSpaceValue->currentIndex();
    gRecycleTime = cboRecycleTime->currentIndex();

    // With the proxy off only the flag is cleared; the address, port and bypass keep their
    // previous values, and every camera still gets PutProxySettings.
    if (proxy) {
        gProxyServerAddress = txtProxyServer->text();
        gProxyServerPort = port;
        gBypassProxyServer = chkBypassProxyServer->isChecked();
        gEnableProxy = true;
    } else {
        gEnableProxy = false;
    }
    if (engine)
        for (int k = 1; k <= kSlotCount; ++k)
            PutProxySettings(engine->Cam(k));

    gScanDelay = cboScanDelay->currentIndex();
    if (engine)
        engine->tmrScan.setInterval(units::ScanStepMs(gScanDelay));

    // With neither button checked gPlayerMode keeps its value; the path text is saved in either
    // mode.
    if (optPlayerMode[0]->isChecked())
        gPlayerMode = 0;
    else if (optPlayerMode[1]->isChecked())
        gPlayerMode = 1;
    gPlayerPath = txtPlayPath->text();

    // The save comes after every global is set, and the dialog hides whatever the save's outcome.
    SaveSettingsOrWarn(SaveRequest::Operator);
    hide();
}
