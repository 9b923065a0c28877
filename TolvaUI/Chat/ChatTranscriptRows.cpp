/*
 * Keeps the decorated rows of a chat in step with its items while remaking few of them. A row
 * remembers where its first item lies, counted from the first item ever held, and the context it
 * hands to the row after it. An update finds the stretch of rows to keep by these positions, puts
 * new rows before it when the front was cut, and decorates the remaining items onto the end. The
 * change passed in must be measured against the items of the previous update, since kept rows are
 * not compared with the items again.
 */
#include "TolvaUI/Chat/ChatTranscriptRows.h"

#include <algorithm>
#include <span>

// Positions stay valid when the front goes. With rows starting at 0, 1 and 4 and two items
// dropped, base is 2: the row at 4 may stay, and items 2 and 3, left over from the cut row, are
// decorated anew as the front.
ChatTranscriptRows::Change ChatTranscriptRows::update(const std::vector<ChatItem>& items, const ItemsChange& change) {
    dropped_ += change.dropped;
    const std::size_t base = dropped_;
    const std::size_t changedFrom = std::min(change.changedFrom, items.size());
    const auto firstStartingAt = [&](std::size_t item) {
        return std::size_t(
            std::partition_point(spans_.begin(), spans_.end(), [item](const Span& span) { return span.start < item; }) -
            spans_.begin());
    };
    // Rows of items that went, the first of them cut, leave; so do rows from the changed items on.
    const std::size_t keepFrom = firstStartingAt(base);
    std::size_t keepTo = firstStartingAt(base + changedFrom);
    if (keepTo > keepFrom) {
        // The row before the changed items is made again when it reaches into them, or when its
        // run of steps may go on into the new ones.
        const std::size_t end = keepTo < spans_.size() ? spans_[keepTo].start : end_;
        const bool runGoesOn = decorations_[keepTo - 1].segment.steps() && changedFrom < items.size() &&
                               ChatSegment::isStep(items[changedFrom]);
        if (end > base + changedFrom || runGoesOn) --keepTo;
    }
    Change result{keepFrom, 0, keepTo - keepFrom, 0};
    ChatDecoration::Context context;
    std::size_t tailFrom = 0;
    if (result.kept == 0) {
        decorations_.clear();
        spans_.clear();
    } else {
        const std::size_t firstKept = spans_[keepFrom].start - base;
        if (keepFrom > 0 || firstKept > 0) {
            std::vector<ChatDecoration> decorations;
            std::vector<Span> spans;
            append(items, 0, firstKept, context, decorations, spans);
            result.front = decorations.size();
            // The kept rows' marks follow the new front until they come out as before.
            ChatDecoration::Context before = keepFrom > 0 ? spans_[keepFrom - 1].after : ChatDecoration::Context{};
            // Here `before` is the context the row was last decorated after and `context` the one
            // it would get now. Once they agree the later rows would come out the same. A row's
            // old `after` is read before it is replaced, because the next comparison needs it.
            for (std::size_t i = keepFrom; i < keepTo && !(context == before); ++i) {
                before = spans_[i].after;
                decorations_[i] = ChatDecoration::next(std::move(decorations_[i].segment), context, calendar_);
                spans_[i].after = context;
                ++result.made;
            }
            decorations.insert(decorations.end(),
                               std::make_move_iterator(decorations_.begin() + std::ptrdiff_t(keepFrom)),
                               std::make_move_iterator(decorations_.begin() + std::ptrdiff_t(keepTo)));
            spans.insert(spans.end(), spans_.begin() + std::ptrdiff_t(keepFrom),
                         spans_.begin() + std::ptrdiff_t(keepTo));
            decorations_ = std::move(decorations);
            spans_ = std::move(spans);
        } else {
            decorations_.erase(decorations_.begin() + std::ptrdiff_t(keepTo), decorations_.end());
            spans_.erase(spans_.begin() + std::ptrdiff_t(keepTo), spans_.end());
        }
        context = spans_.back().after;
        // The tail begins after the last kept row's items: with base 2 and a kept run of two steps
        // starting at 4, that is 4 - 2 + 2 = 4.
        tailFrom = spans_.back().start - base + segmentLength(decorations_.back());
    }
    const std::size_t before = decorations_.size();
    append(items, tailFrom, items.size(), context, decorations_, spans_);
    result.made += result.front + decorations_.size() - before;
    end_ = base + items.size();
    return result;
}

std::size_t ChatTranscriptRows::segmentLength(const ChatDecoration& decoration) {
    const auto* steps = decoration.segment.steps();
    return steps ? steps->items.size() : 1;
}

void ChatTranscriptRows::append(const std::vector<ChatItem>& items, std::size_t from, std::size_t to,
                                ChatDecoration::Context& context, std::vector<ChatDecoration>& decorations,
                                std::vector<Span>& spans) const {
    std::size_t at = from;
    for (ChatSegment& segment : ChatSegment::segments(std::span(items).subspan(from, to - from))) {
        decorations.push_back(ChatDecoration::next(std::move(segment), context, calendar_));
        // The context stored here is the one after this row, and dropped_ must already count the
        // items that left.
        spans.push_back({dropped_ + at, context});
        at += segmentLength(decorations.back());
    }
}
