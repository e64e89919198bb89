// The firmware update as an operator runs it, with the real engine, its real
// camera objects and the TFTP control against the simulated camera: an empty
// file, a file the camera refuses, a camera that never answers and a transfer
// the operator closes leave the camera running as before; an image goes over
// with the progress bar, the camera restarts and the slot takes its new
// version. A camera with an administrator account takes firmware only after
// the operator gave its pair. Every box comes with the normal pointer.
#include "discovery/discovery_windows.h"
#include "discovery/frm_check_password.h"
#include "discovery/frm_update_fw.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/resources.h"
#include "foundation/window_registry.h"
#include "platform/image_server/camera_search.h"
#include "platform/image_server/image_server.h"
#include "platform/procedures.h"
#include "platform/settings_file.h"
#include "platform/tftp/tftp.h"
#include "support/camsim_process.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/modal_script.h"
#include "support/program_globals.h"
#include "support/real_time_ui.h"
#include "support/shipped_files.h"
#include "support/temp_program.h"
#include "views/frm_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <optional>

namespace {

// One camsim camera in slot 1 (firmware 1.20, back `rebootMs` after an
// update; without an administrator account unless `admin` names its pair as
// "id:password") and the engine showing it; the firmware server is the
// camera's, and the camera answers administrator checks by its MAC address.
struct FirmwareRig {
    void Start(int rebootMs, int waitMs, const QByteArray& admin = ":")
    {
        const QList<QByteArray> pair = admin.split(':');
        const QString ini = program.write(
            QStringLiteral("cams.ini"),
            "[camera1]\naddress=127.0.0.2\nport=0\nname=Porch\nuser=admin\npassword=admin\n"
            "mac=0.30.140.0.0.1\nadmin_id="
                + pair.value(0) + "\nadmin_password=" + pair.value(1)
                + "\nfw_version=1.20\ntftp_port=0\nreboot_ms=" + QByteArray::number(rebootMs)
                + "\n");
        QString error;
        ASSERT_TRUE(sim.Start({QStringLiteral("--config"), ini}, &error)) << error.toStdString();
        DiscoverySettings search;
        search.targets = {QHostAddress(QStringLiteral("127.255.255.255"))};
        search.port = static_cast<quint16>(sim.discoveryPort);
        SetDiscoverySettings(search);
        TFTP::SetTftpPort(sim.Control(1, "state").value(QStringLiteral("tftp_port")).toInt());
        frmTFTPProgress::SetTimesForTests(frmTFTPProgress::kWatchdogMs, waitMs);
        globals.emplace(ShippedProgramDir(), data.path());
        ASSERT_NO_FATAL_FAILURE(globals->LoadLanguagePack());
        cam = &AssignSimCamera(1, sim.cams[0]);
        cam->FWVersion = QStringLiteral("1.20");
        cam->MacAddress = QStringLiteral("0.30.140.0.0.1");
        gCurCam = 1;
        WindowRegistry& registry = windows();
        registry.Reset();
        RegisterEngineWindow(registry);
        RegisterClientWindows(registry);
        RegisterDiscoveryWindows(registry);
        engine = registry.Get<frmMain>(kEngineWindowName);
        ASSERT_NE(engine, nullptr);
    }
    ~FirmwareRig()
    {
        ui.onMsgBox = nullptr;
        windows().Reset();
        TFTP::SetTftpPort(0);
        frmTFTPProgress::SetTimesForTests(0, 0);
        ResetDiscoverySettings();
        globals.reset();
    }

    TempProgramFolder program;
    CamsimProcess sim;
    RealTimeUi ui;
    QTemporaryDir data;
    std::optional<ProgramGlobalsScope> globals;  // from Start on
    CamInfo* cam = nullptr;
    frmMain* engine = nullptr;
};

TEST(FirmwareCamsim, AnImageGoesOverTheCameraRestartsAndTheSlotTakesItsNewVersion)
{
    FirmwareRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(300, 1000));
    TempProgramFolder& program = rig.program;
    CamsimProcess& sim = rig.sim;
    RealTimeUi& ui = rig.ui;
    CamInfo& cam = *rig.cam;
    WindowRegistry& registry = windows();
    frmMain* engine = rig.engine;
    ASSERT_TRUE(engine->Cam(1).isRunning());

