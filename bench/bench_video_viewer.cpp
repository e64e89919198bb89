// Video viewer cost and camera-sound latency.
//
// Viewer CPU: camsim serves N protocol-3 cameras (H.264 in MPEG-TS) on
// loopback. In this process N viewers play them, each drawing into a shown
// (offscreen) VideoSurface at the camera's size. At the same time, for every
// camera, `ffmpeg -threads 1 -i URL -f null -` decodes the same stream in a
// process of its own. After the run the CPU time per decoded picture of the
// viewers (this process: CLOCK_PROCESS_CPUTIME_ID) is compared with that of
// the ffmpeg processes (their user + system time, read when they end).
//
// Sound latency: a protocol-3 camera's sound channel (image server OpenAudio,
// viewer AudioOn) and a protocol-4 camera's stream mode 3: for every block,
// the wall-clock time it is handed to the sound output minus the camera's
// time of its first sample.
//
//   bench_video_viewer [--seconds S] [--streams N] [--size WxH] [--fps F] [--only cpu|audio]
//                      [--display none|convert|paint] [--window WxH (size shown)] [--smoke]
// --smoke is the test script's short run: one stream for 5 s, each sound
// protocol for 5 s (ffmpeg takes about 5 s to start counting its pictures).
#include "platform/audio/audio_player.h"
#include "platform/image_server/http_image_server.h"
#include "platform/image_server/video_surface.h"
#include "platform/video_viewer/http_wis_viewer.h"
#include "run_address.h"
#include "task_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

// What the viewers do with their pictures: nothing (decode only), convert them
// for a window that is not shown, or convert and paint them (the default).
enum class Shown { None, Convert, Paint };
// Read by Slot::Connect: Paint shows the surface and attaches it, Convert only attaches it, and
// None attaches nothing, so the viewer only decodes.
Shown gDisplay = Shown::Paint;
// When --window sets it, Connect uses this size instead of the stream's for both the surface and
// attachWindow; RunCpu uses it only for the printed window size.
QSize gWindow;  // size shown; empty: the stream's own size

// CPU time of the whole process across all threads, so decoding and painting are counted together;
// only the difference of two reads is used.
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs a nested event loop for ms milliseconds so timers, signals and network events keep being
// delivered while the benchmark waits; a plain sleep would deliver no events on this thread.
void Pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts camsim from the build tree and collects, from its startup output, one address and port
// pair per camera in the order they are printed.
struct Camsim {
    QProcess process;
    std::vector<std::pair<QString, int>> cams;
    // Returns false unless exactly n "at address:port" lines were read; cams keeps whatever was
    // parsed either way.
    bool Start(int n, int protocol, QSize size, int fps)
    {
        process.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/camsim/camsim"),
            {QStringLiteral("--cameras"), QString::number(n), QStringLiteral("--port"),
             QStringLiteral("0"), QStringLiteral("--protocol"), QString::number(protocol),
             QStringLiteral("--address"), RunAddress(), QStringLiteral("--size"),
             QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), QStringLiteral("--fps"),
             QString::number(fps), QStringLiteral("--discovery-port"), QStringLiteral("0"),
             QStringLiteral("--quiet")});
        QByteArray out;
        // Each wait gets its own 20 s, so the loop ends on the ready line or on the first 20 s
        // without output, not on a total deadline.
        while (!out.contains("camsim: ready") && process.waitForReadyRead(20000))
            out += process.readAllStandardOutput();
        static const QRegularExpression re(QStringLiteral("at ([0-9.]+):(\\d+)"));
        for (const QByteArray& line : out.split('\n')) {
            const auto m = re.match(QString::fromUtf8(line));
            if (m.hasMatch())
                cams.emplace_back(m.captured(1), m.captured(2).toInt());
        }
        return static_cast<int>(cams.size()) == n;
    }
    // SIGTERM lets camsim end on its own; then this waits up to 5 s for it to exit.
    ~Camsim()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
            process.waitForFinished(5000);
        }
    }
};

// The engine's steps for one protocol-3 slot.
struct Slot {
    // Each Slot creates its own server, viewer and surface when built, so std::vector<Slot>(n) in
    // RunCpu gives n independent sets.
    std::unique_ptr<HttpImageServer> cam = std::make_unique<HttpImageServer>();
    std::unique_ptr<HttpWisViewer> viewer = std::make_unique<HttpWisViewer>();
    std::unique_ptr<VideoSurface> surface = std::make_unique<VideoSurface>();
    // Used as the viewer's auth text and, in RunAudio, passed to openAudio, so both calls of one
    // slot carry the same value.
    QString nonce = QStringLiteral("20481377");

