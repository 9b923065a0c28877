#pragma once

#include "TolvaCore/Theme/ThemeColor.h"

#include <QString>

#include <optional>

// Syntax colours of a built-in theme, each six hexadecimal digits without "#".
struct CodeScheme {
    QString keyword;
    QString string;
    QString number;
    QString function;
    QString field;
    QString comment;
    QString attribute;
    QString link;
    QString escape;
    QString tag;
    QString tagAttribute;

    bool operator==(const CodeScheme&) const = default;
};

// The interface colours of a built-in theme. Other themes have none, and views then
// draw their standard look.
struct ThemeStyle {
    ThemeColor accent;
    ThemeColor onAccent;
    ThemeColor running;
    ThemeColor waiting;
    ThemeColor failed;
    ThemeColor onStatus;
    CodeScheme code;

    bool operator==(const ThemeStyle&) const = default;

    // Exact, case-sensitive match against the built-in names.
    static std::optional<ThemeStyle> named(const QString& themeName);
    // The accent where it reads on the theme's background, else the theme's foreground.
    static std::optional<ThemeColor> readableAccent(const QString& themeName);
};
