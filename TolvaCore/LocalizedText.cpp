#include "TolvaCore/LocalizedText.h"

#include <QCollator>

namespace LocalizedText {

bool contains(const QString& text, const QString& query) {
    return text.normalized(QString::NormalizationForm_C)
        .contains(query.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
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
