/*
 * Holds the state behind adding a project: the folder text, the chosen machine, and two pieces of
 * asynchronous work that follow from them, a delayed check of the path on a remote machine and a
 * listing of the folder being typed in. Changing the text or machine restarts the check, and the
 * listing too when another folder is meant. Each run carries a generation number and drops its
 * result once that number is out of date. Results are stored and announced through changed();
 * status, suggestions, hint and overlay are derived from the stored state when asked for. A local
 * folder's status needs no delayed check.
 */
#include "Projects/Creation/AddProjectForm.h"

#include "Platform/Async/Background.h"
#include "Projects/ProjectsModel.h"
#include "TolvaCore/Remote/RemoteMachineAccess.h"
#include "TolvaUI/Controls/PathLabel.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr std::chrono::milliseconds checkDelay(300);

// Text that already ends in a slash stays as it is, so "/" doesn't become "//".
QString withSlash(QString text) {
    if (!text.endsWith(u'/')) text += u'/';
    return text;
}

}  // namespace

AddProjectForm::AddProjectForm(ProjectsModel& model, std::optional<QString> directory, std::optional<QUuid> machine,
                               std::optional<QUuid> moving, std::function<void()> dismiss,
                               Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), model_(model), dismiss_(std::move(dismiss)), executor_(executor), moving_(moving),
      machine_(machine), home_(QDir::homePath()) {
    // A machine's path is kept as given, because abbreviating it would go by this computer's home
    // folder.
    if (directory) location_ = withSlash(machine ? *directory : PathLabel::abbreviated(*directory));
    if (RemoteMachineAccess* remote = access()) {
        // A machine that connects or reports its home changes what can be listed and checked.
        const auto refresh = [this](const QUuid&) {
            // Until a machine's home is known there is no folder query. Its arrival changes the
            // listing key, and that is what lets restartListing() start a read here.
            restartListing();
            emit changed();
        };
        connect(remote, &RemoteMachineAccess::stateChanged, this, refresh);
        connect(remote, &RemoteMachineAccess::homeChanged, this, refresh);
        // The machine list affects only what is displayed, so nothing is listed again.
        connect(remote, &RemoteMachineAccess::machinesChanged, this, &AddProjectForm::changed);
    }
}

RemoteMachineAccess* AddProjectForm::access() const { return model_.remote.data(); }

// Also run by setMachine(). A connection is requested only when none is up; for a local folder
// restartCheck() merely resets the machine check.
void AddProjectForm::appear() {
    if (RemoteMachineAccess* remote = access(); remote && machine_) {
        const auto state = remote->state(*machine_);
        if (!state || !state->isConnected()) remote->connectMachine(*machine_);
    }
    restartCheck();
    restartListing();
}

void AddProjectForm::setLocation(const QString& text) {
    // Setting the same text again must not restart the delay or drop the highlight.
    if (text == location_) return;
    location_ = text;
    // The highlight is an index into the rows of the old text and means nothing for the new ones.
    highlighted_.reset();
    restartCheck();
    restartListing();
    emit changed();
}

// The folder text is kept and read against the new machine's home.
void AddProjectForm::setMachine(std::optional<QUuid> machine) {
    if (machine == machine_) return;
    machine_ = machine;
    highlighted_.reset();
    appear();
    emit changed();
}

QList<RemoteMachine> AddProjectForm::machines() const {
    RemoteMachineAccess* remote = access();
    return remote ? remote->machines() : QList<RemoteMachine>();
}

// For a machine only the answer of a finished check counts. While it is connecting, checking or
// unreachable the status is empty, which keeps canSubmit() false.
FolderInput::Status AddProjectForm::status() const {
    if (!machine_) return FolderInput::status(location_, home_);
    if (!location_.trimmed().isEmpty() && remoteCheck_.kind == RemoteCheck::Kind::done) return remoteCheck_.status;
    return FolderInput::Status::of(FolderInput::Status::Kind::empty);
}

std::optional<Project> AddProjectForm::existingProject() const {
    const FolderInput::Status current = status();
    if (current.kind != FolderInput::Status::Kind::folder) return std::nullopt;
    if (!machine_) return model_.project(current.url);
    // The same path can exist on several machines, so the lookup needs the machine too.
    return model_.project(current.url.path(), *machine_);
}

// Empty while a machine's home is unknown. folderQuery() is then empty as well, so listing,
// suggestions and choose() have nothing to work on.
std::optional<QString> AddProjectForm::completionHome() const {
    if (!machine_) return home_;
    RemoteMachineAccess* remote = access();
    return remote ? remote->home(*machine_) : std::nullopt;
}

