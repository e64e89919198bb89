// Sizes, one rule in the whole program: binary units (1 MB is 1,048,576
// bytes, 1 GB is 1024 MB, as the settings' MB figures are), never rounded up,
// so that a file or the free space is never shown larger than it is.
#pragma once

#include <QString>
#include <QtGlobal>

inline constexpr qint64 kBytesPerMB = 1024 * 1024;

// A size with its unit and one decimal: "9.9 MB" (10,457,470 bytes), "1.5 GB"
// from 1 GB on; "" for a negative (unknown) size.
QString SizeText(qint64 bytes);
// Whole MB, the figure alone ("480"): for texts that put " MB" after it.
QString WholeMBText(double bytes);
