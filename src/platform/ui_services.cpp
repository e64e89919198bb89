/*
 * Provides the desktop implementation of the program's UI services and the switch that lets
 * another implementation take its place: ui() returns the installed one, else a single
 * QtUiServices. Message boxes are built only in MakeBox, which maps the program's icon and button
 * kinds to QMessageBox, widens the box so its title fits and pins it above the program's
 * stay-on-top windows. MsgBox runs such a box modally, Ask shows one non-modally and waits for it
 * inside a Task, and ShowBox and ShowBoxOver leave one up without an answer, one per title and
 * text. Delays and worker work are awaited through the awaitables; the cursor, opening files and
 * URLs, starting programs and file dialogs go straight to Qt.
 */
#include "platform/ui_services.h"

#include "platform/awaitables.h"
#include "platform/desktop_apps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <map>
#include <memory>

namespace {
// Set by SetUiServices and not owned; null means the desktop services answer.
UiServices* gInstalled = nullptr;

QtUiServices& desktop()
{
    // Made on first use, which happens only when ui() is called with nothing installed.
    static QtUiServices services;
    return services;
}

// Converts the "Name (*.ext)|*.ext|Other|*.*" filter form into Qt's ";;" form.
QString qtFilter(const QString& filter)
{
    // Text without '|' is taken as Qt's form already and passed unchanged.
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Reads label and patterns in pairs: "Images|*.png;*.jpg|All|*.*" becomes "Images (*.png
    // *.jpg);;All (*.*)". A last label without a patterns piece is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // A label with its own parentheses is kept as written, and its patterns piece is then
        // unused.
        if (!label.contains(QLatin1Char('(')))
            label += QStringLiteral(" (") + patterns + QLatin1Char(')');
        out << label;
    }
    return out.join(QStringLiteral(";;"));
}
}  // namespace

UiServices& ui() { return gInstalled ? *gInstalled : desktop(); }

void SetUiServices(UiServices* services) { gInstalled = services; }

namespace {

int MessageBoxTitleWidth(const QFont& font, const QString& title)
{
    // The window manager draws the title bold, beside the window's icon and
    // its close button.
    QFont bold = font;
    bold.setBold(true);
    // A fixed allowance in pixels, added to the measured width of the bold title.
    constexpr int kTitleBarExtra = 120;
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarExtra;
}

// A box with a short text is narrow, and the window manager cuts its title
// ("C…"): the box is made at least as wide as its whole title needs.
void KeepTitleWhole(QMessageBox& box, const QString& title)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid || title.isEmpty())
        return;
    // A zero-height spacer across every column of a new last row sets the grid's minimum width
    // without adding visible height.
    grid->addItem(new QSpacerItem(MessageBoxTitleWidth(box.font(), title), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

void KeepAboveProgramWindows(QWidget* modal, QWidget* owner)
{
    // Needs a widget application; under a plain QCoreApplication it does nothing.
    if (!modal || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    bool pinned = false;
    // The box is made stay-on-top only when another visible window or dialog of the program is
    // itself stay-on-top; otherwise the flag is taken off.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window != modal && window->isVisible() && (type == Qt::Window || type == Qt::Dialog)
            && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            pinned = true;
    }
    // Flags first: changing them later makes the native window anew.
    if (modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != pinned)
        modal->setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
    // Without an owner the active window is the parent; no window, or the box itself, leaves the
    // box without one.
    QWidget* parent = owner ? owner->window() : QApplication::activeWindow();
    if (!parent || parent == modal)
        return;
    modal->winId();  // the native window exists from here, so it can be placed
    QWindow* mine = modal->windowHandle();
    QWindow* theirs = parent->windowHandle();
    // With a transient parent the window manager keeps the box over that window.
    if (mine && theirs)
        mine->setTransientParent(theirs);
}

namespace {

// A box as the program shows it: title kept whole, above the program's windows.
std::unique_ptr<QMessageBox> MakeBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                                     const QString& title, QWidget* owner)
{
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(title);
    box->setText(text);
    switch (icon) {
    case MsgIcon::None:
        box->setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    }
    switch (buttons) {
    case MsgButtons::OK:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::OKCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MsgButtons::YesNoCancel:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MsgButtons::RetryCancel:
        box->setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    }
    KeepTitleWhole(*box, title);
    KeepAboveProgramWindows(box.get(), owner);
    return box;
}

// Any other code, such as Cancel or that of a box closed without a listed button, counts as OK for
// an OK-only box and as Cancel otherwise.
MsgResult ResultOf(int button, MsgButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return MsgResult::OK;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::Retry:
        return MsgResult::Retry;
    default:
        return buttons == MsgButtons::OK ? MsgResult::OK : MsgResult::Cancel;
    }
}

// The boxes ShowBox keeps up, by title and text. They are closed at the
// program's end.
std::map<QString, QPointer<QMessageBox>>& ShownBoxes()
{
    static std::map<QString, QPointer<QMessageBox>> boxes;
    return boxes;
}

}  // namespace

MsgResult QtUiServices::MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                               const QString& title)
{
    // Blocks in exec until answered; the box is deleted when the call returns.
    const auto box = MakeBox(text, buttons, icon, title, nullptr);
    return ResultOf(box->exec(), buttons);
}

