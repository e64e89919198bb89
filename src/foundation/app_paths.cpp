#include "foundation/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString gAppPathOverride;
QString gDataPathOverride;

QString stripTrailingSeparator(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A folder that a CMake build made (the folder itself or one above it holds
// CMakeCache.txt): a rebuild or a clean of it must not take the operator's
// settings and recordings along.
bool InsideBuildTree(const QString& folder)
{
    QDir dir(folder);
    for (int level = 0; level < 4; ++level) {
        if (dir.exists(QStringLiteral("CMakeCache.txt")))
            return true;
        if (!dir.cdUp())
            break;
    }
    return false;
}
}  // namespace

QString AppPath()
{
    if (!gAppPathOverride.isEmpty())
        return gAppPathOverride;
    if (QCoreApplication::instance())
        return stripTrailingSeparator(QCoreApplication::applicationDirPath());
    return stripTrailingSeparator(QDir::currentPath());
}

QString DataPath()
{
    if (!gDataPathOverride.isEmpty())
        return gDataPathOverride;
    const QString app = AppPath();
    const QFileInfo info(app);
    if (info.isDir() && info.isWritable() && !InsideBuildTree(app))
        return app;
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.camclient");
    QDir().mkpath(data);
    return stripTrailingSeparator(data);
}

void SetAppPath(const QString& path) { gAppPathOverride = stripTrailingSeparator(path); }
void SetDataPath(const QString& path) { gDataPathOverride = stripTrailingSeparator(path); }
