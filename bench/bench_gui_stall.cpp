// How the program keeps going while the operator works on one camera: the
// real program (offscreen, in this process) with four simulated cameras on
// loopback, slots 3 and 4 recording "On motion". For each operator path it
// measures, on the cameras the path does not touch:
//   - the longest gap between two paints of a video window (a window that
//     stands still while the program waits on its GUI thread), and
//   - the time from the start of motion on another camera (the moment this
//     program asks camsim to start it) to that slot's "Recording started."
//     line in the event log on disk (read by a thread of this program, so a
//     busy GUI thread does not delay the reading).
// Then, with all four slots recording, how many of the pictures received are
// painted (the frame delay must not hide pictures that come at its rate).
//
// Output, one line per path and one at the end:
//   path <name>: longest paint gap <N> ms, motion recording after <M> ms
//   recording 4 slots: shown/received <R>
// The closing path starts motion too; no recording starts while the program
// ends, so its motion figure is "-" and the time the program took to end is
// printed after it.
//
// Then the waits of one procedure while the operator works elsewhere:
//   box during recording start: schedule stop late <N> ms, motion recording <L> s (rule 10 s)
//     (a camera that hangs raises a box nobody answers while motion starts a
//     recording on slot 3 and slot 4's schedule window ends: how late slot
//     4's recording stopped after the window's end, how long slot 3's was)
//   colour panel open while another slot sends: <N> ms (wait 1000 ms)
//     (from the click on slot 1's colour button to its panel shown and
//     taking input, while slot 2's colour send waits)
//   pan released during a wait: <K> commands (press 2)
//     (a pan button pressed as slot 2's colour send begins and released
//     300 ms later, during the send's wait: the commands the camera took
//     until 3 s after the release reached the program)
//   start-up with 4 silent cameras: panel answers a click after <N> ms
//     (in a process of its own: Settings clicked as soon as the panel shows,
//     until the settings window shows)
// A figure that could not be measured is "-", with the reason at the end of
// its line. --smoke runs every path once with the shortest lengths that
// still give every figure (for CI); the exit code is non-zero only when the
// rig itself cannot run.
//
//   bench_gui_stall [--smoke] [--size 640x480] [--record-seconds 20]
#include "app/app_windows.h"
#include "app/startup.h"
#include "discovery/frm_browse.h"
#include "discovery/frm_change_ip_address.h"
#include "discovery/frm_login.h"
#include "discovery/frm_update_fw.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/window_names.h"
#include "foundation/window_registry.h"
#include "panel/frm_controller.h"
#include "platform/image_server/camera_search.h"
#include "platform/image_server/http_image_server.h"
#include "platform/image_server/video_surface.h"
#include "platform/skin/skin_form.h"
#include "platform/tftp/tftp.h"
#include "platform/ui_services.h"
#include "run_address.h"
#include "support/camsim_process.h"
#include "support/child_process.h"
#include "support/modal_script.h"
#include "views/colour_panel.h"
#include "views/frm_client.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kSlots = 4;
const QString kRecordingStarted = QStringLiteral("Recording started.");
const QString kRecordingStopped = QStringLiteral("Recording stopped.");

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Pump(int ms)
{
    WaitUntil([] { return false; }, ms);
}

// Whether the program holds operator input now. It never does: a procedure
// that waits gives the event loop back, and input is taken at once (a
// command that would conflict with the procedure is refused, not kept). The
// one place that knows how the program holds input.
bool InputHeld() { return false; }

// Operator input reaches the program only while it does not hold input.
void WaitForInput()
{
    WaitUntil([] { return !InputHeld(); }, 60000);
}

// Every paint of one video window, and how many of them showed a new picture.
class PaintLog : public QObject {
public:
    void Watch(VideoSurface* surface)
    {
        if (surface == surface_)
            return;
        if (surface_)
            surface_->removeEventFilter(this);
        surface_ = surface;
        if (surface) {
            surface->installEventFilter(this);
            lastPresented_ = surface->framesPresented();
        }
    }
    std::vector<qint64> paints;
    quint64 picturesPainted = 0;
    qint64 hiddenAt = -1;

    // The longest time without a paint within [from, to].
    qint64 LongestGap(qint64 from, qint64 to) const
    {
        qint64 last = from;
        qint64 longest = 0;
        for (qint64 t : paints) {
            if (t < from)
                continue;
            if (t > to)
                break;
            longest = std::max(longest, t - last);
            last = t;
        }
        return std::max(longest, to - last);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && surface_) {
            paints.push_back(NowMs());
            const quint64 presented = surface_->framesPresented();
            if (presented != lastPresented_) {
                ++picturesPainted;
                lastPresented_ = presented;
            }
        } else if (e->type() == QEvent::Hide && hiddenAt < 0) {
            hiddenAt = NowMs();
        }
        return false;
    }

private:
    QPointer<VideoSurface> surface_;
    quint64 lastPresented_ = 0;
};

