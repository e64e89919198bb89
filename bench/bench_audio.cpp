// Camera sound as the operator hears it: the program's engine and video
// windows (offscreen) with a protocol-3 and a protocol-4 simulated camera, a
// PulseAudio daemon of its own with a null sink, and what the sink plays read
// back from its monitor with parec.
//
// - Press to sound: 20 presses of each camera's audio button (the window's
//   skin, clicked as the mouse does), each from the press to the first 10 ms
//   of the monitor louder than a peak of 1000; a press plays when that comes
//   within 2.5 s.
// - Two cameras 60 s: both cameras' sound on at once, each stream recorded on
//   its own (parec --monitor-stream, so the two tones cannot cancel in the
//   mix), and every run of more than 50 ms without the tone counted as a gap.
// - The CPU that sound adds: the program's CPU time over 20 s with both
//   cameras' pictures, with and without their sound.
//
// Every figure line ends with the load the run made (--load N: N busy
// processes of its own, so that a figure under load asks the same of any
// machine) and the machine's load average when the line was printed.
//
//   bench_audio [--seconds S] [--load N] [--smoke]
// --seconds is the two-camera run (60 by default); --smoke is the short run
// the test script makes: 3 presses per camera, 5 s of two cameras, 3 s of CPU
// each way.
#include "busy_load.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/resources.h"
#include "foundation/window_registry.h"
#include "platform/audio/audio_player.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/video_surface.h"
#include "run_address.h"
#include "support/camsim_process.h"
#include "support/pulse_daemon.h"
#include "support/real_time_ui.h"
#include "support/skin_mouse.h"
#include "views/frm_client.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kLoud = 1000;
constexpr int kPlayedMs = 2500;

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Pump(int ms)
{
    WaitUntil([] { return false; }, ms);
}

// Gaps in one stream's recording: runs of more than `gapMs` without a sample
// above kLoud, from its first loud sample to its last.
int Gaps(const std::vector<qint16>& s, int gapMs, int& longestMs)
{
    size_t first = 0, last = s.size();
    while (first < s.size() && std::abs(s[first]) <= kLoud)
        ++first;
    while (last > first && std::abs(s[last - 1]) <= kLoud)
        --last;
    int gaps = 0;
    size_t run = 0;
    longestMs = 0;
    const size_t limit = static_cast<size_t>(gapMs) * SinkMonitor::kRate / 1000;
    for (size_t i = first; i < last; ++i) {
        if (std::abs(s[i]) <= kLoud) {
            ++run;
            continue;
        }
        if (run > limit)
            ++gaps;
        longestMs = std::max(
            longestMs, static_cast<int>(run * 1000 / static_cast<size_t>(SinkMonitor::kRate)));
        run = 0;
    }
    return gaps;
}

struct Options {
    int presses = 20;     // per camera
    int seconds = 60;     // two cameras at once
    int cpuSeconds = 20;  // each way
    int load = 0;         // busy processes made
};

// What ends every figure line: the load this run made and the load average.
QString LoadSaid(const Options& o)
{
    return QStringLiteral("(load: %1 busy processes, load average %2)")
        .arg(o.load)
        .arg(LoadAverage());
}

