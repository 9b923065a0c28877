/*
 * Adds, recognises and removes this application's hook entries in agents' settings, in JSON
 * documents and in TOML text. A configuration's data goes through group(), which builds the exact
 * element for one event; installState() and groupIndexes() compare against it and installing()
 * inserts it. Entries are recognised by a marker in their command, so outdated ones are still
 * found. The editing methods return a new document or text, or for JSON an error, and leave their
 * argument alone. For TOML, blocks() cuts the text into tables and the other methods drop or
 * compare those that are ours.
 */
#include "Agents/Setup/AgentHooksConfig.h"

#include "Agents/Setup/SetupText.h"

#include <QSet>

#include <algorithm>

namespace {

using Members = JSONValue::Members;
using Items = JSONValue::Items;

JSONMember member(const QString& key, JSONValue value) { return JSONMember{key, std::move(value), std::nullopt}; }

// The order of parameters differs from that of the initializer below: style comes early here and
// last there. The defaults give a nested group without a name or matcher and a timeout of 10.
AgentHooksConfig make(AgentKind agent, QStringList events,
                      AgentHooksConfig::Style style = AgentHooksConfig::Style::claude,
                      QHash<QString, QString> matchers = {}, std::optional<QString> hookName = std::nullopt,
                      int timeout = 10) {
    return AgentHooksConfig{agent, std::move(events), std::move(matchers), std::move(hookName), timeout, style};
}

// The entries of a list element: a group's "hooks" list, or a flat entry itself.
Items entriesOf(const JSONValue& element) {
    // A stray string or number in a user's list yields no entries, so it counts as not ours and is
    // carried over untouched.
    if (!element.isObject()) return {};
    if (const JSONValue* hooks = element.value(QStringLiteral("hooks")); hooks && hooks->isArray())
        return hooks->items();
    if (element.value(QStringLiteral("command")) || element.value(QStringLiteral("bash"))) return {element};
    return {};
}

bool holdsOurs(const JSONValue& element) {
    for (const JSONValue& entry : entriesOf(element))
        if (AgentHooksConfig::isOurEntry(entry)) return true;
    return false;
}

// Also true for an element without entries, so installing() asks holdsOurs() first. The answer
// tells whether the whole element may be replaced or a user's entry shares it and has to survive.
bool onlyOurs(const JSONValue& element) {
    for (const JSONValue& entry : entriesOf(element))
        if (!AgentHooksConfig::isOurEntry(entry)) return false;
    return true;
}

// The list without our entries; elements left with nothing are dropped.
Items stripped(const Items& items) {
    Items kept;
    for (const JSONValue& item : items) {
        // Elements without our entries are kept as they stand, even a group whose "hooks" list is
        // empty. What gets dropped is what our removal has emptied.
        if (!holdsOurs(item)) {
            kept.push_back(item);
        } else if (auto rest = AgentHooksConfig::strippingOurEntries(item)) {
            kept.push_back(std::move(*rest));
        }
    }
    return kept;
}

// Gives an index rather than a pointer, so that removingHooks() can look a member up in the
// original document and change the same place in its copy.
std::optional<qsizetype> firstIndex(const Members& members, const QString& key) {
    for (std::size_t i = 0; i < members.size(); ++i)
        if (sameText(members[i].key, key)) return qsizetype(i);
    return std::nullopt;
}

bool hasRepeatedHooks(const JSONValue& document) {
    if (!document.isObject()) return false;
    // JSON readers differ on which of two equal keys wins. With "hooks" given twice, an edit could
    // land in the one the agent ignores, so installing() and removingHooks() refuse such a
    // document.
    const auto named = std::count_if(document.members().cbegin(), document.members().cend(),
                                     [](const JSONMember& m) { return sameText(m.key, QStringLiteral("hooks")); });
    return named > 1;
}

}  // namespace

// MARK: the eleven configurations

