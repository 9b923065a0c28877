#pragma once

#include "TolvaCore/Chat/ChatConnection.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

// The transcript events a chat has not taken in yet. A chat takes what it can show within a
// frame's work a turn; what comes faster waits here, folded so that the wait stays as short as
// the rows a chat holds: a backlog voids everything before it, and of rows appended one after
// another only the newest that a chat would hold stay.
class TranscriptInbox {
public:
    // The rows a chat takes in a turn.
    static constexpr std::size_t turnRows = 500;

    struct Entry {
        ChatTranscriptEvent event;
        // Rows appended before this batch's were left out: the transcript reads on from these.
        bool leavesOut = false;
    };

    void push(ChatTranscriptEvent event);
    // The next event; an append of more than `rows` rows comes in parts of that many. A backlog
    // or an older page comes whole, whatever its length.
    std::optional<Entry> take(std::size_t rows);
    bool isEmpty() const { return entries_.empty(); }
    void clear();
    // The rows left out since last asked: freeing them is work of its own, which the window need
    // not do (they were made on another thread).
    std::vector<std::vector<TranscriptRow>> takeLeftOut() { return std::exchange(leftOut_, {}); }

    // The rows an event brings (a failure brings none).
    static std::size_t rowsOf(const ChatTranscriptEvent& event);

private:
    static bool isAppend(const Entry& entry);
    // Leaves out the oldest of the appends at the end past what a chat holds.
    void fold();

    void leaveOut(std::vector<TranscriptRow> rows);

    std::deque<Entry> entries_;
    std::size_t appendsAtEnd_ = 0;  // entries at the end that are appends, one after another
    std::size_t rowsAtEnd_ = 0;     // their rows
    std::vector<std::vector<TranscriptRow>> leftOut_;
};
