#pragma once

// JSON coding of the Qt value types the application's records hold, and the
// member helpers every record's coding is written with.
//
// Records provide `to_json(nlohmann::json&, const T&)` and
// `from_json(const nlohmann::json&, T&)`; from_json reports a bad value by
// throwing (a nlohmann::json::exception or a JsonCoding::Failure), and
// JsonCoding::decode turns that into a DecodingError for the caller.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <expected>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

// A value that did not read; the message says which member and why.
struct DecodingError {
    QString message;
    bool operator==(const DecodingError&) const = default;
};

namespace JsonCoding {

// Thrown by the readers below and by records' from_json.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UUIDs: the 36-character hyphenated form, written in upper case, read in either case.
QString uuidText(const QUuid& uuid);
std::optional<QUuid> parseUuid(const QString& text);

// Dates: ISO 8601 internet date-time with whole seconds, written in UTC with "Z",
// read with "Z" or a numeric offset; fractions of a second do not read.
QString dateText(const QDateTime& date);
std::optional<QDateTime> parseDate(const QString& text);

// A whole number: a JSON integer, or a number with no fraction, within 64 bits.
qint64 integer(const nlohmann::json& value);
// The same within 0 and 2^64 - 1.
quint64 unsignedInteger(const nlohmann::json& value);

// The value must be an object; throws otherwise.
void expectObject(const nlohmann::json& value, const char* what);

template <class T>
T read(const nlohmann::json& value) {
    if constexpr (std::is_same_v<T, quint64>) {
        return unsignedInteger(value);
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        const qint64 whole = integer(value);
        if (whole < std::numeric_limits<T>::min() || whole > std::numeric_limits<T>::max())
            throw Failure("number out of range");
        return static_cast<T>(whole);
    } else {
        return value.get<T>();
    }
}

// A member that must be there and read.
template <class T>
T required(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) throw Failure(std::string("member \"") + key + "\" is missing");
    try {
        return read<T>(*found);
    } catch (const std::exception& error) {
        throw Failure(std::string("member \"") + key + "\": " + error.what());
    }
}

// A member that may be absent or null; any other value must read.
template <class T>
std::optional<T> optional(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return required<T>(object, key);
}

// A member whose bad value counts as absent.
template <class T>
std::optional<T> lenient(const nlohmann::json& object, const char* key) {
    try {
        return optional<T>(object, key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes the member only when present.
template <class T>
void setOptional(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

// Reads the whole value, never throwing.
template <class T>
std::expected<T, DecodingError> decode(const nlohmann::json& value) {
    try {
        return read<T>(value);
    } catch (const std::exception& error) {
        return std::unexpected(DecodingError{QString::fromUtf8(error.what())});
    }
}

// Parses JSON text, never throwing.
std::expected<nlohmann::json, DecodingError> parse(QByteArrayView bytes);

// Pretty-printed with sorted keys and "/" left as it is, as the stores write their files.
QByteArray encode(const nlohmann::json& value);

}  // namespace JsonCoding

NLOHMANN_JSON_NAMESPACE_BEGIN

template <>
struct adl_serializer<QString> {
    static void to_json(json& value, const QString& text) { value = text.toStdString(); }
    static void from_json(const json& value, QString& text) {
        text = QString::fromStdString(value.get_ref<const std::string&>());
    }
};

template <>
struct adl_serializer<QUuid> {
    static void to_json(json& value, const QUuid& uuid) { value = JsonCoding::uuidText(uuid); }
    static void from_json(const json& value, QUuid& uuid) {
        const auto parsed = JsonCoding::parseUuid(value.get<QString>());
        if (!parsed) throw JsonCoding::Failure("not a UUID");
        uuid = *parsed;
    }
};

template <>
struct adl_serializer<QDateTime> {
    static void to_json(json& value, const QDateTime& date) { value = JsonCoding::dateText(date); }
    static void from_json(const json& value, QDateTime& date) {
        const auto parsed = JsonCoding::parseDate(value.get<QString>());
        if (!parsed) throw JsonCoding::Failure("not an ISO 8601 date with whole seconds");
        date = *parsed;
    }
};

NLOHMANN_JSON_NAMESPACE_END
