#pragma once

// The title of an agent conversation, read from the agent's own files: the Codex session
// index, or the title lines near the end of the other agents' transcripts.

#include "server/hooks/conversation.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace server::transcript {

// CODEX_HOME when set and not empty, else $HOME/.codex (".codex" without HOME).
std::filesystem::path codex_home();

// Blocking file reads, bounded whatever the files' sizes; none when nothing is found.
std::optional<std::string> codex_session_index(const hooks::ConversationReference& conversation,
                                               const std::filesystem::path& codex_home);

struct Tail {
    std::string bytes;
    bool whole_file = false;
};

// The last `limit` bytes of a file.
std::optional<Tail> read_tail(const std::filesystem::path& path, std::size_t limit);

}  // namespace server::transcript
