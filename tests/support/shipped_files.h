// The resources the program ships with, read as they are: a whole file, or
// one text of the English language pack.
#pragma once

#include "platform/settings_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// A shipped file (`lang/english.ini`); empty when it is missing.
inline QByteArray ShippedFile(const QString& relative)
{
    QFile f(QStringLiteral(CAM_RESOURCES_DIR "/") + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A text of the shipped English language pack; empty when it has none.
inline QString ShippedCaption(const QString& section, const QString& key)
{
    SettingsFile f;
    f.LoadFromData(ShippedFile(QStringLiteral("lang/english.ini")));
    return f.GetValue(section, key).value_or(QString());
}
