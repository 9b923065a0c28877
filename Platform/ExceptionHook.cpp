/*
 * Routes exceptions that would end the program through one replaceable preprocessor. They arrive
 * either in passOn(), which throws the result on, or in the terminate handler, which reports and
 * then ends the process. A thread-local pointer links the two, so an exception thrown on by
 * passOn() isn't processed again in terminate. The remaining functions turn exceptions and stack
 * frames into readable text.
 */
#include "Platform/ExceptionHook.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace Platform::ExceptionHook {

namespace {

std::atomic<Preprocessor> current{nullptr};
std::terminate_handler previousTerminate = nullptr;
// The exception this thread last threw on from deliver(): when it ends in terminate it
// has been through the preprocessor already.
thread_local std::exception_ptr passedOn;

Raised preprocess(Raised raised) {
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // swaps it between them.
    const Preprocessor preprocessor = current.load();
    return preprocessor ? preprocessor(std::move(raised)) : raised;
}

[[noreturn]] void terminating() {
    // There is no current exception when terminate was called directly, and then nothing is
    // preprocessed. A replacement given back here is ignored, as nothing is thrown on.
    if (const std::exception_ptr exception = std::current_exception(); exception && exception != passedOn)
        preprocess({exception, callStackSymbols(1)});
    if (previousTerminate) previousTerminate();
    std::abort();
}

QString demangled(const char* name) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter. A name it can't read, such
    // as a plain C symbol, is returned unchanged.
    const std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                               &std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

}  // namespace

Preprocessor setPreprocessor(Preprocessor preprocessor) {
    static std::once_flag terminateHooked;
    // Hooking twice would store terminating() as its own predecessor, and it would then call
    // itself without end.
    std::call_once(terminateHooked, [] { previousTerminate = std::set_terminate(terminating); });
    return current.exchange(preprocessor);
}

void passOn(std::exception_ptr exception) {
    Raised raised = preprocess({std::move(exception), callStackSymbols(1)});
    // Remembers the exception given back, not the one received, as that is the one terminate would
    // see. It must not be null, which rethrow_exception doesn't accept.
    passedOn = raised.exception;
    std::rethrow_exception(raised.exception);
}

std::optional<Description> describe(const std::exception_ptr& exception) {
    if (!exception) return std::nullopt;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& thrown) {
        // typeid on the reference gives the thrown object's own type, so a std::runtime_error
        // isn't reported as std::exception.
        return Description{demangled(typeid(thrown).name()), QString::fromUtf8(thrown.what())};
    } catch (...) {
        return std::nullopt;
    }
}

QStringList callStackSymbols(int skip) {
    // Skipped frames count towards this limit; on a deeper stack the oldest frames are cut off.
    constexpr int depth = 128;
    void* frames[depth];
    const int count = ::backtrace(frames, depth);
    const std::unique_ptr<char*, decltype(&std::free)> lines(::backtrace_symbols(frames, count), &std::free);
    QStringList symbols;
    if (!lines) return symbols;
    // Frame 0 is this function.
    for (int i = 1 + skip; i < count; ++i) symbols.append(symbolLine(int(symbols.size()), lines.get()[i]));
    return symbols;
}

QString symbolLine(int index, const char* backtraceLine) {
    static const QRegularExpression form(
        QStringLiteral(R"(^(.*?)\(([^()+]*)(\+0x[0-9a-fA-F]+)?\) \[(0x[0-9a-fA-F]+)\]$)"));
    const QString line = QString::fromUtf8(backtraceLine);
    const QRegularExpressionMatch match = form.match(line);
    // A line of another shape is kept whole behind its index.
    if (!match.hasMatch()) return QStringLiteral("%1 %2").arg(index).arg(line);
    const QString image = QFileInfo(match.captured(1)).fileName();
    const QString symbol = match.captured(2);
    const QString offset = match.captured(3).mid(1);
    const QString address = match.captured(4);
    // With no symbol, "/lib/libx.so.6(+0x1d) [0x7f00]" at index 3 becomes "3 libx.so.6 0x7f00
    // 0x1d"; trimming removes the space left by an empty offset.
    if (symbol.isEmpty()) return QStringLiteral("%1 %2 %3 %4").arg(index).arg(image, address, offset).trimmed();
    // The texts are filled in by one arg() call, so a percent sign in a name isn't taken for a
    // place marker.
    return QStringLiteral("%1 %2 %3 %4 + %5")
        .arg(index)
        .arg(image, address, demangled(symbol.toUtf8().constData()), offset.isEmpty() ? QStringLiteral("0") : offset);
}

}  // namespace Platform::ExceptionHook
