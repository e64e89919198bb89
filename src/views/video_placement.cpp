/*
 * Computes the video windows' picture layout as pure functions over client-area pixels. Zoom tools
 * map to factors, and factors scale native sizes. Centring gives a fractional placement that
 * PictureGeometry rounds for a widget. The fit or zoom mode and the picture and client sizes
 * decide dragging, the pointer and each pan step, and all rounding goes through RoundHalfEven.
 */
#include "views/video_placement.h"

#include <algorithm>
#include <cmath>

long RoundHalfEven(double v)
{
    // lrint rounds by the current mode, which the program never changes from
    // round-to-nearest-even.
    return std::lrint(v);
}

std::optional<double> ZoomFactorOf(const QString& toolId)
{
    struct Entry {
        const char* id;
        double factor;
    };
    // Fit is factor 0; the lookup is a linear scan with exact, case-sensitive matching.
    static const Entry kTools[] = {{"ID_FitWindow", 0}, {"ID_x1", 1},     {"ID_x1.5", 1.5},
                                   {"ID_x2", 2},        {"ID_x2.5", 2.5}, {"ID_x3", 3},
                                   {"ID_x3.5", 3.5},    {"ID_x4", 4}};
    for (const Entry& e : kTools)
        if (toolId == QLatin1String(e.id))
            return e.factor;
    return std::nullopt;
}

int ScaleBy(int native, double factor)
{
    // Whole factors multiply in long long, so large sizes clamp rather than overflow; half factors
    // round to even, e.g. 1 x 2.5 -> 2.
    if (factor == std::floor(factor))
        return int(std::clamp<long long>(
            static_cast<long long>(native) * static_cast<long long>(factor), INT32_MIN, INT32_MAX));
    return int(std::clamp<long>(RoundHalfEven(double(native) * factor), INT32_MIN, INT32_MAX));
}

QRectF CentredPicture(QSize client, QSize display)
{
    // Halves are kept: client 640, picture 801 gives left -80.5.
    return QRectF((client.width() - double(display.width())) / 2.0,
                  (client.height() - double(display.height())) / 2.0, display.width(),
                  display.height());
}

QRect PictureGeometry(const QRectF& placement)
{
    // Continuing the example, -80.5 rounds to -80.
    return QRect(int(RoundHalfEven(placement.left())), int(RoundHalfEven(placement.top())),
                 int(RoundHalfEven(placement.width())), int(RoundHalfEven(placement.height())));
}

// Negative sizes become 0.
int ClampTo16(long v) { return int(std::clamp<long>(v, 0, 32767)); }

namespace {
bool Pannable(bool fitMode, QSizeF picture, QSize client)
{
    // Fit mode never pans, whatever the sizes.
    return !fitMode && (picture.width() > client.width() || picture.height() > client.height());
}
}  // namespace

bool DragStarts(bool fitMode, QSizeF picture, QSize client, int button)
{
    return button == 1 && Pannable(fitMode, picture, client);
}

PicturePointer PointerOver(bool fitMode, QSizeF picture, QSize client, bool dragging)
{
    if (!Pannable(fitMode, picture, client))
        return PicturePointer::Default;
    return dragging ? PicturePointer::SizeAll : PicturePointer::Hand;
}

double PanStep(double pos, double delta, double size, int client)
{
    if (size <= client)
        return pos;
    // Size 800 in client 640 allows [-160, 0]: pos -150, delta -20 -> -160.
    return std::clamp(pos + delta, client - size, 0.0);
}

QSize ClientSizingOuter(QSize outer, QSize clientNow, QSize client, int tppX, int tppY)
{
    // The frame in twips: tpp 15, outer 9900, client 640 -> frame 300; client 800 -> outer 12300.
    const long bw = std::lrint(double(outer.width()) - double(tppX) * clientNow.width());
    const long bh = std::lrint(double(outer.height()) - double(tppY) * clientNow.height());
    return QSize(int(long(tppX) * client.width() + bw), int(long(tppY) * client.height() + bh));
}

std::array<QRect, 4> CombinedCells(QSize client)
{
    // Width 641 gives w = 320 (320.5 to even), so the right cells start at 320.
    const int w = int(RoundHalfEven(client.width() / 2.0));
    const int h = int(RoundHalfEven(client.height() / 2.0));
    return {QRect(0, 0, w, h), QRect(w, 0, w, h), QRect(0, h, w, h), QRect(w, h, w, h)};
}

QString ColourValueText(int v)
{
    return v < 0 ? QString::number(v) : QLatin1Char(' ') + QString::number(v);
}
