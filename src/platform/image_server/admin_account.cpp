/*
 * Reads the administrator id and password items from the server, and only when both are empty asks
 * the administrator state to tell a camera with no account from credentials that may not read
 * them.
 */
#include "platform/image_server/admin_account.h"
#include "platform/image_server/camera_codes.h"

#include "platform/image_server/image_server.h"

#include <QPointer>

Task<AdminPair> ReadAdminPair(ImageServer& server)
{
    // The QPointer becomes null if the server is destroyed while a read is awaited, so the checks
    // below return an empty Unreadable pair without touching it.
    const QPointer<ImageServer> alive(&server);
    AdminPair pair;
    pair.id = co_await server.getConfigItem(kConfigAdminId);
    if (!alive)
        co_return AdminPair{};
    pair.password = co_await server.getConfigItem(kConfigAdminPassword);
    if (!alive)
        co_return AdminPair{};
    // A single non-empty item is enough to count the pair as Readable.
    if (!pair.id.isEmpty() || !pair.password.isEmpty()) {
        pair.state = AdminAccount::Readable;
        co_return pair;
    }
    const int state = co_await server.adminState();
    pair.state = state == ImageServer::kAdminNone ? AdminAccount::None : AdminAccount::Unreadable;
    co_return pair;
}
