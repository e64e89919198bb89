#include "platform/web_browser/embedded_browser.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

// One QApplication for the whole run; widgets need it, and the offscreen
// platform keeps the tests headless.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A camera search started by any test, or by a program a test starts,
    // stays on this machine.
    qputenv("CAM_DISCOVERY_TARGETS", "127.255.255.255");
    // The per-user data folder of this run, and of every program it starts,
    // is a temporary one: no test writes into the user's own.
    QTemporaryDir userData;
    if (!userData.isValid())
        return 2;
    qputenv("XDG_DATA_HOME", QFile::encodeName(userData.path()));
    // No test meets the machine's own sound server: sound plays only on the
    // servers the sound tests start (support/pulse_daemon.h).
    qputenv("PULSE_SERVER", "unix:/nonexistent/camtests-no-sound-server");
    // The tests are not in the program's folder: the web-page module is named.
    SetEmbeddedBrowserModule(QStringLiteral(CAM_WEB_MODULE_PATH));
    PrepareEmbeddedBrowser();
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
