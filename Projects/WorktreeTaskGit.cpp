/*
 * Creates, inspects and removes the git worktrees that tasks run in. The public calls returning a
 * future copy the object and run a blocking counterpart in the background, where git is run
 * through the shared host and its result waited for. readRepository gathers the facts about a
 * checkout, makeTask turns them and the user's input into a task record without touching the disk,
 * and addWorktree carries that record out and then copies the ignored files the repository asks
 * for. dropWorktree undoes it, worktree first and branch second.
 */
#include "Projects/WorktreeTaskGit.h"

#include "Platform/Async/Background.h"
#include "Projects/TaskSetup.h"
#include "TolvaCore/TaskNaming.h"
#include "base/fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double readTimeout = 10;
constexpr double addTimeout = 300;
constexpr double removeTimeout = 120;
constexpr double shortTimeout = 30;

const QString couldNotRunGit = QStringLiteral("Couldn't run git.");

// Skipping empty parts drops the piece after the final newline, so output of two lines gives
// exactly two entries.
QStringList lines(const QByteArray& output) { return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts); }

QString canonical(const QString& path) { return FolderPath::canonical(folderURL(path)); }

// Git's own message is preferred; the fallback serves only when git failed without saying
// anything.
TaskError failure(const GitRun& run, const QString& fallback) {
    const QString text = run.failureText();
    return TaskError{text.isEmpty() ? fallback : text};
}

// Git hands a branch or base to commands of its own without "--", where a leading "-"
// would act as an option (`git worktree add -b --force` resets an existing branch).
std::optional<TaskError> optionLike(const ProjectTask& task) {
    if (task.branch.startsWith(u'-'))
        return TaskError{QStringLiteral("“%1” isn't a valid branch name.").arg(task.branch)};
    if (task.base.startsWith(u'-')) return TaskError{QStringLiteral("“%1” isn't a valid base.").arg(task.base)};
    return std::nullopt;
}

