// Load of a benchmark's own: `n` processes that each keep one core busy until
// the benchmark ends, so that a figure taken "under load" asks the same of any
// machine, whatever else runs on it. They are processes, not threads, so the
// benchmark's own CPU time (getrusage of itself) does not count them, and
// they end with the benchmark also when it dies without its clean-up.
#pragma once

#include <QFile>
#include <QString>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class BusyLoad {
public:
    // Starts the processes; best made before the benchmark starts a thread.
    explicit BusyLoad(int n)
    {
        const pid_t parent = ::getpid();
        for (int i = 0; i < n; ++i) {
            const pid_t pid = ::fork();
            if (pid < 0)
                break;
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(0);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            m_pids.push_back(pid);
        }
    }
    ~BusyLoad()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

    int Count() const { return static_cast<int>(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

// The machine's load average over 1, 5 and 15 minutes, as /proc/loadavg says.
inline QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}
