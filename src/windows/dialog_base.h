// The common frame of the program's dialogs (camera discovery, settings and
// the about box).
//
// Every such dialog
//   - reads its texts from its own section of the language's caption file
//     (lang/<tag>.ini): "Caption" for the window, a key per control, and
//     Message1..MessageN for its message list. A missing file leaves the
//     built-in texts and empty messages; a missing key gives an empty text.
//   - puts the language font on its text-bearing controls, in a fixed order,
//     stopping quietly at the first control that refuses.
//   - has a busy state while a camera request runs: Esc and the close box are
//     refused then, and work again afterwards. Otherwise Esc and the close box
//     run the dialog's Cancel handler, which hides the dialog. A window with
//     no Cancel button closes by its close box only: Esc is left to its
//     contents.
//   - shows the busy pointer through ui() and always gives it back: when the
//     dialog goes idle, when a handler fails, and at the latest when the dialog
//     is destroyed.
//   - shows its messages through ui().MsgBox with the application title.
//   - runs every handler reachable from the event loop through Guard, so that no
//     exception escapes into Qt: a failing handler is reported as
//     "Error <handler> function" and the dialog returns to idle.
//
// Dialogs are modal: the caller shows them with ShowModal, which returns when
// the dialog hides (a procedure awaits ShowUntilHidden instead), reads their public fields, then
// unloads them through the window registry. A dialog never deletes itself. Every dialog is an
// IModalDialog, so the interfaces the panel knows it by (IBrowseDialog, ...)
// are shown by this one ShowModal.
#pragma once

#include "foundation/guard.h"
#include "foundation/window_registry.h"
#include "platform/procedures.h"
#include "platform/ui_services.h"
#include "windows/language_section.h"
#include "windows/panel_windows.h"

#include <QDialog>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// How a procedure ended, as a holder in its frame sees it from its
// destructor: Ended() is called at its end; a frame destroyed neither at its
// end nor by an exception was cancelled where it waited (its owner went, or
// the program ends).
class ProcedureEnd {
public:
    void Ended() { m_ended = true; }
    bool Cancelled() const { return !m_ended && std::uncaught_exceptions() == m_exceptions; }

private:
    bool m_ended = false;
    int m_exceptions = std::uncaught_exceptions();
};

class DialogBase : public QDialog, public WindowLifecycle, public virtual IModalDialog {
    Q_OBJECT
public:
    explicit DialogBase(QWidget* parent = nullptr);
    ~DialogBase() override;

    // Shows the dialog modal, placed over `owner` (may be nullptr), and
    // returns when it hides.
    void ShowModal(QWidget* owner) override;

    // True while the dialog shows the busy pointer.
    bool Hourglass() const { return m_hourglass; }

    // Shows `dialog` modal over `owner` (may be nullptr) inside a procedure
    // and goes on when it hides: co_await DialogBase::ShowUntilHidden(d, o).
    // Only the procedure waits; the event loop is the program's. False when
    // the dialog was deleted meanwhile (re-fetch it through the registry
    // before reading its fields).
    static Task<bool> ShowUntilHidden(QDialog* dialog, QWidget* owner);

protected:
    // True while a camera request runs: Esc and the close box do nothing.
    virtual bool CloseRefused() const { return false; }
    // The Cancel handler, run by Esc and the close box when not refused.
    virtual void OnCancel() = 0;
    // False for a window without a Cancel button: Esc does not close it.
    virtual bool EscapeCancels() const { return true; }
    // Runs once, the first time the dialog is shown.
    virtual void OnFirstShow() {}
    // Brings the dialog back to idle after a handler failed (buttons on, not busy).
    virtual void RecoverAfterError() {}

    // The busy pointer for this dialog; setting the same state twice changes nothing.
    void SetHourglass(bool on);
    // A message box with the application title.
    MsgResult Message(const QString& text, MsgIcon icon, MsgButtons buttons = MsgButtons::OK);
    // Puts the language font on each control in turn; stops at the first failure.
    static void ApplyLanguageFont(const std::vector<QWidget*>& controls);
    // Gives the focus to a text box and selects its whole text.
    static void FocusAndSelect(class QLineEdit* box);
    // Switches a control on, or greys it with a tip that says why it cannot
    // work now (`whyNot`); a control that is on has no tip.
    static void EnableWithTip(QWidget* control, bool enabled, const QString& whyNot);
    // The dialog's texts from its section of the caption file: the window's
    // "Caption", each control's text (a group box's title) from the key of its
    // object name, and Message1..Message<n> into `messages` (n its size).
    // Without a caption file nothing changes and the result is nullopt; else
    // it is the section, for the dialog's other keys. A listed control
    // without an object name throws std::logic_error.
    std::optional<LanguageSection> LoadTexts(const QString& section,
                                             const std::vector<QWidget*>& controls,
                                             std::span<QString> messages = {});

    // For Procedures::Start: a procedure of this dialog that failed is
    // reported as a failed handler named `name`, and the dialog recovers.
    Procedures::FailureFn ReportFailure();

    // Runs a handler; on an exception the dialog recovers and shows the error box.
    template <typename F> void Guard(const char* handler, F&& f) noexcept
    {
        ::Guard(ErrorReport::Box, QString::fromLatin1(handler), std::forward<F>(f),
                [this] { RecoverFromFailure(); });
    }

    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RecoverFromFailure();

    bool m_hourglass = false;
    bool m_shown = false;
};
