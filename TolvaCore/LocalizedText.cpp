/*
 * Implements matching and ordering of names in two separate ways. Searching turns each text into a
 * list of collation weights once and then looks for one list inside the other, without collating
 * again. Ordering walks two names side by side, run by run, and stops at the first run that
 * differs. The collators are built once per thread on first use, so a later change of the default
 * locale does not reach them.
 */
#include "TolvaCore/LocalizedText.h"

#include <QCollator>
#include <QLocale>

#include <unicode/coll.h>
#include <unicode/coleitr.h>
#include <unicode/tblcoll.h>

#include <algorithm>
#include <memory>

namespace LocalizedText {

QString counted(qint64 count, const QString& one, const QString& many) {
    return count == 1 ? one : QString(many).arg(count);
}

bool contains(const QString& text, const QString& query) {
    // Both sides are composed first, so "e" followed by a combining acute matches the single
    // character "é".
    return text.normalized(QString::NormalizationForm_C)
        .contains(query.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

namespace {

icu::RuleBasedCollator* primaryCollator() {
    thread_local const std::unique_ptr<icu::RuleBasedCollator> collator = [] {
        // The POSIX locale's collation ranks case at the first level, so it falls back to the root rules.
        const icu::Locale language = QLocale().language() == QLocale::C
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

SearchKey::SearchKey(const QString& text) {
    if (text.isEmpty()) return;
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    const std::unique_ptr<icu::CollationElementIterator> elements(
        primaryCollator()->createCollationElementIterator(source));
    if (!elements) return;
    weights_.reserve(size_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    // "École" and "ecole" give the same weights: case does not show at the first level, and the
    // accent's own weight is 0 and skipped.
    for (int32_t order = elements->next(status); U_SUCCESS(status) && order != icu::CollationElementIterator::NULLORDER;
         order = elements->next(status)) {
        // Accents and other marks weigh nothing at the first level.
        if (const quint32 primary = icu::CollationElementIterator::primaryOrder(order); primary != 0)
            weights_.push_back(primary);
    }
}

bool SearchKey::contains(const SearchKey& word) const {
    // Needed for an empty text: there the search returns the end even for an empty word, which
    // would read as not found.
    if (word.weights_.empty()) return true;
    return std::ranges::search(weights_, word.weights_).begin() != weights_.end();
}

namespace {

// The next run of digits or of other characters.
QStringView run(QStringView text, qsizetype from) {
    // from must lie inside the text. "file10b" splits into "file", "10" and "b".
    const bool digits = text[from].isDigit();
    qsizetype end = from;
    while (end < text.size() && text[end].isDigit() == digits) ++end;
    return text.mid(from, end - from);
}

// Works on the digits as text, so a number of any length cannot overflow. Without leading zeros
// the longer one is larger: "007" against "12" becomes "7" against "12" and is less. One digit is
// kept, so "000" is "0".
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
        // "file2" and "file10" tie on "file", then 2 is below 10, where plain text order would put
        // "file10" first.
        if (const int order = numbers ? compareNumbers(left, right) : collator.compare(left, right); order != 0)
            return order < 0;
        i += left.size();
        j += right.size();
    }
    // One name ran out with all runs equal so far; the shorter goes first, as "file" before
    // "file2".
    if (i < a.size() || j < b.size()) return j < b.size();
    // Names equal run by run can still differ, as "a01" and "a1" do; the whole texts then decide.
    return collator.compare(a, b) < 0;
}

}  // namespace LocalizedText
