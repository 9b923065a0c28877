#pragma once

#include "TolvaCore/Settings/AppearanceSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The texts and choices of the font and typography sections, from the settings alone.
namespace FontChoices {

// 13 pt, 12.5 pt.
QString sizeText(double points);
// In the current locale with up to two fraction digits: 1×, 1.25×.
QString lineSpacingText(double spacing);
// The offered spacings, with the current one sorted in when it is none of them.
QList<double> lineSpacingOptions(double current);
// The picker's row of a spacing: the standard one says so.
QString lineSpacingLabel(double spacing);
// The families offered besides the default row: the default family left out, a chosen
// family that is not among them first.
QStringList familyOptions(const QStringList& families, const std::optional<QString>& chosen);
// The styles without the default one, a chosen style the family lacks first.
QStringList styleOptions(const QStringList& styles, const std::optional<QString>& current,
                         const std::optional<QString>& defaultStyle);
// Every family but the main one, a chosen fallback missing from them first.
QStringList fallbackOptions(const QStringList& families, const std::optional<QString>& mainFamily,
                            const std::optional<QString>& chosen);

// The bars of a window-style thumbnail.
struct BarGroup {
    QList<double> widths;
    double height;
    double opacity;
};
const BarGroup& contentBars();
const BarGroup& sidebarBars();

}  // namespace FontChoices