    // Where the camera's firmware server does not answer: a port of its own
    // address that nobody serves.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress(sim.cams[0].address), 0));
    const int camsimTftpPort = TFTP::Port();
    enum class Transfer { Served, Unanswered, ClosedWhileSending };

    struct Case {
        const char* name;
        QByteArray content;
        Transfer transfer;
        QStringList messages;  // what the operator is told
        QString version;       // what the slot reports afterwards
    };
    constexpr int kClosedWatchdogMs = 5000;
    const QByteArray image = "CAMFW/1 version=3.10\n" + QByteArray(70000, 'f');
    const QString failed =
        ShippedCaption(QStringLiteral("frmTFTPProgress"), QStringLiteral("Message2"));
    const Case cases[] = {
        {"an empty file",
         {},
         Transfer::Served,
         {ShippedCaption(QStringLiteral("frmUpdateFW"), QStringLiteral("Message4"))},
         QStringLiteral("1.20")},
        {"a file the camera refuses",
         QByteArray(5000, 'x'),
         Transfer::Served,
         {failed},
         QStringLiteral("1.20")},
        {"a camera that never answers",
         image,
         Transfer::Unanswered,
         {failed},
         QStringLiteral("1.20")},
        {"the operator closes the transfer window while it sends",
         image,
         Transfer::ClosedWhileSending,
         {},
         QStringLiteral("1.20")},
        {"a firmware image",
         image,
         Transfer::Served,
         {ShippedCaption(QStringLiteral("frmProgress"), QStringLiteral("Message1"))},
         QStringLiteral("3.10")},
    };
    std::vector<int> busyAtBox;
    QString labelAtBox;  // the slot's camera as the update names it: as it was known before
    ui.onMsgBox = [&](const ShownMessage&) { busyAtBox.push_back(ui.busyDepth); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        labelAtBox = frmMain::CameraLabel(1);
        ui.messages.clear();
        busyAtBox.clear();
        const bool served = c.transfer == Transfer::Served;
        TFTP::SetTftpPort(served ? camsimTftpPort : silent.localPort());
        // A short watchdog where the camera stays silent; a closed window must
        // have stopped it (there the watchdog is long enough that only a hang
        // reaches it before the close).
        const bool closed = c.transfer == Transfer::ClosedWhileSending;
        frmTFTPProgress::SetTimesForTests(
            served ? frmTFTPProgress::kWatchdogMs : (closed ? kClosedWatchdogMs : 400), 1000);
        while (silent.hasPendingDatagrams())
            silent.receiveDatagram();
        const QString file = program.write(QStringLiteral("firmware.bin"), c.content);
        auto* dialog = registry.Get<frmUpdateFW>(kUpdateFWWindowName);
        int largest = 0;
        QString percent;
        ModalScript script(90000);
        script.OnVisible<frmUpdateFW>("the update dialog", [&](frmUpdateFW& d) {
            ModalScript::Type(d.txtFirmwareFileName, file);
            ModalScript::Click(d.cmdUpdateFirmware);
            if (c.content.isEmpty())
                d.hide();  // refused: the dialog stays open until the operator leaves
        });
        if (c.transfer == Transfer::ClosedWhileSending) {
            script.When(
                "the write request",
                [&] {
                    return ModalScript::Visible<frmTFTPProgress>() && silent.hasPendingDatagrams();
                },
                [] { ModalScript::Visible<frmTFTPProgress>()->close(); });
        } else if (c.content == image) {
            // The bar is watched while an image is sent. The window of a file
            // the camera refuses at once may be gone again before a step of the
            // script could run in it; what the operator is told says it ran.
            script.OnVisible<frmTFTPProgress>("the transfer window", [&](frmTFTPProgress& t) {
                QObject::connect(t.progressbar, &QProgressBar::valueChanged,
                                 [&](int v) { largest = std::max(largest, v); });
                // The label follows the bar within the same step.
                QObject::connect(
                    t.progressbar, &QProgressBar::valueChanged, &t,
                    [&] { percent = t.lblProgress->text(); }, Qt::QueuedConnection);
            });
        }
        dialog->ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        registry.Unload(kUpdateFWWindowName);
        if (closed)
            WaitUntil([] { return false; }, kClosedWatchdogMs + 1000);  // past the watchdog's time
        QStringList shown;
        for (const ShownMessage& m : ui.messages)
            shown << m.text;
        QStringList expected;
        for (const QString& m : c.messages)
            expected << (m.contains(QLatin1String("%1")) ? m.arg(labelAtBox) : m);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(busyAtBox, std::vector<int>(c.messages.size(), 0))
            << "every box comes with the normal pointer";
        EXPECT_EQ(cam.FWVersion, c.version);
        EXPECT_TRUE(cam.Enable) << "the camera runs as it did before";
        EXPECT_TRUE(engine->Cam(1).isRunning());
        if (c.version == QLatin1String("3.10")) {
            EXPECT_EQ(largest, image.size()) << "the bar went to the file's size";
            EXPECT_EQ(percent, QStringLiteral("100%"));
            EXPECT_EQ(sim.Control(1, "state").value(QStringLiteral("fw_version")), c.version);
        }
        EXPECT_EQ(ui.busyDepth, 0);
    }
    EXPECT_EQ(sim.Control(1, "state").value(QStringLiteral("firmware_updates")),
              QStringLiteral("1"));
}