const AgentHooksConfig& AgentHooksConfig::claude() {
    // Built at the first call and shared afterwards. Changing events, matchers, name or timeout in
    // one of these configurations changes what group() builds, so files written earlier report
    // outdated until installing() renews them.
    static const auto config =
        make(AgentKind::claude,
             {"SessionStart", "SessionEnd", "UserPromptSubmit", "PreToolUse", "PostToolUse", "PostToolUseFailure",
              "PermissionRequest", "Notification", "Elicitation", "ElicitationResult", "Stop", "StopFailure",
              "SubagentStart", "SubagentStop", "PreCompact", "PostCompact"});
    return config;
}

const AgentHooksConfig& AgentHooksConfig::codex() {
    static const auto config = make(AgentKind::codex, {"SessionStart", "SessionEnd", "UserPromptSubmit", "PreToolUse",
                                                       "PermissionRequest", "PostToolUse", "Stop", "Interrupt",
                                                       "SubagentStart", "SubagentStop", "PreCompact", "PostCompact"});
    return config;
}

const AgentHooksConfig& AgentHooksConfig::gemini() {
    // Style and matchers are passed at their default values just to reach the name and timeout
    // behind them.
    static const auto config = make(
        AgentKind::gemini, {"SessionStart", "SessionEnd", "BeforeAgent", "AfterAgent", "Notification", "PreCompress"},
        Style::claude, {}, QStringLiteral("Tolva"), 10000);
    return config;
}

const AgentHooksConfig& AgentHooksConfig::qwen() {
    static const auto config =
        make(AgentKind::qwen, {"SessionStart", "SessionEnd", "UserPromptSubmit", "PreToolUse", "PostToolUse",
                               "PostToolUseFailure", "PermissionRequest", "Notification", "Stop", "StopFailure",
                               "SubagentStart", "SubagentStop", "PreCompact", "PostCompact"});
    return config;
}

const AgentHooksConfig& AgentHooksConfig::kimi() {
    static const auto config = make(
        AgentKind::kimi, {"SessionStart", "SessionEnd", "UserPromptSubmit", "PreToolUse", "PostToolUse",
                          "PostToolUseFailure", "PermissionRequest", "PermissionResult", "Notification", "Stop",
                          "StopFailure", "Interrupt", "SubagentStart", "SubagentStop", "PreCompact", "PostCompact"});
    return config;
}

const AgentHooksConfig& AgentHooksConfig::qoder() {
    static const auto config = make(AgentKind::qoder, {"SessionStart", "SessionEnd", "UserPromptSubmit", "PreToolUse",
                                                       "PostToolUse", "PostToolUseFailure", "PermissionRequest",
                                                       "Notification", "Stop", "StopFailure", "PostCompact"});
    return config;
}

const AgentHooksConfig& AgentHooksConfig::codebuddy() {
    static const auto config =
        make(AgentKind::codebuddy, {"SessionStart", "SessionEnd", "UserPromptSubmit", "PreToolUse", "PostToolUse",
                                    "PostToolUseFailure", "PermissionRequest", "Notification", "Stop", "StopFailure"});
    return config;
}

const AgentHooksConfig& AgentHooksConfig::droid() {
    // The matchers name three of the eight events; for the others group() writes no "matcher"
    // member at all. The pattern is copied as it stands, and its syntax is the agent's: a plain
    // asterisk here, ".*" for grok.
    static const auto config =
        make(AgentKind::droid,
             {"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse", "PermissionRequest", "Notification",
              "Stop", "SubagentStop"},
             Style::claude, {{"PreToolUse", "*"}, {"PostToolUse", "*"}, {"PermissionRequest", "*"}});
    return config;
}

const AgentHooksConfig& AgentHooksConfig::grok() {
    static const auto config =
        make(AgentKind::grok,
             {"SessionStart", "SessionEnd", "UserPromptSubmit", "PreToolUse", "PostToolUse", "PostToolUseFailure",
              "Notification", "Stop", "StopCancelled", "StopFailure"},
             Style::claude, {{"PreToolUse", ".*"}, {"PostToolUse", ".*"}, {"PostToolUseFailure", ".*"}});
    return config;
}

