/*
 * Decides whether a git command line from a paired device is one of the application's own
 * requests, and reports its reach and the paths, remotes and hashes it names. The accepted
 * requests stand in a table of short patterns, which is parsed once, on first use, into trees of
 * items. A backtracking matcher then tries the argument list against those trees in table order,
 * and the first one that consumes every argument gives the answer. Slots check the form of their
 * values as they match, so a value of the wrong form leads to another branch or shape, and in the
 * end to no match.
 */
#include "server/files/git_shapes.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace server::files {
namespace {

// The application's own git requests. A shape is a list of arguments: words stand for
// themselves, "[...]" may be left out, "( a | b )" is one of its branches, "<kind>"
// (with a fixed text around it) is one argument of that kind, and "<kind>..." one or
// more of them. 'quoted words' are one argument.
const std::string log_format = "--format=%H%x1f%P%x1f%an%x1f%ae%x1f%at%x1f%D%x1f%s%x1e";
// These strings are built at start-up in the order they are defined, so each must stay below the
// strings it uses and above the table.
const std::string log_start = "log --no-color --no-show-signature --decorate=full " + log_format;
// Only the bracketed option may be left out. A request built on this start but lacking
// --no-ext-diff matches nothing.
const std::string diff_start = "-c diff.autoRefreshIndex=false diff --no-color --no-ext-diff [ --no-textconv ]";
const std::string root_diff_start = "diff-tree --no-color --no-ext-diff [ --no-textconv ] --root -r --no-commit-id";
// At most one path. The ":(literal)" in front makes git take characters such as "*" in a file name
// as themselves.
const std::string restriction = "[ -- :(literal)<path> ]";
// One path is required and a second may follow. With -M, git can pair a renamed file's two names
// only when the pathspec covers both.
const std::string file_pair = "-- :(literal)<path> [ :(literal)<path> ]";

// What a shape does beyond the paths it names, for a project inside a larger repository.
struct ShapeText {
    // Handed unchanged to the caller with the match; the matcher itself doesn't act on it.
    GitReach reach;
    std::string text;
};

constexpr auto named = GitReach::named_paths;
constexpr auto listing = GitReach::tree_listing;
constexpr auto change = GitReach::tree_change;

// Entries are tried from the top, so a narrower shape must stand before a wider one that also
// accepts its arguments. "push origin main" meets the <branch> shape first and is `named`; "push
// origin +main" fails there on the "+" and falls to the <revision> shape, which is `change`.
// Swapping the two would report every such push as a change. Words match in the written order
// only: "commit --signoff --no-verify" can match, "commit --no-verify --signoff" can't.
const std::vector<ShapeText> shape_texts = {
    // The repository's state.
    {named, "rev-parse --show-toplevel --show-prefix --git-dir"},
    {listing, "status --porcelain=v2 -z --branch --untracked-files=all " + restriction},
    {listing, "-c diff.autoRefreshIndex=false diff --numstat -z -M [ ( --cached | HEAD ) ] " + restriction},
    {named, "worktree list --porcelain"},
    // Diffs of the working tree and of commits.
    {named, diff_start + " --histogram -M -U1000000 HEAD " + file_pair},
    {listing, diff_start + " --histogram -M [ ( --cached | HEAD ) ] " + restriction},
    {named, diff_start + " -p --histogram -M -U1000000 <hash> <hash> " + file_pair},
    {listing, diff_start + " -p --histogram -M <hash> <hash> " + restriction},
    {listing, diff_start + " ( --name-status | --numstat ) -z -M <hash> <hash> " + restriction},
    {named, root_diff_start + " -p --histogram -M -U1000000 <hash> " + file_pair},
    {listing, root_diff_start + " -p --histogram -M <hash> " + restriction},
    {listing, root_diff_start + " ( --name-status | --numstat ) -z -M <hash> " + restriction},
    // History, branches and remotes.
    {named, log_start + " -n <number> --skip <number> ( --follow | --topo-order --parents ) [ -i -F ] [ --grep=<text> ]"
                        " [ --author=<text> ] [ ( --since=24.hours | --since=7.days | --since=30.days ) ]"
                        " ( --branches --remotes --tags HEAD | <revision> ) -- [ :(literal)<path> ]"},
    {named, "log --no-color --no-show-signature --topo-order --parents --decorate=full " + log_format +
                " -n 50 --skip <number> HEAD " + restriction},
    {named, log_start + " -n <number> ( @{upstream}..HEAD | HEAD --not --remotes )"},
    {named, log_start + " -n 1 <revision> --"},
    {named, "log -1 --no-color --no-show-signature --format=%B [ <hash> ]"},
    {named, "for-each-ref --format=%(refname)%1f%(objectname)%1f%(upstream:short)%1f%(HEAD) refs/heads refs/remotes "
            "refs/tags"},
    {named, "rev-list @{upstream}..HEAD"},
    {named, "rev-list --parents -n 1 <hash>"},
    {named, "rev-list --count <hash>..HEAD"},
    {named, "branch -a --no-color --contains <hash>"},
    {named, "show -s --no-color --no-show-signature --format=%B <hash>"},
    {named, "rev-parse --verify -q HEAD"},
    {named, "rev-parse --verify -q refs/stash"},
    {named, "rev-parse --git-path MERGE_MSG"},
    {named, "remote"},
    {named, "remote get-url <remote>"},
    // Searches only below the folder it runs in.
    {named, "grep -n -z -I --no-color --max-count=200 ( --untracked | --no-index --exclude-standard ) [ -i ] [ -w ]"
            " ( -E | -F ) -e <text> -- [ <glob>... ]"},
    // Changes.
    {named, "add [ ( -A | -u ) ] -- :(literal)<path>..."},
    {named, "commit [ --signoff ] [ --no-verify ] -F - ( --only [ -- :(literal)<path>... ] | -- :(literal)<path>... )"},
    {change, "commit --amend [ --signoff ] [ --no-verify ] -F -"
             " ( --only [ -- :(literal)<path>... ] | -- :(literal)<path>... )"},
    {change, "commit [ --amend ] [ --signoff ] [ --no-verify ] -F -"},  // whatever the index holds
    {change, "commit --amend --only -F -"},
    {named, "checkout -q HEAD -- :(literal)<path>..."},
    {named, "rm -q --cached -f -- :(literal)<path>..."},
    {named, "clean -f -q -- :(literal)<path>..."},  // only untracked files at or below its paths
    {named, "init -q"},
    {named, "fetch --all --prune"},
    {change, "pull ( --rebase | --no-rebase ) [ --autostash ]"},
    {named, "push [ --set-upstream [ --end-of-options ] <remote> HEAD:refs/heads/<revision> ]"},
    {change, "push --force-with-lease [ --set-upstream [ --end-of-options ] <remote> HEAD:refs/heads/<revision> ]"},
    {named, "push [ --set-upstream ] [ --end-of-options ] <remote> <branch>"},
    {change, "push [ --set-upstream ] [ --end-of-options ] <remote> <revision>"},  // forces, deletes or renames
    {change, "push <remote> --delete [ --end-of-options ] <revision>"},
    // Branches, tags and history changes.
    {change, "checkout [ -f ] -q [ --track ] [ --end-of-options ] <revision>"},
    {change, "checkout -q [ --end-of-options ] <revision> --"},
    {named, "checkout -q -b <revision>"},
    {change, "checkout -q -b <revision> [ --end-of-options ] <revision>"},
    {change, "stash push --include-untracked -m 'Tolva smart checkout'"},
    {change, "stash pop"},
    {named, "branch [ --end-of-options ] <revision> [ <revision> ]"},
    {change, "branch -m [ --end-of-options ] <revision> <revision>"},  // whatever stands on the branch
    {change, "branch ( -d | -D ) [ --end-of-options ] <revision>"},
    {change, "merge --no-edit [ --end-of-options ] <revision>"},
    {change, "-c core.editor=true rebase --autostash [ --end-of-options ] <revision>"},
    {named, "tag [ --end-of-options ] <revision> <hash>"},
    {named, "tag -a <revision> -F - <hash>"},
    {named, "tag -a -F - [ --end-of-options ] <revision> <hash>"},
    {change, "reset -q ( --mixed | --hard | --keep ) <hash> --"},
    {change, "reset -q --soft ( <hash> | HEAD~1 ) --"},
    {change, "-c core.editor=true cherry-pick <hash>..."},
    {change, "-c core.editor=true revert --no-edit <hash>..."},
    {change, "( merge | rebase | cherry-pick | revert ) --abort"},
    {change, "-c core.editor=true ( merge | rebase | cherry-pick | revert ) --continue"},
    {change, "-c core.editor=true rebase --skip"},
};

// A new kind needs a name in kind_named and a case in fits, and a line in Matcher::slot if its
// values are to be reported.
enum class Kind { text, number, hash, revision, branch, remote, path, glob };

// Declared ahead because an item holds sequences of items; std::vector may be named with an
// element type that is completed later.
struct Item;
using Sequence = std::vector<Item>;

// One node of a parsed shape. `type` says which fields count: a word uses `text`, a slot uses
// `text`, `suffix`, `kind` and `repeated`, and the two groups use `branches`.
struct Item {
    enum class Type { word, slot, optional, choice } type;
    std::string text{};    // the word; the fixed text before a slot
    std::string suffix{};  // the fixed text after a slot
    Kind kind = Kind::text;
    bool repeated = false;
    // A choice has one sequence for each alternative, in the order they are tried.
    std::vector<Sequence> branches{};  // one for an optional part
};

// Relative, and no ".." among its components.
bool stays_below(std::string_view text) {
    if (text.empty() || text.front() == '/') return false;
    // Compares whole components, so "a/../b" is refused at its second one, while "..a" and "a..b"
    // pass.
    for (std::size_t start = 0; start <= text.size();) {
        // Without a further "/", find gives npos, and min turns that into the text's end; `start`
        // then moves past the size and the loop stops.
        const std::size_t end = std::min(text.find('/', start), text.size());
        if (text.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// Tests a value whose fixed text is already cut off. `text` takes anything, even an empty value or
// one that begins with "-", so the table uses it only behind "--grep=", "--author=" or as the
// argument of -e, where git doesn't read it as an option.
bool fits(Kind kind, std::string_view value) {
    switch (kind) {
    case Kind::text: return true;
    case Kind::number:
        // all_of is true for an empty range, hence the separate test for an empty value.
        return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    case Kind::hash:
        // Whole: a short one names whatever object begins so, from a sweep of all of them.
        return (value.size() == 40 || value.size() == 64) && std::all_of(value.begin(), value.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
               });
    case Kind::revision:
        // Never an option, nor a path git would read outside the repository.
        return !value.starts_with("-") && stays_below(value);
    case Kind::branch:
        // A revision on its own: a refspec's "+" forces, its ":" names another ref or none.
        return fits(Kind::revision, value) && value.find_first_of("+:") == std::string_view::npos;
    // "origin" passes; "..", "host:repo" and "dir/repo" don't.
    case Kind::remote:
        // A name only: never a path or an address git would take in its place.
        return !value.empty() && value.front() != '-' && value.front() != '.' &&
               value.find_first_of("/:\\") == std::string_view::npos;
    case Kind::path: return stays_below(value);
    case Kind::glob:
        for (const std::string_view magic : {":(glob)", ":(exclude,glob)"})
            if (value.starts_with(magic)) return stays_below(value.substr(magic.size()));
        return false;
    }
    return false;
}

// Names come from the table and not from a request, so the exception means a misspelt kind in a
// shape. It is thrown while the table is parsed, at the first match.
Kind kind_named(std::string_view name) {
    static const std::pair<std::string_view, Kind> names[] = {
        {"text", Kind::text},     {"number", Kind::number}, {"hash", Kind::hash}, {"revision", Kind::revision},
        {"branch", Kind::branch}, {"remote", Kind::remote}, {"path", Kind::path}, {"glob", Kind::glob}};
    for (const auto& [known, kind] : names)
        if (known == name) return kind;
    throw std::logic_error("unknown kind in a git shape: " + std::string(name));
}

// Splits at spaces alone, so brackets, parentheses and bars need a space on both sides to count as
// grouping. A quote opens an argument only at the start of a token, loses its marks and must be
// closed in the same text.
std::vector<std::string> tokens_of(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
        } else if (text[i] == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            out.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            const std::size_t end = std::min(text.find(' ', i), text.size());
            out.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// ":(literal)<path>..." becomes a repeated path slot with ":(literal)" before it; "<hash>..HEAD"
// becomes a single hash slot with the suffix "..HEAD". Only a suffix of exactly "..." means
// repetition.
Item word_or_slot(const std::string& token) {
    const auto open = token.find('<');
    if (open == std::string::npos) return Item{.type = Item::Type::word, .text = token};
    const auto close = token.find('>', open);
    Item item{.type = Item::Type::slot, .text = token.substr(0, open)};
    item.kind = kind_named(std::string_view(token).substr(open + 1, close - open - 1));
    item.suffix = token.substr(close + 1);
    if (item.suffix == "...") {
        item.repeated = true;
        item.suffix.clear();
    }
    return item;
}

// Reads items up to a closing "]", ")" or "|", or the end.
Sequence parse_sequence(const std::vector<std::string>& tokens, std::size_t& at) {
    Sequence out;
    while (at < tokens.size()) {
        const std::string& token = tokens[at];
        // The closing token is left unread, so that the caller can tell a further branch from the
        // end of its group. Groups must therefore be balanced in the table's texts.
        if (token == "]" || token == ")" || token == "|") break;
        ++at;
        if (token == "[") {
            Item item{.type = Item::Type::optional};
            item.branches.push_back(parse_sequence(tokens, at));
            ++at;  // "]"
            out.push_back(std::move(item));
        } else if (token == "(") {
            Item item{.type = Item::Type::choice};
            // For "( -d | -D )" the first branch stops at "|", which is stepped over and starts
            // another turn; the second stops at ")", which is stepped over and ends the loop.
            do item.branches.push_back(parse_sequence(tokens, at));
            while (tokens[at++] == "|");
            out.push_back(std::move(item));
        } else {
            out.push_back(word_or_slot(token));
        }
    }
    return out;
}

struct Shape {
    GitReach reach;
    Sequence items;
};

const std::vector<Shape>& shapes() {
    // Initialised once even when several threads arrive together. If parsing throws, nothing is
    // kept and the next call parses again.
    static const std::vector<Shape> parsed = [] {
        std::vector<Shape> out;
        for (const auto& [reach, text] : shape_texts) {
            const auto tokens = tokens_of(text);
            std::size_t at = 0;
            out.push_back({reach, parse_sequence(tokens, at)});
        }
        return out;
    }();
    return parsed;
}

using Rest = std::function<bool(std::size_t)>;

// Matches by continuation: each step gets a function for all that must follow it, and succeeds
// only if that succeeds too. An early choice that spoils a later item is thus undone and the next
// one tried. It keeps a reference to the arguments, which must outlive it.
class Matcher {
public:
    explicit Matcher(const std::vector<std::string>& args) : args_(args) {}

    std::optional<GitShapeMatch> match(const Shape& shape) {
        // Starts afresh for each shape, since one matcher serves the whole table.
        found_ = {.reach = shape.reach, .paths = {}, .remotes = {}, .hashes = {}};
        // The last continuation demands that no argument is left over; a shape that fits only the
        // beginning of the command line is no match.
        if (sequence(shape.items, 0, 0, [this](std::size_t at) { return at == args_.size(); })) return found_;
        return std::nullopt;
    }

private:
    bool sequence(const Sequence& items, std::size_t index, std::size_t at, const Rest& rest) {
        if (index == items.size()) return rest(at);
        const Item& item = items[index];
        // Captures by reference, which holds because it is called only while this call is still
        // running.
        const Rest next = [&](std::size_t after) { return sequence(items, index + 1, after, rest); };
        switch (item.type) {
        case Item::Type::word: return at < args_.size() && args_[at] == item.text && next(at + 1);
        case Item::Type::slot: return slot(item, at, next);
        // Tried with the part first, then without it. Values recorded in a failed attempt have
        // been taken back by `slot` before the second one.
        case Item::Type::optional: return sequence(item.branches.front(), 0, at, next) || next(at);
        case Item::Type::choice:
            return std::any_of(item.branches.begin(), item.branches.end(),
                               [&](const Sequence& branch) { return sequence(branch, 0, at, next); });
        }
        return false;
    }

    // A repeated slot takes one argument more on each turn, not one call deeper: a device
    // may send any number of paths.
    bool slot(const Item& item, std::size_t at, const Rest& next) {
        // The sizes on entry mark where to cut back to if this slot fails, so values of earlier
        // slots stay.
        const std::size_t paths = found_.paths.size();
        const std::size_t remotes = found_.remotes.size();
        const std::size_t hashes = found_.hashes.size();
        // With no argument left the loop doesn't run and the slot fails, so a repeated slot needs
        // at least one; a list that may be empty is written "[ <glob>... ]".
        for (std::size_t end = at; end < args_.size();) {
            const auto value = value_of(item, args_[end]);
            if (!value) break;
            // Only these three kinds are reported. Revisions, branches and globs are checked but
            // not recorded, so a full hash given in a revision slot doesn't appear in `hashes`.
            if (item.kind == Kind::path) found_.paths.emplace_back(*value);
            if (item.kind == Kind::remote) found_.remotes.emplace_back(*value);
            if (item.kind == Kind::hash) found_.hashes.emplace_back(*value);
            // Tries the rest after each argument taken, the shortest run first. For "add --
            // :(literal)a :(literal)b", the rest fails after "a" because one argument remains, the
            // next turn adds "b", and the rest then succeeds with both paths recorded.
            if (next(++end)) return true;
            if (!item.repeated) break;
        }
        found_.paths.resize(paths);
        found_.remotes.resize(remotes);
        found_.hashes.resize(hashes);
        return false;
    }

    // The argument without the slot's fixed text, when it is of the slot's kind.
    static std::optional<std::string_view> value_of(const Item& item, std::string_view arg) {
        // The length test comes first so that the prefix and suffix can't share characters of a
        // short argument.
        if (arg.size() < item.text.size() + item.suffix.size() || !arg.starts_with(item.text) ||
            !arg.ends_with(item.suffix))
            return std::nullopt;
        // ":(literal)src/a.c" yields "src/a.c", so reported paths carry no pathspec magic. The
        // view points into the caller's argument.
        arg = arg.substr(item.text.size(), arg.size() - item.text.size() - item.suffix.size());
        if (!fits(item.kind, arg)) return std::nullopt;
        return arg;
    }

    const std::vector<std::string>& args_;
    GitShapeMatch found_;
};

}  // namespace

// None means that no shape covers the arguments, which is also the answer for an empty list, as
// every shape begins with a required word.
std::optional<GitShapeMatch> match_device_git(const std::vector<std::string>& args) {
    Matcher matcher(args);
    for (const auto& shape : shapes())
        if (auto found = matcher.match(shape)) return found;
    return std::nullopt;
}

}  // namespace server::files
