#pragma once

// The process's resident memory from /proc/self, and its peak since a mark: what a benchmark
// reports as the memory one of its rows took.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace PeakMemory {

inline double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

// The most the process has held since it began, or since the last mark.
inline double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}

// What the process holds now becomes its peak.
inline void mark() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// How much more than at its making the process held at its most while it lived.
class Growth {
public:
    // Read where the peak is, so that the two readings agree.
    Growth() : before_((mark(), peakMegabytes())) {}
    double megabytes() const { return peakMegabytes() - before_; }

private:
    double before_;
};

}  // namespace PeakMemory
