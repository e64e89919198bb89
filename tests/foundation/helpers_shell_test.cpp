// Window pinning, opening files and restarting a camera stream.
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/window_registry.h"
#include "platform/procedures.h"
#include "support/fake_image_server.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/qt_printers.h"
#include "support/task_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Sets the title and the three language texts, then makes a real file whose name contains a blank,
// so the tests can tell an existing file from a missing one.
class HelpersShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        gAppTitle = QStringLiteral("Title");
        // Indexed by Case::message below: 0 no program is associated, 1 the start failed, 2 the
        // file does not exist.
        gLangMainMsg = {QStringLiteral("no program"), QStringLiteral("start failed"),
                        QStringLiteral("no such file")};
        ASSERT_TRUE(dir.isValid());
        existing = dir.filePath(QStringLiteral("clip one.AVI"));
        QFile f(existing);
        // ASSERT inside SetUp stops the test before any case runs when the temporary file cannot
        // be written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }

    FakeUi fake;
    QTemporaryDir dir;
    ProgramGlobalsScope globals;
    QString existing;
};

}  // namespace

TEST_F(HelpersShell, OpenWithAssociatedAppReportsEachFailureWithItsOwnText)
{
    // The inputs of one row are the file's existence, the associated program and whether starting
    // it works; the outputs are the box shown and whether a start was attempted.
    struct Case {
        const char* name;
        bool fileExists;
        QString program;
        bool startWorks;
        // An index into gLangMainMsg, or -1 when no box is expected.
        int message;  // -1: none
        MsgIcon icon;
        bool started;
    };
    // A missing file is reported with no icon and no lookup. No association, and a start that
    // fails after being attempted, are both Critical.
    const std::vector<Case> cases = {
        {"missing file", false, QStringLiteral("/usr/bin/player"), true, 2, MsgIcon::None, false},
        {"no association", true, QString(), true, 0, MsgIcon::Critical, false},
        {"start failed", true, QStringLiteral("/usr/bin/player"), false, 1, MsgIcon::Critical,
         true},
        {"opened", true, QStringLiteral("/usr/bin/player"), true, -1, MsgIcon::None, true},
    };
    // The fake is shared by all rows, so its records and settings are reset before each one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.messages.clear();
        fake.started.clear();
        fake.associationLookups.clear();
        fake.associatedProgram = c.program;
        fake.startProgramResult = c.startWorks;
        const QString path = c.fileExists ? existing : dir.filePath(QStringLiteral("gone.AVI"));

        OpenWithAssociatedApp(path);

        if (c.message < 0) {
            EXPECT_TRUE(fake.messages.empty());
        } else {
            ASSERT_EQ(fake.messages.size(), 1u);
            // The missing file, or the file no program takes, is named on a
            // second line; a failed start has its own text.
            const bool named = c.message != 1;
            EXPECT_EQ(
                fake.messages[0].text,
                gLangMainMsg[static_cast<size_t>(c.message)]
                    + (named ? QLatin1Char('\n') + QFileInfo(path).absoluteFilePath() : QString()));
            EXPECT_EQ(fake.messages[0].icon, c.icon);
            EXPECT_EQ(fake.messages[0].buttons, MsgButtons::OK);
            EXPECT_EQ(fake.messages[0].title, gAppTitle);
        }
        // The association is looked up only for a file that exists, so the missing-file check
        // comes first.
        EXPECT_EQ(fake.associationLookups.size(), c.fileExists ? 1u : 0u);
        if (c.started) {
            ASSERT_EQ(fake.started.size(), 1u);
            EXPECT_EQ(fake.started[0].first, c.program);
            // The file goes to the program as a single argument, blank and all.
            EXPECT_EQ(fake.started[0].second, QStringList{existing});
        } else {
            EXPECT_TRUE(fake.started.empty());
        }
    }
}

// RunPlayer starts gPlayerPath directly and never consults the association.
TEST_F(HelpersShell, RunPlayerStartsTheConfiguredPlayerWithTheFile)
{
    gPlayerPath = QStringLiteral("/opt/player/bin/play");
    RunPlayer(existing);
    ASSERT_EQ(fake.started.size(), 1u);
    EXPECT_EQ(fake.started[0].first, gPlayerPath);
    EXPECT_EQ(fake.started[0].second, QStringList{existing});  // blanks need no quoting
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_TRUE(fake.associationLookups.empty());

    fake.started.clear();
    // Unlike OpenWithAssociatedApp, RunPlayer's missing-file box does not name the path.
    RunPlayer(dir.filePath(QStringLiteral("gone.AVI")));
    EXPECT_TRUE(fake.started.empty());
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("no such file"));
    EXPECT_EQ(fake.messages[0].icon, MsgIcon::None);

    fake.messages.clear();
    fake.startProgramResult = false;
    RunPlayer(existing);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("start failed"));
    EXPECT_EQ(fake.messages[0].icon, MsgIcon::Critical);

    // No player configured: the start fails the same way, nothing is run.
    fake.messages.clear();
    fake.started.clear();
    fake.startProgramResult = true;
    // An empty player path ends in the start-failed box without anything being started, even
    // though startProgramResult is true.
    gPlayerPath.clear();
    RunPlayer(existing);
    EXPECT_TRUE(fake.started.empty());
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("start failed"));
}

