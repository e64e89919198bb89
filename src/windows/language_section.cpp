/*
 * Reads one section of the current language's caption file. Open loads the file and remembers the
 * section. Each Text call then looks a key up in that section, and Messages reads Message1 through
 * Message<count> in that order.
 */
#include "windows/language_section.h"

#include "foundation/globals.h"
#include "foundation/resources.h"

std::optional<LanguageSection> LanguageSection::Open(const QString& section)
{
    const QString path = CaptionFilePath();  // found whatever its capitalisation
    // Without a chosen language or a found file, Open gives nullopt before any load is tried.
    if (gLanguage.isEmpty() || path.isEmpty())
        return std::nullopt;
    LanguageSection s;
    s.m_file.FileName(path);
    if (!s.m_file.Load())
        return std::nullopt;
    s.m_section = section;
    return s;
}

QString LanguageSection::Text(const QString& key) const
{
    return m_file.GetValue(m_section, key).value_or(QString());
}

QString LanguageSection::Text(const QString& key, const QString& builtIn) const
{
    const QString text = Text(key);
    // An empty value counts as missing, so a key written as "Key=" still yields builtIn.
    return text.isEmpty() ? builtIn : text;
}

std::vector<QString> LanguageSection::Messages(int count) const
{
    std::vector<QString> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(Text(QStringLiteral("Message%1").arg(i)));
    return out;
}