std::optional<FolderQuery> AddProjectForm::folderQuery() const {
    const auto home = completionHome();
    if (!home) return std::nullopt;
    return FolderInput::query(location_, *home);
}

bool AddProjectForm::isConnected() const {
    if (!machine_) return true;
    RemoteMachineAccess* remote = access();
    const auto state = remote ? remote->state(*machine_) : std::nullopt;
    return state && state->isConnected();
}

QList<FolderSuggestion> AddProjectForm::suggestions() const {
    // The stamp stands in for the listing's names, so a cache hit needs no comparison of whole
    // name lists. Anything else that comes to influence the rows has to join this key.
    SuggestionsKey key{machine_, isConnected(), folderQuery(), listingStamp_};
    if (suggestions_ && suggestions_->first == key) return suggestions_->second;
    QList<FolderSuggestion> rows;
    const auto& query = key.query;
    // The previous listing stays until the next one arrives, so it is used only if it belongs to
    // this machine and parent. Until then the list is empty rather than showing another folder's
    // names.
    if (key.connected && query && listing_ && listing_->machine == machine_ && listing_->parent == query->parent &&
        listing_->names)
        rows = FolderInput::suggestions(orderedNames_, query->parent, query->partial);
    // `query` refers into `key`, so the key may be moved away only now that the rows are built.
    suggestions_.emplace(std::move(key), rows);
    return rows;
}

QString AddProjectForm::machineName() const {
    // An id never equals an empty optional, so with no machine chosen nothing matches and the name
    // is empty.
    for (const RemoteMachine& machine : machines())
        if (machine.id == machine_) return machine.name;
    return {};
}

// Only a proposal for display: submit() hands over `name` as typed, even when it is empty.
QString AddProjectForm::defaultName() const {
    if (const auto existing = existingProject()) return existing->name;
    const FolderInput::Status current = status();
    if (current.kind == FolderInput::Status::Kind::folder) return Session::directoryName(current.url.path());
    return {};
}

QString AddProjectForm::hint() const {
    using Kind = FolderInput::Status::Kind;
    const FolderInput::Status current = status();
    if (current.kind == Kind::notFolder) return QStringLiteral("This is a file, not a folder.");
    // A half-typed name is a missing path too, so this is said only once no suggestion is left.
    if (current.kind == Kind::missing && suggestions().isEmpty())
        return QStringLiteral("There's no folder at this path.");
    if (const auto existing = existingProject())
        return QStringLiteral("Already in the sidebar as “%1”.").arg(existing->name);
    return QStringLiteral("Pick a folder below, or type to filter. Tab completes.");
}

// The order matters: a connection that isn't up hides the list whatever was listed before, then
// real rows rule out an overlay, and only then is an empty list explained.
std::optional<AddProjectForm::Overlay> AddProjectForm::overlay() const {
    using Case = RemoteConnectionState::Case;
    if (RemoteMachineAccess* remote = access(); remote && machine_) {
        if (const auto state = remote->state(*machine_)) {
            switch (state->state) {
            case Case::disconnected:
            case Case::connecting:
                return Overlay{Overlay::Kind::progress, QStringLiteral("Connecting to %1…").arg(machineName())};
            case Case::installing:
                return Overlay{Overlay::Kind::progress,
                               QStringLiteral("Installing the background service on %1…").arg(machineName())};
            case Case::failed:
            case Case::reconnecting:
                return Overlay{Overlay::Kind::failure,
                               QStringLiteral("Couldn't connect to %1: %2").arg(machineName(), state->message)};
            case Case::connected: break;
            }
        }
    }
    const QList<FolderSuggestion> rows = suggestions();
    // The parent row doesn't count as content, so a folder without subfolders still gets its
    // message while offering the way up.
    if (std::any_of(rows.begin(), rows.end(), [](const FolderSuggestion& row) { return !row.isParent; }))
        return std::nullopt;
    const auto query = folderQuery();
    if (query && listing_ && listing_->machine == machine_ && listing_->parent == query->parent) {
        // Names that exist but don't match the typed part get this text. An empty folder and one
        // that could not be listed both fall through to the next.
        if (listing_->names && !listing_->names->isEmpty() && !query->partial.isEmpty())
            return Overlay{Overlay::Kind::message, QStringLiteral("No folders start with “%1”.").arg(query->partial)};
        return Overlay{Overlay::Kind::message, QStringLiteral("No folders here.")};
    }
    // No matching listing has arrived yet: a machine gets a spinner without text, a local read
    // shows nothing.
    if (machine_) return Overlay{Overlay::Kind::progress, {}};
    return std::nullopt;
}

