#pragma once

#include "TolvaCore/Daemon/DeviceApproval.h"
#include "TolvaCore/Daemon/WireEventMembers.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// One line of a daemon's control connection, flat: the members both daemon clients read,
// and the workspace client's own, all optional but "type". Identifiers stay texts; the
// handlers read them as UUIDs.
struct WireEvent : WireEventMembers {
    using Process = WireProcess;
    using Entry = WireSessionEntry;
    using Item = WireCompletion;
    using Row = WireRow;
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

    std::optional<QStringList> addresses;
    std::optional<quint16> port;
    std::optional<QString> hash;
    std::optional<quint64> at;
    std::optional<std::vector<LayoutProject>> projects;
    std::optional<QString> device;
    std::optional<std::vector<PendingDevice>> devices;

    // One line without its line feed. Never throws.
    static std::optional<WireEvent> decode(QByteArrayView line);
    friend bool operator==(const WireEvent&, const WireEvent&) = default;
};
