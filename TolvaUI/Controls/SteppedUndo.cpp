#include "TolvaUI/Controls/SteppedUndo.h"

#include <QElapsedTimer>
#include <QTextDocument>

SteppedUndo& SteppedUndo::of(QTextDocument& document) {
    if (auto* kept = document.findChild<SteppedUndo*>(QString(), Qt::FindDirectChildrenOnly)) return *kept;
    return *new SteppedUndo(document);
}

SteppedUndo::SteppedUndo(QTextDocument& document) : QObject(&document), document_(document) {
    // A new edit made below the run's top took the history above it away: the run is gone.
    connect(&document, &QTextDocument::undoCommandAdded, this, [this] {
        if (run_ && document_.availableUndoSteps() <= run_->to) run_.reset();
    });
}

void SteppedUndo::join(int from) { run_ = Run{from, document_.availableUndoSteps()}; }

bool SteppedUndo::undo() { return start(true); }

bool SteppedUndo::redo() { return start(false); }

bool SteppedUndo::start(bool back) {
    // Asked again while it goes: the run is already on its way.
    if (stepping_ && run_) return true;
    if (!run_ || run_->from == run_->to || document_.availableUndoSteps() != (back ? run_->to : run_->from) ||
        !(back ? document_.isUndoAvailable() : document_.isRedoAvailable()))
        return false;
    stepping_ = back;
    step();
    return true;
}

void SteppedUndo::step() {
    if (!run_) return end(false);
    const bool back = *stepping_;
    const auto goesOn = [&] {
        const int now = document_.availableUndoSteps();
        return back ? now > run_->from : now < run_->to;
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
    if (!keepsRun) run_.reset();
    stepping_.reset();
}
