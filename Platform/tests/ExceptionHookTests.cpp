/*
 * Checks what happens to an exception that leaves a delivery or reaches terminate: the hook hands
 * it to a preprocessor, and what that returns goes on. The preprocessors here are plain functions,
 * one swapping the exception and one printing it. The terminate path ends the process, so it is
 * run as a death test.
 */
#include "Platform/ExceptionHook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

using namespace Platform;

namespace {

struct Seen {
    QStringList names;
    int stackDepth = 0;
};
// Replacing has no captures to write to, so what it saw is kept here; the test that reads it
// clears it first.
Seen seen;

ExceptionHook::Raised replacing(ExceptionHook::Raised raised) {
    const auto description = ExceptionHook::describe(raised.exception);
    seen.names.append(description ? description->name : QStringLiteral("?"));
    seen.stackDepth = int(raised.callStackSymbols.size());
    raised.exception = std::make_exception_ptr(std::logic_error("replaced"));
    return raised;
}

ExceptionHook::Raised announcing(ExceptionHook::Raised raised) {
    const auto description = ExceptionHook::describe(raised.exception);
    std::fprintf(stderr, "preprocessed %s\n", description ? qPrintable(description->reason) : "?");
    return raised;
}

// A terminate handler must not return. The exit code 3 lets the death test tell this end from an
// abort.
[[noreturn]] void previousTerminate() {
    std::fprintf(stderr, "previous handler ran\n");
    std::_Exit(3);
}

void throwsUnhandled() { throw std::runtime_error("unhandled"); }
// Nothing may leave a noexcept function, so the exception goes to terminate.
void callsWithoutExceptions(void (*function)()) noexcept { function(); }

}  // namespace

TEST(ExceptionHook, AnExceptionLeavingADeliveryGoesOnAsThePreprocessorGivesIt) {
    seen = {};
    const ExceptionHook::Preprocessor before = ExceptionHook::setPreprocessor(replacing);
    // Without an exception the value passes through and the preprocessor isn't called: names holds
    // a single entry at the end.
    EXPECT_EQ(ExceptionHook::deliver([] { return 7; }), 7);
    try {
        ExceptionHook::deliver([]() -> bool { throw std::out_of_range("index"); });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::logic_error& thrown) {
        // std::out_of_range is a std::logic_error too, so the catch alone proves nothing; the text
        // shows that it is the replacement.
        EXPECT_STREQ(thrown.what(), "replaced");
    }
    // Setting a preprocessor returns the one it displaces, which also puts the earlier one back
    // for later tests.
    EXPECT_EQ(ExceptionHook::setPreprocessor(before), &replacing);
    EXPECT_EQ(seen.names, QStringList{"std::out_of_range"});
    EXPECT_GT(seen.stackDepth, 2);
}

TEST(ExceptionHook, DescribesStandardExceptionsOnly) {
    const auto error = ExceptionHook::describe(std::make_exception_ptr(std::runtime_error("disk full")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, "std::runtime_error");
    EXPECT_EQ(error->reason, "disk full");
    // An int has no what() to read, and a null pointer holds no exception: neither gets a
    // description.
    EXPECT_FALSE(ExceptionHook::describe(std::make_exception_ptr(42)));
    EXPECT_FALSE(ExceptionHook::describe(nullptr));
}

TEST(ExceptionHook, SymbolLinesNameImageAddressSymbolAndOffset) {
    // A mangled name is demangled, a plain one kept, and with no name only the offset is left. A
    // line that has just an address follows the frame number unchanged.
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6(_ZN7QObject5eventEP6QEvent+0x1d) [0x7f12]",
         "4 libQt6Core.so.6 0x7f12 QObject::event(QEvent*) + 0x1d"},
        {"./bin/Tolva(main+0x8) [0x5500]", "4 Tolva 0x5500 main + 0x8"},
        {"./bin/Tolva(+0x1234) [0x5500]", "4 Tolva 0x5500 0x1234"},
        {"[0x7f00]", "4 [0x7f00]"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExceptionHook::symbolLine(4, c.line), c.expected) << c.line;
    const QStringList stack = ExceptionHook::callStackSymbols();
    ASSERT_FALSE(stack.isEmpty());
    EXPECT_TRUE(stack.first().startsWith("0 ")) << stack.first().toStdString();
}

TEST(ExceptionHookDeathTest, AnExceptionReachingTerminateIsPreprocessedAndHandedToThePreviousHandler) {
    // In this style the child process starts the test binary afresh, so the handlers set below
    // don't touch this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // previousTerminate is set first, which makes it the handler the hook passes on to. The
    // pattern also fixes the order of the two lines.
    EXPECT_EXIT(
        {
            std::set_terminate(previousTerminate);
            ExceptionHook::setPreprocessor(announcing);
            callsWithoutExceptions(throwsUnhandled);
        },
        ::testing::ExitedWithCode(3), "preprocessed unhandled\nprevious handler ran");
}
