#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Reading an enumeration stored as its raw word: a value that is no string is a type
// mismatch, a string that is no raw word is corrupted data.
namespace RawWordCoding {

// The error id nlohmann leaves free for data that has the right type but no valid value.
inline constexpr int dataCorrupted = 599;

template <typename Lookup>
auto decode(const nlohmann::json& in, const char* what, Lookup lookup)
{
    if (!in.is_string())
        throw nlohmann::json::type_error::create(302, std::string(what) + " must be a string", &in);
    const auto& word = in.get_ref<const std::string&>();
    const auto value = lookup(QString::fromUtf8(word.data(), qsizetype(word.size())));
    if (!value)
        throw nlohmann::json::other_error::create(dataCorrupted, "\"" + word + "\" is no " + what, &in);
    return *value;
}

}  // namespace RawWordCoding
