/*
 * Matches the names found in a process command line against the program names of all agent kinds.
 * The command-line overload of agent() fills in defaults and calls the other, which gathers
 * candidates from the first argument, the executable path and, for interpreters, the script path;
 * the first known candidate wins. Shell detection and the key sets stand apart from this and use
 * fixed tables built on first use.
 */
#include "TolvaCore/Agents/AgentRecognition.h"

#include "TolvaCore/Agents/AgentText.h"

#include <QHash>

#include <array>

namespace AgentRecognition {

namespace {

using namespace Qt::Literals::StringLiterals;

// Inverts programNames() once into a name-to-kind map. Each name must belong to one kind, since a
// later insert of the same name would replace the earlier one.
const QHash<QString, AgentKind>& programTable() {
    static const QHash<QString, AgentKind> table = [] {
        QHash<QString, AgentKind> names;
        for (AgentKind kind : allAgentKinds) {
            for (const QString& name : programNames(kind)) names.insert(name, kind);
        }
        return names;
    }();
    return table;
}

// The prefix test also accepts names with a version suffix, such as python3.12.
bool isInterpreter(const QString& name) {
    static const QSet<QString> interpreters = {u"node"_s, u"bun"_s, u"deno"_s, u"python"_s, u"python3"_s, u"ruby"_s};
    return interpreters.contains(name) || name.startsWith(u"python");
}

// A dot at position 0 is not an extension, so ".tool" stays whole while "cli.js" becomes "cli".
QString withoutExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.first(dot) : name;
}

}  // namespace

QStringList candidateNames(QStringView path) {
    const auto components = path.split(u'/', Qt::SkipEmptyParts);
    QStringList names;
    if (components.isEmpty()) return names;
    const qsizetype count = components.size();
    const QString last = components.last().toString();
    names << last << withoutExtension(last);

    // Searching from the end finds the innermost package. For
    // "node_modules/@scope/gemini-cli/dist/index.js" the scope is skipped and "gemini-cli" is
    // added, where the file name alone would say only "index".
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (components[i] != u"node_modules") continue;
        if (i + 1 < count) {
            const bool scoped = components[i + 1].startsWith(u'@') && i + 2 < count;
            names << components[scoped ? i + 2 : i + 1].toString();
        }
        break;
    }
    // Covers installs whose executable is named after its version: "claude/versions/1.2.3" adds
    // "claude".
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (components[i] != u"versions") continue;
        if (i > 0) names << components[i - 1].toString();
        break;
    }
    // Covers a bare entry script: "qwen-code/lib/cli.js" adds "qwen-code".
    if (count >= 3 && components[count - 2] == u"lib" && components[count - 1].startsWith(u"cli"))
        names << components[count - 3].toString();
    return names;
}

std::optional<AgentKind> agent(const QString& executable, const QStringList& arguments) {
    const QString startName = arguments.isEmpty() ? QString() : AgentText::lastPathComponent(arguments.first());
    QStringList candidates{startName};
    candidates << candidateNames(executable);

    // An interpreter's own name says nothing about the agent, so the first later argument that
    // does not begin with "-" is taken as the script.
    if ((isInterpreter(startName) || isInterpreter(AgentText::lastPathComponent(executable))) && arguments.size() > 1) {
        const auto script = std::find_if(arguments.begin() + 1, arguments.end(),
                                         [](const QString& argument) { return !argument.startsWith(u'-'); });
        if (script != arguments.end()) candidates << candidateNames(*script);
    }
    for (const QString& candidate : candidates) {
        if (const auto found = programTable().find(candidate); found != programTable().end()) return found.value();
    }
    return std::nullopt;
}

std::optional<AgentKind> agent(const ProcessCommandLine& commandLine) {
    const QStringList arguments =
        commandLine.arguments.isEmpty() ? QStringList{commandLine.name} : commandLine.arguments;
    // The fallback list above holds at least the process name, so first() is valid here.
    return agent(commandLine.executable.value_or(arguments.first()), arguments);
}

bool isShell(const QStringList& arguments) {
    static const QSet<QString> shells = {u"zsh"_s,  u"bash"_s, u"sh"_s, u"fish"_s,   u"dash"_s,  u"ksh"_s,
                                         u"tcsh"_s, u"csh"_s,  u"nu"_s, u"elvish"_s, u"xonsh"_s, u"pwsh"_s};
    if (arguments.isEmpty()) return false;
    QString name = AgentText::lastPathComponent(arguments.first());
    // Login shells are started with a leading dash, as in "-zsh".
    if (name.startsWith(u'-')) name.remove(0, 1);
    return shells.contains(name);
}

// Return and the digits 1 to 9 count for every agent; gemini adds the space bar and codex its
// letter shortcuts. The sets are indexed by enum value and returned by reference to static
// storage.
const QSet<QString>& answerKeys(AgentKind agent) {
    static const auto keys = [] {
        std::array<QSet<QString>, allAgentKinds.size()> sets;
        for (AgentKind kind : allAgentKinds) {
            QSet<QString>& set = sets[std::size_t(kind)];
            set.insert(u"\r"_s);
            for (char16_t digit = u'1'; digit <= u'9'; ++digit) set.insert(QString(QChar(digit)));
            if (kind == AgentKind::gemini) set.insert(u" "_s);
            if (kind == AgentKind::codex) set.unite({u"y"_s, u"a"_s, u"p"_s, u"d"_s, u"n"_s, u"c"_s});
        }
        return sets;
    }();
    return keys[std::size_t(agent)];
}

const QSet<QString>& cancelKeys(AgentKind agent) {
    static const QSet<QString> escape = {u"\x1b"_s};
    static const QSet<QString> none;
    return agent == AgentKind::gemini ? escape : none;
}

}  // namespace AgentRecognition
