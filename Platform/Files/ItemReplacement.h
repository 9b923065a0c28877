#pragma once

#include <QString>

#include <expected>

namespace Platform {

// Puts `item` in the place of `destination`. What was there first moves to `aside` (a free
// name on the same disk, in a folder of the caller's) and stays there until the new item is
// in its place; it goes back when the new one can't be put there. The error is errno's value.
std::expected<void, int> replaceItem(const QString& item, const QString& destination, const QString& aside);

}  // namespace Platform
