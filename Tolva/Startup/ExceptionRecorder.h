#pragma once

#include "Platform/ExceptionHook.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

struct AppPaths;

// Leaves a trace of the exceptions on their way out of the application: the first 20 are
// logged, and "last-exception.txt" in the application's folder is rewritten with the time
// and summary of the latest of them, to be read after a crash. Every exception goes on
// unchanged, through the preprocessor that was installed before.
class ExceptionRecorder {
public:
    using Raised = Platform::ExceptionHook::Raised;

    static constexpr qint64 recordedLimit = 20;
    static constexpr int reasonLimit = 300;
    static constexpr int frameLimit = 24;

    // `file` is where the latest is written (none: nowhere); `previous` runs first.
    ExceptionRecorder(std::optional<QString> file, Platform::ExceptionHook::Preprocessor previous);

    // Installs the process's recorder, writing into the application's folder. Once per process.
    static void install(const AppPaths& paths);

    Raised preprocess(Raised raised);

    // "<name> | <first 300 characters of the reason> | <frames joined by " < ">".
    static QString summary(const Platform::ExceptionHook::Description& description,
                           const QStringList& callStackSymbols);
    // A symbol line without its frame number and address.
    static QString frame(const QString& symbolLine);

private:
    std::mutex mutex_;
    qint64 count_ = 0;
    std::optional<QString> file_;
    Platform::ExceptionHook::Preprocessor previous_ = nullptr;
};
