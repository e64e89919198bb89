// Playing a recording: the operator picks a file, which goes to the chosen
// player or to the desktop's program for it. The picker opens where the
// newest recording lies.
#include "panel/frm_controller.h"

#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/guard.h"
#include "foundation/helpers.h"
#include "foundation/window_registry.h"
#include "platform/ui_services.h"
#include "windows/panel_windows.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// The folder, in `storages` or one folder below them (where each camera's
// recordings go), that holds the most recently written recording; "" when
// none holds one.
QString NewestRecordingFolder(const QStringList& storages)
{
    QString newest;
    QDateTime newestTime;
    for (const QString& storage : storages) {
        QStringList folders{storage};
        for (const QString& sub : QDir(storage).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders << QDir(storage).filePath(sub);
        for (const QString& folder : folders) {
            const QFileInfoList files =
                QDir(folder).entryInfoList(QDir::Files, QDir::Time | QDir::IgnoreCase);
            for (const QFileInfo& file : files) {
                if (!file.fileName().endsWith(QLatin1String(".avi"), Qt::CaseInsensitive))
                    continue;
                if (!newestTime.isValid() || file.lastModified() > newestTime) {
                    newestTime = file.lastModified();
                    newest = QDir::cleanPath(folder);
                }
                break;  // sorted by time: the first is this folder's newest
            }
        }
    }
    return newest;
}

}  // namespace

QString frmController::PlayStartFolder()
{
    QStringList enabled;
    for (int k = 0; k < std::min(gStorageCount, kMaxStorages); ++k) {
        const StorageInfo& storage = gStorage[static_cast<size_t>(k)];
        if (storage.Checked && !storage.Path.trimmed().isEmpty())
            enabled << storage.Path;
    }
    // Storages on slow drives do not hold up the panel.
    const QString newest = WaitForValue([enabled] { return NewestRecordingFolder(enabled); });
    if (!newest.isEmpty())
        return newest;
    if (!enabled.isEmpty())
        return enabled.front();
    return gStorageCount >= 1 ? gStorage[0].Path : DataPath();
}

void frmController::PlayRecord()
{
    // Best effort: a failure ends it quietly (a log line).
    Guard(ErrorReport::Quiet, QStringLiteral("PlayRecord"), [this] {
        auto* picker = windows().Get<IPlayMenuDialog>(kPlayMenuWindowName);
        if (!picker)
            return;
        struct Unloader {
            ~Unloader() { windows().Unload(kPlayMenuWindowName); }
        } unloadAtEnd;
        picker->m_sPath = PlayStartFolder();
        picker->ShowModal(this);
        if (picker->m_bCancel)
            return;
        const QString file = picker->m_sPath;
        // A player that is missing or fails: the message says where to choose one.
        if (gPlayerMode != 0)
            RunPlayer(file, gLangChoosePlayer);
        else
            OpenWithAssociatedApp(file, gLangChoosePlayer);
    });
}
