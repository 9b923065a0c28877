/*
 * Names the log table's columns and shares out its width, dropping narrow columns until the
 * subject has room.
 */
#include "Files/GitLog/GitLogColumns.h"

#include <QCoreApplication>

#include <algorithm>

namespace GitLogColumns {

namespace {

constexpr double subjectRoom = 220;
constexpr double unknownWidth = 80;

double reserved(const QList<Column>& shown, const QHash<Column, double>& preferred) {
    double sum = 0;
    for (Column column : shown) sum += preferred.value(column, unknownWidth);
    return sum;
}

}  // namespace

QString identifier(Column column) {
    static const QString names[] = {"subject", "author", "date", "hash"};
    return names[column];
}

QString title(Column column) {
    switch (column) {
    case subject: return QCoreApplication::translate("GitLogTable", "Subject");
    case author: return QCoreApplication::translate("GitLogTable", "Author");
    case date: return QCoreApplication::translate("GitLogTable", "Date");
    case hash: break;
    }
    return QCoreApplication::translate("GitLogTable", "Hash");
}

QHash<Column, double> initialWidths() { return {{author, 110}, {date, 125}, {hash, 66}}; }

// At width 500 with the initial widths, 301 are reserved and 199 stay for the subject, so hash
// goes; then 265 are left, and date and author stay.
Layout layout(double width, const QHash<Column, double>& preferred) {
    Layout result{{author, date, hash}, subjectMinimum};
    for (Column column : {hash, date, author})
        if (width - reserved(result.shown, preferred) < subjectRoom) result.shown.removeOne(column);
    // At width 100 all three narrow columns go and the subject still gets its minimum of 120, more
    // than the table has.
    result.subjectWidth = std::max(subjectMinimum, width - reserved(result.shown, preferred));
    return result;
}

}  // namespace GitLogColumns
