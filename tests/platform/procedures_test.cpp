// Procedures that wait: they give the event loop back while they wait, end in
// the order their waits end, and are cancelled with their owner or at the
// program's end without running another line.
#include "platform/awaitables.h"
#include "platform/procedures.h"
#include "platform/ui_services.h"
#include "support/camsim_process.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kHangBoundMs = 20000;  // only a hang reaches it

// Counts what a procedure's frame held when it went.
struct Held {
    // Keeps a reference to the test's counter, so the counter must outlive the coroutine frame;
    // the destructor counts each frame that was destroyed, whether the coroutine finished or was
    // cancelled.
    explicit Held(int& count) : gone(count) {}
    ~Held() { ++gone; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    int& gone;
};

// Notes ms only after the delay resumes it, so order shows the order in which waits ended and gone
// shows the frames destroyed.
Task<void> WaitThenNote(QtUiServices& desktop, int ms, std::vector<int>& order, int& gone)
{
    const Held held(gone);
    co_await desktop.Delay(ms);
    order.push_back(ms);
}

TEST(Procedures, AShortWaitStartedDuringALongOneEndsFirst)
{
    QtUiServices desktop;
    Procedures owner;
    std::vector<int> order;
    int gone = 0;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    // Start returns while the procedure waits; nothing has been noted yet and it counts as
    // running.
    owner.Start(WaitThenNote(desktop, 400, order, gone));
    // The first procedure waits, and the call came back: the event loop is ours.
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(owner.Running(), 1);
    owner.Start(WaitThenNote(desktop, 10, order, gone));
    // The 10 ms wait, started after the 400 ms one, must end first.
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 2; }, kHangBoundMs));
    EXPECT_EQ(order, (std::vector<int>{10, 400}));
    EXPECT_EQ(gone, 2);
    EXPECT_EQ(owner.Running(), 0);
    EXPECT_GT(ticks, 0);  // timers ran while both waited
}

TEST(Procedures, CancelledWithTheirOwnerOrAtTheProgramsEnd)
{
    QtUiServices desktop;
    std::vector<int> order;
    int gone = 0;
    {
        Procedures owner;
        owner.Start(WaitThenNote(desktop, 30, order, gone));
        owner.Start(WaitThenNote(desktop, 40, order, gone));
        EXPECT_EQ(gone, 0);
    }
    // Destroying the owner destroyed both waiting frames at once.
    EXPECT_EQ(gone, 2);  // the frames went with the owner, holders and all
    Procedures first, second;
    first.Start(WaitThenNote(desktop, 30, order, gone));
    second.Start(WaitThenNote(desktop, 30, order, gone));
    EXPECT_EQ(Procedures::RunningEverywhere(), 2);
    // EndProgram destroys the procedures of every owner at once, while the owners themselves stay.
    Procedures::EndProgram();
    EXPECT_EQ(gone, 4);
    EXPECT_EQ(Procedures::RunningEverywhere(), 0);
    // Their timers fire into nothing: no procedure goes on after its end.
    QThread::msleep(60);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.empty());
}

Task<QString> Answer(bool fail)
{
    auto work = [fail] {
        if (fail)
            throw std::runtime_error("camera gone");
        // The bool "not on the GUI thread" is formatted by arg as 1 or 0, so "answer from 1" below
        // means the work ran on another thread.
        return QStringLiteral("answer from %1").arg(QThread::currentThread() != qApp->thread());
    };
    // An exception thrown in the work comes back at the co_await and passes up to AskWorker's
    // catch.
    co_return co_await OnWorkerValue(std::move(work));
}

Task<void> AskWorker(bool fail, QString& out)
{
    try {
        out = co_await Answer(fail);
    } catch (const std::runtime_error& e) {
        out = QString::fromUtf8(e.what());
    }
}

TEST(Procedures, WorkOnAThreadHandsBackItsValueOrItsFailure)
{
    QtUiServices desktop;
    // The global services are set for this test and cleared at its end.
    SetUiServices(&desktop);
    Procedures owner;
    QString value, failure;
    owner.Start(AskWorker(false, value));
    owner.Start(AskWorker(true, failure));
    EXPECT_TRUE(WaitUntil([&] { return !value.isEmpty() && !failure.isEmpty(); }, kHangBoundMs));
    EXPECT_EQ(value, QStringLiteral("answer from 1"));
    EXPECT_EQ(failure, QStringLiteral("camera gone"));
    SetUiServices(nullptr);
}

// The flags are atomic because the worker thread and the test thread both touch them; the
// shared_ptr keeps the gate alive for the work after the frame is gone.
struct Gate {
    std::atomic<bool> started{false}, release{false}, ended{false};
};

Task<void> BlockOnWorker(QtUiServices& desktop, std::shared_ptr<Gate> gate, int& gone, bool& after)
{
    const Held held(gone);
    std::function<void()> work = [gate] {
        gate->started = true;
        while (!gate->release)
            QThread::msleep(1);
        gate->ended = true;
    };
    // The work runs on a worker until the test sets release.
    co_await desktop.OnWorker(std::move(work));
    after = true;
}

