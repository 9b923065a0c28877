#pragma once

#include "Files/Changes/ChangesEnvironment.h"
#include "Files/SidePanel/FileActions.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/ReviewNote.h"

#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class InspectorSectionHeader;
class NoteRowsView;

// The project's review notes above its changes, grouped by file: send them all to an agent,
// copy them as a prompt, clear them, open one where it was written, copy or delete one. It
// starts collapsed. The notes are a list model painted by a delegate.
class NotesSection final : public QWidget {
    Q_OBJECT
public:
    explicit NotesSection(ChangesEnvironment environment, QWidget* parent = nullptr);

    void setNotes(const QUuid& project, const GitChanges& changes, const std::vector<LocalChange>& local,
                  FileActions actions);

    InspectorSectionHeader& header() const { return *header_; }
    bool isExpanded() const;
    // The file groups as shown: each file's path, then its notes' bodies.
    QStringList shownGroups() const;
    NoteRowsView& list() const { return *list_; }
    // The header's send control: the spinner while notes are on their way, else the menu.
    bool showsSpinner() const;
    bool offersSending() const;

    // One path's notes in line order, the paths in plain text order.
    static std::vector<std::pair<QString, QList<ReviewNote>>> groups(const QList<ReviewNote>& notes);
    void copyAll() const;
    // Asks first; Clear removes every note of the project.
    void confirmClear();
    void send(const ReviewDestination& destination);
    void openNote(const ReviewNote& note);

private:
    void rebuild();
    void showFileMenu(const QString& path, const QString& shownPath, const QPoint& globalPosition);

    ChangesEnvironment environment_;
    QUuid project_;
    QString prefix_;
    std::vector<LocalChange> local_;
    FileActions actions_;
    InspectorSectionHeader* header_;
    QWidget* spinner_;
    QWidget* sendButton_;
    NoteRowsView* list_;
};
