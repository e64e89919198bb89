// Programs a test starts (the simulated camera, the program itself, a sound
// server, a TFTP daemon) end with the test process, also when it dies without
// running its clean-up (a crash, a sanitizer's abort, a time-out's kill):
// none stays behind serving on its ports.
#pragma once

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Runs in the child between fork and exec: only async-signal-safe calls.
inline void EndWithThisProcessInChild(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)  // the test ended before the line above
        ::_exit(1);
}

// Keeps a modifier the test set before (a limit, a signal disposition).
inline void EndWithThisProcess(QProcess& child)
{
    const pid_t parent = ::getpid();
    child.setChildProcessModifier([parent, before = child.childProcessModifier()] {
        EndWithThisProcessInChild(parent);
        if (before)
            before();
    });
}