TEST(FirmwareCamsim, TheWaitEndsWhenTheCameraIsBackAndSaysSoWhenItIsNot)
{
    struct Case {
        const char* name;
        bool cameraEnds;  // camsim ends during the wait
        int waitMs;       // the usual restart time
        int rebootMs;     // how long the camera is away after the update
        QString message;
        QString version;  // the slot's afterwards
        bool running;
    };
    // The texts name the camera (%1).
    const Case cases[] = {
        {"back in seconds: no 50 s wait", false, 0, 1500,
         ShippedCaption(QStringLiteral("frmProgress"), QStringLiteral("Message1")),
         QStringLiteral("3.10"), true},
        // Away far longer than the wait, so that it cannot be back before it ends.
        {"gone for good: the slot is away, running and trying", true, 1000, 120000,
         ShippedCaption(QStringLiteral("frmMain"), QStringLiteral("strCameraAway")),
         QStringLiteral("1.20"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(c.rebootMs, c.waitMs));
        TempProgramFolder& program = rig.program;
        CamsimProcess& sim = rig.sim;
        RealTimeUi& ui = rig.ui;
        CamInfo& cam = *rig.cam;
        WindowRegistry& registry = windows();
        frmMain* engine = rig.engine;

        const QString file = program.write(QStringLiteral("firmware.bin"),
                                           "CAMFW/1 version=3.10\n" + QByteArray(20000, 'f'));
        int barAtBox = -1;
        // The steps of the update in the order they came: the box only once
        // the slot runs again.
        QStringList order;
        const QString labelAtBox = frmMain::CameraLabel(1);
        ui.onMsgBox = [&](const ShownMessage&) {
            if (auto* wait = registry.IfLoaded<frmProgress>(kProgressWindowName))
                barAtBox = wait->progressbar->value();
            order << QStringLiteral("box, camera %1")
                         .arg(engine->Cam(1).isRunning() ? QStringLiteral("running")
                                                         : QStringLiteral("stopped"));
        };
        bool saysWhy = false;
        ModalScript script(180000);
        script.OnVisible<frmUpdateFW>("the update dialog", [&](frmUpdateFW& d) {
            ModalScript::Type(d.txtFirmwareFileName, file);
            ModalScript::Click(d.cmdUpdateFirmware);
        });
        int lastBar = 0;
        script.OnVisible<frmProgress>("the wait", [&](frmProgress& w) {
            QObject::connect(w.progressbar, &QProgressBar::valueChanged,
                             [&](int v) { lastBar = v; });
            order << QStringLiteral("restart wait");
            saysWhy = !w.lblWait->text().isEmpty() && w.lblWait->isVisible();
            if (c.cameraEnds)
                sim.Stop();
        });
        registry.Get<frmUpdateFW>(kUpdateFWWindowName)->ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        registry.Unload(kUpdateFWWindowName);

        QStringList shown;
        for (const ShownMessage& m : ui.messages)
            shown << m.text;
        EXPECT_EQ(shown, QStringList{c.message.arg(labelAtBox)}) << shown.join(u'|').toStdString();
        // Back or not, the slot runs again before anything is said.
        EXPECT_EQ(order, (QStringList{QStringLiteral("restart wait"),
                                      QStringLiteral("box, camera running")}));
        EXPECT_EQ(barAtBox, -1) << "the wait was over before the box";
        if (!c.cameraEnds) {
            EXPECT_LT(lastBar, frmProgress::kMaximum)
                << "the camera answered before the usual restart time was over";
        }
        EXPECT_FALSE(ModalScript::Visible<frmUpdateFW>()) << "the dialog closed at the end";
        EXPECT_TRUE(saysWhy) << "the wait says why it cannot be closed";
        EXPECT_EQ(cam.FWVersion, c.version);
        EXPECT_EQ(cam.Enable, c.running);
        EXPECT_EQ(engine->Cam(1).isRunning(), c.running);
    }
}

TEST(FirmwareCamsim, ACameraWithAnAdministratorTakesFirmwareOnlyAfterItsPair)
{
    FirmwareRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(300, 1000, "boss:bpw"));
    CamsimProcess& sim = rig.sim;
    RealTimeUi& ui = rig.ui;
    CamInfo& cam = *rig.cam;
    WindowRegistry& registry = windows();
    frmMain* engine = rig.engine;
    ASSERT_TRUE(engine->Cam(1).isRunning());
    const QString file = rig.program.write(QStringLiteral("firmware.bin"),
                                           "CAMFW/1 version=3.10\n" + QByteArray(20000, 'f'));
    const QString refused =
        ShippedCaption(QStringLiteral("frmCheckPassword"), QStringLiteral("Message3"));
    const QString done = ShippedCaption(QStringLiteral("frmProgress"), QStringLiteral("Message1"));

    // The slot's account may view but not read the administrator's pair: the
    // camera checks what the operator types. A cancelled check sends nothing.
    struct Case {
        const char* name;
        QStringList typed;  // pairs typed in turn, "id:password"; none: Cancel
        QStringList messages;
        QString version;
        QString updates;  // the camera's count of firmware updates
    };
    const Case cases[] = {
        {"the operator cancels the check", {}, {}, QStringLiteral("1.20"), QStringLiteral("0")},
        {"a wrong pair, then the right one",
         {QStringLiteral("boss:nope"), QStringLiteral("boss:bpw")},
         {refused, done},
         QStringLiteral("3.10"),
         QStringLiteral("1")},
    };
    QString labelAtBox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        labelAtBox = frmMain::CameraLabel(1);
        ui.messages.clear();
        bool updateStillOpen = false;
        int checks = 0;
        ModalScript script(90000);
        script.OnVisible<frmUpdateFW>("the update dialog", [&](frmUpdateFW& d) {
            ModalScript::Type(d.txtFirmwareFileName, file);
            ModalScript::Click(d.cmdUpdateFirmware);
            updateStillOpen = d.isVisible();
            if (c.typed.isEmpty())
                d.hide();  // the operator leaves after the cancelled check
        });
        script.OnVisible<frmCheckPassword>("the administrator check", [&](frmCheckPassword& d) {
            ++checks;
            EXPECT_TRUE(d.lblCamera->text().contains(frmMain::CameraLabel(1)))
                << "the check names the camera it is for: " << d.lblCamera->text().toStdString();
            EXPECT_EQ(sim.Control(1, "state").value(QStringLiteral("firmware_updates")),
                      QStringLiteral("0"))
                << "nothing is sent before the check";
            EXPECT_TRUE(engine->Cam(1).isRunning()) << "nothing is stopped before the check";
            if (c.typed.isEmpty()) {
                ModalScript::Click(d.cmdCancel);
                return;
            }
            for (const QString& pair : c.typed) {
                ModalScript::Type(d.txtAdminID, pair.section(QLatin1Char(':'), 0, 0));
                ModalScript::Type(d.txtPassword, pair.section(QLatin1Char(':'), 1));
                ModalScript::Click(d.cmdOK);
                // The camera checks the pair while the dialog refuses its
                // buttons; the check ends with the dialog closed (or gone) or
                // OK back.
                QPointer<frmCheckPassword> dialog(&d);
                QDeadlineTimer bound(60000);
                while (dialog && dialog->isVisible() && !dialog->cmdOK->isEnabled()
                       && !bound.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                ASSERT_FALSE(bound.hasExpired()) << "the camera's check hangs";
                // A passed check closes the dialog, and the update unloads it.
                if (!dialog || !dialog->isVisible())
                    break;
            }
        });
        registry.Get<frmUpdateFW>(kUpdateFWWindowName)->ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        registry.Unload(kUpdateFWWindowName);

        QStringList shown;
        for (const ShownMessage& m : ui.messages)
            shown << m.text;
        QStringList expected;
        for (const QString& m : c.messages)
            expected << (m.contains(QLatin1String("%1")) ? m.arg(labelAtBox) : m);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(checks, 1);
        EXPECT_TRUE(updateStillOpen || !c.typed.isEmpty());
        EXPECT_EQ(cam.FWVersion, c.version);
        EXPECT_EQ(sim.Control(1, "state").value(QStringLiteral("firmware_updates")), c.updates);
        EXPECT_TRUE(cam.Enable);
        EXPECT_TRUE(engine->Cam(1).isRunning());
    }
}

