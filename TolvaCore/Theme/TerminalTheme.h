#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct ThemeColor;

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

    // The six colour keys, in the order texts write them.
    static const QStringList& colorKeys();

    // A theme file's text read under a name; never fails, bad lines are skipped.
    static TerminalTheme fromText(const QString& name, const QString& text);
    // The theme file form: the keys the theme has, its palette, its opacity when set.
    QString fileText() const;
    // What the terminal engine loads: every colour key (empty when missing), the palette
    // and always an opacity.
    QString configText() const;

    std::optional<ThemeColor> color(const QString& key) const;
    std::optional<ThemeColor> background() const;
    std::optional<ThemeColor> foreground() const;
    std::optional<ThemeColor> paletteColor(int index) const;
    void setColor(const ThemeColor& color, const QString& key);
    void setPaletteColor(const ThemeColor& color, int index);
    // Without a readable background a theme counts as dark.
    bool isDark() const;
    bool isTranslucent() const;

    // The ten themes that ship with the application, in their fixed order.
    static QList<TerminalTheme> builtInThemes();
    // Exact, case-sensitive match.
    static std::optional<TerminalTheme> builtIn(const QString& name);
    // Stored names of themes that were renamed, to their current names.
    static const QHash<QString, QString>& legacyNames();
};
