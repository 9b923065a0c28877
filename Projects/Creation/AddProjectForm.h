#pragma once

#include "Platform/Async/MainTask.h"
#include "Platform/Async/MainExecutor.h"
#include "Projects/Creation/FolderInput.h"
#include "TolvaCore/Project.h"
#include "TolvaCore/RemoteMachine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class ProjectsModel;
class RemoteMachineAccess;

// The subfolders of one folder on one machine (none: this one); no names when it cannot be listed.
struct FolderListing {
    std::optional<QUuid> machine;
    QString parent;
    std::optional<QStringList> names;
    bool operator==(const FolderListing&) const = default;
};

// The add-project sheet's state apart from its widgets: where the folder lives, the folder
// text with its listing, suggestions and keys, the machine check, and what "Add" does.
class AddProjectForm : public QObject {
    Q_OBJECT
public:
    // What the machine said about the folder text.
    struct RemoteCheck {
        enum class Kind { idle, connecting, checking, done, unreachable };
        Kind kind = Kind::idle;
        FolderInput::Status status;  // done
        QString message;             // unreachable
        bool operator==(const RemoteCheck&) const = default;
    };
    // Drawn over the folder list. A failure offers retryConnection() and editing the machine.
    struct Overlay {
        enum class Kind { progress, message, failure };
        Kind kind = Kind::progress;
        QString text;  // empty for a spinner alone
        bool operator==(const Overlay&) const = default;
    };
    enum class Key { handled, ignored };

    AddProjectForm(ProjectsModel& model, std::optional<QString> directory, std::optional<QUuid> machine,
                   std::optional<QUuid> moving, std::function<void()> dismiss,
                   Platform::MainExecutor& executor = Platform::MainExecutor::main(), QObject* parent = nullptr);

    // When the sheet is shown: connects the machine, checks and lists.
    void appear();

    const QString& location() const { return location_; }
    void setLocation(const QString& text);
    const std::optional<QUuid>& machine() const { return machine_; }
    void setMachine(std::optional<QUuid> machine);
    QString name;
    const std::optional<int>& highlighted() const { return highlighted_; }
    const RemoteCheck& remoteCheck() const { return remoteCheck_; }
    const std::optional<FolderListing>& listing() const { return listing_; }

    QList<RemoteMachine> machines() const;
    FolderInput::Status status() const;
    std::optional<Project> existingProject() const;
    std::optional<QString> completionHome() const;
    std::optional<FolderQuery> folderQuery() const;
    QList<FolderSuggestion> suggestions() const;
    QString machineName() const;
    QString defaultName() const;
    QString hint() const;
    std::optional<Overlay> overlay() const;
    QString submitTitle() const;  // "Add", or "Open" for a folder that is a project already
    bool canSubmit() const;
    QString placeholder() const;

    // Keys of the folder field.
    Key handleTab();
    Key moveHighlight(int step);
    Key chooseHighlighted();
    Key escape();
    // Descends into a folder, or climbs for "..".
    void choose(const FolderSuggestion& suggestion);
    // Dismisses the sheet and has the model add or open the project.
    void submit();

    void retryConnection();
    // The machine the failure overlay's "Edit Machine…" opens.
    std::optional<RemoteMachine> machineToEdit() const;
    void machineSaved(const RemoteMachine& machine, bool isNew);
    // Where the system chooser opens: the folder typed, else the folder it is being typed
    // in, else the home folder.
    QString chooserFolder() const;
    // A folder from the system chooser.
    void chooserPicked(const QUrl& folder);

    // Puts a text into the field as typing would (undoable); false when the field is not being edited.
    std::function<bool(const QString&)> fieldEditor;
    std::function<void()> beep = [] {};

signals:
    void changed();

private:
    RemoteMachineAccess* access() const;
    bool isConnected() const;
    void applyLocation(const QString& text);
    void setRemoteCheck(RemoteCheck check);
    void restartCheck();
    void restartListing();
    Platform::Task<> runCheck(quint64 generation);
    Platform::Task<> loadListing(quint64 generation);
    Platform::Task<> completeRemotely(FolderQuery query, QUuid machine);

    ProjectsModel& model_;
    std::function<void()> dismiss_;
    Platform::MainExecutor& executor_;
    std::optional<QUuid> moving_;
    std::optional<QUuid> machine_;
    QString location_;
    QString home_;
    std::optional<int> highlighted_;
    RemoteCheck remoteCheck_;
    std::optional<FolderListing> listing_;
    QStringList orderedNames_;  // the listing's names in the file manager's order
    quint64 listingStamp_ = 0;  // counts the listings received
    // The suggestions of the last inputs: every key asks for them several times.
    struct SuggestionsKey {
        std::optional<QUuid> machine;
        bool connected = false;
        std::optional<FolderQuery> query;
        quint64 listing = 0;
        bool operator==(const SuggestionsKey&) const = default;
    };
    mutable std::optional<std::pair<SuggestionsKey, QList<FolderSuggestion>>> suggestions_;
    quint64 checkGeneration_ = 0;
    quint64 listingGeneration_ = 0;
    std::optional<std::pair<std::optional<QUuid>, std::optional<QString>>> listingKey_;
    Platform::ScheduledAction pendingCheck_;
};
