/*
 * Defines one plain record for each kind of daemon report and a variant that holds one of them at
 * a time. The type says what happened, so records with the same fields stay separate types. Many
 * name a terminal session by QUuid, while answers to requests carry a string id to match them to
 * the request. Optional members keep "not given" apart from an empty or zero value, and equality
 * compares member by member.
 */
#pragma once

#include "Terminal/Daemon/TerminalDaemonRecords.h"
#include "TolvaCore/Chat/TranscriptBatch.h"
#include "TolvaCore/Daemon/DeviceApproval.h"
#include "TolvaCore/Agents/ForegroundProcess.h"
#include "TolvaCore/Link/MachineNetworkStatus.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

// What a daemon reports, as its link hands it to the daemon's handle.
namespace DaemonEvents {

using namespace TerminalDaemonRecords;

struct Welcome {
    QString version;
    qint64 protocolVersion = 0;
    QStringList features;
    std::optional<qint32> loginSession;
    friend bool operator==(const Welcome&, const Welcome&) = default;
};
// Keyed by session id. Equality ignores the hash's order, so two lists that arrived in different
// orders still match.
struct Sessions {
    QHash<QUuid, LiveSession> sessions;
    friend bool operator==(const Sessions&, const Sessions&) = default;
};
struct Created {
    QUuid session;
    bool startup = false;
    std::optional<QUuid> project;
    friend bool operator==(const Created&, const Created&) = default;
};
struct Driver {
    QUuid session;
    std::optional<PhoneDriver> driver;
    friend bool operator==(const Driver&, const Driver&) = default;
};
// The two optionals are independent: a pid can come without a command line, so check each before
// use.
struct Foreground {
    QUuid session;
    std::optional<qint32> pid;
    std::optional<ProcessCommandLine> process;
    friend bool operator==(const Foreground&, const Foreground&) = default;
};
struct Directory {
    QUuid session;
    QString path;
    friend bool operator==(const Directory&, const Directory&) = default;
};
// No title and an empty title are different values and compare unequal.
struct TerminalTitle {
    QUuid session;
    std::optional<QString> title;
    friend bool operator==(const TerminalTitle&, const TerminalTitle&) = default;
};
struct AgentTitle {
    QUuid session;
    QString conversation;
    QString title;
    friend bool operator==(const AgentTitle&, const AgentTitle&) = default;
};
// progress has three states: absent, false and true. Testing the optional itself asks whether a
// value is there, so a held false still passes; read the value to learn which it is.
struct Signal {
    QUuid session;
    std::optional<bool> progress;
    std::optional<QString> key;
    friend bool operator==(const Signal&, const Signal&) = default;
};
struct Exited {
    QUuid session;
    friend bool operator==(const Exited&, const Exited&) = default;
};
// ok starts false, so a record left unfilled does not read as a success. Nothing in the type ties
// error to ok, and a failure may come without a text.
struct Prompted {
    QString id;
    bool ok = false;
    std::optional<QString> error;
    friend bool operator==(const Prompted&, const Prompted&) = default;
};
struct Transcript {
    QString id;
    TranscriptBatch batch;
    friend bool operator==(const Transcript&, const Transcript&) = default;
};
struct TranscriptError {
    QString id;
    QString error;
    friend bool operator==(const TranscriptError&, const TranscriptError&) = default;
};
// Has the same fields as Prompted; the separate type is what tells the two answers apart in the
// variant.
struct Keyed {
    QString id;
    bool ok = false;
    std::optional<QString> error;
    friend bool operator==(const Keyed&, const Keyed&) = default;
};
struct Screen {
    QString id;
    std::optional<QString> text;
    friend bool operator==(const Screen&, const Screen&) = default;
};
// path and error are both optional, and the type allows both or neither, so a reader must not
// infer one from the other's absence.
struct Dropped {
    QString id;
    std::optional<QString> path;
    std::optional<QString> error;
    friend bool operator==(const Dropped&, const Dropped&) = default;
};
struct Completions {
    QString id;
    std::vector<Completion> items;
    friend bool operator==(const Completions&, const Completions&) = default;
};
struct TranscriptImage {
    QString id;
    std::optional<QString> data;  // base64, not yet decoded
    friend bool operator==(const TranscriptImage&, const TranscriptImage&) = default;
};
// An answer by id refused "busy": its request is to be asked again.
struct Busy {
    QString id;
    friend bool operator==(const Busy&, const Busy&) = default;
};
struct Network {
    MachineNetworkStatus status;
    friend bool operator==(const Network&, const Network&) = default;
};
struct DevicePaired {
    PairedDevice device;
    friend bool operator==(const DevicePaired&, const DevicePaired&) = default;
};
// pending starts false, so whoever fills the record must set it for a device that still waits.
struct AccountDeviceAdded {
    PairedDevice device;
    std::optional<QString> platform;
    bool pending = false;
    friend bool operator==(const AccountDeviceAdded&, const AccountDeviceAdded&) = default;
};
struct DevicesPending {
    std::vector<PendingDevice> devices;
    friend bool operator==(const DevicesPending&, const DevicesPending&) = default;
};
struct SessionEdited {
    QString id;
    QUuid session;
    SessionEdit edit;
    friend bool operator==(const SessionEdited&, const SessionEdited&) = default;
};
// Carries no data: its arrival is the whole message, and two of them are equal.
struct Replayed {
    friend bool operator==(const Replayed&, const Replayed&) = default;
};
struct Disconnected {
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
};

}  // namespace DaemonEvents

// Wraps the variant in a type of its own. Two events are equal only when they hold the same
// alternative with equal contents: a Prompted and a Keyed with id "a" and ok true differ.
struct DaemonEvent {
    using Value =
        std::variant<DaemonEvents::Welcome, DaemonEvents::Sessions, DaemonEvents::Created, DaemonEvents::Driver,
                     DaemonEvents::Foreground, DaemonEvents::Directory, DaemonEvents::TerminalTitle,
                     DaemonEvents::AgentTitle, DaemonEvents::Signal, DaemonEvents::Exited, DaemonEvents::Prompted,
                     DaemonEvents::Transcript, DaemonEvents::TranscriptError, DaemonEvents::Keyed, DaemonEvents::Screen,
                     DaemonEvents::Dropped, DaemonEvents::Completions, DaemonEvents::TranscriptImage,
                     DaemonEvents::Busy, DaemonEvents::Network, DaemonEvents::DevicePaired,
                     DaemonEvents::AccountDeviceAdded, DaemonEvents::DevicesPending, DaemonEvents::SessionEdited,
                     DaemonEvents::Replayed, DaemonEvents::Disconnected>;
    // A default-made event holds an empty Welcome, the first alternative, and not a "nothing"
    // state. Putting another type first would change that, and inserting one shifts the index of
    // those after it.
    Value value;
    friend bool operator==(const DaemonEvent&, const DaemonEvent&) = default;
};
