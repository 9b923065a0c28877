/*
 * Turns the text of a failed git run into one sentence of advice. A fixed table pairs fragments of
 * git's messages with a hint, and the lookup walks it from the top, stopping at the first fragment
 * it finds. The table is only read once built, so calls share no changing state.
 */
#include "TolvaCore/Git/GitCommands.h"

#include <QCoreApplication>

#include <vector>

namespace GitCommands {
namespace {

// The pointers are to string literals, which live as long as the program, so nothing here owns or
// frees text.
struct Cause {
    std::vector<const char*> patterns;
    const char* hint;
};

// The first cause with a pattern in the text wins, so the order decides between causes
// whose texts git prints together.
const std::vector<Cause> causes{
    {{"[rejected]", "non-fast-forward", "fetch first"},
     QT_TRANSLATE_NOOP("GitCommands",
                       "The remote has commits that aren't here yet. Update the project first, then push again.")},
    {{"could not read Username", "could not read Password", "terminal prompts disabled", "Authentication failed",
      "Permission denied (publickey"},
     QT_TRANSLATE_NOOP("GitCommands",
                       "Git couldn't sign in to the remote. Run the same command once in a terminal to set up "
                       "your credentials, then try again.")},
    {{"Please tell me who you are", "empty ident name"},
     QT_TRANSLATE_NOOP("GitCommands",
                       "Git doesn't know your name and email yet. Set user.name and user.email with git config, "
                       "then commit again.")},
    {{"CONFLICT", "Automatic merge failed", "could not apply"},
     QT_TRANSLATE_NOOP("GitCommands", "Stopped at conflicts. Resolve them in Merge Conflicts, then continue.")},
    {{"has no upstream branch", "no tracking information"},
     QT_TRANSLATE_NOOP("GitCommands", "This branch isn't on the remote yet. Push it first.")},
    {{"could not restore untracked files from stash", "stash entry is kept"},
     QT_TRANSLATE_NOOP("GitCommands",
                       "Some local changes couldn't be put back. They're kept in the stash; run git stash pop "
                       "when you're ready.")},
    {{"would be overwritten", "Please commit your changes or stash them"},
     QT_TRANSLATE_NOOP("GitCommands", "Your local changes would be overwritten. Commit or roll them back first.")},
    {{"Could not resolve host", "Connection timed out", "Network is unreachable",
      "Could not read from remote repository"},
     QT_TRANSLATE_NOOP("GitCommands", "Can't reach the remote. Check the network and try again.")},
};

}  // namespace

// A failed ssh login can print both "Permission denied (publickey" and "Could not read from remote
// repository". The sign-in cause stands earlier, so its advice is given and not the network one.
std::optional<QString> hint(const QString& failure) {
    // Matching is case-sensitive. The hint is translated here, at the call, so it follows the
    // language then in use; the context must stay the one the table marks its texts with.
    for (const Cause& cause : causes)
        for (const char* pattern : cause.patterns)
            if (failure.contains(QLatin1String(pattern))) return QCoreApplication::translate("GitCommands", cause.hint);
    return std::nullopt;
}

}  // namespace GitCommands