const AgentHooksConfig& AgentHooksConfig::copilot() {
    static const auto config = make(AgentKind::copilot,
                                    {"SessionStart", "SessionEnd", "UserPromptSubmit", "PreToolUse", "PostToolUse",
                                     "PostToolUseFailure", "Notification", "Stop", "ErrorOccurred", "PreCompact"},
                                    Style::copilot);
    return config;
}

const AgentHooksConfig& AgentHooksConfig::cursor() {
    static const auto config = make(AgentKind::cursor,
                                    {"sessionStart", "sessionEnd", "postToolUse", "postToolUseFailure",
                                     "afterShellExecution", "afterFileEdit", "stop", "preCompact"},
                                    Style::cursor);
    return config;
}

// Without events there is nothing to add: installState() can then answer absent or outdated but
// not current, and installing() strips our entries from whatever events it finds.
AgentHooksConfig AgentHooksConfig::inert(AgentKind agent) { return make(agent, {}); }

QString AgentHooksConfig::command(AgentKind agent) {
    // Outside our terminals the variable is unset; the "-" in the expansion makes that an empty
    // text even under "set -u", and the test fails. Then cat swallows the message, so the agent
    // writing it doesn't meet a closed pipe. When the test holds, exec replaces the shell and cat
    // is not reached.
    return QStringLiteral("[ -x \"${TOLVA_AGENT_HOOK-}\" ] && exec \"$TOLVA_AGENT_HOOK\" ") + rawValue(agent) +
           QStringLiteral("; cat >/dev/null");
}

// MARK: entries

JSONValue AgentHooksConfig::group(const QString& event) const {
    const JSONValue timeoutValue = JSONValue::number(qint64(timeout));
    // Two styles take a flat entry, each with its own member names for command and timeout. The
    // third wraps the entry in a group: PreToolUse for droid gives a "matcher" of "*" and a
    // "hooks" list with one entry.
    switch (style) {
    case Style::copilot:
        return JSONValue::object({member("type", JSONValue::string("command")),
                                  member("bash", JSONValue::string(command())), member("timeoutSec", timeoutValue)});
    case Style::cursor:
        return JSONValue::object({member("command", JSONValue::string(command())), member("timeout", timeoutValue)});
    case Style::claude: break;
    }
    Members entry{member("type", JSONValue::string("command"))};
    if (hookName) entry.push_back(member("name", JSONValue::string(*hookName)));
    entry.push_back(member("command", JSONValue::string(command())));
    entry.push_back(member("timeout", timeoutValue));
    Members group;
    if (const auto matcher = matchers.constFind(event); matcher != matchers.cend())
        group.push_back(member("matcher", JSONValue::string(*matcher)));
    group.push_back(member("hooks", JSONValue::array({JSONValue::object(std::move(entry))})));
    return JSONValue::object(std::move(group));
}

bool AgentHooksConfig::isOurEntry(const JSONValue& value) {
    if (!value.isObject()) return false;
    const JSONValue* command = value.value(QStringLiteral("command"));
    // Entries of the copilot style keep their command under "bash". The marker is searched for
    // anywhere in the text, so an entry with an older command line or another timeout is still
    // ours.
    if (!command) command = value.value(QStringLiteral("bash"));
    return command && command->isString() && command->text().contains(marker);
}

