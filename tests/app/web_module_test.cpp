// The web-page module: the program starts and shows its cameras without
// mapping Qt WebEngine, the first browser brings the module and Qt WebEngine
// in, and without a module that loads the program runs on with Web greyed and
// its tip, the reason said when a module that is there does not load.
#include "foundation/globals.h"
#include "foundation/window_names.h"
#include "foundation/window_registry.h"
#include "panel/frm_controller.h"
#include "platform/image_server/records.h"
#include "platform/skin/skin_form.h"
#include "platform/web_browser/embedded_browser.h"
#include "support/camsim_process.h"
#include "support/globals_scope.h"
#include "support/program_run.h"
#include "support/qt_printers.h"
#include "support/real_time_ui.h"
#include "support/skin_mouse.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The lines of a process's memory map that name a file containing `part`.
QStringList Mapped(const QString& pid, const QString& part)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains(part.toUtf8()))
            found << QString::fromUtf8(line);
    return found;
}

const QString kWebEngine = QStringLiteral("libQt6WebEngine");
const QString kModule = QStringLiteral("camwebpage");

// The program looks for its module at another file for one test.
class ModuleFile {
public:
    explicit ModuleFile(const QString& file) { SetEmbeddedBrowserModule(file); }
    ~ModuleFile() { SetEmbeddedBrowserModule(QStringLiteral(CAM_WEB_MODULE_PATH)); }
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;
};

TEST(WebModule, TheProgramShowsItsCamerasWithoutMappingQtWebEngine)
{
    if (!QFileInfo::exists(QStringLiteral(CAM_WEB_MODULE_PATH)))
        GTEST_SKIP() << "this build has no web-page module";
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({}, &error)) << error.toStdString();
    TempProgramFolder folder;
    QString program;
    ASSERT_NO_FATAL_FAILURE(InstallProgram(folder, program));
    ASSERT_TRUE(PlaceBuiltFile(folder, QStringLiteral(CAM_WEB_MODULE_PATH)));
    folder.write(QStringLiteral("main.ini"),
                 QStringLiteral("[Cam1]\nEnable=True\nAssign=True\nUserName=admin\n"
                                "Password=admin\nIPAddress=%1\nPort=%2\nServerName=Gate\n")
                     .arg(sim.cams[0].address)
                     .arg(sim.cams[0].port)
                     .toUtf8());

    QProcess child;
    StartProgramProcess(child, program);
    ASSERT_TRUE(child.waitForStarted(10000));
    // Running once the camera has sent it pictures.
    ASSERT_TRUE(WaitUntil(
        [&] { return RecordInt(sim.Control(1, "state"), QStringLiteral("frames_sent"), 0) > 20; },
        30000));
    const QString pid = QString::number(child.processId());
    EXPECT_FALSE(Mapped(pid, QStringLiteral("libQt6Widgets")).isEmpty()) << "the map is read";
    EXPECT_EQ(Mapped(pid, kWebEngine), QStringList{});
    EXPECT_EQ(Mapped(pid, kModule), QStringList{});
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(WebModule, TheFirstBrowserMapsTheModuleAndQtWebEngine)
{
    if (!EmbeddedBrowserAvailable())
        GTEST_SKIP() << "this build has no web-page module";
    const QString self = QStringLiteral("self");
    // Nothing but the module brings Qt WebEngine into the tests (an earlier
    // test in this process may have loaded it already).
    EXPECT_EQ(Mapped(self, kWebEngine).isEmpty(), Mapped(self, kModule).isEmpty());
    const std::unique_ptr<EmbeddedBrowser> browser = CreateEmbeddedBrowser(nullptr);
    ASSERT_NE(browser, nullptr) << EmbeddedBrowserError().toStdString();
    EXPECT_FALSE(Mapped(self, QStringLiteral(CAM_WEB_MODULE_PATH)).isEmpty());
    EXPECT_FALSE(Mapped(self, QStringLiteral("libQt6WebEngineCore")).isEmpty());
    EXPECT_TRUE(EmbeddedBrowserError().isEmpty());
}

TEST(WebModule, OnlyAProgramWithTheModuleAsksForSharedGraphicsContexts)
{
    // They cost a graphics driver in memory from the start.
    const bool before = QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts);
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "with the module" : "without it");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
        TempProgramFolder folder;
        ModuleFile module(there ? folder.write(QStringLiteral("camwebpage.so"), "not loaded")
                                : folder.file(QStringLiteral("camwebpage.so")));
        PrepareEmbeddedBrowser();
        EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts), there);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, before);
}

TEST(WebModule, WithoutAModuleThatLoadsTheProgramRunsAndWebIsGreyedWithItsTip)
{
    // A library that is not the module: one every run of the tests maps.
    const QStringList core = Mapped(QStringLiteral("self"), QStringLiteral("/libQt6Core.so"));
    ASSERT_FALSE(core.isEmpty());
    const QString otherLibrary = core.front().mid(core.front().indexOf(QLatin1Char('/')));
    struct Case {
        const char* name;
        QString file;       // empty: a file that is no library
        bool thereAtStart;  // Web is offered until it is tried
    };
    const Case cases[] = {
        {"no module", QStringLiteral("/nonexistent/camwebpage.so"), false},
        {"a file that is no library", {}, true},
        {"a library without the entry point", otherLibrary, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealTimeUi ui;
        TempProgramFolder folder;
        ProgramGlobalsScope globals;
        const QString file = c.file.isEmpty()
                                 ? folder.write(QStringLiteral("camwebpage.so"), "not a library")
                                 : c.file;
        ModuleFile module(file);
        auto* panel = StartProgram(folder, QStringLiteral("[Cam1]\nEnable=False\nAssign=True\n"
                                                          "IPAddress=127.0.0.1\nPort=8481\n"));
        ASSERT_NE(panel, nullptr) << "the program runs";
        WindowRegistry& registry = windows();
        SkinMouse mouse(panel->SkinForm1());
        SkinElement& web = panel->SkinForm1()->GetElement(QStringLiteral("Web"));
        mouse.click(QStringLiteral("CamConf"));
        ASSERT_TRUE(gCamCfgOpen) << "the set-up group opens";
        EXPECT_EQ(panel->CommandAvailable(QStringLiteral("Web")), c.thereAtStart);

        mouse.click(QStringLiteral("Web"));
        if (c.thereAtStart) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, QStringLiteral("The camera's web page cannot be shown: ")
                                               + EmbeddedBrowserError());
            EXPECT_TRUE(EmbeddedBrowserError().contains(file))
                << EmbeddedBrowserError().toStdString();
            EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
        } else {
            EXPECT_TRUE(ui.messages.empty());
        }
        EXPECT_FALSE(panel->CommandAvailable(QStringLiteral("Web")));
        EXPECT_FALSE(panel->NotAvailableText().isEmpty());
        EXPECT_EQ(web.toolTip(), panel->NotAvailableText());
        EXPECT_EQ(web.styleFlags(), frmController::kStyleOff);
        // Greyed, it does nothing more; the program runs on.
        mouse.click(QStringLiteral("Web"));
        EXPECT_EQ(ui.messages.size(), c.thereAtStart ? 1u : 0u);
        EXPECT_FALSE(registry.IsLoaded(kWebWindowName));
        EXPECT_TRUE(registry.IsLoaded(kPanelWindowName));
        EXPECT_TRUE(registry.IsLoaded(kEngineWindowName));
        EXPECT_FALSE(registry.ProgramEndRequested());

        registry.Reset();
        ReleaseInstanceLock();
    }
}

}  // namespace
