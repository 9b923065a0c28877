#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A JSON value of no fixed shape (transcript rows, hook payloads). Immutable: arrays and
// objects are shared between copies, so copying and member lookup are cheap.
class JSON {
public:
    using Array = std::vector<JSON>;
    // Members sorted by name, each name once: one allocation per object, found by bisection.
    using Object = std::vector<std::pair<QString, JSON>>;

    // Deeper documents are refused by decode(), so hostile input cannot exhaust the stack
    // of the recursive operations (comparison, hashing, encoding, destruction).
    static constexpr std::size_t maximumDepth = 512;

    JSON() = default;  // null
    JSON(std::nullptr_t) {}
    JSON(bool value) : value_(value) {}
    JSON(int value) : value_(double(value)) {}
    JSON(double value) : value_(value) {}
    JSON(const char* utf8) : value_(QString::fromUtf8(utf8)) {}
    JSON(QString text) : value_(std::move(text)) {}
    JSON(Array elements);
    // Sorts the members; of members with the same name the last one stays.
    JSON(Object members);

    static JSON array(std::initializer_list<JSON> elements);
    // When a name occurs more than once the last value wins.
    static JSON object(std::initializer_list<std::pair<QString, JSON>> members);

    // One value from JSON text; the error text comes from the parser.
    static std::expected<JSON, QString> decode(QByteArrayView text);
    QByteArray encoded() const;

    std::optional<JSON> operator[](QStringView key) const;
    std::optional<JSON> element(qsizetype index) const;

    std::optional<bool> boolean() const;
    std::optional<double> number() const;
    // Integral part of a finite number whose magnitude is below 1e15.
    std::optional<qint64> integer() const;
    std::optional<QString> string() const;
    const Array* array() const;
    const Object* object() const;
    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }

    friend bool operator==(const JSON& a, const JSON& b);
    friend std::size_t qHash(const JSON& value, std::size_t seed);

private:
    std::variant<std::monostate, bool, double, QString, std::shared_ptr<const Array>, std::shared_ptr<const Object>>
        value_;
};

std::size_t qHash(const JSON& value, std::size_t seed = 0);

// nlohmann coding, for records that embed a JSON value.
void to_json(nlohmann::json& out, const JSON& value);
void from_json(const nlohmann::json& in, JSON& value);
