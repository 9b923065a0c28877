#pragma once

#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/RemoteMachine.h"

#include <QString>
#include <QTemporaryDir>

#include <expected>
#include <memory>

// A real sshd on 127.0.0.1 for the tests, in a folder of its own: its own host and user keys,
// keys only (no passwords, no PAM), the sessions' HOME set to a folder inside. The client is
// an ssh wrapper that adds the test configuration (known hosts in the folder, no agent) and
// counts its runs, so no real ~/.ssh is touched. Unprivileged: as this user, or under root
// as the account scripts/setup adds, since a non-root sshd logs in only its own user.
class SSHServer {
public:
    // The reason when sshd cannot run here.
    static std::expected<std::unique_ptr<SSHServer>, QString> start();
    // Stops sshd and whatever our daemon left running on the host.
    ~SSHServer();

    // The machine record that reaches this server.
    RemoteMachine machine() const;
    const QString& wrapper() const { return wrapper_; }
    // The sessions' home folder, as the host sees it.
    QString home() const { return folder_.filePath(QStringLiteral("home")); }
    QString path(const QString& name) const { return folder_.filePath(name); }
    // What every ssh run prints before the host's output, as a chatty login shell would.
    void setBanner(const QByteArray& banner) const;
    // How often the wrapper ran ssh.
    int runs() const;

    void stop();
    bool restart();
    // A new host key: known hosts no longer match.
    bool changeHostKey();
    // The client offers a key the server does not know.
    void offerUnknownKey();
    // Kills the ssh master of that control socket; false when there is none.
    static bool killMaster(const QString& controlPath);

private:
    SSHServer() = default;
    bool launch();
    void writeClientConfig(const QString& identity);

    QTemporaryDir folder_{QStringLiteral("/tmp/tolva-sshd-XXXXXX")};
    QString user_;
    bool asOtherUser_ = false;
    quint16 port_ = 0;
    QString wrapper_;
    std::unique_ptr<Platform::ProcessRunner::Channel> sshd_;
};
