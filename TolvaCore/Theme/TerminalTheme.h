#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A terminal colour theme: colour texts under the colour keys and the ANSI palette.
// Texts stay texts here; they become colours only where they are read.
struct TerminalTheme {
    QString name;
    // Under "background", "foreground", "cursor-color", "cursor-text",
    // "selection-background", "selection-foreground".
    QMap<QString, QString> values;
    // Entries 0-255.
    QMap<int, QString> palette;
    // 0-1; none when the theme does not set it.
    std::optional<double> backgroundOpacity;

    bool operator==(const TerminalTheme&) const = default;

    static inline const QString backgroundKey = QStringLiteral("background");
    static inline const QString foregroundKey = QStringLiteral("foreground");
    static inline const QString cursorColorKey = QStringLiteral("cursor-color");
    static inline const QString cursorTextKey = QStringLiteral("cursor-text");
    static inline const QString selectionBackgroundKey = QStringLiteral("selection-background");
    static inline const QString selectionForegroundKey = QStringLiteral("selection-foreground");

    // The ten themes that ship with the application, in their fixed order.
    static QList<TerminalTheme> builtInThemes();
    // Exact, case-sensitive match.
    static std::optional<TerminalTheme> builtIn(const QString& name);
    // Stored names of themes that were renamed, to their current names.
    static const QHash<QString, QString>& legacyNames();
};