// None means that nothing but our entries was in the element and the caller should drop it. A
// group shared with a user's entry keeps that entry along with its matcher and other members.
std::optional<JSONValue> AgentHooksConfig::strippingOurEntries(const JSONValue& element) {
    if (!element.isObject()) return element;
    const auto hooksIndex = firstIndex(element.members(), QStringLiteral("hooks"));
    if (!hooksIndex) {
        if (isOurEntry(element)) return std::nullopt;
        return element;
    }
    const JSONValue& hooks = element.members()[*hooksIndex].value;
    if (!hooks.isArray()) return element;
    Items kept;
    for (const JSONValue& item : hooks.items())
        if (!isOurEntry(item)) kept.push_back(item);
    // Nothing of ours was found, so the element goes back unchanged, also when its list was empty
    // from the start.
    if (kept.size() == hooks.items().size()) return element;
    if (kept.empty()) return std::nullopt;
    JSONValue result = element;
    result.members()[*hooksIndex].value = JSONValue::array(std::move(kept));
    return result;
}

// MARK: JSON documents

AgentHooksConfig::InstallState AgentHooksConfig::installState(const JSONValue& document) const {
    // Ours may stand in a "hooks" the agent does not read: installing says why it can't help.
    if (hasRepeatedHooks(document)) return InstallState::outdated;
    const JSONValue* hooks = document.value(QStringLiteral("hooks"));
    if (!hooks || !hooks->isObject()) return InstallState::absent;
    QSet<QString> found;
    bool mismatch = false;
    for (const JSONMember& event : hooks->members()) {
        if (!event.value.isArray()) continue;
        for (const JSONValue& element : event.value.items()) {
            if (!holdsOurs(element)) continue;
            // An event counts once and only with an element equal to what would be written today.
            // A second copy, an older form or our entry under an event no longer listed is a
            // mismatch, and a single one makes the whole installation outdated.
            if (events.contains(event.key) && !found.contains(event.key) && element == group(event.key))
                found.insert(event.key);
            else
                mismatch = true;
        }
    }
    if (found.isEmpty() && !mismatch) return InstallState::absent;
    // Current needs every listed event: with seven of droid's eight in place and no mismatch the
    // answer is still outdated.
    return !mismatch && found.size() == events.size() ? InstallState::current : InstallState::outdated;
}

std::expected<JSONValue, AgentHooksConfig::SettingsError>
AgentHooksConfig::installing(const JSONValue& document) const {
    if (!document.isObject()) return std::unexpected(SettingsError::unexpectedStructure);
    if (hasRepeatedHooks(document)) return std::unexpected(SettingsError::repeatedHooks);
    JSONValue result = document;
    const auto hooksIndex = firstIndex(result.members(), QStringLiteral("hooks"));
    if (hooksIndex && !result.members()[*hooksIndex].value.isObject())
        return std::unexpected(SettingsError::unexpectedStructure);
    const Members existing = hooksIndex ? result.members()[*hooksIndex].value.members() : Members{};

    Members updated;
    QSet<QString> present;
    for (const JSONMember& event : existing) {
        // Remembers the events the file already has, so the loop after this one appends just the
        // missing ones. Existing events keep their order, and their keySource goes with them.
        present.insert(event.key);
        // An event this configuration doesn't list may hold our entry from another list of events.
        // It is cleaned of ours but otherwise left to the user, even when its value is no array.
        if (!events.contains(event.key)) {
            if (!event.value.isArray()) {
                updated.push_back(event);
                continue;
            }
            Items kept = stripped(event.value.items());
            // An event is dropped only if our removal emptied it; a list that was empty before
            // stays.
            if (kept.empty() && !event.value.items().empty()) continue;
            updated.push_back(JSONMember{event.key, JSONValue::array(std::move(kept)), event.keySource});
            continue;
        }
        // Here our group has to go into the list, so a value of another kind can't be passed over
        // as above. The error leaves before anything is returned, so no half-changed document gets
        // out.
        if (!event.value.isArray()) return std::unexpected(SettingsError::unexpectedStructure);
        Items items;
        bool placed = false;
        for (const JSONValue& element : event.value.items()) {
            if (!holdsOurs(element)) {
                items.push_back(element);
            } else if (!placed && onlyOurs(element)) {
                items.push_back(group(event.key));
                placed = true;
            } else if (auto rest = strippingOurEntries(element)) {
                items.push_back(std::move(*rest));
            }
        }
        // No element was ours alone, so the group goes to the end of the list, after the user's
        // hooks.
        if (!placed) items.push_back(group(event.key));
        updated.push_back(JSONMember{event.key, JSONValue::array(std::move(items)), event.keySource});
    }
    for (const QString& event : events)
        if (!present.contains(event)) updated.push_back(member(event, JSONValue::array({group(event)})));

    if (hooksIndex)
        result.members()[*hooksIndex].value = JSONValue::object(std::move(updated));
    else
        result.members().push_back(member("hooks", JSONValue::object(std::move(updated))));
    // The two flat styles need a version in the document. One that is already there stays,
    // whatever its value; otherwise 1 is put first.
    if (style != Style::claude && !firstIndex(result.members(), QStringLiteral("version")))
        result.members().insert(result.members().begin(), member("version", JSONValue::number(qint64(1))));
    return result;
}

