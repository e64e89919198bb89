// Reporting a handler that failed: the one place that decides what the
// operator sees.
#include "foundation/guard.h"

#include "foundation/globals.h"
#include "platform/log.h"
#include "platform/ui_services.h"

#include <QDebug>

QString HandlerErrorText(const QString& handler)
{
    return QStringLiteral("Error ") + handler + QStringLiteral(" function");
}

void ReportHandlerFailure(ErrorReport how, const QString& handler, const QString& what) noexcept
{
    try {
        const QString text = HandlerErrorText(handler);
        qCWarning(lcFoundation).noquote()
            << text << (what.isEmpty() ? QStringLiteral("(no description)") : what);
        if (how != ErrorReport::Box)
            return;
        try {
            // Nothing waits for the operator: the handler's caller goes on.
            // While the same box is still up no second one opens.
            ui().ShowBox(text, MsgIcon::None, gAppTitle);
        } catch (...) {
            LogCaught(lcFoundation(), "ReportHandlerFailure, showing the error box");
        }
    } catch (...) {
        // Nothing more can be done; the window stays as it is.
        LogCaught(lcFoundation(), "ReportHandlerFailure");
    }
}
