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
//   bench_gui_stall [--size 640x480] [--record-seconds 20]
#include "app/app_windows.h"
#include "app/startup.h"
#include "discovery/frm_browse.h"
#include "discovery/frm_change_ip_address.h"
#include "discovery/frm_login.h"
#include "discovery/frm_update_fw.h"
#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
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
#include "support/modal_script.h"
#include "views/colour_panel.h"
#include "views/frm_client.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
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
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kSlots = 4;
const QString kRecordingStarted = QStringLiteral("Recording started.");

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

// Operator input reaches the program only while no wait runs on the GUI
// thread (input waits for the end of a wait, as the window system holds it).
void WaitForInput()
{
    WaitUntil([] { return ui().WaitDepth() == 0; }, 60000);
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
// "Recording started." line appeared.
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
                    const int found = QString::fromUtf8(text).count(kRecordingStarted);
                    std::lock_guard lock(mutex_);
                    for (int i = 0; i < found; ++i)
                        starts_[n].push_back(now);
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
};

// Closes every message box the program shows (and notes its text), as an
// operator who reads it and presses its default button.
class BoxCloser : public QObject {
public:
    BoxCloser()
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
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

private:
    QTimer timer_;
};

void Click(SkinForm* form, const QString& element)
{
    const SkinElement* el = form->findElement(element);
    if (!el)
        return;
    const QPoint p = el->rect().center();
    for (QEvent::Type type :
         {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        WaitForInput();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::MouseButtons();
        QMouseEvent e(type, QPointF(p), QPointF(form->mapToGlobal(p)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(form, &e);
    }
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

QByteArray CamsimConfig(const QString& base)
{
    const QByteArray net = base.left(base.lastIndexOf(QLatin1Char('.')) + 1).toUtf8();
    QByteArray ini;
    for (int k = 1; k <= kSlots; ++k) {
        const QByteArray n = QByteArray::number(k);
        ini += "[camera" + n + "]\naddress=" + net + n + "\nport=0\nname=\"Sim " + n
               + "\"\nmac=0.17.34.51.68." + n
               + "\nuser=admin\npassword=admin\nadmin_id=\nadmin_password=\nfw_version=1.20"
                 "\ntftp_port=0\nreboot_ms=1500\n";
    }
    // A camera of no slot, whose address the operator changes.
    ini += "[camera5]\naddress=" + net
           + "5\nport=0\nname=\"Moved\"\nmac=0.17.34.51.68.5\nprotocol=4\nuser=\npassword=\n"
             "admin_id=\nadmin_password=\n";
    return ini;
}

QByteArray MainIni(const CamsimProcess& sim, const QString& storage)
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
                    .toUtf8();
    }
    text += QStringLiteral("[General]\nStorageCount=1\nStorage1Path=%1\nStorage1Checked=True\n"
                           "ActiveStorage=1\nReserveSpace=0\n")
                .arg(storage)
                .toUtf8();
    return text;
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
    CamsimProcess sim;
    QTemporaryDir folder;
    frmMain* engine = nullptr;
    std::array<PaintLog, kSlots + 1> paints;
    std::unique_ptr<LogWatcher> log;
    BoxCloser boxes;
    int nextMotion = 3;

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
        Pump(1500);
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
        Pump(500);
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
        std::printf("path %s: longest paint gap %lld ms, motion recording after %s ms\n", name,
                    static_cast<long long>(gap), qPrintable(after));
        std::fflush(stdout);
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
        Pump(2000);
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
};

int Run(int argc, char** argv)
{
    QString size = QStringLiteral("640x480");
    int recordSeconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray a = argv[i];
        if (a == "--size")
            size = QString::fromLocal8Bit(argv[i + 1]);
        else if (a == "--record-seconds")
            recordSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
    Bench b;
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
    for (int n = 3; n <= 4; ++n) {
        WaitForInput();
        gCurCam = n;
        panel->MotionRecord();
        if (gCam[n].RecordMode != kRecordMotion) {
            std::fprintf(stderr, "slot %d does not record on motion\n", n);
            return 1;
        }
    }
    Pump(2000);

    // 20 colour steps from the keyboard on slot 1's brightness bar.
    b.ColourPanel(1);
    WaitUntil([&] { return b.ColourPanelShown(1); }, 20000);
    Pump(1500);
    b.Path("colour steps", 1, [&] {
        QScrollBar* bar = b.Window(1)->picImage()->bar(ColourPanel::kBrightness);
        bar->setFocus();
        for (int i = 0; i < 20; ++i) {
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
        Pump(1000);
        b.ColourPanel(1);
        WaitUntil([&] { return !b.ColourPanelShown(1); }, 20000);
        Pump(1000);
    });

    b.Path("stop and start", 2, [&] {
        WaitForInput();
        b.engine->CamStop(2);
        Pump(1000);
        WaitForInput();
        b.engine->CamStart(2);
        b.WaitForNewPictures(2);
    });

    b.Path("colour panel, camera answers after 2.5 s", 2, [&] {
        b.sim.Control(2, "slow?ms=2500");
        b.ColourPanel(2);
        WaitUntil([&] { return b.ColourPanelShown(2); }, 20000);
        Pump(1000);
        b.ColourPanel(2);
        WaitUntil([&] { return !b.ColourPanelShown(2); }, 20000);
        Pump(1000);
        b.sim.Control(2, "slow?ms=0");
    });

    b.Path("camera that hangs", 2, [&] {
        b.sim.Control(2, "hang?on=1");
        b.ColourPanel(2);
        Pump(5000);
        if (b.ColourPanelShown(2))
            b.ColourPanel(2);
        Pump(1000);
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
            return !browse->m_bFirst && !browse->m_bBusy && ui().WaitDepth() == 0;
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

    // Closing the program.
    {
        WaitUntil([&] { return !gCam[b.nextMotion].Recording; }, 60000);
        Pump(1500);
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
    return Run(argc, argv);
}