// A slot that records when the update starts records again as soon as the
// camera is back, before the box says the update has finished, with no OK
// needed (the event list says so). A camera back only after the wait gave up
// (30 s) leaves the slot away meanwhile: not recording, no recording started,
// the panel's line, one box and one event line say so; once the camera
// answers the slot is connected and records again, with a line that it is
// back. One that never comes back leaves the slot away.
TEST(FirmwareCamsim, ARecordingSlotRecordsAgainWhenTheCameraIsBackAndIsAwayUntilThen)
{
    struct Case {
        const char* name;
        bool cameraEnds;  // camsim ends during the wait
        int rebootMs;
        int waitMs;
        bool back;  // the camera answers again after the wait gave up
    };
    const Case cases[] = {
        {"back in seconds", false, 1500, 0, false},
        {"back after 30 s, the wait over", false, 30000, 1000, true},
        {"gone for good", true, 120000, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(c.rebootMs, c.waitMs));
        CamInfo& cam = *rig.cam;
        frmMain* engine = rig.engine;
        gStorageCount = 1;
        gStorage[0] = StorageInfo{rig.data.filePath(QStringLiteral("rec")), true};
        ASSERT_TRUE(engine->StartRecord(1, kRecordManual));
        cam.RecordMode = kRecordManual;
        ASSERT_TRUE(cam.Recording);

        const QString file = rig.program.write(QStringLiteral("firmware.bin"),
                                               "CAMFW/1 version=3.10\n" + QByteArray(20000, 'f'));
        const QString started = QStringLiteral("    ") + gLangEvent[kEventRecordStarted];
        // Whether the slot recorded when the first box came.
        std::optional<bool> recordingAtBox;
        rig.ui.onMsgBox = [&](const ShownMessage&) {
            if (!recordingAtBox)
                recordingAtBox = cam.Recording;
        };
        ModalScript script(180000);
        script.OnVisible<frmUpdateFW>("the update dialog", [&](frmUpdateFW& d) {
            ModalScript::Type(d.txtFirmwareFileName, file);
            ModalScript::Click(d.cmdUpdateFirmware);  // "Yes" to the recording question
        });
        script.OnVisible<frmProgress>("the wait", [&](frmProgress&) {
            if (c.cameraEnds)
                rig.sim.Stop();
        });
        WindowRegistry& registry = windows();
        registry.Get<frmUpdateFW>(kUpdateFWWindowName)->ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        registry.Unload(kUpdateFWWindowName);

        const QStringList events = engine->List1(1);
        const qsizetype stopped =
            events.lastIndexOf(QStringLiteral("    ") + gLangEvent[kEventRecordStopped]);
        ASSERT_GE(stopped, 0) << events.join(u'|').toStdString();
        QStringList after = events.mid(stopped + 1);
        const QString awayText = LangStorage(StorageText::CameraAway).arg(frmMain::CameraLabel(1));
        const QString away = QStringLiteral("    ") + awayText;
        const QString back = QStringLiteral("    ")
                             + LangStorage(StorageText::CameraBack).arg(frmMain::CameraLabel(1));
        if (!c.cameraEnds && !c.back) {
            EXPECT_EQ(recordingAtBox, std::optional<bool>(true))
                << "recording again before the box, without any OK";
            EXPECT_TRUE(cam.Recording);
            EXPECT_EQ(cam.RecordMode, kRecordManual);
            EXPECT_TRUE(after.contains(started)) << after.join(u'|').toStdString();
            EXPECT_FALSE(gRecordingLost[0]);
            EXPECT_FALSE(after.contains(away));
        } else {
            EXPECT_EQ(rig.ui.MessageTexts().mid(1), QStringList{awayText})
                << "after the recording question, one box: the camera is away";
            EXPECT_FALSE(cam.Recording) << "no REC badge";
            EXPECT_EQ(cam.RecordMode, kRecordNone);
            EXPECT_TRUE(cam.Enable) << "the slot keeps trying";
            EXPECT_TRUE(gRecordingLost[0]) << "the panel's line says the camera is away";
            EXPECT_EQ(after.filter(away).size(), 1) << after.join(u'|').toStdString();
            EXPECT_FALSE(after.contains(started)) << "no recording started while away";
        }
        if (c.back) {
            // The camera comes back by itself: connected, and recording again.
            ASSERT_TRUE(WaitUntil([&] { return cam.Recording; }, 120000))
                << engine->List1(1).join(u'|').toStdString();
            after = engine->List1(1).mid(stopped + 1);
            EXPECT_EQ(after.filter(back).size(), 1) << after.join(u'|').toStdString();
            EXPECT_LT(after.indexOf(back), after.indexOf(started));
            EXPECT_LT(after.indexOf(QStringLiteral("    ") + gLangEvent[kEventConnected]),
                      after.indexOf(started));
            EXPECT_EQ(cam.RecordMode, kRecordManual);
            EXPECT_FALSE(gRecordingLost[0]);
            EXPECT_EQ(rig.ui.messages.size(), 2u) << "nobody had to press OK for it";
        }
        engine->StopRecord(1);
    }
}

