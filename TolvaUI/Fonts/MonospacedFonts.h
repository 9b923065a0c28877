#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the font menus ask of the installed fonts. Nothing is cached: every call asks
// the font database again, and callers keep the lists they show. Main thread.
namespace MonospacedFonts {

// One face of a family.
struct Member {
    QString style;
    // On the 0-15 scale where 5 is regular and 9 bold.
    int weight = 5;
    bool operator==(const Member&) const = default;
};

// An OpenType stylistic set or character variant a family offers. The list is shown
// to the user; Qt 6.4 cannot switch such features on, so they are not applied.
struct Variant {
    enum class Kind { stylisticSet, characterVariant };
    QString tag;
    Kind kind = Kind::stylisticSet;
    // The tag's last two characters as a number.
    int number = 0;
    std::optional<QString> name;
    bool operator==(const Variant&) const = default;
};

// Installed monospaced families, sorted; registers the default and system monospaced
// fonts first, once.
QStringList families();
// Every installed family, sorted.
QStringList allFamilies();
// The family's upright faces with distinct style names, lightest first.
QList<Member> members(const QString& family);
// Style names of all of the family's faces, italic ones included.
QStringList allStyles(const QString& family);
QList<Variant> variants(const std::optional<QString>& family);
// The tags of the family's substitution features with the font's label of each, in font order.
QList<std::pair<QString, std::optional<QString>>> substitutionFeatures(const QString& family);

// Qt's weight (100-900) on the 0-15 scale.
int scaleWeight(int qtWeight);

// Shared by variants(): a variant's name from the font's raw name, none when it says
// no more than the tag.
std::optional<QString> variantName(const QString& rawName, Variant::Kind kind, int number);
// Sorted and deduplicated variants from the font's feature tags and their raw names, in font order.
QList<Variant> variantsFromFeatures(const QList<std::pair<QString, std::optional<QString>>>& features);

}  // namespace MonospacedFonts