    // Returns false when the probe gives a non-positive viewer parameter, before the viewer is
    // touched; otherwise the surface is sized and attached before the viewer starts.
    bool Connect(const QString& address, int port, QSize size)
    {
        if (!gWindow.isEmpty())
            size = gWindow;
        cam->setIPAddress(address);
        cam->setPort(port);
        cam->setUserName(QStringLiteral("admin"));
        cam->setPassword(QStringLiteral("admin"));
        cam->setProtocol(3);
        // AwaitTask blocks until probeInit finishes, so the two viewer parameters are read only
        // after the probe.
        AwaitTask(cam->probeInit());
        if (cam->viewerParam1() <= 0 || cam->viewerParam2() <= 0)
            return false;
        viewer->setViewerParam1(QString::number(cam->viewerParam1()));
        viewer->setViewerParam2(QString::number(cam->viewerParam2()));
        viewer->setAuthText(nonce);
        viewer->connectTo(address);
        surface->resize(size);
        // Only Paint shows the window; Convert attaches a hidden surface, so conversion still runs
        // but nothing is painted.
        if (gDisplay == Shown::Paint)
            surface->show();
        if (gDisplay != Shown::None)
            viewer->attachWindow(surface.get(), size.width(), size.height());
        viewer->start();
        return true;
    }
};

// One single-threaded ffmpeg decoding to the null output as the reference; its stderr, where
// -stats writes progress, comes back through a pipe.
struct Ffmpeg {
    pid_t pid = -1;
    int errFd = -1;
    QByteArray err;

    bool Start(const QString& url)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        // In the child, stderr becomes the pipe's write end and both original ends are closed; if
        // execlp fails the child exits with 127.
        if (pid == 0) {
            dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            const QByteArray u = url.toUtf8();
            execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-stats",
                   "-threads", "1", "-i", u.constData(), "-f", "null", "-", nullptr);
            _exit(127);
        }
        ::close(fds[1]);
        // The parent has closed its copy of the write end, so read in Finish sees end of file once
        // ffmpeg exits.
        errFd = fds[0];
        return pid > 0;
    }
    // Ends it (SIGINT: ffmpeg finishes cleanly), returns its CPU seconds and the pictures it
    // decoded.
    void Finish(double& cpu, long& frames)
    {
        ::kill(pid, SIGINT);
        char buf[4096];
        ssize_t n = 0;
        // Reads until ffmpeg closes stderr, so this returns only after it has stopped following
        // SIGINT.
        while ((n = ::read(errFd, buf, sizeof buf)) > 0)
            err.append(buf, static_cast<int>(n));
        ::close(errFd);
        int status = 0;
        rusage ru{};
        // wait4 reaps the child and fills ru with that child's own user and system time.
        wait4(pid, &status, 0, &ru);
        cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
              + static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        // -stats rewrites its progress line repeatedly; the loop keeps the last "frame=" value, so
        // "frame=  120 … frame=  745" gives 745, and no match gives 0.
        static const QRegularExpression re(QStringLiteral("frame=\\s*(\\d+)"));
        frames = 0;
        auto it = re.globalMatch(QString::fromUtf8(err));
        while (it.hasNext())
            frames = it.next().captured(1).toLong();
    }
};

