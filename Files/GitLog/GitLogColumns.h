#pragma once

#include <QHash>
#include <QList>
#include <QString>

// Which columns of the log table show at a width, and how wide the subject is: the narrow
// columns leave, hash first, while the subject would get less than 220 points.
namespace GitLogColumns {

inline constexpr int count = 4;
enum Column { subject = 0, author = 1, date = 2, hash = 3 };
inline constexpr double subjectMinimum = 120;
inline constexpr double optionalMinimum = 50;

QString identifier(Column column);
QString title(Column column);
// The widths the narrow columns start at: author 110, date 125, hash 66.
QHash<Column, double> initialWidths();

struct Layout {
    QList<Column> shown;  // of author, date and hash, in that order
    double subjectWidth = subjectMinimum;
    bool operator==(const Layout&) const = default;
};
// `preferred` holds the narrow columns' widths; one without an entry counts 80.
Layout layout(double width, const QHash<Column, double>& preferred);

}  // namespace GitLogColumns