int Run(const Options& o)
{
    PulseDaemon daemon;
    QString why;
    if (!daemon.Start(&why)) {
        std::printf("bench_audio: no sound server: %s\n", qPrintable(why));
        return 1;
    }
    CamsimProcess sim3, sim4;
    if (!sim3.Start({QStringLiteral("--cameras"), QStringLiteral("1"), QStringLiteral("--protocol"),
                     QStringLiteral("3"), QStringLiteral("--address"), RunAddress(0)},
                    &why)
        || !sim4.Start({QStringLiteral("--cameras"), QStringLiteral("1"),
                        QStringLiteral("--protocol"), QStringLiteral("4"),
                        QStringLiteral("--address"), RunAddress(1)},
                       &why)) {
        std::printf("bench_audio: camsim did not start: %s\n", qPrintable(why));
        return 1;
    }

    RealTimeUi ui;
    QTemporaryDir data;
    SetAppPath(QStringLiteral(CAM_RESOURCES_DIR));
    SetDataPath(data.path());
    InitGlobalVariable();
    if (!LoadLanguageIni() || !LoadLang1Ini() || !LoadLang2Ini() || !LoadLang3Ini()) {
        std::printf("bench_audio: the shipped language pack cannot be read\n");
        return 1;
    }
    const CamsimProcess* sims[] = {&sim3, &sim4};
    for (int n = 1; n <= 2; ++n) {
        CamInfo& cam = gCam[n];
        cam.Assign = true;
        cam.Enable = true;
        cam.Protocol = n == 1 ? kProtocolViewer : kProtocolWebStream;
        cam.IPAddress = sims[n - 1]->cams[0].address;
        cam.Port = sims[n - 1]->cams[0].port;
        cam.UserName = QStringLiteral("admin");
        cam.Password = QStringLiteral("admin");
        cam.ServerName = QStringLiteral("Sim %1").arg(cam.Protocol);
    }
    WindowRegistry& registry = windows();
    registry.Reset();
    RegisterEngineWindow(registry);
    RegisterClientWindows(registry);
    if (!registry.Get<frmMain>(kEngineWindowName)) {
        std::printf("bench_audio: the engine did not load\n");
        return 1;
    }
    // The engine sets up a protocol-3 slot (and opens its window) once the
    // event loop runs, so each window is waited for as it comes; the bound is
    // one only a hang reaches.
    frmClient* window[3] = {};
    for (int n = 1; n <= 2; ++n) {
        const bool shown = WaitUntil(
            [&] {
                window[n] = registry.IfLoaded<frmClient>(ClientWindowName(n));
                return window[n] && window[n]->Picture1()->framesPainted() >= 5;
            },
            60000);
        if (!shown) {
            std::printf("bench_audio: %s from camera %d\n", window[n] ? "no pictures" : "no window",
                        n);
            return 1;
        }
    }
    const auto press = [&](int n) {
        SkinMouse(window[n]->SkinForm1()).click(gViewBtn[10].BtnName);
    };

    SinkMonitor monitor;
    if (!monitor.Start()) {
        std::printf("bench_audio: parec did not start\n");
        return 1;
    }
    for (int n = 1; n <= 2; ++n) {
        std::vector<qint64> ms;
        int played = 0;
        for (int i = 0; i < o.presses; ++i) {
            WaitUntil([&] { return monitor.QuietFor(300, kLoud); }, 10000);
            const qint64 pressed = SteadyMs();
            press(n);
            qint64 at = -1;
            WaitUntil([&] { return (at = monitor.FirstLoudAfter(pressed, kLoud)) >= 0; },
                      kPlayedMs);
            if (at >= 0) {
                ++played;
                ms.push_back(at - pressed);
            } else {
                ms.push_back(kPlayedMs);
            }
            Pump(300);
            if (gAudioOn[n - 1])
                press(n);
        }
        std::sort(ms.begin(), ms.end());
        std::printf(
            "press-to-sound protocol %d: median %lld ms, worst %lld ms, %d of %d played %s\n",
            gCam[n].Protocol, static_cast<long long>(ms[ms.size() / 2]),
            static_cast<long long>(ms.back()), played, o.presses, qPrintable(LoadSaid(o)));
        std::fflush(stdout);
    }
    monitor.Stop();

    // Two cameras at once, each stream recorded on its own.
    const int heldAfterPresses = SoundHoldMs();
    WaitUntil([&] { return true; }, 0);
    press(1);
    press(2);
    std::vector<int> inputs;
    WaitUntil(
        [&] {
            inputs.clear();
            for (const QByteArray& line :
                 daemon
                     .Pactl({QStringLiteral("list"), QStringLiteral("short"),
                             QStringLiteral("sink-inputs")})
                     .split('\n'))
                if (!line.trimmed().isEmpty())
                    inputs.push_back(line.split('\t').value(0).toInt());
            return inputs.size() >= 2;
        },
        10000);
    if (inputs.size() < 2) {
        std::printf("two cameras %d s: the two streams did not come up\n", o.seconds);
        return 1;
    }
    SinkMonitor streams[2];
    for (int k = 0; k < 2; ++k)
        streams[k].Start(inputs[static_cast<size_t>(k)]);
    Pump(o.seconds * 1000);
    int gaps = 0, longest = 0;
    for (auto& s : streams) {
        const qint64 now = SteadyMs();
        std::vector<qint16> samples = s.Samples(0, now + 1);
        s.Stop();
        int l = 0;
        gaps += Gaps(samples, 50, l);
        longest = std::max(longest, l);
    }
    std::printf("two cameras %d s: %d gaps over 50 ms %s\n", o.seconds, gaps,
                qPrintable(LoadSaid(o)));
    std::printf("  (longest run without the tone inside the streams: %d ms; the server held %d ms "
                "before playing after the presses, %d ms at the end)\n",
                longest, heldAfterPresses, SoundHoldMs());
    std::fflush(stdout);

    // The CPU that sound adds: with the sound of both cameras, then without.
    const double withStart = CpuSeconds();
    Pump(o.cpuSeconds * 1000);
    const double withSound = CpuSeconds() - withStart;
    press(1);
    press(2);
    Pump(2000);
    const double withoutStart = CpuSeconds();
    Pump(o.cpuSeconds * 1000);
    const double without = CpuSeconds() - withoutStart;
    std::printf("cpu: %.2f s with the sound of two cameras, %.2f s without, over %d s: sound adds "
                "%.1f%% of one core %s\n",
                withSound, without, o.cpuSeconds, (withSound - without) * 100.0 / o.cpuSeconds,
                qPrintable(LoadSaid(o)));
    std::fflush(stdout);

    registry.Unload(kEngineWindowName);
    registry.Reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        const int next = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
        if (a == "--seconds" && i + 1 < argc)
            o.seconds = std::max(1, next), ++i;
        else if (a == "--load" && i + 1 < argc)
            o.load = std::max(0, next), ++i;
        else if (a == "--smoke")
            o.presses = 3, o.seconds = 5, o.cpuSeconds = 3;
        else {
            std::fprintf(stderr, "usage: bench_audio [--seconds S] [--load N] [--smoke]\n");
            return 2;
        }
    }
    // The busy processes are forked before this process starts a thread.
    BusyLoad load(o.load);
    o.load = load.Count();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return Run(o);
}
