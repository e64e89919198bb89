// The program ended by a signal (SIGTERM, as the desktop's end or a service
// manager sends it) while it updates a camera's firmware, at each step the
// operator sees: it ends normally and soon, releases its lock, and main.ini
// holds the slot as the operator had it, enabled, so that it runs again at
// the next start.
//
// The program runs as a process of its own: this test binary once more, in a
// part that starts the program as RunProgram does and clicks as the operator
// would. It tells the test on its output which step it has reached.
#include "app/app_windows.h"
#include "app/program_end.h"
#include "app/startup.h"
#include "discovery/frm_update_fw.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/window_names.h"
#include "foundation/window_registry.h"
#include "panel/frm_controller.h"
#include "platform/image_server/camera_search.h"
#include "platform/tftp/tftp.h"
#include "support/camsim_process.h"
#include "support/child_process.h"
#include "support/globals_scope.h"
#include "support/modal_script.h"
#include "support/program_globals.h"
#include "support/program_run.h"
#include "support/skin_mouse.h"
#include "support/temp_program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUdpSocket>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

// Set for the child: the program folder; the rest tells it where the camera's
// firmware server and search answer, and the restart wait's length.
constexpr const char* kFolderVariable = "CAM_SIGNAL_CHILD_FOLDER";
constexpr const char* kFileVariable = "CAM_SIGNAL_CHILD_FIRMWARE";
constexpr const char* kTftpVariable = "CAM_SIGNAL_CHILD_TFTP_PORT";
constexpr const char* kSearchVariable = "CAM_SIGNAL_CHILD_SEARCH_PORT";
constexpr const char* kWaitVariable = "CAM_SIGNAL_CHILD_WAIT_MS";

// What the child says it has reached, once each, on a line of its own.
void Say(const char* step)
{
    std::printf("STEP %s\n", step);
    std::fflush(stdout);
}

// The child: the program, and an operator who opens the firmware update of
// slot 1 from the panel and starts it with the given file.
TEST(MaintenanceSignal, ChildTheProgramUpdatingFirmware)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only inside ASignalAtAnyStepOfAFirmwareUpdate";
    SetAppPath(folder);
    SetDataPath(folder);
    TFTP::SetTftpPort(qEnvironmentVariableIntValue(kTftpVariable));
    DiscoverySettings search;
    search.targets = {QHostAddress(QStringLiteral("127.255.255.255"))};
    search.port = static_cast<quint16>(qEnvironmentVariableIntValue(kSearchVariable));
    SetDiscoverySettings(search);
    frmTFTPProgress::SetTimesForTests(0, qEnvironmentVariableIntValue(kWaitVariable));
    const QString firmware = qEnvironmentVariable(kFileVariable);

    // As RunProgram runs it.
    windows().Reset();
    RegisterProgramWindows();
    ProgramEndRequests endRequests(windows(), EndFailingStartup);
    ASSERT_EQ(Main(), StartupResult::Running);
    endRequests.Arm();
    auto* panel = windows().IfLoaded<frmController>(kPanelWindowName);
    ASSERT_NE(panel, nullptr);

    SkinMouse mouse(panel->SkinForm1());
    std::set<std::string> said;
    const auto sayOnce = [&](const char* step) {
        if (said.insert(step).second)
            Say(step);
    };
    bool started = false;
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        auto* update = ModalScript::Visible<frmUpdateFW>();
        if (update && !started) {
            started = true;
            // From a call of its own: this timer's next ticks must not wait
            // for the click's handler.
            QTimer::singleShot(0, update, [update, &firmware] {
                ModalScript::Type(update->txtFirmwareFileName, firmware);
                ModalScript::Click(update->cmdUpdateFirmware);
            });
        }
        if (auto* transfer = ModalScript::Visible<frmTFTPProgress>();
            transfer && transfer->tftp->busy())
            sayOnce("sending");
        if (ModalScript::Visible<frmProgress>())
            sayOnce("waiting");
        // A box the update left up once it has ended.
        if (started && !update && ModalScript::Visible<QMessageBox>())
            sayOnce("box");
    });
    operatorHand.start(5);
    QTimer::singleShot(0, [&] {
        gCurCam = 1;
        gCamCfgOpen = true;
        mouse.click(QStringLiteral("Update"));
    });
    const int code = QApplication::exec();
    operatorHand.stop();
    windows().Reset();
    ReleaseInstanceLock();
    EXPECT_EQ(code, 0);
}

