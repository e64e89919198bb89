#include "foundation/size_text.h"

#include <algorithm>
#include <cmath>

QString SizeText(qint64 bytes)
{
    if (bytes < 0)
        return {};
    constexpr qint64 kBytesPerGB = 1024 * kBytesPerMB;
    const bool gb = bytes >= kBytesPerGB;
    const qint64 unit = gb ? kBytesPerGB : kBytesPerMB;
    // Tenths of the unit, rounded down, in whole numbers (no floating-point
    // rounding up at a boundary).
    const qint64 tenths = bytes / unit * 10 + bytes % unit * 10 / unit;
    return QStringLiteral("%1.%2 %3")
        .arg(tenths / 10)
        .arg(tenths % 10)
        .arg(gb ? QStringLiteral("GB") : QStringLiteral("MB"));
}

QString WholeMBText(double bytes)
{
    return QString::number(std::floor(std::max(0.0, bytes) / double(kBytesPerMB)), 'f', 0);
}
