#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Agents/ForegroundProcess.h"

#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>
#include <vector>

// The small records of the terminal registry; TerminalSessions names each of them as its own.
namespace TerminalRegistryRecords {

using Clock = Platform::MainExecutor::Clock;

// When terminals hidden from every window give up their surfaces.
struct ReleasePolicy {
    // The longest any hidden terminal keeps its surface.
    Clock::duration delay = std::chrono::seconds(120);
    // How many of the most recently hidden terminals may keep theirs for the whole delay.
    int kept = 3;
    // How long every other hidden terminal keeps its surface.
    Clock::duration grace = std::chrono::seconds(10);

    // The positions in `hiddenSince` of the terminals whose surfaces are due to go.
    std::vector<std::size_t> chosen(const std::vector<Clock::time_point>& hiddenSince, Clock::time_point now) const;
};

// A program other than a shell in the foreground of a terminal.
struct RunningProgram {
    QUuid sessionID;
    QString name;
    friend bool operator==(const RunningProgram&, const RunningProgram&) = default;
};

// What the foreground poll last saw of a terminal.
struct SeenForeground {
    std::optional<ForegroundProcess> process;
    std::optional<QString> name;
    friend bool operator==(const SeenForeground&, const SeenForeground&) = default;
};

// The kernel's short name of a process of this machine (at most 15 bytes); none once it is gone.
std::optional<QString> processName(qint32 pid);

}  // namespace TerminalRegistryRecords