// One plain name inside a folder: no separators, no "." or "..".
bool isPlainComponent(const QString& name) {
    // A null character is refused because the C file calls would end the path there and act on a
    // different name.
    return !name.isEmpty() && name != u'.' && name != QLatin1String("..") && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

bool isDirectoryNoFollow(const QByteArray& path) {
    struct stat status;
    // lstat describes the link itself, so a link that points to a folder doesn't count as a
    // folder.
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes the folders of `relative` below `root` one by one, never through a link, so nothing
// is written outside `root`. False when a component is a link or not a folder.
bool makeFoldersInside(const QString& root, const QStringList& components) {
    QByteArray path = QFile::encodeName(root);
    for (const QString& component : components) {
        path += '/' + QFile::encodeName(component);
        // EEXIST says only that something is there already. The check after it decides whether
        // that is a real folder, so it has to run for existing components too.
        if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST) return false;
        if (!isDirectoryNoFollow(path)) return false;
    }
    return true;
}

// A regular file is copied with its permission bits, a link as a link; nothing else is copied.
void copyEntry(const QByteArray& from, const QByteArray& to) {
    struct stat status;
    if (::lstat(from.constData(), &status) != 0) return;
    if (S_ISLNK(status.st_mode)) {
        // readlink cuts a long target short without an error, so the buffer has one spare byte. A
        // target of 3 bytes gets a buffer of 4 and a length of 3; a length of 4 would mean the
        // link has grown since lstat, and it is skipped.
        QByteArray target(qsizetype(status.st_size) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(from.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length >= target.size()) return;
        target.truncate(length);
        (void)::symlink(target.constData(), to.constData());
        return;
    }
    if (!S_ISREG(status.st_mode)) return;
    // Opened as the kind looked at, never through a link: a FIFO put in its place since is not waited on.
    const base::Fd input = base::open_regular_file(from.constData(), base::Links::refused);
    if (!input.valid()) return;
    // O_EXCL makes the open fail when something already has this name, so an existing file is
    // never overwritten, and the unlink below removes only a file created here.
    const int output =
        ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 07777);
    if (output >= 0) {
        char buffer[64 * 1024];
        ssize_t count;
        bool complete = true;
        // An interrupted read gives a negative count: the write loop is then skipped and the read
        // tried again. After the loop a count of 0 means the end of the file and a negative one a
        // real error.
        while ((count = ::read(input.get(), buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
            // write may take less than it is offered. If 65536 bytes were read and 40000 written,
            // the next step offers the remaining 25536.
            for (ssize_t written = 0; count > 0 && written < count;) {
                const ssize_t step = ::write(output, buffer + written, size_t(count - written));
                if (step < 0 && errno == EINTR) continue;
                if (step <= 0) {
                    complete = false;
                    break;
                }
                written += step;
            }
            if (!complete) break;
        }
        ::close(output);
        // A partial copy would pass for the real file; better none.
        if (!complete || count < 0) ::unlink(to.constData());
    }
}

}  // namespace

QString TaskRepository::name() const { return Session::directoryName(root); }

// The list of known worktrees is checked as well as the disk, since git may still have a worktree
// registered whose folder is gone.
bool isTaskNameTaken(const QString& name, const QString& folder, const QSet<QString>& worktreePaths,
                     const std::optional<QString>& branch, const QSet<QString>& branches) {
    const QString path = folder + u'/' + name;
    if (worktreePaths.contains(path)) return true;
    if (WorktreeTaskGit::exists(path)) return true;
    // A branch the user typed is used as it stands, so the generated branch name doesn't matter.
    // Without one, the branch to be derived from this name must be free too.
    if (branch && !branch->isEmpty()) return false;
    return branches.contains(TaskNaming::branchPrefix + name);
}

WorktreeTaskGit::WorktreeTaskGit(std::shared_ptr<WorkspaceGit> host, QString directory)
    : host_(std::move(host)), directory_(std::move(directory)) {}

QString WorktreeTaskGit::worktreesDirectory() { return QDir::homePath() + QStringLiteral("/.tolva/worktrees"); }

bool WorktreeTaskGit::exists(const QString& path) {
    struct stat status;
    // lstat also finds a link whose target is missing, so such a name counts as occupied.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// result() blocks until git has finished. This helper and the two below belong on a background
// thread, as waiting on the interface's thread would freeze it.
std::optional<GitRun> WorktreeTaskGit::git(const QStringList& arguments, const QString& directory, double timeout,
                                           const std::optional<QByteArray>& input) const {
    return host_->git(arguments, directory, timeout, input).result();
}

std::optional<GitRun> WorktreeTaskGit::gitOperation(const QStringList& arguments, const QString& directory,
                                                    double timeout) const {
    return host_->gitOperation(arguments, directory, timeout, std::nullopt).result();
}

std::optional<QByteArray> WorktreeTaskGit::output(const QStringList& arguments, const QString& directory,
                                                  double timeout) const {
    return host_->runGit(arguments, directory, timeout).result();
}

bool WorktreeTaskGit::branchExists(const QString& branch, const QString& root) const {
    // The full ref name keeps a tag of the same name from matching. The answer is also false when
    // git couldn't be run.
    const auto run = git({QStringLiteral("show-ref"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                          QStringLiteral("refs/heads/") + branch},
                         root, readTimeout);
    return run && run->succeeded();
}

QFuture<std::optional<TaskRepository>> WorktreeTaskGit::repository(const QString& folder) const {
    // The lambda holds a copy of the object, and with it a share of the host, so the work may
    // outlast the object it was started from.
    return Platform::inBackground([git = *this, folder] { return git.readRepository(folder); });
}

std::optional<TaskRepository> WorktreeTaskGit::readRepository(const QString& folder) const {
    const auto located = output({QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"),
                                 QStringLiteral("--show-toplevel"), QStringLiteral("--git-common-dir")},
                                folder, readTimeout);
    if (!located) return std::nullopt;
    const QStringList paths = lines(*located);
    // The two lines come in the order of the options: the checkout's top folder, then the git
    // directory shared by all worktrees. Any other count can't be assigned to them.
    if (paths.size() != 2) return std::nullopt;

    TaskRepository repository;
    repository.toplevel = canonical(paths[0]);
    const QString gitSuffix = QStringLiteral("/.git");
    // In a linked worktree the shared directory lies in the main checkout. With the top folder
    // /w/fix and the shared directory /src/app/.git, root becomes /src/app. When the directory
    // isn't named .git, the top folder stands in.
    repository.root =
        paths[1].endsWith(gitSuffix) ? canonical(paths[1].chopped(gitSuffix.size())) : repository.toplevel;
    const QString asked = canonical(folder);
    // The added slash keeps /src/app2 from counting as inside /src/app. Asked for
    // /src/app/lib/core, the subdirectory is lib/core; for the top folder itself it stays unset.
    if (asked.startsWith(repository.toplevel + u'/'))
        repository.subdirectory = asked.mid(repository.toplevel.size() + 1);

    const auto current = output(
        {QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("--short"), QStringLiteral("HEAD")},
        folder, readTimeout);
    // With a detached HEAD there is no branch to name and currentBranch is left alone; the
    // repository is still returned.
    if (current) {
        const QString branch = QString::fromUtf8(*current).trimmed();
        if (!branch.isEmpty()) repository.currentBranch = branch;
    }
    const auto branches = output(
        {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname:short)"), QStringLiteral("refs/heads/")},
        repository.root, readTimeout);
    if (branches) {
        repository.branches = lines(*branches);
        std::sort(repository.branches.begin(), repository.branches.end());
    }
    // The setup file is read from the checkout that was asked about, which may be a linked
    // worktree with a different version of it than root has.
    repository.setup = TaskSetup::command(repository.toplevel);
    return repository;
}

QFuture<std::expected<void, TaskError>> WorktreeTaskGit::createWorktree(const ProjectTask& task,
                                                                        const TaskRepository& repository) const {
    return Platform::inBackground([git = *this, task, repository] { return git.addWorktree(task, repository); });
}

std::expected<void, TaskError> WorktreeTaskGit::addWorktree(const ProjectTask& task,
                                                            const TaskRepository& repository) const {
    // This check comes before anything is created, so a refused task leaves no folder behind.
    if (auto refused = optionLike(task)) return std::unexpected(*refused);
    QDir().mkpath(QFileInfo(task.path).absolutePath());
    QStringList arguments{QStringLiteral("worktree"), QStringLiteral("add")};
    // An existing branch is checked out as it is, and the task's base plays no part. Otherwise -b
    // creates the branch from the base. Either way "--" comes before the path, so the path can't
    // be read as an option.
    if (branchExists(task.branch, repository.root))
        arguments << QStringLiteral("--") << task.path << task.branch;
    else
        arguments << QStringLiteral("-b") << task.branch << QStringLiteral("--") << task.path << task.base;
    const auto run = gitOperation(arguments, repository.root, addTimeout);
    if (!run) return std::unexpected(TaskError{couldNotRunGit});
    if (!run->succeeded()) return std::unexpected(failure(*run, QStringLiteral("git couldn't create the worktree.")));
    // The copying needs the new folder, so it follows git's success. It reports nothing back: a
    // file that couldn't be copied doesn't make the task fail.
    copyIncluded(repository.toplevel, task.path);
    return {};
}

QFuture<std::expected<bool, TaskError>> WorktreeTaskGit::removeWorktree(const ProjectTask& task,
                                                                        const QString& root) const {
    return Platform::inBackground([git = *this, task, root] { return git.dropWorktree(task, root); });
}

// The value tells whether the branch was kept: false when it is gone, true when it is still there.
// An error is returned only when the worktree itself couldn't be removed.
std::expected<bool, TaskError> WorktreeTaskGit::dropWorktree(const ProjectTask& task, const QString& root) const {
    if (exists(task.path)) {
        const auto run = gitOperation({QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--force"),
                                       QStringLiteral("--"), task.path},
                                      root, removeTimeout);
        if (!run) return std::unexpected(TaskError{couldNotRunGit});
        if (!run->succeeded())
            return std::unexpected(failure(*run, QStringLiteral("git couldn't remove the worktree.")));
    } else {
        // The folder is already gone but git may still have it registered and treat the branch as
        // checked out there, which would make it refuse the deletion below. Pruning clears that
        // record.
        git({QStringLiteral("worktree"), QStringLiteral("prune")}, root, shortTimeout);
    }
    if (!branchExists(task.branch, root)) return false;
    // The small -d deletes only a merged branch, so a refusal is an expected outcome and is
    // returned as "kept", not as an error.
    const auto run = gitOperation({QStringLiteral("branch"), QStringLiteral("-d"), QStringLiteral("--"), task.branch},
                                  root, shortTimeout);
    return !run || !run->succeeded();
}

QFuture<std::optional<bool>> WorktreeTaskGit::hasChanges(const ProjectTask& task) const {
    return Platform::inBackground([git = *this, task]() -> std::optional<bool> {
        // A missing folder or a failed git run gives no value, which callers must tell apart from
        // false, the answer for a worktree without changes. Untracked files count as changes by
        // git's default.
        if (!exists(task.path)) return std::nullopt;
        const auto status =
            git.output({QStringLiteral("status"), QStringLiteral("--porcelain")}, task.path, shortTimeout);
        if (!status) return std::nullopt;
        return !status->isEmpty();
    });
}

QFuture<void> WorktreeTaskGit::copyIncludedFiles(const QString& source, const QString& destination) const {
    return Platform::inBackground([git = *this, source, destination] { git.copyIncluded(source, destination); });
}

void WorktreeTaskGit::copyIncluded(const QString& source, const QString& destination) const {
    const QString includeFile = source + QStringLiteral("/.worktreeinclude");
    if (!exists(includeFile)) return;
    const auto listing = output({QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--others"),
                                 QStringLiteral("--ignored"), QStringLiteral("--exclude-from=") + includeFile},
                                source, shortTimeout);
    if (!listing || listing->isEmpty()) return;
    const auto ignored = git({QStringLiteral("check-ignore"), QStringLiteral("-z"), QStringLiteral("--stdin")}, source,
                             shortTimeout, *listing);
    // Only a run that didn't happen stops here. check-ignore exits with 1 when no path is ignored,
    // which is no failure: its output is then empty and the loop copies nothing.
    if (!ignored) return;

    int copied = 0;
    for (const QByteArray& piece : ignored->output.split('\0')) {
        // Each path ends with a null character, so the split leaves an empty piece after the last
        // one.
        if (piece.isEmpty()) continue;
        // The count covers every path looked at, including those skipped below. With a limit of 3,
        // three paths are handled and the fourth ends the loop.
        if (copied++ == copyLimit) break;
        QStringList components = QString::fromUtf8(piece).split(u'/', Qt::SkipEmptyParts);
        if (components.isEmpty() || !std::all_of(components.begin(), components.end(), isPlainComponent)) continue;
        const QString relative = components.join(u'/');
        const QString target = destination + u'/' + relative;
        // Whatever the new worktree already holds at this path, such as a file from the checkout,
        // is left as it is.
        if (exists(target)) continue;
        // The last component is the file itself, so only its parent folders are made. The relative
        // path was joined before this and still has the file's name.
        components.removeLast();
        if (!makeFoldersInside(destination, components)) continue;
        copyEntry(QFile::encodeName(source + u'/' + relative), QFile::encodeName(target));
    }
}

ProjectTask WorktreeTaskGit::makeTask(const QString& description, const std::optional<QString>& branch,
                                      const std::optional<QString>& base, const QUuid& projectID,
                                      const TaskRepository& repository, const QSet<QString>& worktreePaths,
                                      const std::optional<QString>& fallbackName) const {
    // A branch of nothing but spaces and tabs counts as not typed, so the branch name is derived
    // further down.
    std::optional<QString> typedBranch;
    if (branch) {
        QString trimmed = *branch;
        while (trimmed.startsWith(u' ') || trimmed.startsWith(u'\t')) trimmed.remove(0, 1);
        while (trimmed.endsWith(u' ') || trimmed.endsWith(u'\t')) trimmed.chop(1);
        if (!trimmed.isEmpty()) typedBranch = trimmed;
    }
    const std::optional<QString> title = TaskNaming::title(description);
    // Only the part after the last slash names the folder: feature/login gives login. A typed
    // branch goes before the title, and an empty slug leads to the fallback name or a random word.
    const QString source = typedBranch ? typedBranch->section(u'/', -1) : title.value_or(QString());
    QString candidate = TaskNaming::slug(source);
    if (candidate.isEmpty()) {
        // The fallback names a folder as it stands, so it must be one plain name.
        candidate = fallbackName && isPlainComponent(*fallbackName) ? *fallbackName : TaskNaming::randomWord();
    }
    // The folder is named after the repository's root, so tasks started from any of its worktrees
    // are placed together.
    const QString folder = directory_ + u'/' + repository.name();
    const QSet<QString> branchSet(repository.branches.begin(), repository.branches.end());
    const QString folderName = TaskNaming::unique(candidate, [&](const QString& name) {
        return isTaskNameTaken(name, folder, worktreePaths, typedBranch, branchSet);
    });

    ProjectTask task;
    task.id = QUuid::createUuid();
    task.projectID = projectID;
    // The shown name is the title when there is one, so it may differ from the folder's name,
    // which comes from the slug and is made unique.
    task.name = title.value_or(folderName);
    // The derived branch must be spelled exactly as in isTaskNameTaken; if the two drift apart, a
    // name could pass as free while its branch exists.
    task.branch = typedBranch.value_or(TaskNaming::branchPrefix + folderName);
    task.path = folder + u'/' + folderName;
    // An empty base counts as none given, and the repository's default takes its place.
    task.base = base && !base->isEmpty() ? *base : repository.defaultBase();
    task.subdirectory = repository.subdirectory;
    task.createdAt = QDateTime::currentDateTime();
    return task;
}
