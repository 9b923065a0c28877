#pragma once

#include <QStringList>

// A run of the program that the desktop started with a sign-in callback address.
namespace SignInCallback {

// True when the arguments are one address of this build's scheme.
bool isCallback(const QStringList& arguments);

}  // namespace SignInCallback
