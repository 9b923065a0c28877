/*
 * Answers questions about the installed fonts from two sources: Qt's font database for names,
 * slants and weights, and the font's own glyphs and tables, read through QRawFont and HarfBuzz.
 * families() filters the visible names with isMonospaced(), and members() reduces a family to its
 * upright faces. variants() sends the pairs from substitutionFeatures() through
 * variantsFromFeatures(), which works on plain strings and needs no font. Glyph and feature
 * lookups start from regularFace() and check isFaceOf() first, so that a substituted font is not
 * taken for the family.
 */
#include "TolvaUI/Fonts/MonospacedFonts.h"

#include "TolvaUI/Fonts/DefaultFont.h"
#include "TolvaUI/Fonts/SystemMonoFont.h"

#include <QCollator>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace MonospacedFonts {

namespace {

QStringList visibleFamilies() {
    QStringList names = QFontDatabase::families();
    const QStringList aliases = DefaultFont::aliasFamilies();
    names.removeIf([&](const QString& name) { return name.startsWith(u'.') || aliases.contains(name); });
    return names;
}

// Finder-like order: case-insensitive, numbers by value; equal names keep their order.
QStringList sorted(QStringList names) {
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

QRawFont regularFace(const QString& family) {
    QFont font(family);
    font.setWeight(QFont::Normal);
    font.setPointSizeF(13);
    font.setStyleStrategy(QFont::NoFontMerging);
    return QRawFont::fromFont(font);
}

// The font system substitutes another family for one it lacks.
bool isFaceOf(const QRawFont& face, const QString& family) { return face.isValid() && face.familyName() == family; }

// Families that do not say they are monospaced but draw narrow, wide and punctuation
// characters alike count as monospaced.
bool passesAdvanceTest(const QRawFont& face) {
    const QString text = QStringLiteral("iMW.l0");
    QList<quint32> glyphs = face.glyphIndexesForString(text);
    // Glyph index 0 stands for a missing character, so a font lacking one of the six fails instead
    // of passing on the equal widths of its placeholder boxes.
    if (glyphs.size() != text.size() || glyphs.contains(0)) return false;
    const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
    const qreal first = advances.first().x();
    // Six zero advances would otherwise count as equal.
    if (first <= 0) return false;
    return std::all_of(advances.begin(), advances.end(),
                       [&](const QPointF& advance) { return std::abs(advance.x() - first) < 0.01; });
}

bool isMonospaced(const QString& family) {
    const QRawFont face = regularFace(family);
    if (!isFaceOf(face, family)) return false;
    return QFontDatabase::isFixedPitch(family) || passesAdvanceTest(face);
}

// HarfBuzz reads the font's layout tables straight from Qt's face.
hb_blob_t* tableOfFace(hb_face_t*, hb_tag_t tag, void* userData) {
    const auto* face = static_cast<const QRawFont*>(userData);
    // A tag holds its first character in the top byte: GSUB is 0x47535542, which unpacks to G, S,
    // U, B.
    const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
    // The bytes are on the heap because the blob outlives this call; the callback given to
    // hb_blob_create() deletes them once HarfBuzz lets go. An absent table is answered with null,
    // which HarfBuzz takes as empty.
    auto* table = new QByteArray(face->fontTable(name));
    if (table->isEmpty()) {
        delete table;
        return nullptr;
    }
    return hb_blob_create(table->constData(), table->size(), HB_MEMORY_MODE_READONLY, table,
                          [](void* data) { delete static_cast<QByteArray*>(data); });
}

QString tagText(hb_tag_t tag) {
    char text[5] = {};
    hb_tag_to_string(tag, text);
    // HarfBuzz writes four characters and no terminator, hence the explicit length.
    return QString::fromLatin1(text, 4);
}

std::optional<QString> featureLabel(hb_face_t* face, unsigned featureIndex) {
    hb_ot_name_id_t label = HB_OT_NAME_ID_INVALID;
    // Only stylistic sets and character variants carry such a label; for other features the call
    // fails and the answer is none.
    if (!hb_ot_layout_feature_get_name_ids(face, HB_OT_TAG_GSUB, featureIndex, &label, nullptr, nullptr, nullptr,
                                           nullptr) ||
        label == HB_OT_NAME_ID_INVALID)
        return std::nullopt;
    // The first call only asks for the length, which leaves out the terminator. The second needs
    // room for it and sets size to the bytes written without it: a 7-byte label gets an 8-byte
    // buffer, and size comes back as 7.
    unsigned length = hb_ot_name_get_utf8(face, label, HB_LANGUAGE_INVALID, nullptr, nullptr);
    if (length == 0) return std::nullopt;
    QByteArray text(int(length) + 1, '\0');
    unsigned size = length + 1;
    hb_ot_name_get_utf8(face, label, HB_LANGUAGE_INVALID, &size, text.data());
    return QString::fromUtf8(text.constData(), int(size));
}

}  // namespace

int scaleWeight(int qtWeight) {
    // Qt's named weights against the 0-15 scale; other weights take the nearest.
    static constexpr std::array<std::pair<int, int>, 9> table = {{
        {100, 2},
        {200, 3},
        {300, 4},
        {400, 5},
        {500, 6},
        {600, 8},
        {700, 9},
        {800, 10},
        {900, 12},
    }};
    // The first of equals wins, so a tie goes to the lighter entry: 650 is as far from 600 as from
    // 700 and gives 8. Values beyond the table take its ends, 1000 giving 12.
    const auto nearest = std::min_element(table.begin(), table.end(), [&](const auto& a, const auto& b) {
        return std::abs(a.first - qtWeight) < std::abs(b.first - qtWeight);
    });
    return nearest->second;
}

QStringList families() {
    // Both calls must come before the database is read below. Their answers are ignored: a family
    // that could not be registered is merely absent from the list.
    DefaultFont::isRegistered();
    SystemMonoFont::isRegistered();
    QStringList monospaced;
    for (const QString& family : visibleFamilies())
        if (isMonospaced(family)) monospaced.append(family);
    return sorted(monospaced);
}

QStringList allFamilies() { return sorted(visibleFamilies()); }

QStringList allStyles(const QString& family) { return QFontDatabase::styles(family); }

QList<Member> members(const QString& family) {
    QList<Member> kept;
    for (const QString& style : allStyles(family)) {
        // By the slant: an oblique face is not italic to Qt, yet no more upright.
        if (QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal) continue;
        if (std::any_of(kept.begin(), kept.end(), [&](const Member& m) { return m.style == style; })) continue;
        kept.append({style, scaleWeight(QFontDatabase::weight(family, style))});
    }
    // Stable, so faces of equal weight keep the database's order. MonoFont's choices among equally
    // near faces rest on this ascending order.
    std::stable_sort(kept.begin(), kept.end(), [](const Member& a, const Member& b) { return a.weight < b.weight; });
    return kept;
}

// "ss01: Slashed zero" becomes "Slashed zero". "SS02: Stylistic Set 2" with number 2 loses its
// prefix, equals the generic name and gives none. In "Zero: slashed" the part before the colon is
// no tag, so the whole name stays.
std::optional<QString> variantName(const QString& rawName, Variant::Kind kind, int number) {
    static const QRegularExpression tagPrefix(QStringLiteral("^(SS|CV|ss|cv)\\d+$"));
    auto trimmed = [](QString text) {
        // Spaces and tabs only: a line break stays.
        qsizetype start = 0, end = text.size();
        while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
        while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
        return text.mid(start, end - start);
    };
    QString name = trimmed(rawName);
    const qsizetype colon = name.indexOf(u':');
    if (colon >= 0 && tagPrefix.match(name.left(colon)).hasMatch()) name = trimmed(name.mid(colon + 1));
    if (name.isEmpty()) return std::nullopt;
    const QString generic =
        kind == Variant::Kind::stylisticSet ? QStringLiteral("Stylistic Set") : QStringLiteral("Character Variant");
    if (name == generic || name == generic + u' ' + QString::number(number)) return std::nullopt;
    return name;
}

QList<Variant> variantsFromFeatures(const QList<std::pair<QString, std::optional<QString>>>& features) {
    QList<Variant> found;
    for (const auto& [tag, rawName] : features) {
        // Tags drop out in steps: "liga" fails because "ga" is no number, "jp78" passes that test
        // but has neither prefix, and "ss01" goes through with number 1.
        if (tag.size() != 4) continue;
        bool isNumber = false;
        const int number = tag.mid(2).toInt(&isNumber, 10);
        if (!isNumber) continue;
        // A font may list a tag several times, for different scripts or languages; the first entry
        // stays, with its label.
        if (std::any_of(found.begin(), found.end(), [&](const Variant& v) { return v.tag == tag; })) continue;
        Variant::Kind kind;
        if (tag.startsWith(u"ss"))
            kind = Variant::Kind::stylisticSet;
        else if (tag.startsWith(u"cv"))
            kind = Variant::Kind::characterVariant;
        else
            continue;
        found.append({tag, kind, number, rawName ? variantName(*rawName, kind, number) : std::nullopt});
    }
    // Kinds compare in their declared order, sets before character variants: cv01, ss02, ss01
    // become ss01, ss02, cv01.
    std::stable_sort(found.begin(), found.end(), [](const Variant& a, const Variant& b) {
        return std::pair(a.kind, a.number) < std::pair(b.kind, b.number);
    });
    return found;
}

QList<Variant> variants(const std::optional<QString>& family) {
    if (!family) return {};
    return variantsFromFeatures(substitutionFeatures(*family));
}

QList<std::pair<QString, std::optional<QString>>> substitutionFeatures(const QString& family) {
    QRawFont face = regularFace(family);
    if (!isFaceOf(face, family)) return {};
    // HarfBuzz keeps the address of face and calls tableOfFace() with it later, so face must stay
    // in place until hbFace is gone; being declared first, it is destroyed last.
    std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> hbFace(
        hb_face_create_for_tables(tableOfFace, &face, nullptr), hb_face_destroy);
    // Without a buffer the call only answers the total. In the second call read goes in as the
    // capacity and comes out as the number written. Reading starts at offset 0, so a position in
    // tags is also the feature index featureLabel() needs.
    const unsigned count = hb_ot_layout_table_get_feature_tags(hbFace.get(), HB_OT_TAG_GSUB, 0, nullptr, nullptr);
    std::vector<hb_tag_t> tags(count);
    unsigned read = count;
    hb_ot_layout_table_get_feature_tags(hbFace.get(), HB_OT_TAG_GSUB, 0, &read, tags.data());
    QList<std::pair<QString, std::optional<QString>>> features;
    for (unsigned index = 0; index < read; ++index)
        features.append({tagText(tags[index]), featureLabel(hbFace.get(), index)});
    return features;
}

}  // namespace MonospacedFonts
