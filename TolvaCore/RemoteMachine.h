#pragma once

#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/Stores/Store.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// An ssh machine the user added, on which projects can live and sessions run.
struct RemoteMachine {
    QUuid id;
    QString name;
    // As ssh takes it; an IPv6 address without brackets.
    QString host;
    std::optional<QString> user;
    std::optional<qint64> port;
    std::optional<QString> identityFile;
    std::optional<QString> jumpHost;
    QDateTime addedAt;

    bool operator==(const RemoteMachine&) const = default;

    // [user@]host[:port]
    QString displayAddress() const;
    // Whether the machine editor may save it; ssh must not take any field for an option.
    bool isValid() const;
    static bool isValidHost(const QString& host);
    enum class Field { host, user, port, jumpHost };
    // The first field ssh may not be given: it could read it as an option, and it hands a
    // jump host to a shell.
    std::optional<Field> invalidField() const;

    struct Destination {
        QString host;
        std::optional<QString> user;
        std::optional<qint64> port;
        bool operator==(const Destination&) const = default;
    };
    // Splits "[ssh://][user@]host[:port][/]" as typed into one field; validates nothing.
    static Destination parseDestination(const QString& text);
};

size_t qHash(const RemoteMachine& machine, size_t seed = 0);

void to_json(nlohmann::json& json, const RemoteMachine& machine);
void from_json(const nlohmann::json& json, RemoteMachine& machine);

// How a machine's connection stands.
struct RemoteConnectionState {
    enum class Case { disconnected, connecting, installing, connected, reconnecting, failed };
    Case state = Case::disconnected;
    // The connection's message, for reconnecting and failed.
    QString message;

    bool operator==(const RemoteConnectionState&) const = default;
    bool isConnected() const { return state == Case::connected; }
};

size_t qHash(const RemoteConnectionState& state, size_t seed = 0);

enum class RemotePathKind { directory, file, missing };
std::optional<RemotePathKind> remotePathKind(const QString& rawWord);
QString rawValue(RemotePathKind kind);

// The outcome of a connection test: what the host said about itself, or why it failed.
struct RemoteTestResult {
    enum class Case { connected, failed };
    Case result;
    QString text;
    bool operator==(const RemoteTestResult&) const = default;
};

// A file read on a machine.
struct RemoteFileRead {
    enum class Case { contents, noDirectory, missing, failed };
    Case result;
    QByteArray contents;
    bool operator==(const RemoteFileRead& other) const {
        return result == other.result && (result != Case::contents || contents == other.contents);
    }
};

using MachineStore = Store<QList<RemoteMachine>>;

// "machines.json": version 1 only.
struct MachinesFileFormat {
    static constexpr qint64 currentVersion = 1;
    static StoreResult<QList<RemoteMachine>> decode(const JsonStoreFile::Document& document);
    static nlohmann::json encode(const QList<RemoteMachine>& machines);
};

using FileMachineStore = FileStore<QList<RemoteMachine>, MachinesFileFormat>;
using InMemoryMachineStore = InMemoryStore<QList<RemoteMachine>>;
