#include "app/startup.h"

#include "app/app_windows.h"
#include "app/instance_door.h"
#include "app/program_end.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/resources.h"
#include "foundation/settings.h"
#include "foundation/window_names.h"
#include "foundation/window_registry.h"
#include "platform/log.h"
#include "platform/ui_services.h"
#include "platform/web_browser/embedded_browser.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLockFile>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

std::unique_ptr<QLockFile> gInstanceLock;
// The system asked the program to end during the start-up.
bool gEndAsked = false;
// A start-up failure's message box is open.
bool gFailureBoxOpen = false;

// The lock of the last run on this data folder was still there when this one
// took it: that run did not end through the program's own end.
bool gLockLeftBehind = false;

bool AcquireInstanceLock()
{
    // A run that ends through the program's own end (its last window closed,
    // a signal, the end of the session, a failed start-up) removes its lock;
    // one that was killed, crashed or lost its power leaves it behind.
    qint64 pid = 0;
    QString host, app;
    const bool leftBehind = QLockFile(InstanceLockPath()).getLockInfo(&pid, &host, &app);
    auto lock = std::make_unique<QLockFile>(InstanceLockPath());
    // Held for the whole run; only a lock whose process is gone counts as stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    gLockLeftBehind = leftBehind;
    gInstanceLock = std::move(lock);
    // A second start finds this run here (without the door it only hears
    // that the program runs).
    OpenInstanceDoor();
    return true;
}

// How long a second start waits for the running program's answer: far more
// than a busy program needs to get to its event loop.
constexpr int kKnockTimeoutMs = 10000;

// A second start: the running program shows its panel; this one says so.
void KnockOnRunningProgram()
{
    const QString folder = QDir::toNativeSeparators(DataPath());
    QString text;
    switch (KnockOnInstanceDoor(kKnockTimeoutMs)) {
    case KnockAnswer::PanelShown:
        text = QStringLiteral("the program already runs on %1; its control panel was brought to "
                              "the front.")
                   .arg(folder);
        break;
    case KnockAnswer::Ending:
        text = QStringLiteral("the program that runs on %1 is ending; start it again once it "
                              "has ended.")
                   .arg(folder);
        break;
    case KnockAnswer::NoAnswer:
        text = QStringLiteral("the program already runs on %1 (%2) but did not answer; it was "
                              "not started twice.")
                   .arg(folder, QDir::toNativeSeparators(InstanceLockPath()));
        break;
    }
    std::fprintf(stderr, "camclient: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString notExist(const QString& relative)
{
    return ResourceDisplayPath(relative) + QStringLiteral(" is not exist !!");
}

QString langFile(const QString& suffix)
{
    return kLangFolder + QLatin1Char('/') + LangFileName(suffix);
}

StartupResult fail(const QString& text)
{
    // Also for whoever started the program from a terminal or a script.
    std::fprintf(stderr, "camclient: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!gEndAsked) {
        gFailureBoxOpen = true;
        ui().MsgBox(text, MsgButtons::OK, MsgIcon::None, kBuiltInTitle);
        gFailureBoxOpen = false;
    }
    ReleaseInstanceLock();
    return StartupResult::Failed;
}

}  // namespace

void EndFailingStartup()
{
    gEndAsked = true;
    if (!gFailureBoxOpen)
        return;
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        box->reject();
}

QString InstanceLockPath() { return DataPath() + QStringLiteral("/.camclient.lock"); }

void ReleaseInstanceLock()
{
    CloseInstanceDoor();
    gInstanceLock.reset();
}

StartupResult Main()
{
    if (!AcquireInstanceLock())
        return StartupResult::AlreadyRunning;

    InitGlobalVariable();
    // Read before main.ini: it decides which recording modes come back.
    gUnexpectedEnd = gLockLeftBehind;
    if (gUnexpectedEnd) {
        std::fprintf(stderr,
                     "camclient: the last run on %s did not end properly; the recording "
                     "modes it saved are resumed.\n",
                     QDir::toNativeSeparators(DataPath()).toLocal8Bit().constData());
        std::fflush(stderr);
    }
    if (QString why; !LoadLanguageIni(&why))
        return fail(why.isEmpty() ? notExist(kLangFolder + QLatin1Char('/') + kLanguageIniName)
                                  : why);
    if (!LoadLang2Ini())
        return fail(notExist(langFile(QStringLiteral("_2.ini"))));
    if (!LoadLang3Ini())
        return fail(notExist(langFile(QStringLiteral("_3.ini"))));
    if (!LoadCfgPageIni())
        return fail(notExist(QStringLiteral("cfgpage.ini")));  // spelt so, whatever the file's case
    if (QString why; !LoadSettings(&why))
        return fail(why);
    if (!LoadLang1Ini())
        return fail(notExist(langFile(QStringLiteral("_1.ini"))));

    gCurCam = 1;
    try {
        if (!windows().Get(kEngineWindowName))
            return fail(QStringLiteral("The camera engine could not be started."));
        auto* panel = windows().Get<QWidget>(kPanelWindowName);
        if (!panel)
            return fail(QStringLiteral("The control panel could not be opened."));
        panel->show();
    } catch (const std::exception& e) {
        LogCaught(lcApp(), "Main, starting the engine and the panel");
        return fail(QStringLiteral("Start-up failed: ") + QString::fromLocal8Bit(e.what()));
    }
    return StartupResult::Running;
}

int RunProgram(int argc, char** argv)
{
    PrepareEmbeddedBrowser();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("camclient"));
    QGuiApplication::setQuitOnLastWindowClosed(false);  // the window registry ends the run
    RegisterProgramWindows();
    // Installed before the start-up, so that a request to end meanwhile is
    // kept for when the program runs rather than killing it half way.
    ProgramEndRequests endRequests(windows(), EndFailingStartup);

    int code = 0;
    switch (Main()) {
    case StartupResult::AlreadyRunning:
        KnockOnRunningProgram();
        code = kAlreadyRunningExitCode;
        break;
    case StartupResult::Failed:
        code = 1;
        break;
    case StartupResult::Running:
        endRequests.Arm();
        code = QApplication::exec();
        break;
    }
    windows().Reset();
    ReleaseInstanceLock();
    return code;
}