std::expected<JSONValue, AgentHooksConfig::SettingsError> AgentHooksConfig::removingHooks(const JSONValue& document) {
    if (!document.isObject()) return std::unexpected(SettingsError::unexpectedStructure);
    if (hasRepeatedHooks(document)) return std::unexpected(SettingsError::repeatedHooks);
    const auto hooksIndex = firstIndex(document.members(), QStringLiteral("hooks"));
    // Without an object under "hooks" there is nothing of ours to take out, so this is a success
    // and not an error.
    if (!hooksIndex || !document.members()[*hooksIndex].value.isObject()) return document;
    const Members& existing = document.members()[*hooksIndex].value.members();
    Members remaining;
    for (const JSONMember& event : existing) {
        if (!event.value.isArray()) {
            remaining.push_back(event);
            continue;
        }
        Items kept = stripped(event.value.items());
        if (kept.empty() && !event.value.items().empty()) continue;
        remaining.push_back(JSONMember{event.key, JSONValue::array(std::move(kept)), event.keySource});
    }
    JSONValue result = document;
    // The "hooks" member goes only when removing our entries left it empty. An object the user had
    // left empty stays.
    if (remaining.empty() && !existing.empty())
        result.members().erase(result.members().begin() + *hooksIndex);
    else
        result.members()[*hooksIndex].value = JSONValue::object(std::move(remaining));
    return result;
}

QMap<QString, int> AgentHooksConfig::groupIndexes(const HooksFile::Document& document) const {
    QMap<QString, int> indexes;
    const JSONValue* hooks = document.value.value(QStringLiteral("hooks"));
    if (!hooks || !hooks->isObject()) return indexes;
    for (const QString& event : events) {
        const JSONValue* list = hooks->value(event);
        if (!list || !list->isArray()) continue;
        // Compares with the exact group, so an outdated entry of ours gets no index. The first
        // match wins, and an event without one is missing from the result.
        const JSONValue expected = group(event);
        for (std::size_t i = 0; i < list->items().size(); ++i) {
            if (list->items()[i] == expected) {
                indexes.insert(event, int(i));
                break;
            }
        }
    }
    return indexes;
}

bool AgentHooksConfig::areHooksDisabled(const JSONValue& document) {
    const JSONValue* flag = document.value(QStringLiteral("disableAllHooks"));
    // The text "true" or the number 1 doesn't count; only a real boolean does.
    return flag && flag->type() == JSONValue::Type::boolean && flag->boolValue();
}

// MARK: the TOML block