QString AddProjectForm::submitTitle() const {
    return existingProject() ? QStringLiteral("Open") : QStringLiteral("Add");
}

bool AddProjectForm::canSubmit() const { return status().kind == FolderInput::Status::Kind::folder; }

QString AddProjectForm::placeholder() const {
    return machine_ ? QStringLiteral("~/project") : QStringLiteral("~/code/my-app");
}

// The machine check: 0.3 s after the last change, connect when needed, then ask about the path.

void AddProjectForm::setRemoteCheck(RemoteCheck check) {
    // An unchanged result is not announced, which spares the listeners a refresh.
    if (check == remoteCheck_) return;
    remoteCheck_ = std::move(check);
    emit changed();
}

void AddProjectForm::restartCheck() {
    // Both steps are needed: cancelling stops a check whose delay is still running, while the new
    // generation makes one that is already waiting for the machine discard its answer. Five
    // letters typed 100 ms apart thus lead to one check, 300 ms after the last.
    const quint64 generation = ++checkGeneration_;
    pendingCheck_.cancel();
    if (!machine_ || !access() || location_.trimmed().isEmpty()) {
        setRemoteCheck({});
        return;
    }
    // The form may be destroyed during the delay.
    QPointer<AddProjectForm> self(this);
    pendingCheck_ = executor_.schedule(checkDelay, [self, generation] {
        if (self) Platform::launch(self, self->runCheck(generation));
    });
}

Platform::Task<> AddProjectForm::runCheck(quint64 generation) {
    QPointer<RemoteMachineAccess> remote(access());
    // Set whenever a check runs: restartCheck() schedules one only with a machine, and
    // setMachine() replaces the pending check. The copy keeps the id steady across the waits
    // below.
    const QUuid machine = *machine_;
    // To be asked after every wait, before touching `remote` or storing a result: the text, the
    // machine or the remote access may have changed meanwhile.
    const auto stale = [&] { return !remote || generation != checkGeneration_; };
    const auto state = remote->state(machine);
    // Being connected is not enough, because the path is resolved against the machine's home.
    if (!state || !state->isConnected() || !remote->home(machine)) {
        setRemoteCheck({RemoteCheck::Kind::connecting, {}, {}});
        remote->connectMachine(machine);
        QFuture<bool> connecting = remote->ensureConnected(machine);
        const bool connected = co_await Platform::awaitedOrDropped(connecting);
        if (stale()) co_return;
        if (!connected) {
            const auto now = remote->state(machine);
            // These two states bring their own message; otherwise a general one is used.
            const bool explained = now && (now->state == RemoteConnectionState::Case::failed ||
                                           now->state == RemoteConnectionState::Case::reconnecting);
            setRemoteCheck(
                {RemoteCheck::Kind::unreachable, {}, explained ? now->message : QStringLiteral("Not connected.")});
            co_return;
        }
    }
    const auto home = remote->home(machine);
    if (!home) co_return;
    // Read after the wait, yet still the text this check was started for, since setLocation()
    // raises the generation with each change.
    const auto path = FolderInput::resolve(location_, *home);
    if (!path) co_return;
    setRemoteCheck({RemoteCheck::Kind::checking, {}, {}});
    QFuture<std::optional<RemotePathKind>> asking = remote->pathKind(*path, machine);
    const std::optional<RemotePathKind> kind = co_await Platform::awaitedOrDropped(asking);
    if (stale()) co_return;
    using Status = FolderInput::Status;
    // No answer says nothing about the folder, so it counts as unreachable and not as missing.
    if (!kind) {
        setRemoteCheck({RemoteCheck::Kind::unreachable, {}, QStringLiteral("Not connected.")});
    } else if (*kind == RemotePathKind::directory) {
        setRemoteCheck({RemoteCheck::Kind::done, Status::folder(folderURL(*path)), {}});
    } else {
        setRemoteCheck({RemoteCheck::Kind::done,
                        Status::of(*kind == RemotePathKind::file ? Status::Kind::notFolder : Status::Kind::missing),
                        {}});
    }
}

// The listing: one read per folder visited; typing within the folder filters the cached one.

