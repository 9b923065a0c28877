/*
 * Builds monospaced fonts from a family, a weight and a size. font() turns the weight into a band
 * through normalizedWeight() and axisValue(), while codeFont() settles the family, asks for a face
 * by style name, then falls back to Qt's own weight matching and last to the system's fixed font.
 * The bundled and system families are registered on demand, so the registration call has to come
 * before a family's faces are looked up.
 */
#include "TolvaUI/Fonts/MonoFont.h"

#include "TolvaCore/Settings/AppearanceSettings.h"
#include "TolvaUI/Fonts/DefaultFont.h"
#include "TolvaUI/Fonts/FontFiles.h"
#include "TolvaUI/Fonts/MonospacedFonts.h"
#include "TolvaUI/Fonts/SystemMonoFont.h"

#include <QFontDatabase>

#include <cstdlib>

namespace MonoFont {

namespace {

QFont systemMonospaced(qreal pointSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QFont face(const QString& family, const QString& style, qreal pointSize) {
    QFont font(family);
    font.setStyleName(style);
    font.setPointSizeF(pointSize);
    return font;
}

// Without ligatures no shaping happens at all: Qt 6.4 has no per-feature switch.
void applyLigatures(QFont& font, bool ligatures) {
    if (!ligatures) font.setStyleStrategy(QFont::PreferNoShaping);
}

// The wanted style wins if the family has it. Otherwise bold gives none, so that codeFont() can
// ask Qt for a bold weight instead of getting a regular face; a plain request takes Regular, then
// the face nearest weight 5.
std::optional<QFont> baseFace(const QString& family, const std::optional<QString>& wanted, bool bold, qreal pointSize) {
    const QList<MonospacedFonts::Member> members = MonospacedFonts::members(family);
    if (wanted && std::any_of(members.begin(), members.end(),
                              [&](const MonospacedFonts::Member& m) { return m.style == *wanted; }))
        return face(family, *wanted, pointSize);
    if (bold || members.isEmpty()) return std::nullopt;
    const auto regular = std::find_if(members.begin(), members.end(), [](const MonospacedFonts::Member& m) {
        return m.style.compare(u"Regular", Qt::CaseInsensitive) == 0;
    });
    if (regular != members.end()) return face(family, regular->style, pointSize);
    // members() sorts lightest first and the first of equals wins, so of weights 4 and 6 the face
    // at 4 is taken.
    const auto closest = std::min_element(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return std::abs(a.weight - 5) < std::abs(b.weight - 5);
    });
    return face(family, closest->style, pointSize);
}

}  // namespace

double normalizedWeight(QFont::Weight weight) {
    switch (weight) {
    case QFont::Thin: return -0.8;
    case QFont::ExtraLight: return -0.6;
    case QFont::Light: return -0.4;
    case QFont::Medium: return 0.23;
    case QFont::DemiBold: return 0.3;
    case QFont::Bold: return 0.4;
    case QFont::ExtraBold: return 0.56;
    case QFont::Black: return 0.62;
    default: return 0;
    }
}

// The limits lie between the values normalizedWeight() gives: Medium is 0.23, under 0.27, so 500.
// The ends share a band: Thin (-0.8) and ExtraLight (-0.6) both give 200, ExtraBold and Black both
// 800.
int axisValue(double w) {
    if (w < -0.5) return 200;
    if (w < -0.2) return 300;
    if (w < 0.1) return 400;
    if (w < 0.27) return 500;
    if (w < 0.35) return 600;
    if (w < 0.5) return 700;
    return 800;
}

QFont font(qreal pointSize, QFont::Weight weight) {
    if (!DefaultFont::isRegistered()) return systemMonospaced(pointSize, weight);
    QFont font(AppearanceSettings::defaultFontFamily);
    font.setPointSizeF(pointSize);
    // Each static face stands for one stop of the variable weight axis.
    font.setWeight(QFont::Weight(axisValue(normalizedWeight(weight))));
    applyLigatures(font, false);
    return font;
}

std::optional<QString> effectiveFamily(const std::optional<QString>& family) {
    if (family) {
        // Called for its effect: the files must be registered before a caller looks up the
        // family's faces. The name is handed back whatever the outcome.
        if (*family == SystemMonoFont::familyName) SystemMonoFont::isRegistered();
        return family;
    }
    if (DefaultFont::isRegistered()) return AppearanceSettings::defaultFontFamily;
    return std::nullopt;
}

QStringList styles(const std::optional<QString>& family) {
    QStringList names;
    if (!family) return names;
    for (const MonospacedFonts::Member& member : MonospacedFonts::members(*family)) names.append(member.style);
    return names;
}

std::optional<QString> boldStyle(const std::optional<QString>& family) {
    if (!family) return std::nullopt;
    const QList<MonospacedFonts::Member> members = MonospacedFonts::members(*family);
    QStringList names;
    for (const MonospacedFonts::Member& member : members) names.append(member.style);
    if (const auto preferred = FontSettings::preferredBoldStyle(names)) return preferred;
    // Without a preferred name, the face heavier than regular and nearest 9 wins. The comparison
    // is strict, so of 8 and 10 the lighter 8 stays. The pointer leads into members, which must
    // not change meanwhile.
    const MonospacedFonts::Member* best = nullptr;
    for (const MonospacedFonts::Member& member : members)
        if (member.weight > 5 && (!best || std::abs(member.weight - 9) < std::abs(best->weight - 9))) best = &member;
    return best ? std::optional(best->style) : std::nullopt;
}

std::optional<QString> italicStyle(const std::optional<QString>& family, const QString& style) {
    if (!family) return std::nullopt;
    const QString wanted = style + QStringLiteral(" Italic");
    // members() drops slanted faces, so the search runs over allStyles(). The answer is the
    // family's own spelling, fit for setStyleName().
    for (const QString& name : MonospacedFonts::allStyles(*family))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
    return std::nullopt;
}

QFont codeFont(const FontSettings& settings, qreal pointSize, QFont::Weight weight) {
    const bool bold = weight >= QFont::DemiBold;
    std::optional<QString> family = settings.family;
    if (family && *family == SystemMonoFont::familyName) SystemMonoFont::isRegistered();
    if (!family && DefaultFont::isRegistered()) family = AppearanceSettings::defaultFontFamily;

    std::optional<QFont> base;
    if (family) {
        const std::optional<QString> wanted =
            bold ? (settings.boldStyle ? settings.boldStyle : boldStyle(family)) : settings.style;
        base = baseFace(*family, wanted, bold, pointSize);
        // Reached for bold without a matching face, or a family without upright faces. A family
        // that is not installed keeps no base and gets the system's font below, not whatever Qt
        // would substitute for the name.
        if (!base && FontFiles::hasFamily(*family)) {
            base = QFont(*family);
            base->setPointSizeF(pointSize);
            base->setWeight(bold ? QFont::Bold : QFont::Normal);
        }
    }
    QFont font = base.value_or(systemMonospaced(pointSize, weight));
    applyLigatures(font, settings.ligatures);
    // Characters the family lacks come from the fallback family.
    if (settings.fallbackFamily) font.setFamilies({font.family(), *settings.fallbackFamily});
    return font;
}

}  // namespace MonoFont
