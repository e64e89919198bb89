// The two caption files a text added after packs were written (a greyed
// button's tip, say) is tried with: the shipped one, which has it, and one
// without the key, where the program keeps its own English.
#pragma once

#include "support/temp_program.h"

#include <QString>

struct PackCase {
    const char* name;
    bool shipped;  // false: the caption file holds only the window's caption
};
inline constexpr PackCase kPackCases[] = {
    {"the shipped pack", true}, {"a pack without the key keeps the built-in text", false}};

// Puts a caption file in the program folder whose only key is the caption of
// `section`.
inline void WritePackWithoutKeys(const TempProgramFolder& program, const QString& section)
{
    program.write(QStringLiteral("lang/english.ini"),
                  QStringLiteral("[%1]\r\nCaption=%1\r\n").arg(section).toUtf8());
}
