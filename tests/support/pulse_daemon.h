// A sound server of the test's own: a PulseAudio daemon with one null sink,
// listening on a socket in a temporary folder, with its own runtime folder
// and home so that it never meets another daemon. Start() points this
// process's PULSE_SERVER at it. `SinkMonitor` records what the sink plays
// (its monitor, 8000 samples per second, mono) with parec on a thread of its
// own, and stamps every 10 ms of it with the time it arrived.
// Used by the sound tests and by bench_audio.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

inline qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class PulseDaemon {
public:
    ~PulseDaemon()
    {
        Stop();
        if (m_dir)
            qputenv("PULSE_SERVER", m_oldServer);  // back to what the process had
    }

    // False with `why` when the daemon or its tools are not installed or it
    // does not answer within 20 s.
    // Makes the daemon's folder and points PULSE_SERVER at its socket, where
    // no server answers until Start().
    void Prepare()
    {
        if (!m_dir) {
            m_oldServer = qgetenv("PULSE_SERVER");
            m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/campa-XXXXXX"));
            QDir(m_dir->path()).mkpath(QStringLiteral("run"));
            QDir(m_dir->path()).mkpath(QStringLiteral("home"));
            QFile script(m_dir->filePath(QStringLiteral("daemon.pa")));
            if (script.open(QIODevice::WriteOnly))
                script.write("load-module module-null-sink sink_name=out rate=48000\n"
                             "set-default-sink out\n"
                             "load-module module-native-protocol-unix auth-anonymous=1 socket="
                             + Socket().toUtf8() + "\n");
        }
        qputenv("PULSE_SERVER", Server().toUtf8());
    }

    bool Start(QString* why = nullptr)
    {
        const auto fail = [&](const QString& text) {
            if (why)
                *why = text;
            Stop();
            return false;
        };
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            return fail(QStringLiteral("pulseaudio and pulseaudio-utils are not installed "
                                       "(scripts/setup.sh installs them)"));
        Prepare();
        QFile::remove(Socket());
        QProcessEnvironment env = Environment();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        m_process->setProgram(QStringLiteral("pulseaudio"));
        m_process->setArguments(
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
             QStringLiteral("-F"), m_dir->filePath(QStringLiteral("daemon.pa"))});
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        EndWithThisProcess(*m_process);
        m_process->start();
        if (!m_process->waitForStarted(10000))
            return fail(QStringLiteral("pulseaudio did not start: ") + m_process->errorString());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (m_process->state() != QProcess::Running)
                return fail(QStringLiteral("pulseaudio ended at start (exit code %1)")
                                .arg(m_process->exitCode()));
            if (Answers())
                return true;
            QThread::msleep(50);
        }
        return fail(QStringLiteral("pulseaudio did not answer on its socket within 20 s"));
    }

    QString Server() const { return QStringLiteral("unix:") + Socket(); }
    QString Socket() const { return m_dir ? m_dir->filePath(QStringLiteral("sock")) : QString(); }
    qint64 Pid() const { return m_process ? m_process->processId() : 0; }
    bool Running() const { return m_process && m_process->state() == QProcess::Running; }

    void Pause() { Signal(SIGSTOP); }
    void Resume() { Signal(SIGCONT); }
    // Ends the daemon at once, as a crash would.
    void Kill()
    {
        if (!Running())
            return;
        Signal(SIGKILL);
        m_process->waitForFinished(10000);
        m_process.reset();
    }
    void Stop()
    {
        if (!Running())
            return;
        Signal(SIGCONT);
        m_process->terminate();
        if (!m_process->waitForFinished(10000))
            Kill();
        m_process.reset();
    }

    // pactl against this daemon; its output, or an empty text when it fails.
    QByteArray Pactl(const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(QStringLiteral("pactl"), args);
        if (!p.waitForFinished(10000) || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished(1000);
            return {};
        }
        return p.readAllStandardOutput();
    }

