#pragma once

#include "TolvaCore/Chat/ChatItem.h"
#include "TolvaCore/Chat/CodexReadState.h"
#include "TolvaCore/Chat/TranscriptBatch.h"

#include <cstddef>
#include <vector>

// The reader of Codex rollouts, both their events and their thread items: a pure function of
// the whole row list.
namespace CodexTranscript {

// Reads rows one after another: the items after some rows are those of a full read of them,
// so a transcript that only grows reads each row once.
class Reader {
public:
    // Adds to the items this reader made so far, which the caller holds. Returns the first item
    // the row changed, added or took away: the items before it are as they were.
    std::size_t read(const TranscriptRow& row, std::vector<ChatItem>& items);

private:
    ReadState state_;
};

std::vector<ChatItem> items(const std::vector<TranscriptRow>& rows);

}  // namespace CodexTranscript
