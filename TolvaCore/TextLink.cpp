/*
 * Sorts link text into external URLs and file paths with an optional position, and finds such
 * links in running text. Strings enter through fromString, which looks for a scheme and hands
 * whatever isn't external to fileLink, where line and column are split off; fromUrl goes through
 * it too and then cleans the path. The detector works separately with two regular expressions,
 * URLs before paths, and returns ranges with their text rather than TextLink values.
 */
#include "TolvaCore/TextLink.h"

#include "TolvaCore/Search/IcuRegex.h"

#include <QStringDecoder>

#include <algorithm>
#include <memory>

namespace {

bool asciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool asciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A decimal integer with an optional sign and nothing else.
std::optional<int> decimal(const QString& text) {
    // The sign may lead but not stand alone: "+" has no digits after it and gives nothing.
    const qsizetype digitsFrom = !text.isEmpty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (text.size() == digitsFrom) return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (!asciiDigit(text[i])) return std::nullopt;
    bool ok = false;
    // Digits can still overflow an int, as 99999999999 does; that also gives nothing.
    const int value = text.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Bytes that are not UTF-8 after decoding, as from "%FF", make the function return the text
// unchanged.
QString decodedOrSame(const QString& text) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? text : decoded;
}

TextLink fileLink(QString path, const QString& fragment) {
    std::optional<int> fragmentLine;
    if (fragment.startsWith(u'L')) {
        qsizetype end = 1;
        while (end < fragment.size() && fragment[end].isDigit()) ++end;
        bool ok = false;
        const int line = fragment.mid(1, end - 1).toInt(&ok);
        if (ok && line >= 1) fragmentLine = line;
    }
    while (path.endsWith(u':')) path.chop(1);
    std::vector<int> numbers;
    // Takes at most two numbers from the right and puts each in front, which leaves line before
    // column. A suffix that is not a number of at least 1 ends the search and stays in the path,
    // as in "a.cpp:0".
    while (numbers.size() < 2) {
        const qsizetype colon = path.lastIndexOf(u':');
        if (colon < 0) break;
        const auto number = decimal(path.mid(colon + 1));
        if (!number || *number < 1) break;
        numbers.insert(numbers.begin(), *number);
        path.truncate(colon);
    }
    // Numbers in the path win over the line from the fragment.
    std::optional<TextLocation> location;
    if (numbers.size() == 2)
        location = TextLocation{numbers[0], numbers[1] - 1, 0};
    else if (numbers.size() == 1)
        location = TextLocation{numbers[0], 0, 0};
    else if (fragmentLine)
        location = TextLocation{*fragmentLine, 0, 0};
    return TextLink::file(std::move(path), location);
}

}  // namespace

TextLink TextLink::external(QUrl url) {
    TextLink link;
    link.kind = Kind::external;
    link.url = std::move(url);
    return link;
}

TextLink TextLink::file(QString path, std::optional<TextLocation> location) {
    TextLink link;
    link.kind = Kind::file;
    link.path = std::move(path);
    link.location = location;
    return link;
}

// Schemes that count as external without "//" after the colon.
const QSet<QString>& TextLink::bareSchemes() {
    static const QSet<QString> schemes = {QStringLiteral("mailto"), QStringLiteral("tel"),
                                          QStringLiteral("sms"),    QStringLiteral("news"),
                                          QStringLiteral("magnet"), QStringLiteral("facetime")};
    return schemes;
}

std::optional<QString> TextLink::scheme(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !asciiLetter(text[0])) return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text[i];
        if (!asciiLetter(c) && !asciiDigit(c) && c != u'+' && c != u'-' && c != u'.') return std::nullopt;
    }
    return text.left(colon).toLower();
}

std::optional<TextLink> TextLink::fromString(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const std::optional<QString> found = scheme(trimmed);
    if (found == QStringLiteral("file")) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid()) return std::nullopt;
        return fileLink(url.path(QUrl::FullyDecoded), url.fragment(QUrl::FullyDecoded));
    }
    // A scheme alone is not enough, because "main.cpp:12" appears to have one. It must be followed
    // by "//" or be a known bare scheme; otherwise the text goes on as a file path.
    if (found && (QStringView(trimmed).mid(found->size() + 1).startsWith(u"//") || bareSchemes().contains(*found))) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid()) return std::nullopt;
        return external(url);
    }
    // A fragment is split off when it starts with "L"; "notes#intro" is kept whole as a path here.
    const qsizetype hash = trimmed.lastIndexOf(u'#');
    if (hash >= 0 && QStringView(trimmed).mid(hash + 1).startsWith(u'L'))
        return fileLink(trimmed.left(hash), trimmed.mid(hash + 1));
    return fileLink(trimmed, QString());
}