// An update cancelled where it waits (the program ends, or its dialog goes):
// nothing after the wait runs, the windows of the update go, the busy pointer
// is given back, and the slot is left as the operator had it, enabled and
// with its recording mode, so that main.ini starts it again next time.
TEST(FirmwareCamsim, AnUpdateCancelledWhereItWaitsLeavesTheSlotAsTheOperatorHadIt)
{
    enum class Cancel { ProgramEnds, DialogGoes };
    struct Case {
        const char* step;  // where the update waits when it is cancelled
        QString window;
        QByteArray admin;  // "id:password" of the camera's administrator
        bool silent;       // the firmware server takes the request and never answers
        int rebootMs;
        bool recording;  // the slot records manually when the update starts
        Cancel cancel;
        bool stopped;  // the camera was stopped for the update
        bool sent;     // the camera took the image (and is away restarting)
    };
    const Case cases[] = {
        {"the administrator check", kCheckPasswordWindowName, "boss:bpw", false, 300, false,
         Cancel::ProgramEnds, false, false},
        {"sending", kTFTPProgressWindowName, ":", true, 300, true, Cancel::ProgramEnds, true,
         false},
        {"the restart wait", kProgressWindowName, ":", false, 120000, false, Cancel::ProgramEnds,
         true, true},
        {"the restart wait", kProgressWindowName, ":", false, 120000, true, Cancel::DialogGoes,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step
                                        << (c.cancel == Cancel::ProgramEnds ? ", the program ends"
                                                                            : ", the dialog goes"));
        FirmwareRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(c.rebootMs, 60000, c.admin));
        CamInfo& cam = *rig.cam;
        WindowRegistry& registry = windows();
        QUdpSocket silent;
        if (c.silent) {
            ASSERT_TRUE(silent.bind(QHostAddress(rig.sim.cams[0].address), 0));
            TFTP::SetTftpPort(silent.localPort());
        }
        if (c.recording) {
            gStorageCount = 1;
            gStorage[0] = StorageInfo{rig.data.filePath(QStringLiteral("rec")), true};
            ASSERT_TRUE(rig.engine->StartRecord(1, kRecordManual));
            cam.RecordMode = kRecordManual;
        }
        const QString file = rig.program.write(QStringLiteral("firmware.bin"),
                                               "CAMFW/1 version=3.10\n" + QByteArray(20000, 'f'));
        const QString window = c.window;
        bool enabledWhileWaiting = true;
        ModalScript script(90000);
        script.OnVisible<frmUpdateFW>("the update dialog", [&](frmUpdateFW& d) {
            ModalScript::Type(d.txtFirmwareFileName, file);
            ModalScript::Click(d.cmdUpdateFirmware);  // "Yes" to the recording question
        });
        script.When(
            c.step,
            [&] {
                auto* shown = qobject_cast<QWidget*>(registry.IfLoaded(window));
                return shown && shown->isVisible() && (!c.silent || silent.hasPendingDatagrams());
            },
            [&] {
                enabledWhileWaiting = cam.Enable;
                rig.ui.messages.clear();
                if (c.cancel == Cancel::ProgramEnds)
                    Procedures::EndProgram();
                else
                    registry.Unload(kUpdateFWWindowName);
            });
        registry.Get<frmUpdateFW>(kUpdateFWWindowName)->ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(enabledWhileWaiting, !c.stopped);
        EXPECT_TRUE(cam.Enable) << "main.ini starts the camera again";
        EXPECT_EQ(cam.RecordMode, c.recording ? kRecordManual : kRecordNone);
        EXPECT_EQ(rig.engine->Cam(1).isRunning(), !c.stopped) << "nothing ran after the wait";
        for (const QString& name :
             {kCheckPasswordWindowName, kTFTPProgressWindowName, kProgressWindowName})
            EXPECT_FALSE(registry.IsLoaded(name)) << name.toStdString();
        EXPECT_EQ(ModalScript::Visible<frmUpdateFW>(), nullptr);
        EXPECT_EQ(rig.ui.busyDepth, 0);
        // Past the end of the wait: nothing of the update comes back.
        WaitUntil([] { return false; }, 1500);
        EXPECT_TRUE(rig.ui.messages.empty()) << rig.ui.MessageTexts().join(u'|').toStdString();
        if (!c.sent) {
            EXPECT_EQ(rig.sim.Control(1, "state").value(QStringLiteral("firmware_updates")),
                      QStringLiteral("0"));
        }
        if (registry.IsLoaded(kUpdateFWWindowName))
            registry.Unload(kUpdateFWWindowName);
        if (c.recording)
            rig.engine->StopRecord(1);
    }
}

