#pragma once

#include "TolvaCore/Json/JSON.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cmath>
#include <optional>

// Member lookups of the transcript readers: a missing member and one of another type read alike.
namespace TranscriptReading {

inline std::optional<JSON> member(const std::optional<JSON>& value, QStringView key) {
    return value ? (*value)[key] : std::nullopt;
}
inline std::optional<QString> optionalText(const std::optional<JSON>& value) {
    return value ? value->string() : std::nullopt;
}
inline QString text(const std::optional<JSON>& value) { return optionalText(value).value_or(QString()); }
inline bool isTrue(const std::optional<JSON>& value) { return value && value->boolean() == true; }
inline const JSON::Array& elements(const std::optional<JSON>& value) {
    static const JSON::Array none;
    const JSON::Array* array = value ? value->array() : nullptr;
    return array ? *array : none;
}
inline std::optional<double> number(const std::optional<JSON>& value) { return value ? value->number() : std::nullopt; }
inline std::optional<qint64> integer(const std::optional<JSON>& value) {
    return value ? value->integer() : std::nullopt;
}

// The "text" strings of the elements that have one.
inline QStringList texts(const JSON::Array& elements) {
    QStringList found;
    for (const JSON& element : elements)
        if (auto string = optionalText(element[u"text"])) found << *string;
    return found;
}

// The parts that are not blank, untrimmed, one per line; "" when all are blank.
inline QString nonBlankJoined(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty()) kept << part;
    return kept.join(u'\n');
}

inline std::optional<QString> nonEmpty(QString text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Whole seconds of a turn's milliseconds, halves away from zero; none when they fit no count.
inline std::optional<qint64> workedSeconds(const std::optional<JSON>& milliseconds) {
    const std::optional<double> value = number(milliseconds);
    if (!value) return std::nullopt;
    const double seconds = std::round(*value / 1000);
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18) return std::nullopt;
    return qint64(seconds);
}

// The row's position as its items' id.
inline QString rowID(quint64 at) { return QString::number(at); }

}  // namespace TranscriptReading
