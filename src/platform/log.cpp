/*
 * Defines the logging categories and LogCaught. LogCaught rethrows the exception being handled so
 * it can tell a std::exception, which has a message, from any other kind.
 */
#include "platform/log.h"

#include <exception>
#include <new>

Q_LOGGING_CATEGORY(lcPlatform, "camclient.platform")
Q_LOGGING_CATEGORY(lcFoundation, "camclient.foundation")
Q_LOGGING_CATEGORY(lcEngine, "camclient.engine")
Q_LOGGING_CATEGORY(lcWindows, "camclient.windows")
Q_LOGGING_CATEGORY(lcApp, "camclient.app")

void LogCaught(const QLoggingCategory& category, const char* where) noexcept
{
    // The outer try swallows any failure of the log itself, which keeps the noexcept promise.
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            qCWarning(category, "%s: %s", where, e.what());
        } catch (...) {
            qCWarning(category, "%s: an exception that is not a std::exception", where);
        }
    } catch (...) {
        // The log itself failed (out of memory): nothing more can be said.
    }
}
