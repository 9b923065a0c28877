#pragma once

#include "TolvaCore/Chat/ChatTranscript.h"
#include "TolvaUI/Chat/ChatDecoration.h"

#include <QTimeZone>

#include <cstddef>
#include <vector>

// The decorated rows of a chat's items, brought up to date by what changed in the items: the
// rows of items that went leave, those of new or changed items are made again, and the rest
// stay as they were, but for the marks of the first few after a front that went.
class ChatTranscriptRows {
public:
    // What an update did: the first `dropped` rows before it went; then come `front` new rows,
    // then `kept` rows that followed the dropped ones (their marks may be new), and the rest to
    // the end are new. `made` counts the rows decorated.
    struct Change {
        std::size_t dropped = 0;
        std::size_t front = 0;
        std::size_t kept = 0;
        std::size_t made = 0;
        friend bool operator==(const Change&, const Change&) = default;
    };

    explicit ChatTranscriptRows(const QTimeZone& calendar = QTimeZone::systemTimeZone()) : calendar_(calendar) {}

    Change update(const std::vector<ChatItem>& items, const ItemsChange& change);
    const std::vector<ChatDecoration>& decorations() const { return decorations_; }

private:
    struct Span {
        std::size_t start = 0;          // the row's first item, counted from the first item ever held
        ChatDecoration::Context after;  // what the row passes on
    };
    static std::size_t segmentLength(const ChatDecoration& decoration);
    // Decorates the segments of the items in [from, to) after the context, onto the end.
    void append(const std::vector<ChatItem>& items, std::size_t from, std::size_t to, ChatDecoration::Context& context,
                std::vector<ChatDecoration>& decorations, std::vector<Span>& spans) const;

    QTimeZone calendar_;
    std::vector<ChatDecoration> decorations_;
    std::vector<Span> spans_;
    std::size_t dropped_ = 0;  // items dropped from the front so far
    std::size_t end_ = 0;      // the end of the items the rows were made of, counted as the starts
};
