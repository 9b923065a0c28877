#pragma once

#include "Files/ReviewNotes/CardFrame.h"
#include "Files/ReviewNotes/NoteDraft.h"

#include <QPointer>

#include <functional>

class NoteTextView;
class QLabel;
class QPushButton;

// The editor of a draft: a title, the note field, Cancel and the save button. Save hands the
// text trimmed of white space at both ends, and only when something is left; the host then
// stores it and resets the draft. Cancel and Escape reset the draft.
class NoteEditorCard final : public CardFrame {
    Q_OBJECT
public:
    static constexpr int spacing = 8;
    static constexpr int fieldHorizontalPadding = 8;
    static constexpr int fieldVerticalPadding = 4;
    static constexpr int fieldRadius = 5;
    static constexpr double darkFieldFill = 0.08;
    static constexpr double lightFieldFill = 0.05;
    static constexpr double fieldBorderOpacity = 0.6;

    NoteEditorCard(const QString& title, const QString& saveTitle, NoteDraft& draft, const CodeTheme& theme,
                   std::function<void(const QString&)> save, QWidget* parent = nullptr);

    NoteTextView& field() const { return *field_; }
    QPushButton& saveButton() const { return *saveButton_; }
    QPushButton& cancelButton() const { return *cancelButton_; }

protected:
    void applyTheme() override;

private:
    void saveStep();
    void refreshSaveButton();

    QPointer<NoteDraft> draft_;
    std::function<void(const QString&)> save_;
    QLabel* heading_;
    NoteTextView* field_;
    QPushButton* saveButton_;
    QPushButton* cancelButton_;
};
