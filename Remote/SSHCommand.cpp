/*
 * Builds the argument lists for ssh and the texts of the shell scripts that run on the host. One
 * master process owns the control socket; the other lists start from the same base options and so
 * reach it by the same control path, except the standalone one, which turns sharing off. A script
 * is wrapped by shellCommand, gets its arguments and data on standard input, and prints a marker
 * line that answerBytes looks for in the output. Where a script prints the marker matters: an exit
 * before it leaves no answer at all, an exit after it leaves an answer and a status. Saves and
 * unpacking work on a temporary item beside the target and rename it at the end, so a half-written
 * one is never seen under the final name.
 */
#include "Remote/SSHCommand.h"

#include "Platform/Files/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <unistd.h>

namespace {

// The script constants are put together with this during static initialization. The fragments they
// share are plain character pointers, which are ready before that.
QString text(const char* script) { return QString::fromUtf8(script); }

QString fieldMessage(RemoteMachine::Field field) {
    switch (field) {
    case RemoteMachine::Field::host:
        return QCoreApplication::translate("SSHCommand", "The host name can't be given to ssh.");
    case RemoteMachine::Field::user:
        return QCoreApplication::translate("SSHCommand", "The user name can't be given to ssh.");
    case RemoteMachine::Field::port: return QCoreApplication::translate("SSHCommand", "The port isn't valid.");
    case RemoteMachine::Field::jumpHost:
        return QCoreApplication::translate("SSHCommand", "The jump host can't be given to ssh.");
    }
    return {};
}

// Only the user's own home is filled in: "~/.ssh/key" becomes the home folder plus "/.ssh/key",
// while "~name/key" stays as it is.
QString expandedHome(const QString& path) {
    if (path == u'~') return QDir::homePath();
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

// The names of a folder in the order listings show them: hidden ones, those beginning with
// two dots, the rest. A pattern that matches nothing stays itself, which no test passes.
const char* const eachName = "for n in .[!.]* ..?* *; do\n";

// Saves end through here: a failing step removes the temporary file and exits with its status.
const char* const removingTheTemporaryOnFailure = "t=\n"
                                                  "fail() { s=$?; rm -f -- \"$t\"; exit \"$s\"; }\n";
// Without this the final rename would replace the link itself by a plain file. With it $p is the
// link's target, and the temporary file is made beside that.
const char* const followingALink = "if [ -h \"$p\" ]; then p=$(readlink -f -- \"$p\") || fail; fi\n";
// The shell doesn't expand a tilde in a value it has read, so this does: "~/.zshrc" becomes
// $HOME/.zshrc. A lone "~" is left alone.
const char* const expandingHome = "case $p in \"~/\"*) p=$HOME/${p#\"~/\"};; esac\n";

// The new contents go to a fresh temporary file beside the path, with the old file's mode (or
// the default one for a new file), and are renamed over it.
QString savingThroughATemporary(const char* temporaryName, const char* beforeRename) {
    // The first stat is the GNU form, the second the BSD one. When both fail the file is taken as
    // new and gets 0666 less the umask: 022 gives 644. The chmod is needed because mktemp makes
    // files only their owner can open. The temporary file lies in the target's folder so that mv
    // is a rename within one file system. The marker comes last, so an answer means the file is in
    // place.
    return text("m=$(stat -c %a -- \"$p\" 2>/dev/null || stat -f %Lp -- \"$p\" 2>/dev/null) || "
                "m=$(printf %o $((0666 & ~0$(umask))))\n"
                "t=$(mktemp -- \"$p") +
           text(temporaryName) +
           text("XXXXXX\") || fail\n"
                "cat > \"$t\" || fail\n"
                "chmod -- \"$m\" \"$t\" || fail\n") +
           text(beforeRename) +
           text("mv -f -- \"$t\" \"$p\" || fail\n"
                "echo tolva-out:1\n");
}

// Unpacks the tar stream after the argument lines into a fresh folder inside $d and moves its
// one item named $n to the first free name; leaves the final path in $f.
QString unpackingToAFreeName(const char* temporaryName) {
    // The name must be a single plain component, or "$t/$n" could point outside the temporary
    // folder. A taken name gets "copy", then "copy 2", before the last extension: a.tar.gz becomes
    // "a.tar copy.gz", then "a.tar copy 2.gz". A folder keeps its dots, so v1.2 becomes "v1.2
    // copy"; .env would have an empty stem and becomes ".env copy". The -h tests count links whose
    // target is missing, which -e doesn't see.
    return text("case $n in \"\"|.|..|*/*) exit 4;; esac\n"
                "t=$(mktemp -d -- \"$d/") +
           text(temporaryName) + text(R"sh(XXXXXX") || exit 3
tar -xf - -C "$t" || { rm -rf -- "$t"; exit 4; }
[ -e "$t/$n" ] || [ -h "$t/$n" ] || { rm -rf -- "$t"; exit 4; }
if [ -d "$t/$n" ] && [ ! -h "$t/$n" ]; then s=$n; e=; else s=${n%.*}; e=${n#"$s"}; fi
if [ -z "$s" ]; then s=$n; e=; fi
f=$d/$n
i=1
while [ -e "$f" ] || [ -h "$f" ]; do
  if [ "$i" -eq 1 ]; then f="$d/$s copy$e"; else f="$d/$s copy $i$e"; fi
  i=$((i + 1))
done
mv -- "$t/$n" "$f" || { rm -rf -- "$t"; exit 4; }
rm -rf -- "$t"
)sh");
}

}  // namespace

// The constructor is private, so an SSHCommand starts out here, with its fields checked. Empty
// fields are reset before the check, so an empty user leads to no -l option and not to an error.
std::expected<SSHCommand, RemoteError> SSHCommand::make(RemoteMachine machine, QString controlPath) {
    // An empty field is as good as none.
    for (std::optional<QString>* field : {&machine.user, &machine.identityFile, &machine.jumpHost})
        if (*field && (*field)->isEmpty()) field->reset();
    if (const auto field = machine.invalidField())
        return std::unexpected(RemoteError{SSHFailure{SSHFailure::Kind::needsAttention, fieldMessage(*field)}});
    return SSHCommand(std::move(machine), std::move(controlPath));
}

// The name depends only on the machine's identifier, so a later run finds the same socket. It
// takes 19 bytes, which leaves 71 for the folder; the length is measured in encoded bytes, since
// that is what a socket path is limited by.
std::optional<QString> SSHCommand::controlPathFor(const QUuid& machine) {
    const QString name = QStringLiteral("/tolva-ssh-") + machine.toString(QUuid::WithoutBraces).left(8).toLower();
    if (const auto folder = Platform::userTemporaryDirectory();
        folder && QFile::encodeName(*folder + name).size() <= controlPathLimit)
        return *folder + name;
    // The short folder includes the user's number, so users of one host don't share it.
    const QString shortFolder = QStringLiteral("/tmp/tolva-") + QString::number(::getuid());
    if (!Platform::makePrivateFolder(shortFolder)) return std::nullopt;
    return shortFolder + name;
}

QStringList SSHCommand::baseOptions() const {
    // BatchMode makes ssh fail instead of waiting for a password nobody can type. Three unanswered
    // probes 15 seconds apart end a dead connection after about 45 seconds. With accept-new an
    // unknown host key is stored, but a changed one is refused.
    QStringList options{"-o", "BatchMode=yes",
                        "-o", "ConnectTimeout=10",
                        "-o", "ServerAliveInterval=15",
                        "-o", "ServerAliveCountMax=3",
                        "-o", "StrictHostKeyChecking=accept-new",
                        "-o", "ControlPath=" + controlPath_};
    if (machine_.port) options << "-p" << QString::number(*machine_.port);
    if (machine_.user) options << "-l" << *machine_.user;
    // IdentitiesOnly keeps ssh from offering the agent's other keys, which could use up the
    // server's allowed attempts before this one is tried.
    if (machine_.identityFile) options << "-i" << expandedHome(*machine_.identityFile) << "-o" << "IdentitiesOnly=yes";
    if (machine_.jumpHost) options << "-J" << *machine_.jumpHost;
    return options;
}

QStringList SSHCommand::masterArguments() const {
    // ControlPersist=no keeps the master in this process instead of the background, so it lives as
    // long as the process. The "--" ends the options, so the host can't be read as one.
    return baseOptions() << "-N" << "-o" << "ControlMaster=yes" << "-o" << "ControlPersist=no" << "--" << machine_.host;
}

QStringList SSHCommand::arguments(const QString& remoteCommand) const {
    // Without a terminal, which -T ensures, the output bytes pass unchanged; tar streams and file
    // contents depend on that.
    return baseOptions() << "-T" << "-o" << "ControlMaster=no" << "--" << machine_.host << remoteCommand;
}

// The value is replaced by "none" and not dropped, so that a ControlPath in the user's ssh
// configuration doesn't apply either. Each "-o" is an entry of its own and stays paired with its
// value.
QStringList SSHCommand::standaloneArguments(const QString& remoteCommand) const {
    QStringList options = baseOptions();
    for (QString& option : options)
        if (option.startsWith(QLatin1String("ControlP"))) option = "ControlPath=" + noControlPath;
    return options << "-T" << "--" << machine_.host << remoteCommand;
}

// -O speaks to the master over its socket and runs nothing on the host; it needs the same control
// path the master was started with.
QStringList SSHCommand::checkArguments() const { return baseOptions() << "-O" << "check" << "--" << machine_.host; }

QStringList SSHCommand::exitArguments() const { return baseOptions() << "-O" << "exit" << "--" << machine_.host; }

// The login shell may be of any kind, so it only has to understand exec and one single-quoted
// word; /bin/sh does the rest. A single quote in the script would end that word early, which is
// why the scripts quote with double quotes throughout.
QString SSHCommand::shellCommand(const QString& script) { return "exec /bin/sh -c '" + script + u'\''; }

// What the login shell prints at start-up comes before the marker and is dropped:
// "Welcome\ntolva-out:1\n12\nabc" gives "12\nabc". The first marker counts, so one inside the data
// does no harm.
std::optional<QByteArray> SSHCommand::answerBytes(const QByteArray& output) {
    const qsizetype at = output.indexOf(marker);
    if (at < 0) return std::nullopt;
    return output.mid(at + marker.size());
}

// For text answers only; bytes that aren't UTF-8 would be replaced in the conversion, so file
// contents go through answerBytes.
std::optional<QString> SSHCommand::answer(const QByteArray& output) {
    const auto bytes = answerBytes(output);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

// IFS= and -r keep blanks and backslashes in the path as they are. A link to a folder is listed as
// a folder, because -d follows links; a link whose target is missing is listed as a file.
const QString SSHCommand::listScript = text(R"sh(IFS= read -r d || exit 3
cd -- "$d" 2>/dev/null || exit 3
echo tolva-out:1
)sh") + text(eachName) + text(R"sh(  if [ -d "$n" ]; then printf "d %s\n" "$n"
  elif [ -e "$n" ] || [ -h "$n" ]; then printf "f %s\n" "$n"
  fi
done
)sh");

// The tests and the size come before the marker, so an unreadable file has no answer. tr removes
// the padding some versions of wc put around the number.
const QString SSHCommand::readScript = text(R"sh(IFS= read -r p || exit 3
IFS= read -r c || exit 3
[ -f "$p" ] && [ -r "$p" ] || exit 3
s=$(wc -c < "$p" | tr -d " \t") || exit 3
echo tolva-out:1
echo "$s"
head -c "$c" < "$p"
)sh");

const QString SSHCommand::tailScript = text(R"sh(IFS= read -r p || exit 3
IFS= read -r c || exit 3
[ -f "$p" ] && [ -r "$p" ] || exit 3
echo tolva-out:1
tail -c "$c" < "$p"
)sh");

// The answer is size and modification time, from the GNU form of stat or else the BSD one. When
// neither succeeds it is empty, still with status 0.
const QString SSHCommand::stampScript = text(R"sh(IFS= read -r p
echo tolva-out:1
stat -c "%s %Y" -- "$p" 2>/dev/null || stat -f "%z %m" -- "$p" 2>/dev/null
exit 0
)sh");

// Every path must print exactly one line, since the answers are matched by position: blank for a
// file that is missing, too large or binary. grep -I treats binary data as not matching. awk also
// counts a last line without a line feed, so "a\nb" is 2 where wc -l would say 1.
const QString SSHCommand::lineCountsScript = text(R"sh(IFS= read -r l
echo tolva-out:1
while IFS= read -r p; do
  s=
  [ -f "$p" ] && s=$(wc -c < "$p" 2>/dev/null | tr -d " \t")
  if [ -z "$s" ] || [ "$s" -gt "$l" ]; then echo
  elif [ "$s" -eq 0 ]; then echo 0
  elif ! grep -Iq "" < "$p" 2>/dev/null; then echo
  else awk "END { print NR }" < "$p"
  fi
done
)sh");

// Each argument is appended with set --, so blanks in it survive. The shell's read takes no more
// than its line, and exec hands the rest of the input, and the exit status, to git. Without
// optional locks a status query doesn't get in the way of another git; without the prompt a
// missing password is an error, not a wait. quotePath=false leaves names with non-ASCII letters
// unescaped.
const QString SSHCommand::gitScript = text(R"sh(IFS= read -r d || exit 128
IFS= read -r c || exit 128
set --
i=0
while [ "$i" -lt "$c" ]; do
  IFS= read -r a || exit 128
  set -- "$@" "$a"
  i=$((i + 1))
done
cd -- "$d" 2>/dev/null || exit 128
export GIT_OPTIONAL_LOCKS=0 GIT_TERMINAL_PROMPT=0
echo tolva-out:1
exec git -c core.quotePath=false "$@"
)sh");

// The link is followed before anything else uses $p, so the mode, the temporary file and the
// rename all concern the link's target.
const QString SSHCommand::saveScript = text(removingTheTemporaryOnFailure) + text("IFS= read -r p || fail\n") +
                                       text(followingALink) + savingThroughATemporary(".tolva-save.", "");

// rm -f is silent about a missing path, so the test before it is what gives status 3. A link is
// removed itself, not what it points to.
const QString SSHCommand::deleteScript = text(R"sh(IFS= read -r p
echo tolva-out:1
[ -e "$p" ] || [ -h "$p" ] || exit 3
rm -rf -- "$p" || exit 4
)sh");

// set -C makes the redirection fail if the file has appeared since the test, and the subshell
// keeps that setting to itself. The mkdir of the item has no -p for the same reason.
const QString SSHCommand::createScript = text(R"sh(IFS= read -r p
IFS= read -r k
echo tolva-out:1
if [ -e "$p" ] || [ -h "$p" ]; then exit 5; fi
mkdir -p -- "$(dirname -- "$p")" || exit 4
if [ "$k" = d ]; then mkdir -- "$p" || exit 4
else (set -C; : > "$p") 2>/dev/null || exit 4
fi
)sh");

// The target is tested first because mv would replace an existing file and would move the item
// into an existing folder.
const QString SSHCommand::moveScript = text(R"sh(IFS= read -r s
IFS= read -r d
echo tolva-out:1
[ -e "$s" ] || [ -h "$s" ] || exit 3
if [ -e "$d" ] || [ -h "$d" ]; then exit 5; fi
mkdir -p -- "$(dirname -- "$d")" || exit 4
mv -- "$s" "$d" || exit 4
)sh");

// The first line of the answer is the verdict, and the contents follow only after "file". "nodir"
// means that the folder around the file is missing too; something there that isn't a regular file
// counts as "missing".
const QString SSHCommand::readHomeFileScript =
    text("IFS= read -r p\n") + text(expandingHome) + text(R"sh(echo tolva-out:1
if [ ! -d "$(dirname -- "$p")" ]; then echo nodir
elif [ -f "$p" ]; then echo file; cat < "$p"
else echo missing
fi
)sh");

// The backup is made after the new contents have arrived in full and just before the rename, so a
// transfer that breaks off leaves the earlier backup alone. The old backup is removed first so
// that cp makes a new file instead of writing into whatever is there.
const QString SSHCommand::saveWithBackupScript =
    text(removingTheTemporaryOnFailure) + text("IFS= read -r p || fail\n") + text(expandingHome) +
    text(followingALink) + text("mkdir -p -- \"$(dirname -- \"$p\")\" || fail\n") +
    savingThroughATemporary(".tolva-tmp.",
                            "if [ -f \"$p\" ]; then\n"
                            "  rm -f -- \"$p.tolva-backup\" && cp -p -- \"$p\" \"$p.tolva-backup\" || fail\n"
                            "fi\n");

// The folder test has to come first, as -e is true for folders as well.
const QString SSHCommand::kindScript = text(R"sh(IFS= read -r p
echo tolva-out:1
if [ -d "$p" ]; then echo dir
elif [ -e "$p" ]; then echo file
else echo missing
fi
)sh");

// A folder that can't be entered gives an empty answer with status 0, just like one without
// subfolders.
const QString SSHCommand::directoriesScript = text(R"sh(IFS= read -r d
echo tolva-out:1
cd -- "$d" 2>/dev/null || exit 0
)sh") + text(eachName) + text(R"sh(  if [ -d "$n" ]; then printf "%s\n" "$n"; fi
done
exit 0
)sh");

// du counts kibibytes on disk, so this is an estimate and not the length of the tar stream: 12
// becomes 12288. Anything but digits counts as 0.
const QString SSHCommand::sizeScript = text(R"sh(IFS= read -r p
echo tolva-out:1
[ -e "$p" ] || [ -h "$p" ] || exit 3
k=$(du -sk -- "$p" 2>/dev/null | cut -f 1)
case $k in ""|*[!0-9]*) k=0;; esac
echo $((k * 1024))
)sh");

// tar runs in the parent folder and is given only the last component, so for /srv/a/b the archive
// holds b and no path above it. The stream starts right after the marker.
const QString SSHCommand::downloadScript = text(R"sh(IFS= read -r p || exit 3
[ -e "$p" ] || [ -h "$p" ] || exit 3
cd -- "$(dirname -- "$p")" 2>/dev/null || exit 3
n=$(basename -- "$p")
echo tolva-out:1
exec tar -cf - -- "$n"
)sh");

// The folder and the name are lines, and the tar stream is the rest of the input. The answer is
// the final path, which differs from the wanted one when the name was taken.
const QString SSHCommand::uploadScript = text(R"sh(IFS= read -r d || exit 3
IFS= read -r n || exit 3
[ -d "$d" ] || exit 3
)sh") + unpackingToAFreeName(".tolva-upload.") +
                                         text(R"sh(echo tolva-out:1
printf "%s\n" "$f"
)sh");

// Dropped files stay out of git's untracked list through the repository's exclude file.
const QString SSHCommand::dropScript = text(R"sh(IFS= read -r p || exit 3
IFS= read -r n || exit 3
d=$p/.tolva/drops
mkdir -p -- "$d" || exit 3
)sh") + unpackingToAFreeName(".incoming.") +
                                       text(R"sh((
  cd -- "$p" 2>/dev/null || exit 0
  x=$(git rev-parse --git-path info/exclude 2>/dev/null) || exit 0
  [ -n "$x" ] || exit 0
  mkdir -p -- "$(dirname -- "$x")" || exit 0
  if grep -qxF -- .tolva/ "$x" 2>/dev/null; then exit 0; fi
  if [ -s "$x" ] && [ -n "$(tail -c 1 < "$x")" ]; then echo >> "$x"; fi
  echo .tolva/ >> "$x"
) < /dev/null
echo tolva-out:1
printf "%s\n" "$f"
)sh");

