/*
 * Turns an exception caught by the process's preprocessor hook into a one-line summary, then logs
 * it and writes it to a file. install() sets up a static recorder and hooks in a captureless
 * callback that finds it through `shared`. preprocess() runs the older preprocessor first and
 * describes what that returns. The mutex covers the count, the file and the older preprocessor,
 * and is released before anything is called or written.
 */
#include "Tolva/Startup/ExceptionRecorder.h"

#include "Platform/Files/AtomicFile.h"
#include "TolvaCore/AppPaths.h"
#include "TolvaCore/TolvaLog.h"

#include <QDateTime>
#include <QTextBoundaryFinder>

namespace {

// The first `limit` characters as people count them (grapheme clusters).
QString firstCharacters(const QString& text, int limit) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int counted = 0;
    qsizetype end = 0;
    while (counted < limit && (end = boundaries.toNextBoundary()) >= 0) ++counted;
    // A text that runs out of boundaries first comes back whole: with limit 300, one of 5 clusters
    // stops at counted 5.
    return counted < limit ? text : text.left(end);
}

ExceptionRecorder* shared = nullptr;

}  // namespace

ExceptionRecorder::ExceptionRecorder(std::optional<QString> file, Platform::ExceptionHook::Preprocessor previous)
    : file_(std::move(file)), previous_(previous) {}

void ExceptionRecorder::install(const AppPaths& paths) {
    static ExceptionRecorder recorder(std::nullopt, nullptr);
    {
        std::lock_guard lock(recorder.mutex_);
        recorder.file_ = paths.location(QStringLiteral("last-exception.txt"), false).toLocalFile();
    }
    // Set before the hook goes in, because the callback dereferences it unchecked.
    shared = &recorder;
    const auto previous =
        Platform::ExceptionHook::setPreprocessor([](Raised raised) { return shared->preprocess(std::move(raised)); });
    std::lock_guard lock(recorder.mutex_);
    recorder.previous_ = previous;
}

ExceptionRecorder::Raised ExceptionRecorder::preprocess(Raised raised) {
    // Copied out so the lock is free while the older preprocessor runs: an exception raised in
    // there may come back here, and std::mutex isn't recursive.
    Platform::ExceptionHook::Preprocessor previous;
    {
        std::lock_guard lock(mutex_);
        previous = previous_;
    }
    if (previous) raised = previous(std::move(raised));
    const auto description = Platform::ExceptionHook::describe(raised.exception);
    if (!description) return raised;
    qint64 count;
    std::optional<QString> file;
    {
        std::lock_guard lock(mutex_);
        count = ++count_;
        file = file_;
    }
    if (count > recordedLimit) return raised;
    const QString text = summary(*description, raised.callStackSymbols);
    qCCritical(TolvaLog::app()).noquote() << QStringLiteral("抛了异常：%1").arg(text);
    if (file) {
        const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        // Nothing to do about a failed write: the log has it already.
        (void)Platform::AtomicFile::write(*file, (time + u'\n' + text + u'\n').toUtf8());
    }
    return raised;
}

QString ExceptionRecorder::summary(const Platform::ExceptionHook::Description& description,
                                   const QStringList& callStackSymbols) {
    QStringList frames;
    for (const QString& line : callStackSymbols.mid(0, frameLimit)) frames.append(frame(line));
    return description.name + QStringLiteral(" | ") + firstCharacters(description.reason, reasonLimit) +
           QStringLiteral(" | ") + frames.join(QStringLiteral(" < "));
}

QString ExceptionRecorder::frame(const QString& symbolLine) {
    const QStringList pieces = symbolLine.split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 4) return symbolLine;
    // "3 libfoo 0x1 bar + 12" becomes "libfoo bar + 12"; a line of fewer than four pieces is kept
    // as it is.
    return (QStringList{pieces[1]} + pieces.mid(3)).join(u' ');
}