// Starts N cameras, connects one viewer and one ffmpeg per camera, warms up for 3 s, then measures
// this process's CPU over the timed window only; ffmpeg's CPU and pictures cover its whole life,
// warm-up included.
int RunCpu(int streams, QSize size, int fps, int seconds)
{
    Camsim sim;
    if (!sim.Start(streams, 3, size, fps)) {
        std::fprintf(stderr, "camsim did not start\n");
        return 1;
    }
    std::vector<Slot> viewers(static_cast<size_t>(streams));
    std::vector<Ffmpeg> ffmpegs(static_cast<size_t>(streams));
    for (int i = 0; i < streams; ++i) {
        auto& s = viewers[static_cast<size_t>(i)];
        if (!s.Connect(sim.cams[static_cast<size_t>(i)].first,
                       sim.cams[static_cast<size_t>(i)].second, size)) {
            std::fprintf(stderr, "probe failed\n");
            return 1;
        }
        // ffmpeg logs in with its own ticket.
        HttpImageServer probe;
        probe.setIPAddress(sim.cams[static_cast<size_t>(i)].first);
        probe.setPort(sim.cams[static_cast<size_t>(i)].second);
        probe.setUserName(QStringLiteral("admin"));
        probe.setPassword(QStringLiteral("admin"));
        probe.setProtocol(3);
        // In the URL built below, viewerParam2 is the user name, a fixed string the password, the
        // camera address the host and viewerParam1 the port.
        AwaitTask(probe.probeInit());
        ffmpegs[static_cast<size_t>(i)].Start(QStringLiteral("http://%1:%2@%3:%4/api/stream.ts")
                                                  .arg(probe.viewerParam2())
                                                  .arg(QStringLiteral("55501234"))
                                                  .arg(sim.cams[static_cast<size_t>(i)].first)
                                                  .arg(probe.viewerParam1()));
    }
    Pump(3000);  // warm-up: connections, first key frames
    // Counts before the timed window, subtracted afterwards so warm-up pictures are excluded;
    // damaged has no such baseline and includes warm-up.
    quint64 frames0 = 0, shown0 = 0;
    for (auto& s : viewers) {
        frames0 += s.viewer->stats().frames;
        shown0 += s.viewer->stats().framesShown;
    }
    const double cpu0 = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Pump(seconds * 1000);
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    quint64 frames = 0, shown = 0, damaged = 0;
    for (auto& s : viewers) {
        frames += s.viewer->stats().frames;
        shown += s.viewer->stats().framesShown;
        damaged += s.viewer->stats().damaged;
    }
    frames -= frames0;
    shown -= shown0;
    double ffCpu = 0;
    long ffFrames = 0;
    for (auto& f : ffmpegs) {
        double c = 0;
        long n = 0;
        f.Finish(c, n);
        ffCpu += c;
        ffFrames += n;
    }
    for (auto& s : viewers)
        s.viewer->stop();
    // CPU per picture: 2.5 s over 1000 frames gives 2.5 ms; zero frames gives 0 instead of
    // dividing by zero.
    const double viewerMs = frames ? cpu * 1000.0 / static_cast<double>(frames) : 0;
    const double ffMs = ffFrames ? ffCpu * 1000.0 / static_cast<double>(ffFrames) : 0;
    // cores is CPU seconds per wall second, so 1.2 s over 10 s gives 0.12; a ratio above 1 means
    // the viewers spend more per picture than ffmpeg, and it is 0 when ffmpeg counted no pictures.
    std::printf("cpu display=%s window=%dx%d streams=%d size=%dx%d fps=%d seconds=%.1f viewer: "
                "cores=%.3f frames=%llu "
                "shown=%llu damaged=%llu ms/frame=%.3f | ffmpeg -threads 1: cpu=%.2fs frames=%ld "
                "ms/frame=%.3f (whole run incl. warm-up) | ratio=%.2f\n",
                gDisplay == Shown::None      ? "none"
                : gDisplay == Shown::Convert ? "convert"
                                             : "paint",
                gWindow.isEmpty() ? size.width() : gWindow.width(),
                gWindow.isEmpty() ? size.height() : gWindow.height(), streams, size.width(),
                size.height(), fps, elapsed, cpu / elapsed, static_cast<unsigned long long>(frames),
                static_cast<unsigned long long>(shown), static_cast<unsigned long long>(damaged),
                viewerMs, ffCpu, ffFrames, ffMs, ffMs > 0 ? viewerMs / ffMs : 0.0);
    std::fflush(stdout);
    return 0;
}

// Per-block delays in milliseconds; the mutex lets the tap callback and Print run on different
// threads.
struct Latency {
    std::mutex mutex;
    std::vector<double> ms;
    void Add(qint64 firstUs, qint64 handedUs)
    {
        // A non-positive first-sample time is dropped rather than turned into a huge delay.
        if (firstUs <= 0)
            return;
        std::lock_guard lock(mutex);
        ms.push_back(static_cast<double>(handedUs - firstUs) / 1000.0);
    }
    void Print(const char* what)
    {
        std::lock_guard lock(mutex);
        std::sort(ms.begin(), ms.end());
        if (ms.empty()) {
            std::printf("audio %s: no blocks\n", what);
            return;
        }
        // Nearest rank with the index truncated: with 21 values, at(0.5) reads index 10 and
        // at(0.95) reads index 19.
        const auto at = [&](double q) { return ms[static_cast<size_t>(q * (ms.size() - 1))]; };
        std::printf("audio %s: blocks=%zu latency first sample -> sink: min=%.1f median=%.1f "
                    "p95=%.1f max=%.1f ms\n",
                    what, ms.size(), ms.front(), at(0.5), at(0.95), ms.back());
        std::fflush(stdout);
    }
};

