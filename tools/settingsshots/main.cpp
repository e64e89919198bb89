// settingsshots: loads the language pack of a program folder, fills the
// settings with a sample configuration (two storages, a proxy, schedules and
// mail settings of slot 1, a folder of recordings) and grabs every settings
// dialog into PNG files, the way the operator sees it.
//
// Usage: settingsshots <program folder> <output folder>
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/resources.h"
#include "foundation/window_registry.h"
#include "settings/folder_lists.h"
#include "settings/frm_add_schedule.h"
#include "settings/frm_email_setting.h"
#include "settings/frm_motion_setting.h"
#include "settings/frm_play_menu.h"
#include "settings/frm_schedule.h"
#include "settings/frm_select_dir.h"
#include "settings/frm_sys_conf.h"
#include "settings/settings_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QtEndian>
#include <cstdio>

namespace {

// Runs the event loop for at least ms milliseconds, handling queued events for up to 20 ms per
// round and sleeping 5 ms between rounds, so that show, layout and paint events are done before a
// grab.
void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Shows a loaded dialog, lets `prepare` set it up, grabs it and hides it.
template <typename T>
bool Shoot(const QString& name, const QDir& out, const QString& file,
           const std::function<void(T&)>& prepare = {})
{
    // The registry gives null when no dialog is registered under name; the shot then counts as
    // failed and nothing is written.
    T* dialog = windows().Get<T>(name);
    if (!dialog)
        return false;
    dialog->show();
    // The dialog is shown and painted once before prepare runs, and painted again after it, so
    // changes made in prepare appear in the picture.
    Wait(100);
    if (prepare)
        prepare(*dialog);
    Wait(150);
    const bool ok = dialog->grab().save(out.filePath(file));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(out.filePath(file)));
    dialog->hide();
    // Unloading after each shot means the next Get of the same name builds a fresh dialog.
    windows().Unload(name);
    Wait(50);
    return ok;
}