// Both a folder and an empty path fail the file check. Only OpenWithAssociatedApp adds the path to
// its text.
TEST_F(HelpersShell, OpeningAFolderCountsAsAMissingFile)
{
    fake.associatedProgram = QStringLiteral("/usr/bin/player");
    OpenWithAssociatedApp(dir.path());
    RunPlayer(QString());
    ASSERT_EQ(fake.messages.size(), 2u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("no such file\n") + dir.path());
    EXPECT_EQ(fake.messages[1].text, QStringLiteral("no such file"));
    EXPECT_TRUE(fake.started.empty());
}

namespace {

using D = ImageServer::Dispid;

// A camera whose stream runs and that answers "running" for the given number
// of polls after it was told to stop (-1: it never stops).
std::unique_ptr<FakeImageServer> runningCamera(int stopLatencyPolls)
{
    // stopLatencyPolls is how many IsRunning polls after Stop still answer "running"; -1 means
    // they always do.
    auto cam = std::make_unique<FakeImageServer>();
    cam->stopLatencyPolls = stopLatencyPolls;
    cam->running = true;
    return cam;
}

}  // namespace

// Slot 3 with a running stream. A restart happens only for an enabled slot with protocol 0: Stop,
// then IsRunning polls with a 200 ms wait each until the stream reports stopped, then Start.
TEST_F(HelpersShell, RestartCamStopsWaitsAndStartsOnlyEnabledProtocolZeroSlots)
{
    struct Case {
        const char* name;
        int protocol;
        bool enable;
        bool panelOpen;
        // How many polls after Stop still report "running". For example, 2 gives three IsRunning
        // calls and three 200 ms waits before Start.
        int runningPolls;
        std::vector<D> calls;
        std::vector<int> waits;
        // Whether LED 9 is expected to be switched on; this follows gWinOpen[0] whenever the slot
        // acts.
        bool led;
    };
    const std::vector<Case> cases = {
        {"stops at once", 0, true, true, 0, {D::Stop, D::IsRunning, D::Start}, {200}, true},
        {"stops after two polls",
         0,
         true,
         true,
         2,
         {D::Stop, D::IsRunning, D::IsRunning, D::IsRunning, D::Start},
         {200, 200, 200},
         true},
        {"panel closed", 0, true, false, 0, {D::Stop, D::IsRunning, D::Start}, {200}, false},
        {"disabled slot", 0, false, true, 0, {}, {}, false},
        {"viewer camera", 3, true, true, 0, {}, {}, false},
        {"protocol 4", 4, true, true, 0, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitGlobalVariable();
        gStreamRestarted = {};
        auto stream = runningCamera(c.runningPolls);
        std::vector<int> requestedSlots;
        std::vector<std::pair<int, bool>> leds;
        // The first link returns the stream for the slot asked for and records that slot; the
        // second records each LED change.
        SetRestartCamLinks({[&](int cam) {
                                requestedSlots.push_back(cam);
                                return stream.get();
                            },
                            [&](int led, bool on) { leds.emplace_back(led, on); }});
        fake.waits.clear();
        // gCam is indexed by slot number, and gStreamRestarted by slot minus one, so slot 3 shows
        // up as gStreamRestarted[2].
        gCam[3].Protocol = c.protocol;
        gCam[3].Enable = c.enable;
        gWinOpen[0] = c.panelOpen;

        // The restart runs to its end here through Ended. The cancellation test further down
        // starts it under Procedures instead.
        Ended(RestartCam(3));

        // Sequence(true) lists the IsRunning polls along with Stop and Start; plain Sequence()
        // leaves the polls out, as the next test shows.
        EXPECT_EQ(stream->Sequence(true), c.calls);
        EXPECT_TRUE(stream->running);  // running again, or never touched
        EXPECT_EQ(fake.waits, c.waits);
        const bool acted = !c.calls.empty();
        if (acted) {
            // Asked again after each poll: the engine may have gone meanwhile.
            ASSERT_FALSE(requestedSlots.empty());
            EXPECT_EQ(std::count(requestedSlots.begin(), requestedSlots.end(), 3),
                      static_cast<std::ptrdiff_t>(requestedSlots.size()));
        }
        EXPECT_EQ(gStreamRestarted[2], acted);
        EXPECT_FALSE(gStreamRestarted[0] || gStreamRestarted[1] || gStreamRestarted[3]);
        if (c.led)
            EXPECT_EQ(leds, (std::vector<std::pair<int, bool>>{{9, true}}));
        else
            EXPECT_TRUE(leds.empty());
    }
    // Clears the links so tests that follow run with none installed.
    SetRestartCamLinks({});
}

// A stream that keeps answering "running" is polled kRestartMaxPolls times, each after a
// kRestartPollMs wait, and is then started all the same.
TEST_F(HelpersShell, RestartCamGivesUpWaitingForACameraThatNeverStops)
{
    auto stream = runningCamera(-1);
    // The LED link is left empty, so gWinOpen[0] being true turns nothing on.
    SetRestartCamLinks({[&](int) { return stream.get(); }, {}});
    gCam[1].Protocol = 0;
    gCam[1].Enable = true;
    gStreamRestarted = {};
    gWinOpen[0] = true;  // no LED link installed: nothing to light

    Ended(RestartCam(1));

    EXPECT_EQ(fake.waits.size(), static_cast<size_t>(kRestartMaxPolls));
    EXPECT_EQ(fake.waits.front(), kRestartPollMs);
    const auto calls = stream->Sequence();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.front(), D::Stop);
    EXPECT_EQ(calls.back(), D::Start);  // started anyway
    EXPECT_EQ(stream->Count(D::IsRunning), kRestartMaxPolls);
    // Slot 1 maps to gStreamRestarted[0].
    EXPECT_TRUE(gStreamRestarted[0]);
    SetRestartCamLinks({});
}

