#pragma once

#include <QString>

#include <optional>

namespace FileIcons {

// The language of a lower-case file name: by its whole name, else by the text after its
// last full stop; none when neither is known (a name ending in a full stop finds nothing).
std::optional<QString> languageID(const QString& lowercaseName);

}  // namespace FileIcons
