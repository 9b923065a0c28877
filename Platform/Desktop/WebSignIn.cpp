/*
 * Runs a browser sign-in as one pending record and registers the application as the handler of its
 * callback scheme. authenticate() opens the page and stores the record; a matching callback, a
 * cancel or the expiry timer then finishes it through end(), the one place where a stored record's
 * future is fulfilled. The free function at the bottom writes the desktop entry and then the
 * user's handler list, which is how the desktop finds the executable for the scheme.
 */
#include "Platform/Desktop/WebSignIn.h"

#include "Platform/ApplicationSupport.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Files/RegularFile.h"

#include <QDesktopServices>
#include <QDir>

#include <cerrno>
#include <cstring>

namespace Platform {

// Exists only while a sign-in is pending, so a null waiting_ is the idle state. The scheme is held
// in lower case because takeCallback() compares it with a lowered one.
struct WebSignIn::Waiting {
    QString scheme;
    std::function<void(Result)> fulfil;
    ScheduledAction expiry;
};

WebSignIn::WebSignIn(MainExecutor& executor, std::function<bool(const QUrl&)> open, QObject* parent)
    : QObject(parent), executor_(executor), open_(std::move(open)) {
    if (!open_) open_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

WebSignIn::~WebSignIn() { cancel(); }

QFuture<WebSignIn::Result> WebSignIn::authenticate(const QUrl& start, const QString& scheme) {
    // The earlier sign-in ends first, so its future reports cancelled even when the new page then
    // fails to open.
    cancel();
    auto [future, fulfil] = promised<Result>();
    if (!open_(start)) {
        fulfil(std::unexpected(Failure::notOpened));
        return future;
    }
    waiting_ = std::make_unique<Waiting>(Waiting{scheme.toLower(), std::move(fulfil), {}});
    // end() dereferences waiting_ without a check. The timer may call it because end() cancels the
    // expiry along with its record, so an old timer doesn't end a later sign-in.
    waiting_->expiry = executor_.schedule(timeout, [this] { end(std::unexpected(Failure::timedOut)); });
    return future;
}

void WebSignIn::cancel() {
    if (waiting_) end(std::unexpected(Failure::cancelled));
}

bool WebSignIn::takeCallback(const QUrl& url) {
    // An address that doesn't match leaves the sign-in waiting.
    if (!waiting_ || !url.isValid() || url.scheme().toLower() != waiting_->scheme) return false;
    end(url);
    return true;
}

void WebSignIn::end(Result result) {
    // The record leaves waiting_ before the future is fulfilled, so code run by the fulfilment
    // sees no pending sign-in and may start another without ending this one twice.
    const std::unique_ptr<Waiting> ended = std::move(waiting_);
    ended->expiry.cancel();
    ended->fulfil(std::move(result));
}

namespace {

// A value of a desktop entry's Exec key: quoted, with the characters the format reserves escaped.
QString quotedArgument(const QString& argument) {
    // Two layers of escaping are applied, because a desktop entry's string value is unescaped
    // before its quoted arguments are. For /opt/a$b the loop gives /opt/a\$b and the final replace
    // /opt/a\\$b; a literal backslash ends up as four. A percent sign is doubled so that it isn't
    // read as a field code like %u.
    QString quoted;
    for (const QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += c;
    }
    return '"' + quoted.replace('\\', QStringLiteral("\\\\")) + '"';
}

// The mimeapps.list text with `line` as the scheme's handler under [Default Applications].
QByteArray withHandler(const QByteArray& existing, const QByteArray& key, const QByteArray& line) {
    QList<QByteArray> lines = existing.split('\n');
    // Text ending in a newline splits into a last empty piece; dropping it keeps the joins below
    // from adding a blank line on each run. Empty text becomes an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    qsizetype section = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == "[Default Applications]") section = i;
    if (section < 0) {
        lines << "[Default Applications]";
        section = lines.size() - 1;
    }
    // Stops at the next section header or the end of the text, so the same key in another section
    // is neither replaced nor counted.
    qsizetype end = section + 1;
    while (end < lines.size() && !lines[end].trimmed().startsWith('[')) ++end;
    for (qsizetype i = section + 1; i < end; ++i) {
        // The '=' is part of the match, so a handler for "ab" doesn't overwrite the line for
        // "abc".
        if (lines[i].trimmed().startsWith(key + '=')) {
            lines[i] = line;
            return lines.join('\n') + '\n';
        }
    }
    lines.insert(end, line);
    return lines.join('\n') + '\n';
}

}  // namespace

std::expected<void, QString> registerSchemeHandler(const QString& bundleID, const QString& name, const QString& scheme,
                                                   const QString& executable) {
    const QString applications = dataHome() + QStringLiteral("/applications");
    const QString config = configHome();
    if (!QDir().mkpath(applications) || !QDir().mkpath(config))
        return std::unexpected(QStringLiteral("can't make the folders of the desktop entry"));
    const QString entryName = bundleID + QStringLiteral(".desktop");
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() +
                             "\nExec=" + quotedArgument(executable).toUtf8() +
                             " %u\nNoDisplay=true\nMimeType=x-scheme-handler/" + scheme.toUtf8() + ";\n";
    // Written before the list, so that mimeapps.list doesn't come to name an entry that failed to
    // be written.
    if (auto written = AtomicFile::write(applications + '/' + entryName, entry); !written) return written;

    const QString listPath = config + QStringLiteral("/mimeapps.list");
    // The user's list of handlers: one that can't be read whole is left as it is, not replaced.
    auto existing = readRegularFile(listPath, {.max_bytes = 1 << 20});
    // A missing file counts as an empty list; any other read error returns before the write below.
    if (!existing && existing.error() != ENOENT)
        return std::unexpected(
            QStringLiteral("can't read %1: %2").arg(listPath, QString::fromLocal8Bit(std::strerror(existing.error()))));
    const QByteArray key = "x-scheme-handler/" + scheme.toUtf8();
    return AtomicFile::write(listPath,
                             withHandler(existing.value_or(QByteArray()), key, key + '=' + entryName.toUtf8()));
}

}  // namespace Platform