// A child process ended at the end of the test, whatever happened.
struct Child {
    QProcess process;
    QString output;
    Child() { EndWithThisProcess(process); }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Reads the output until the child said `step`; false when it ended or
    // the bound (only a hang reaches it) passed first.
    bool Reaches(const QString& step, int boundMs)
    {
        const QString line = QStringLiteral("STEP ") + step + QLatin1Char('\n');
        QElapsedTimer clock;
        clock.start();
        while (!output.contains(line) && clock.elapsed() < boundMs) {
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(100);
            output += QString::fromLocal8Bit(process.readAllStandardOutput());
        }
        return output.contains(line);
    }
};

TEST(MaintenanceSignal, ASignalAtAnyStepOfAFirmwareUpdate)
{
    if (!qEnvironmentVariableIsEmpty(kFolderVariable))
        GTEST_SKIP() << "the child runs only its own part";
    const QByteArray image = "CAMFW/1 version=3.10\n" + QByteArray(70000, 'f');
    struct Case {
        const char* step;  // where the update is when the signal comes
        const char* said;  // what the program shows there
        QByteArray content;
        bool silentServer;  // the firmware server takes the request and never answers
        int rebootMs;       // how long the camera is away after taking an image
        int waitMs;         // the usual restart time
    };
    const Case cases[] = {
        {"sending", "sending", image, true, 300, 1000},
        {"the failure box", "box", QByteArray(5000, 'x'), false, 300, 1000},
        {"the restart wait", "waiting", image, false, 120000, 60000},
        {"the finished box", "box", image, false, 300, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        TempProgramFolder folder;
        CamsimProcess sim;
        const QString cams = folder.write(
            QStringLiteral("cams.ini"),
            "[camera1]\naddress=127.0.0.2\nport=0\nname=Porch\nuser=admin\npassword=admin\n"
            "mac=0.30.140.0.0.1\nadmin_id=\nadmin_password=\nfw_version=1.20\ntftp_port=0\n"
            "reboot_ms="
                + QByteArray::number(c.rebootMs) + "\n");
        QString error;
        ASSERT_TRUE(sim.Start({QStringLiteral("--config"), cams}, &error)) << error.toStdString();
        QUdpSocket silent;
        int tftpPort = sim.Control(1, "state").value(QStringLiteral("tftp_port")).toInt();
        if (c.silentServer) {
            ASSERT_TRUE(silent.bind(QHostAddress(sim.cams[0].address), 0));
            tftpPort = silent.localPort();
        }
        ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()));
        ProgramGlobalsScope globals;
        CamInfo& cam = AssignSimCamera(1, sim.cams[0]);
        cam.MacAddress = QStringLiteral("0.30.140.0.0.1");
        cam.FWVersion = QStringLiteral("1.20");
        ASSERT_TRUE(SaveSettings());
        const QString firmware = folder.write(QStringLiteral("firmware.bin"), c.content);

        Child child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QString::fromLatin1(kFolderVariable), folder.path());
        env.insert(QString::fromLatin1(kFileVariable), firmware);
        env.insert(QString::fromLatin1(kTftpVariable), QString::number(tftpPort));
        env.insert(QString::fromLatin1(kSearchVariable), QString::number(sim.discoveryPort));
        env.insert(QString::fromLatin1(kWaitVariable), QString::number(c.waitMs));
        child.process.setProcessEnvironment(env);
        child.process.setProcessChannelMode(QProcess::MergedChannels);
        child.process.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--gtest_filter=MaintenanceSignal."
                                            "ChildTheProgramUpdatingFirmware")});
        ASSERT_TRUE(child.process.waitForStarted(10000));
        ASSERT_TRUE(child.Reaches(QString::fromLatin1(c.said), 90000))
            << child.output.toStdString();

        QElapsedTimer ending;
        ending.start();
        ::kill(static_cast<pid_t>(child.process.processId()), SIGTERM);
        ASSERT_TRUE(child.process.waitForFinished(60000)) << "the program hung";
        const qint64 tookMs = ending.elapsed();
        child.output += QString::fromLocal8Bit(child.process.readAll());
        EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit) << child.output.toStdString();
        EXPECT_EQ(child.process.exitCode(), 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test")))
            << child.output.toStdString();
        EXPECT_LT(tookMs, 4500);
        EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral(".camclient.lock"))));
        gCam[1] = CamInfo{};
        ASSERT_TRUE(LoadSettings());
        EXPECT_TRUE(gCam[1].Assign);
        EXPECT_TRUE(gCam[1].Enable) << "the slot runs again at the next start";
    }
}

}  // namespace
