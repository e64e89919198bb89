#include "platform/thread_post.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <deque>
#include <mutex>

namespace {

// One lock for every inbox. Each side touches an inbox, its works and its
// wake-up events only while holding it, so whatever a poster wrote is ordered
// before the receiving side reads it. Recursive: moving a new inbox to its
// thread sends it an event at once, on the poster's thread.
std::recursive_mutex& PostMutex()
{
    static auto* mutex = new std::recursive_mutex;  // kept to the very end of the run
    return *mutex;
}

const QEvent::Type kRunOne = static_cast<QEvent::Type>(QEvent::registerEventType());

// One per receiving thread, living in it. Each post queues one work and one
// wake-up event; each wake-up runs the oldest work, so the order among the
// thread's other events stays that of the posts.
class Inbox : public QObject {
public:
    struct Item {
        QPointer<QObject> receiver;
        std::function<void()> work;
    };
    std::deque<Item> works;  // guarded by PostMutex()

    bool event(QEvent* e) override
    {
        Item item;
        {
            std::unique_lock lock(PostMutex());
            if (e->type() != kRunOne) {
                lock.unlock();
                return QObject::event(e);
            }
            if (works.empty())
                return true;
            item = std::move(works.front());
            works.pop_front();
        }
        if (item.receiver && item.work)
            item.work();
        return true;
    }
};

QHash<QThread*, Inbox*>& Inboxes()  // guarded by PostMutex()
{
    static auto* inboxes = new QHash<QThread*, Inbox*>;
    return *inboxes;
}

}  // namespace

void PostTo(QObject* receiver, std::function<void()> work)
{
    if (!receiver || !work)
        return;
    std::lock_guard lock(PostMutex());
    QThread* thread = receiver->thread();
    Inbox*& inbox = Inboxes()[thread];
    if (!inbox) {
        inbox = new Inbox;
        inbox->moveToThread(thread);
        // A thread that ends takes its inbox along: what waits there could
        // never run, as with events posted to a finished thread.
        QObject::connect(
            thread, &QThread::finished, inbox,
            [thread] {
                std::lock_guard lock(PostMutex());
                Inboxes().remove(thread);
            },
            Qt::DirectConnection);
        QObject::connect(thread, &QThread::finished, inbox, &QObject::deleteLater);
    }
    inbox->works.push_back({QPointer<QObject>(receiver), std::move(work)});
    QCoreApplication::postEvent(inbox, new QEvent(kRunOne));
}