TEST_F(HelpersShell, RestartCamRejectsSlotsOutsideOneToFour)
{
    auto stream = runningCamera(0);
    SetRestartCamLinks({[&](int) { return stream.get(); }, {}});
    for (int n = 1; n <= 4; ++n)
        gCam[n].Enable = true;
    // The range check throws from the RestartCam call itself, before the stream is touched.
    EXPECT_THROW(RestartCam(0), std::out_of_range);
    EXPECT_THROW(RestartCam(5), std::out_of_range);
    EXPECT_TRUE(stream->calls.empty());
    SetRestartCamLinks({});
}

// The restart's owner goes (its window closed) while the stream is stopped:
// the stream is started again, unless the program ends. A slot that is gone
// by then is not started either.
TEST_F(HelpersShell, ARestartCancelledWhileTheStreamIsStoppedStartsItAgainUnlessTheProgramEnds)
{
    // Real waits keep the restart suspended in its polling, so the owner can be destroyed while
    // the stream is stopped.
    QtUiServices desktop;  // its waits really wait: the restart is still polling
    SetUiServices(&desktop);
    struct Case {
        const char* name;
        bool programEnds;
        bool slotStopped;
        bool startedAgain;
    };
    const Case cases[] = {
        {"window closed", false, false, true},
        {"program ends", true, false, false},
        {"slot stopped meanwhile", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = runningCamera(0);
        SetRestartCamLinks({[&](int) { return stream.get(); }, {}});
        gCam[1].Protocol = 0;
        gCam[1].Enable = true;
        gStreamRestarted = {};
        {
            Procedures owner;
            // One running procedure, one Stop sent and the stream not running: the restart is
            // suspended between its stop and its start.
            owner.Start(RestartCam(1));
            ASSERT_EQ(owner.Running(), 1);
            EXPECT_EQ(stream->Count(D::Stop), 1);
            EXPECT_FALSE(stream->running);
            if (c.programEnds)
                windows().RequestProgramEnd();
            // Disabling the slot stands for a slot that was stopped while the restart waited.
            gCam[1].Enable = !c.slotStopped;
        }
        // The owner's scope has closed by now. The stream is started again only in the "window
        // closed" row.
        EXPECT_EQ(stream->Count(D::Start), c.startedAgain ? 1 : 0);
        EXPECT_EQ(stream->running, c.startedAgain);
        EXPECT_EQ(gStreamRestarted[0], c.startedAgain);
        windows().Reset();  // forgets the end asked for before it is carried out
    }
    SetRestartCamLinks({});
    // Restores the fake UI for the tests that follow.
    SetUiServices(&fake);
}

// SetTopMost changes only the stay-on-top flag: a shown window stays shown, a hidden one is not
// shown by pinning, and a null window is ignored.
TEST(SetTopMost, PinsAndUnpinsWithoutChangingVisibility)
{
    QWidget shown;
    shown.show();
    SetTopMost(&shown, true);
    EXPECT_TRUE(shown.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(shown.isVisible());
    SetTopMost(&shown, true);  // asking again keeps it pinned
    EXPECT_TRUE(shown.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(shown.isVisible());
    SetTopMost(&shown, false);
    EXPECT_FALSE(shown.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(shown.isVisible());

    QWidget hidden;
    SetTopMost(&hidden, true);
    EXPECT_TRUE(hidden.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(hidden.isVisible());

    SetTopMost(nullptr, true);  // no window: nothing happens
}
