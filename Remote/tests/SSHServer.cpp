/*
 * Sets up and runs a private sshd on the loopback address, with its keys, configurations, log and
 * ssh wrapper all in one temporary folder. start() writes those files and then calls launch(),
 * which waits for the server's own log to report the port. The methods that change the setup later
 * rewrite a file in the folder, and restart sshd where it has to read the change. The wrapper and
 * the client read their files on every run, so a new banner or identity needs no restart.
 */
#include "Remote/tests/SSHServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const char* const account = "tolva-sshtest";

// Replaces any earlier text. A short count from write is a failure, as is a mode that cannot be
// set.
bool write(const QString& path, const QByteArray& text, QFile::Permissions permissions) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) return false;
    file.close();
    return file.setPermissions(permissions);
}

bool run(const QString& program, const QStringList& arguments) {
    const auto outcome = Platform::ProcessRunner::run({program, arguments, {}, {}, {}, std::chrono::seconds(60)});
    return outcome && outcome->status == 0;
}

// ssh-keygen asks before it overwrites a key, and nobody is there to answer. Both halves go first,
// since changeHostKey makes a key at a path already in use.
bool makeKey(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".pub"));
    return run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", path});
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The probe
// is closed before sshd binds, so the number is a hint and not a reservation. Returns 0 when the
// probe fails.
quint16 freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

}  // namespace

