#pragma once

// Removes from this process's environment, once at launch, the markers that agent sessions,
// terminal multiplexers, terminal emulators and our own terminals leave, so that nothing we
// start inherits the identity of the host we were started from.
namespace InheritedAgentEnvironment {

void clear();

}  // namespace InheritedAgentEnvironment
