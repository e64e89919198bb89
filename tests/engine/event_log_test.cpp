// The engine's event lists: line format, mirrors into the windows, every
// event written to the day's log file at once, the cut-back of the list, the
// retries while the log cannot be written, and nothing written twice.
#include "engine/frm_main.h"
#include "foundation/app_paths.h"
#include "support/fake_engine_controls.h"
#include "support/fake_engine_windows.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns the file's lines split on CR LF. A file that cannot be opened gives an empty list, so
// the tests can compare a missing log against an empty one.
QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    QStringList lines = QString::fromUtf8(data).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // the last line ends with CR LF too
    return lines;
}

// Each test gets a fresh engine on fakes, with the data folder in a temporary directory. The fake
// UI is declared first, so it outlives the engine that uses it.
class EventLogTest : public ::testing::Test {
protected:
    EventLogTest()
    {
        // Slot 2's address and name appear in every heading line the tests expect for it. The
        // other slots keep empty ones.
        gCam[2].IPAddress = QStringLiteral("192.168.0.20");
        gCam[2].ServerName = QStringLiteral("Gate");
    }

    // The default day matches the fake clock's date when a test does not set it, as the expected
    // headings "2026-12-09 12:00:00" show.
    QString LogPath(int n, const QString& day = QStringLiteral("20261209.Log")) const
    {
        return dir.path() + QStringLiteral("/Log/Cam%1Log/").arg(n) + day;
    }

    FakeUi fake;
    QTemporaryDir dir;
    ProgramGlobalsScope globals{{}, dir.path()};  // the data folder only
    Journal journal;
    FakeEngineWindows windows{journal};
    FakeEngineControls controls{journal};
    frmMain engine{windows, controls};
};

// A heading is "date time", three spaces, the address, three spaces, the name. The text line is
// indented by four spaces.
TEST_F(EventLogTest, AnEventIsAHeadingLineAndAnIndentedTextLine)
{
    fake.clock = QDateTime(QDate(2026, 3, 4), QTime(7, 5, 9));
    engine.AddEvent(2, QStringLiteral("Camera started"));
    engine.AddEvent(2, QStringLiteral("Recording started"));

    EXPECT_EQ(engine.List1(2),
              (QStringList{QStringLiteral("2026-03-04 07:05:09   192.168.0.20   Gate"),
                           QStringLiteral("    Camera started"),
                           QStringLiteral("2026-03-04 07:05:09   192.168.0.20   Gate"),
                           QStringLiteral("    Recording started")}));
    EXPECT_TRUE(engine.List1(1).isEmpty());
    // Slots outside the engine's range are ignored and add to no list.
    engine.AddEvent(0, QStringLiteral("no slot"));
    engine.AddEvent(5, QStringLiteral("no slot"));
    EXPECT_TRUE(engine.List1(0).isEmpty());
    EXPECT_TRUE(engine.List1(5).isEmpty());
}

TEST_F(EventLogTest, EveryEventIsInTheLogFileAtOnceAndNothingIsWrittenTwice)
{
    engine.AddEvent(2, QStringLiteral("event 1"));
    // On disk before any cut-back or shut-down: a kill cannot lose it.
    EXPECT_EQ(ReadLines(LogPath(2)),
              (QStringList{QStringLiteral("2026-12-09 12:00:00   192.168.0.20   Gate"),
                           QStringLiteral("    event 1")}));
    // 249 events give 498 lines, just below the cut-back point, and every line is already on disk.
    for (int e = 2; e <= 249; ++e)
        engine.AddEvent(2, QStringLiteral("event %1").arg(e));
    EXPECT_EQ(engine.List1(2).size(), 498);
    EXPECT_EQ(ReadLines(LogPath(2)).size(), 498);

    // The 250th event cuts the list back to its newest 400 lines, still in pairs.
    engine.AddEvent(2, QStringLiteral("event 250"));
    const QStringList list = engine.List1(2);
    ASSERT_EQ(list.size(), 400);
    EXPECT_TRUE(list[0].startsWith(QStringLiteral("2026-12-09")));
    EXPECT_EQ(list[1], QStringLiteral("    event 51"));
    EXPECT_EQ(list.last(), QStringLiteral("    event 250"));

    // Neither the cut-back nor the save at shut-down writes a line again.
    EXPECT_TRUE(engine.SaveLog(2, static_cast<int>(engine.List1(2).size())));
    engine.Form_Unload();
    const QStringList all = ReadLines(LogPath(2));
    ASSERT_EQ(all.size(), 500);
    // Event e's text sits at index 2e-1. For example, event 250 is at 499, the last of the 500
    // lines.
    for (int e = 1; e <= 250; ++e)
        ASSERT_EQ(all[2 * e - 1], QStringLiteral("    event %1").arg(e));
    EXPECT_TRUE(fake.messages.empty());
}

