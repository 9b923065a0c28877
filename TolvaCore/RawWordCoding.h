#pragma once

#include "TolvaCore/JsonCoding.h"

#include <QString>

#include <string>

// Reading an enumeration stored as its raw word: a value that is no string fails as a
// type mismatch, a string that is no raw word as corrupted data.
namespace RawWordCoding {

template <typename Lookup>
auto decode(const Json& in, const char* what, Lookup lookup)
{
    const auto value = lookup(in.get<QString>());
    if (!value) throw JsonCoding::Failure("\"" + in.get<std::string>() + "\" is no " + what);
    return *value;
}

}  // namespace RawWordCoding
