// The program ended by a signal (SIGTERM, as the desktop's end or a service
// manager sends it) while it updates a camera's firmware or changes a
// camera's address, at each step the operator sees: it ends normally and
// soon, releases its lock, and main.ini holds what the operator expects: the
// slot enabled, so that it runs again at the next start, and the camera's
// address where the camera answers.
//
// The program runs as a process of its own: this test binary once more, in a
// part that starts the program as RunProgram does and clicks as the operator
// would. It tells the test on its output which step it has reached.
#include "app/app_windows.h"
#include "app/program_end.h"
#include "app/startup.h"
#include "discovery/frm_browse.h"
#include "discovery/frm_change_ip_address.h"
#include "discovery/frm_update_fw.h"
#include "discovery/frm_web.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/window_names.h"
#include "foundation/window_registry.h"
#include "panel/frm_controller.h"
#include "platform/image_server/camera_search.h"
#include "platform/tftp/tftp.h"
#include "platform/ui_services.h"
#include "platform/web_browser/embedded_browser.h"
#include "support/camsim_process.h"
#include "support/child_process.h"
#include "support/globals_scope.h"
#include "support/modal_script.h"
#include "support/program_globals.h"
#include "support/program_run.h"
#include "support/skin_mouse.h"
#include "support/temp_program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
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
constexpr const char* kAddressVariable = "CAM_SIGNAL_CHILD_NEW_ADDRESS";
constexpr const char* kWebVariable = "CAM_SIGNAL_CHILD_WEB";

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

// The desktop's own waits, each said as it begins ("delay <ms>").
class SayingUi : public QtUiServices {
public:
    SayingUi() { SetUiServices(this); }
    ~SayingUi() override { SetUiServices(nullptr); }
    Task<void> Delay(int ms) override
    {
        std::printf("STEP delay %d\n", ms);
        std::fflush(stdout);
        co_await QtUiServices::Delay(ms);
    }
};

// The child: the program, and an operator who opens the camera search of
// slot 1 from the panel and changes the address of the camera it holds.
TEST(MaintenanceSignal, ChildTheProgramChangingAnAddress)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    const QString typed = qEnvironmentVariable(kAddressVariable);
    if (folder.isEmpty() || typed.isEmpty())
        GTEST_SKIP() << "runs only inside ASignalDuringAnAddressChange";
    SetAppPath(folder);
    SetDataPath(folder);
    DiscoverySettings search;
    search.targets = {QHostAddress(QStringLiteral("127.255.255.255"))};
    search.port = static_cast<quint16>(qEnvironmentVariableIntValue(kSearchVariable));
    SetDiscoverySettings(search);
    SayingUi desktop;

    windows().Reset();
    RegisterProgramWindows();
    ProgramEndRequests endRequests(windows(), EndFailingStartup);
    ASSERT_EQ(Main(), StartupResult::Running);
    endRequests.Arm();
    auto* panel = windows().IfLoaded<frmController>(kPanelWindowName);
    ASSERT_NE(panel, nullptr);
    const QString oldAddress = gCam[1].IPAddress;

    SkinMouse mouse(panel->SkinForm1());
    bool changing = false;
    bool typedIn = false;
    bool said = false;
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        auto* browse = ModalScript::Visible<frmBrowse>();
        if (browse && !changing && !browse->m_bFirst && !browse->Busy()) {
            const auto rows = browse->ListViewSearch->findItems(oldAddress, Qt::MatchExactly, 1);
            if (rows.isEmpty()) {
                ModalScript::Click(browse->cmdSearch);  // not heard yet: once more
                return;
            }
            changing = true;
            browse->ListViewSearch->setCurrentItem(rows.front());
            QTimer::singleShot(0, browse,
                               [browse] { ModalScript::Click(browse->cmdChangeIPAddress); });
        }
        if (auto* dialog = ModalScript::Visible<frmChangeIPAddress>(); dialog && !typedIn) {
            typedIn = true;
            QTimer::singleShot(0, dialog, [dialog, typed] {
                ModalScript::Type(dialog->txtIPAddress, typed);
                ModalScript::Click(dialog->cmdOK);
            });
        }
        if (typedIn && !said && gCam[1].IPAddress == typed) {
            said = true;
            Say("searching");
        }
    });
    operatorHand.start(5);
    QTimer::singleShot(0, [&] {
        gCurCam = 1;
        mouse.click(QStringLiteral("Assign"));
    });
    const int code = QApplication::exec();
    operatorHand.stop();
    windows().Reset();
    ReleaseInstanceLock();
    EXPECT_EQ(code, 0);
}

