#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Finds a text in a stream of characters, ignoring case, one character at a time: it keeps how
// much of the text the last characters matched, so no character is compared again after a
// match or a miss, and overlapping matches cost no more than others ("aa" twice in "aaa").
class TextMatcher {
public:
    // `query` is not empty.
    explicit TextMatcher(const QString& query);

    // Takes characters until the end of `text` or until `budget` characters were compared,
    // calling `found(end)` with the index in `text` just past each match. Returns the number
    // of characters of `text` taken; the next call goes on with the one after them.
    template <typename Found>
    qsizetype feed(QStringView text, qint64 budget, Found found);

    // Forgets the characters taken: the next one may start a match.
    void reset() { matched_ = 0; }
    // How many of the last characters taken are the start of the query.
    int matched() const { return matched_; }
    // The characters compared since the matcher was made.
    qint64 compared() const { return compared_; }
    int length() const { return int(query_.size()); }

    // The text with each character in its case-folded form, one for one.
    static QString folded(QStringView text);

private:
    QString query_;
    // For each length matched, the longest proper prefix of it that is also its suffix.
    std::vector<int> fallback_;
    int matched_ = 0;
    qint64 compared_ = 0;
};

template <typename Found>
qsizetype TextMatcher::feed(QStringView text, qint64 budget, Found found) {
    const QString chunk = folded(text);
    const qint64 limit = compared_ + budget;
    qsizetype at = 0;
    for (; at < chunk.size() && compared_ < limit; ++at) {
        const QChar next = chunk[at];
        while (true) {
            ++compared_;
            if (query_[matched_] == next) {
                ++matched_;
                break;
            }
            if (matched_ == 0) break;
            matched_ = fallback_[matched_];
        }
        if (matched_ == length()) {
            found(at + 1);
            matched_ = fallback_[matched_];
        }
    }
    return at;
}
