/*
 * Reads "key = value" text into ConfigValues and resolves the font. load_file() passes a file's
 * content to load_text(), which cuts it into lines and gives each pair to apply(); later lines
 * override or extend earlier ones, so load order matters. Lines that can't be used raise a counter
 * and leave the values alone. finalize() belongs after the last load, because it derives `font`
 * from the family, size and style read until then.
 */
#include "Platform/TermEngine.h"

#include "Platform/TermEngine/Keybinds.h"
#include "vt/palette.h"

#include <QFontDatabase>
#include <QStringList>

#include <charconv>
#include <fstream>
#include <iterator>

namespace te {
namespace {

// The result is a view into the same text. Trimming '\r' lets files with CRLF line ends read like
// others.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<bool> parse_bool(std::string_view value) {
    if (value == "true") return true;
    if (value == "false") return false;
    return std::nullopt;
}

// from_chars() ignores the locale, so the decimal sign is always a point. The end test refuses
// leftovers such as "13pt".
std::optional<double> parse_double(std::string_view value) {
    double out = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return out;
}

std::optional<int> parse_int(std::string_view value) {
    int out = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rrggbb", "#rgb", or the same without '#'.
std::optional<ColorRGB> parse_color(std::string_view value) {
    if (value.starts_with('#')) value.remove_prefix(1);
    if (value.size() != 3 && value.size() != 6) return std::nullopt;
    // Kept as int so that the -1 of hex_digit() can be seen before the digits are narrowed to
    // bytes.
    std::array<int, 6> digits{};
    for (std::size_t i = 0; i < value.size(); ++i)
        if ((digits[i] = hex_digit(value[i])) < 0) return std::nullopt;
    // A short digit is doubled by the factor 17: "#fa0" gives 255, 170, 0. In the long form "28"
    // gives 2 * 16 + 8 = 40.
    auto component = [&](std::size_t i) {
        return static_cast<std::uint8_t>(value.size() == 3 ? digits[i] * 17 : digits[2 * i] * 16 + digits[2 * i + 1]);
    };
    return ColorRGB{component(0), component(1), component(2)};
}

ColorRGB rgb(const vt::Color& color) { return {color.r, color.g, color.b}; }

PaletteTable xterm_palette() {
    PaletteTable table;
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = rgb(vt::Palette::initial(static_cast<std::uint8_t>(i)));
    return table;
}

// The struct's own initialiser leaves the palette black, so the xterm colours are filled in here.
ConfigValues defaults() {
    ConfigValues values;
    values.palette = xterm_palette();
    return values;
}

}  // namespace

Config::Config() : values_(defaults()) {}
Config::~Config() = default;

std::unique_ptr<Config> Config::create() { return std::unique_ptr<Config>(new Config()); }

// Takes the diagnostics count and an already resolved font along, so a clone of a finalised
// configuration needs no second finalize().
std::unique_ptr<Config> Config::clone() const {
    auto copy = create();
    copy->values_ = values_;
    copy->diagnostics_ = diagnostics_;
    return copy;
}

// A file that can't be opened adds one diagnostic and changes no value.
void Config::load_file(const char* path) {
    std::ifstream file(path ? path : "", std::ios::binary);
    if (!file) {
        ++diagnostics_;
        return;
    }
    load_text(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

void Config::load_text(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // Without a newline the rest was the last line, and the empty view ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // '#' starts a comment only at the beginning of a line, so "background = #282c34" keeps
        // its colour.
        if (line.empty() || line.starts_with('#')) continue;
        // Only the first '=' separates, which leaves "1=#ff0000" whole as the value of "palette =
        // 1=#ff0000".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            ++diagnostics_;
            continue;
        }
        std::string_view value = trim(line.substr(equals + 1));
        // One pair of quotes is removed after trimming, so spaces inside them survive. A value of
        // just two quotes becomes empty and resets the key.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        apply(trim(line.substr(0, equals)), value);
    }
}

// One line's key and value. An empty value puts the default back, without a diagnostic.
void Config::apply(std::string_view key, std::string_view value) {
    // Built once and then reused as the source of the defaults for each reset.
    static const ConfigValues initial = defaults();
    ConfigValues& v = values_;
    const bool reset = value.empty();
    bool valid = true;
    auto set_bool = [&](bool& field, bool fallback) {
        if (reset)
            field = fallback;
        else if (auto parsed = parse_bool(value))
            field = *parsed;
        else
            valid = false;
    };
    // These texts are empty by default, so storing an empty value is already the reset.
    auto set_text = [&](std::string& field) { field = value; };
    auto set_color = [&](ColorRGB& field, ColorRGB fallback) {
        if (reset)
            field = fallback;
        else if (auto parsed = parse_color(value))
            field = *parsed;
        else
            valid = false;
    };
    auto set_optional_color = [&](std::optional<ColorRGB>& field) {
        if (reset)
            field.reset();
        else if (auto parsed = parse_color(value))
            field = *parsed;
        else
            valid = false;
    };
    auto set_padding = [&](int& field, int fallback) {
        auto parsed = parse_int(value);
        if (reset)
            field = fallback;
        else if (parsed && *parsed >= 0 && *parsed <= 1000)
            field = *parsed;
        else
            valid = false;
    };
    // Repeated lines add up. An empty value drops the entries so far, so a later file can start
    // its own list.
    auto add_to = [&](std::vector<std::string>& list) {
        if (reset)
            list.clear();
        else
            list.emplace_back(value);
    };

    if (key == "window-padding-x")
        set_padding(v.padding_x, initial.padding_x);
    else if (key == "window-padding-y")
        set_padding(v.padding_y, initial.padding_y);
    else if (key == "window-padding-balance")
        set_bool(v.padding_balance, initial.padding_balance);
    else if (key == "term")
        v.term = reset ? initial.term : std::string(value);
    else if (key == "copy-on-select") {
        // "true" means the selection clipboard alone; "clipboard" adds the standard one.
        if (reset)
            v.copy_on_select = initial.copy_on_select;
        else if (value == "true")
            v.copy_on_select = CopyOnSelect::selection;
        else if (value == "clipboard")
            v.copy_on_select = CopyOnSelect::clipboard;
        else if (value == "false")
            v.copy_on_select = CopyOnSelect::off;
        else
            valid = false;
    } else if (key == "selection-clear-on-copy")
        set_bool(v.selection_clear_on_copy, initial.selection_clear_on_copy);
    else if (key == "keybind") {
        // Bindings are appended in the order read, and duplicates stay in the list.
        if (reset)
            v.keybinds.clear();
        else if (auto bind = parse_keybind(value))
            v.keybinds.push_back(*bind);
        else
            valid = false;
    } else if (key == "font-size") {
        auto parsed = parse_double(value);
        if (reset)
            v.font_size = initial.font_size;
        else if (parsed && *parsed >= 1 && *parsed <= 255)
            v.font_size = *parsed;
        else
            valid = false;
    } else if (key == "font-family")
        add_to(v.font_families);
    else if (key == "font-style")
        set_text(v.font_style);
    else if (key == "font-style-bold")
        set_text(v.font_style_bold);
    else if (key == "font-style-bold-italic")
        set_text(v.font_style_bold_italic);
    else if (key == "font-thicken")
        set_bool(v.font_thicken, initial.font_thicken);
    else if (key == "font-feature")
        add_to(v.font_features);
    else if (key == "background")
        set_color(v.background, initial.background);
    else if (key == "foreground")
        set_color(v.foreground, initial.foreground);
    else if (key == "cursor-color")
        set_optional_color(v.cursor_color);
    else if (key == "cursor-text")
        set_optional_color(v.cursor_text);
    else if (key == "selection-background")
        set_optional_color(v.selection_background);
    else if (key == "selection-foreground")
        set_optional_color(v.selection_foreground);
    else if (key == "palette") {
        // "1=#ff0000" sets entry 1 and leaves the other 255 alone; an empty value restores the
        // whole table. The npos tests matter because npos + 1 wraps to 0 and would parse the
        // entire value as a colour.
        const auto equals = value.find('=');
        const auto index = equals == std::string_view::npos ? std::nullopt : parse_int(trim(value.substr(0, equals)));
        const auto color =
            equals == std::string_view::npos ? std::nullopt : parse_color(trim(value.substr(equals + 1)));
        if (reset)
            v.palette = initial.palette;
        else if (index && *index >= 0 && *index <= 255 && color)
            v.palette[static_cast<std::size_t>(*index)] = *color;
        else
            valid = false;
    } else if (key == "background-opacity") {
        // A number outside the range is clamped, not refused: 1.5 becomes 1 without a diagnostic.
        auto parsed = parse_double(value);
        if (reset)
            v.background_opacity = initial.background_opacity;
        else if (parsed)
            v.background_opacity = std::clamp(*parsed, 0.0, 1.0);
        else
            valid = false;
    } else {
        // An unknown key counts like a bad value, at most one diagnostic a line.
        valid = false;
    }
    if (!valid) ++diagnostics_;
}

// The first installed family named, else the system's monospace font.
void Config::finalize() {
    // The font database needs the Gui application, which init() checks for.
    const QStringList installed = QFontDatabase::families();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const std::string& family : values_.font_families) {
        const QString name = QString::fromStdString(family);
        // Looked up first, because QFont takes an unknown name without complaint and substitutes
        // another family.
        if (installed.contains(name, Qt::CaseInsensitive)) {
            font = QFont(name);
            break;
        }
    }
    // This preference applies only when no family was named; if names were given but none is
    // installed, the system font stays.
    if (values_.font_families.empty() && installed.contains(QStringLiteral("JetBrains Mono")))
        font = QFont(QStringLiteral("JetBrains Mono"));
    // Set after the family is chosen, since assigning a new QFont would discard these settings.
    // Kerning is off so that letter pairs don't shift against the cell grid.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setKerning(false);
    font.setPointSizeF(values_.font_size);
    if (!values_.font_style.empty()) font.setStyleName(QString::fromStdString(values_.font_style));
    // Thickening only raises lighter weights to Medium; a bolder font keeps its own.
    if (values_.font_thicken && font.weight() < QFont::Medium) font.setWeight(QFont::Medium);
    values_.font = font;
}

std::uint32_t Config::diagnostics_count() const { return diagnostics_; }

// The type of `out` selects the overload, so asking for "palette" with a single colour returns
// false. On false `out` is left untouched.
bool Config::get(std::string_view key, ColorRGB& out) const {
    if (key == "background")
        out = values_.background;
    else if (key == "foreground")
        out = values_.foreground;
    else
        return false;
    return true;
}

bool Config::get(std::string_view key, double& out) const {
    if (key != "background-opacity") return false;
    out = values_.background_opacity;
    return true;
}

bool Config::get(std::string_view key, PaletteTable& out) const {
    if (key != "palette") return false;
    out = values_.palette;
    return true;
}

}  // namespace te
