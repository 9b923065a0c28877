#pragma once

#include "TolvaCore/Settings/FontSettings.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

// The code fonts: the interface's own monospaced font (always the default family) and
// the user's code font built from the font settings. Main thread.
namespace MonoFont {

// A Qt weight on the -1 (lightest) to 1 (heaviest) scale of the face bands; weights
// between the named ones count as regular.
double normalizedWeight(QFont::Weight weight);
// The 'wght' value the default family is drawn at, 200 to 800.
int axisValue(double normalizedWeight);

// The default family at the axis value of the weight, ligatures off; the system's
// monospaced font when the default family could not be registered.
QFont font(qreal pointSize, QFont::Weight weight);

// The family the code font uses; none means the system's monospaced font.
std::optional<QString> effectiveFamily(const std::optional<QString>& family);
// Style names of the family's upright faces, lightest first.
QStringList styles(const std::optional<QString>& family);
std::optional<QString> boldStyle(const std::optional<QString>& family);
// The family's "<style> Italic", matched ignoring case.
std::optional<QString> italicStyle(const std::optional<QString>& family, const QString& style);

// The user's code font: bold from semibold up, the chosen faces, the fallback family.
QFont codeFont(const FontSettings& settings, qreal pointSize, QFont::Weight weight);

}  // namespace MonoFont
