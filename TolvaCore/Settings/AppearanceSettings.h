#pragma once

#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/Settings/FontSettings.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaCore/Theme/ThemeFamily.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <expected>
#include <optional>

enum class WindowMaterial { glass, solid };

inline constexpr std::array<WindowMaterial, 2> allWindowMaterials = {WindowMaterial::glass, WindowMaterial::solid};

QString rawValue(WindowMaterial material);
std::optional<WindowMaterial> windowMaterial(QStringView rawValue);

// How the application looks: the terminal theme and the themes of dark and light mode,
// the terminal and code font, and the window material. Stored as one JSON document
// that reads leniently: every bad member takes its fresh value.
struct AppearanceSettings {
    static inline const QString defaultDarkTheme = QStringLiteral("Default Dark");
    static inline const QString defaultLightTheme = QStringLiteral("Default Light");
    static inline const QString defaultFontFamily = QStringLiteral("JetBrains Mono");
    static constexpr double defaultFontSize = 13;
    static constexpr double minimumFontSize = 9;
    static constexpr double maximumFontSize = 24;
    static constexpr double defaultCodeLineSpacing = 1.2;
    static constexpr std::array<double, 6> codeLineSpacingChoices = {1.0, 1.1, 1.2, 1.3, 1.5, 1.7};
    static constexpr double defaultGlassTransparency = 0.4;
    static constexpr double translucentPaneOpacity = 0.9;

    QString theme = defaultDarkTheme;
    ThemeAppearance appearance = ThemeAppearance::dark;
    QString darkTheme = defaultDarkTheme;
    QString lightTheme = defaultLightTheme;
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;
    std::optional<QString> fontStyle;
    std::optional<QString> boldFontStyle;
    bool fontSmoothing = true;
    std::optional<QString> fallbackFontFamily;
    bool ligatures = false;
    QStringList fontFeatures;
    double codeLineSpacing = defaultCodeLineSpacing;
    WindowMaterial windowMaterial = WindowMaterial::glass;
    bool translucentPanes = true;
    double glassTransparency = defaultGlassTransparency;

    bool operator==(const AppearanceSettings&) const = default;

    // The fresh settings.
    AppearanceSettings() = default;
    // The theme fields and the material's transparency; the other fields are set directly.
    struct Choice {
        QString theme = defaultDarkTheme;
        // None derives the value from the theme.
        std::optional<ThemeAppearance> appearance = std::nullopt;
        std::optional<QString> darkTheme = std::nullopt;
        std::optional<QString> lightTheme = std::nullopt;
        // Clamped to 0-1.
        double glassTransparency = defaultGlassTransparency;
    };
    explicit AppearanceSettings(const Choice& choice);

    // Fails only when the text is not JSON or not a JSON object.
    static std::expected<AppearanceSettings, DecodingError> decode(const nlohmann::json& document);
    static std::expected<AppearanceSettings, DecodingError> decode(const QByteArray& text);
    nlohmann::json encoded() const;

    bool isDark(bool systemIsDark) const;
    void syncTheme(bool systemIsDark);
    // The user picked a theme for dark or light mode.
    void setTheme(const QString& name, bool dark, bool systemIsDark);
    static QString defaultThemeName(bool dark);

    // The opacity of the terminal background, none for opaque.
    std::optional<double> backgroundOpacity(const std::optional<TerminalTheme>& theme) const;
    // The theme as the terminal engine is to draw it.
    std::optional<TerminalTheme> terminalTheme(const std::optional<TerminalTheme>& theme) const;
    // The opacity of the tint laid over a glass window.
    static double glassOpacity(double transparency, bool dark);

    FontSettings font() const;
    double resolvedFontSize() const { return fontSize.value_or(defaultFontSize); }
    // A new family clears the styles and features chosen for the old one.
    void setFontFamily(const std::optional<QString>& family);
    void resetFont();
    bool hasCustomFont() const;

    // Whether the name is a built-in theme with a light background; user themes are not.
    static bool isLightTheme(const QString& name);
};

void to_json(nlohmann::json& json, const AppearanceSettings& settings);
