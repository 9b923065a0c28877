/*
 * Builds, classifies and words link errors from their kind and reason.
 */
#include "TolvaCore/Link/LinkTransport.h"

LinkError LinkError::refused(int status) {
    return {Kind::transport, QStringLiteral("HTTP status %1").arg(status), status};
}

// An HTTP status from refused() doesn't count, as its kind is transport; nor do other handshake
// reasons such as "timeout".
bool LinkError::isRefusal() const { return kind == Kind::handshake && (reason == u"rejected" || reason == u"refused"); }

QString LinkError::description() const {
    switch (kind) {
    case Kind::handshake: return QStringLiteral("handshake: %1").arg(reason);
    case Kind::closed: return QStringLiteral("the link closed");
    case Kind::pendingApproval: return QStringLiteral("waiting for approval");
    case Kind::transport: break;
    }
    return reason;
}
