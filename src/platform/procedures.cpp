#include "platform/procedures.h"

#include "platform/log.h"
#include "platform/thread_post.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <vector>

namespace {

// Every Procedures of the program, for EndProgram. GUI thread only.
std::vector<Procedures*>& allOwners()
{
    static std::vector<Procedures*> owners;
    return owners;
}

}  // namespace

Procedures::Procedures() { allOwners().push_back(this); }

Procedures::~Procedures()
{
    CancelAll();
    auto& owners = allOwners();
    owners.erase(std::remove(owners.begin(), owners.end(), this), owners.end());
}

void Procedures::Start(Task<void> task, const QString& name, FailureFn onFailure)
{
    if (task.Done()) {
        try {
            task.Result();
        } catch (...) {
            if (onFailure)
                onFailure(name, std::current_exception());
            else
                LogCaught(lcPlatform(), "Procedures, a procedure that failed");
        }
        return;
    }
    const auto handle = task.Release();
    m_running.push_back(
        Entry{std::coroutine_handle<task_detail::PromiseBase>::from_address(handle.address()), name,
              std::move(onFailure)});
    handle.promise().onEnd = &Procedures::Ended;
    handle.promise().keeper = this;
}

void Procedures::Ended(void* keeper, std::coroutine_handle<> self)
{
    auto* owner = static_cast<Procedures*>(keeper);
    const auto found =
        std::find_if(owner->m_running.begin(), owner->m_running.end(),
                     [&](const Entry& e) { return e.handle.address() == self.address(); });
    if (found != owner->m_running.end())
        owner->Finish(found);
}

void Procedures::Finish(std::list<Entry>::iterator entry)
{
    const std::exception_ptr failure = entry->handle.promise().failure;
    const QString name = entry->name;
    const FailureFn onFailure = std::move(entry->onFailure);
    const auto handle = entry->handle;
    m_running.erase(entry);
    handle.destroy();
    if (!failure)
        return;
    if (onFailure) {
        try {
            onFailure(name, failure);
        } catch (...) {
            LogCaught(lcPlatform(), "Procedures, reporting a failure");
        }
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        LogCaught(lcPlatform(), "Procedures, a procedure that failed");
    }
}

void Procedures::CancelAll()
{
    // A destructor that runs while a frame goes may start or end other
    // procedures of this owner: take one at a time.
    while (!m_running.empty()) {
        const auto handle = m_running.front().handle;
        m_running.pop_front();
        handle.destroy();
    }
}

void Procedures::EndProgram()
{
    // A copy: an owner may go while another's procedure is destroyed.
    const std::vector<Procedures*> owners = allOwners();
    for (Procedures* owner : owners) {
        const auto& now = allOwners();
        if (std::find(now.begin(), now.end(), owner) != now.end())
            owner->CancelAll();
    }
}

int Procedures::RunningEverywhere()
{
    int count = 0;
    for (const Procedures* owner : allOwners())
        count += owner->Running();
    return count;
}

void Waker::Wake()
{
    // Posted even from the GUI thread: the coroutine goes on from the event
    // loop, not from inside the caller (a timer's or a box's own signal).
    PostTo(QCoreApplication::instance(), [self = shared_from_this()] { self->Resume(); });
}

void Waker::Resume()
{
    if (!m_armed)
        return;  // cancelled meanwhile
    m_armed = false;
    m_handle.resume();
}
