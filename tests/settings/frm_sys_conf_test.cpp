// The configuration dialog driven as an operator would: what it shows, every
// check with its message, what OK stores, pushes and saves, and that Cancel
// and a refused OK change nothing.
#include "settings/folder_lists.h"
#include "settings/frm_select_dir.h"
#include "settings/frm_sys_conf.h"
#include "settings_fixture.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Each test starts from two storage rows: folderA enabled and folderB switched off, with the first
// row active. The dialog shows them as "1 <folderA> on" and "2 <folderB> off", and its first row
// is the current one.
class SysConfDialog : public SettingsFixture {
protected:
    // Runs before every test body. Tests that call InitGlobalVariable reset these globals and set
    // the rows they need themselves.
    SysConfDialog()
    {
        gStorage[0] = StorageInfo{folderA.path(), true};
        gStorage[1] = StorageInfo{folderB.path(), false};
        gStorageCount = 2;
        // The active storage is counted from 1, as the dialog's first column is. With 1 here,
        // ShowsTheStoredSettings finds Row(d, 1) current; with only row 2 checked at OK, the
        // stored value becomes 2.
        gActiveStorage = 1;
    }
    // Opens the dialog under its window name and hands it to `act`, which must close it with OK,
    // Cancel, Esc or the close box before Run returns.
    frmSysConf& Run(std::function<void(frmSysConf&)> act)
    {
        return SettingsFixture::Run<frmSysConf>(kSysConfWindowName, act);
    }
    // Takes the row number the dialog shows, from 1, so Row(d, 1) is top-level item 0. A number
    // past the last row gives nullptr, as QTreeWidget::topLevelItem does.
    static QTreeWidgetItem* Row(frmSysConf& d, int n)
    {
        return d.ListViewStorage->topLevelItem(n - 1);
    }
    // Turns each row into "number path on|off", for example "2 /tmp/x off". Only the check state
    // of column 0 counts, so a list can be compared as a whole.
    static QStringList RowTexts(frmSysConf& d)
    {
        QStringList out;
        for (int i = 0; i < d.ListViewStorage->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* r = d.ListViewStorage->topLevelItem(i);
            out << QStringLiteral("%1 %2 %3")
                       .arg(r->text(0), r->text(1),
                            r->checkState(0) == Qt::Checked ? QStringLiteral("on")
                                                            : QStringLiteral("off"));
        }
        return out;
    }
    // Writes main.ini from the current globals, and remembers what it holds.
    QByteArray SavedBefore()
    {
        // Saves the current globals first so that main.ini exists. A refused OK is then proved to
        // have written nothing by comparing SavedNow() with these bytes.
        EXPECT_TRUE(SaveSettings());
        QFile f(MainIniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Reads main.ini without saving it first. The result is an empty array when the file is
    // missing, for example after QFile::remove.
    static QByteArray SavedNow()
    {
        QFile f(MainIniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A file that may be run, made for the test.
    static QString Program(const QString& path)
    {
        // Writes a one-line shell script whose execute bits are set for its owner, so that the
        // player-path check takes it as runnable. A failed open is reported but does not end the
        // test.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        // The refusal test later clears these bits again on one such file. That gives a file that
        // exists but cannot run.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return path;
    }

    // Two distinct folders, so the storage rows never collide by accident. QTemporaryDir puts both
    // under the same temporary parent, which the "same folder by another way" case relies on.
    QTemporaryDir folderA, folderB;
};

// The globals hold list indexes, not values, and the dialog maps them to text. Reserve index 3
// shows "650 MB" (500 + 3 × 50), recycle time 9 shows "20 Hr." (2 + 2 × 9), recycle space 7 shows
// "1600 MB" (200 × 8), and scan delay 6 shows "7 Sec. ".
TEST_F(SysConfDialog, ShowsTheStoredSettings)
{
    gReserveSpace = 3;
    gSplitFileMode = 1;
    gFileSize = 2;
    gFileTimeLimited = 4;
    gUseRecycleFlag = 1;
    gRecycleMode = 1;
    gRecycleSpaceValue = 7;
    gRecycleTime = 9;
    gEnableProxy = true;
    gProxyServerAddress = QStringLiteral("proxy.lan");
    gProxyServerPort = 3128;
    gBypassProxyServer = false;
    gScanDelay = 6;
    gPlayerMode = 1;
    gPlayerPath = QStringLiteral("/usr/bin/player");
    Run([&](frmSysConf& d) {
        EXPECT_EQ(d.windowTitle(),
                  ShippedCaption(QStringLiteral("frmSysConfig"), QStringLiteral("Caption")));
        EXPECT_EQ(d.cboReserveSpace->currentText(), QStringLiteral("650 MB"));
        // Split mode 1 measures by time, so the value box takes gFileTimeLimited. Index 4 shows
        // "50" (10 × 5), and gFileSize is not used here.
        EXPECT_EQ(d.cboSplitFileMode->currentIndex(), 1);
        EXPECT_EQ(d.cboSplitFileValue->currentText(), QStringLiteral("50"));
        EXPECT_EQ(d.lblSplitUnit->text(), QStringLiteral("Min"));  // not the pack's "MB"
        EXPECT_EQ(RowTexts(d), (QStringList{QStringLiteral("1 %1 on").arg(folderA.path()),
                                            QStringLiteral("2 %1 off").arg(folderB.path())}));
        EXPECT_EQ(d.ListViewStorage->currentItem(), Row(d, 1));
        // Fifty entries in steps of 2 hours, from index 0 at "2 Hr." to index 49 at "100 Hr.". The
        // space list also ends at index 49 with "10000 MB".
        ASSERT_EQ(d.cboRecycleTime->count(), 50);
        EXPECT_EQ(d.cboRecycleTime->itemText(0), QStringLiteral("2 Hr."));
        EXPECT_EQ(d.cboRecycleTime->itemText(49), QStringLiteral("100 Hr."));
        EXPECT_EQ(d.cboRecycleSpaceValue->itemText(49), QStringLiteral("10000 MB"));
        EXPECT_EQ(d.cboRecycleTime->currentText(), QStringLiteral("20 Hr."));
        EXPECT_EQ(d.cboRecycleSpaceValue->currentText(), QStringLiteral("1600 MB"));
        // Recycle mode 1 works by time, so only the time box is visible. Switching to mode 0 below
        // swaps which of the two boxes is shown.
        EXPECT_TRUE(d.cboRecycleTime->isVisible());
        EXPECT_FALSE(d.cboRecycleSpaceValue->isVisible());
        EXPECT_TRUE(d.chkRecycle->isChecked());
        EXPECT_TRUE(d.cboRecycleMode->isEnabled());
        EXPECT_EQ(d.txtProxyServer->text(), QStringLiteral("proxy.lan"));
        EXPECT_EQ(d.txtProxyServerPort->text(), QStringLiteral("3128"));
        EXPECT_FALSE(d.chkBypassProxyServer->isChecked());
        EXPECT_TRUE(d.txtProxyServerPort->isEnabled());
        // The expected text keeps its trailing space, because the entry is compared exactly as the
        // list holds it.
        EXPECT_EQ(d.cboScanDelay->currentText(), QStringLiteral("7 Sec. "));
        // Player mode 1 uses the program in txtPlayPath, so the path box and Browse are enabled.
        // Mode 0 disables the path box, which later tests depend on.
        EXPECT_TRUE(d.optPlayerMode[1]->isChecked());
        EXPECT_EQ(d.txtPlayPath->text(), QStringLiteral("/usr/bin/player"));
        EXPECT_TRUE(d.txtPlayPath->isEnabled());
        EXPECT_TRUE(d.cmdBrowse->isEnabled());
        EXPECT_FALSE(d.chkKeepFile->isEnabled());

        // The switches follow the operator.
        d.chkRecycle->click();
        // Unchecking "Recycle" disables both the mode box and the value box next to it.
        EXPECT_FALSE(d.cboRecycleMode->isEnabled());
        EXPECT_FALSE(d.cboRecycleTime->isEnabled());
        // The box starts checked from gEnableProxy, so this click switches the proxy off and
        // disables the address and bypass fields with it.
        d.chkProxyServer->click();
        EXPECT_FALSE(d.txtProxyServer->isEnabled());
        EXPECT_FALSE(d.chkBypassProxyServer->isEnabled());
        d.optPlayerMode[0]->click();
        EXPECT_FALSE(d.txtPlayPath->isEnabled());
        d.cboRecycleMode->setCurrentIndex(0);
        EXPECT_TRUE(d.cboRecycleSpaceValue->isVisible());
        EXPECT_FALSE(d.cboRecycleTime->isVisible());
        // Cancel closes the dialog so that Run can return. The state changed above is thrown away
        // with it.
        ModalScript::Click(d.cmdCancel);
    });
}

// Indexes out of range are pulled to the nearest end of their list. Reserve 40 gives the last
// entry, "1000 MB"; file size 9 gives "50"; recycle space 700 gives "10000 MB"; time -3 gives the
// first entry, "2 Hr."; scan 300 gives "20 Sec.".
TEST_F(SysConfDialog, IndexesFromAHandEditedFileStayInsideTheirLists)
{
    gReserveSpace = 40;
    gFileSize = 9;
    gRecycleSpaceValue = 700;
    gRecycleTime = -3;
    gScanDelay = 300;
    Run([](frmSysConf& d) {
        EXPECT_EQ(d.cboReserveSpace->currentText(), QStringLiteral("1000 MB"));
        EXPECT_EQ(d.cboSplitFileValue->currentText(), QStringLiteral("50"));
        EXPECT_EQ(d.cboRecycleSpaceValue->currentText(), QStringLiteral("10000 MB"));
        EXPECT_EQ(d.cboRecycleTime->currentText(), QStringLiteral("2 Hr."));
        EXPECT_EQ(d.cboScanDelay->currentText(), QStringLiteral("20 Sec."));
        ModalScript::Click(d.cmdCancel);
    });
}

// Each split mode keeps its own stored index. Index 4 chosen under mode 0 does not carry over.
// Mode 1 shows gFileTimeLimited 3 as "40", and going back shows gFileSize 1 as "20" again, not the
// 4 chosen.
TEST_F(SysConfDialog, SwitchingTheSplitModeShowsTheStoredValueOfThatMode)
{
    gSplitFileMode = 0;
    gFileSize = 1;
    gFileTimeLimited = 3;
    Run([](frmSysConf& d) {
        EXPECT_EQ(d.cboSplitFileValue->currentText(), QStringLiteral("20"));
        d.cboSplitFileValue->setCurrentIndex(4);  // chosen, then the mode switches
        d.cboSplitFileMode->setCurrentIndex(1);
        EXPECT_EQ(d.cboSplitFileValue->currentText(), QStringLiteral("40"));
        EXPECT_EQ(d.lblSplitUnit->text(), QStringLiteral("Min"));
        d.cboSplitFileMode->setCurrentIndex(0);
        EXPECT_EQ(d.cboSplitFileValue->currentText(), QStringLiteral("20"));
        EXPECT_EQ(d.lblSplitUnit->text(), QStringLiteral("MB"));
        ModalScript::Click(d.cmdCancel);
    });
}

TEST_F(SysConfDialog, SomeLanguagesHideTheReserveSpaceButOKStillStoresIt)
{
    // Each tag paired with whether HidesReserveSpace returns true for it. "TarselS" and "tarsels"
    // give different answers, so the check is not a plain case-insensitive comparison.
    const struct {
        const char* tag;
        bool hidden;
    } cases[] = {{"TarselS", true},  {"tarsels", false}, {"Tarsel", true},
                 {"dadodeze", true}, {"DADODEZE", true}, {"english", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(frmSysConf::HidesReserveSpace(QString::fromLatin1(c.tag)), c.hidden);
    }
    // "Tarsel" is one of the tags that hide the reserve frame. The split frame stays visible.
    gLanguage = QStringLiteral("Tarsel");
    gReserveSpace = 4;
    gFileSize = 0;
    Run([](frmSysConf& d) {
        EXPECT_FALSE(d.fraReserveSpace->isVisible());
        EXPECT_TRUE(d.fraSplitRecFile->isVisible());
        ModalScript::Click(d.cmdOK);
    });
    // OK still stores the hidden box's index and pushes it. Camera 1 gets 500 + 4 × 50 = 700.
    EXPECT_EQ(gReserveSpace, 4);
    EXPECT_EQ(cam(1).reserveSpace, 500 + 4 * 50);
}

TEST_F(SysConfDialog, OKStoresPushesToEveryCameraInOrderAndSaves)
{
    // The lists' indexes chosen (reserve, split mode, scan delay) and the stored
    // split sizes; then what the cameras and the scan timer get.
    struct Case {
        // The first five fields are the indexes set on the dialog or in the globals. The last four
        // are what each camera and the scan timer must receive.
        int reserve = 0, fileSize = 0, timeLimited = 0, mode = 0, scan = 0;
        int wantReserveOnCamera = 0, wantSize = 0, wantTime = 0, wantInterval = 0;
    };
    // The camera keeps the reserve chosen, whatever the split size and mode.
    const Case cases[] = {
        {.fileSize = 4,
         .wantReserveOnCamera = 500,
         .wantSize = 50,
         .wantTime = 10,
         .wantInterval = 1000},
        {.reserve = 10,
         .timeLimited = 2,
         .scan = 19,
         .wantReserveOnCamera = 1000,
         .wantSize = 10,
         .wantTime = 30,
         .wantInterval = 20000},
        {.reserve = 2,
         .fileSize = 3,
         .timeLimited = 1,
         .mode = 1,
         .scan = 4,
         .wantReserveOnCamera = 600,
         .wantSize = 40,
         .wantTime = 20,
         .wantInterval = 5000},
    };
    // The same runnable player serves every case, so the path check always passes here.
    const QString player = Program(folderB.filePath(QStringLiteral("play")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wantReserveOnCamera);
        // Unloading the window makes each case open a fresh dialog that reads the globals set just
        // below.
        windows().Unload(kSysConfWindowName);
        // With main.ini removed, the Saved() checks after OK can only see what this OK wrote.
        QFile::remove(MainIniPath());
        gFileSize = static_cast<qint16>(c.fileSize);
        gFileTimeLimited = static_cast<qint16>(c.timeLimited);
        gProxyServerAddress = QStringLiteral("old.proxy");
        // Clears the recorded camera calls, so that Sequence() shows only what this OK sent.
        ClearCalls();
        Run([&](frmSysConf& d) {
            d.cboReserveSpace->setCurrentIndex(c.reserve);
            d.cboSplitFileMode->setCurrentIndex(c.mode);
            d.cboScanDelay->setCurrentIndex(c.scan);
            d.chkRecycle->setChecked(true);
            d.cboRecycleMode->setCurrentIndex(1);
            d.cboRecycleTime->setCurrentIndex(11);
            d.cboRecycleSpaceValue->setCurrentIndex(5);
            d.chkProxyServer->setChecked(true);
            ModalScript::Type(d.txtProxyServer, QStringLiteral("proxy.lan"));
            // A leading zero is accepted, and the port is stored and pushed as the number 8080.
            ModalScript::Type(d.txtProxyServerPort, QStringLiteral("08080"));
            d.chkBypassProxyServer->setChecked(false);
            d.optPlayerMode[1]->click();
            ModalScript::Type(d.txtPlayPath, player);
            // Row 1 is switched off and row 2 on. The active storage becomes 2, the only enabled
            // row.
            Row(d, 1)->setCheckState(0, Qt::Unchecked);
            Row(d, 2)->setCheckState(0, Qt::Checked);
            ModalScript::Click(d.cmdOK);
        });
        EXPECT_TRUE(fakeUi.messages.empty());
        EXPECT_EQ(gReserveSpace, c.reserve);
        EXPECT_EQ(gSplitFileMode, c.mode);
        EXPECT_EQ(gFileSize, c.fileSize);  // the value list wrote the stored value back
        EXPECT_EQ(gFileTimeLimited, c.timeLimited);
        EXPECT_EQ(gStorageCount, 2);
        EXPECT_FALSE(gStorage[0].Checked);
        EXPECT_TRUE(gStorage[1].Checked);
        EXPECT_EQ(gActiveStorage, 2);
        EXPECT_EQ(gUseRecycleFlag, 1);
        EXPECT_EQ(gRecycleMode, 1);
        EXPECT_EQ(gRecycleTime, 11);
        EXPECT_EQ(gRecycleSpaceValue, 5);
        EXPECT_TRUE(gEnableProxy);
        EXPECT_EQ(gProxyServerAddress, QStringLiteral("proxy.lan"));
        EXPECT_EQ(gProxyServerPort, 8080);
        EXPECT_FALSE(gBypassProxyServer);
        EXPECT_EQ(gScanDelay, c.scan);
        // The scan timer runs every (index + 1) seconds. Index 0 gives 1000 ms, 4 gives 5000 ms
        // and 19 gives 20000 ms.
        EXPECT_EQ(Engine().tmrScan.interval(), c.wantInterval);
        EXPECT_EQ(gPlayerMode, 1);
        EXPECT_EQ(gPlayerPath, player);
        // Every slot receives the same eight settings in this fixed order, even though the proxy
        // settings are the same for every camera.
        for (int k = 1; k <= kSlotCount; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(cam(k).Sequence(),
                      (std::vector<CamId>{CamId::ReserveSpace, CamId::SplitFileMode,
                                          CamId::SplitFileSize, CamId::SplitFileTime,
                                          CamId::ProxyServerAddress, CamId::ProxyServerPort,
                                          CamId::EnableProxy, CamId::BypassProxyServer}));
            // The reserve sent is 500 + 50 × index: 0 gives 500, 2 gives 600 and 10 gives 1000,
            // whatever the split settings.
            EXPECT_EQ(cam(k).reserveSpace, c.wantReserveOnCamera);
            EXPECT_EQ(cam(k).splitFileMode, c.mode);
            // The stored split indexes turn into 10 × (index + 1). File size 4 gives 50 and 3
            // gives 40; time 0 gives 10, 1 gives 20 and 2 gives 30.
            EXPECT_EQ(cam(k).splitFileSize, c.wantSize);
            EXPECT_EQ(cam(k).splitFileTime, c.wantTime);
            EXPECT_EQ(cam(k).proxyAddress, QStringLiteral("proxy.lan"));
            EXPECT_EQ(cam(k).proxyPort, 8080);
            EXPECT_TRUE(cam(k).enableProxy);
            EXPECT_FALSE(cam(k).bypassProxy);
        }
        // The ini stores numbers as text without leading zeros, so the typed "08080" is saved as
        // "8080".
        EXPECT_EQ(Saved(QStringLiteral("General"), QStringLiteral("ProxyServerPort")),
                  QStringLiteral("8080"));
        EXPECT_EQ(Saved(QStringLiteral("General"), QStringLiteral("ReserveSpace")),
                  QString::number(c.reserve));
        EXPECT_EQ(Saved(QStringLiteral("General"), QStringLiteral("ActiveStorage")),
                  QStringLiteral("2"));
        EXPECT_EQ(Saved(QStringLiteral("General"), QStringLiteral("PlayerPath")), player);
        EXPECT_EQ(Saved(QStringLiteral("General"), QStringLiteral("ScanDelay")),
                  QString::number(c.scan));
        // Setting a camera up afterwards (as the next start does) puts the
        // same reserve: the recording stops where the storage messages say.
        const int afterOK = cam(1).reserveSpace;
        Engine().PutSettingToCam(1);
        EXPECT_EQ(cam(1).reserveSpace, afterOK);
    }
}

// Only 1 to 65535 written in ASCII digits passes. Letters, spaces, an empty box, 0, 65536, a sign
// and full-width digits all get the same single refusal.
TEST_F(SysConfDialog, TheProxyPortIsDigitsOnlyFromOneTo65535)
{
    struct Case {
        QString typed;
        bool accepted;
        int stored;
    };
    const Case cases[] = {
        {QStringLiteral("08080"), true, 8080},
        {QStringLiteral("1"), true, 1},
        {QStringLiteral("65535"), true, 65535},
        {QStringLiteral("80a"), false, 0},
        {QStringLiteral(" 80"), false, 0},
        {QString(), false, 0},
        {QStringLiteral("0"), false, 0},
        {QStringLiteral("65536"), false, 0},
        {QStringLiteral("-80"), false, 0},
        {QStringLiteral("８０"), false, 0},
        // A long paste is cut to five characters by the box, then judged.
        {QString(500, QLatin1Char('9')), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.left(8).toStdString());
        windows().Unload(kSysConfWindowName);
        // Starts each case from the default globals. The refusal checks rely on that:
        // gReserveSpace 0, the proxy off and nothing saved but the snapshot.
        InitGlobalVariable();
        gLanguage = QStringLiteral("english");
        gAppTitle = QStringLiteral("Cameras");
        gStorage[0] = StorageInfo{folderA.path(), true};
        gStorageCount = 1;
        gProxyServerPort = 3128;
        gProxyServerAddress = QStringLiteral("proxy.lan");
        // Snapshot of main.ini before the dialog opens. A refused OK must leave it byte for byte
        // the same.
        const QByteArray before = SavedBefore();
        fakeUi.messages.clear();
        ClearCalls();
        QString shownPort;
        bool portFocused = false;
        Run([&](frmSysConf& d) {
            d.chkProxyServer->setChecked(true);
            // Changes the reserve to index 5 as a marker. If a refused OK stored anything,
            // gReserveSpace would no longer be 0.
            d.cboReserveSpace->setCurrentIndex(5);
            // setText stands for a paste, and the box itself cuts the text to
            // frmSysConf::kPortMaxLength. The 500 nines therefore reach OK as five nines, which is
            // 99999, and are refused as too large.
            d.txtProxyServerPort->setText(c.typed);  // typed or pasted
            ModalScript::Click(d.cmdOK);
            // The dialog is still visible only when OK was refused. Focus and selection are read
            // before Cancel closes it.
            if (d.isVisible()) {
                portFocused =
                    d.txtProxyServerPort->hasFocus()
                    && d.txtProxyServerPort->selectedText() == d.txtProxyServerPort->text();
                shownPort = d.txtProxyServerPort->text();
                ModalScript::Click(d.cmdCancel);
            }
        });
        if (c.accepted) {
            EXPECT_TRUE(fakeUi.messages.empty());
            EXPECT_EQ(gProxyServerPort, c.stored);
            EXPECT_TRUE(gEnableProxy);
        } else {
            // One message, the port refusal, with no icon and gAppTitle as its title. The storage
            // and proxy-address checks have passed, since folderA is enabled and the address is
            // set.
            ASSERT_EQ(fakeUi.messages.size(), 1u);
            EXPECT_EQ(fakeUi.messages[0].text,
                      ShippedCaption(QStringLiteral("frmSysConfig"), QStringLiteral("Message2")));
            EXPECT_EQ(fakeUi.messages[0].icon, MsgIcon::None);
            EXPECT_EQ(fakeUi.messages[0].title, QStringLiteral("Cameras"));
            EXPECT_TRUE(portFocused);
            EXPECT_LE(shownPort.size(), frmSysConf::kPortMaxLength);
            // Nothing was stored, pushed or saved.
            EXPECT_EQ(gProxyServerPort, 3128);
            // The proxy box was checked on the dialog, yet the global stays off. This shows that
            // nothing from the refused OK was stored.
            EXPECT_FALSE(gEnableProxy);
            EXPECT_EQ(gReserveSpace, 0);
            EXPECT_EQ(CameraCalls(), 0);
            EXPECT_EQ(SavedNow(), before);
        }
    }
}

// With the proxy switched off, OK neither checks the port nor keeps the typed address. The stored
// port and address are kept and pushed, as camera 3 shows.
TEST_F(SysConfDialog, WithTheProxyOffThePortIsNotCheckedAndTheStoredOneIsPushed)
{
    gEnableProxy = true;
    gProxyServerPort = 3128;
    gProxyServerAddress = QStringLiteral("kept.proxy");
    Run([](frmSysConf& d) {
        ModalScript::Type(d.txtProxyServerPort, QStringLiteral("junk"));
        ModalScript::Type(d.txtProxyServer, QStringLiteral("typed.proxy"));
        d.chkProxyServer->setChecked(false);
        ModalScript::Click(d.cmdOK);
    });
    EXPECT_TRUE(fakeUi.messages.empty());
    EXPECT_FALSE(gEnableProxy);
    EXPECT_EQ(gProxyServerPort, 3128);
    EXPECT_EQ(gProxyServerAddress, QStringLiteral("kept.proxy"));
    EXPECT_EQ(cam(3).proxyPort, 3128);
    EXPECT_EQ(cam(3).proxyAddress, QStringLiteral("kept.proxy"));
    EXPECT_FALSE(cam(3).enableProxy);
}

// OK needs at least one row that is listed and enabled. Both with no rows and with every row
// unchecked, it shows Message1 as a warning and stores, pushes and saves nothing.
TEST_F(SysConfDialog, OKNeedsAListedAndEnabledStorageAndChangesNothingWithout)
{
    const QString message =
        ShippedCaption(QStringLiteral("frmSysConfig"), QStringLiteral("Message1"));
    for (const bool noRows : {true, false}) {
        SCOPED_TRACE(noRows ? "no storage row" : "no row checked");
        windows().Unload(kSysConfWindowName);
        // Zero rows means the dialog opens with an empty list. Otherwise the two fixture rows are
        // loaded and all of them are unchecked below.
        gStorageCount = noRows ? 0 : 2;
        const QByteArray before = SavedBefore();
        fakeUi.messages.clear();
        ClearCalls();
        bool stayedOpen = false;
        Run([&](frmSysConf& d) {
            for (int i = 0; i < d.ListViewStorage->topLevelItemCount(); ++i)
                d.ListViewStorage->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
            // The reserve and scan indexes are changed only so that a refused OK would show
            // through gReserveSpace and gScanDelay.
            d.cboReserveSpace->setCurrentIndex(7);
            d.cboScanDelay->setCurrentIndex(9);
            ModalScript::Click(d.cmdOK);
            stayedOpen = d.isVisible();
            ModalScript::Click(d.cmdCancel);
        });
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(fakeUi.MessageTexts(), QStringList{message});
        EXPECT_EQ(fakeUi.messages[0].icon, MsgIcon::Warning);
        EXPECT_EQ(gReserveSpace, 0);
        EXPECT_EQ(gScanDelay, 0);
        EXPECT_EQ(gStorageCount, noRows ? 0 : 2);
        // Row 1 keeps the checked state the fixture gave it, because the unchecking happened only
        // on the dialog.
        EXPECT_TRUE(gStorage[0].Checked);
        EXPECT_EQ(CameraCalls(), 0);
        EXPECT_EQ(SavedNow(), before);
    }
}

// OK refuses what cannot work, as it refuses a bad port: the message names
// the field, the focus goes there, the dialog stays open and nothing is
// stored, pushed or saved.
TEST_F(SysConfDialog, OKRefusesWhatCannotWorkNamingTheFieldAndKeepingTheDialogOpen)
{
    // Made like a program, then reduced to read and write for its owner. The result is a file that
    // exists but cannot run.
    const QString text = Program(folderA.filePath(QStringLiteral("notes.txt")));
    QFile(text).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString program = Program(folderB.filePath(QStringLiteral("player")));
    // "sub" gives a real folder for the "sub/.." path and a parent under which "new/rec" does not
    // exist yet.
    QDir(folderB.path()).mkdir(QStringLiteral("sub"));
    const QString a = folderA.path();
    // Looks up the shipped text "MessageN" of the dialog. Messages 5, 7 and 8 have placeholders
    // that each case fills with .arg.
    const auto message = [](int n) {
        return ShippedCaption(QStringLiteral("frmSysConfig"), QStringLiteral("Message%1").arg(n));
    };
    // An empty refusal means OK must be accepted. Otherwise `focus` names the widget that must
    // hold the focus after the refusal.
    struct Case {
        const char* name;
        QString secondRow;  // the second storage row's folder
        bool proxy;
        QString address;
        int playerMode;
        QString player;
        QString refusal;  // "" accepted
        const char* focus;
    };
    // Message 5 takes the second row's text and the row numbers 1 and 2, and a trailing slash or a
    // "sub/../.." detour still counts as the same folder. Message 8 takes the path and the file
    // that stands in its way. Message 7 takes the player path.
    const Case cases[] = {
        {"proxy on without an address",
         folderB.path(),
         true,
         QStringLiteral("  "),
         0,
         {},
         message(4),
         "txtProxyServer"},
        {"proxy on with an address",
         folderB.path(),
         true,
         QStringLiteral("proxy.lan"),
         0,
         {},
         {},
         nullptr},
        {"the same folder twice",
         a + QStringLiteral("/"),
         false,
         {},
         0,
         {},
         message(5).arg(a + QStringLiteral("/"), QStringLiteral("1"), QStringLiteral("2")),
         "ListViewStorage"},
        {"the same folder by another way",
         folderB.path() + QStringLiteral("/sub/../..") + a.mid(a.lastIndexOf(QLatin1Char('/'))),
         false,
         {},
         0,
         {},
         message(5).arg(folderB.path() + QStringLiteral("/sub/../..")
                            + a.mid(a.lastIndexOf(QLatin1Char('/'))),
                        QStringLiteral("1"), QStringLiteral("2")),
         "ListViewStorage"},
        {"a storage below a file",
         text + QStringLiteral("/rec/new"),
         false,
         {},
         0,
         {},
         message(8).arg(text + QStringLiteral("/rec/new"), text),
         "ListViewStorage"},
        {"a storage that is a file",
         text,
         false,
         {},
         0,
         {},
         message(8).arg(text, text),
         "ListViewStorage"},
        {"a storage not made yet, below a folder",
         folderB.path() + QStringLiteral("/sub/new/rec"),
         false,
         {},
         0,
         {},
         {},
         nullptr},
        {"this program without a path",
         folderB.path(),
         false,
         {},
         1,
         QStringLiteral(" "),
         message(6),
         "txtPlayPath"},
        {"this program, a file that cannot run",
         folderB.path(),
         false,
         {},
         1,
         text,
         message(7).arg(text),
         "txtPlayPath"},
        {"this program, no such file",
         folderB.path(),
         false,
         {},
         1,
         QStringLiteral("/no/such/player"),
         message(7).arg(QStringLiteral("/no/such/player")),
         "txtPlayPath"},
        {"this program, a program", folderB.path(), false, {}, 1, program, {}, nullptr},
        {"this program, a program on the search path",
         folderB.path(),
         false,
         {},
         1,
         QStringLiteral("sh"),
         {},
         nullptr},
        {"the desktop's player: the path is not asked",
         folderB.path(),
         false,
         {},
         0,
         text,
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows().Unload(kSysConfWindowName);
        InitGlobalVariable();
        gLanguage = QStringLiteral("english");
        // Both rows are enabled, so the storage check passes unless the second row's folder itself
        // is the problem.
        gStorage[0] = StorageInfo{a, true};
        gStorage[1] = StorageInfo{c.secondRow, true};
        gStorageCount = 2;
        const QByteArray before = SavedBefore();
        fakeUi.messages.clear();
        ClearCalls();
        bool stayedOpen = false;
        QString focused;
        Run([&](frmSysConf& d) {
            d.chkProxyServer->setChecked(c.proxy);
            ModalScript::Type(d.txtProxyServer, c.address);
            ModalScript::Type(d.txtProxyServerPort, QStringLiteral("3128"));
            // The path box is disabled in mode 0, so there it is filled with setText. Only mode 1
            // types into it as the operator would.
            d.optPlayerMode[c.playerMode]->click();
            if (c.playerMode == 1)
                ModalScript::Type(d.txtPlayPath, c.player);
            else
                d.txtPlayPath->setText(c.player);
            // Index 4 is the marker. An accepted OK stores 4, a refused one leaves 0.
            d.cboReserveSpace->setCurrentIndex(4);
            ModalScript::Click(d.cmdOK);
            stayedOpen = d.isVisible();
            if (stayedOpen) {
                // The list's inner widgets count as the list itself, so a focus on its viewport
                // still reads as "ListViewStorage".
                if (QWidget* w = QApplication::focusWidget()) {
                    focused = w == d.ListViewStorage || d.ListViewStorage->isAncestorOf(w)
                                  ? QStringLiteral("ListViewStorage")
                              : w == d.txtProxyServer ? QStringLiteral("txtProxyServer")
                              : w == d.txtPlayPath    ? QStringLiteral("txtPlayPath")
                                                      : w->objectName();
                }
                // A refused storage also makes its row current, here row 2, the row that clashed.
                if (focused == QLatin1String("ListViewStorage")) {
                    EXPECT_EQ(d.ListViewStorage->currentItem(), Row(d, 2));
                }
                ModalScript::Click(d.cmdCancel);
            }
        });
        // The dialog stays open exactly when a refusal is expected, so an accepted case ends with
        // no message.
        EXPECT_EQ(stayedOpen, !c.refusal.isEmpty());
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(fakeUi.messages.empty()) << fakeUi.MessageTexts().join(u'|').toStdString();
            EXPECT_EQ(gReserveSpace, 4);
            EXPECT_EQ(gPlayerMode, c.playerMode);
            continue;
        }
        EXPECT_EQ(fakeUi.MessageTexts(), QStringList{c.refusal});
        EXPECT_EQ(fakeUi.messages[0].icon, MsgIcon::Warning);
        EXPECT_EQ(focused, QLatin1String(c.focus));
        EXPECT_EQ(gReserveSpace, 0);
        EXPECT_EQ(CameraCalls(), 0);
        EXPECT_EQ(SavedNow(), before);
    }
}

TEST_F(SysConfDialog, CancelEscAndTheCloseBoxChangeNothing)
{
    // Tried three times: the Cancel button (0), the Esc key (1) and the close box (2). Each must
    // drop everything changed on the dialog.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        windows().Unload(kSysConfWindowName);
        QFile::remove(MainIniPath());
        ClearCalls();
        Run([how](frmSysConf& d) {
            d.cboReserveSpace->setCurrentIndex(9);
            d.chkProxyServer->setChecked(true);
            ModalScript::Type(d.txtProxyServerPort, QStringLiteral("81"));
            // Row 2 is switched on here, although the fixture stored it off. gStorage[1] must
            // still be unchecked afterwards.
            d.ListViewStorage->topLevelItem(1)->setCheckState(0, Qt::Checked);
            if (how == 0)
                ModalScript::Click(d.cmdCancel);
            else if (how == 1)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.close();
        });
        EXPECT_EQ(gReserveSpace, 0);
        EXPECT_FALSE(gEnableProxy);
        EXPECT_FALSE(gStorage[1].Checked);
        EXPECT_EQ(CameraCalls(), 0);
        // No main.ini may appear, since the file was removed before the dialog opened.
        EXPECT_FALSE(QFileInfo::exists(MainIniPath()));
    }
}

TEST_F(SysConfDialog, StorageRowsAreAddedChangedAndDeletedThroughThePicker)
{
    // The picked folder holds "inner", so that a later picker can choose a folder below it.
    QTemporaryDir picked;
    ASSERT_TRUE(QDir(picked.path()).mkdir(QStringLiteral("inner")));
    bool pickerEnableEditable = false;
    bool pickerEnableChecked = false;
    QString pickerStart;
    QStringList afterAdd, afterCancelledAdd, afterModifyFirst, afterModifySecond, afterDelete;
    Run([&](frmSysConf& d) {
        // A script is registered before the click that opens the picker. Complete() then tells
        // whether its handler ran, and Failure() gives the reason when it did not.
        ModalScript inner;
        // Add: a fresh picker, opened at the chosen storage; the operator opens
        // a folder and leaves the storage switched off.
        inner.OnVisible<frmSelectDir>("the picker for Add", [&](frmSelectDir& p) {
            pickerEnableEditable = p.chkEnable->isEnabled();
            pickerEnableChecked = p.chkEnable->isChecked();
            // The picker opens at the current row's folder in cleaned form. Row 1 is current from
            // the fixture.
            pickerStart = p.Path();
            p.Dir1->SetPath(picked.path());
            p.chkEnable->setChecked(false);
            ModalScript::Click(p.cmdOK);
        });
        // The new row gets the next number, 3, takes the enable state left in the picker (off),
        // and becomes the current row.
        ModalScript::Click(d.cmdAddPath);
        EXPECT_TRUE(inner.Complete()) << inner.Failure().toStdString();
        afterAdd = RowTexts(d);
        EXPECT_EQ(d.ListViewStorage->currentItem(), Row(d, 3));

        ModalScript cancelled;
        cancelled.OnVisible<frmSelectDir>("the cancelled picker", [&](frmSelectDir& p) {
            p.Dir1->SetPath(picked.path() + QStringLiteral("/inner"));
            ModalScript::Click(p.cmdCancel);
        });
        // A cancelled picker adds no row, so the list stays as it was after the first Add.
        ModalScript::Click(d.cmdAddPath);
        EXPECT_TRUE(cancelled.Complete());
        afterCancelledAdd = RowTexts(d);

        // Modify row 1: the storage stays enabled, whatever its state before.
        Row(d, 1)->setCheckState(0, Qt::Unchecked);
        // Row 1 was unchecked just above, but its picker shows the box checked, disabled and with
        // the strFirstStorage tooltip. After OK the row is back on.
        d.ListViewStorage->setCurrentItem(Row(d, 1));
        ModalScript first;
        first.OnVisible<frmSelectDir>("the picker for row 1", [&](frmSelectDir& p) {
            EXPECT_TRUE(p.chkEnable->isChecked());
            EXPECT_FALSE(p.chkEnable->isEnabled());
            EXPECT_EQ(p.chkEnable->toolTip(), ShippedCaption(QStringLiteral("frmSelectDir"),
                                                             QStringLiteral("strFirstStorage")));
            EXPECT_EQ(p.Path(), QDir::cleanPath(folderA.path()));
            p.Dir1->SetPath(picked.path() + QStringLiteral("/inner"));
            ModalScript::Click(p.cmdOK);
        });
        ModalScript::Click(d.cmdModify);
        EXPECT_TRUE(first.Complete());
        afterModifyFirst = RowTexts(d);

        // Modify row 3: the box shows the row's state and can be changed.
        d.ListViewStorage->setCurrentItem(Row(d, 3));
        // Any row but the first gets an editable box with no tooltip that shows the row's own
        // state. Here it is switched on.
        ModalScript third;
        third.OnVisible<frmSelectDir>("the picker for row 3", [&](frmSelectDir& p) {
            EXPECT_FALSE(p.chkEnable->isChecked());
            EXPECT_TRUE(p.chkEnable->isEnabled());
            EXPECT_EQ(p.chkEnable->toolTip(), QString());
            p.chkEnable->setChecked(true);
            ModalScript::Click(p.cmdOK);
        });
        ModalScript::Click(d.cmdModify);
        EXPECT_TRUE(third.Complete());
        afterModifySecond = RowTexts(d);

        // Deleting row 1 renumbers the rest and chooses the last row.
        d.ListViewStorage->setCurrentItem(Row(d, 1));
        // Deleting row 1 renumbers the rest from 1 and makes the last row current.
        ModalScript::Click(d.cmdDelete);
        afterDelete = RowTexts(d);
        EXPECT_EQ(d.ListViewStorage->currentItem(), Row(d, 2));
        // OK writes the two rows that are left, and only the second one is enabled, so the active
        // storage becomes 2.
        ModalScript::Click(d.cmdOK);
    });
    // The picked path is compared in cleaned form, the form the picker gives back.
    const QString a = folderA.path(), b = folderB.path(), p = QDir::cleanPath(picked.path());
    EXPECT_TRUE(pickerEnableEditable);
    EXPECT_TRUE(pickerEnableChecked);
    EXPECT_EQ(pickerStart, QDir::cleanPath(a));
    EXPECT_EQ(afterAdd,
              (QStringList{QStringLiteral("1 %1 on").arg(a), QStringLiteral("2 %1 off").arg(b),
                           QStringLiteral("3 %1 off").arg(p)}));
    EXPECT_EQ(afterCancelledAdd, afterAdd);
    EXPECT_EQ(afterModifyFirst[0], QStringLiteral("1 %1/inner on").arg(p));
    EXPECT_EQ(afterModifySecond[2], QStringLiteral("3 %1 on").arg(p));
    EXPECT_EQ(afterDelete,
              (QStringList{QStringLiteral("1 %1 off").arg(b), QStringLiteral("2 %1 on").arg(p)}));
    EXPECT_EQ(gStorageCount, 2);
    EXPECT_EQ(gStorage[0].Path, b);
    EXPECT_EQ(gStorage[1].Path, p);
    EXPECT_EQ(gActiveStorage, 2);
    // The picker's window is unloaded once it has been used, not kept around loaded.
    EXPECT_FALSE(windows().IsLoaded(kSelectDirWindowName));
}

// The picker gives the focus back to the button that opened it, however it
// closes, also when the button's mnemonic opened it (which leaves the focus
// where it was, here on "Recycle old recordings").
TEST_F(SysConfDialog, TheFocusReturnsToTheButtonThatOpenedThePicker)
{
    struct Case {
        const char* name;
        bool modify;
        Qt::Key close;  // Enter: OK, Esc: Cancel
    };
    // Return closes the picker with OK and Escape with Cancel, as the field's comment says. Both
    // are sent to the folder tree inside it.
    const Case cases[] = {{"Add, OK", false, Qt::Key_Return},
                          {"Add, Cancel", false, Qt::Key_Escape},
                          {"Modify, OK", true, Qt::Key_Return},
                          {"Modify, Cancel", true, Qt::Key_Escape}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows().Unload(kSysConfWindowName);
        QString focusBefore, focusAfter;
        bool pickerShown = false;
        Run([&](frmSysConf& d) {
            ModalScript picker;
            picker.OnVisible<frmSelectDir>("the picker", [&](frmSelectDir& p) {
                pickerShown = true;
                QTest::keyClick(p.Dir1, c.close);
            });
            // The focus starts on "Recycle", away from both buttons. A mnemonic press leaves it
            // there, so only the picker can move it to the button.
            d.chkRecycle->setFocus(Qt::TabFocusReason);
            focusBefore = d.focusWidget()->objectName();
            // Alt+M opens the picker through Modify and Alt+A through Add.
            QTest::keyClick(&d, c.modify ? Qt::Key_M : Qt::Key_A, Qt::AltModifier);
            EXPECT_TRUE(picker.Complete()) << picker.Failure().toStdString();
            // Guards against no widget holding the focus after the picker closes. The check then
            // fails on an empty name instead of crashing.
            focusAfter = d.focusWidget() ? d.focusWidget()->objectName() : QString();
            ModalScript::Click(d.cmdCancel);
        });
        EXPECT_TRUE(pickerShown);
        EXPECT_EQ(focusBefore, QStringLiteral("chkRecycle"));
        EXPECT_EQ(focusAfter,
                  c.modify ? QStringLiteral("cmdModify") : QStringLiteral("cmdAddPath"));
    }
}

// Every row holds the same folder, which is allowed here because the duplicate check runs only on
// an accepted OK, and this test ends with Cancel.
TEST_F(SysConfDialog, TheListKeepsOneToSixteenRows)
{
    for (int n = 0; n < kMaxStorages; ++n)
        gStorage[static_cast<size_t>(n)] = StorageInfo{folderA.path(), n == 0};
    gStorageCount = kMaxStorages;
    Run([&](frmSysConf& d) {
        ModalScript::Click(d.cmdAddPath);  // a 17th row: refused, no picker
        EXPECT_FALSE(windows().IsLoaded(kSelectDirWindowName));
        EXPECT_EQ(d.ListViewStorage->topLevelItemCount(), kMaxStorages);
        // The loop ends with one row left, and the next Delete is refused with Message1.
        while (d.ListViewStorage->topLevelItemCount() > 1)
            ModalScript::Click(d.cmdDelete);
        ModalScript::Click(d.cmdDelete);  // the last row stays
        EXPECT_EQ(d.ListViewStorage->topLevelItemCount(), 1);
        EXPECT_EQ(Row(d, 1)->text(0), QStringLiteral("1"));
        ModalScript::Click(d.cmdCancel);
    });
    // Exactly two warnings, in order: Message3 for the 17th row and Message1 for deleting the last
    // row.
    EXPECT_EQ(
        fakeUi.MessageTexts(),
        (QStringList{ShippedCaption(QStringLiteral("frmSysConfig"), QStringLiteral("Message3")),
                     ShippedCaption(QStringLiteral("frmSysConfig"), QStringLiteral("Message1"))}));
    for (const ShownMessage& m : fakeUi.messages)
        EXPECT_EQ(m.icon, MsgIcon::Warning);
}

TEST_F(SysConfDialog, BrowseAsksForAnExistingProgramAndKeepsTheTextWhenCancelled)
{
    gPlayerMode = 1;
    gPlayerPath = QStringLiteral("/old/player");
    QStringList shown;
    Run([&](frmSysConf& d) {
        // An empty answer stands for a cancelled file dialog, and the path box keeps
        // "/old/player".
        fakeUi.openFileAnswer.clear();
        ModalScript::Click(d.cmdBrowse);
        shown << d.txtPlayPath->text();
        // With an answer set, Browse writes it into the path box. The global changes only if OK is
        // pressed.
        fakeUi.openFileAnswer = QStringLiteral("/new/player");
        ModalScript::Click(d.cmdBrowse);
        shown << d.txtPlayPath->text();
        ModalScript::Click(d.cmdCancel);
    });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("/old/player"), QStringLiteral("/new/player")}));
    ASSERT_EQ(fakeUi.fileDialogs.size(), 2u);
    // Both Browse clicks opened a file dialog, and each was recorded with its title and starting
    // folder.
    EXPECT_EQ(fakeUi.fileDialogs[0].title, QStringLiteral("Open Profile"));
    EXPECT_EQ(fakeUi.fileDialogs[0].dir, program.path());
    EXPECT_EQ(gPlayerPath, QStringLiteral("/old/player"));  // cancelled dialog
}

}  // namespace
