#pragma once

#include <QTest>

#include <chrono>

namespace Testing {

// How long a test waits for the state it expects before it fails. Generous: on a loaded
// machine a step that takes milliseconds alone can take many seconds, and a test that passes
// never waits it out.
inline constexpr std::chrono::milliseconds patience = std::chrono::minutes(2);

// Runs Qt's events until the condition holds; false when it still does not after `patience`.
template <class Condition>
bool eventually(Condition condition) {
    return QTest::qWaitFor(condition, int(patience.count()));
}

}  // namespace Testing
