/*
 * Turns font and spacing settings into the texts and option lists of their pickers. The three name
 * lists each drop one entry and then pass through withChosenFirst, which puts back a choice the
 * system does not offer; they differ in which list that choice is looked up in.
 */
#include "Preferences/FontChoices.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace FontChoices {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("FontChoices", text); }

// `among` decides whether the choice counts as present and may hold more than `names`. Without a
// choice the names stay as they are.
QStringList withChosenFirst(QStringList names, const std::optional<QString>& chosen, const QStringList& among) {
    if (chosen && !among.contains(*chosen)) names.prepend(*chosen);
    return names;
}

}  // namespace

QString sizeText(double points) {
    // 13 prints as an integer; 12.5 takes the second branch, where 'g' adds no trailing zeros.
    const QString number =
        points == std::floor(points) ? QString::number(qint64(points)) : QString::number(points, 'g', 15);
    return number + QStringLiteral(" pt");
}

QString lineSpacingText(double spacing) {
    QString text = QLocale().toString(spacing, 'f', 2);
    // At most two fraction digits, none needed.
    const QString point = QLocale().decimalPoint();
    // With "." as the point, 1 goes from "1.00" to "1." and then "1", while 1.25 stays whole.
    // Zeros are cut only behind a point, so 10 can't shrink to 1.
    if (text.contains(point)) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text + QStringLiteral("×");
}

QList<double> lineSpacingOptions(double current) {
    QList<double> options(AppearanceSettings::codeLineSpacingChoices.begin(),
                          AppearanceSettings::codeLineSpacingChoices.end());
    // The comparison is exact: a spacing close to an offered one still gets its own row.
    if (!options.contains(current)) {
        options << current;
        std::sort(options.begin(), options.end());
    }
    return options;
}

QString lineSpacingLabel(double spacing) {
    const QString text = lineSpacingText(spacing);
    return spacing == AppearanceSettings::defaultCodeLineSpacing ? tr("%1 (Default)").arg(text) : text;
}

QStringList familyOptions(const QStringList& families, const std::optional<QString>& chosen) {
    QStringList names;
    for (const QString& family : families)
        if (family != AppearanceSettings::defaultFontFamily) names << family;
    // Looked up in the filtered names, so a choice that is the default family itself also goes
    // first.
    return withChosenFirst(names, chosen, names);
}

QStringList styleOptions(const QStringList& styles, const std::optional<QString>& current,
                         const std::optional<QString>& defaultStyle) {
    QStringList names;
    for (const QString& style : styles)
        if (!defaultStyle || style != *defaultStyle) names << style;
    // Looked up in the unfiltered styles, so a current style equal to the default one is not put
    // back.
    return withChosenFirst(names, current, styles);
}

QStringList fallbackOptions(const QStringList& families, const std::optional<QString>& mainFamily,
                            const std::optional<QString>& chosen) {
    QStringList names;
    for (const QString& family : families)
        if (!mainFamily || family != *mainFamily) names << family;
    return withChosenFirst(names, chosen, names);
}

// Built on the first call and kept, so the returned reference stays valid.
const BarGroup& contentBars() {
    static const BarGroup bars{{34, 46, 26, 40}, 2.5, 0.55};
    return bars;
}

const BarGroup& sidebarBars() {
    static const BarGroup bars{{20, 28, 24, 18}, 3, 0.45};
    return bars;
}

}  // namespace FontChoices
