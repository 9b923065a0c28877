/*
 * Queues transcript events until the chat takes them, and keeps the rows waiting in the run of
 * appends at the end within the window's limit. Two counters describe that run, so whatever adds,
 * cuts or removes entries must keep them in step. Dropped rows are moved aside, not freed here.
 */
#include "TolvaCore/Chat/TranscriptInbox.h"

#include "TolvaCore/Chat/TranscriptWindow.h"

void TranscriptInbox::push(ChatTranscriptEvent event) {
    const TranscriptBatch* batch = event.batch();
    if (batch && batch->kind == TranscriptBatch::Kind::backlog) clear();
    entries_.push_back({std::move(event)});
    // Anything but an append ends the run, so appends queued before it are no longer folded.
    if (!isAppend(entries_.back())) {
        appendsAtEnd_ = 0;
        rowsAtEnd_ = 0;
        return;
    }
    ++appendsAtEnd_;
    rowsAtEnd_ += rowsOf(entries_.back().event);
    fold();
}

void TranscriptInbox::fold() {
    while (rowsAtEnd_ > TranscriptWindow::heldLimit) {
        const auto first = entries_.end() - std::ptrdiff_t(appendsAtEnd_);
        std::vector<TranscriptRow>& rows = std::get<TranscriptBatch>(first->event.value).rows;
        const std::size_t excess = rowsAtEnd_ - TranscriptWindow::heldLimit;
        // With batches of 150 and 1050 rows and a limit of 1000, the excess is 200: the first
        // batch goes whole, then 50 rows are cut from the second.
        if (rows.size() <= excess) {
            rowsAtEnd_ -= rows.size();
            --appendsAtEnd_;
            leaveOut(std::move(rows));
            entries_.erase(first)->leavesOut = true;  // the loop's bound keeps a later one
        } else {
            const auto end = rows.begin() + std::ptrdiff_t(excess);
            leaveOut({std::make_move_iterator(rows.begin()), std::make_move_iterator(end)});
            rows.erase(rows.begin(), end);
            rowsAtEnd_ -= excess;
            first->leavesOut = true;
        }
    }
}

std::optional<TranscriptInbox::Entry> TranscriptInbox::take(std::size_t rows) {
    if (entries_.empty()) return std::nullopt;
    // The front entry is part of the counted run only when the whole queue is appends; otherwise
    // the counters must stay as they are.
    const bool atEnd = appendsAtEnd_ == entries_.size();
    Entry& front = entries_.front();
    if (isAppend(front) && rowsOf(front.event) > rows) {
        TranscriptBatch& batch = std::get<TranscriptBatch>(front.event.value);
        TranscriptBatch part = batch;
        part.rows.assign(batch.rows.begin(), batch.rows.begin() + std::ptrdiff_t(rows));
        batch.rows.erase(batch.rows.begin(), batch.rows.begin() + std::ptrdiff_t(rows));
        if (atEnd) rowsAtEnd_ -= rows;
        // Only the first part carries the mark, since the later parts follow it without a gap.
        return Entry{ChatTranscriptEvent::batch(std::move(part)), std::exchange(front.leavesOut, false)};
    }
    Entry taken = std::move(front);
    entries_.pop_front();
    if (atEnd) {
        --appendsAtEnd_;
        rowsAtEnd_ -= rowsOf(taken.event);
    }
    return taken;
}

void TranscriptInbox::clear() {
    for (Entry& entry : entries_)
        if (auto* batch = std::get_if<TranscriptBatch>(&entry.event.value)) leaveOut(std::move(batch->rows));
    entries_.clear();
    appendsAtEnd_ = 0;
    rowsAtEnd_ = 0;
}

void TranscriptInbox::leaveOut(std::vector<TranscriptRow> rows) {
    if (!rows.empty()) leftOut_.push_back(std::move(rows));
}

std::size_t TranscriptInbox::rowsOf(const ChatTranscriptEvent& event) {
    const TranscriptBatch* batch = event.batch();
    return batch ? batch->rows.size() : 0;
}

bool TranscriptInbox::isAppend(const Entry& entry) {
    const TranscriptBatch* batch = entry.event.batch();
    return batch && batch->kind == TranscriptBatch::Kind::append;
}
