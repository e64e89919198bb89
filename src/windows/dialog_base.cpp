/*
 * Implements the shared dialog frame. reject and closeEvent both lead to OnCancel only when
 * CloseRefused allows it, and showEvent runs OnFirstShow once. Each of these runs inside Guard, so
 * an exception becomes an error box followed by RecoverFromFailure, and procedures get the same
 * path through ReportFailure. m_hourglass records whether this dialog holds the busy pointer, so
 * SetHourglass and the destructor hand it back exactly once.
 */
#include "windows/dialog_base.h"

#include "foundation/globals.h"
#include "foundation/resources.h"
#include "platform/awaitables.h"
#include "platform/log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// What a control shows as its text: a group box's title, a button's or a label's text.
void SetControlText(QWidget* control, const QString& text)
{
    // Any other control type is silently left unchanged.
    if (auto* box = qobject_cast<QGroupBox*>(control))
        box->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
}

}  // namespace

DialogBase::DialogBase(QWidget* parent) : QDialog(parent)
{
    setWindowIcon(QApplication::windowIcon());
    setModal(true);
}

DialogBase::~DialogBase()
{
    // The busy pointer is released only if this dialog took it, and the catch keeps an exception
    // out of the destructor, where it would end the program.
    if (m_hourglass) {
        try {
            ui().SetBusy(false);
        } catch (...) {
            LogCaught(lcWindows(), "~DialogBase, giving the pointer back");
        }
    }
}

void DialogBase::ShowModal(QWidget* owner)
{
    setWindowModality(Qt::ApplicationModal);
    KeepAboveProgramWindows(this, owner);
    // exec runs a nested event loop and blocks until the dialog is hidden.
    exec();
}

Task<bool> DialogBase::ShowUntilHidden(QDialog* dialog, QWidget* owner)
{
    // The guarded pointer turns null if the dialog is deleted while the procedure waits, which
    // ends the loop and makes the result false.
    const QPointer<QDialog> shown(dialog);
    if (!shown)
        co_return false;
    shown->setWindowModality(Qt::ApplicationModal);
    KeepAboveProgramWindows(shown, owner);
    shown->show();
    // A dialog may end while it is shown (its first-show check failed).
    while (shown && shown->isVisible()) {
        QWindow* window = shown->windowHandle();
        // With no native window there is no signal to wait on, so the wait ends at once and the
        // result is true if the dialog still exists.
        if (!window)
            break;
        SignalFrom changed(window, &QWindow::visibleChanged);
        co_await changed;
    }
    co_return !shown.isNull();
}

void DialogBase::SetHourglass(bool on)
{
    // The early return keeps ui().SetBusy calls paired, so a repeated SetHourglass(true) cannot
    // leave the pointer busy.
    if (on == m_hourglass)
        return;
    m_hourglass = on;
    ui().SetBusy(on);
}

MsgResult DialogBase::Message(const QString& text, MsgIcon icon, MsgButtons buttons)
{
    return ui().MsgBox(text, buttons, icon, gAppTitle);
}

void DialogBase::ApplyLanguageFont(const std::vector<QWidget*>& controls)
{
    // The try wraps the whole loop, so the first control that throws stops the rest.
    try {
        for (QWidget* control : controls)
            SetControlFont(control, true);
    } catch (...) {
        LogCaught(lcWindows(), "DialogBase::ApplyLanguageFont");
        // A control that takes no font ends the routine; the others keep theirs.
    }
}

void DialogBase::FocusAndSelect(QLineEdit* box)
{
    if (!box)
        return;
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

void DialogBase::EnableWithTip(QWidget* control, bool enabled, const QString& whyNot)
{
    control->setEnabled(enabled);
    control->setToolTip(enabled ? QString() : whyNot);
}

std::optional<LanguageSection> DialogBase::LoadTexts(const QString& section,
                                                     const std::vector<QWidget*>& controls,
                                                     std::span<QString> messages)
{
    std::optional<LanguageSection> lang = LanguageSection::Open(section);
    if (!lang)
        return std::nullopt;
    setWindowTitle(lang->Text(QStringLiteral("Caption")));
    for (QWidget* control : controls) {
        // A control without its name would read the empty key: a fault of the dialog's code.
        if (control->objectName().isEmpty())
            throw std::logic_error("LoadTexts: a control of " + section.toStdString()
                                   + " has no name");
        SetControlText(control, lang->Text(control->objectName()));
    }
    // Exactly as many messages are requested as `messages` holds; an empty span requests none.
    const std::vector<QString> texts = lang->Messages(static_cast<int>(messages.size()));
    std::copy(texts.begin(), texts.end(), messages.begin());
    return lang;
}

void DialogBase::reject()
{
    // Esc (and QDialog's own close path): the Cancel handler, unless busy or
    // the window has no Cancel button.
    Guard("cmdCancel_Click", [this] {
        // A dialog without Cancel ignores Esc even when idle, and a busy one ignores it whatever
        // EscapeCancels says.
        if (EscapeCancels() && !CloseRefused())
            OnCancel();
    });
}

void DialogBase::closeEvent(QCloseEvent* event)
{
    // A hidden dialog, for example one being unloaded, closes without running the Cancel handler.
    if (!isVisible()) {
        event->accept();
        return;
    }
    Guard("Form_QueryUnload", [this] {
        if (!CloseRefused())
            OnCancel();
    });
    // Refused, or the Cancel handler kept the dialog open.
    if (isVisible())
        event->ignore();
    else
        event->accept();
}

void DialogBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_shown keeps OnFirstShow to a single run even when the dialog is hidden and shown again.
    if (m_shown)
        return;
    m_shown = true;
    Guard("Form_Activate", [this] { OnFirstShow(); });
}

Procedures::FailureFn DialogBase::ReportFailure()
{
    // The guarded pointer lets the callback outlive the dialog: recovery is then skipped, but the
    // failure is still reported.
    return [dialog = QPointer<DialogBase>(this)](const QString& name, std::exception_ptr failure) {
        QString what;
        try {
            // Rethrowing is the only way to read the message; an exception not derived from
            // std::exception leaves `what` empty.
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
        if (dialog) {
            try {
                dialog->RecoverFromFailure();
            } catch (...) {
                LogCaught(lcWindows(), "DialogBase, bringing the dialog back to idle");
            }
        }
        ReportHandlerFailure(ErrorReport::Box, name, what);
    };
}

void DialogBase::RecoverFromFailure()
{
    // The subclass resets its controls first; SetHourglass then does nothing if the dialog was not
    // busy.
    RecoverAfterError();
    SetHourglass(false);
}