void AddProjectForm::restartListing() {
    // The key is the machine and the parent folder, not the text. Going from "/srv/a" to "/srv/ab"
    // keeps the parent "/srv" and reads nothing; the suggestions are just filtered again. The
    // first call always gets through, as no key is stored yet.
    const auto query = folderQuery();
    const std::pair<std::optional<QUuid>, std::optional<QString>> key{machine_, query ? std::optional(query->parent)
                                                                                      : std::nullopt};
    if (listingKey_ == key) return;
    // Stored before the read ends, so that further calls for the same folder don't start a second
    // one.
    listingKey_ = key;
    Platform::launch(this, loadListing(++listingGeneration_));
}

Platform::Task<> AddProjectForm::loadListing(quint64 generation) {
    const auto query = folderQuery();
    if (!query) co_return;
    // Reached when the text leaves a folder and returns before the other one was read. The listing
    // still fits, and the raised generation discards the read under way.
    if (listing_ && listing_->machine == machine_ && listing_->parent == query->parent) co_return;
    const std::optional<QUuid> machine = machine_;
    std::optional<QStringList> names;
    if (!machine) {
        // Reading a slow disk here would stall typing. The task gets its own copy of the path and
        // doesn't touch the form.
        QFuture<std::optional<QStringList>> reading = Platform::inBackground([parent = query->parent] {
            const auto listed = FolderInput::folderNames(parent);
            return listed ? std::optional(*listed) : std::nullopt;
        });
        names = co_await Platform::awaitedOrDropped(reading);
    } else {
        RemoteMachineAccess* remote = access();
        if (!remote) co_return;
        QFuture<std::optional<QStringList>> reading = remote->folderNames(query->parent, *machine);
        names = co_await Platform::awaitedOrDropped(reading);
    }
    // Tested after each of the two waits, since the folder can change during either.
    if (generation != listingGeneration_) co_return;
    // The file manager's order is worked out once per listing, away from the keys.
    QFuture<QStringList> ordering =
        Platform::inBackground([all = names.value_or(QStringList())] { return FolderInput::inFileManagerOrder(all); });
    QStringList ordered = co_await Platform::awaitedOrDropped(ordering);
    if (generation != listingGeneration_) co_return;
    // The listing, its ordered names and the stamp change together with no wait in between;
    // suggestions() relies on them matching. `names` stays empty for an unreadable folder, which
    // keeps it apart from a folder with no subfolders.
    listing_ = FolderListing{machine, query->parent, names};
    orderedNames_ = std::move(ordered);
    ++listingStamp_;
    emit changed();
}

// Keys.

void AddProjectForm::applyLocation(const QString& text) {
    // When the editor takes the text, the field's own change signal calls setLocation(), so it is
    // called here only if the editor is absent or declines.
    if (!fieldEditor || !fieldEditor(text)) setLocation(text);
}

// "Ignored" lets Tab move the focus on, "handled" keeps it in the field. A highlighted row comes
// first, then completion.
AddProjectForm::Key AddProjectForm::handleTab() {
    if (highlighted_) return chooseHighlighted();
    const FolderInput::Status current = status();
    using Kind = FolderInput::Status::Kind;
    RemoteMachineAccess* remote = access();
    if (!machine_ || !remote) {
        if (const auto completed = FolderInput::complete(location_, home_)) {
            applyLocation(*completed);
            return Key::handled;
        }
        // Nothing is left to complete, so Tab may leave. Any other text beeps and keeps the focus.
        if (current.kind == Kind::folder || current.kind == Kind::empty) return Key::ignored;
        beep();
        return Key::handled;
    }
    if (location_.trimmed() == u'~') {
        applyLocation(QStringLiteral("~/"));
        return Key::handled;
    }
    // Without the final slash a folder name can still be completed, so only a closed path lets Tab
    // leave.
    if (current.kind == Kind::folder && location_.endsWith(u'/')) return Key::ignored;
    const auto home = remote->home(*machine_);
    const auto query = home ? FolderInput::split(location_, *home) : std::nullopt;
    // While the machine's home is unknown, typed text holds the focus and an empty field lets it
    // go.
    if (!query) return location_.isEmpty() ? Key::ignored : Key::handled;
    // The names at hand are enough if they belong to this folder; otherwise the machine is asked
    // and the completion arrives after this call has returned.
    if (listing_ && listing_->machine == machine_ && listing_->parent == query->parent && listing_->names) {
        if (const auto completed = FolderInput::completion(query->partial, query->prefix, *listing_->names))
            applyLocation(*completed);
        else
            beep();
        return Key::handled;
    }
    Platform::launch(this, completeRemotely(*query, *machine_));
    return Key::handled;
}

