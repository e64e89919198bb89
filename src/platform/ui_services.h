// The seam between the program and the desktop: message boxes, waits, the
// clock, the busy pointer, the shell and file dialogs. Production code calls
// ui(); tests install a double with SetUiServices().
#pragma once

#include "platform/task.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

// Buttons and icons of a message box, in the usual combinations.
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Information, Question, Warning, Critical };
enum class MsgResult { OK, Cancel, Yes, No, Retry };

class UiServices {
public:
    virtual ~UiServices() = default;

    // Shows a modal message box and returns the button pressed.
    virtual MsgResult MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                             const QString& title) = 0;
    // Waits `ms` inside a procedure (task.h): co_await ui().Delay(ms). The
    // procedure gives the event loop back meanwhile; nothing else waits.
    virtual Task<void> Delay(int ms) = 0;
    // Runs `work` on a worker thread inside a procedure: co_await
    // ui().OnWorker(work). `work` owns what it touches (it may outlive a
    // procedure that is cancelled), ends by itself (it carries its own time
    // bound) and touches no widget. An exception it throws is thrown again at
    // the co_await.
    virtual Task<void> OnWorker(std::function<void()> work) = 0;
    // Asks the operator a question inside a procedure: co_await ui().Ask(...).
    // Only the procedure waits for the answer; the program goes on. `owner`
    // is the window the box belongs to (kept above it).
    virtual Task<MsgResult> Ask(const QString& text, MsgButtons buttons, MsgIcon icon,
                                const QString& title, QWidget* owner = nullptr) = 0;
    // Shows a box with OK and goes on at once: nothing waits for the operator.
    // While a box with the same title and text is still up, no second one
    // opens.
    virtual void ShowBox(const QString& text, MsgIcon icon, const QString& title) = 0;
    // ShowBox for a box about what `owner` shows (a window, or a part of one,
    // such as a cell of the combined window): the box is kept above that
    // window and opens centred on `owner`. Without an owner, as ShowBox.
    virtual void ShowBoxOver(QWidget* owner, const QString& text, MsgIcon icon,
                             const QString& title);
    virtual QDateTime Now() = 0;
    // Busy pointer on/off; nested calls stack.
    virtual void SetBusy(bool busy) = 0;
    // Opens a file or address with the program the desktop associates with it.
    virtual bool ShellOpen(const QString& target) = 0;
    // Starts a program detached with arguments.
    virtual bool StartProgram(const QString& program, const QStringList& args) = 0;
    // The command line (program first, the file included) that opens a file
    // with the program the desktop associates with its type; empty when there
    // is none. The desktop's own lookup unless overridden.
    virtual QStringList AssociatedCommand(const QString& file);
    // File dialogs; an empty result means cancelled.
    virtual QString GetOpenFileName(QWidget* parent, const QString& title, const QString& dir,
                                    const QString& filter) = 0;
    virtual QString GetSaveFileName(QWidget* parent, const QString& title, const QString& dir,
                                    const QString& filter) = 0;
};

UiServices& ui();
// Installs another implementation (tests); nullptr restores the desktop one.
void SetUiServices(UiServices* services);

// Runs `work` on a worker thread inside a procedure and hands back what it
// returned: co_await OnWorkerValue(work). `work` follows ui().OnWorker's rules.
template <class Work> auto OnWorkerValue(Work work) -> Task<decltype(work())>
{
    auto result = std::make_shared<std::optional<decltype(work())>>();
    // Named: GCC 12 destroys a closure made inside a co_await expression twice.
    std::function<void()> job = [result, work = std::move(work)]() mutable {
        result->emplace(work());
    };
    co_await ui().OnWorker(std::move(job));
    co_return std::move(**result);
}

// Keeps a modal window (a message box, a dialog) from opening below one of
// the program's own windows: it is made transient for `owner`'s window, or
// else for the active window, and it stays on top while another visible
// window of the program does (a video window the operator pinned). Call it
// before the window is shown; message boxes get it from MsgBox.
void KeepAboveProgramWindows(QWidget* modal, QWidget* owner = nullptr);

// Shows the busy pointer for the lifetime of the guard, also when leaving by an exception.
class BusyPointer {
public:
    BusyPointer() { ui().SetBusy(true); }
    ~BusyPointer() { ui().SetBusy(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// The desktop implementation (Qt).
class QtUiServices : public UiServices {
public:
    MsgResult MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                     const QString& title) override;
    Task<void> Delay(int ms) override;
    Task<void> OnWorker(std::function<void()> work) override;
    Task<MsgResult> Ask(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                        QWidget* owner = nullptr) override;
    void ShowBox(const QString& text, MsgIcon icon, const QString& title) override;
    void ShowBoxOver(QWidget* owner, const QString& text, MsgIcon icon,
                     const QString& title) override;
    QDateTime Now() override;
    void SetBusy(bool busy) override;
    bool ShellOpen(const QString& target) override;
    bool StartProgram(const QString& program, const QStringList& args) override;
    QString GetOpenFileName(QWidget* parent, const QString& title, const QString& dir,
                            const QString& filter) override;
    QString GetSaveFileName(QWidget* parent, const QString& title, const QString& dir,
                            const QString& filter) override;
};
