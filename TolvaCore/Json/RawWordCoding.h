#pragma once

#include "TolvaCore/Json/JsonCoding.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

// Reading an enumeration stored as its raw word: a value that is no string fails as a
// type mismatch, a string that is no raw word as corrupted data.
namespace RawWordCoding {

template <typename Lookup>
auto decode(const nlohmann::json& in, const char* what, Lookup lookup) {
    const auto value = lookup(in.get<QString>());
    if (!value) throw JsonCoding::Failure("\"" + in.get<std::string>() + "\" is no " + what);
    return *value;
}

// The case whose rawValue() is the text, from the enumeration's list of all cases.
template <typename Cases>
auto caseNamed(const Cases& allCases, QStringView raw) -> std::optional<std::decay_t<decltype(*allCases.begin())>> {
    for (const auto value : allCases)
        if (rawValue(value) == raw) return value;
    return std::nullopt;
}

}  // namespace RawWordCoding