// The parameters are taken by value because the coroutine outlives the locals of handleTab().
Platform::Task<> AddProjectForm::completeRemotely(FolderQuery query, QUuid machine) {
    QFuture<std::optional<QStringList>> reading = access()->folderNames(query.parent, machine);
    const std::optional<QStringList> names = co_await Platform::awaitedOrDropped(reading);
    const auto completed = names ? FolderInput::completion(query.partial, query.prefix, *names) : std::nullopt;
    if (completed)
        applyLocation(*completed);
    else
        beep();
}

// With three rows, Down goes from none to 0, 1, 2 and stays at 2. Up from 0 removes the highlight,
// and a further Up is ignored.
AddProjectForm::Key AddProjectForm::moveHighlight(int step) {
    const qsizetype count = suggestions().size();
    if (count == 0) return Key::ignored;
    if (!highlighted_) {
        if (step < 0) return Key::ignored;
        highlighted_ = 0;
    } else if (*highlighted_ + step < 0) {
        highlighted_.reset();
    } else {
        highlighted_ = int(std::min<qsizetype>(*highlighted_ + step, count - 1));
    }
    emit changed();
    return Key::handled;
}

AddProjectForm::Key AddProjectForm::chooseHighlighted() {
    const QList<FolderSuggestion> rows = suggestions();
    // A new listing doesn't clear the highlight, so the index can lie beyond the current rows.
    if (!highlighted_ || *highlighted_ >= rows.size()) return Key::ignored;
    choose(rows[*highlighted_]);
    return Key::handled;
}

// The first press only removes the highlight; the next is ignored here, and the caller may close
// the sheet.
AddProjectForm::Key AddProjectForm::escape() {
    if (!highlighted_) return Key::ignored;
    highlighted_.reset();
    emit changed();
    return Key::handled;
}

void AddProjectForm::choose(const FolderSuggestion& suggestion) {
    const auto home = completionHome();
    if (!home) return;
    const auto query = FolderInput::query(location_, *home);
    if (!query) return;
    if (!suggestion.isParent) {
        // The chosen name replaces the half-typed one, and the slash leads the listing into that
        // folder.
        applyLocation(query->prefix + suggestion.name + u'/');
        return;
    }
    QString above = query->parent;
    while (above.size() > 1 && above.endsWith(u'/')) above.chop(1);
    // "/srv/app/" loses its slash above and is cut at index 4 to "/srv". For "/srv" the last slash
    // is at 0, and the minimum of 1 keeps "/"; the root itself stays "/".
    above = above.left(std::max<qsizetype>(1, above.lastIndexOf(u'/')));
    applyLocation(FolderInput::displayPath(above, *home));
}

void AddProjectForm::submit() {
    const FolderInput::Status current = status();
    if (current.kind != FolderInput::Status::Kind::folder) return;
    // Copied for the queued call below, which runs from the event loop when the form may be gone.
    const QString typed = name;
    const std::optional<QUuid> moving = moving_;
    const std::optional<QUuid> machine = machine_;
    dismiss_();
    QPointer<ProjectsModel> model(&model_);
    // Queued so that adding the project starts after the dismissal has returned, not inside it.
    QMetaObject::invokeMethod(
        model,
        [model, current, typed, moving, machine] {
            if (!model) return;
            if (machine)
                model->addProject(current.url.path(), typed, *machine, moving);
            else
                model->openFolder(current.url, typed, moving);
        },
        Qt::QueuedConnection);
}

void AddProjectForm::retryConnection() {
    if (RemoteMachineAccess* remote = access(); remote && machine_) remote->connectMachine(*machine_);
}

std::optional<RemoteMachine> AddProjectForm::machineToEdit() const {
    for (const RemoteMachine& machine : machines())
        if (machine.id == machine_) return machine;
    return std::nullopt;
}

// An edited machine leaves the form alone. A new one is selected, and the text is cleared because
// it was typed for another place.
void AddProjectForm::machineSaved(const RemoteMachine& machine, bool isNew) {
    if (!isNew) return;
    setMachine(machine.id);
    setLocation(QString());
}

QString AddProjectForm::chooserFolder() const {
    const FolderInput::Status current = status();
    if (current.kind == FolderInput::Status::Kind::folder) return current.url.toLocalFile();
    const auto query = folderQuery();
    // The typed parent may not exist, hence the test before falling back to home.
    if (query && QFileInfo(query->parent).isDir()) return query->parent;
    return home_;
}

void AddProjectForm::chooserPicked(const QUrl& folder) {
    // The slash makes the list show what is inside the picked folder.
    applyLocation(withSlash(PathLabel::abbreviated(FolderPath::canonical(folder))));
}
