#pragma once

#include <QString>

// How names are matched and ordered for people, the same in every list.
namespace LocalizedText {

// Case-insensitive and blind to how a character is composed; accents still count.
bool contains(const QString& text, const QString& query);
// Blind to case and accents, by the rules of the user's language: what a search field finds.
bool searchContains(const QString& text, const QString& word);
// The file manager's order: case-insensitive, runs of digits compared by their value.
bool standardLess(const QString& a, const QString& b);

}  // namespace LocalizedText
