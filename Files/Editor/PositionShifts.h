#pragma once

#include <QList>

// Where a document's first positions are now, after edits that each moved everything from
// one position on: any position is found in steps that grow with the log of the length.
class PositionShifts {
public:
    explicit PositionShifts(qsizetype length = 0) : sums_(length + 1, 0) {}

    // The text at `from` and after it moved by `delta`.
    void shift(qsizetype from, int delta) {
        for (qsizetype index = from + 1; index < sums_.size(); index += index & -index) sums_[index] += delta;
    }
    qsizetype current(qsizetype original) const {
        qsizetype moved = 0;
        for (qsizetype index = std::min(original + 1, sums_.size() - 1); index > 0; index -= index & -index)
            moved += sums_[index];
        return original + moved;
    }

private:
    QList<qsizetype> sums_;
};
