#pragma once

#include <QString>

#include <vector>

// How names are matched and ordered for people, the same in every list.
namespace LocalizedText {

// A count in words: `one` for exactly 1, else `many` with the count for its %1
// ("1 file", "3 files").
QString counted(qint64 count, const QString& one, const QString& many);

// Case-insensitive and blind to how a character is composed; accents still count.
bool contains(const QString& text, const QString& query);
// A text folded once for searching: the first-level collation weights of the user's
// language, so comparing two keys is blind to case and accents.
class SearchKey {
public:
    SearchKey() = default;
    explicit SearchKey(const QString& text);
    // What a search field finds: the word's weights in a row somewhere in the text.
    bool contains(const SearchKey& word) const;
    bool operator==(const SearchKey&) const = default;

private:
    std::vector<quint32> weights_;
};

// The file manager's order: case-insensitive, runs of digits compared by their value.
bool standardLess(const QString& a, const QString& b);

}  // namespace LocalizedText