// Reads the slots' event logs on a thread of its own and notes when each
// "Recording started." and "Recording stopped." line appeared.
class LogWatcher {
public:
    explicit LogWatcher(QString dataFolder) : folder_(std::move(dataFolder))
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~LogWatcher()
    {
        stop_ = true;
        thread_.join();
    }
    size_t Count(int slot) const
    {
        std::lock_guard lock(mutex_);
        return starts_[slot].size();
    }
    // When the `index`-th start of the slot was seen; -1 before.
    qint64 StartAt(int slot, size_t index) const
    {
        std::lock_guard lock(mutex_);
        return index < starts_[slot].size() ? starts_[slot][index] : -1;
    }
    size_t StopCount(int slot) const
    {
        std::lock_guard lock(mutex_);
        return stops_[slot].size();
    }
    // When the `index`-th stop of the slot was seen; -1 before.
    qint64 StopAt(int slot, size_t index) const
    {
        std::lock_guard lock(mutex_);
        return index < stops_[slot].size() ? stops_[slot][index] : -1;
    }

private:
    void Run()
    {
        std::map<QString, qint64> read;  // bytes of each log file already read
        std::array<QByteArray, kSlots + 1> tail;
        while (!stop_) {
            for (int n = 1; n <= kSlots; ++n) {
                QDir dir(folder_ + QStringLiteral("/Log/Cam%1Log").arg(n));
                for (const QString& name : dir.entryList({QStringLiteral("*.Log")}, QDir::Files)) {
                    QFile file(dir.filePath(name));
                    qint64& offset = read[file.fileName()];
                    if (file.size() <= offset || !file.open(QIODevice::ReadOnly))
                        continue;
                    file.seek(offset);
                    const QByteArray more = file.readAll();
                    offset += more.size();
                    const qint64 now = NowMs();
                    QByteArray text = tail[n] + more;
                    const qsizetype end = text.lastIndexOf('\n');
                    tail[n] = end < 0 ? text : text.mid(end + 1);
                    text.truncate(end < 0 ? 0 : end);
                    const QString lines = QString::fromUtf8(text);
                    const int started = lines.count(kRecordingStarted);
                    const int stopped = lines.count(kRecordingStopped);
                    std::lock_guard lock(mutex_);
                    for (int i = 0; i < started; ++i)
                        starts_[n].push_back(now);
                    for (int i = 0; i < stopped; ++i)
                        stops_[n].push_back(now);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QString folder_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::array<std::vector<qint64>, kSlots + 1> starts_;
    std::array<std::vector<qint64>, kSlots + 1> stops_;
};

// Closes every message box the program shows (and notes its text), as an
// operator who reads it and presses its default button.
class BoxCloser : public QObject {
public:
    BoxCloser()
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (paused)
                return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    texts.push_back(box->text());
                    box->done(box->defaultButton() ? box->standardButton(box->defaultButton())
                                                   : QMessageBox::Ok);
                }
            }
        });
        timer_.start();
    }
    QStringList texts;
    // While set, boxes stay open (nobody answers them).
    bool paused = false;

private:
    QTimer timer_;
};

