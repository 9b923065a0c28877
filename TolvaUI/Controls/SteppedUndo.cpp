#include "TolvaUI/Controls/SteppedUndo.h"

#include <QElapsedTimer>
#include <QTextDocument>

#include <algorithm>

SteppedUndo& SteppedUndo::of(QTextDocument& document) {
    if (auto* kept = document.findChild<SteppedUndo*>(QString(), Qt::FindDirectChildrenOnly)) return *kept;
    return *new SteppedUndo(document);
}

SteppedUndo::SteppedUndo(QTextDocument& document) : QObject(&document), document_(document) {
    // A new edit made below a run's top took the history above it away: the run is gone.
    connect(&document, &QTextDocument::undoCommandAdded, this, [this] {
        const int now = document_.availableUndoSteps();
        std::erase_if(runs_, [now](const Run& run) { return now <= run.to; });
    });
}

void SteppedUndo::join(int from) {
    const int to = document_.availableUndoSteps();
    if (!runs_.empty() && runs_.back().from == from)
        runs_.back().to = to;
    else
        runs_.push_back({from, to});
}

bool SteppedUndo::undo() { return start(true); }

bool SteppedUndo::redo() { return start(false); }

bool SteppedUndo::start(bool back) {
    // Asked again while it goes: the run is already on its way, unless an edit took it.
    if (stepping_) return stepped();
    const int now = document_.availableUndoSteps();
    const auto next = std::ranges::find_if(
        runs_, [&](const Run& run) { return run.from != run.to && (back ? run.to : run.from) == now; });
    if (next == runs_.end() || !(back ? document_.isUndoAvailable() : document_.isRedoAvailable())) return false;
    stepping_ = Stepping{back, *next};
    step();
    return true;
}

bool SteppedUndo::stepped() const { return stepping_ && std::ranges::find(runs_, stepping_->run) != runs_.end(); }

void SteppedUndo::step() {
    if (!stepped()) return end(false);
    const bool back = stepping_->back;
    const Run run = stepping_->run;
    const auto goesOn = [&] {
        const int now = document_.availableUndoSteps();
        return back ? now > run.from : now < run.to;
    };
    QElapsedTimer spent;
    spent.start();
    bool moved = true;
    do {
        const int before = document_.availableUndoSteps();
        if (back)
            document_.undo();
        else
            document_.redo();
        moved = document_.availableUndoSteps() != before;
    } while (moved && goesOn() && spent.nsecsElapsed() < sliceWork_.count());
    ++slices_;
    if (moved && goesOn()) {
        // Posted behind whatever is waiting, so input and painting come first.
        QMetaObject::invokeMethod(this, [this] { step(); }, Qt::QueuedConnection);
        return;
    }
    // A stack cleared under us leaves no run to take back again.
    end(moved);
}

void SteppedUndo::end(bool keepsRun) {
    if (!keepsRun) std::erase(runs_, stepping_->run);
    stepping_.reset();
}
