#include "TolvaCore/LocalizedText.h"

#include <QCollator>
#include <QLocale>

#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>

#include <memory>

namespace LocalizedText {

bool contains(const QString& text, const QString& query) {
    return text.normalized(QString::NormalizationForm_C)
        .contains(query.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

bool searchContains(const QString& text, const QString& word) {
    if (word.isEmpty()) return true;
    if (text.isEmpty()) return false;
    thread_local const std::unique_ptr<icu::RuleBasedCollator> collator = [] {
        // The POSIX locale's collation ranks case at the first level, so it falls back to the root rules.
        const QLocale locale;
        const icu::Locale language = locale.language() == QLocale::C
                                         ? icu::Locale::getRoot()
                                         : icu::Locale(locale.name().toLatin1().constData());
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(language, status));
        if (U_FAILURE(status)) made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        made->setStrength(icu::Collator::PRIMARY);
        return std::unique_ptr<icu::RuleBasedCollator>(static_cast<icu::RuleBasedCollator*>(made.release()));
    }();
    const icu::UnicodeString pattern(false, reinterpret_cast<const UChar*>(word.utf16()), int32_t(word.size()));
    const icu::UnicodeString target(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::StringSearch search(pattern, target, collator.get(), nullptr, status);
    if (U_FAILURE(status)) return contains(text, word);
    return search.first(status) != USEARCH_DONE && U_SUCCESS(status);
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