std::expected<std::unique_ptr<SSHServer>, QString> SSHServer::start() {
    if (!QFileInfo(QStringLiteral("/usr/sbin/sshd")).isExecutable())
        return std::unexpected(QStringLiteral("no sshd (scripts/setup installs it)"));
    // The constructor is private, which make_unique could not reach. From here on an early return
    // also runs the destructor.
    std::unique_ptr<SSHServer> server(new SSHServer);
    if (!server->folder_.isValid()) return std::unexpected(QStringLiteral("no test folder"));
    server->asOtherUser_ = ::geteuid() == 0;
    // The entry lies in storage the C library reuses, so the name is copied out before anything
    // else looks up an account.
    const passwd* entry = server->asOtherUser_ ? ::getpwnam(account) : ::getpwuid(::geteuid());
    if (!entry) return std::unexpected(QStringLiteral("no account %1 (scripts/setup adds it)").arg(account));
    server->user_ = QString::fromLocal8Bit(entry->pw_name);
    const QDir folder(server->folder_.path());
    // Under root the server's account reads its files here.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // The order matters: authorized_keys is a copy of the user key's public half, so that pair
    // must exist first. It is the one key the server accepts.
    if (!folder.mkpath(QStringLiteral("home")) || !makeKey(folder.filePath("host_key")) ||
        !makeKey(folder.filePath("user_key")) ||
        !QFile::copy(folder.filePath("user_key.pub"), folder.filePath("authorized_keys")))
        return std::unexpected(QStringLiteral("could not make the keys"));
    // The log must exist before chown runs, so that sshd under the other account can write to it.
    // The user key is left out, because the client runs as the present user. A name with a bare
    // colon after it also sets the group, to that account's login group.
    if (!write(folder.filePath("sshd.log"), {}, QFile::ReadOwner | QFile::WriteOwner) ||
        (server->asOtherUser_ &&
         !run(QStringLiteral("chown"), {QStringLiteral("-R"), server->user_ + u':', folder.filePath("home"),
                                        folder.filePath("host_key"), folder.filePath("sshd.log")})))
        return std::unexpected(QStringLiteral("could not hand the server its files"));
    // The port is absent here because launch() passes it with -p, so another port needs no new
    // file. StrictModes would refuse authorized_keys under /tmp, which everyone may write to. An
    // unprivileged sshd could not write the usual pid file.
    const QByteArray config = "ListenAddress 127.0.0.1\n"
                              "HostKey " +
                              QFile::encodeName(folder.filePath("host_key")) +
                              "\n"
                              "PidFile none\n"
                              "AuthorizedKeysFile " +
                              QFile::encodeName(folder.filePath("authorized_keys")) +
                              "\n"
                              "PasswordAuthentication no\n"
                              "KbdInteractiveAuthentication no\n"
                              "UsePAM no\n"
                              "StrictModes no\n"
                              "AllowUsers " +
                              server->user_.toLocal8Bit() +
                              "\n"
                              "SetEnv HOME=" +
                              QFile::encodeName(folder.filePath("home")) + "\n";
    server->port_ = freePort();
    server->wrapper_ = folder.filePath("ssh");
    server->writeClientConfig(folder.filePath("user_key"));
    // Each run adds one line to "runs" before ssh starts, so failed connections count too. A
    // missing banner prints nothing. With exec the wrapper's process becomes ssh, and its exit
    // status and signals are those of ssh itself.
    const QByteArray wrapper = "#!/bin/sh\n"
                               "echo run >> '" +
                               QFile::encodeName(folder.filePath("runs")) +
                               "'\n"
                               "unset SSH_AUTH_SOCK\n"
                               // What a login shell may print first, before anything of the host.
                               "cat '" +
                               QFile::encodeName(folder.filePath("banner")) +
                               "' 2>/dev/null\n"
                               "exec /usr/bin/ssh -F '" +
                               QFile::encodeName(folder.filePath("ssh_config")) + "' \"$@\"\n";
    // Others may read sshd_config because under root the server runs as another account. The
    // wrapper is for the present user alone.
    if (!write(folder.filePath("sshd_config"), config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther) ||
        !write(server->wrapper_, wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::unexpected(QStringLiteral("could not write the configuration"));
    // The free port may be taken by another test between our probe and sshd's bind: try others.
    for (int attempt = 0; !server->launch(); ++attempt) {
        // Five launches at most: failures 0 to 3 each pick another port, and failure 4 gives up.
        if (attempt == 4) return std::unexpected(QStringLiteral("sshd did not start: ") + server->path("sshd.log"));
        server->port_ = freePort();
    }
    return server;
}

// IdentitiesOnly keeps ssh to the identity named here, without which offerUnknownKey could still
// log in with another key. The port is not written, since callers get it from machine(). A running
// ssh has already read its file and keeps the old settings.
void SSHServer::writeClientConfig(const QString& identity) {
    const QByteArray config = "Host *\n"
                              "  HostName 127.0.0.1\n"
                              "  IdentityFile " +
                              QFile::encodeName(identity) +
                              "\n"
                              "  IdentitiesOnly yes\n"
                              "  UserKnownHostsFile " +
                              QFile::encodeName(path("known_hosts")) +
                              "\n"
                              "  GlobalKnownHostsFile /dev/null\n"
                              "  LogLevel ERROR\n";
    write(path("ssh_config"), config, QFile::ReadOwner | QFile::WriteOwner);
}

// Makes one attempt on the present port_ and returns once sshd listens, has exited or has run out
// of time. With -D sshd stays in the foreground, so the channel holds the server itself and
// hasExited speaks of it.
bool SSHServer::launch() {
    // A fresh log, so only this start's word counts.
    write(path("sshd.log"), {}, QFile::ReadOwner | QFile::WriteOwner);
    QStringList arguments{QStringLiteral("/usr/sbin/sshd"),
                          "-D",
                          "-f",
                          path("sshd_config"),
                          "-p",
                          QString::number(port_),
                          "-E",
                          path("sshd.log")};
    QString program = arguments.takeFirst();
    // The command becomes setpriv with its options, then /usr/sbin/sshd and its own arguments.
    // setpriv replaces itself with sshd, so the channel still follows the right process. sshd
    // insists on an absolute path, which is why the full one is passed on.
    if (asOtherUser_) {
        arguments.prepend(program);
        arguments = QStringList{"--reuid", user_, "--regid", user_, "--clear-groups"} + arguments;
        program = QStringLiteral("setpriv");
    }
    auto started = Platform::ProcessRunner::Channel::open({program, arguments, {}, {}, {}, {}},
                                                          {.input = false, .output = false, .error = false});
    if (!started) return false;
    sshd_ = std::move(*started);
    // Ours listens once its own log says so (another test's server may hold a port we tried);
    // bounded by a generous limit, since on a loaded machine sshd takes its time.
    const QByteArray listening = "Server listening on 127.0.0.1 port " + QByteArray::number(port_) + '.';
    // 12000 rounds of 10 ms make about two minutes. An sshd that exits early, for instance because
    // the port is taken, ends the wait at once.
    for (int i = 0; i < 12000; ++i) {
        QFile log(path("sshd.log"));
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains(listening)) return true;
        if (sshd_->hasExited()) return false;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void SSHServer::stop() { sshd_.reset(); }

// Keeps the port and the host key, so machine records and known hosts made earlier still fit.
// Unlike start(), it tries no other port.
bool SSHServer::restart() {
    stop();
    return launch();
}

// sshd loads its host key as it starts, hence the stop and the new launch. Under root the new key
// belongs to root and must be handed over again. On a failure before launch the server stays
// stopped.
bool SSHServer::changeHostKey() {
    stop();
    if (!makeKey(path("host_key"))) return false;
    if (asOtherUser_ && !run(QStringLiteral("chown"), {user_ + u':', path("host_key")})) return false;
    return launch();
}

// The new public half is not added to authorized_keys, so the server refuses the login. The user
// key stays in the folder, but the client configuration no longer names it.
void SSHServer::offerUnknownKey() {
    makeKey(path("unknown_key"));
    writeClientConfig(path("unknown_key"));
}

// Each call makes a new id, so two records of this server count as different machines. Keep one
// record where the id matters.
RemoteMachine SSHServer::machine() const {
    RemoteMachine machine;
    machine.id = QUuid::createUuid();
    machine.name = QStringLiteral("loopback");
    machine.host = QStringLiteral("127.0.0.1");
    machine.user = user_;
    machine.port = port_;
    return machine;
}

void SSHServer::setBanner(const QByteArray& banner) const {
    write(path("banner"), banner, QFile::ReadOwner | QFile::WriteOwner);
}

// The file appears with the first run, so a missing one means 0.
int SSHServer::runs() const {
    QFile file(path("runs"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return int(file.readAll().count('\n'));
}

namespace {

// Kills the processes whose arguments the test recognises as its own; how many.
template <class Ours>
int killProcesses(Ours ours) {
    int killed = 0;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString entry = processes.next();
        bool number = false;
        const pid_t pid = QFileInfo(entry).fileName().toInt(&number);
        // /proc also holds entries such as "sys" and "meminfo"; only the numeric names are
        // processes.
        if (!number) continue;
        QFile commandLine(entry + QStringLiteral("/cmdline"));
        // The arguments in cmdline are separated by null bytes. A kernel thread's is empty, and
        // split then still gives one empty element, so a predicate may call first(). A process
        // that ends meanwhile fails to open or to be killed and is not counted.
        if (commandLine.open(QIODevice::ReadOnly) && ours(commandLine.readAll().split('\0')) &&
            ::kill(pid, SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

}  // namespace

bool SSHServer::killMaster(const QString& controlPath) {
    // Both arguments must match as whole elements. Other ssh clients on the same socket lack
    // ControlMaster=yes and are left alone.
    const QByteArray socket = "ControlPath=" + QFile::encodeName(controlPath);
    return killProcesses([&](const QList<QByteArray>& arguments) {
               return arguments.contains("ControlMaster=yes") && arguments.contains(socket);
           }) > 0;
}

SSHServer::~SSHServer() {
    // sshd goes first, so that no new session can start a daemon while the old ones are being
    // killed. The folder itself is removed after this body, with the members.
    stop();
    // The host's daemon outlives its bridges by design; ours ran from the test home only.
    const QByteArray installed = QFile::encodeName(home()) + "/.local/share/tolva/";
    killProcesses([&](const QList<QByteArray>& arguments) { return arguments.first().startsWith(installed); });
}
