#pragma once

#include "Files/ReviewNotes/CardFrame.h"
#include "TolvaCore/ReviewDelivery.h"
#include "TolvaCore/ReviewNote.h"
#include "TolvaUI/Controls/HoverTracked.h"

#include <functional>
#include <optional>

class QLabel;
class QuietIconButton;
class SpinningArc;

// One stored note in a card: its lines, its text, and while the pointer is over it the
// actions to send, edit and delete it; while it is on its way, "Sending…" and nothing else.
class NoteCardView final : public HoverTracked<CardFrame> {
    Q_OBJECT
public:
    struct Actions {
        // Where the note can go, asked only while hovered and not sending; none hides the menu.
        std::function<std::optional<ReviewTargets>()> targets;
        std::function<void(const ReviewDestination&)> send;
        std::function<void()> edit;
        std::function<void()> remove;
    };

    static constexpr int headerHeight = 16;
    static constexpr double captionPoints = 10;
    static constexpr double calloutPoints = 12;
    static constexpr double secondaryAlpha = 0.45;

    NoteCardView(ReviewNote note, const CodeTheme& theme, Actions actions, QWidget* parent = nullptr);

    const ReviewNote& note() const { return note_; }
    void setNote(const ReviewNote& note);
    void setSending(bool sending);
    bool isSending() const { return isSending_; }

    // "Note on line 12" or "Note on lines 3-7".
    static QString title(const ReviewNote& note);

protected:
    void hoverChanged() override;
    void applyTheme() override;

private:
    void refreshStatus();
    void openSendMenu();

    ReviewNote note_;
    Actions actions_;
    bool isSending_ = false;
    std::optional<ReviewTargets> targets_;
    QLabel* title_;
    QLabel* body_;
    QWidget* sendingPart_;
    SpinningArc* spinner_;
    QLabel* sendingText_;
    QuietIconButton* sendButton_;
    QuietIconButton* editButton_;
    QuietIconButton* deleteButton_;
};
