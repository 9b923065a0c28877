#pragma once

#include <QStringList>

// A run of the program that the desktop started with a sign-in callback address.
namespace SignInCallback {

// True when the arguments are one address of this build's scheme: it went to the running
// application, if one listens, and this run is done. False: start as usual.
bool handOver(const QStringList& arguments);

}  // namespace SignInCallback
