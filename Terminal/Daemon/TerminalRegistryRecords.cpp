/*
 * Picks the hidden terminals that are due to lose their surfaces, by how long and how recently
 * each was hidden, and reads a process's short name from procfs.
 */
#include "Terminal/Daemon/TerminalRegistryRecords.h"

#include <QFile>

#include <algorithm>
#include <numeric>

namespace TerminalRegistryRecords {

std::vector<std::size_t> ReleasePolicy::chosen(const std::vector<Clock::time_point>& hiddenSince,
                                               Clock::time_point now) const {
    std::vector<std::size_t> order(hiddenSince.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The most recently hidden first.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return hiddenSince[a] > hiddenSince[b]; });
    std::vector<std::size_t> result;
    for (std::size_t position = 0; position < order.size(); ++position) {
        const auto elapsed = now - hiddenSince[order[position]];
        // With the defaults, a terminal hidden 15 s ago stays at position 2 but goes at position
        // 3; from 120 s on, position no longer matters. A negative kept counts as 0, as the cast
        // would otherwise make it huge.
        if (elapsed >= delay || (position >= std::size_t(std::max(kept, 0)) && elapsed >= grace))
            result.push_back(order[position]);
    }
    return result;
}

std::optional<QString> processName(qint32 pid) {
    if (pid <= 0) return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray name = file.readAll();
    if (name.endsWith('\n')) name.chop(1);
    if (name.isEmpty()) return std::nullopt;
    return QString::fromUtf8(name);
}

}  // namespace TerminalRegistryRecords
