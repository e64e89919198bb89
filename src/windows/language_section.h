// A window's texts in the current language: one section of the language's
// caption file (lang/<tag>.ini), "Caption" for the window, a key per control
// and Message1..MessageN for its messages.
#pragma once

#include "platform/settings_file.h"

#include <QString>
#include <optional>
#include <vector>

// One section of the language's caption file.
class LanguageSection {
public:
    // The section of the current language's caption file; nullopt when the
    // file is missing or cannot be read.
    static std::optional<LanguageSection> Open(const QString& section);

    // The value of a key, empty when the key is missing.
    QString Text(const QString& key) const;
    // The value of a key, or `builtIn` when the pack leaves the key out or
    // empty (a text added after packs were written keeps its English).
    QString Text(const QString& key, const QString& builtIn) const;
    // Message1..Message<count>, in order.
    std::vector<QString> Messages(int count) const;

private:
    LanguageSection() = default;
    SettingsFile m_file;
    QString m_section;
};