// The inner block ends the protocol-3 camera and its slot before the protocol-4 camera starts, so
// the two runs never overlap; returns 1 if a camsim or the connect fails.
int RunAudio(int seconds)
{
    {
        Camsim sim;
        if (!sim.Start(1, 3, QSize(640, 480), 25))
            return 1;
        Slot slot;
        if (!slot.Connect(sim.cams[0].first, sim.cams[0].second, QSize(320, 240)))
            return 1;
        // Gives the video connection 1 s to settle before sound is requested.
        Pump(1000);
        AwaitTask(slot.cam->openAudio(slot.nonce));
        slot.viewer->audioOn();
        Latency lat;
        // Both times reach Add in microseconds, which it converts to milliseconds.
        slot.viewer->audioPlayer()->SetHandedTap([&](qint64 a, qint64 b) { lat.Add(a, b); });
        Pump(seconds * 1000);
        slot.viewer->stop();
        lat.Print("protocol 3 (viewer)");
    }
    Camsim sim;
    if (!sim.Start(1, 4, QSize(640, 480), 25))
        return 1;
    HttpImageServer cam;
    VideoSurface surface;
    cam.setIPAddress(sim.cams[0].first);
    cam.setPort(sim.cams[0].second);
    cam.setUserName(QStringLiteral("admin"));
    cam.setPassword(QStringLiteral("admin"));
    cam.setProtocol(4);
    // Here no separate viewer is used: the image server draws to the surface itself, and stream
    // mode 3 is the mode whose sound blocks are measured.
    cam.setDisplay(&surface);
    cam.setDisplayEnabled(true);
    cam.setStreamMode(3);
    cam.start();
    Latency lat;
    cam.audioPlayer()->SetHandedTap([&](qint64 a, qint64 b) { lat.Add(a, b); });
    Pump(seconds * 1000);
    cam.stop();
    lat.Print("protocol 4 (image server, stream mode 3)");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Defaults: 30 s, 4 streams, 25 fps, 640x480.
    int seconds = 30, streams = 4, fps = 25;
    QSize size(640, 480);
    QString only;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // args.value gives an empty string past the end, so a trailing option without a value
        // yields 0 or an empty size instead of reading out of range.
        const QString next = args.value(i + 1);
        if (args[i] == QLatin1String("--seconds"))
            seconds = next.toInt(), ++i;
        else if (args[i] == QLatin1String("--streams"))
            streams = next.toInt(), ++i;
        else if (args[i] == QLatin1String("--fps"))
            fps = next.toInt(), ++i;
        else if (args[i] == QLatin1String("--size")) {
            const QStringList p = next.split(QLatin1Char('x'));
            size = QSize(p.value(0).toInt(), p.value(1).toInt());
            ++i;
        } else if (args[i] == QLatin1String("--smoke")) {
            // Takes effect where it appears; a later --seconds or --streams overrides it.
            seconds = 5, streams = 1;
        } else if (args[i] == QLatin1String("--only")) {
            only = next, ++i;
        } else if (args[i] == QLatin1String("--window")) {
            const QStringList p = next.split(QLatin1Char('x'));
            gWindow = QSize(p.value(0).toInt(), p.value(1).toInt());
            ++i;
        } else if (args[i] == QLatin1String("--display")) {
            // Any value other than none or convert, including a missing one, selects Paint.
            gDisplay = next == QLatin1String("none")      ? Shown::None
                       : next == QLatin1String("convert") ? Shown::Convert
                                                          : Shown::Paint;
            ++i;
        }
    }
    // rc ORs both results, so it is 1 if either part failed.
    int rc = 0;
    if (only.isEmpty() || only == QLatin1String("cpu"))
        rc |= RunCpu(streams, size, fps, seconds);
    if (only.isEmpty() || only == QLatin1String("audio"))
        rc |= RunAudio(std::min(seconds, 20));
    return rc;
}
