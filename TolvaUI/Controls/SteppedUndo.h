#pragma once

#include <QObject>

#include <chrono>
#include <optional>

class QTextDocument;

// A run of a document's undo steps that one Undo takes back and one Redo puts again, a few
// steps a turn: the text system takes a step back whole, and a Replace All of a million
// matches made as one step would hold the window for seconds. Kept with the document; a new
// edit made where it takes the run's steps out of the history, or into the run while it goes,
// ends it.
class SteppedUndo final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds sliceWork{4};

    static SteppedUndo& of(QTextDocument& document);

    // The steps made since the document could undo `from` steps are one run: said after each.
    void join(int from);
    // Takes the run back, or puts it again, when it is the next to go; false when not.
    bool undo();
    bool redo();
    bool isStepping() const { return stepping_.has_value(); }
    // Turns spent stepping, for tests.
    int slices() const { return slices_; }
    void setSliceWork(std::chrono::nanoseconds work) { sliceWork_ = work; }

private:
    explicit SteppedUndo(QTextDocument& document);
    bool start(bool back);
    void step();
    void end(bool keepsRun);

    struct Run {
        int from;
        int to;
    };
    QTextDocument& document_;
    std::optional<Run> run_;
    // Whether the run is being taken back (or put again), while it is.
    std::optional<bool> stepping_;
    int slices_ = 0;
    std::chrono::nanoseconds sliceWork_ = sliceWork;
};
