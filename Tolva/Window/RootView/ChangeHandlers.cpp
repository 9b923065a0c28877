/*
 * Marks handlers and runs the marked ones in a pass; handlers have to be added before the first
 * run(), which stores the values that later passes compare with.
 */
#include "Tolva/Window/RootView/ChangeHandlers.h"

void ChangeHandlers::mark(int number) {
    for (const auto& handler : handlers_)
        if (handler->number == number) handler->marked = true;
}

void ChangeHandlers::markAll() {
    for (const auto& handler : handlers_) handler->marked = true;
}

QList<int> ChangeHandlers::run() {
    const bool first = !std::exchange(hasRun_, true);
    QList<int> ran;
    // By index: a handler may add marks while it runs.
    for (std::size_t index = 0; index < handlers_.size(); ++index) {
        Handler& handler = *handlers_[index];
        if (!handler.marked) continue;
        // Cleared before evaluate(), so a mark the handler sets on itself is kept for the next
        // pass.
        handler.marked = false;
        if (handler.evaluate(first)) ran << handler.number;
    }
    return ran;
}
