#pragma once

#include "TolvaCore/Chat/ChatItem.h"
#include "TolvaCore/Chat/TranscriptBatch.h"

#include <vector>

// The reader of Codex rollouts, both their events and their thread items: a pure function of
// the whole row list.
namespace CodexTranscript {

std::vector<ChatItem> items(const std::vector<TranscriptRow>& rows);

}  // namespace CodexTranscript
