#pragma once

#include "TolvaCore/Daemon/DeviceApproval.h"
#include "TolvaCore/JSON.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// One line of a daemon's control connection, flat: every member any event type carries,
// all optional but "type". Identifiers stay texts; the handlers read them as UUIDs.
struct WireEvent {
    struct Process {
        QString name;
        std::optional<QString> executable;
        std::optional<QStringList> arguments;
        friend bool operator==(const Process&, const Process&) = default;
    };
    struct Entry {
        QString id;
        std::optional<qint32> foreground;
        std::optional<Process> process;
        std::optional<QString> directory;
        std::optional<QString> title;
        std::optional<QString> project;
        std::optional<QString> driver;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Item {
        QString text;
        std::optional<QString> detail;
        friend bool operator==(const Item&, const Item&) = default;
    };
    struct Row {
        quint64 at = 0;
        JSON row;
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct LayoutProject {
        struct Session {
            struct Resume {
                QString agent;
                std::optional<QString> title;
                std::optional<QString> directory;
                friend bool operator==(const Resume&, const Resume&) = default;
            };
            QString id;
            std::optional<QString> name;
            std::optional<Resume> resume;
            std::optional<QString> task;
            friend bool operator==(const Session&, const Session&) = default;
        };
        struct TaskEntry {
            QString id, name, branch, path;
            std::optional<QString> state;
            friend bool operator==(const TaskEntry&, const TaskEntry&) = default;
        };
        QString id, name, path;
        std::optional<std::vector<Session>> sessions;
        std::optional<QString> icon;
        std::optional<std::vector<TaskEntry>> tasks;
        std::optional<QString> iconDark;  // "icon_dark"
        friend bool operator==(const LayoutProject&, const LayoutProject&) = default;
    };

    QString type;
    std::optional<QStringList> features;
    std::optional<QStringList> addresses;
    std::optional<quint16> port;
    std::optional<std::vector<Item>> items;
    std::optional<QString> session;
    std::optional<QString> conversation;
    std::optional<QString> title;
    std::optional<std::vector<Entry>> sessions;
    std::optional<qint32> pid;
    std::optional<Process> process;
    std::optional<QString> path;
    std::optional<QString> data;
    std::optional<QString> hash;
    std::optional<quint64> at;
    std::optional<QString> id;
    std::optional<bool> ok;
    std::optional<QString> error;
    std::optional<QString> text;
    std::optional<QString> kind;
    std::optional<quint32> epoch;
    std::optional<std::vector<Row>> rows;
    std::optional<quint64> start;
    std::optional<bool> more;
    std::optional<bool> progress;
    std::optional<QString> key;
    std::optional<std::vector<LayoutProject>> projects;
    std::optional<QString> project;
    std::optional<QString> device;
    std::optional<std::vector<PendingDevice>> devices;

    // One line without its line feed. Unknown members are skipped; a known member of the
    // wrong type or range fails the whole line. Never throws.
    static std::optional<WireEvent> decode(QByteArrayView line);
    friend bool operator==(const WireEvent&, const WireEvent&) = default;
};
