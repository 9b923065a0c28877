/*
 * Turns pane layouts into JSON text and back, and reads the older tab pairs. Failures stay inside:
 * encoding catches exceptions, and decoding tests each value before using it.
 */
#include "Tolva/Window/SceneLayouts.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace SceneLayouts {

QString encodeLayouts(const QHash<QUuid, PaneLayout>& layouts) {
    try {
        nlohmann::json object = nlohmann::json::object();
        // The JSON object sorts its names, so QHash's shifting order does not show in the text.
        for (auto entry = layouts.constBegin(); entry != layouts.constEnd(); ++entry)
            object[JsonCoding::uuidText(entry.key()).toStdString()] = *entry;
        return QString::fromStdString(object.dump());
    } catch (const std::exception&) {
        return {};
    }
}

QHash<QUuid, PaneLayout> decodeLayouts(const QString& text) {
    const nlohmann::json object = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (!object.is_object()) return {};
    std::vector<std::pair<QString, PaneLayout>> members;
    members.reserve(object.size());
    // Layouts are decoded before names are looked at, so a bad layout empties the result even
    // under a name that is no id.
    for (auto member = object.begin(); member != object.end(); ++member) {
        auto layout = PaneLayout::decode(member.value());
        if (!layout) return {};
        members.emplace_back(QString::fromStdString(member.key()), std::move(*layout));
    }
    QHash<QUuid, PaneLayout> layouts;
    for (auto& [name, layout] : members) {
        const auto id = JsonCoding::parseUuid(name);
        if (id && !layouts.contains(*id)) layouts.insert(*id, std::move(layout));
    }
    return layouts;
}

QHash<QUuid, QUuid> decodeLegacyTabs(const QString& text) {
    QHash<QUuid, QUuid> tabs;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = piece.split(u'=', Qt::SkipEmptyParts);
        // Empty parts are skipped first: "a=" gives one part and "a=b=c" three, and both are
        // dropped.
        if (parts.size() != 2) continue;
        const auto workspace = JsonCoding::parseUuid(parts[0]);
        const auto tab = JsonCoding::parseUuid(parts[1]);
        if (workspace && tab) tabs.insert(*workspace, *tab);
    }
    return tabs;
}

}  // namespace SceneLayouts