// The transfer and wait windows on their own, with a TFTP server that takes
// the write request and never answers.
class FirmwareWindows : public ::testing::Test {
protected:
    FirmwareWindows()
    {
        gLanguage = QStringLiteral("english");
        program.write(QStringLiteral("lang/english.ini"),
                      ShippedFile(QStringLiteral("lang/english.ini")));
        windows().Reset();
        RegisterDiscoveryWindows(windows());
        silent.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        TFTP::SetTftpPort(silent.localPort());
    }
    ~FirmwareWindows() override
    {
        windows().Reset();
        TFTP::SetTftpPort(0);
        frmTFTPProgress::SetTimesForTests(0, 0);
        frmProgress::SetTickForTests(0);
    }
    frmTFTPProgress& Transfer()
    {
        auto* transfer = windows().Get<frmTFTPProgress>(kTFTPProgressWindowName);
        transfer->TFTPServer = QStringLiteral("127.0.0.1");
        transfer->FirmwareFile = program.write(QStringLiteral("TempFW.BIN"), QByteArray(2000, 'f'));
        return *transfer;
    }

    TempProgramFolder program;
    ProgramGlobalsScope globals;
    FakeUi ui;
    QUdpSocket silent;
};

TEST_F(FirmwareWindows, ASilentCameraIsGivenUpByTheWatchdogAndTheWaitEndsOnItsTick501)
{
    ASSERT_EQ(silent.state(), QAbstractSocket::BoundState);
    WindowRegistry& registry = windows();

    // Nobody answers the write request: after the watchdog's time the
    // transfer is aborted and the operator told.
    frmTFTPProgress::SetTimesForTests(3000, 0);
    frmTFTPProgress* transfer = &Transfer();
    QElapsedTimer clock;
    clock.start();
    transfer->ShowModal(nullptr);
    EXPECT_GE(clock.elapsed(), 2850) << "a coarse timer may fire up to 5% early";
    EXPECT_FALSE(transfer->m_bSucceeded);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              ShippedCaption(QStringLiteral("frmTFTPProgress"), QStringLiteral("Message2")));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(silent.hasPendingDatagrams()) << "the request went out";
    registry.Unload(kTFTPProgressWindowName);

    // The wait: 50 s in steps of 2 thousandths, ending on tick 501.
    ui.messages.clear();
    frmProgress::SetTickForTests(1);
    auto* wait = registry.Get<frmProgress>(kProgressWindowName);
    wait->OpTime = 50000;
    int ticks = 0;
    int last = 0;
    QObject::connect(&wait->timer, &QTimer::timeout, [&] {
        ++ticks;
        last = wait->progressbar->value();
    });
    wait->ShowModal(nullptr);
    EXPECT_EQ(ticks, 501);
    EXPECT_EQ(last, 1000);
    EXPECT_EQ(wait->lblProgress->text(), QStringLiteral("100%"));
    EXPECT_TRUE(wait->m_bCameraBack);
    EXPECT_TRUE(ui.messages.empty()) << "the update says how it ended, once the slot runs";
}

