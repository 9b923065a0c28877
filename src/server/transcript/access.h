#pragma once

// Which transcript files a session's chat may read.

#include "server/runtime/queue.h"

#include <optional>
#include <string>
#include <string_view>

namespace server::transcript {

// True for an absolute ".jsonl" path without ".." components that is one of the session's
// recorded transcripts, a sub-agent transcript beside one, or lies under HOME/.claude or
// HOME/.codex.
bool is_allowed_transcript_path(std::string_view path, const runtime::Queue<std::string>& recorded,
                                const std::optional<std::string>& home);

// The same rule, also met once symbolic links are resolved in the path, the recorded paths
// and the agents' folders: a link inside an allowed folder cannot lead out of it.
bool is_allowed_on_disk(std::string_view path, const runtime::Queue<std::string>& recorded,
                        const std::optional<std::string>& home);

// Those of a session's recorded transcripts that can let `path` through: the path itself, or
// the transcript whose sub-agent's it is. The rules above give the same answer for `path`
// with these alone.
runtime::Queue<std::string> recorded_for(std::string_view path, const runtime::Queue<std::string>& recorded);

// The rule a session's transcript met when it was opened; another file found under the
// same path later must meet it again.
struct TranscriptAccess {
    runtime::Queue<std::string> recorded;
    std::optional<std::string> home;

    bool allows(std::string_view path) const { return is_allowed_on_disk(path, recorded, home); }
};

}  // namespace server::transcript