TEST_F(EventLogTest, SavedLinesEndWithCarriageReturnAndLineFeedAndAreAppended)
{
    // The earlier line must survive: the log is appended to, not rewritten.
    QDir().mkpath(dir.path() + QStringLiteral("/Log/Cam2Log"));
    {
        QFile f(LogPath(2));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\r\n");
    }
    gCam[2].ServerName = QStringLiteral("Caméra");  // written as UTF-8
    engine.AddEvent(2, QStringLiteral("x"));
    ASSERT_TRUE(engine.SaveLog(2, 2));

    QFile f(LogPath(2));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier\r\n2026-12-09 12:00:00   192.168.0.20   Caméra\r\n"
                                      "    x\r\n"));
}

TEST_F(EventLogTest, SaveLogEdgeCases)
{
    // An empty list writes nothing and makes neither folder nor file.
    EXPECT_TRUE(engine.SaveLog(1, 0));
    EXPECT_TRUE(engine.SaveLog(1, 10));
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/Log")).exists());

    // A count beyond the list finds every line on disk already.
    engine.AddEvent(3, QStringLiteral("a"));
    EXPECT_TRUE(engine.SaveLog(3, 100));
    EXPECT_EQ(ReadLines(LogPath(3)).size(), 2);

    // Each event goes into the file of the day it was logged on.
    fake.clock = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    engine.AddEvent(4, QStringLiteral("late"));
    fake.clock = fake.clock.addSecs(2);
    engine.AddEvent(4, QStringLiteral("early"));
    EXPECT_TRUE(engine.SaveLog(4, 4));
    // value(1) gives an empty string for a missing file, so a wrong file fails the check instead
    // of reading past the end.
    EXPECT_EQ(ReadLines(LogPath(4, QStringLiteral("20261231.Log"))).value(1),
              QStringLiteral("    late"));
    EXPECT_EQ(ReadLines(LogPath(4, QStringLiteral("20270101.Log"))).value(1),
              QStringLiteral("    early"));
    EXPECT_TRUE(fake.messages.empty());
}

TEST_F(EventLogTest, WhenTheLogFolderCannotBeMadeTheFileGoesToTheDataFolder)
{
    // A plain file where the Log folder should be.
    QFile blocker(dir.path() + QStringLiteral("/Log"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_FALSE(engine.CheckLogFolder(1));
    engine.AddEvent(1, QStringLiteral("started"));
    EXPECT_TRUE(engine.SaveLog(1, 2));
    EXPECT_EQ(ReadLines(dir.path() + QStringLiteral("/20261209.Log")).size(), 2);
    EXPECT_TRUE(fake.messages.empty());
}

TEST_F(EventLogTest, AnUnwritableLogKeepsTheLinesTriesAgainAndIsReportedOnceAfterTheEvent)
{
    // Neither the slot's folder nor the fallback file can be made.
    QFile blocker(dir.path() + QStringLiteral("/Log"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A directory with the fallback file's name also blocks that file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("20261209.Log")));

    // %1 is filled with the slot's "2 (Gate)" and %2 with the fallback path. The pattern's second
    // %1 is filled the same way.
    gLangLogNotWritten = QStringLiteral("Protokoll %1: %2 %1");  // from the language pack
    engine.AddEvent(2, QStringLiteral("event 1"));
    // The box waits for nobody: the event that logged the line goes on.
    EXPECT_TRUE(engine.tmrLog.isActive());
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.shownBoxes, 1);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Protokoll 2 (Gate): %1 2 (Gate)")
                                         .arg(dir.path() + QStringLiteral("/20261209.Log")));
    EXPECT_EQ(fake.messages[0].title, gAppTitle);

    // 260 events give 520 lines. No cut-back happens while the lines are unwritten, and the box is
    // not shown again.
    for (int e = 2; e <= 260; ++e)
        engine.AddEvent(2, QStringLiteral("event %1").arg(e));
    engine.tmrLog_Timer();
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.List1(2).size(), 520);  // nothing given up
    EXPECT_EQ(fake.messages.size(), 1u);

    // Once the disk can be written again the next try writes every line, in order.
    QFile::remove(dir.path() + QStringLiteral("/Log"));
    engine.tmrLog_Timer();
    EXPECT_FALSE(engine.tmrLog.isActive());
    EXPECT_EQ(ReadLines(LogPath(2)).size(), 520);
    engine.AddEvent(2, QStringLiteral("event 261"));
    // The 261st event makes 522 lines. Everything is on disk now, so the first 100 are dropped,
    // leaving 422.
    EXPECT_EQ(engine.List1(2).size(), 422);
    engine.Form_Unload();
    const QStringList all = ReadLines(LogPath(2));
    // The shut-down adds nothing twice: 261 events give 522 lines.
    ASSERT_EQ(all.size(), 522);
    EXPECT_EQ(all[1], QStringLiteral("    event 1"));
    EXPECT_EQ(all[521], QStringLiteral("    event 261"));
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.messages.size(), 1u);
}

// Each case sets which windows are open and gives the mirrors expected to receive the two lines of
// one event.
struct MirrorCase {
    const char* name;
    bool clientOpen;
    bool combineOpen;
    bool combineListVisible;
    bool toClient;
    bool toCombine;
};