TEST_F(FirmwareWindows, OnlyTheCloseBoxEndsATransferAndTheWaitRunsToItsEnd)
{
    ASSERT_EQ(silent.state(), QAbstractSocket::BoundState);
    // Esc is no way out of the transfer window; its close box aborts the
    // transfer, and nothing is reported afterwards (the watchdog is off). The
    // watchdog is long enough that only a hang reaches it before the Esc.
    frmTFTPProgress::SetTimesForTests(60000, 0);
    frmTFTPProgress& transfer = Transfer();
    bool sendingAfterEsc = false;
    bool closedAtOnce = false;
    ModalScript script;
    script.When(
        "the write request", [&] { return transfer.isVisible() && silent.hasPendingDatagrams(); },
        [&] {
            QTest::keyClick(&transfer, Qt::Key_Escape);
            sendingAfterEsc = transfer.isVisible() && transfer.tftp->busy();
            transfer.close();
            closedAtOnce = !transfer.isVisible();
        });
    transfer.ShowModal(nullptr);
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    EXPECT_TRUE(sendingAfterEsc);
    EXPECT_TRUE(closedAtOnce);
    EXPECT_FALSE(transfer.tftp->busy()) << "the transfer was aborted";
    EXPECT_FALSE(transfer.tmrTimeOut.isActive()) << "the watchdog was stopped with it";
    WaitUntil([] { return false; }, 800);
    EXPECT_FALSE(transfer.m_bSucceeded);
    EXPECT_TRUE(ui.messages.empty()) << "no box: neither the watchdog's nor a late event's";
    EXPECT_FALSE(ModalScript::Visible<frmProgress>());

    // The camera is restarting: neither Esc nor the close box cut the wait short.
    ui.messages.clear();
    frmProgress::SetTickForTests(1);
    auto* wait = windows().Get<frmProgress>(kProgressWindowName);
    wait->OpTime = 50000;
    bool openAfterward = false;
    ModalScript waiting;
    waiting.OnVisible<frmProgress>("the wait", [&](frmProgress& w) {
        QTest::keyClick(&w, Qt::Key_Escape);
        w.close();
        openAfterward = w.isVisible() && w.progressbar->value() < frmProgress::kMaximum;
    });
    wait->ShowModal(nullptr);
    ASSERT_TRUE(waiting.Complete()) << waiting.Failure().toStdString();
    EXPECT_TRUE(openAfterward);
    EXPECT_EQ(wait->progressbar->value(), frmProgress::kMaximum);
    EXPECT_TRUE(wait->m_bCameraBack);
    EXPECT_TRUE(ui.messages.empty()) << "the update says how it ended, once the slot runs";
}

}  // namespace
