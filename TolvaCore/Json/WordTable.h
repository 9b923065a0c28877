#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>

// Tables of (value, word) pairs for the enumerations stored or shown by name.
namespace WordTable {

template <class Table, class Value>
QString textIn(const Table& table, Value value) {
    for (const auto& [candidate, word] : table)
        if (candidate == value) return QString::fromLatin1(word);
    return {};
}

template <class Value, class Table>
std::optional<Value> valueIn(const Table& table, const QString& text) {
    for (const auto& [candidate, word] : table)
        if (text == QLatin1String(word)) return candidate;
    return std::nullopt;
}

}  // namespace WordTable
