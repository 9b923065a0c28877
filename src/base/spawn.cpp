/*
 * Turns strings and descriptors into the pointer array and file actions posix_spawn takes.
 */
#include "base/spawn.h"

#include <fcntl.h>

namespace base {

std::vector<char*> null_terminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

SpawnActions::SpawnActions(StandardStreams streams) {
    posix_spawn_file_actions_init(&actions_);
    const int sources[] = {streams.in, streams.out, streams.err};
    // File actions run in the order they were added, so those a caller adds through get() find
    // descriptors 0 to 2 already set up.
    for (int target = 0; target < 3; ++target) {
        if (sources[target] >= 0)
            posix_spawn_file_actions_adddup2(&actions_, sources[target], target);
        else
            posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
}

SpawnActions::~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }

}  // namespace base
