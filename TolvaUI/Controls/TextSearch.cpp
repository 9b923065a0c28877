#include "TolvaUI/Controls/TextSearch.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace {
constexpr int past = std::numeric_limits<int>::max();
}  // namespace

TextSearch::TextSearch(QObject* parent) : QObject(parent) {
    slice_.setSingleShot(true);
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &TextSearch::searchSlice);
}

void TextSearch::search(QTextDocument* document, const QString& query, int start) {
    if (document == document_ && query == query_) return;
    if (document != document_) {
        if (document_) disconnect(document_, nullptr, this, nullptr);
        document_ = document;
        if (document) {
            // A document tells its edits only once it has a layout.
            document->documentLayout();
            connect(document, &QTextDocument::contentsChange, this, &TextSearch::documentChanged);
        }
    }
    query_ = query;
    if (query.isEmpty())
        matcher_.reset();
    else
        matcher_.emplace(query);
    resume_.reset();
    matches_.clear();
    pending_.clear();
    looked_ = 0;
    documentLength_ = document ? document->characterCount() - 1 : 0;
    if (document && !query.isEmpty() && documentLength_ > 0) pending_.push_back({0, documentLength_});
    next_ = std::clamp(start, 0, documentLength_);
    schedule();
    emit changed();
}

std::optional<int> TextSearch::count() const {
    if (query_.isEmpty() || isSearching()) return std::nullopt;
    return int(matches_.size());
}

std::optional<std::optional<int>> TextSearch::step(int position, bool forward) const {
    using Found = std::optional<std::optional<int>>;
    const auto after = std::lower_bound(matches_.cbegin(), matches_.cend(), position);
    if (forward) {
        if (after != matches_.cend()) return isPending(position, *after) ? Found() : Found(*after);
        // Round to the first.
        if (isPending(position, past)) return Found();
        if (matches_.empty()) return isPending(0, position) ? Found() : Found(std::optional<int>());
        return isPending(0, matches_.front()) ? Found() : Found(matches_.front());
    }
    if (after != matches_.cbegin()) {
        const int before = *std::prev(after);
        return isPending(before + 1, position) ? Found() : Found(before);
    }
    // Round to the last.
    if (isPending(0, position)) return Found();
    if (matches_.empty()) return isPending(position, past) ? Found() : Found(std::optional<int>());
    return isPending(matches_.back() + 1, past) ? Found() : Found(matches_.back());
}

std::pair<std::vector<int>::const_iterator, std::vector<int>::const_iterator> TextSearch::within(int from,
                                                                                                 int to) const {
    const auto first = std::lower_bound(matches_.cbegin(), matches_.cend(), from);
    return {first, std::lower_bound(first, matches_.cend(), std::max(from, to))};
}

int TextSearch::length() const { return int(query_.size()); }

bool TextSearch::isPending(int from, int to) const {
    return std::any_of(pending_.cbegin(), pending_.cend(),
                       [from, to](const auto& range) { return range.first < to && range.second > from; });
}

void TextSearch::addPending(int from, int to) {
    if (from >= to) return;
    pending_.push_back({from, to});
    std::sort(pending_.begin(), pending_.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& range : pending_)
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    pending_ = std::move(merged);
}

void TextSearch::documentChanged(int changedAt, int, int addedCount) {
    const int length = document_->characterCount() - 1;
    const int change = length - documentLength_;
    documentLength_ = length;
    const int position = std::clamp(changedAt, 0, length);
    // Qt counts the document's closing break in some edits; the length change is exact.
    const int added = std::clamp(addedCount, 0, std::max(0, length - position));
    const int removed = std::max(0, added - change);
    if (query_.isEmpty() || (removed == 0 && added == 0)) return;
    const int delta = added - removed;
    // A match that reached into the changed text is gone; those after it move with the text.
    const int reached = position - this->length() + 1;
    const auto first = std::lower_bound(matches_.begin(), matches_.end(), reached);
    const auto last = std::lower_bound(first, matches_.end(), position + removed);
    std::for_each(last, matches_.end(), [delta](int& start) { start += delta; });
    matches_.erase(first, last);
    const auto moved = [position, removed, delta](int place) {
        return place < position ? place : place >= position + removed ? place + delta : position;
    };
    for (auto& [from, to] : pending_) {
        from = moved(from);
        to = moved(to);
    }
    std::erase_if(pending_, [](const auto& range) { return range.first >= range.second; });
    next_ = moved(next_);
    resume_.reset();
    addPending(std::max(0, reached), std::min(length, position + added));
    schedule();
    // Told once the views have laid the edit out: a document tells its edits before its layout.
    QMetaObject::invokeMethod(this, &TextSearch::changed, Qt::QueuedConnection);
}

void TextSearch::schedule() {
    if (isScheduled_ || pending_.empty()) return;
    isScheduled_ = true;
    // Posted, then a timer: what is waiting when a slice ends, the input that came meanwhile
    // and the events posted since, goes before the next slice.
    QMetaObject::invokeMethod(this, [this] { slice_.start(); }, Qt::QueuedConnection);
}

void TextSearch::searchSlice() {
    isScheduled_ = false;
    if (!document_ || pending_.empty()) return;
    auto range = std::find_if(pending_.begin(), pending_.end(), [this](const auto& r) { return r.second > next_; });
    if (range == pending_.end()) range = pending_.begin();
    const auto [first, last] = *range;
    const int from = next_ >= first && next_ < last ? next_ : first;
    int fed = from;
    if (resume_ && resume_->first == from)
        fed = resume_->fed;
    else
        matcher_->reset();
    // The characters of the starts left in the range and of the matches they begin; one
    // character of the text for each document position, and a match can't run over a break.
    const int end = std::min(documentLength_, last + length() - 1);
    QTextCursor cursor(document_);
    cursor.setPosition(fed);
    cursor.setPosition(std::min(end, fed + sliceWork), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // A character of two halves is taken whole, by the next slice.
    if (fed + text.size() < end && text.size() > 1 && text.back().isHighSurrogate()) text.chop(1);
    std::vector<int> found;
    const qint64 before = matcher_->compared();
    const auto foundAt = [&](qsizetype past) { found.push_back(fed + int(past) - length()); };
    const int fedTo = fed + int(matcher_->feed(text, sliceWork, foundAt));
    sliceCompared_ = matcher_->compared() - before;
    // Settled: every start but those the matcher is still inside a match of.
    const int to = fedTo == end ? last : std::min(last, fedTo - matcher_->matched());
    matches_.insert(std::lower_bound(matches_.begin(), matches_.end(), from), found.cbegin(), found.cend());
    range = pending_.erase(range);
    if (to < last) range = pending_.insert(range, {to, last});
    if (first < from) pending_.insert(range, {first, from});
    next_ = to;
    resume_ = to < last ? std::optional(Resume{to, fedTo}) : std::nullopt;
    looked_ += to - from;
    schedule();
    emit changed();
}
