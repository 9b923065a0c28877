#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A numbered choice menu an agent draws on its terminal screen, one of its options marked
// by a pointer.
struct TerminalMenu {
    struct Option {
        int number = 0;  // 1 to 99, as drawn
        QString label;   // cut before the first run of two or more spaces
        std::optional<QString> detail;
        QChar delimiter = u'.';  // "." or ")"
        friend bool operator==(const Option&, const Option&) = default;
    };
    // The keys that pick an option, and the screen lines that must still show for them.
    struct Keys {
        QStringList keys;
        QStringList screen;
        friend bool operator==(const Keys&, const Keys&) = default;
    };

    std::optional<QString> title;
    std::vector<Option> options;  // numbered 1, 2, 3 ... without gaps; at least two
    std::optional<int> selected;

    // The menu at the bottom of a screen's text, if it shows one.
    static std::optional<TerminalMenu> parse(const QString& screen);
    Keys keys(const Option& option, std::optional<int> selected) const;

    friend bool operator==(const TerminalMenu&, const TerminalMenu&) = default;
};
