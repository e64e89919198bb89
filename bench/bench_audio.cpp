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
//   bench_audio [--seconds S]   (the two-camera run; 60 by default)
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/resources.h"
#include "foundation/window_registry.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/video_surface.h"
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

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

int Run(int seconds)
{
    PulseDaemon daemon;
    QString why;
    if (!daemon.Start(&why)) {
        std::printf("bench_audio: no sound server: %s\n", qPrintable(why));
        return 1;
    }
    CamsimProcess sim3, sim4;
    if (!sim3.Start({QStringLiteral("--cameras"), QStringLiteral("1"), QStringLiteral("--protocol"),
                     QStringLiteral("3"), QStringLiteral("--address"),
                     QStringLiteral("127.0.35.3")},
                    &why)
        || !sim4.Start({QStringLiteral("--cameras"), QStringLiteral("1"),
                        QStringLiteral("--protocol"), QStringLiteral("4"),
                        QStringLiteral("--address"), QStringLiteral("127.0.35.4")},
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
    frmClient* window[3] = {};
    for (int n = 1; n <= 2; ++n) {
        window[n] = registry.IfLoaded<frmClient>(ClientWindowName(n));
        if (!window[n]
            || !WaitUntil([&] { return window[n]->Picture1()->framesPainted() >= 5; }, 60000)) {
            std::printf("bench_audio: no pictures from camera %d\n", n);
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
        for (int i = 0; i < 20; ++i) {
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
        std::printf("press-to-sound protocol %d: median %lld ms, worst %lld ms, %d of 20 played\n",
                    gCam[n].Protocol, static_cast<long long>(ms[ms.size() / 2]),
                    static_cast<long long>(ms.back()), played);
        std::fflush(stdout);
    }
    monitor.Stop();

    // Two cameras at once, each stream recorded on its own.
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
        std::printf("two cameras %d s: the two streams did not come up\n", seconds);
        return 1;
    }
    SinkMonitor streams[2];
    for (int k = 0; k < 2; ++k)
        streams[k].Start(inputs[static_cast<size_t>(k)]);
    Pump(seconds * 1000);
    int gaps = 0, longest = 0;
    for (auto& s : streams) {
        const qint64 now = SteadyMs();
        std::vector<qint16> samples = s.Samples(0, now + 1);
        s.Stop();
        int l = 0;
        gaps += Gaps(samples, 50, l);
        longest = std::max(longest, l);
    }
    std::printf("two cameras %d s: %d gaps over 50 ms\n", seconds, gaps);
    std::printf("  (longest run without the tone inside the streams: %d ms)\n", longest);
    std::fflush(stdout);

    // The CPU that sound adds: 20 s with the sound of both cameras, 20 s without.
    const double withStart = CpuSeconds();
    Pump(20000);
    const double withSound = CpuSeconds() - withStart;
    press(1);
    press(2);
    Pump(2000);
    const double withoutStart = CpuSeconds();
    Pump(20000);
    const double without = CpuSeconds() - withoutStart;
    std::printf("cpu: %.2f s with the sound of two cameras, %.2f s without, over 20 s: sound adds "
                "%.1f%% of one core\n",
                withSound, without, (withSound - without) * 100.0 / 20.0);
    std::printf("load average: %s\n", qPrintable(LoadAverage()));
    std::fflush(stdout);

    registry.Unload(kEngineWindowName);
    registry.Reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int seconds = 60;
    const QStringList args = app.arguments();
    const int at = static_cast<int>(args.indexOf(QStringLiteral("--seconds")));
    if (at >= 0 && at + 1 < args.size())
        seconds = std::max(1, args[at + 1].toInt());
    return Run(seconds);
}
