// The program as it starts, against a simulated camera on loopback: the
// operator clicks an empty slot on the panel, the search window lists the
// camera, Add takes it into the slot, and its video shows in the slot's
// window.
#include "app/app_windows.h"
#include "app/startup.h"
#include "discovery/frm_add_cam.h"
#include "discovery/frm_browse.h"
#include "discovery/frm_login.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/globals.h"
#include "foundation/window_registry.h"
#include "panel/frm_controller.h"
#include "platform/image_server/camera_search.h"
#include "platform/image_server/video_surface.h"
#include "platform/skin/skin_form.h"
#include "support/camsim_process.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/modal_script.h"
#include "support/real_time_ui.h"
#include "support/skin_mouse.h"
#include "support/temp_program.h"
#include "views/frm_client.h"

#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Drives the started program end to end: the panel click opens the search window, a ModalScript
// answers each window as it appears, and only after Complete are the slot's settings and its
// client window checked.
TEST(ProgramSearch, AnEmptySlotIsFilledFromTheSearchAndItsVideoShows)
{
    // The camera serves on the protocol-0 port, on an address of its own.
    const QString address = OwnLoopbackNet() + QStringLiteral("9");
    TempProgramFolder folder;
    ProgramGlobalsScope globals;
    // The camera has an administrator account and no viewer user, and port 8481, which the slot
    // must keep unchanged after Add.
    const QString ini =
        folder.write(QStringLiteral("cams.ini"),
                     "[camera1]\naddress=" + address.toUtf8()
                         + "\nport=8481\nname=\"Porch\"\nmac=0.30.140.7.7.7\nuser=\npassword=\n"
                           "admin_id=admin\nadmin_password=admin\nfps=10\nsize=320x240\n");
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--config"), ini}, &error)) << error.toStdString();
    // Search broadcasts on loopback to the simulator's discovery port; listenMs of 700 bounds each
    // search round, so an answer that comes late leaves the list empty and the script clicks
    // Search again.
    DiscoverySettings search;
    search.targets = {QHostAddress(QStringLiteral("127.255.255.255"))};
    search.port = static_cast<quint16>(sim.discoveryPort);
    search.listenMs = 700;
    SetDiscoverySettings(search);

    // RealTimeUi collects every message the program would show; the list must be empty at the end,
    // so any message raised while adding fails the test.
    RealTimeUi ui;
    ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()));
    WindowRegistry& registry = windows();
    // Reset comes before RegisterProgramWindows so that no window from an earlier test in this
    // binary is reused; Main must return Running for the panel to exist.
    registry.Reset();
    RegisterProgramWindows();
    ASSERT_EQ(Main(), StartupResult::Running);
    auto* panel = registry.IfLoaded<frmController>(kPanelWindowName);
    ASSERT_NE(panel, nullptr);
    // The slot must start unassigned, because clicking an unassigned slot is what opens the search
    // window.
    ASSERT_FALSE(gCam[1].Assign);

    QStringList listed;
    ModalScript script(60000);
    script.When(
        "the search window listing the camera",
        [] {
            auto* b = ModalScript::Visible<frmBrowse>();
            // The step acts only once m_bFirst and m_bBusy are both clear, that is, after a search
            // has finished; earlier it would read a list still being filled.
            if (!b || b->m_bBusy || b->m_bFirst)
                return false;
            // A loaded machine can hold the camera's answer past the listening
            // time: a search that ended without it is run again, as an operator
            // would; the script's step time bounds the retries.
            if (b->ListViewSearch->topLevelItemCount() == 0) {
                ModalScript::Click(b->cmdSearch);
                return false;
            }
            // Two or more rows never satisfy the step, so a second camera answering keeps it
            // waiting until the script's time runs out.
            return b->ListViewSearch->topLevelItemCount() == 1;
        },
        [&] {
            frmBrowse& b = *ModalScript::Visible<frmBrowse>();
            const QTreeWidgetItem* row = b.ListViewSearch->topLevelItem(0);
            // The three columns are copied before Add, because after Add the search window is
            // expected to be gone.
            listed = QStringList{row->text(0), row->text(1), row->text(2)};
            ModalScript::Click(b.cmdAdd);
        });
    // The camera has an administrator: the operator logs in with it.
    script.OnVisible<frmLogin>("the log-in prompt", [](frmLogin& login) {
        ModalScript::Type(login.txtUserName, QStringLiteral("admin"));
        ModalScript::Type(login.txtPassword, QStringLiteral("admin"));
        ModalScript::Click(login.cmdOK);
    });
    SkinMouse mouse(panel->SkinForm1());
    mouse.click(QStringLiteral("Cam1"));  // an empty slot: the search window opens
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();

    // The third column shows the mac's decimal bytes in hex: 0.30.140.7.7.7 becomes 00 1E 8C 07 07
    // 07.
    EXPECT_EQ(listed,
              (QStringList{QStringLiteral("Porch"), address, QStringLiteral("00 1E 8C 07 07 07")}));
    EXPECT_FALSE(registry.IsLoaded(kBrowseWindowName));
    EXPECT_TRUE(gCam[1].Assign);
    EXPECT_TRUE(gCam[1].Enable);
    EXPECT_EQ(gCam[1].IPAddress, address);
    EXPECT_EQ(gCam[1].Port, 8481);
    EXPECT_EQ(gCam[1].Protocol, 0);
    EXPECT_EQ(gCam[1].ServerName, QStringLiteral("Porch"));
    EXPECT_EQ(gCam[1].MacAddress, QStringLiteral("0.30.140.7.7.7"));
    EXPECT_EQ(gCam[1].UserName, QStringLiteral("admin"));
    auto* window = registry.IfLoaded<frmClient>(ClientWindowName(1));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Three presented frames, not one, show that the video keeps flowing; 20 seconds bounds the
    // wait.
    EXPECT_TRUE(WaitUntil([&] { return window->Picture1()->framesPresented() >= 3; }, 20000));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text.toStdString();

    // Windows go first, then the instance lock; the discovery settings are reset so later tests do
    // not search this simulator's port.
    registry.Reset();
    ReleaseInstanceLock();
    ResetDiscoverySettings();
}