Task<MsgResult> QtUiServices::Ask(const QString& text, MsgButtons buttons, MsgIcon icon,
                                  const QString& title, QWidget* owner)
{
    // Deleted when the answer is taken, or with the procedure if it is
    // cancelled first: a box that deleted itself on close would never answer.
    const std::unique_ptr<QMessageBox> box = MakeBox(text, buttons, icon, title, owner);
    // Non-modal, so the event loop and the other windows go on while the procedure waits for
    // finished.
    box->setWindowModality(Qt::NonModal);
    box->show();
    SignalFrom answered(box.get(), &QMessageBox::finished);
    co_await answered;
    // result() holds the button that ended the box, mapped as for MsgBox.
    co_return ResultOf(box->result(), buttons);
}

// The base version ignores the owner and shows the box as ShowBox does.
void UiServices::ShowBoxOver(QWidget*, const QString& text, MsgIcon icon, const QString& title)
{
    ShowBox(text, icon, title);
}

void QtUiServices::ShowBox(const QString& text, MsgIcon icon, const QString& title)
{
    // Routed through ShowBoxOver, so both names keep the one-box-per-key rule.
    ShowBoxOver(nullptr, text, icon, title);
}

void QtUiServices::ShowBoxOver(QWidget* owner, const QString& text, MsgIcon icon,
                               const QString& title)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto& boxes = ShownBoxes();
    // The NUL between the parts keeps title "ab" with text "c" apart from title "a" with text
    // "bc".
    const QString key = title + QChar(0) + text;
    // The QPointer empties when its box is deleted, so an entry left for a gone box does not block
    // a new one.
    if (const auto open = boxes.find(key); open != boxes.end() && open->second)
        return;  // the same box is still up
    // Connected once, on the first box. At quit the boxes still up are deleted; the map is moved
    // out first, so the loop walks its own copy and the shared map is empty afterwards.
    static bool closingAtEnd = false;
    if (!closingAtEnd) {
        closingAtEnd = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            auto boxes = std::move(ShownBoxes());
            for (auto& [key, box] : boxes)
                delete box.data();
        });
    }
    // Ownership passes from the unique_ptr to Qt: WA_DeleteOnClose deletes the box when closed, or
    // the quit handler deletes it.
    QMessageBox* box = MakeBox(text, MsgButtons::OK, icon, title, owner).release();
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (owner && owner->isVisible()) {
        // Centred on what it speaks of, inside that screen.
        box->adjustSize();
        // After adjustSize, the larger of sizeHint and the current size in each direction.
        QRect place(QPoint(), box->sizeHint().expandedTo(box->size()));
        place.moveCenter(owner->mapToGlobal(owner->rect().center()));
        if (const QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            // Kept inside the screen's available area; the max keeps the left edge at the area's
            // left when the box is wider. For an area 0 to 1919 and a 400-wide box, left stays
            // between 0 and 1520.
            place.moveLeft(std::clamp(place.left(), room.left(),
                                      std::max(room.left(), room.right() - place.width() + 1)));
            place.moveTop(std::clamp(place.top(), room.top(),
                                     std::max(room.top(), room.bottom() - place.height() + 1)));
        }
        box->move(place.topLeft());
    }
    // Replaces any entry whose box is gone.
    boxes[key] = box;
    // Erases the entry only if it still names this box.
    QObject::connect(box, &QMessageBox::finished, box, [key, box] {
        auto& open = ShownBoxes();
        if (const auto it = open.find(key); it != open.end() && it->second == box)
            open.erase(it);
    });
    box->show();
}

Task<void> QtUiServices::Delay(int ms)
{
    // The awaiter lives in the frame, so cancelling the Task destroys it along with the wait.
    DelayFor wait(ms);
    co_await wait;
}

Task<void> QtUiServices::OnWorker(std::function<void()> work)
{
    // The work is moved into the awaiter, which the frame owns until the wait ends.
    WorkOnThread call(std::move(work));
    co_await call;
}

QDateTime QtUiServices::Now() { return QDateTime::currentDateTime(); }

void QtUiServices::SetBusy(bool busy)
{
    // Needs a GUI application. Override cursors stack: each busy=true pushes a wait cursor and
    // each false pops one, so calls must pair.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

bool QtUiServices::ShellOpen(const QString& target)
{
    const QFileInfo info(target);
    // An existing path becomes a file URL of its absolute path; anything else is parsed as a URL
    // as it stands.
    const QUrl url = info.exists() ? QUrl::fromLocalFile(info.absoluteFilePath()) : QUrl(target);
    return QDesktopServices::openUrl(url);
}

QStringList UiServices::AssociatedCommand(const QString& file)
{
    return DesktopAssociatedCommand(file);
}

bool QtUiServices::StartProgram(const QString& program, const QStringList& args)
{
    // Starts the program detached and without a shell, so arguments pass as given; false when it
    // cannot start.
    return QProcess::startDetached(program, args);
}

QString QtUiServices::GetOpenFileName(QWidget* parent, const QString& title, const QString& dir,
                                      const QString& filter)
{
    // Filters in the '|' form are converted to Qt's form first.
    return QFileDialog::getOpenFileName(parent, title, dir, qtFilter(filter));
}

QString QtUiServices::GetSaveFileName(QWidget* parent, const QString& title, const QString& dir,
                                      const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, dir, qtFilter(filter));
}
