#pragma once

#include "Files/GitDialogs/GitDialogFrame.h"
#include "Files/SourceControl/GitDialog.h"

// The one dialog of a git dialog value, built afresh with its initial state and nothing
// around it; what a window's sheet shows.
class GitDialogView final : public QWidget {
    Q_OBJECT
public:
    GitDialogView(const GitDialog& dialog, GitDialogContext context, QWidget* parent = nullptr);

    GitDialogFrame* content() const { return content_; }

private:
    GitDialogFrame* content_;
};