// The child: the program, and an operator who opens the camera's web page
// of slot 1 from the panel, armed for motion, and says yes to the question.
TEST(MaintenanceSignal, ChildTheProgramShowingAWebPage)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    if (folder.isEmpty() || qEnvironmentVariableIsEmpty(kWebVariable))
        GTEST_SKIP() << "runs only inside ASignalWhileTheWebPageIsOpen";
    SetAppPath(folder);
    SetDataPath(folder);

    windows().Reset();
    RegisterProgramWindows();
    ProgramEndRequests endRequests(windows(), EndFailingStartup);
    ASSERT_EQ(Main(), StartupResult::Running);
    endRequests.Arm();
    auto* panel = windows().IfLoaded<frmController>(kPanelWindowName);
    ASSERT_NE(panel, nullptr);

    SkinMouse mouse(panel->SkinForm1());
    bool said = false;
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        if (auto* box = ModalScript::Visible<QMessageBox>()) {
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                QTimer::singleShot(0, ok, [ok] { ok->click(); });
        }
        if (!said && ModalScript::Visible<frmWeb>()) {
            said = true;
            Say("web");
        }
    });
    operatorHand.start(5);
    QTimer::singleShot(0, [&] {
        gCurCam = 1;
        mouse.click(QStringLiteral("CamConf"));
        mouse.click(QStringLiteral("Web"));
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

// Starts this binary once more for `part`, with the program folder and the
// other variables.
void StartChild(Child& child, const char* part, const std::map<const char*, QString>& variables)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto& [name, value] : variables)
        env.insert(QString::fromLatin1(name), value);
    child.process.setProcessEnvironment(env);
    child.process.setProcessChannelMode(QProcess::MergedChannels);
    child.process.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=MaintenanceSignal.") + QLatin1String(part)});
}

// Sends SIGTERM to the child and checks that the program ended as it
// should: normally, soon, its lock released.
void EndsSoonOnSigterm(Child& child, const TempProgramFolder& folder)
{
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
}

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
        StartChild(child, "ChildTheProgramUpdatingFirmware",
                   {{kFolderVariable, folder.path()},
                    {kFileVariable, firmware},
                    {kTftpVariable, QString::number(tftpPort)},
                    {kSearchVariable, QString::number(sim.discoveryPort)},
                    {kWaitVariable, QString::number(c.waitMs)}});
        ASSERT_TRUE(child.process.waitForStarted(10000));
        ASSERT_TRUE(child.Reaches(QString::fromLatin1(c.said), 90000))
            << child.output.toStdString();
        ASSERT_NO_FATAL_FAILURE(EndsSoonOnSigterm(child, folder));
        gCam[1] = CamInfo{};
        ASSERT_TRUE(LoadSettings());
        EXPECT_TRUE(gCam[1].Assign);
        EXPECT_TRUE(gCam[1].Enable) << "the slot runs again at the next start";
    }
}

