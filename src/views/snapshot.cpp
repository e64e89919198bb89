#include "views/snapshot.h"

#include "foundation/app_paths.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/picture_file.h"
#include "platform/ui_services.h"
#include "views/view_buttons.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {
// An operator who keeps choosing names of existing files is asked this often.
constexpr int kMaxAsks = 10;

// Whether a new file can be made in `folder` (a real try, so that a
// read-only disk or a missing permission counts whoever runs the program).
bool FolderTakesFiles(const QString& folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.snapshot-XXXXXX"));
    return probe.open();
}
}  // namespace

SnapshotOffer SnapshotOfferFor(int protocol)
{
    if (protocol == kProtocolViewer)
        return {QStringLiteral("BMP Image (*.bmp)|*.bmp"), QStringLiteral("Temp.bmp"),
                QStringLiteral(".bmp")};
    return {QStringLiteral("JPEG Image (*.jpg)|*.jpg"), QStringLiteral("Temp.jpg"),
            QStringLiteral(".jpg")};
}

QString SnapshotFileName(const QString& chosen, const SnapshotOffer& offer)
{
    if (chosen.isEmpty() || PictureFormatOf(chosen) != PictureFormat::Unnamed)
        return chosen;
    return chosen + offer.extension;
}

QString AskSnapshotFile(QWidget* parent, int protocol, const std::function<bool()>& stillThere)
{
    const SnapshotOffer offer = SnapshotOfferFor(protocol);
    QString start = DataPath() + QLatin1Char('/') + offer.defaultName;
    for (int ask = 0; ask < kMaxAsks; ++ask) {
        const QString chosen =
            ui().GetSaveFileName(parent, QStringLiteral("Save Image"), start, offer.filter);
        // The dialog runs its own event loop: the window may have gone meanwhile.
        if (!stillThere() || chosen.isEmpty())
            return {};
        const QString name = SnapshotFileName(chosen, offer);
        if (name == chosen || !QFileInfo::exists(name))
            return name;
        start = name;
    }
    return {};
}

QString SnapshotFailureText(const QString& file)
{
    using viewbtn::ClientText;
    const QString folder = QFileInfo(file).absolutePath();
    QString why;
    if (!QFileInfo(folder).isDir())
        why = ClientText("strSnapshotNoFolder", "the folder \"%1\" does not exist.").arg(folder);
    else if (!FolderTakesFiles(folder))
        why = ClientText("strSnapshotNotWritable", "the folder \"%1\" cannot be written.")
                  .arg(folder);
    else
        why = ClientText("strSnapshotNoPicture",
                         "the camera has no picture to save yet, or the disk is full.");
    return ClientText("strSnapshotFailed", "The snapshot was not saved as \"%1\": %2")
        .arg(QDir::toNativeSeparators(file), why);
}