namespace {

// Which multi-line string a line ends inside, if any.
enum class OpenString { none, basic, literal };

// The end of the delimiter at `at` and the up to two quotes after it that belong to the string.
qsizetype afterClosing(QStringView line, qsizetype at, QChar quote) {
    // TOML lets a multi-line string end in one or two quotes of its own before the delimiter. In
    // """a""""" the closing run starts at 4 and the result is 9, past all five quotes; stopping at
    // 7 would make the last two look like a new string.
    qsizetype end = at + 3;
    while (end < line.size() && end < at + 5 && line[end] == quote) ++end;
    return end;
}

// TOML's strings and comments read along one line, from the string left open by the lines
// before: quotes in a comment or inside another kind of string open nothing.
OpenString afterLine(QStringView line, OpenString open) {
    const auto tripleAt = [&](qsizetype at, QChar quote) {
        return at + 2 < line.size() && line[at] == quote && line[at + 1] == quote && line[at + 2] == quote;
    };
    qsizetype at = 0;
    while (at < line.size()) {
        const QChar c = line[at];
        if (open == OpenString::basic) {
            // A backslash takes the next character with it, so an escaped quote can't begin a
            // delimiter. At the end of a line this steps past the end, which ends the loop with
            // the string still open.
            if (c == u'\\') {
                at += 2;
            } else if (tripleAt(at, u'"')) {
                at = afterClosing(line, at, u'"');
                open = OpenString::none;
            } else {
                ++at;
            }
        } else if (open == OpenString::literal) {
            // Literal strings know no escapes, so a backslash is an ordinary character here.
            if (tripleAt(at, u'\'')) {
                at = afterClosing(line, at, u'\'');
                open = OpenString::none;
            } else {
                ++at;
            }
        } else if (c == u'#') {
            // The rest is a comment, and an apostrophe in it must not open a string.
            break;
        } else if (tripleAt(at, u'"')) {
            at += 3;
            open = OpenString::basic;
        } else if (tripleAt(at, u'\'')) {
            at += 3;
            open = OpenString::literal;
        } else if (c == u'"') {
            // A one-line string can't continue on the next line. If its closing quote is missing,
            // the scan runs to the end of the line and leaves nothing open.
            for (++at; at < line.size() && line[at] != u'"'; ++at)
                if (line[at] == u'\\') ++at;
            ++at;
        } else if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', at + 1);
            at = end < 0 ? line.size() : end + 1;
        } else {
            ++at;
        }
    }
    return open;
}

}  // namespace

QList<AgentHooksConfig::TOMLBlock> AgentHooksConfig::TOMLBlock::blocks(const QString& text) {
    // The first block takes the lines before any table header. Joined in order, the blocks hold
    // all lines of the text but the empty one after a final line break.
    QList<TOMLBlock> blocks{TOMLBlock{}};
    OpenString open = OpenString::none;
    for (QString line : text.split(u'\n')) {
        // Lines are kept without their carriage return; installingBlock() and removingBlock() put
        // line breaks back when they join.
        if (line.endsWith(u'\r')) line.chop(1);
        const QString trimmed = SetupText::trimmedBlanks(line);
        // Our start marker stands only outside strings: a string the user left open ends there.
        if (trimmed == blockStart) open = OpenString::none;
        // The state before the line decides: a line such as "[[hooks]]" inside a multi-line string
        // is the user's text and must not start a block.
        const bool inString = open != OpenString::none;
        if (!inString && trimmed.startsWith(u'[')) {
            // A comment after the header is cut off first, so "[[hooks]] # mine" still counts as a
            // hooks table.
            const QString head = SetupText::trimmedBlanks(
                QStringView(trimmed).first(trimmed.indexOf(u'#') < 0 ? trimmed.size() : trimmed.indexOf(u'#')));
            blocks.append(TOMLBlock{{line}, head == u"[[hooks]]"});
        } else {
            blocks.last().lines.append(line);
            // Our block ends at its end marker: whatever follows is the user's again.
            if (!inString && trimmed == blockEnd && blocks.last().isHooks) blocks.append(TOMLBlock{});
        }
        open = afterLine(line, open);
    }
    // Splitting "a\n" gives "a" and an empty text; the latter is no line of the file.
    if (!blocks.last().lines.isEmpty() && blocks.last().lines.last().isEmpty()) blocks.last().lines.removeLast();
    // Empty blocks arise when the text starts with a header, or when nothing follows our end
    // marker.
    blocks.removeIf([](const TOMLBlock& block) { return block.lines.isEmpty(); });
    return blocks;
}

