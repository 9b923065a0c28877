#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <utility>

// Where the application sees the C++ exceptions that would end it: those leaving an event
// handler (the application's notify() runs each delivery through deliver()) and those
// reaching std::terminate. Each passes through one preprocessor, which may look at it or
// replace it, and then goes on as it would have: thrown on, or to the terminate handler
// that was there before.
namespace Platform::ExceptionHook {

// An exception on its way out, with the stack it is leaving.
struct Raised {
    std::exception_ptr exception;
    // Newest first, each "<index> <image> <address> <symbol> + <offset>" when the
    // symbol is known.
    QStringList callStackSymbols;
};

// Gets every exception on its way and gives back the one that goes on. Called on the
// thread the exception is on, possibly on several at once.
using Preprocessor = Raised (*)(Raised);

// Installs `preprocessor` and gives back the one it replaces (none at first). The first
// call also puts the hook in front of the terminate handler installed at that time.
Preprocessor setPreprocessor(Preprocessor preprocessor);

// Passes an exception through the preprocessor and throws on what it gives back.
[[noreturn]] void passOn(std::exception_ptr exception);

// Runs one event delivery; an exception leaving it is passed on.
template <typename Deliver>
decltype(auto) deliver(Deliver&& delivery) {
    try {
        return std::forward<Deliver>(delivery)();
    } catch (...) {
        passOn(std::current_exception());
    }
}

// What a std::exception says of itself: its type's name and what(). None for anything
// else that was thrown.
struct Description {
    QString name;
    QString reason;
};
std::optional<Description> describe(const std::exception_ptr& exception);

// The calling thread's stack, newest first, leaving out `skip` frames above the caller.
QStringList callStackSymbols(int skip = 0);
// One line of backtrace_symbols ("/lib/libx.so.6(_Z3foov+0x1d) [0x7f00]") in the form
// of callStackSymbols, the symbol demangled.
QString symbolLine(int index, const char* backtraceLine);

}  // namespace Platform::ExceptionHook
