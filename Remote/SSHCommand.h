#pragma once

#include "Remote/RemoteError.h"
#include "TolvaCore/RemoteMachine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <optional>

// The ssh argument lists for one machine and control socket, and the shell scripts run
// on its host. Scripts never carry a path: they read their arguments from standard input,
// one per line, and print the marker line before their answer.
class SSHCommand {
public:
    static inline const QString executable = QStringLiteral("/usr/bin/ssh");
    static inline const QString noControlPath = QStringLiteral("none");
    static constexpr QByteArrayView marker{"tolva-out:1\n"};
    // Longest control path we hand ssh: it appends a suffix of its own while it binds, and a
    // socket path holds at most 107 bytes.
    static constexpr qsizetype controlPathLimit = 90;

    // Fails, naming the field, when ssh could take one of the machine's fields for an option
    // or a shell for a command. Empty fields count as unset.
    static std::expected<SSHCommand, RemoteError> make(RemoteMachine machine, QString controlPath);
    // The master's socket for a machine, in a folder only this user can enter; none when no
    // such folder can be had.
    static std::optional<QString> controlPathFor(const QUuid& machine);

    const RemoteMachine& machine() const { return machine_; }
    const QString& controlPath() const { return controlPath_; }

    QStringList baseOptions() const;
    QStringList masterArguments() const;
    // A command through the running master.
    QStringList arguments(const QString& remoteCommand) const;
    // A command on a connection of its own.
    QStringList standaloneArguments(const QString& remoteCommand) const;
    // Asks whether the master still answers.
    QStringList checkArguments() const;
    // Tells the master listening on the control path to end.
    QStringList exitArguments() const;

    // The script for the remote login shell; scripts hold no single quote and no two
    // backslashes in a row.
    static QString shellCommand(const QString& script);
    // What follows the first marker line; none without one.
    static std::optional<QByteArray> answerBytes(const QByteArray& output);
    static std::optional<QString> answer(const QByteArray& output);

    // Files and git.
    static const QString listScript;
    static const QString readScript;
    static const QString tailScript;
    static const QString stampScript;
    static const QString lineCountsScript;
    static const QString gitScript;
    static const QString saveScript;
    static const QString deleteScript;
    static const QString createScript;
    static const QString moveScript;
    static const QString readHomeFileScript;
    static const QString saveWithBackupScript;
    static const QString kindScript;
    static const QString directoriesScript;
    // The daemon on the host, in folders named by our bundle identifier: the probe, the
    // installs of the daemon and of its support files, and the command that bridges its socket.
    // The identifier and the version are written into the script text, so they must be
    // script words: letters, digits, "." and "-".
    static bool isScriptWord(const QString& text);
    static QString probeScript(const QString& bundleID);
    static QString installDaemonScript(const QString& bundleID);
    static QString installSupportScript(const QString& bundleID, const QString& version);
    static QString bridgeCommand(const QString& bundleID);
    // Transfers.
    static const QString sizeScript;
    static const QString downloadScript;
    static const QString uploadScript;
    static const QString dropScript;

private:
    SSHCommand(RemoteMachine machine, QString controlPath)
        : machine_(std::move(machine)), controlPath_(std::move(controlPath)) {}

    RemoteMachine machine_;
    QString controlPath_;
};
