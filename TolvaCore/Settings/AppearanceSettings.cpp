/*
 * Reads the appearance settings from JSON, writes them back, and works out the theme, opacities
 * and font that follow from them. Decoding parses the text, hands the theme fields and glass
 * transparency to the Choice constructor, which fills gaps, and then sets the other fields one by
 * one. The field theme names the theme in use, while darkTheme and lightTheme keep the pick for
 * each mode; syncTheme and setTheme carry a pick over into theme. The opacity methods work on a
 * theme the caller passes in.
 */
#include "TolvaCore/Settings/AppearanceSettings.h"

#include "TolvaCore/Json/RawWordCoding.h"
#include "TolvaCore/Theme/ThemeColor.h"

#include <algorithm>
#include <cmath>

namespace {

namespace Key {
// These names are the stored format, shared by decode and to_json. After a rename, a value stored
// under the old name is no longer read and its field falls back.
constexpr const char* theme = "theme";
constexpr const char* appearance = "appearance";
constexpr const char* darkTheme = "darkTheme";
constexpr const char* lightTheme = "lightTheme";
constexpr const char* fontFamily = "fontFamily";
constexpr const char* fontSize = "fontSize";
constexpr const char* fontStyle = "fontStyle";
constexpr const char* boldFontStyle = "boldFontStyle";
constexpr const char* fontSmoothing = "fontSmoothing";
constexpr const char* fallbackFontFamily = "fallbackFontFamily";
constexpr const char* ligatures = "ligatures";
constexpr const char* fontFeatures = "fontFeatures";
constexpr const char* codeLineSpacing = "codeLineSpacing";
constexpr const char* windowMaterial = "windowMaterial";
constexpr const char* translucentPanes = "translucentPanes";
constexpr const char* glassTransparency = "glassTransparency";
}  // namespace Key

// Not a number counts as the low end.
double clamped(double value, double low, double high) { return std::isnan(value) ? low : std::clamp(value, low, high); }

// The member's value when it has the JSON type the field needs; a wrong type or null is none.
std::optional<QString> text(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

std::optional<double> number(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

std::optional<bool> boolean(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

// An array whose members are all texts; anything else is unreadable.
std::optional<QStringList> texts(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return std::nullopt;
    QStringList list;
    for (const nlohmann::json& element : *found) {
        if (!element.is_string()) return std::nullopt;
        list.append(QString::fromStdString(element.get<std::string>()));
    }
    return list;
}

// Maps a name through the table of legacy names; a name not in it comes back unchanged.
QString currentName(const QString& stored) { return TerminalTheme::legacyNames().value(stored, stored); }

// None stays none, so that the Choice constructor can still derive the value.
std::optional<QString> currentName(const std::optional<QString>& stored) {
    if (!stored) return std::nullopt;
    return currentName(*stored);
}

// A missing member, a wrong type and a word that read does not know all end as none, which leaves
// the fallback to the caller.
template <class Enum>
std::optional<Enum> enumeration(const nlohmann::json& object, const char* key,
                                std::optional<Enum> (*read)(QStringView)) {
    const auto raw = text(object, key);
    return raw ? read(*raw) : std::nullopt;
}

}  // namespace

QString rawValue(WindowMaterial material) {
    return material == WindowMaterial::glass ? QStringLiteral("glass") : QStringLiteral("solid");
}

std::optional<WindowMaterial> windowMaterial(QStringView rawValue) {
    return RawWordCoding::caseNamed(allWindowMaterials, rawValue);
}

bool AppearanceSettings::isLightTheme(const QString& name) {
    const auto theme = TerminalTheme::builtIn(name);
    if (!theme) return false;
    // A background that cannot be read as a colour also gives false, so the constructor treats
    // such a theme as a dark one.
    const auto background = ThemeColor::fromHex(theme->values.value(TerminalTheme::backgroundKey));
    return background && !background->isDark();
}

// Fills the gaps from the theme: a light built-in theme given alone also becomes lightTheme, sets
// the appearance to light and leaves darkTheme at its default. Values given explicitly win, even
// where they disagree with the theme.
AppearanceSettings::AppearanceSettings(const Choice& choice) : theme(choice.theme) {
    const bool light = isLightTheme(theme);
    appearance = choice.appearance.value_or(light ? ThemeAppearance::light : ThemeAppearance::dark);
    darkTheme = choice.darkTheme.value_or(light ? defaultDarkTheme : theme);
    lightTheme = choice.lightTheme.value_or(light ? theme : defaultLightTheme);
    glassTransparency = clamped(choice.glassTransparency, 0, 1);
}

std::expected<AppearanceSettings, DecodingError> AppearanceSettings::decode(const QByteArray& text) {
    const auto document = JsonCoding::parse(text);
    if (!document) return std::unexpected(document.error());
    return decode(*document);
}

std::expected<AppearanceSettings, DecodingError> AppearanceSettings::decode(const nlohmann::json& document) {
    if (!document.is_object())
        return std::unexpected(DecodingError{QStringLiteral("the settings are not a JSON object")});
    // A missing theme takes the default here, but missing appearance, darkTheme and lightTheme are
    // passed on as none and derived from the theme. The constructor also clamps the transparency.
    AppearanceSettings settings(Choice{
        .theme = currentName(text(document, Key::theme).value_or(defaultDarkTheme)),
        .appearance = enumeration(document, Key::appearance, &themeAppearance),
        .darkTheme = currentName(text(document, Key::darkTheme)),
        .lightTheme = currentName(text(document, Key::lightTheme)),
        .glassTransparency = number(document, Key::glassTransparency).value_or(defaultGlassTransparency),
    });
    settings.fontFamily = text(document, Key::fontFamily);
    // Without a stored size the field stays none and resolvedFontSize supplies the default. A
    // stored 30 becomes 24, and 4 becomes 9.
    if (const auto size = number(document, Key::fontSize))
        settings.fontSize = clamped(*size, minimumFontSize, maximumFontSize);
    settings.fontStyle = text(document, Key::fontStyle);
    settings.boldFontStyle = text(document, Key::boldFontStyle);
    settings.fontSmoothing = boolean(document, Key::fontSmoothing).value_or(true);
    settings.fallbackFontFamily = text(document, Key::fallbackFontFamily);
    settings.ligatures = boolean(document, Key::ligatures).value_or(false);
    // One member that is not a text drops the whole list.
    settings.fontFeatures = texts(document, Key::fontFeatures).value_or(QStringList());
    // Any value from 1 to 2 is kept, not just the listed choices: 1.4 stays 1.4.
    settings.codeLineSpacing = clamped(number(document, Key::codeLineSpacing).value_or(defaultCodeLineSpacing), 1, 2);
    // The leading :: picks the free function; inside this class the bare name means the field.
    settings.windowMaterial =
        enumeration(document, Key::windowMaterial, &::windowMaterial).value_or(WindowMaterial::glass);
    settings.translucentPanes = boolean(document, Key::translucentPanes).value_or(true);
    return settings;
}

nlohmann::json AppearanceSettings::encoded() const {
    nlohmann::json json;
    to_json(json, *this);
    return json;
}

void to_json(nlohmann::json& json, const AppearanceSettings& settings) {
    // Starts from an empty object, so nothing the caller's value held before remains.
    json = nlohmann::json::object();
    json[Key::theme] = settings.theme;
    json[Key::appearance] = rawValue(settings.appearance);
    json[Key::darkTheme] = settings.darkTheme;
    json[Key::lightTheme] = settings.lightTheme;
    JsonCoding::setOptional(json, Key::fontFamily, settings.fontFamily);
    JsonCoding::setOptional(json, Key::fontSize, settings.fontSize);
    JsonCoding::setOptional(json, Key::fontStyle, settings.fontStyle);
    JsonCoding::setOptional(json, Key::boldFontStyle, settings.boldFontStyle);
    json[Key::fontSmoothing] = settings.fontSmoothing;
    JsonCoding::setOptional(json, Key::fallbackFontFamily, settings.fallbackFontFamily);
    json[Key::ligatures] = settings.ligatures;
    // Set before the loop so that an empty list is still written, as [].
    json[Key::fontFeatures] = nlohmann::json::array();
    for (const QString& feature : settings.fontFeatures) json[Key::fontFeatures].push_back(feature);
    json[Key::codeLineSpacing] = settings.codeLineSpacing;
    json[Key::windowMaterial] = rawValue(settings.windowMaterial);
    json[Key::translucentPanes] = settings.translucentPanes;
    json[Key::glassTransparency] = settings.glassTransparency;
}

bool AppearanceSettings::isDark(bool systemIsDark) const {
    switch (appearance) {
    case ThemeAppearance::system: return systemIsDark;
    case ThemeAppearance::light: return false;
    case ThemeAppearance::dark: return true;
    }
    // Reached only for a value outside the enumeration.
    return systemIsDark;
}

// Needed after a change to appearance, darkTheme, lightTheme or the system's mode, as setting
// those fields does not update theme. decode does not call it.
void AppearanceSettings::syncTheme(bool systemIsDark) { theme = isDark(systemIsDark) ? darkTheme : lightTheme; }

// When following the system, a pick for the mode not showing is stored but leaves the visible
// theme alone. With a fixed appearance the pick also switches the mode: choosing a dark theme
// while light is set makes the appearance dark and shows that theme at once.
void AppearanceSettings::setTheme(const QString& name, bool dark, bool systemIsDark) {
    (dark ? darkTheme : lightTheme) = name;
    if (appearance == ThemeAppearance::system) {
        theme = systemIsDark ? darkTheme : lightTheme;
    } else {
        appearance = dark ? ThemeAppearance::dark : ThemeAppearance::light;
        theme = name;
    }
}

QString AppearanceSettings::defaultThemeName(bool dark) { return dark ? defaultDarkTheme : defaultLightTheme; }

// The theme's own opacity goes before the setting. On glass, a theme with 0.8 gives 0.8; one with
// 1 or no opacity gives 0.9 if panes are translucent, else none.
std::optional<double> AppearanceSettings::backgroundOpacity(const std::optional<TerminalTheme>& theme) const {
    if (windowMaterial == WindowMaterial::solid || !theme) return std::nullopt;
    if (theme->backgroundOpacity && *theme->backgroundOpacity < 1) return theme->backgroundOpacity;
    if (translucentPanes) return translucentPaneOpacity;
    return std::nullopt;
}

std::optional<TerminalTheme> AppearanceSettings::terminalTheme(const std::optional<TerminalTheme>& theme) const {
    if (!theme) return std::nullopt;
    const bool ownOpacity = theme->backgroundOpacity && *theme->backgroundOpacity < 1;
    // The background is made transparent in just the cases where backgroundOpacity gives a value.
    // Keep the two conditions in step, or the terminal background could be drawn twice or not at
    // all.
    if (windowMaterial != WindowMaterial::glass || !(ownOpacity || translucentPanes)) return theme;
    // The window's glass shows through; the terminal draws no background of its own.
    TerminalTheme transparent = *theme;
    transparent.backgroundOpacity = 0;
    return transparent;
}

double AppearanceSettings::glassOpacity(double transparency, bool dark) {
    const double t = clamped(transparency, 0, 1);
    // More transparency means a thinner tint: from 0.94 down to 0.60 in dark mode and from 0.88
    // down to 0.50 in light mode. The default 0.4 gives 0.804 and 0.728.
    return dark ? 0.94 - 0.34 * t : 0.88 - 0.38 * t;
}

FontSettings AppearanceSettings::font() const {
    // Filled by position, so the order must follow the fields of FontSettings; swapping two of the
    // optional texts would still compile.
    return {fontFamily, fontSize, fontStyle, boldFontStyle, fontSmoothing, fallbackFontFamily, ligatures, fontFeatures};
}

void AppearanceSettings::setFontFamily(const std::optional<QString>& family) {
    // Choosing the current family again keeps its styles and features.
    if (family == fontFamily) return;
    fontFamily = family;
    fontStyle.reset();
    boldFontStyle.reset();
    fontFeatures.clear();
}

// hasCustomFont relies on this method, so a new font field must be reset here too or a change to
// it goes unnoticed there.
void AppearanceSettings::resetFont() {
    fontFamily.reset();
    fontSize.reset();
    fontStyle.reset();
    boldFontStyle.reset();
    fallbackFontFamily.reset();
    fontSmoothing = true;
    ligatures = false;
    fontFeatures.clear();
    codeLineSpacing = defaultCodeLineSpacing;
}

// Resets the font of a copy and compares whole settings; the other fields are equal by copying, so
// a difference comes from the font. A size set explicitly to 13 counts as custom, because the
// fresh value is none.
bool AppearanceSettings::hasCustomFont() const {
    AppearanceSettings fresh = *this;
    fresh.resetFont();
    return fresh != *this;
}