// One line with the marker claims the whole table, comments and blank lines in it included. That
// is why blocks() has to end our last table at the end marker: the user's lines after it would
// otherwise be removed too.
bool AgentHooksConfig::TOMLBlock::isOurs() const {
    if (!isHooks) return false;
    for (const QString& line : lines)
        if (line.contains(marker)) return true;
    return false;
}

QStringList AgentHooksConfig::blockLines(const QString& event) const {
    // The command stands in a TOML literal string, where its double quotes need no escaping.
    return {QStringLiteral("[[hooks]]"), QStringLiteral("event = \"%1\"").arg(event),
            QStringLiteral("command = '%1'").arg(command()), QStringLiteral("timeout = 10")};
}

AgentHooksConfig::InstallState AgentHooksConfig::tomlInstallState(const QString& text) const {
    QStringList ours;
    for (const TOMLBlock& block : TOMLBlock::blocks(text)) {
        if (!block.isOurs()) continue;
        QStringList kept;
        for (const QString& line : block.lines) {
            const QString trimmed = SetupText::trimmedBlanks(line);
            // Blank lines, comments and indentation don't matter for the comparison, and neither
            // does the end marker's line if it is a comment.
            if (!trimmed.isEmpty() && !trimmed.startsWith(u'#')) kept.append(trimmed);
        }
        ours.append(kept.join(u'\n'));
    }
    if (ours.isEmpty()) return InstallState::absent;
    QStringList expected;
    for (const QString& event : events) expected.append(blockLines(event).join(u'\n'));
    // Compares the lists in order, so a missing, repeated or moved event makes the block outdated.
    return ours == expected ? InstallState::current : InstallState::outdated;
}

QStringList AgentHooksConfig::linesOutsideOurBlocks(const QString& text) {
    QStringList lines;
    for (const TOMLBlock& block : TOMLBlock::blocks(text)) {
        if (block.isOurs()) continue;
        for (const QString& line : block.lines) {
            const QString trimmed = SetupText::trimmedBlanks(line);
            // The start marker stands before our first table and so belongs to the block ahead of
            // it, which isn't ours. It has to be taken out here, or each installation would leave
            // one more behind.
            if (trimmed != blockStart && trimmed != blockEnd) lines.append(line);
        }
    }
    return lines;
}

namespace {

QString lineBreakOf(const QString& text) {
    // One CRLF anywhere is enough for the whole text to be joined with CRLF.
    return text.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

QStringList withoutTrailingBlankLines(QStringList lines) {
    while (!lines.isEmpty() && SetupText::trimmedBlanks(lines.last()).isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

QString AgentHooksConfig::installingBlock(const QString& text) const {
    // Our old block is taken out and the new one goes to the end, wherever the old one stood.
    // Trailing blank lines are cut first, so that repeated installations don't add more and more
    // of them.
    QStringList lines = withoutTrailingBlankLines(linesOutsideOurBlocks(text));
    // A single blank line separates the user's text from ours; an empty file gets none.
    if (!lines.isEmpty()) lines.append(QString());
    lines.append(blockStart);
    for (const QString& event : events) lines.append(blockLines(event));
    lines.append(blockEnd);
    const QString lineBreak = lineBreakOf(text);
    return lines.join(lineBreak) + lineBreak;
}

QString AgentHooksConfig::removingBlock(const QString& text) {
    const QStringList lines = withoutTrailingBlankLines(linesOutsideOurBlocks(text));
    // If nothing but our block was there, the result is an empty text and not a lone line break.
    if (lines.isEmpty()) return QString();
    const QString lineBreak = lineBreakOf(text);
    return lines.join(lineBreak) + lineBreak;
}