// The ASCII test is needed because isLetterOrNumber also accepts letters of other scripts.
// "com.example.app" passes; a blank, a quote, a slash or "$" doesn't.
bool SSHCommand::isScriptWord(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'.' || c == u'-';
    });
}

namespace {

// The result carries its own double quotes, inside which the remote shell fills in $HOME. Callers
// add "/bin" or "/VERSION" after the closing quote, and the shell joins the two into one word.
QString installFolder(const QString& bundleID) {
    Q_ASSERT(SSHCommand::isScriptWord(bundleID));
    return "\"$HOME/.local/share/tolva/" + bundleID + u'"';
}

}  // namespace

// The answer has a fixed order: system, processor, home folder, version. VERSION is written
// without a line feed, so the last echo ends its line; without an installation that line is empty.
QString SSHCommand::probeScript(const QString& bundleID) {
    return text("echo tolva-out:1\n"
                "uname -s\n"
                "uname -m\n"
                "printf \"%s\\n\" \"$HOME\"\n"
                "cat ") +
           installFolder(bundleID) + text("/VERSION 2>/dev/null\necho\n");
}

// The program arrives on standard input and is renamed into place, so a running tolvad isn't
// written into. set -e stops at the first failing step, and the program is run once before the
// marker, so an answer means that it works on this host.
QString SSHCommand::installDaemonScript(const QString& bundleID) {
    return text("set -e\nb=") + installFolder(bundleID) + text(R"sh(/bin
mkdir -p -- "$b"
cat > "$b/tolvad.tmp"
chmod 755 "$b/tolvad.tmp"
mv -f -- "$b/tolvad.tmp" "$b/tolvad"
ln -sfn tolvad "$b/tolva-hook"
"$b/tolvad" version > /dev/null
echo tolva-out:1
)sh");
}

