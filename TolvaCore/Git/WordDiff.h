#pragma once

#include "TolvaCore/Git/TextRange.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Which parts of a changed line changed: the ranges to mark in the removed and in the
// added line, or none when the lines are too different or too long for marks to help.
namespace WordDiff {

constexpr int tokenLimit = 300;
constexpr double minimumSimilarity = 0.4;

std::optional<std::pair<std::vector<TextRange>, std::vector<TextRange>>> changes(const QString& oldLine,
                                                                                 const QString& newLine);

}  // namespace WordDiff
