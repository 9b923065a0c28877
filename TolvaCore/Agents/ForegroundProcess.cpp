/*
 * Reads a local process's command line from /proc, and hashes command lines and foreground
 * processes so that they can be keys in Qt's hash containers.
 */
#include "TolvaCore/Agents/ForegroundProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>

namespace {

std::optional<QByteArray> procFile(qint32 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1StringView(name)));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

}  // namespace

std::optional<ProcessCommandLine> ProcessCommandLine::read(qint32 pid) {
    if (pid <= 0) return std::nullopt;
    const auto comm = procFile(pid, "comm");
    const auto cmdline = procFile(pid, "cmdline");
    // Either file failing to open discards the whole result; a file that opens but is empty does
    // not.
    if (!comm || !cmdline) return std::nullopt;

    ProcessCommandLine commandLine;
    commandLine.name = QString::fromUtf8(comm->endsWith('\n') ? comm->chopped(1) : *comm);
    // Unreadable for other users' processes; a kernel thread has none.
    const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (!executable.isEmpty()) commandLine.executable = executable;
    QByteArrayView rest(*cmdline);
    // Arguments are separated by NUL bytes: "vim\0a.txt\0" gives "vim" and "a.txt". The std::min
    // keeps the slice in range when the last argument has no terminator.
    while (!rest.isEmpty()) {
        qsizetype end = rest.indexOf('\0');
        if (end < 0) end = rest.size();
        commandLine.arguments.append(QString::fromUtf8(rest.first(end)));
        rest = rest.sliced(std::min(end + 1, rest.size()));
    }
    return commandLine;
}

std::size_t qHash(const ProcessCommandLine& commandLine, std::size_t seed) {
    // Hashing has_value separately distinguishes a missing executable from an empty one.
    seed = qHashMulti(seed, commandLine.name, commandLine.executable.has_value());
    if (commandLine.executable) seed = qHash(*commandLine.executable, seed);
    return qHash(commandLine.arguments, seed);
}

std::size_t qHash(const ForegroundProcess& process, std::size_t seed) {
    // The index goes in first, so the hash also reflects which alternative is held.
    seed = qHash(process.value.index(), seed);
    if (const qint32* pid = std::get_if<qint32>(&process.value)) return qHash(*pid, seed);
    return qHash(std::get<ProcessCommandLine>(process.value), seed);
}
