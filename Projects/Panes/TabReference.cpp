/*
 * Writes and reads the JSON bytes a dragged tab carries and names their data type; decode() reads
 * back what encoded() writes.
 */
#include "Projects/Panes/TabReference.h"

#include "Platform/Bundle.h"
#include "TolvaCore/Json/JsonCoding.h"

QString TabReference::dataType(const QString& bundleID) { return bundleID + QStringLiteral(".tab-reference"); }

QString TabReference::dataType() {
    // Built once, on the first call; the release identifier stands in when the bundle has none.
    static const QString type =
        dataType(Platform::Bundle::main().identifier().value_or(Platform::Bundle::releaseIdentifier()));
    return type;
}

QByteArray TabReference::encoded() const { return QByteArray::fromStdString(nlohmann::json{{"id", id}}.dump()); }

std::optional<TabReference> TabReference::decode(QByteArrayView bytes) {
    const auto parsed = JsonCoding::parse(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    // An exception while reading the id ends as none, like text that does not parse.
    try {
        return TabReference{JsonCoding::required<QUuid>(*parsed, "id")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
