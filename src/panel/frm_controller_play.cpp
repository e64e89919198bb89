// Playing a recording: the operator picks a file, which goes to the chosen
// player or to the desktop's program for it. The picker opens where the
// newest recording lies.
#include "panel/frm_controller.h"

#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/window_registry.h"
#include "platform/log.h"
#include "platform/ui_services.h"
#include "windows/panel_windows.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

namespace {

// The longest the search for the newest recording may take: storages on
// slow or dead drives give up there, and the picker opens with what was found.
constexpr int kNewestSearchBoundMs = 3000;

struct NewestFound {
    QString folder;        // "" when none of the folders searched holds one
    bool complete = true;  // false: the bound was reached first
};

// The folder, in `storages` or one folder below them (where each camera's
// recordings go), that holds the most recently written recording. Runs on
// a worker thread; stops at `boundMs`.
NewestFound NewestRecordingFolder(const QStringList& storages, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    NewestFound found;
    QDateTime newestTime;
    for (const QString& storage : storages) {
        QStringList folders{storage};
        for (const QString& sub : QDir(storage).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders << QDir(storage).filePath(sub);
        for (const QString& folder : folders) {
            if (clock.hasExpired(boundMs)) {
                found.complete = false;
                return found;
            }
            const QFileInfoList files =
                QDir(folder).entryInfoList(QDir::Files, QDir::Time | QDir::IgnoreCase);
            for (const QFileInfo& file : files) {
                if (!file.fileName().endsWith(QLatin1String(".avi"), Qt::CaseInsensitive))
                    continue;
                if (!newestTime.isValid() || file.lastModified() > newestTime) {
                    newestTime = file.lastModified();
                    found.folder = QDir::cleanPath(folder);
                }
                break;  // sorted by time: the first is this folder's newest
            }
        }
    }
    return found;
}

}  // namespace

Task<QString> frmController::PlayStartFolder()
{
    QStringList enabled;
    for (int k = 0; k < std::min(gStorageCount, kMaxStorages); ++k) {
        const StorageInfo& storage = gStorage[static_cast<size_t>(k)];
        if (storage.Checked && !storage.Path.trimmed().isEmpty())
            enabled << storage.Path;
    }
    // Storages on slow drives do not hold up the program: searched on a
    // worker, within a bound.
    auto search = [enabled] { return NewestRecordingFolder(enabled, kNewestSearchBoundMs); };
    const NewestFound newest = co_await OnWorkerValue(std::move(search));
    if (!newest.complete)
        qCWarning(lcWindows,
                  "Play: the search for the newest recording stopped after %d ms; the picker "
                  "opens where the part searched points",
                  kNewestSearchBoundMs);
    if (!newest.folder.isEmpty())
        co_return newest.folder;
    if (!enabled.isEmpty())
        co_return enabled.front();
    co_return gStorageCount >= 1 ? gStorage[0].Path : DataPath();
}

void frmController::PlayRecord()
{
    m_procedures.Start(PlayRecordSteps(), QStringLiteral("PlayRecord"));
}

Task<void> frmController::PlayRecordSteps()
{
    // Other commands wait for the search; the slot buttons still act.
    const ReentryGuard::Hold commandBusy(m_commandBusy);
    // Best effort: a failure ends it quietly (a log line).
    try {
        const QString start = co_await PlayStartFolder();
        auto* picker = windows().Get<IPlayMenuDialog>(kPlayMenuWindowName);
        if (!picker)
            co_return;
        struct Unloader {
            ~Unloader() { windows().Unload(kPlayMenuWindowName); }
        } unloadAtEnd;
        picker->m_sPath = start;
        picker->ShowModal(this);
        if (picker->m_bCancel)
            co_return;
        const QString file = picker->m_sPath;
        // A player that is missing or fails: the message says where to choose one.
        if (gPlayerMode != 0)
            RunPlayer(file, gLangChoosePlayer);
        else
            OpenWithAssociatedApp(file, gLangChoosePlayer);
    } catch (...) {
        LogCaught(lcWindows(), "PlayRecord");
    }
}
