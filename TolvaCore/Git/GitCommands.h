#pragma once

#include <QString>

#include <optional>

// Advice for a failed git operation, from the common causes git's message names.
namespace GitCommands {
std::optional<QString> hint(const QString& failure);
}
