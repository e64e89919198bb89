// camwall: a developer's look at live video. Shows up to four cameras in one
// window, two by two, each through its own image server and video surface.
// With --with-camsim it starts four simulated cameras itself.
//
//   camwall --with-camsim [--rotate 0,90,180,270] [--screenshot FILE --after S]
//   camwall --camera 127.0.0.2:8481 --camera 127.0.0.3:8481 --user admin --password admin
#include "platform/image_server/http_image_server.h"
#include "platform/image_server/video_surface.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <csignal>
#include <cstdio>

namespace {

// Where one camera is reached; `port` stays 0 only if a `--camera` value has a colon followed by
// no number.
struct Target {
    QString host;
    int port = 0;
};

// camsim is looked for in the directory camwall itself runs from, not on the search path.
QString CamsimPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/camsim"); }

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    std::vector<Target> targets;
    QString user = QStringLiteral("admin"), password = QStringLiteral("admin");
    QString screenshot;
    double after = 3.0;
    bool withCamsim = false;
    // Rotation in degrees for each grid cell, indexed like `targets`; cells that `--rotate` does
    // not name keep 0.
    std::vector<int> angles{0, 0, 0, 0};
    QSize cell(320, 240);
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        // `next` is empty when `a` is the last argument, so a trailing value option takes an empty
        // value and the `++i` ends the loop; a trailing `--camera` instead falls through to the
        // usage text.
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--camera") && !next.isEmpty()) {
            const qsizetype colon = next.lastIndexOf(QLatin1Char(':'));
            targets.push_back({next.left(colon), colon < 0 ? 8481 : next.mid(colon + 1).toInt()});
            ++i;
        } else if (a == QLatin1String("--user")) {
            user = next, ++i;
        } else if (a == QLatin1String("--password")) {
            password = next, ++i;
        } else if (a == QLatin1String("--screenshot")) {
            screenshot = next, ++i;
        } else if (a == QLatin1String("--after")) {
            after = next.toDouble(), ++i;
        } else if (a == QLatin1String("--with-camsim")) {
            withCamsim = true;
        } else if (a == QLatin1String("--rotate")) {
            const QStringList p = next.split(QLatin1Char(','));
            // Only the first four comma-separated angles are used; a non-numeric entry becomes 0.
            for (int k = 0; k < 4 && k < p.size(); ++k)
                angles[static_cast<size_t>(k)] = p[k].toInt();
            ++i;
        } else if (a == QLatin1String("--cell")) {
            // "400x300" gives a 400 by 300 cell; any text without exactly one 'x' keeps 320x240.
            const QStringList p = next.split(QLatin1Char('x'));
            if (p.size() == 2)
                cell = QSize(p[0].toInt(), p[1].toInt());
            ++i;
        } else {
            // Any unknown option, including `--camera` with no value, prints usage and exits with
            // 2.
            std::fprintf(
                stderr,
                "usage: camwall (--with-camsim | --camera HOST:PORT ...) [--user U --password P]\n"
                "               [--rotate A,B,C,D] [--cell WxH] [--screenshot FILE --after "
                "SECONDS]\n");
            return 2;
        }
    }

    QProcess sim;
    if (withCamsim) {
        // Port 0 lets each simulated camera take any free port, so the real ports must be read
        // back from camsim's output below.
        sim.start(CamsimPath(),
                  {QStringLiteral("--cameras"), QStringLiteral("4"), QStringLiteral("--port"),
                   QStringLiteral("0"), QStringLiteral("--quiet")});
        QByteArray out;
        // Collects camsim's standard output until the "camsim: ready" line appears, giving up if
        // 10 seconds pass with no new output.
        while (!out.contains("camsim: ready") && sim.waitForReadyRead(10000))
            out += sim.readAllStandardOutput();
        static const QRegularExpression re(QStringLiteral("at ([0-9.]+):(\\d+)"));
        for (const QByteArray& line : out.split('\n')) {
            const auto m = re.match(QString::fromUtf8(line));
            if (m.hasMatch())
                targets.push_back({m.captured(1), m.captured(2).toInt()});
        }
        if (targets.empty()) {
            std::fprintf(stderr, "camwall: camsim did not start (%s)\n", qPrintable(CamsimPath()));
            return 1;
        }
    }
    // Checked after the camsim targets are added, so `--camera` together with `--with-camsim` can
    // exceed four and be rejected here.
    if (targets.empty() || targets.size() > 4) {
        std::fprintf(stderr, "camwall: give one to four cameras, or --with-camsim\n");
        return 2;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("camwall"));
    auto* grid = new QGridLayout(&window);
    grid->setSpacing(6);
    std::vector<std::unique_ptr<HttpImageServer>> cams;
    std::vector<QLabel*> labels;
    for (size_t k = 0; k < targets.size(); ++k) {
        // A quarter turn swaps width and height: with the default 320x240 cell, 90 or 270 degrees
        // asks the image server for a 240x320 picture.
        const int angle = angles[k];
        const bool quarter = angle == 90 || angle == 270;
        const QSize display = quarter ? cell.transposed() : cell;
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        auto* surface = new VideoSurface;
        // The surface is side by side (320x320) for quarter turns so the turned picture fits, and
        // cell-sized (320x240) otherwise.
        const int side = std::max(cell.width(), cell.height());
        surface->setFixedSize(side, quarter ? side : cell.height());
        auto* label = new QLabel(QStringLiteral("%1:%2  rotation %3")
                                     .arg(targets[k].host)
                                     .arg(targets[k].port)
                                     .arg(angle));
        v->addWidget(surface);
        v->addWidget(label);
        // Two columns: k = 0, 1, 2, 3 go to (0,0), (0,1), (1,0), (1,1).
        grid->addWidget(box, static_cast<int>(k / 2), static_cast<int>(k % 2));
        auto cam = std::make_unique<HttpImageServer>();
        cam->setUserName(user);
        cam->setPassword(password);
        cam->setIPAddress(targets[k].host);
        cam->setPort(targets[k].port);
        cam->setDisplay(surface);
        cam->setDisplayWidth(display.width());
        cam->setDisplayHeight(display.height());
        cam->setRotateAngle(angle);
        cam->setDisplayEnabled(true);
        // The label is the context object, so the lambda runs on the GUI thread and is dropped
        // with the label; the target is captured by value because `targets` is not read again.
        QObject::connect(cam.get(), &ImageServer::Notify, label,
                         [label, t = targets[k], angle](NotifyCode code) {
                             label->setText(QStringLiteral("%1:%2  rotation %3  status %4")
                                                .arg(t.host)
                                                .arg(t.port)
                                                .arg(angle)
                                                .arg(static_cast<int>(code)));
                         });
        // Started only after every setting and the Notify connection are in place, so early
        // notifications reach the label.
        cam->start();
        cams.push_back(std::move(cam));
        labels.push_back(label);
    }
    window.show();

    if (!screenshot.isEmpty()) {
        // `after` is in seconds (3.0 gives 3000 ms); the whole window is grabbed and the save
        // result becomes the exit code returned by `exec()`.
        QTimer::singleShot(static_cast<int>(after * 1000), &app, [&] {
            const bool ok = window.grab().save(screenshot);
            std::printf("camwall: %s %s\n", ok ? "saved" : "could not save",
                        qPrintable(screenshot));
            app.exit(ok ? 0 : 1);
        });
    }
    const int rc = app.exec();
    // Image servers are stopped before camsim is ended and before the window and surfaces go out
    // of scope.
    for (auto& c : cams)
        c->stop();
    if (withCamsim) {
        ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
        sim.waitForFinished(5000);
    }
    return rc;
}