TEST_F(EventLogTest, EventsAreMirroredIntoTheOpenWindowsOnly)
{
    const MirrorCase cases[] = {
        {"no window open", false, false, false, false, false},
        {"slot window open", true, false, false, true, false},
        {"combined window with its list shown", false, true, true, false, true},
        {"combined window with its list hidden", true, true, false, true, false},
        {"both", true, true, true, true, true},
    };
    for (const MirrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Journal j;
        FakeEngineWindows w{j};
        FakeEngineControls controls2{j};
        frmMain e{w, controls2};
        // gWinOpen[5] is the combined window's flag. The other entries are single-slot windows.
        gWinOpen.fill(false);
        if (c.clientOpen)
            w.Client(2);
        gWinOpen[5] = c.combineOpen;
        w.combine.listVisible = c.combineListVisible;

        e.AddEvent(2, QStringLiteral("hello"));

        FakeClientWindow* client = w.Loaded(2);
        EXPECT_EQ(client ? client->list.lines.size() : 0, c.toClient ? 2 : 0);
        EXPECT_EQ(w.combine.list.lines.size(), c.toCombine ? 2 : 0);
        // Mirroring uses only windows already loaded and never loads a closed slot's window.
        EXPECT_EQ(w.Loaded(2) != nullptr, c.clientOpen);  // a closed window is not loaded for it
    }
}

TEST_F(EventLogTest, TheCombinedListCollectsEverySlotAndEachMirrorTrimsItself)
{
    gWinOpen[5] = true;
    windows.combine.listVisible = true;
    windows.Client(1);
    // With 498 old lines, the one new event brings the window's list to 500, the point where it
    // drops its first 100.
    for (int i = 0; i < 498; ++i)
        windows.Loaded(1)->list.lines << QStringLiteral("old");

    engine.AddEvent(1, QStringLiteral("one"));
    engine.AddEvent(3, QStringLiteral("three"));

    FakeListBox& mine = windows.Loaded(1)->list;
    ASSERT_EQ(mine.lines.size(), 400);  // reached 500, dropped its first 100
    EXPECT_EQ(mine.lines.last(), QStringLiteral("    one"));
    // The selection moves to the newest line, at index 399.
    EXPECT_EQ(mine.selected, 399);
    // Slots 1 and 3 have no address or name, so their headings end in the two empty fields and
    // their separators: six spaces.
    EXPECT_EQ(
        windows.combine.list.lines,
        (QStringList{QStringLiteral("2026-12-09 12:00:00      "), QStringLiteral("    one"),
                     QStringLiteral("2026-12-09 12:00:00      "), QStringLiteral("    three")}));
    EXPECT_EQ(windows.combine.list.selected, 3);
    // The engine's own list for slot 1 has two lines and is not trimmed along with the window's
    // list.
    EXPECT_EQ(engine.List1(1).size(), 2);
}

TEST_F(EventLogTest, AFailingMirrorShowsTheAddEventErrorAndKeepsTheLines)
{
    windows.Client(2);
    // Every add to this window's list fails.
    windows.Loaded(2)->list.failAdds = true;

    engine.AddEvent(2, QStringLiteral("x"));

    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error AddEvent function"));
    EXPECT_EQ(fake.messages[0].buttons, MsgButtons::OK);
    // The failure is reported in one OK box, and the engine's own list still keeps the event.
    EXPECT_EQ(engine.List1(2).size(), 2);
}

TEST_F(EventLogTest, RefreshStatusAsksEveryOpenSingleWindow)
{
    windows.Client(1);
    windows.Client(3);
    // A window that was loaded and is now closed is skipped.
    gWinOpen[3] = false;  // loaded once, closed since
    windows.Client(4);
    journal.Clear();

    engine.RefreshStatus();

    EXPECT_EQ(journal.entries, (QStringList{QStringLiteral("client1.RefrushStatusBar"),
                                            QStringLiteral("client4.RefrushStatusBar")}));
}

TEST(EventLogNames, TwoDigitAndFileNames)
{
    // Numbers from 0 to 9 get a leading zero. Wider numbers and negative ones come back as they
    // are.
    const std::pair<int, const char*> table[] = {{0, "0"},       {1, "01"},  {7, "07"},
                                                 {9, "09"},      {10, "10"}, {12, "12"},
                                                 {2026, "2026"}, {-3, "-3"}};
    for (const auto& [v, text] : table)
        EXPECT_EQ(frmMain::TwoDigit(v), QString::fromLatin1(text)) << v;
    // The file name is the date as yyyyMMdd followed by ".Log".
    EXPECT_EQ(frmMain::LogFileName(QDate(2026, 12, 7)), QStringLiteral("20261207.Log"));
    SetDataPath(QStringLiteral("/data"));
    EXPECT_EQ(frmMain::LogFolder(3), QStringLiteral("/data/Log/Cam3Log"));
    // The data path is cleared so later tests do not see this folder.
    SetDataPath({});
}

}  // namespace
