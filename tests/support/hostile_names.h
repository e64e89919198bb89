// Camera names built to hide or reorder what the operator reads: one row per
// invisible format character (Unicode category Cf), a few per kind, and the
// trailing blanks a folder name must not keep. Each row's mark sits inside a
// name and at its end; what every path must make of it is the name without
// it. Used at the cleaning functions and end to end.
#pragma once

#include <QString>
#include <vector>

struct HostileMark {
    const char* name;
    char32_t mark;
};

inline const std::vector<HostileMark>& HostileMarks()
{
    static const std::vector<HostileMark> marks = {
        {"soft hyphen", 0x00AD},
        {"Arabic number sign", 0x0600},
        {"Arabic letter mark", 0x061C},
        {"Arabic end of ayah", 0x06DD},
        {"Syriac abbreviation mark", 0x070F},
        {"Mongolian vowel separator", 0x180E},
        {"zero width space", 0x200B},
        {"zero width non-joiner", 0x200C},
        {"zero width joiner", 0x200D},
        {"left-to-right mark", 0x200E},
        {"right-to-left mark", 0x200F},
        {"left-to-right embedding", 0x202A},
        {"right-to-left embedding", 0x202B},
        {"pop directional formatting", 0x202C},
        {"left-to-right override", 0x202D},
        {"right-to-left override", 0x202E},
        {"word joiner", 0x2060},
        {"function application", 0x2061},
        {"invisible times", 0x2062},
        {"invisible separator", 0x2063},
        {"invisible plus", 0x2064},
        {"left-to-right isolate", 0x2066},
        {"right-to-left isolate", 0x2067},
        {"first strong isolate", 0x2068},
        {"pop directional isolate", 0x2069},
        {"inhibit symmetric swapping", 0x206A},
        {"nominal digit shapes", 0x206F},
        {"byte order mark", 0xFEFF},
        {"interlinear annotation anchor", 0xFFF9},
        {"interlinear annotation terminator", 0xFFFB},
        {"Kaithi number sign", 0x110BD},
        {"musical symbol begin beam", 0x1D173},
        {"language tag", 0xE0001},
        {"tag latin capital letter A", 0xE0041},
        {"cancel tag", 0xE007F},
    };
    return marks;
}

inline QString HostileChar(char32_t c) { return QString::fromUcs4(&c, 1); }

// "Sh<mark>ed<mark>": what every path must read as "Shed".
inline QString HostileName(char32_t mark)
{
    return QStringLiteral("Sh") + HostileChar(mark) + QStringLiteral("ed") + HostileChar(mark);
}