TEST(ProgramSearch, ACameraAddedByAddressShowsItsNameCleanInTheTitleAndTheLog)
{
    // An open camera whose identity carries line breaks, NUL, a clear-screen
    // sequence, a right-to-left override and an injected version.
    const QString address = OwnLoopbackNet() + QStringLiteral("11");
    TempProgramFolder folder;
    ProgramGlobalsScope globals;
    const QString ini =
        folder.write(QStringLiteral("cams.ini"),
                     "[camera1]\naddress=" + address.toUtf8()
                         + "\nport=0\nname=\"Porch\"\nmac=0.30.140.7.7.8\nuser=\npassword=\n"
                           "admin_id=\nadmin_password=\nfps=10\nsize=320x240\n");
    CamsimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--config"), ini}, &error)) << error.toStdString();
    // The identity is sent to camsim percent-encoded, so the control bytes reach the simulated
    // camera intact; the text after the firmware field's line break must not become part of
    // FWVersion.
    sim.Control(1, "identity?name=Porch%0D%0A2026-01-01%2000:00:00%20%20%2010.9.9.9%20%20%20"
                   "Forged%0D%0A%20%20%20%20Stop%00%1B%5B2J%E2%80%AEgpj.exe"
                   "&fw_version=1.0%0AInjected%3D1");
    // The same name with those characters removed and the spacing kept; it must match exactly in
    // the slot, the window title and every log heading.
    const QString clean =
        QStringLiteral("Porch2026-01-01 00:00:00   10.9.9.9   Forged    Stop[2Jgpj.exe");
    DiscoverySettings search;
    search.targets = {QHostAddress(QStringLiteral("127.255.255.255"))};
    search.port = static_cast<quint16>(sim.discoveryPort);
    search.listenMs = 700;
    SetDiscoverySettings(search);

    RealTimeUi ui;
    ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()));
    WindowRegistry& registry = windows();
    registry.Reset();
    RegisterProgramWindows();
    ASSERT_EQ(Main(), StartupResult::Running);
    auto* panel = registry.IfLoaded<frmController>(kPanelWindowName);
    ASSERT_NE(panel, nullptr);

    ModalScript script(60000);
    script.When(
        "the search window, idle",
        [] {
            auto* b = ModalScript::Visible<frmBrowse>();
            return b && !b->m_bBusy && !b->m_bFirst;
        },
        [] { ModalScript::Click(ModalScript::Visible<frmBrowse>()->cmdInputIP); });
    script.OnVisible<frmAddCam>("the add dialog", [&](frmAddCam& d) {
        // Typed as address:port, with the port taken from the simulator as it runs.
        ModalScript::Type(d.txtIPAddress,
                          address + QLatin1Char(':') + QString::number(sim.cams[0].port));
        ModalScript::Click(d.cmdAdd);
    });
    SkinMouse mouse(panel->SkinForm1());
    mouse.click(QStringLiteral("Cam1"));
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();

    ASSERT_TRUE(gCam[1].Assign);
    EXPECT_EQ(gCam[1].ServerName, clean);
    // The forged version text is not taken; the slot ends up with 0.00.
    EXPECT_EQ(gCam[1].FWVersion, QStringLiteral("0.00"));
    EXPECT_EQ(gCam[1].MacAddress, QStringLiteral("0.30.140.7.7.8"));
    auto* window = registry.IfLoaded<frmClient>(ClientWindowName(1));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), clean);
    auto* engine = registry.IfLoaded<frmMain>(kEngineWindowName);
    ASSERT_NE(engine, nullptr);
    // Waits until the engine's list for slot 1 holds four items, so the day's log has entries when
    // it is read.
    ASSERT_TRUE(WaitUntil([&] { return engine->List1(1).size() >= 4; }, 20000));

    // Every entry of the day's log is a heading with the clean name and one
    // indented line: nothing forged, no NUL, no escape sequence.
    QFile log(frmMain::LogFolder(1) + QLatin1Char('/') + frmMain::LogFileName(ui.Now().date()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QByteArray bytes = log.readAll();
    EXPECT_FALSE(bytes.contains('\0'));
    EXPECT_FALSE(bytes.contains('\x1b'));
    EXPECT_FALSE(bytes.contains("\xE2\x80\xAE"));
    // Splitting on LF with empty parts skipped, then dropping a trailing CR, makes LF and CRLF log
    // files compare the same.
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    ASSERT_GE(lines.size(), 4);
    // An odd count would mean a heading without its indented line, or an extra line that a line
    // break inside the name added.
    ASSERT_EQ(lines.size() % 2, 0) << bytes.toStdString();
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        EXPECT_TRUE(lines[i].startsWith(ui.Now().toString(QStringLiteral("yyyy-MM-dd"))))
            << lines[i].toStdString();
        // Each heading ends with the address, three spaces and the clean name; a break inside the
        // name would split the heading and shift every later pair.
        EXPECT_TRUE(lines[i].endsWith(address + QStringLiteral("   ") + clean))
            << lines[i].toStdString();
        EXPECT_TRUE(lines[i + 1].startsWith(QStringLiteral("    "))) << lines[i + 1].toStdString();
    }

    // Same cleanup order as the first test.
    registry.Reset();
    ReleaseInstanceLock();
    ResetDiscoverySettings();
}

}  // namespace
