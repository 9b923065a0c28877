#pragma once

// What posix_spawn takes, made from plain values.

#include <spawn.h>

#include <string>
#include <vector>

namespace base {

// Pointers into `texts` followed by a null one, as argv and envp are passed; `texts` must
// outlive them and not change.
std::vector<char*> null_terminated(std::vector<std::string>& texts);

// A spawned child's standard input, output and error: each a descriptor of ours that the
// child gets a copy of, or -1 for /dev/null.
struct StandardStreams {
    int in = -1;
    int out = -1;
    int err = -1;
};

// File actions that give a child its standard streams; more may be added through get().
class SpawnActions {
public:
    explicit SpawnActions(StandardStreams streams);
    ~SpawnActions();
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace base
