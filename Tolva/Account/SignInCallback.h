#pragma once

#include <QStringList>

#include <optional>

// A run of the program that the desktop started with a sign-in callback address.
namespace SignInCallback {

// When the arguments are one address of this build's scheme, hands it to the running
// application and gives the exit status (0 once it took it); none to start as usual.
std::optional<int> handOver(const QStringList& arguments);

}  // namespace SignInCallback
