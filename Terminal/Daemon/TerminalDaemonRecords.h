#pragma once

#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Daemon/LiveSession.h"
#include "TolvaCore/Daemon/WireEventMembers.h"
#include "TolvaCore/Chat/ChatConnection.h"
#include "TolvaCore/Agents/ForegroundProcess.h"
#include "TolvaCore/Project.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

// The value records of a terminal daemon handle, outside the class so that the link's
// event decoding can build them; TerminalDaemon names each of them as its own.
namespace TerminalDaemonRecords {

using ::LiveSession;
using ::PhoneDriver;

// An edit that another device made to a session.
struct SessionEdit {
    struct Rename {
        std::optional<QString> name;
        friend bool operator==(const Rename&, const Rename&) = default;
    };
    struct Close {
        friend bool operator==(const Close&, const Close&) = default;
    };
    std::variant<Rename, Close> value;

    static SessionEdit rename(std::optional<QString> name) { return {Rename{std::move(name)}}; }
    static SessionEdit close() { return {Close{}}; }
    friend bool operator==(const SessionEdit&, const SessionEdit&) = default;
};

// One completion the daemon offers.
using Completion = WireCompletion;

// One followed agent transcript.
struct TranscriptSubscription {
    QUuid session;
    AgentKind agent = AgentKind::claude;
    QString path;
    ChatConnection::TranscriptHandler handler;
};

struct LayoutResume {
    AgentKind agent = AgentKind::claude;
    std::optional<QString> title;
    QString command;
    QString directory;
    friend bool operator==(const LayoutResume&, const LayoutResume&) = default;
};

struct LayoutSession {
    QUuid id;
    std::optional<QString> name;
    std::optional<LayoutResume> resume;
    std::optional<QUuid> task;
    friend bool operator==(const LayoutSession&, const LayoutSession&) = default;
};

struct LayoutTask {
    QUuid id;
    QString name;
    QString branch;
    QString path;
    std::optional<QString> state;
    friend bool operator==(const LayoutTask&, const LayoutTask&) = default;
};

// One project of the layout pushed to phones; icons compare by their hash alone.
struct LayoutProject {
    QUuid id;
    QString name;
    QString path;
    std::vector<LayoutSession> sessions;
    bool isClosed = false;
    std::optional<ProjectIconImage> icon;
    std::optional<ProjectIconImage> iconDark;
    std::vector<LayoutTask> tasks;
    friend bool operator==(const LayoutProject&, const LayoutProject&) = default;
};

struct PhoneSettings {
    QString name;  // the machine's name on the phone
    bool keepsPhoneSize = false;
    friend bool operator==(const PhoneSettings&, const PhoneSettings&) = default;
};

}  // namespace TerminalDaemonRecords
