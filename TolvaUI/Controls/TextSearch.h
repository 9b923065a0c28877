#pragma once

#include "TolvaUI/Controls/TextMatcher.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

class QTextDocument;

// Every place of a text, ignoring case, found a slice at a time on the main thread so that
// no search holds the event loop: a slice compares at most `sliceWork` characters, however long
// the text to find, and the next one goes on from where it stopped after the events that are
// waiting. A new text to find starts over; an edit of the
// document looks again only where the edit can have made or broken a match. Matches may
// overlap ("aa" is found twice in "aaa").
class TextSearch final : public QObject {
    Q_OBJECT
public:
    static constexpr int sliceWork = 1 << 17;

    explicit TextSearch(QObject* parent = nullptr);

    // Looks for `query` in `document`, beginning at `start` and going round; an empty
    // query or no document finds nothing. The same query in the same document goes on.
    void search(QTextDocument* document, const QString& query, int start = 0);
    void clear() { search(nullptr, {}); }

    QTextDocument* document() const { return document_; }
    const QString& query() const { return query_; }
    // Whether parts of the document are still to be looked at.
    bool isSearching() const { return !pending_.empty(); }
    // The number of matches once the whole document has been looked at.
    std::optional<int> count() const;
    // The starts of the matches found so far, in text order; each is `query().size()` long.
    const std::vector<int>& matches() const { return matches_; }
    // The match a step from `position` goes to: forward the first that starts at or after it,
    // else the first; backward the last that starts before it, else the last. None while the
    // search has not looked everywhere that could hold it; a none inside when there is no
    // match at all.
    std::optional<std::optional<int>> step(int position, bool forward) const;
    // The matches that start in [from, to).
    std::pair<std::vector<int>::const_iterator, std::vector<int>::const_iterator> within(int from, int to) const;
    // The positions looked at since the last new query or document, for tests.
    qint64 looked() const { return looked_; }
    // The characters compared by the last slice, for tests.
    qint64 sliceCompared() const { return sliceCompared_; }

signals:
    // Matches were found or moved, or the search finished.
    void changed();

private:
    void documentChanged(int position, int removed, int added);
    void schedule();
    void searchSlice();
    // Whether the part [from, to) of the starts is still to be looked at.
    bool isPending(int from, int to) const;
    void addPending(int from, int to);
    int length() const;

    QPointer<QTextDocument> document_;
    QString query_;
    std::optional<TextMatcher> matcher_;
    std::vector<int> matches_;
    // Disjoint ranges of starts still to be looked at, in text order.
    std::vector<std::pair<int, int>> pending_;
    // Where the next slice begins, or the first pending range after it.
    int next_ = 0;
    // Where the last slice stopped feeding the matcher, when the next one can go on from there:
    // the pending range that begins at `first` has its characters up to `fed` in the matcher.
    struct Resume {
        int first;
        int fed;
    };
    std::optional<Resume> resume_;
    qint64 sliceCompared_ = 0;
    int documentLength_ = 0;
    qint64 looked_ = 0;
    bool isScheduled_ = false;
    QTimer slice_;
};