// An address change, ended by the signal before the camera was told to take
// its new address (while it stores the settings) and after (while the search
// looks for it there): main.ini holds the address where the camera answers.
TEST(MaintenanceSignal, ASignalDuringAnAddressChange)
{
    if (!qEnvironmentVariableIsEmpty(kFolderVariable))
        GTEST_SKIP() << "the child runs only its own part";
    const QString typed = QStringLiteral("127.0.0.50");
    struct Case {
        const char* step;
        const char* said;
        bool moved;  // the camera was told to take the typed address
    };
    const Case cases[] = {
        {"the wait while the camera stores the settings", "delay 3000", false},
        {"the search for the camera at its new address", "searching", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        TempProgramFolder folder;
        CamsimProcess sim;
        const QString cams = folder.write(
            QStringLiteral("cams.ini"),
            "[camera1]\naddress=127.0.0.2\nport=0\nname=Porch\nuser=admin\npassword=admin\n"
            "mac=0.30.140.0.0.1\nadmin_id=\nadmin_password=\n");
        QString error;
        ASSERT_TRUE(sim.Start({QStringLiteral("--config"), cams}, &error)) << error.toStdString();
        ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()));
        ProgramGlobalsScope globals;
        CamInfo& cam = AssignSimCamera(1, sim.cams[0]);
        cam.MacAddress = QStringLiteral("0.30.140.0.0.1");
        const QString oldAddress = cam.IPAddress;
        ASSERT_TRUE(SaveSettings());

        Child child;
        StartChild(child, "ChildTheProgramChangingAnAddress",
                   {{kFolderVariable, folder.path()},
                    {kAddressVariable, typed},
                    {kSearchVariable, QString::number(sim.discoveryPort)}});
        ASSERT_TRUE(child.process.waitForStarted(10000));
        ASSERT_TRUE(child.Reaches(QString::fromLatin1(c.said), 90000))
            << child.output.toStdString();
        ASSERT_NO_FATAL_FAILURE(EndsSoonOnSigterm(child, folder));

        // The camera answers there (asked there), once it has moved if it
        // was told to.
        const QString answers = c.moved ? typed : oldAddress;
        sim.cams[0].address = answers;
        EXPECT_TRUE(WaitUntil(
            [&] { return sim.Control(1, "state").value(QStringLiteral("address")) == answers; },
            20000));
        gCam[1] = CamInfo{};
        ASSERT_TRUE(LoadSettings());
        EXPECT_TRUE(gCam[1].Assign);
        EXPECT_EQ(gCam[1].IPAddress, answers);
        EXPECT_TRUE(gCam[1].Enable) << "the slot runs again at the next start";
    }
}

// The web page open over a slot on schedule (its mode ended while the page
// is open) when the signal comes: the program ends normally and soon, and
// main.ini keeps the slot running and on schedule, as before the page (a
// schedule is the mode a start after a chosen end takes up again).
TEST(MaintenanceSignal, ASignalWhileTheWebPageIsOpen)
{
    if (!qEnvironmentVariableIsEmpty(kFolderVariable))
        GTEST_SKIP() << "the child runs only its own part";
    if (!EmbeddedBrowserAvailable())
        GTEST_SKIP() << "this build has no embedded browser";
    TempProgramFolder folder;
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--cameras"), QStringLiteral("1")}, &error))
        << error.toStdString();
    ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()));
    ProgramGlobalsScope globals;
    CamInfo& cam = AssignSimCamera(1, sim.cams[0]);
    cam.RecordMode = kRecordSchedule;
    ASSERT_TRUE(SaveSettings());

    Child child;
    StartChild(child, "ChildTheProgramShowingAWebPage",
               {{kFolderVariable, folder.path()}, {kWebVariable, QStringLiteral("1")}});
    ASSERT_TRUE(child.process.waitForStarted(10000));
    ASSERT_TRUE(child.Reaches(QStringLiteral("web"), 90000)) << child.output.toStdString();
    ASSERT_NO_FATAL_FAILURE(EndsSoonOnSigterm(child, folder));
    gCam[1] = CamInfo{};
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(gCam[1].Assign);
    EXPECT_TRUE(gCam[1].Enable) << "the slot runs again at the next start";
    EXPECT_EQ(gCam[1].RecordMode, kRecordSchedule) << "the page's pause is not saved as the mode";
}

}  // namespace