// VERSION is written last, so the probe reports the new version only once every other step has
// succeeded. The terminfo entries go into two folders each, because some systems name them by
// first letter and others by its hexadecimal code: x is 78, g is 67.
QString SSHCommand::installSupportScript(const QString& bundleID, const QString& version) {
    Q_ASSERT(isScriptWord(version));
    return text("set -e\ni=") + installFolder(bundleID) + text(R"sh(
mkdir -p -- "$i"
rm -rf -- "$i/incoming"
mkdir -- "$i/incoming"
tar -xzf - -C "$i/incoming"
rm -rf -- "$i/ghostty" "$i/shell-integration"
mkdir -- "$i/ghostty"
mv -- "$i/incoming/ghostty/shell-integration" "$i/ghostty/shell-integration"
if [ -e "$i/incoming/shell-integration" ]; then mv -- "$i/incoming/shell-integration" "$i/shell-integration"; fi
for t in x 78; do mkdir -p -- "$HOME/.terminfo/$t"; cp -- "$i/incoming/terminfo/78/xterm-ghostty" "$HOME/.terminfo/$t/"; done
for t in g 67; do mkdir -p -- "$HOME/.terminfo/$t"; cp -- "$i/incoming/terminfo/67/ghostty" "$HOME/.terminfo/$t/"; done
rm -rf -- "$i/incoming"
printf %s )sh") +
           version + text(R"sh( > "$i/VERSION"
echo tolva-out:1
)sh");
}

// Unlike the scripts this is a command line of its own that prints no marker; exec lets the bridge
// take over the session's input and output directly.
QString SSHCommand::bridgeCommand(const QString& bundleID) {
    Q_ASSERT(isScriptWord(bundleID));
    return "exec \"$HOME/.local/share/tolva/" + bundleID + "/bin/tolvad\" bridge --dir \"$HOME/.local/state/tolva/" +
           bundleID + u'"';
}
