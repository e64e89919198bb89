// Logging categories, one per layer, and the one way to log an exception that
// is caught and not passed on. A user who reports a fault turns the lines on
// with QT_LOGGING_RULES (see docs/testing.md); warnings are on by default.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)    // camclient.platform: controls, streams, recorder, mail
Q_DECLARE_LOGGING_CATEGORY(lcFoundation)  // camclient.foundation: settings, resources, handlers
Q_DECLARE_LOGGING_CATEGORY(lcEngine)      // camclient.engine: the hidden camera engine
Q_DECLARE_LOGGING_CATEGORY(lcWindows)     // camclient.windows: panel, views, dialogs
Q_DECLARE_LOGGING_CATEGORY(lcApp)         // camclient.app: start-up and shut-down

// Logs, as a warning in `category`, the exception being handled now, with
// where it was caught. Call it only inside a catch block; it never throws.
void LogCaught(const QLoggingCategory& category, const char* where) noexcept;
