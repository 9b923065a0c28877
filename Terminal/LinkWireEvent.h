#pragma once

#include "Terminal/DaemonEvent.h"
#include "TolvaCore/JSON.h"
#include "TolvaCore/JsonCoding.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// One event line of a daemon's control connection as the daemon link reads it: every
// member any event carries, each optional but "type". A member of the wrong type, a
// number outside its width or a nested record without a required member fails the line;
// members not listed are ignored.
struct LinkWireEvent {
    struct WireProcess {
        QString name;
        std::optional<QString> executable;
        std::optional<QStringList> arguments;
    };
    struct Entry {
        QString id;
        std::optional<qint32> foreground;
        std::optional<WireProcess> process;
        std::optional<QString> directory;
        std::optional<QString> title;
        std::optional<QString> project;
        std::optional<QString> driver;
        std::optional<bool> driverKept;
    };
    struct WireRow {
        quint64 at = 0;
        JSON row;
    };
    // A "device" member: a driving phone's name, or a paired device.
    struct Device {
        std::variant<QString, PairedDevice> value;
    };

    QString type;
    std::optional<qint64> protocol;
    std::optional<QString> version;
    std::optional<std::vector<Entry>> sessions;
    std::optional<QString> session;
    std::optional<qint32> pid;
    std::optional<bool> startup;
    std::optional<QString> data;
    std::optional<WireProcess> process;
    std::optional<QString> path;
    std::optional<QString> conversation;
    std::optional<QString> title;
    std::optional<QStringList> features;
    std::optional<QString> id;
    std::optional<bool> ok;
    std::optional<QString> error;
    std::optional<QString> build;
    std::optional<QString> kind;
    std::optional<quint32> epoch;
    std::optional<std::vector<WireRow>> rows;
    std::optional<quint64> start;
    std::optional<bool> more;
    std::optional<QString> text;
    std::optional<std::vector<TerminalDaemonRecords::Completion>> items;
    std::optional<Device> device;
    std::optional<QString> platform;
    std::optional<bool> pending;
    std::optional<QString> change;
    std::optional<QString> name;
    std::optional<bool> kept;
    std::optional<QString> project;
    std::optional<bool> progress;
    std::optional<QString> key;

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
    Json document;
};
