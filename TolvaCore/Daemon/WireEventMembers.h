#pragma once

#include "TolvaCore/Json/JSON.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// What both of the application's daemon clients read of a control event line, read one
// way: the members they share and the records nested in them. Each client's event record
// adds what only it reads:
// - the terminals' link: "protocol", "version", "startup", "build", "platform", "pending",
//   "change", "name", "kept", and "device" as a phone's name or a paired device;
// - the workspace client: "addresses", "port", "hash", "at", "projects", "devices", and
//   "device" as a name only.
// A known member of the wrong type or range fails the whole line; unknown ones are skipped.

struct WireProcess {
    QString name;
    std::optional<QString> executable;
    std::optional<QStringList> arguments;
    friend bool operator==(const WireProcess&, const WireProcess&) = default;
};

struct WireSessionEntry {
    QString id;
    std::optional<qint32> foreground;
    std::optional<WireProcess> process;
    std::optional<QString> directory;
    std::optional<QString> title;
    std::optional<QString> project;
    std::optional<QString> driver;
    std::optional<bool> driverKept;  // "driver_kept"
    friend bool operator==(const WireSessionEntry&, const WireSessionEntry&) = default;
};

struct WireRow {
    quint64 at = 0;
    JSON row;
    friend bool operator==(const WireRow&, const WireRow&) = default;
};

struct WireCompletion {
    QString text;
    std::optional<QString> detail;
    friend bool operator==(const WireCompletion&, const WireCompletion&) = default;
};

struct WireEventMembers {
    QString type;
    std::optional<QString> session;
    std::optional<std::vector<WireSessionEntry>> sessions;
    std::optional<qint32> pid;
    std::optional<WireProcess> process;
    std::optional<QString> path;
    std::optional<QString> data;
    std::optional<QString> conversation;
    std::optional<QString> title;
    std::optional<QStringList> features;
    std::optional<QString> id;
    std::optional<bool> ok;
    std::optional<QString> error;
    std::optional<QString> text;
    std::optional<std::vector<WireCompletion>> items;
    std::optional<QString> kind;
    std::optional<quint32> epoch;
    std::optional<std::vector<WireRow>> rows;
    std::optional<quint64> start;
    std::optional<bool> more;
    std::optional<bool> progress;
    std::optional<QString> key;
    std::optional<QString> project;
    friend bool operator==(const WireEventMembers&, const WireEventMembers&) = default;
};

// Reads the shared members of an event document; throws on a document that is not an
// object with a "type" text, or a member of the wrong type or range.
void readWireMembers(const nlohmann::json& document, WireEventMembers& event);

// The client's event of a parsed line: the shared members, then its own through
// `readOwn(document, event)`, which throws as `readWireMembers` does. Never throws.
template <typename Event, typename ReadOwn>
std::optional<Event> decodeWireEvent(const nlohmann::json& document, ReadOwn readOwn) {
    try {
        Event event;
        readWireMembers(document, event);
        readOwn(document, event);
        return event;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
