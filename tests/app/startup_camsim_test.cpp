// The start-up against protocol-3 cameras that accept a connection and never
// answer: the panel shows before any camera is asked anything, it is painted
// while the start-up waits for a camera, and the start-up goes on setting the
// slots up; once the cameras answer again every slot shows its pictures.
#include "app/app_windows.h"
#include "app/startup.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/globals.h"
#include "foundation/window_registry.h"
#include "panel/frm_controller.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/records.h"
#include "platform/image_server/video_surface.h"
#include "platform/ui_services.h"
#include "support/camsim_process.h"
#include "support/globals_scope.h"
#include "support/real_time_ui.h"
#include "support/temp_program.h"
#include "views/frm_client.h"

#include <QEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Bound of waits that only a hang reaches; a slot's set-up against a hanging
// camera takes two questions of 3 s.
constexpr int kBound = 30000;

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class StartupCamsim : public ::testing::Test {
protected:
    void TearDown() override
    {
        windows().Reset();
        ReleaseInstanceLock();
    }

    int Hung(int k) const
    {
        return RecordInt(sim.Control(k, "state"), QStringLiteral("hung_requests"), -1);
    }

    CamsimProcess sim;
    RealTimeUi ui;
    TempProgramFolder folder;
    ProgramGlobalsScope globals;
};

TEST_F(StartupCamsim, FourProtocolThreeCamerasThatNeverAnswerKeepNoPanelOffTheScreen)
{
    constexpr int kCams = 4;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--cameras"), QString::number(kCams),
                           QStringLiteral("--protocol"), QStringLiteral("3")},
                          &error))
        << error.toStdString();
    QByteArray ini = "[General]\n";
    for (int k = 1; k <= kCams; ++k) {
        sim.Control(k, "hang?on=1");
        ini += QStringLiteral("[Cam%1]\nEnable=True\nAssign=True\nUserName=admin\n"
                              "Password=admin\nIPAddress=%2\nPort=%3\nProtocol=%4\n"
                              "ServerName=Sim %1\n")
                   .arg(k)
                   .arg(sim.cams[static_cast<size_t>(k - 1)].address)
                   .arg(sim.cams[static_cast<size_t>(k - 1)].port)
                   .arg(kProtocolViewer)
                   .toUtf8();
    }
    ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()));
    folder.write(QStringLiteral("main.ini"), ini);
    windows().Reset();
    RegisterProgramWindows();

    ASSERT_EQ(Main(), StartupResult::Running);
    auto* panel = windows().IfLoaded<frmController>(kPanelWindowName);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    auto* engine = windows().IfLoaded<frmMain>(kEngineWindowName);
    ASSERT_NE(engine, nullptr);
    // The panel waited for no camera: none has been asked anything yet.
    for (int k = 1; k <= kCams; ++k)
        EXPECT_EQ(Hung(k), 0) << "camera " << k;
    EXPECT_FALSE(engine->SetUpDone());

    // The start-up goes on: it asks the first camera, and the panel is painted
    // while it waits for the answer.
    PaintCounter counter(panel);
    QTimer repaint;  // what a changing panel asks for
    QObject::connect(&repaint, &QTimer::timeout, panel, [panel] { panel->update(); });
    repaint.start(20);
    ASSERT_TRUE(WaitUntil([&] { return Hung(1) >= 1; }, kBound)) << "the set-up asked nothing";
    counter.paints = 0;  // from here on the question waits for its answer
    ASSERT_TRUE(WaitUntil([&] { return counter.paints >= 1; }, kBound))
        << "the panel stood still while a camera was asked";
    EXPECT_FALSE(engine->SetUpDone());
    repaint.stop();

    // The cameras answer again: every slot is set up, and those whose
    // questions came after that show their pictures (slot 1's first question
    // went unanswered: it has no stream port).
    for (int k = 1; k <= kCams; ++k)
        sim.Control(k, "hang?on=0");
    ASSERT_TRUE(WaitUntil([&] { return engine->SetUpDone(); }, 4 * kBound));
    EXPECT_TRUE(engine->tmrSchedule.isActive());
    for (int n = 2; n <= kCams; ++n) {
        SCOPED_TRACE(n);
        auto* window = windows().IfLoaded<frmClient>(ClientWindowName(n));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return window->Picture1()->framesPainted() >= 1; }, kBound));
    }
}

}  // namespace
