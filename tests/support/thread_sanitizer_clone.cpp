// Starting a program under ThreadSanitizer. Qt starts programs with clone()
// sharing the parent's memory until the child runs exec (vfork semantics); the
// sanitizer's own clone() does its fork bookkeeping in the child as if memory
// were copied, so in a shared address space it overwrites the parent thread's
// state: from then on the thread's locks are no longer seen (every later
// hand-over looks like a race) and a new thread is refused. In the sanitizer
// build the test program starts such children with an ordinary fork(), which
// the sanitizer handles; the child runs the same function and execs.
#if defined(__SANITIZE_THREAD__)

#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list extra;
    va_start(extra, arg);
    pid_t* parentTid = va_arg(extra, pid_t*);
    void* tls = va_arg(extra, void*);
    pid_t* childTid = va_arg(extra, pid_t*);
    va_end(extra);
    if (!(flags & CLONE_VM)) {
        using CloneFn = int (*)(int (*)(void*), void*, int, void*, ...);
        static const auto next = reinterpret_cast<CloneFn>(::dlsym(RTLD_NEXT, "clone"));
        return next(fn, stack, flags, arg, parentTid, tls, childTid);
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(fn(arg));
    if (pid > 0 && (flags & CLONE_PIDFD) && parentTid)
        *parentTid = static_cast<pid_t>(::syscall(SYS_pidfd_open, pid, 0));
    return pid;
}

#endif
