#pragma once

#include <QObject>

#include <chrono>
#include <optional>
#include <vector>

class QTextDocument;

// Runs of a document's undo steps, each of which one Undo takes back and one Redo puts again,
// a few steps a turn: the text system takes a step back whole, and a Replace All of a million
// matches made as one step would hold the window for seconds. Kept with the document; a new
// edit made where it takes a run's steps out of the history, or into a run while it goes, ends
// that run.
class SteppedUndo final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds sliceWork{4};

    static SteppedUndo& of(QTextDocument& document);

    // The steps made since the document could undo `from` steps are one run: said after each.
    void join(int from);
    // Takes a run back, or puts it again, when it is the next to go; false when none is.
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
        friend bool operator==(const Run&, const Run&) = default;
    };
    struct Stepping {
        bool back;
        Run run;
    };
    // Whether the run being stepped is still in the history.
    bool stepped() const;

    QTextDocument& document_;
    // The runs the history holds, oldest first.
    std::vector<Run> runs_;
    // The run being taken back (or put again), while it is.
    std::optional<Stepping> stepping_;
    int slices_ = 0;
    std::chrono::nanoseconds sliceWork_ = sliceWork;
};
