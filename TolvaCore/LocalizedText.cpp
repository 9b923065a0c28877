#include "TolvaCore/LocalizedText.h"

#include <QCollator>
#include <QLocale>

#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>

#include <algorithm>
#include <memory>

namespace LocalizedText {

bool contains(const QString& text, const QString& query) {
    return text.normalized(QString::NormalizationForm_C)
        .contains(query.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

namespace {

bool isAscii(const QString& text) {
    return std::ranges::all_of(text, [](QChar c) { return c.unicode() < 0x80; });
}

QLocale::Language searchLanguage() {
    return QLocale().language();
}

icu::RuleBasedCollator* primaryCollator() {
    thread_local const std::unique_ptr<icu::RuleBasedCollator> collator = [] {
        // The POSIX locale's collation ranks case at the first level, so it falls back to the root rules.
        const icu::Locale language = searchLanguage() == QLocale::C
                                         ? icu::Locale::getRoot()
                                         : icu::Locale(QLocale().name().toLatin1().constData());
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(language, status));
        if (U_FAILURE(status)) made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        made->setStrength(icu::Collator::PRIMARY);
        return std::unique_ptr<icu::RuleBasedCollator>(static_cast<icu::RuleBasedCollator*>(made.release()));
    }();
    return collator.get();
}

}  // namespace

bool searchContains(const QString& text, const QString& word) {
    if (word.isEmpty()) return true;
    if (text.isEmpty()) return false;
    // Plain ASCII letters differ at the first level only by case, except for Turkish and
    // Azerbaijani dotless i: no collation needed, and most names are ASCII.
    thread_local const bool asciiFoldsByCase =
        searchLanguage() != QLocale::Turkish && searchLanguage() != QLocale::Azerbaijani;
    if (asciiFoldsByCase && isAscii(text) && isAscii(word)) return text.contains(word, Qt::CaseInsensitive);
    // Made before the search that points at it, so it outlives the search at thread exit.
    icu::RuleBasedCollator* const collator = primaryCollator();
    // A search is asked about one word over many texts: keep the word's prepared pattern.
    thread_local std::unique_ptr<icu::StringSearch> search;
    thread_local QString searched;
    const icu::UnicodeString target(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (!search || searched != word) {
        const icu::UnicodeString pattern(reinterpret_cast<const UChar*>(word.utf16()), int32_t(word.size()));
        search = std::make_unique<icu::StringSearch>(pattern, target, collator, nullptr, status);
        searched = word;
    } else {
        search->setText(target, status);
    }
    if (U_FAILURE(status)) {
        search.reset();
        return contains(text, word);
    }
    return search->first(status) != USEARCH_DONE && U_SUCCESS(status);
}

namespace {

// The next run of digits or of other characters.
QStringView run(QStringView text, qsizetype from) {
    const bool digits = text[from].isDigit();
    qsizetype end = from;
    while (end < text.size() && text[end].isDigit() == digits) ++end;
    return text.mid(from, end - from);
}

int compareNumbers(QStringView a, QStringView b) {
    while (a.size() > 1 && a.front() == u'0') a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0') b = b.mid(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

bool standardLess(const QString& a, const QString& b) {
    thread_local const QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView left = run(a, i), right = run(b, j);
        const bool numbers = left.front().isDigit() && right.front().isDigit();
        if (const int order = numbers ? compareNumbers(left, right) : collator.compare(left, right); order != 0)
            return order < 0;
        i += left.size();
        j += right.size();
    }
    if (i < a.size() || j < b.size()) return j < b.size();
    return collator.compare(a, b) < 0;
}

}  // namespace LocalizedText