TEST(Procedures, WorkOutlivesItsCancelledProcedureSafely)
{
    QtUiServices desktop;
    const auto gate = std::make_shared<Gate>();
    int gone = 0;
    bool after = false;
    {
        Procedures owner;
        owner.Start(BlockOnWorker(desktop, gate, gone, after));
        ASSERT_TRUE(WaitUntil([&] { return gate->started.load(); }, kHangBoundMs));
    }
    EXPECT_EQ(gone, 1);  // cancelled at once, though its work still runs
    gate->release = true;
    ASSERT_TRUE(WaitUntil([&] { return gate->ended.load(); }, kHangBoundMs));
    QCoreApplication::processEvents();
    // The work ended and its events were processed, yet the destroyed frame never ran the line
    // after its co_await.
    EXPECT_FALSE(after);
}

Task<void> AskAndNote(QtUiServices& desktop, MsgResult& answer, int& gone)
{
    const Held held(gone);
    answer = co_await desktop.Ask(QStringLiteral("Continue?"), MsgButtons::YesNo, MsgIcon::Question,
                                  QStringLiteral("Question"));
}

// Finds the visible message box with this text among the top-level widgets; null means no such box
// is open.
QMessageBox* OpenBox(const QString& text)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

TEST(Procedures, AQuestionSuspendsOnlyItsProcedure)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "needs widgets";
    QtUiServices desktop;
    Procedures owner;
    MsgResult answer = MsgResult::Cancel;
    int gone = 0;
    owner.Start(AskAndNote(desktop, answer, gone));
    QMessageBox* box = OpenBox(QStringLiteral("Continue?"));
    ASSERT_NE(box, nullptr);
    // The box is not modal, so the rest of the program and other procedures keep running.
    EXPECT_FALSE(box->isModal());
    // Others go on while the box is up.
    std::vector<int> order;
    int otherGone = 0;
    owner.Start(WaitThenNote(desktop, 5, order, otherGone));
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 1; }, kHangBoundMs));
    EXPECT_EQ(gone, 0);
    // Clicking No resumes AskAndNote with the answer; it ends and its frame is destroyed.
    box->button(QMessageBox::No)->click();
    ASSERT_TRUE(WaitUntil([&] { return gone == 1; }, kHangBoundMs));
    EXPECT_EQ(answer, MsgResult::No);
    EXPECT_EQ(OpenBox(QStringLiteral("Continue?")), nullptr);

    // Cancelled while asking: the box goes with the procedure.
    owner.Start(AskAndNote(desktop, answer, gone));
    ASSERT_NE(OpenBox(QStringLiteral("Continue?")), nullptr);
    // Cancelling destroys the asking frame and closes its box before the call returns.
    owner.CancelAll();
    EXPECT_EQ(gone, 2);
    EXPECT_EQ(OpenBox(QStringLiteral("Continue?")), nullptr);
}

TEST(Procedures, AShownBoxWaitsForNobodyAndIsNotRepeated)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "needs widgets";
    QtUiServices desktop;
    const QString text = QStringLiteral("Camera 2 (Garden): the disk is full.");
    // ShowBox returns without waiting for an answer; a second call with the same text while the
    // first box is open adds no box.
    desktop.ShowBox(text, MsgIcon::Warning, QStringLiteral("Title"));
    desktop.ShowBox(text, MsgIcon::Warning, QStringLiteral("Title"));
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && box->text() == text)
            ++shown;
    EXPECT_EQ(shown, 1);
    QMessageBox* box = OpenBox(text);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitUntil([&] { return OpenBox(text) == nullptr; }, kHangBoundMs));
    // Once the first box is closed, the same text opens a box again.
    desktop.ShowBox(text, MsgIcon::Warning, QStringLiteral("Title"));  // up again once closed
    box = OpenBox(text);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Ok)->click();
}

Task<void> NoteSignal(QTimer* sender, std::vector<bool>& out)
{
    // The awaiter is built before the co_await, so it is already connected to the signal; co_await
    // gives true when the signal came and false when the sender was destroyed first.
    SignalFrom timeout(sender, &QTimer::timeout);
    out.push_back(co_await timeout);
}

TEST(Procedures, ASignalFromASenderThatDiesWakesWithFalse)
{
    Procedures owner;
    auto sender = std::make_unique<QTimer>();
    std::vector<bool> came;
    owner.Start(NoteSignal(sender.get(), came));
    sender->start(1);
    ASSERT_TRUE(WaitUntil([&] { return came.size() == 1; }, kHangBoundMs));
    owner.Start(NoteSignal(sender.get(), came));
    // The timer is destroyed before it fires again, which wakes the second waiter with false.
    sender.reset();
    ASSERT_TRUE(WaitUntil([&] { return came.size() == 2; }, kHangBoundMs));
    EXPECT_EQ(came, (std::vector<bool>{true, false}));
}

}  // namespace
