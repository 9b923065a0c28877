#pragma once

#include "Terminal/Daemon/DaemonEvent.h"
#include "TolvaCore/Daemon/WireEventMembers.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// One event line of a daemon's control connection as the daemon link reads it: the members
// both daemon clients read, and the link's own, each optional but "type".
struct LinkWireEvent : WireEventMembers {
    // A "device" member: a driving phone's name, or a paired device.
    struct Device {
        std::variant<QString, PairedDevice> value;
    };

    std::optional<qint64> protocol;
    std::optional<QString> version;
    std::optional<bool> startup;
    std::optional<QString> build;
    std::optional<Device> device;
    std::optional<QString> platform;
    std::optional<bool> pending;
    std::optional<QString> change;
    std::optional<QString> name;
    std::optional<bool> kept;

    // The line's event with the whole document, from which the envelopes of "welcome",
    // "network" and "devices_pending" are read; none for a line that does not decode.
    struct Line;
    static std::optional<Line> decode(QByteArrayView line);

    // The handle's event for this line, or none when the line's type is unknown, handled
    // by the link itself, or lacks what its event needs.
    static std::optional<DaemonEvent> translate(const Line& line);
};

struct LinkWireEvent::Line {
    LinkWireEvent event;
    nlohmann::json document;
};
