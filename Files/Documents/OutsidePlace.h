#pragma once

#include "Files/Documents/DocumentTarget.h"

#include <QString>

#include <optional>

// Where a file document really is when that is outside its root: a link in the project may
// lead anywhere on the disk, and saving writes through it. Only files of this computer are
// followed; none for the others, for a missing file, and for a file inside its root.
namespace OutsidePlace {

std::optional<QString> of(const DocumentTarget& target);

}  // namespace OutsidePlace
