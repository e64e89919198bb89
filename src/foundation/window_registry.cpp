/*
 * Keeps two tables: the windows that can be made, each a factory under a name, and the windows
 * made so far, each with its load order. Get makes a window on first use, runs Form_Load and, for
 * a widget registered with CloseUnloads::Yes, routes its close events through CloseFilter. A close
 * goes to handleClose, which asks Form_QueryUnload and then calls Unload. Unload runs Form_Unload,
 * forgets the window and deletes it later. RequestProgramEnd queues the deletion of every loaded
 * window, newest first, and the end of the event loop. Reset drops everything at once and cancels
 * a queued end.
 */
#include "foundation/window_registry.h"

#include "platform/log.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <algorithm>
#include <exception>

// Takes every close event of the windows it watches and returns true, so the decision is made by
// handleClose instead of the widget's own closeEvent. If handleClose throws, the failure is logged
// and the close is accepted anyway, so a window never stays open because its close handling
// failed.
class WindowRegistry::CloseFilter : public QObject {
public:
    explicit CloseFilter(WindowRegistry& registry) : m_registry(registry) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Any other event goes on to the window as usual.
        if (event->type() != QEvent::Close)
            return false;
        QObject* window = watched;
        try {
            if (m_registry.handleClose(window))
                event->accept();
            else
                event->ignore();
            // The event is consumed here; whether Qt closes the window depends only on the accept
            // or ignore set just above.
            return true;
        } catch (const std::exception& e) {
            qCWarning(lcFoundation)
                << "closing" << m_registry.NameOf(window) << "failed:" << e.what();
        } catch (...) {
            qCWarning(lcFoundation) << "closing" << m_registry.NameOf(window) << "failed";
        }
        // Reached only after an exception: the window closes even though its unload may not have
        // finished.
        event->accept();
        return true;
    }

private:
    // The registry owns this filter through m_closeFilter, so the reference stays valid for as
    // long as the filter exists.
    WindowRegistry& m_registry;
};

namespace {
// Only widgets are hidden; a window that is a plain QObject is left as it is.
void hideWindow(QObject* window)
{
    if (auto* widget = qobject_cast<QWidget*>(window))
        widget->hide();
}
}  // namespace

WindowRegistry::WindowRegistry() = default;
WindowRegistry::~WindowRegistry() = default;

// One registry for the whole program, a function-local static created on the first call.
WindowRegistry& windows()
{
    static WindowRegistry registry;
    return registry;
}

// Registering a name again replaces its factory and close rule; a window already loaded under that
// name is not touched.
void WindowRegistry::Register(const QString& name, Factory factory, CloseUnloads closeUnloads)
{
    m_registrations[name] = Registration{std::move(factory), closeUnloads};
}

bool WindowRegistry::IsRegistered(const QString& name) const
{
    return m_registrations.count(name) != 0;
}

// Never makes a window. It also returns null when the window was deleted elsewhere; that stale
// entry stays until Get or Unload removes it.
QObject* WindowRegistry::IfLoaded(const QString& name) const
{
    const auto it = m_loaded.find(name);
    return it == m_loaded.end() ? nullptr : it->second.window.data();
}

bool WindowRegistry::IsLoaded(const QString& name) const { return IfLoaded(name) != nullptr; }

// Returns the loaded window, or makes one with the factory. Returns null when the end of the
// program was requested, the name is unknown, the factory is empty or returns null, or the window
// unloaded itself during Form_Load.
QObject* WindowRegistry::Get(const QString& name)
{
    if (const auto it = m_loaded.find(name); it != m_loaded.end()) {
        if (it->second.window)
            return it->second.window.data();
        m_loaded.erase(it);  // deleted behind our back
    }
    // After RequestProgramEnd no new window is made, although windows that are already loaded are
    // still returned above.
    if (m_endRequested)
        return nullptr;
    const auto reg = m_registrations.find(name);
    if (reg == m_registrations.end())
        return nullptr;
    const Factory factory = reg->second.factory;  // the factory may register others
    const CloseUnloads closeUnloads = reg->second.closeUnloads;
    QObject* window = factory ? factory() : nullptr;
    if (!window)
        return nullptr;
    // The window is recorded before Form_Load so that its load code can find itself through
    // IfLoaded or NameOf. m_nextOrder only grows, which gives LoadedNames its order.
    m_loaded[name] = Loaded{window, false, m_nextOrder++};
    // Only widgets receive close events, so other objects get no filter.
    if (closeUnloads == CloseUnloads::Yes && window->isWidgetType()) {
        // One filter, made on first need, serves every window that closes by unloading.
        if (!m_closeFilter)
            m_closeFilter = std::make_unique<CloseFilter>(*this);
        window->installEventFilter(m_closeFilter.get());
    }
    // An object without WindowLifecycle counts as loaded without any load step.
    if (auto* lifecycle = dynamic_cast<WindowLifecycle*>(window)) {
        try {
            lifecycle->Form_Load();
        } catch (...) {
            // A window whose load failed is not loaded.
            if (const auto it = m_loaded.find(name);
                it != m_loaded.end() && it->second.window == window)
                m_loaded.erase(it);
            hideWindow(window);
            window->deleteLater();
            // The exception reaches the caller of Get. The entry is erased only when it still
            // holds this window, so a window registered under the same name during the load is
            // kept.
            throw;
        }
    }
    // The window may have unloaded itself while loading.
    const auto it = m_loaded.find(name);
    return (it != m_loaded.end() && it->second.window == window) ? window : nullptr;
}

