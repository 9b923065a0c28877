#include "TolvaUI/Controls/TextReplacement.h"

#include "Platform/Async/Background.h"
#include "TolvaUI/Controls/SteppedUndo.h"

#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <utility>

namespace {
// The characters read at a time while the turn's work lasts.
constexpr int readPiece = 1 << 16;
}  // namespace

TextReplacement::TextReplacement(QTextDocument& document, Matches matches, QObject* parent)
    : QObject(parent), document_(&document), matches_(std::move(matches)), revision_(document.revision()) {
    read(matches_.starts.front());
}

void TextReplacement::read(int from) {
    if (!isUntouched()) return emit finished(false);
    QElapsedTimer spent;
    spent.start();
    const int end = matches_.starts.back() + matches_.length;
    QTextCursor stretch(document_);
    do {
        stretch.setPosition(from);
        stretch.setPosition(std::min(end, from + readPiece), QTextCursor::KeepAnchor);
        text_ += stretch.selectedText();
        from = stretch.position();
    } while (from < end && spent.nsecsElapsed() < sliceWork_.count());
    ++slices_;
    if (from < end) {
        QMetaObject::invokeMethod(this, [this, from] { read(from); }, Qt::QueuedConnection);
        return;
    }
    // Shared, not copied: a million pieces are a copy of a tenth of a second.
    const auto made = Platform::inBackground([text = std::exchange(text_, {}), matches = matches_] {
        return std::make_shared<std::vector<Piece>>(pieces(text, matches));
    });
    Platform::whenFinished(made, this,
                           [this](const std::shared_ptr<std::vector<Piece>>& made) { putIn(std::move(*made)); });
}

std::vector<TextReplacement::Piece> TextReplacement::pieces(QStringView text, const Matches& matches) {
    std::vector<Piece> made;
    const int offset = matches.starts.front();
    const qsizetype change = matches.with.size() - matches.length;
    for (auto start = matches.starts.cbegin(); start != matches.starts.cend();) {
        // A break between two matches ends the piece.
        auto next = std::next(start);
        int end = *start + matches.length;
        while (next != matches.starts.cend() &&
               !text.sliced(end - offset, *next - end).contains(QChar::ParagraphSeparator))
            end = *next++ + matches.length;
        Piece piece{*start, end, {}};
        piece.text.reserve(end - *start + (next - start) * change);
        for (int at = *start; start != next; ++start) {
            piece.text += text.sliced(at - offset, *start - at);
            piece.text += matches.with;
            at = *start + matches.length;
        }
        made.push_back(std::move(piece));
    }
    return made;
}

int TextReplacement::moved(int position) const {
    const std::vector<int>& starts = matches_.starts;
    const int change = int(matches_.with.size()) - matches_.length;
    const auto before = std::upper_bound(starts.cbegin(), starts.cend(), position - matches_.length);
    const int replacedBefore = int(before - starts.cbegin());
    if (before != starts.cend() && *before < position)
        return *before + replacedBefore * change + int(matches_.with.size());
    return position + replacedBefore * change;
}

bool TextReplacement::isUntouched() const { return document_ && document_->revision() == revision_; }

void TextReplacement::putIn(std::vector<Piece> pieces) {
    if (!isUntouched()) return emit finished(false);
    pieces_ = std::move(pieces);
    emit puttingIn();
    putInSlice(0);
}

// From the last piece, so the places of those still to go in stay as they were. Each slice is
// a step of the undo history of its own, joined to the first's run: one Undo takes them all
// back, a few a turn, where one step of them all would be taken back in one turn.
void TextReplacement::putInSlice(int run) {
    if (!isUntouched()) return emit finished(false);
    if (run == 0) undoFrom_ = document_->availableUndoSteps();
    QElapsedTimer spent;
    spent.start();
    QTextCursor edit(document_);
    edit.beginEditBlock();
    const int sliceEnd = pieces_.back().to;
    do {
        const Piece& piece = pieces_.back();
        edit.setPosition(piece.from);
        edit.setPosition(piece.to, QTextCursor::KeepAnchor);
        edit.insertText(piece.text);
        pieces_.pop_back();
    } while (!pieces_.empty() && spent.nsecsElapsed() < sliceWork_.count() &&
             sliceEnd - pieces_.back().from <= sliceSpan);
    edit.endEditBlock();
    SteppedUndo::of(*document_).join(undoFrom_);
    revision_ = document_->revision();
    ++slices_;
    if (pieces_.empty()) return emit finished(true);
    // Posted behind whatever is waiting, so input and painting come first.
    QMetaObject::invokeMethod(this, [this, run] { putInSlice(run + 1); }, Qt::QueuedConnection);
}
