#include "windows/window_places.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

qint64 Area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

// `rect` moved onto `screen` as little as it takes; a rectangle larger than
// the screen keeps its top-left corner on it.
QPoint MovedOnto(const QRect& rect, const QRect& screen)
{
    const int x = std::max(screen.left(), std::min(rect.left(), screen.right() + 1 - rect.width()));
    const int y = std::max(screen.top(), std::min(rect.top(), screen.bottom() + 1 - rect.height()));
    return {x, y};
}

}  // namespace

QPoint PlaceOnScreens(QPoint place, QSize size, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return place;
    const QRect window(place, size);
    const QRect* best = &screens.front();
    qint64 bestArea = 0;
    for (const QRect& screen : screens) {
        if (screen.contains(window))
            return place;
        const qint64 area = Area(screen.intersected(window));
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    return MovedOnto(window, *best);
}

QRect ClearOfPanel(const QRect& panel, QSize size, QSize least, const QRect& screen, QPoint wanted)
{
    const QRect kept(MovedOnto(QRect(wanted, size), screen), size);
    const QRect apart = panel.adjusted(-kPanelGap, -kPanelGap, kPanelGap, kPanelGap);
    if (!kept.intersects(apart))
        return kept;

    // The four rooms beside the panel, right, left, below and above, each
    // as wide or as high as the screen.
    const QRect rooms[] = {
        QRect(QPoint(apart.right() + 1, screen.top()), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(apart.left() - 1, screen.bottom())),
        QRect(QPoint(screen.left(), apart.bottom() + 1), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(screen.right(), apart.top() - 1)),
    };
    // A window of `s` in `room`, as near `wanted` as the room allows.
    const auto in = [&](const QRect& room, QSize s) {
        return QRect(MovedOnto(QRect(wanted, s), room), s);
    };
    const auto fits = [](const QRect& room, QSize s) {
        return room.width() >= s.width() && room.height() >= s.height();
    };
    for (const QRect& room : rooms)
        if (fits(room, size))
            return in(room, size);

    // Smaller, keeping the shape (whole pixels, rounded down): the largest
    // any room takes.
    QSize best;
    const QRect* bestRoom = nullptr;
    for (const QRect& room : rooms) {
        if (room.isEmpty())
            continue;
        const qint64 w = size.width(), h = size.height();
        const bool widthBound = qint64(room.width()) * h <= qint64(room.height()) * w;
        const QSize smaller = widthBound ? QSize(room.width(), int(room.width() * h / w))
                                         : QSize(int(room.height() * w / h), room.height());
        if (smaller.width() > best.width()) {
            best = smaller;
            bestRoom = &room;
        }
    }
    if (bestRoom && best.width() >= least.width() && best.height() >= least.height())
        return in(*bestRoom, best);

    // Not even the least size fits beside the panel: on the screen, where it
    // covers the least of the panel.
    QRect nearest;
    qint64 bestCover = -1;
    for (const QRect& room : rooms) {
        if (room.isEmpty())
            continue;
        const QRect r(MovedOnto(QRect(MovedOnto(QRect(wanted, least), room), least), screen),
                      least);
        const qint64 cover = Area(r.intersected(panel));
        if (bestCover < 0 || cover < bestCover) {
            nearest = r;
            bestCover = cover;
        }
    }
    return bestCover < 0 ? QRect(MovedOnto(QRect(wanted, least), screen), least) : nearest;
}

QList<QRect> AvailableScreens()
{
    QList<QRect> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            screens << screen->availableGeometry();
    return screens;
}

namespace {

// Moves its window's frame in while the window's first showing settles.
class InsideScreen : public QObject {
public:
    explicit InsideScreen(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_window)
            return false;
        switch (e->type()) {
        case QEvent::Show:
            // The window manager frames a new window within moments; what
            // moves it after that is the operator.
            if (!m_settling) {
                m_settling = true;
                QTimer::singleShot(kSettleMs, this, [this] { deleteLater(); });
            }
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
            if (m_settling)
                MoveIn();
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr int kSettleMs = 1000;

    void MoveIn()
    {
        const QRect frame = m_window->frameGeometry();
        const QPoint inside = PlaceOnScreens(frame.topLeft(), frame.size(), AvailableScreens());
        if (inside != frame.topLeft())
            m_window->move(inside);
    }

    QWidget* m_window;
    bool m_settling = false;
};

}  // namespace

void OpenInsideScreen(QWidget* window)
{
    if (window)
        new InsideScreen(window);
}