// Does nothing for a name that is not loaded. The unloading flag stops a nested Unload of the same
// name, for example a close sent from Form_Unload that comes back through handleClose.
void WindowRegistry::Unload(const QString& name)
{
    const auto it = m_loaded.find(name);
    if (it == m_loaded.end())
        return;
    if (!it->second.window) {
        m_loaded.erase(it);
        return;
    }
    if (it->second.unloading)
        return;
    it->second.unloading = true;
    // A guarded copy lets Finish see whether Form_Unload deleted the window itself.
    const QPointer<QObject> window = it->second.window;

    // Whatever the unload handler does, the window ends up forgotten and deleted.
    struct Finish {
        WindowRegistry& registry;
        const QString& name;
        const QPointer<QObject>& window;
        ~Finish()
        {
            if (const auto found = registry.m_loaded.find(name);
                found != registry.m_loaded.end() && found->second.window == window)
                registry.m_loaded.erase(found);
            if (window) {
                hideWindow(window);
                window->deleteLater();
            }
        }
    } finish{*this, name, window};

    if (auto* lifecycle = dynamic_cast<WindowLifecycle*>(window.data()))
        lifecycle->Form_Unload();
}

// A window the registry does not hold is ignored.
void WindowRegistry::Unload(QObject* window)
{
    const QString name = NameOf(window);
    if (!name.isEmpty())
        Unload(name);
}

// Linear search over the loaded windows; null or unknown gives an empty string.
QString WindowRegistry::NameOf(const QObject* window) const
{
    if (!window)
        return {};
    for (const auto& [name, loaded] : m_loaded)
        if (loaded.window == window)
            return name;
    return {};
}

// Names of the live windows, the oldest load first. Entries whose window was deleted elsewhere are
// skipped.
std::vector<QString> WindowRegistry::LoadedNames() const
{
    std::vector<std::pair<quint64, QString>> ordered;
    for (const auto& [name, loaded] : m_loaded)
        if (loaded.window)
            ordered.emplace_back(loaded.order, name);
    std::sort(ordered.begin(), ordered.end());
    std::vector<QString> names;
    for (auto& entry : ordered)
        names.push_back(std::move(entry.second));
    return names;
}

// True lets the close go ahead. Windows the registry no longer holds, and windows already being
// unloaded, close without asking. A false from Form_QueryUnload cancels the close.
bool WindowRegistry::handleClose(QObject* window)
{
    const QString name = NameOf(window);
    if (name.isEmpty())
        return true;  // not ours (any more): let it close
    const auto it = m_loaded.find(name);
    // NameOf has just found the name, so the lookup cannot return end here.
    if (it->second.unloading)
        return true;
    if (auto* lifecycle = dynamic_cast<WindowLifecycle*>(window);
        lifecycle && !lifecycle->Form_QueryUnload())
        return false;
    Unload(name);
    return true;
}

// Only the first request counts. The end is queued so that the current handler finishes first. The
// captured generation makes a Reset in between cancel it.
void WindowRegistry::RequestProgramEnd(int exitCode)
{
    if (m_endRequested)
        return;
    m_endRequested = true;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            app,
            [this, exitCode, generation] {
                if (generation == m_generation)  // not forgotten by Reset meanwhile
                    finishProgramEnd(exitCode);
            },
            Qt::QueuedConnection);
    } else {
        // Without an application object there is no loop to queue on, so the end happens at once.
        finishProgramEnd(exitCode);
    }
}

// Forgets and deletes the windows, newest first, without calling Form_QueryUnload or Form_Unload.
// Each entry is erased before its deletion is queued. A failure is logged, and the exit still
// follows.
void WindowRegistry::finishProgramEnd(int exitCode)
{
    try {
        const std::vector<QString> names = LoadedNames();
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            const auto it = m_loaded.find(*name);
            if (it == m_loaded.end())
                continue;
            const QPointer<QObject> window = it->second.window;
            m_loaded.erase(it);
            if (window) {
                hideWindow(window);
                window->deleteLater();
            }
        }
    } catch (...) {
        LogCaught(lcFoundation(), "ending the program");
    }
    // Quitting with no event loop running (the end was reached from a bare
    // processEvents) would leave the thread's quit flag set, and every loop
    // started later, a modal dialog's included, would return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(exitCode);
}

// Pointers are gathered and both tables cleared before any deletion. That way a destructor that
// reaches the registry finds it empty. Deletion is immediate, and posted deferred deletes are
// flushed so that no earlier deleteLater runs afterwards. Incrementing the generation disarms a
// queued program end.
void WindowRegistry::Reset()
{
    std::vector<QPointer<QObject>> doomed;
    for (auto& [name, loaded] : m_loaded)
        doomed.push_back(loaded.window);
    m_loaded.clear();
    m_registrations.clear();
    m_endRequested = false;
    m_nextOrder = 0;
    ++m_generation;
    for (const QPointer<QObject>& window : doomed)
        delete window.data();
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