// The first visible message box, or nullptr.
QMessageBox* VisibleBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// The mouse on a skin element: each event once the program takes input.
void Mouse(SkinForm* form, const QString& element, std::initializer_list<QEvent::Type> types)
{
    const SkinElement* el = form->findElement(element);
    if (!el)
        return;
    const QPoint p = el->rect().center();
    for (QEvent::Type type : types) {
        WaitForInput();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::MouseButtons();
        QMouseEvent e(type, QPointF(p), QPointF(form->mapToGlobal(p)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(form, &e);
    }
}

void Click(SkinForm* form, const QString& element)
{
    Mouse(form, element, {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease});
}
void Press(SkinForm* form, const QString& element)
{
    Mouse(form, element, {QEvent::MouseMove, QEvent::MouseButtonPress});
}
void Release(SkinForm* form, const QString& element)
{
    Mouse(form, element, {QEvent::MouseButtonRelease});
}

void PressKey(QWidget* target, int key)
{
    WaitForInput();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    WaitForInput();
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The slots' cameras (each with `extra` lines) and, unless `slotsOnly`, a
// camera of no slot.
QByteArray CamsimConfig(const QString& base, const QByteArray& extra = {}, bool slotsOnly = false)
{
    const QByteArray net = base.left(base.lastIndexOf(QLatin1Char('.')) + 1).toUtf8();
    QByteArray ini;
    for (int k = 1; k <= kSlots; ++k) {
        const QByteArray n = QByteArray::number(k);
        ini += "[camera" + n + "]\naddress=" + net + n + "\nport=0\nname=\"Sim " + n
               + "\"\nmac=0.17.34.51.68." + n
               + "\nuser=admin\npassword=admin\nadmin_id=\nadmin_password=\nfw_version=1.20"
                 "\ntftp_port=0\nreboot_ms=1500\n"
               + extra;
    }
    if (slotsOnly)
        return ini;
    // A camera of no slot, whose address the operator changes.
    ini += "[camera5]\naddress=" + net
           + "5\nport=0\nname=\"Moved\"\nmac=0.17.34.51.68.5\nprotocol=4\nuser=\npassword=\n"
             "admin_id=\nadmin_password=\n";
    return ini;
}

// The slots' settings, each with `extra` lines.
QByteArray MainIni(const CamsimProcess& sim, const QString& storage, const QByteArray& extra = {})
{
    QByteArray text;
    for (int n = 1; n <= kSlots; ++n) {
        const auto& cam = sim.cams[static_cast<size_t>(n - 1)];
        text += QStringLiteral("[Cam%1]\nEnable=True\nAssign=True\nUserName=admin\nPassword=admin\n"
                               "IPAddress=%2\nPort=%3\nServerName=Sim %1\n"
                               "MacAddress=0.17.34.51.68.%1\n")
                    .arg(n)
                    .arg(cam.address)
                    .arg(cam.port)
                    .toUtf8()
                + extra;
    }
    text += QStringLiteral("[General]\nStorageCount=1\nStorage1Path=%1\nStorage1Checked=True\n"
                           "ActiveStorage=1\nReserveSpace=0\n")
                .arg(storage)
                .toUtf8();
    return text;
}

// Notes when a field of camera k's state in camsim changes (its brightness:
// a colour send reached the camera; its hung requests: a request came that
// the camera will not answer). Reads camsim on a thread of its own.
class SettingWatch {
public:
    SettingWatch(const CamsimProcess& sim, int k, QString field = QStringLiteral("brightness"))
        : sim_(sim), k_(k), field_(std::move(field)),
          before_(sim.Control(k, "state").value(field_, QStringLiteral("?")))
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~SettingWatch()
    {
        stop_ = true;
        thread_.join();
    }
    // When the change was seen; -1 before.
    qint64 At() const { return at_; }

private:
    void Run()
    {
        const qint64 until = NowMs() + 60000;
        while (!stop_ && NowMs() < until) {
            const Record state = sim_.Control(k_, "state");
            if (state.contains(field_) && state.value(field_) != before_) {
                at_ = NowMs();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const CamsimProcess& sim_;
    int k_;
    QString field_;
    QString before_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> at_{-1};
    std::thread thread_;
};

// Why a figure is missing or stands out, as the end of its line.
QString Reason(const QStringList& why)
{
    return why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why.join(QStringLiteral("; ")));
}

bool CopyTree(const QString& from, const QString& to)
{
    bool ok = true;
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ok = QFile::copy(source, target) && ok;
    }
    return ok;
}

struct Bench {
    // The schedule window of the box path: it opens this many seconds after
    // it is set (a pan goes unanswered meanwhile), and ends this many after.
    static constexpr int kScheduleLeadSeconds = 5;
    static constexpr int kScheduleWindowSeconds = 3;
    // How long the image server waits for a camera's answer.
    static constexpr int kPanTimeoutMs = 3000;
    // A colour window sends once its bars have been still this long.
    static constexpr int kColourSettleMs = 300;

    bool smoke = false;  // the shortest lengths that still give every figure
    CamsimProcess sim;
    QTemporaryDir folder;
    frmMain* engine = nullptr;
    frmController* panel = nullptr;
    std::vector<std::thread> calls;
    std::array<PaintLog, kSlots + 1> paints;
    std::unique_ptr<LogWatcher> log;
    BoxCloser boxes;
    int nextMotion = 3;
    // From motion on to "Recording started." in the log, as the last path saw it.
    qint64 motionLatency = 80;

    // A wait of a path: its length, or a fifth of it in a smoke run.
    int Ms(int ms) const { return smoke ? ms / 5 : ms; }

    frmClient* Window(int n) const { return windows().IfLoaded<frmClient>(ClientWindowName(n)); }
    void WatchWindows()
    {
        for (int n = 1; n <= kSlots; ++n)
            if (frmClient* w = Window(n))
                paints[n].Watch(w->Picture1());
    }
    quint64 Presented(int n) const
    {
        frmClient* w = Window(n);
        return w ? w->Picture1()->framesPresented() : 0;
    }
    bool Showing(int n) const { return Presented(n) >= 3; }
    // Waits until slot n shows new pictures again.
    void WaitForNewPictures(int n)
    {
        const quint64 before = Presented(n);
        WaitUntil([&] { return Presented(n) >= before + 3; }, 60000);
    }

    // One operator path on slot `involved` while motion starts on the next
    // motion slot; prints its line.
    void Path(const char* name, int involved, const std::function<void()>& action)
    {
        const int motion = nextMotion;
        nextMotion = motion == 3 ? 4 : 3;
        // The motion slot's last recording has ended, and the scene is still.
        WaitUntil([&] { return !gCam[motion].Recording; }, 60000);
        Pump(Ms(1500));
        WatchWindows();
        const size_t startsBefore = log->Count(motion);
        const qint64 from = NowMs();
        std::atomic<qint64> motionAt{0};
        std::thread motionOn([&] {
            motionAt = NowMs();
            sim.Control(motion, "motion?on=1");
        });
        action();
        WaitUntil([&] { return log->Count(motion) > startsBefore; }, 60000);
        Pump(Ms(500));
        const qint64 to = NowMs();
        motionOn.join();
        sim.Control(motion, "motion?on=0");
        qint64 gap = 0;
        for (int n = 1; n <= kSlots; ++n)
            if (n != involved)
                gap = std::max(gap, paints[n].LongestGap(from, to));
        const qint64 startedAt = log->StartAt(motion, startsBefore);
        const QString after = startedAt < 0 ? QStringLiteral("(none within 60 s)")
                                            : QString::number(startedAt - motionAt);
        if (startedAt >= 0)
            motionLatency = startedAt - motionAt;
        std::printf("path %s: longest paint gap %lld ms, motion recording after %s ms\n", name,
                    static_cast<long long>(gap), qPrintable(after));
        std::fflush(stdout);
        if (smoke) {
            // The next path on this slot need not wait out the motion hold.
            WaitForInput();
            engine->tmrMotion[static_cast<size_t>(motion)].stop();
            engine->StopRecord(motion);
        }
    }

    void ColourPanel(int n)
    {
        if (frmClient* w = Window(n))
            Click(w->SkinForm1(), QStringLiteral("ColorCtl"));
    }
    bool ColourPanelShown(int n) const
    {
        const frmClient* w = Window(n);
        return w && w->m_bColorCtlVisible;
    }

    void RecordingFourSlots(int seconds)
    {
        for (int n = 1; n <= kSlots; ++n) {
            WaitForInput();
            engine->StartRecord(n, kRecordManual);
        }
        Pump(Ms(2000));
        WatchWindows();
        std::array<quint64, kSlots + 1> received{}, shown{};
        const auto snapshot = [&](std::array<quint64, kSlots + 1>& r,
                                  std::array<quint64, kSlots + 1>& s) {
            for (int n = 1; n <= kSlots; ++n) {
                auto* cam = dynamic_cast<HttpImageServer*>(&engine->Cam(n));
                r[n] = cam ? cam->framesReceived() : 0;
                s[n] = paints[n].picturesPainted;
            }
        };
        snapshot(received, shown);
        Pump(seconds * 1000);
        std::array<quint64, kSlots + 1> received2{}, shown2{};
        snapshot(received2, shown2);
        quint64 r = 0, s = 0;
        for (int n = 1; n <= kSlots; ++n) {
            r += received2[n] - received[n];
            s += shown2[n] - shown[n];
            std::printf("  slot %d: %llu received, %llu shown in %d s\n", n,
                        static_cast<unsigned long long>(received2[n] - received[n]),
                        static_cast<unsigned long long>(shown2[n] - shown[n]), seconds);
        }
        for (int n = 1; n <= kSlots; ++n) {
            WaitForInput();
            engine->StopRecord(n);
        }
        std::printf("recording 4 slots: shown/received %.3f\n",
                    r ? static_cast<double>(s) / static_cast<double>(r) : 0.0);
        std::fflush(stdout);
    }

    // --- The waits of one procedure while the operator works elsewhere ---

    // Shows or hides slot n's colour panel; true when it is so.
    bool SetColourPanel(int n, bool shown)
    {
        if (ColourPanelShown(n) != shown) {
            ColourPanel(n);
            WaitUntil([&] { return ColourPanelShown(n) == shown; }, 20000);
        }
        WaitForInput();
        return ColourPanelShown(n) == shown;
    }
    // Slot n's colour panel is shown and takes input.
    bool ColourPanelUsable(int n) const
    {
        const frmClient* w = Window(n);
        return w && w->m_bColorCtlVisible && w->picImage()->isVisible() && !InputHeld();
    }
    // One step of the brightness bar of slot n's shown panel, from the
    // keyboard: the window sends it once the bar is still.
    void ColourStep(int n)
    {
        frmClient* w = Window(n);
        if (!w)
            return;
        QScrollBar* bar = w->picImage()->bar(ColourPanel::kBrightness);
        bar->setFocus();
        PressKey(bar, bar->value() > bar->minimum() ? Qt::Key_Left : Qt::Key_Right);
    }
    // Pan/tilt commands camera k has taken (camsim keeps the last 100).
    qsizetype PanTiltCommands(int k) const
    {
        return sim.Control(k, "state")
            .value(QStringLiteral("ptz_log"))
            .split(QLatin1Char(','), Qt::SkipEmptyParts)
            .size();
    }
    // A camsim command from a thread of its own, so that a GUI thread held
    // in a box or a wait does not delay it; joined by JoinCalls.
    void ControlSoon(int k, QByteArray command)
    {
        calls.emplace_back([this, k, command] { sim.Control(k, command); });
    }
    void JoinCalls()
    {
        for (std::thread& t : calls)
            t.join();
        calls.clear();
    }

    // A camera that hangs raises its box (a pan that gets no answer) and
    // nobody answers it. It comes while recordings start: slot 4's schedule
    // window opens (the schedule timer starts its recording) and motion
    // starts one on slot 3 just after; the box comes during these starts'
    // waits. Slot 4's window ends while the box is up. How late slot 4's
    // recording stopped after the window's end, and how long slot 3's motion
    // recording was.
    void BoxDuringRecordingStart()
    {
        QString late = QStringLiteral("-"), length = QStringLiteral("-");
        QStringList why, notes;
        const auto print = [&] {
            std::printf("box during recording start: schedule stop late %s ms, motion recording "
                        "%s s (rule 10 s)%s\n",
                        qPrintable(late), qPrintable(length), qPrintable(Reason(why)));
            for (const QString& note : notes)
                std::printf("  %s\n", qPrintable(note));
            std::fflush(stdout);
        };
        constexpr int kMotionSlot = 3, kScheduleSlot = 4, kHungSlot = 2;
        // No recording runs, and no motion hold is left from motion that
        // came during the manual recordings (it would stop slot 3's
        // recording when it runs out).
        WaitUntil(
            [this] {
                return !gCam[kMotionSlot].Recording && !gCam[kScheduleSlot].Recording
                       && !engine->tmrMotion[kMotionSlot].isActive();
            },
            60000);
        Pump(1500);  // the scene is still
        // Slot 4 leaves motion mode for a schedule whose window opens in a
        // few seconds (time for the pan to go unanswered) and ends a few
        // seconds later.
        WaitForInput();
        gCurCam = kScheduleSlot;
        panel->MotionRecord();
        CamInfo& scheduled = gCam[kScheduleSlot];
        if (scheduled.RecordMode != kRecordNone || scheduled.Recording) {
            why << QStringLiteral("slot 4 did not leave motion mode");
            print();
            return;
        }
        QDateTime start = QDateTime::currentDateTime().addSecs(kScheduleLeadSeconds);
        start.setTime(QTime(start.time().hour(), start.time().minute(), start.time().second()));
        const QDateTime end = start.addSecs(kScheduleWindowSeconds);
        const qint64 wallToSteady = NowMs() - QDateTime::currentMSecsSinceEpoch();
        const qint64 startAt = start.toMSecsSinceEpoch() + wallToSteady;
        const qint64 endAt = end.toMSecsSinceEpoch() + wallToSteady;
        ScheduleInfo entry;
        entry.CHECK = true;
        entry.MODE = 1;  // one date
        entry.DateStart = start.date().toString(QStringLiteral("yyyy-MM-dd"));
        entry.DateStop = end.date().toString(QStringLiteral("yyyy-MM-dd"));
        entry.TimeStart = start.time().toString(QStringLiteral("HH:mm:ss"));
        entry.TimeStop = end.time().toString(QStringLiteral("HH:mm:ss"));
        const size_t started4 = log->Count(kScheduleSlot), stopped4 = log->StopCount(kScheduleSlot);
        const size_t started3 = log->Count(kMotionSlot), stopped3 = log->StopCount(kMotionSlot);
        scheduled.Schedule[1] = entry;
        scheduled.ScheduleCount = 1;
        scheduled.RecordMode = kRecordSchedule;
        // The schedule timer's tick that starts slot 4's recording: the
        // first at or after the window's start.
        const qint64 nextTick = NowMs() + std::max(0, engine->tmrSchedule.remainingTime());
        const qint64 interval = std::max(1, engine->tmrSchedule.interval());
        const qint64 tick =
            nextTick
            + std::max<qint64>(0, (startAt - nextTick + interval - 1) / interval) * interval;
        // Slot 3's recording begins 70 ms into slot 4's start (its 200 ms
        // wait), the box 100 ms into slot 3's. The box comes kPanTimeoutMs
        // after the camera took the pan request.
        const qint64 motionOnAt = tick + 70 - motionLatency;
        const qint64 pressAt = tick + 170 - kPanTimeoutMs - 10;

        const bool hadPanTilt = gCam[kHungSlot].PT;
        sim.Control(kHungSlot, "hang?on=1");
        boxes.paused = true;
        qint64 boxAt = -1;
        bool boxStayed = false;
        const int boxBound = smoke ? 20000 : 30000;
        const auto stopsSeen = [&] {
            return log->StopCount(kScheduleSlot) > stopped4
                   && log->StopCount(kMotionSlot) > stopped3;
        };
        {
            ModalScript script(boxBound);
            WaitUntil([&] { return NowMs() >= pressAt; }, 10000);
            WaitForInput();
            gCam[kHungSlot].PT = true;
            gCurCam = kHungSlot;
            Click(panel->SkinForm1(), QStringLiteral("PT-R"));
            script.When(
                "the moment motion starts", [&] { return NowMs() >= motionOnAt; },
                [&] { ControlSoon(kMotionSlot, "motion?on=1"); });
            script.When(
                "the box of the camera that hangs", [] { return VisibleBox() != nullptr; },
                [&] { boxAt = NowMs(); });
            script.When(
                "slot 3's motion recording", [&] { return log->Count(kMotionSlot) > started3; },
                [&] { ControlSoon(kMotionSlot, "motion?on=0"); });
            script.When("slot 4's schedule stop and slot 3's motion stop", stopsSeen, [&] {
                QMessageBox* box = VisibleBox();
                boxStayed = box != nullptr;
                if (box)
                    box->done(QMessageBox::Ok);
            });
            if (!script.Complete())
                why << QStringLiteral("nobody answered the box: closed after %1 s, %2")
                           .arg(boxBound / 1000)
                           .arg(script.Failure());
        }
        // Once the box is gone, what it held up ends.
        WaitUntil(stopsSeen, smoke ? 30000 : 60000);
        JoinCalls();
        sim.Control(kMotionSlot, "motion?on=0");
        const qint64 start4 = log->StartAt(kScheduleSlot, started4);
        const qint64 stop4 = log->StopAt(kScheduleSlot, stopped4);
        if (stop4 >= 0)
            late = QString::number(stop4 - endAt);
        const qint64 start3 = log->StartAt(kMotionSlot, started3);
        const qint64 stop3 = log->StopAt(kMotionSlot, stopped3);
        if (start3 >= 0 && stop3 >= 0)
            length = QString::number(static_cast<double>(stop3 - start3) / 1000.0, 'f', 1);
        if (boxAt < 0) {
            why << QStringLiteral("no box came");
        } else {
            if (boxAt > endAt)
                why << QStringLiteral("the box came after the window's end");
            else if (!boxStayed && why.isEmpty())
                why << QStringLiteral("the box did not stay open");
            const auto since = [boxAt](qint64 at) {
                return at < 0 ? QStringLiteral("-") : QString::number(boxAt - at);
            };
            notes << QStringLiteral("the box came %1 ms after slot 4's recording began, %2 ms "
                                    "after slot 3's, %3 ms before slot 4's window ended")
                         .arg(since(start4), since(start3))
                         .arg(endAt - boxAt);
        }
        // Back as it was: the camera answers, boxes are answered, slot 4
        // records on motion again.
        sim.Control(kHungSlot, "hang?on=0");
        boxes.paused = false;
        WaitForNewPictures(kHungSlot);
        print();
        WaitForInput();
        gCam[kHungSlot].PT = hadPanTilt;
        gCurCam = kScheduleSlot;
        scheduled.RecordMode = kRecordSchedule;  // left for motion, as the panel does
        panel->MotionRecord();
    }

    // Slot 1's colour panel is opened while slot 2's colour send (the
    // settings, a wait, the stream restarted) is under way: the time from
    // the click to the panel shown and taking input.
    void ColourOpenWhileSending()
    {
        QString figure = QStringLiteral("-");
        QStringList why;
        if (!SetColourPanel(1, false) || !SetColourPanel(2, true)) {
            why << QStringLiteral("the colour panels of slots 1 and 2 could not be set up");
        } else {
            Pump(Ms(1000));
            SettingWatch send(sim, 2);
            ColourStep(2);
            if (!WaitUntil([&] { return send.At() >= 0; }, 20000)) {
                why << QStringLiteral("slot 2's colour send did not reach its camera within 20 s");
            } else {
                const qint64 clickAt = send.At();  // the operator clicks now
                ColourPanel(1);
                if (WaitUntil([&] { return ColourPanelUsable(1); }, 60000))
                    figure = QString::number(NowMs() - clickAt);
                else
                    why << QStringLiteral("slot 1's panel was not usable within 60 s");
            }
        }
        std::printf("colour panel open while another slot sends: %s ms (wait 1000 ms)%s\n",
                    qPrintable(figure), qPrintable(Reason(why)));
        std::fflush(stdout);
        Pump(Ms(3000));  // slot 2's send ends
        SetColourPanel(1, false);
    }

    // A pan button on the panel is pressed as slot 2's colour send begins
    // (the bar changed, the send is due when it has been still for
    // kColourSettleMs) and released about 300 ms later, during the send's
    // wait: the commands slot 1's camera takes from the press until 3 s after
    // the release reached the program. The button repeats only after 500 ms
    // held.
    void PanReleasedDuringWait()
    {
        QString figure = QStringLiteral("-");
        QStringList why, notes;
        constexpr int kPanned = 1;
        const bool hadPanTilt = gCam[kPanned].PT;
        WaitForInput();
        gCam[kPanned].PT = true;
        gCurCam = kPanned;
        if (!panel->SkinForm1()->findElement(QStringLiteral("PT-R"))) {
            why << QStringLiteral("the panel has no PT-R button");
        } else if (!SetColourPanel(2, true)) {
            why << QStringLiteral("slot 2's colour panel did not open");
        } else {
            Pump(Ms(1000));
            const qsizetype before = PanTiltCommands(kPanned);
            SettingWatch send(sim, 2);
            ColourStep(2);
            Pump(kColourSettleMs - 50);
            Press(panel->SkinForm1(), QStringLiteral("PT-R"));
            const qint64 pressAt = NowMs();
            // The operator lets go 300 ms after the press; the release waits
            // while the program holds input.
            const qint64 letGoAt = pressAt + 300;
            WaitUntil([&] { return NowMs() >= letGoAt; }, 60000);
            Release(panel->SkinForm1(), QStringLiteral("PT-R"));
            const qint64 releasedAt = NowMs();
            Pump(3000);
            const qsizetype after = PanTiltCommands(kPanned);
            figure = QString::number(after - before);
            if (after >= 100)
                why << QStringLiteral("camsim keeps the last 100 commands: at least this many");
            if (send.At() < 0)
                why << QStringLiteral("slot 2's colour send did not reach its camera");
            notes << QStringLiteral("the release reached the program %1 ms after the operator "
                                    "let go; slot 2's send reached its camera %2 ms after the "
                                    "press")
                         .arg(releasedAt - letGoAt)
                         .arg(send.At() < 0 ? QStringLiteral("-")
                                            : QString::number(send.At() - pressAt));
        }
        std::printf("pan released during a wait: %s commands (press 2)%s\n", qPrintable(figure),
                    qPrintable(Reason(why)));
        for (const QString& note : notes)
            std::printf("  %s\n", qPrintable(note));
        std::fflush(stdout);
        Pump(Ms(3000));  // slot 2's send ends
        SetColourPanel(2, false);
        WaitForInput();
        gCam[kPanned].PT = hadPanTilt;
    }
};

struct Options {
    QString size = QStringLiteral("640x480");
    int recordSeconds = 20;
    bool smoke = false;
    bool silentStart = false;  // the start-up path alone (a run of its own)
};

const char* const kSilentStartLine = "start-up with 4 silent cameras: panel answers a click after";

// The program starts with four protocol-3 cameras that take a connection
// and never answer; the operator clicks Settings as soon as the panel
// shows. Prints the time from the panel shown to the settings window shown.
// Runs in a process of its own (the program starts once per process), ends
// it without waiting for the program to end.
[[noreturn]] void RunSilentStart(const Options& options)
{
    QString figure = QStringLiteral("-");
    QStringList why;
    qint64 startAt = NowMs(), panelAt = -1, windowAt = -1;
    CamsimProcess sim;
    QTemporaryDir folder;
    const QString program = folder.path();
    const QString storage = program + QStringLiteral("/rec");
    QDir().mkpath(storage);
    QString error;
    QFile config(program + QStringLiteral("/cams.ini"));
    if (!config.open(QIODevice::WriteOnly)
        || config.write(CamsimConfig(RunAddress(), "protocol=3\n", true)) <= 0) {
        why << QStringLiteral("no camsim configuration");
    } else if (config.close(); !sim.Start({QStringLiteral("--config"), config.fileName()}, &error)
                               || sim.cams.size() != kSlots) {
        why << QStringLiteral("camsim: %1").arg(error.left(200));
    } else {
        for (int k = 1; k <= kSlots; ++k)
            sim.Control(k, "hang?on=1");
        QFile ini(program + QStringLiteral("/main.ini"));
        if (!CopyTree(QStringLiteral(CAM_RESOURCES_DIR), program) || !ini.open(QIODevice::WriteOnly)
            || ini.write(MainIni(sim, storage, "Protocol=3\n")) <= 0) {
            why << QStringLiteral("the program's folder could not be made");
        } else {
            ini.close();
            SetAppPath(program);
            SetDataPath(program);
            RegisterProgramWindows();
            // Notes the panel and the settings window as they show (also
            // inside the program's waits); the settings window is closed.
            QTimer watch;
            watch.setInterval(1);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                auto* panel = windows().IfLoaded<QWidget>(kPanelWindowName);
                if (panelAt < 0 && panel && panel->isVisible())
                    panelAt = NowMs();
                auto* settings = windows().IfLoaded<QWidget>(kSysConfWindowName);
                if (windowAt < 0 && settings && settings->isVisible()) {
                    windowAt = NowMs();
                    settings->hide();
                }
            });
            watch.start();
            const int bound = options.smoke ? 90000 : 180000;
            startAt = NowMs();
            if (Main() != StartupResult::Running) {
                why << QStringLiteral("the program did not start");
            } else if (!WaitUntil([&] { return panelAt >= 0; }, bound)) {
                why << QStringLiteral("no panel within %1 s").arg(bound / 1000);
            } else {
                auto* panel = windows().IfLoaded<frmController>(kPanelWindowName);
                if (panel)
                    Click(panel->SkinForm1(), QStringLiteral("SysConf"));
                if (panel && WaitUntil([&] { return windowAt >= 0; }, bound))
                    figure = QString::number(windowAt - panelAt);
                else
                    why << QStringLiteral("no settings window within %1 s").arg(bound / 1000);
            }
        }
    }
    std::printf("%s %s ms%s\n", kSilentStartLine, qPrintable(figure), qPrintable(Reason(why)));
    if (panelAt >= 0)
        std::printf("  the panel showed %lld ms after the start\n",
                    static_cast<long long>(panelAt - startAt));
    std::fflush(stdout);
    // Ending the program would wait for the silent cameras; nothing of it is measured.
    sim.Stop();
    folder.remove();
    std::_Exit(0);
}

// Runs the start-up path in a process of its own and prints its lines.
void SilentStartLine(const Options& options)
{
    QProcess child;
    QStringList args{QStringLiteral("--silent-start")};
    if (options.smoke)
        args << QStringLiteral("--smoke");
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(args);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    EndWithThisProcess(child);
    child.start();
    const int bound = options.smoke ? 300000 : 600000;
    QString why;
    if (!child.waitForFinished(bound)) {
        why = child.state() == QProcess::NotRunning
                  ? QStringLiteral("it did not run: %1").arg(child.errorString())
                  : QStringLiteral("it did not end within %1 s").arg(bound / 1000);
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray out = child.readAllStandardOutput();
    if (out.contains(kSilentStartLine)) {
        std::fputs(out.constData(), stdout);
    } else {
        if (why.isEmpty())
            why = QStringLiteral("it ended with %1 and printed nothing").arg(child.exitCode());
        std::printf("%s - ms (%s)\n", kSilentStartLine, qPrintable(why));
    }
    std::fflush(stdout);
}

int Run(const Options& options)
{
    const QString& size = options.size;
    const int recordSeconds = options.recordSeconds;
    Bench b;
    b.smoke = options.smoke;
    const QString program = b.folder.path();
    const QString storage = program + QStringLiteral("/rec");
    QDir().mkpath(storage);
    {
        QFile config(program + QStringLiteral("/cams.ini"));
        if (!config.open(QIODevice::WriteOnly) || config.write(CamsimConfig(RunAddress())) <= 0)
            return 1;
    }
    QString error;
    if (!b.sim.Start({QStringLiteral("--config"), program + QStringLiteral("/cams.ini"),
                      QStringLiteral("--size"), size, QStringLiteral("--fps"),
                      QStringLiteral("25")},
                     &error)
        || b.sim.cams.size() != kSlots + 1) {
        std::fprintf(stderr, "camsim: %zu cameras %s\n", b.sim.cams.size(), qPrintable(error));
        return 1;
    }
    if (!CopyTree(QStringLiteral(CAM_RESOURCES_DIR), program))
        return 1;
    {
        QFile ini(program + QStringLiteral("/main.ini"));
        if (!ini.open(QIODevice::WriteOnly) || ini.write(MainIni(b.sim, storage)) <= 0)
            return 1;
    }
    SetAppPath(program);
    SetDataPath(program);
    RegisterProgramWindows();
    if (Main() != StartupResult::Running) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    b.engine = windows().IfLoaded<frmMain>(kEngineWindowName);
    b.log = std::make_unique<LogWatcher>(program);
    if (!b.engine
        || !WaitUntil(
            [&] {
                for (int n = 1; n <= kSlots; ++n)
                    if (!b.Showing(n))
                        return false;
                return true;
            },
            60000)) {
        std::fprintf(stderr, "the four cameras were not all shown\n");
        return 1;
    }
    // Slots 3 and 4 record on motion: chosen on the panel (the mode does not
    // come back at start-up).
    auto* panel = windows().IfLoaded<frmController>(kPanelWindowName);
    if (!panel) {
        std::fprintf(stderr, "no panel\n");
        return 1;
    }
    b.panel = panel;
    for (int n = 3; n <= 4; ++n) {
        WaitForInput();
        gCurCam = n;
        panel->MotionRecord();
        if (gCam[n].RecordMode != kRecordMotion) {
            std::fprintf(stderr, "slot %d does not record on motion\n", n);
            return 1;
        }
    }
    Pump(b.Ms(2000));

    // 20 colour steps from the keyboard on slot 1's brightness bar.
    b.ColourPanel(1);
    WaitUntil([&] { return b.ColourPanelShown(1); }, 20000);
    Pump(b.Ms(1500));
    b.Path("colour steps", 1, [&] {
        QScrollBar* bar = b.Window(1)->picImage()->bar(ColourPanel::kBrightness);
        bar->setFocus();
        for (int i = 0; i < (b.smoke ? 3 : 20); ++i) {
            PressKey(bar, Qt::Key_Left);
            Pump(100);
        }
        Pump(2500);  // the settled value reaches the camera
    });
    b.ColourPanel(1);
    WaitUntil([&] { return !b.ColourPanelShown(1); }, 20000);

    b.Path("colour panel", 1, [&] {
        b.ColourPanel(1);
        WaitUntil([&] { return b.ColourPanelShown(1); }, 20000);
        Pump(b.Ms(1000));
        b.ColourPanel(1);
        WaitUntil([&] { return !b.ColourPanelShown(1); }, 20000);
        Pump(b.Ms(1000));
    });

    b.Path("stop and start", 2, [&] {
        WaitForInput();
        b.engine->CamStop(2);
        Pump(b.Ms(1000));
        WaitForInput();
        b.engine->CamStart(2);
        b.WaitForNewPictures(2);
    });

    b.Path("colour panel, camera answers after 2.5 s", 2, [&] {
        b.sim.Control(2, "slow?ms=2500");
        // The read may fail (an answer after 2.5 s against a 3 s limit on a
        // busy machine): the panel then stays closed until the bound.
        const int bound = b.smoke ? 5000 : 20000;
        b.ColourPanel(2);
        WaitUntil([&] { return b.ColourPanelShown(2); }, bound);
        Pump(b.Ms(1000));
        b.ColourPanel(2);
        WaitUntil([&] { return !b.ColourPanelShown(2); }, bound);
        Pump(b.Ms(1000));
        b.sim.Control(2, "slow?ms=0");
    });

    b.Path("camera that hangs", 2, [&] {
        b.sim.Control(2, "hang?on=1");
        b.ColourPanel(2);
        Pump(b.Ms(5000));
        if (b.ColourPanelShown(2))
            b.ColourPanel(2);
        Pump(b.Ms(1000));
        b.sim.Control(2, "hang?on=0");
    });
    b.WaitForNewPictures(2);

    // The address of a camera of no slot, changed from the search window:
    // listed, chosen, its administrator's (empty) account, the new address.
    DiscoverySettings search;
    search.targets = {QHostAddress(QStringLiteral("127.255.255.255"))};
    search.port = static_cast<quint16>(b.sim.discoveryPort);
    search.listenMs = 700;
    search.resendMs = 150;
    search.identifyMs = 1500;
    SetDiscoverySettings(search);
    const QString moved = b.sim.cams[kSlots].address;
    const QString fresh =
        moved.left(moved.lastIndexOf(QLatin1Char('.')) + 1) + QStringLiteral("55");
    b.Path("address change", 0, [&] {
        WaitForInput();
        auto* browse = windows().Get<frmBrowse>(kBrowseWindowName);
        if (!browse)
            return;
        const auto idle = [browse] {
            return !browse->m_bFirst && !browse->m_bBusy && !InputHeld();
        };
        const auto listedAt = [browse, idle](const QString& address) {
            if (!idle())
                return false;
            for (int i = 0; i < browse->ListViewSearch->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = browse->ListViewSearch->topLevelItem(i);
                if (row->text(0) == QLatin1String("Moved") && row->text(1) == address)
                    return true;
            }
            ModalScript::Click(browse->cmdSearch);  // searched again, as an operator would
            return false;
        };
        ModalScript script(60000);
        script.When(
            "the camera listed", [&] { return listedAt(moved); },
            [&] {
                const auto found =
                    browse->ListViewSearch->findItems(QStringLiteral("Moved"), Qt::MatchExactly, 0);
                if (found.isEmpty())
                    return;
                browse->ListViewSearch->setCurrentItem(found.front());
                ModalScript::Click(browse->cmdChangeIPAddress);
            });
        script.OnVisible<frmLogin>("the log-in prompt",
                                   [](frmLogin& login) { ModalScript::Click(login.cmdOK); });
        script.OnVisible<frmChangeIPAddress>("the address dialog", [&](frmChangeIPAddress& d) {
            ModalScript::Type(d.txtIPAddress, fresh);
            ModalScript::Click(d.cmdOK);
        });
        script.When(
            "the camera listed at its new address", [&] { return listedAt(fresh); },
            [browse] { browse->hide(); });
        browse->ShowModal(nullptr);
        if (!script.Complete())
            std::printf("  address change: %s\n", qPrintable(script.Failure()));
        windows().Unload(kBrowseWindowName);
    });

    // A firmware image for camera 2, sent over its own TFTP port; the camera
    // restarts 1.5 s after the transfer.
    {
        QFile image(program + QStringLiteral("/fw.bin"));
        if (!image.open(QIODevice::WriteOnly)
            || image.write("CAMFW/1 version=3.10\n" + QByteArray(70000, 'f')) <= 0)
            return 1;
    }
    TFTP::SetTftpPort(b.sim.Control(2, "state").value(QStringLiteral("tftp_port")).toInt());
    b.Path("firmware update", 2, [&] {
        WaitForInput();
        gCurCam = 2;
        auto* form = windows().Get<frmUpdateFW>(kUpdateFWWindowName);
        if (!form)
            return;
        form->txtFirmwareFileName->setText(program + QStringLiteral("/fw.bin"));
        WaitForInput();
        form->cmdUpdateFirmware->click();
        b.WaitForNewPictures(2);
        WaitForInput();
        windows().Unload(kUpdateFWWindowName);
    });

    b.RecordingFourSlots(recordSeconds);

    // A procedure's wait while the operator works elsewhere.
    b.BoxDuringRecordingStart();
    b.ColourOpenWhileSending();
    b.PanReleasedDuringWait();

    // Closing the program.
    {
        WaitUntil([&] { return !gCam[b.nextMotion].Recording; }, 60000);
        Pump(b.Ms(1500));
        b.WatchWindows();
        const int motion = b.nextMotion;
        const qint64 from = NowMs();
        b.sim.Control(motion, "motion?on=1");
        WaitForInput();
        // As the end of the program comes (the last window closed, or SIGTERM).
        RequestEngineUnload(windows());
        WaitUntil([] { return windows().ProgramEndRequested(); }, 60000);
        const qint64 to = NowMs();
        qint64 gap = 0;
        for (int n = 1; n <= kSlots; ++n) {
            const qint64 end = b.paints[n].hiddenAt >= 0 ? std::min(to, b.paints[n].hiddenAt) : to;
            gap = std::max(gap, b.paints[n].LongestGap(from, end));
        }
        std::printf("path close: longest paint gap %lld ms, motion recording after - ms\n",
                    static_cast<long long>(gap));
        std::printf("  the program ended %lld ms after it was asked to\n",
                    static_cast<long long>(to - from));
    }
    if (!b.boxes.texts.isEmpty())
        std::printf("  messages shown: %s\n",
                    qPrintable(b.boxes.texts.join(QStringLiteral(" | "))));
    std::fflush(stdout);
    b.log.reset();
    windows().Reset();
    ReleaseInstanceLock();

    SilentStartLine(options);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("camclient"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Options options;
    bool recordSecondsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--smoke") {
            options.smoke = true;
        } else if (a == "--silent-start") {
            options.silentStart = true;
        } else if (a == "--size" && i + 1 < argc) {
            options.size = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--record-seconds" && i + 1 < argc) {
            options.recordSeconds = std::max(1, std::atoi(argv[++i]));
            recordSecondsGiven = true;
        } else {
            std::fprintf(stderr,
                         "usage: bench_gui_stall [--smoke] [--size WxH] [--record-seconds N]\n");
            return 2;
        }
    }
    if (options.smoke && !recordSecondsGiven)
        options.recordSeconds = 2;
    if (options.silentStart)
        RunSilentStart(options);
    return Run(options);
}