// A recording the picker can read: an AVI main header of `pictures` pictures
// at 25 a second, and `bytes` in all (the rest left as a hole).
void Touch(const QString& path, quint32 pictures, qint64 bytes)
{
    const auto le = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    // The avih chunk is 56 bytes: five 4-byte fields (40000 microseconds a picture, which gives
    // the 25 a second, three zero fields, then the picture count) and 36 zero bytes.
    const QByteArray avih = QByteArray("avih") + le(56) + le(40000) + le(0) + le(0) + le(0)
                            + le(pictures) + QByteArray(36, 0);
    // hdrl is 4 + 8 + 56 = 68 bytes, and that size goes into the LIST header.
    const QByteArray hdrl = QByteArray("hdrl") + avih;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QByteArray("RIFF") + le(0) + QByteArray("AVI ") + QByteArray("LIST")
                + le(static_cast<quint32>(hdrl.size())) + hdrl);
        // Resizing past the header makes the file report the full size without writing those
        // bytes.
        f.resize(bytes);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Dialogs are shown one at a time, so the application must not quit when its last window
    // closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (argc < 3) {
        std::fprintf(stderr, "Usage: settingsshots <program folder> <output folder>\n");
        return 2;
    }
    const QString program = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // The output folder is created, with any missing parents, before any PNG is saved into it.
    QDir().mkpath(out.path());
    SetAppPath(program);
    SetDataPath(program);
    // The sample values below are assigned after this call, and windows are registered only after
    // the language pack has been read.
    InitGlobalVariable();
    if (!LoadLanguageIni() || !LoadLang1Ini()) {
        std::fprintf(stderr, "the language pack could not be read\n");
        return 1;
    }
    RegisterSettingsWindows(windows());

    // Sample storages with camera folders and recordings.
    QTemporaryDir media;
    const QString disk1 = media.path() + QStringLiteral("/recordings");
    const QString disk2 = media.path() + QStringLiteral("/archive");
    for (const QString& folder :
         {disk1 + QStringLiteral("/CAM1_Front door"), disk1 + QStringLiteral("/CAM2_Garden"),
          disk1 + QStringLiteral("/CAM3_Office"), disk2})
        QDir().mkpath(folder);
    const struct {
        const char* name;
        quint32 pictures;
        qint64 bytes;
    } recordings[] = {{"20261209_080000.AVI", 15000, 10'457'470},
                      {"20261209_081000.AVI", 15000, 10'485'100},
                      {"20261209_082000.AVI", 6210, 4'312'004},
                      {"20261209_171500.AVI", 15000, 10'470'912},
                      {"20261210_074500.AVI", 880, 655'360}};
    for (const auto& r : recordings)
        Touch(disk1 + QStringLiteral("/CAM1_Front door/") + QString::fromLatin1(r.name), r.pictures,
              r.bytes);
    // Two storages are filled, and gStorageCount tells how many entries of gStorage are used.
    gStorage[0] = StorageInfo{disk1, true};
    gStorage[1] = StorageInfo{disk2, false};
    gStorageCount = 2;
    gReserveSpace = 2;
    gSplitFileMode = 0;
    gFileSize = 1;
    gUseRecycleFlag = 1;
    gRecycleMode = 1;
    gRecycleTime = 11;
    gEnableProxy = true;
    gProxyServerAddress = QStringLiteral("proxy.example.lan");
    gProxyServerPort = 3128;
    gBypassProxyServer = true;
    gScanDelay = 4;
    gPlayerMode = 0;

    gCurCam = 1;
    // Schedules are stored from index 1, so the three entries are Schedule[1] to Schedule[3],
    // matching ScheduleCount.
    CamInfo& cam = gCam[1];
    cam.ServerName = QStringLiteral("Front door");
    cam.ScheduleCount = 3;
    auto week = [](int mask, const char* a, const char* b) {
        ScheduleInfo e;
        e.CHECK = true;
        e.MODE = 0;
        e.WeekOption = mask;
        e.TimeStart = QString::fromLatin1(a);
        e.TimeStop = QString::fromLatin1(b);
        return e;
    };
    // The mask 2|4|8|16|32 is 62 and 1|64 is 65.
    cam.Schedule[1] = week(2 | 4 | 8 | 16 | 32, "08:00", "18:00");
    cam.Schedule[2] = week(1 | 64, "22:00", "06:00");
    // The third entry is filled field by field with start and stop dates in mode 1, and it is left
    // unchecked.
    cam.Schedule[3].CHECK = false;
    cam.Schedule[3].MODE = 1;
    cam.Schedule[3].DateStart = QStringLiteral("2026-12-24");
    cam.Schedule[3].TimeStart = QStringLiteral("18:00");
    cam.Schedule[3].DateStop = QStringLiteral("2026-12-26");
    cam.Schedule[3].TimeStop = QStringLiteral("09:00");
    cam.Sensitivity = 6;
    cam.Alarm = 0;
    cam.SendEmail = 1;
    cam.MailServer = QStringLiteral("smtp.example.lan");
    cam.MailFrom = QStringLiteral("front-door@example.lan");
    cam.MailTo = QStringLiteral("guard@example.lan");
    cam.MailSubject = QStringLiteral("Motion at the front door");
    cam.MailUserName = QStringLiteral("camera");
    cam.MailPassword = QStringLiteral("secret");
    cam.MailIntervalTime = 60;

    bool ok = true;
    // The &= does not short-circuit, so every dialog is shot even after one fails, and ok stays
    // true only if every file was saved.
    ok &= Shoot<frmSysConf>(kSysConfWindowName, out, QStringLiteral("settings-configuration.png"));
    ok &= Shoot<frmSelectDir>(kSelectDirWindowName, out,
                              QStringLiteral("settings-folder-picker.png"), [&](frmSelectDir& d) {
                                  d.SetStartFolder(disk1);
                                  // Row 1 is selected only when the list has a second entry, so a
                                  // short listing is never indexed past its end.
                                  if (d.Dir1->count() > 1)
                                      d.Dir1->setCurrentRow(1);
                              });
    ok &= Shoot<frmNewFolder>(
        kNewFolderWindowName, out, QStringLiteral("settings-new-folder.png"),
        [](frmNewFolder& d) { d.txtNewFolder->setText(QStringLiteral("Lobby")); });
    ok &= Shoot<frmPlayMenu>(kPlayMenuWindowName, out,
                             QStringLiteral("settings-recording-picker.png"), [&](frmPlayMenu& d) {
                                 d.Dir1->SetPath(disk1 + QStringLiteral("/CAM1_Front door"));
                                 // With the five recordings, item 2 exists; the click handler is
                                 // called by hand after selecting it, so the dialog updates just
                                 // as it would for a click.
                                 if (d.File1->count() > 2) {
                                     d.File1->setCurrentItem(d.File1->item(2));
                                     d.File1_Click(d.File1->item(2));
                                 }
                             });
    ok &=
        Shoot<frmSchedule>(kScheduleWindowName, out, QStringLiteral("settings-schedule-list.png"));
    ok &= Shoot<frmAddSchedule>(kAddScheduleWindowName, out,
                                QStringLiteral("settings-schedule-editor.png"),
                                [](frmAddSchedule& d) {
                                    d.optWeekMode->setChecked(true);
                                    // Each index k from 2 to 6 is ticked in chkWeekDay, after week
                                    // mode is turned on.
                                    for (int k : {2, 3, 4, 5, 6})
                                        d.chkWeekDay[static_cast<size_t>(k)]->setChecked(true);
                                });
    ok &= Shoot<frmMotionSetting>(kMotionSettingWindowName, out,
                                  QStringLiteral("settings-motion.png"));
    ok &=
        Shoot<frmEMailSetting>(kEMailSettingWindowName, out, QStringLiteral("settings-email.png"));
    windows().Reset();
    // The exit code is 1 when any dialog was missing or any image could not be written.
    return ok ? 0 : 1;
}
