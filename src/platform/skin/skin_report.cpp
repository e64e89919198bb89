/*
 * Logs each skin problem as a platform warning, then passes it to the one callback SetSkinReporter
 * installed, if any; a later call replaces it.
 */
#include "platform/skin/skin_report.h"

#include "platform/log.h"

#include <QtGlobal>

namespace {
std::function<void(const QString&)>& reporter()
{
    static std::function<void(const QString&)> r;
    return r;
}
}  // namespace

void SkinReport(const QString& message)
{
    qCWarning(lcPlatform, "skin: %s", qUtf8Printable(message));
    if (reporter())
        reporter()(message);
}

void SetSkinReporter(std::function<void(const QString&)> r) { reporter() = std::move(r); }
