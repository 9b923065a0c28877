#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <variant>

// The command line of one process, as this machine or a remote daemon knows it.
struct ProcessCommandLine {
    QString name;  // the short name its host reports
    std::optional<QString> executable;
    QStringList arguments;  // the first is the program's name or path as started

    // A process of this machine, from /proc; nothing once it is gone.
    static std::optional<ProcessCommandLine> read(qint32 pid);

    friend bool operator==(const ProcessCommandLine&, const ProcessCommandLine&) = default;
};

std::size_t qHash(const ProcessCommandLine& commandLine, std::size_t seed = 0);

// A terminal's foreground program: a process id here, or a remote daemon's report.
struct ForegroundProcess {
    std::variant<qint32, ProcessCommandLine> value;

    static ForegroundProcess local(qint32 pid) { return {pid}; }
    static ForegroundProcess remote(ProcessCommandLine commandLine) { return {std::move(commandLine)}; }

    friend bool operator==(const ForegroundProcess&, const ForegroundProcess&) = default;
};

std::size_t qHash(const ForegroundProcess& process, std::size_t seed = 0);