private:
    bool Answers() const { return !Pactl({QStringLiteral("info")}).isEmpty(); }

    void Signal(int sig)
    {
        if (Running())
            ::kill(static_cast<pid_t>(m_process->processId()), sig);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("PULSE_SERVER"), Server());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_oldServer;
};

class SinkMonitor {
public:
    static constexpr int kRate = 8000;
    static constexpr int kChunk = kRate / 100;  // 10 ms

    ~SinkMonitor() { Stop(); }

    // Records the default sink's monitor of the server in PULSE_SERVER, or
    // one stream of it (`sinkInput` >= 0, pactl's sink-input index).
    bool Start(int sinkInput = -1)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const QByteArray stream = "--monitor-stream=" + QByteArray::number(sinkInput);
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            EndWithThisProcessInChild(parent);
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            const char* device = sinkInput >= 0 ? stream.constData() : "--device=out.monitor";
            ::execlp("parec", "parec", device, "--rate=8000", "--channels=1", "--format=s16le",
                     "--latency-msec=10", "--raw", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        m_fd = fds[0];
        m_thread = std::thread([this] { Read(); });
        return true;
    }

    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    // Arrival time (SteadyMs) of the first 10 ms louder than `level` (peak)
    // that arrived at or after `afterMs`; -1 when none yet.
    qint64 FirstLoudAfter(qint64 afterMs, int level = 1000) const
    {
        std::lock_guard lock(m_mutex);
        for (size_t c = 0; c < m_arrival.size(); ++c) {
            if (m_arrival[c] < afterMs)
                continue;
            for (size_t i = c * kChunk; i < (c + 1) * kChunk; ++i)
                if (std::abs(m_samples[i]) > level)
                    return m_arrival[c];
        }
        return -1;
    }
    // True when the last `ms` recorded are silent (peak below `level`).
    bool QuietFor(int ms, int level = 1000) const
    {
        std::lock_guard lock(m_mutex);
        const size_t n = static_cast<size_t>(ms) * kRate / 1000;
        if (m_samples.size() < n)
            return false;
        for (size_t i = m_samples.size() - n; i < m_samples.size(); ++i)
            if (std::abs(m_samples[i]) > level)
                return false;
        return true;
    }
    // The samples of the 10 ms pieces that arrived in [fromMs, toMs).
    std::vector<qint16> Samples(qint64 fromMs, qint64 toMs) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<qint16> out;
        for (size_t c = 0; c < m_arrival.size(); ++c)
            if (m_arrival[c] >= fromMs && m_arrival[c] < toMs)
                out.insert(out.end(), m_samples.begin() + static_cast<qsizetype>(c * kChunk),
                           m_samples.begin() + static_cast<qsizetype>((c + 1) * kChunk));
        return out;
    }
    size_t SampleCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples.size();
    }

private:
    void Read()
    {
        std::vector<qint16> chunk(kChunk);
        size_t have = 0;
        for (;;) {
            const ssize_t r = ::read(m_fd, reinterpret_cast<char*>(chunk.data()) + have,
                                     kChunk * sizeof(qint16) - have);
            if (r <= 0)
                return;
            have += static_cast<size_t>(r);
            if (have < kChunk * sizeof(qint16))
                continue;
            have = 0;
            std::lock_guard lock(m_mutex);
            m_samples.insert(m_samples.end(), chunk.begin(), chunk.end());
            m_arrival.push_back(SteadyMs());
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<qint16> m_samples;
    std::vector<qint64> m_arrival;  // per 10 ms piece
};

// Share of a signal's power at `frequency` (Goertzel) and its RMS.
inline void ToneShare(const std::vector<qint16>& s, double frequency, int rate, double& share,
                      double& rms)
{
    const double w = 2 * M_PI * frequency / rate;
    double s1 = 0, s2 = 0, energy = 0;
    for (qint16 v : s) {
        const double s0 = v + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += static_cast<double>(v) * v;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    const auto n = static_cast<double>(s.size());
    share = energy > 0 ? (2 * power / n) / energy : 0;
    rms = n > 0 ? std::sqrt(energy / n) : 0;
}
