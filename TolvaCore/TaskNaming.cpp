/*
 * Derives a task's title and slug from typed text, picks fallback words, makes names unique and
 * checks branch names. Titles are cut by grapheme cluster, so an accent or emoji is not split,
 * while slugs are reduced through ICU transliteration to plain ASCII words. The functions keep no
 * state between calls except a per-thread cache of transliterators and the fixed word list.
 */
#include "TolvaCore/TaskNaming.h"

#include <QRandomGenerator>

#include <unicode/brkiter.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <random>

namespace TaskNaming {

namespace {

constexpr int kTitleLength = 80;
constexpr int kSlugWords = 6;
constexpr int kSlugLength = 40;

// This constructor copies the UTF-16 units, so the result does not depend on how long the QString
// lives.
icu::UnicodeString unicode(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// CR LF counts as two breaks with an empty line between them, which title() skips.
bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

QString trimSpacesAndTabs(QString text, bool start = true) {
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    qsizetype begin = 0;
    while (start && begin < end && isBlank(text[begin])) ++begin;
    return text.mid(begin, end - begin);
}

// The UTF-16 length of the first `count` grapheme clusters, or -1 when there are no more than that.
qsizetype graphemePrefix(const QString& text, int count) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> graphemes(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the limit counts UTF-16 units instead.
    if (U_FAILURE(status)) return text.size() > count ? count : -1;
    const icu::UnicodeString string = unicode(text);
    graphemes->setText(string);
    int32_t boundary = graphemes->first();
    for (int i = 0; i < count && boundary != icu::BreakIterator::DONE; ++i) boundary = graphemes->next();
    // One more step tells whether anything follows the cut. With a count of 3, "abcd" gives 3,
    // while "abc" has no further boundary and gives -1, so a text of exactly the limit gets no
    // ellipsis.
    if (boundary == icu::BreakIterator::DONE || graphemes->next() == icu::BreakIterator::DONE) return -1;
    return boundary;
}

// The transform applied in place; false when it is not available.
bool transform(const char* id, icu::UnicodeString& text) {
    // Each thread builds and keeps its own transliterators, so no lock is needed around their use.
    thread_local std::map<std::string, std::unique_ptr<icu::Transliterator>> cache;
    auto& transliterator = cache[id];
    if (!transliterator) {
        UErrorCode status = U_ZERO_ERROR;
        transliterator.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
        // A failed creation leaves a null entry, so the next call with this id tries again.
        if (U_FAILURE(status)) transliterator.reset();
        if (!transliterator) return false;
    }
    transliterator->transliterate(text);
    return true;
}

}  // namespace

const QStringList& words() {
    static const QStringList words{
        "abyssinian",  "balinese",  "bengal",  "birman",  "bombay",       "burmese",  "chartreux",
        "cornish-rex", "devon-rex", "havana",  "korat",   "maine-coon",   "manx",     "munchkin",
        "nebelung",    "ocicat",    "persian", "ragdoll", "russian-blue", "savannah", "scottish-fold",
        "siamese",     "siberian",  "somali",  "sphynx",  "tonkinese",    "toyger",   "turkish-van",
    };
    return words;
}

std::optional<QString> title(const QString& prompt) {
    qsizetype start = 0;
    while (start <= prompt.size()) {
        qsizetype end = start;
        while (end < prompt.size() && !isLineBreak(prompt[end])) ++end;
        const QString line = trimSpacesAndTabs(prompt.mid(start, end - start));
        // Must advance before the blank-line check, or a blank line would be scanned forever.
        start = end + 1;
        if (line.isEmpty()) continue;
        const qsizetype cut = graphemePrefix(line, kTitleLength);
        if (cut < 0) return line;
        // The cut can fall just after a space; trimming the end keeps a gap from appearing before
        // the ellipsis.
        return trimSpacesAndTabs(line.left(cut), false) + QChar(0x2026);
    }
    return std::nullopt;
}

// Example: "Fix the Café menu!" loses its accent in the second transform, is lower-cased, splits
// at spaces and "!", and becomes "fix-the-cafe-menu". Text that yields no ASCII letter or digit
// gives an empty string.
QString slug(const QString& text) {
    icu::UnicodeString latin = unicode(text);
    if (!transform("Any-Latin", latin)) latin = unicode(text);
    icu::UnicodeString plain = latin;
    if (!transform("NFD; [:Nonspacing Mark:] Remove; NFC", plain)) plain = unicode(text);
    plain.toLower(icu::Locale::getRoot());

    QStringList found;
    QString word;
    // Steps by code point, so a surrogate pair is seen as one character and acts as a separator.
    for (int32_t i = 0; i < plain.length(); i = plain.moveIndex32(i, 1)) {
        const UChar32 scalar = plain.char32At(i);
        if (scalar <= 0x7F && u_isalnum(scalar)) {
            word += QChar(char16_t(scalar));
        } else if (!word.isEmpty()) {
            found.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty()) found.append(word);
    if (found.isEmpty()) return {};
    // A first word of more than 40 characters is cut here; the loop below would reject it and
    // return nothing.
    if (found.first().size() > kSlugLength) return found.first().left(kSlugLength);

    QString result;
    for (const QString& next : found.mid(0, kSlugWords)) {
        const QString joined = result.isEmpty() ? next : result + u'-' + next;
        // Stops at the first word that doesn't fit, so later words are not pulled forward and no
        // word is cut.
        if (joined.size() > kSlugLength) break;
        result = joined;
    }
    return result;
}

// The distribution includes both bounds, hence the last index rather than the size.
QString randomWord() {
    // The distribution rejects out-of-range draws, so no index is favoured.
    std::uniform_int_distribution<qsizetype> index(0, words().size() - 1);
    return words().at(index(*QRandomGenerator::system()));
}

// With "fix" and "fix-2" taken the result is "fix-3". The search has no upper limit, so isTaken
// must return false for some candidate.
QString unique(const QString& name, const std::function<bool(const QString&)>& isTaken) {
    if (!isTaken(name)) return name;
    for (qint64 n = 2;; ++n) {
        const QString candidate = name + u'-' + QString::number(n);
        if (!isTaken(candidate)) return candidate;
    }
}

bool isValidBranchName(const QString& name) {
    if (name.isEmpty()) return false;
    if (name.startsWith(u'-') || name.startsWith(u'/')) return false;
    if (name.endsWith(u'/') || name.endsWith(u'.') || name.endsWith(QLatin1String(".lock"))) return false;
    for (const char* part : {"..", "//", "@{"})
        if (name.contains(QLatin1String(part))) return false;
    // A lone "@" is refused, though "a@b" passes; "@{" was refused above wherever it stands.
    if (name == u'@') return false;
    // Goes by whole code points so that characters outside the basic plane get their proper
    // category.
    for (const char32_t scalar : name.toUcs4()) {
        const int8_t category = u_charType(UChar32(scalar));
        if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR || scalar == 0x7F) return false;
        // The range check must come before the cast: U+013A narrowed to a char would become ":"
        // and be refused wrongly.
        if (scalar < 0x80 && std::string_view(" ~^:?*[\\").find(char(scalar)) != std::string_view::npos) return false;
    }
    // Refuses "feature/.x" as well as ".x". Skipping empty parts hides nothing, as leading,
    // trailing and doubled slashes have already been refused.
    for (const QString& component : name.split(u'/', Qt::SkipEmptyParts))
        if (component.startsWith(u'.')) return false;
    return true;
}

}  // namespace TaskNaming
