#pragma once

// The one wait of every test, free of Qt so that the daemon's tests share it: a test waits
// for the state it expects, never for a fixed time.

#include <chrono>
#include <thread>

namespace Testing {

// How long a test waits for the state it expects before it fails. Generous: on a loaded
// machine a step that takes milliseconds alone can take many seconds, and a test that passes
// never waits it out.
inline constexpr std::chrono::milliseconds patience = std::chrono::minutes(2);

// Looks at the condition until it holds, running `between` after each look that found it
// false; false when it still does not after `patience`.
template <class Condition, class Between>
bool until(Condition condition, Between between) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        between();
    }
    return true;
}

// The same for work of other threads and processes: a short pause between looks.
template <class Condition>
bool until(Condition condition) {
    return until(condition, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

}  // namespace Testing