// For a relative URL, "docs/my%20file.md#intro" becomes the path "docs/my file.md". Query and
// fragment are cut before decoding, so that an encoded "%23" in its file name is not taken for the
// start of a fragment.
std::optional<TextLink> TextLink::fromUrl(const QUrl& url) {
    std::optional<TextLink> link = fromString(url.toString(QUrl::FullyEncoded));
    if (!link || link->kind == Kind::external) return link;
    QString path = link->path;
    if (const qsizetype hash = path.indexOf(u'#'); hash >= 0) path.truncate(hash);
    if (const qsizetype query = path.indexOf(u'?'); query >= 0) path.truncate(query);
    // A bare anchor such as "#intro" names no file.
    if (path.isEmpty()) return std::nullopt;
    return file(decodedOrSame(path), link->location);
}

// Compares just the members that belong to the kind.
bool TextLink::operator==(const TextLink& other) const {
    if (kind != other.kind) return false;
    return kind == Kind::external ? url == other.url : path == other.path && location == other.location;
}

// Must use the same members as operator==, so that equal links hash alike. The has_value flag
// keeps a missing location apart from a default one.
size_t qHash(const TextLink& link, size_t seed) {
    if (link.kind == TextLink::Kind::external) return qHashMulti(seed, 0, link.url);
    const TextLocation location = link.location.value_or(TextLocation{});
    return qHashMulti(seed, 1, link.path, link.location.has_value(), location.line, location.column, location.length);
}

size_t qHash(const TextLinkMatch& match, size_t seed) {
    return qHashMulti(seed, match.location, match.length, match.text);
}

namespace TextLinkDetector {

const QString urlPattern = QStringLiteral(
    R"((?:https?://|ftp://|file://|ssh://|git://|mailto:)(?:[\w\-.~:/?#@!$&*+,;=%]|\([\w\-.~:/?#@!$&*+,;=%]*\)|\[[\w\-.~:/?#@!$&*+,;=%]*\])+)");
// A path starts with "/", "~/", "./" or "../", or is relative with a slash and a dot before a word
// character: "src/main.cpp" matches, "and/or" does not. The lookbehind stops a match from starting
// inside a longer word or path.
const QString pathPattern = QStringLiteral(
    R"((?<![\w.~/$\-@+%])(?:(?:~|\.{1,2})?/[\w.\-@+%]+(?:/[\w.\-@+%]+)*/?|(?=[\w.\-@+%/]*\.\w)[\w@][\w.\-@+%]*(?:/[\w.\-@+%]+)+/?)(?::\d+(?::\d+)?)?)");

namespace {

// Compiled once; a matcher made from one per call keeps its own state.
const icu::RegexPattern& urlExpression() {
    static const std::unique_ptr<icu::RegexPattern> expression = IcuRegex::compile(urlPattern);
    return *expression;
}

const icu::RegexPattern& pathExpression() {
    static const std::unique_ptr<icu::RegexPattern> expression = IcuRegex::compile(pathPattern);
    return *expression;
}

using Range = TextRange;

std::vector<Range> find(const icu::RegexPattern& expression, const icu::UnicodeString& text) {
    // A failed search counts as no matches.
    return IcuRegex::find(expression, text).value_or(std::vector<Range>());
}

// Drops sentence punctuation from the end, so "see src/a.cpp." yields the path without its full
// stop; the start never moves.
Range trimmed(Range range, const QString& text) {
    while (range.length > 0 && QStringView(u".,;:!?").contains(text[range.location + range.length - 1])) --range.length;
    return range;
}

}  // namespace

// ICU and QString both count UTF-16 units, so the ranges found index the text directly.
std::vector<TextLinkMatch> matches(const QString& text) {
    const icu::UnicodeString unicodeText = IcuRegex::unicode(text);
    std::vector<TextLinkMatch> found;
    std::vector<Range> urls;
    for (const Range& range : find(urlExpression(), unicodeText)) {
        const Range kept = trimmed(range, text);
        if (kept.length < 1) continue;
        found.push_back({int(kept.location), int(kept.length), text.mid(kept.location, kept.length)});
        urls.push_back(kept);
    }
    for (const Range& range : find(pathExpression(), unicodeText)) {
        const bool inUrl = std::any_of(urls.begin(), urls.end(), [&](const Range& url) {
            return range.location < url.location + url.length && url.location < range.location + range.length;
        });
        if (inUrl) continue;
        const Range kept = trimmed(range, text);
        if (kept.length >= 1)
            found.push_back({int(kept.location), int(kept.length), text.mid(kept.location, kept.length)});
    }
    // The two passes append URLs first and paths after, so sorting restores text order.
    std::stable_sort(found.begin(), found.end(),
                     [](const TextLinkMatch& a, const TextLinkMatch& b) { return a.location < b.location; });
    return found;
}

// The end is exclusive: a match at 4 with length 3 covers offsets 4 to 6. Matches don't overlap,
// so at most one can contain the offset. Each call scans the whole text again.
std::optional<TextLinkMatch> link(const QString& text, int offset) {
    for (const TextLinkMatch& match : matches(text))
        if (match.location <= offset && offset < match.location + match.length) return match;
    return std::nullopt;
}

}  // namespace TextLinkDetector
