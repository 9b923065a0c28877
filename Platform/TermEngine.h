#pragma once

// The application's terminal engine: configurations built from configuration text, one app
// object with the runtime's callbacks, and surfaces that each run a command in their own
// pseudo-terminal and draw its screen with QPainter. The terminal state is vt's, as in the
// daemon, so both read program output alike.

#include <QFont>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vt/key_encoder.h"

class QObject;
class QPainter;
class QRegion;

namespace te {

struct ColorRGB {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const ColorRGB&) const = default;
};
using PaletteTable = std::array<ColorRGB, 256>;

enum ColorScheme : int { COLOR_SCHEME_LIGHT = 0, COLOR_SCHEME_DARK = 1 };

// One "keybind" entry: trigger and action.
struct Keybind {
    bool performable = false;  // only taken when the action can run (a copy needs a selection)
    std::uint16_t mods = 0;    // MODS_* bits, sides ignored
    vt::Key key = vt::Key::UNIDENTIFIED;
    char32_t codepoint = 0;  // a key named by its character
    std::string action;
    bool operator==(const Keybind&) const = default;
};

// Where a finished selection is copied: nowhere, the selection clipboard (PRIMARY), or
// that and the standard clipboard.
enum class CopyOnSelect { off, selection, clipboard };

// What a configuration holds, its defaults first.
struct ConfigValues {
    int padding_x = 2, padding_y = 2;
    bool padding_balance = false;
    std::string term = "xterm-256color";
    CopyOnSelect copy_on_select = CopyOnSelect::selection;
    bool selection_clear_on_copy = false;
    std::vector<Keybind> keybinds;
    double font_size = 13;
    std::vector<std::string> font_families;
    std::string font_style, font_style_bold, font_style_bold_italic;
    bool font_thicken = false;
    std::vector<std::string> font_features;  // kept; Qt 6.4 draws no font features
    ColorRGB background{0x28, 0x2c, 0x34}, foreground{0xff, 0xff, 0xff};
    std::optional<ColorRGB> cursor_color, cursor_text, selection_background, selection_foreground;
    PaletteTable palette{};
    double background_opacity = 1;
    QFont font;  // resolved by finalize()
};

// A configuration: "key = value" text loaded from files, then finalised.
class Config {
public:
    static std::unique_ptr<Config> create();
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    void load_file(const char* path);
    // Loads text as load_file() loads a file's.
    void load_text(std::string_view text);
    void finalize();
    std::uint32_t diagnostics_count() const;
    // "background", "foreground" (ColorRGB), "background-opacity" (double), "palette" (table).
    bool get(std::string_view key, ColorRGB& out) const;
    bool get(std::string_view key, double& out) const;
    bool get(std::string_view key, PaletteTable& out) const;

    const ConfigValues& values() const { return values_; }
    std::unique_ptr<Config> clone() const;

private:
    Config();
    void apply(std::string_view key, std::string_view value);

    ConfigValues values_;
    std::uint32_t diagnostics_ = 0;
};

class App;
class Surface;

enum class ActionTag : std::uint8_t {
    CELL_SIZE,
    SET_TITLE,
    PWD,
    MOUSE_SHAPE,
    MOUSE_VISIBILITY,
    MOUSE_OVER_LINK,
    RELOAD_CONFIG,
    CONFIG_CHANGE,
    OPEN_URL,
    SHOW_CHILD_EXITED,
    PROGRESS_REPORT,
    COMMAND_FINISHED,
};

// Pointer shapes, numbered as CSS names them in this order (OSC 22 takes the names).
enum MouseShape : int {
    MOUSE_SHAPE_DEFAULT,
    MOUSE_SHAPE_CONTEXT_MENU,
    MOUSE_SHAPE_HELP,
    MOUSE_SHAPE_POINTER,
    MOUSE_SHAPE_PROGRESS,
    MOUSE_SHAPE_WAIT,
    MOUSE_SHAPE_CELL,
    MOUSE_SHAPE_CROSSHAIR,
    MOUSE_SHAPE_TEXT,
    MOUSE_SHAPE_VERTICAL_TEXT,
    MOUSE_SHAPE_ALIAS,
    MOUSE_SHAPE_COPY,
    MOUSE_SHAPE_MOVE,
    MOUSE_SHAPE_NO_DROP,
    MOUSE_SHAPE_NOT_ALLOWED,
    MOUSE_SHAPE_GRAB,
    MOUSE_SHAPE_GRABBING,
    MOUSE_SHAPE_ALL_SCROLL,
    MOUSE_SHAPE_COL_RESIZE,
    MOUSE_SHAPE_ROW_RESIZE,
    MOUSE_SHAPE_N_RESIZE,
    MOUSE_SHAPE_E_RESIZE,
    MOUSE_SHAPE_S_RESIZE,
    MOUSE_SHAPE_W_RESIZE,
    MOUSE_SHAPE_NE_RESIZE,
    MOUSE_SHAPE_NW_RESIZE,
    MOUSE_SHAPE_SE_RESIZE,
    MOUSE_SHAPE_SW_RESIZE,
    MOUSE_SHAPE_EW_RESIZE,
    MOUSE_SHAPE_NS_RESIZE,
    MOUSE_SHAPE_NESW_RESIZE,
    MOUSE_SHAPE_NWSE_RESIZE,
    MOUSE_SHAPE_ZOOM_IN,
    MOUSE_SHAPE_ZOOM_OUT,
};

enum MouseVisibility : int { MOUSE_VISIBLE = 0, MOUSE_HIDDEN = 1 };
enum ProgressState : int { PROGRESS_REMOVE, PROGRESS_SET, PROGRESS_ERROR, PROGRESS_INDETERMINATE, PROGRESS_PAUSE };

// An action and its payload; only the member of its tag is meaningful. Texts are valid
// for the duration of the callback.
struct Action {
    ActionTag tag = ActionTag::CELL_SIZE;
    struct {
        std::uint32_t width = 0, height = 0;
    } cell_size;
    const char* title = nullptr;  // SET_TITLE
    const char* pwd = nullptr;    // PWD
    MouseShape mouse_shape = MOUSE_SHAPE_DEFAULT;
    MouseVisibility mouse_visibility = MOUSE_VISIBLE;
    struct {
        const char* url = nullptr;
        std::size_t len = 0;
    } mouse_over_link;
    bool reload_soft = false;
    const Config* config = nullptr;  // CONFIG_CHANGE
    struct {
        int kind = 0;
        const char* url = nullptr;
        std::size_t len = 0;
    } open_url;
    struct {
        std::uint32_t exit_code = 0;
    } child_exited;
    struct {
        ProgressState state = PROGRESS_REMOVE;
        std::int8_t progress = -1;
    } progress_report;
    struct {
        std::int16_t exit_code = -1;
    } command_finished;
};

enum class TargetTag : std::uint8_t { APP = 0, SURFACE = 1 };
struct Target {
    TargetTag tag = TargetTag::APP;
    Surface* surface = nullptr;
};

enum ClipboardKind : int { CLIPBOARD_STANDARD = 0, CLIPBOARD_SELECTION = 1 };
enum ClipboardRequestKind : int { CLIPBOARD_REQUEST_PASTE = 0, CLIPBOARD_REQUEST_OSC_52_READ = 1 };

struct ClipboardContent {
    const char* mime = nullptr;
    const char* data = nullptr;
    std::size_t len = 0;
};
// What a confirmation shows, and what completes a read.
struct ClipboardRequest {
    const ClipboardContent* contents = nullptr;
    std::size_t contents_len = 0;
    const char* const* types = nullptr;
    std::size_t types_len = 0;
};

using WakeupCallback = void (*)(void* userdata);
using ActionCallback = bool (*)(App* app, Target target, const Action& action);
// 0: an answer follows through Surface::complete_clipboard_request; 1: nothing to give; 2: unsupported.
using ReadClipboardCallback = int (*)(void* surface_userdata, ClipboardKind kind, void* state,
                                      const char* const* mime_types, std::size_t count, bool report_types);
using ConfirmReadClipboardCallback = void (*)(void* surface_userdata, const ClipboardRequest* request, void* state,
                                              ClipboardRequestKind kind);
using WriteClipboardCallback = void (*)(void* surface_userdata, ClipboardKind kind, const ClipboardContent* contents,
                                        std::size_t count, bool confirm);
using CloseSurfaceCallback = void (*)(void* surface_userdata);

struct RuntimeConfig {
    void* userdata = nullptr;
    bool supports_selection_clipboard = false;
    WakeupCallback wakeup_cb = nullptr;
    ActionCallback action_cb = nullptr;
    ReadClipboardCallback read_clipboard_cb = nullptr;
    ConfirmReadClipboardCallback confirm_read_clipboard_cb = nullptr;
    WriteClipboardCallback write_clipboard_cb = nullptr;
    CloseSurfaceCallback close_surface_cb = nullptr;
};

// A range of a text found in a row: offsets and length in UTF-16 units.
struct LinkMatch {
    int start = 0, length = 0;
    QString url;
};
using LinkMatcher = std::function<std::vector<LinkMatch>(const QString& row)>;

// Once per process, before the first app.
int init(int argc, char** argv);

class App {
public:
    static std::unique_ptr<App> create(const RuntimeConfig& runtime, const Config& config);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // On the main thread after a wake-up: repaints each surface whose screen changed.
    void tick();
    void set_focus(bool focused);
    void keyboard_changed();
    // The app takes a copy; live surfaces follow it, and CONFIG_CHANGE reports it.
    void update_config(const Config& config);
    void set_color_scheme(ColorScheme scheme);
    // The links found in plain text, besides the programs' own (OSC 8).
    void setLinkMatcher(LinkMatcher matcher);

    struct Private;

private:
    friend class Surface;
    App();
    std::unique_ptr<Private> d_;
};

enum PlatformTag : int { PLATFORM_INVALID = 0, PLATFORM_QT = 1 };
enum SurfaceContext : int { SURFACE_CONTEXT_WINDOW = 0 };

struct EnvVar {
    const char* key = nullptr;
    const char* value = nullptr;
};

struct SurfaceConfig {
    PlatformTag platform_tag = PLATFORM_INVALID;
    QObject* platform_view = nullptr;  // its invokable updateRegion(QRegion, bool now) is asked to repaint what changed
    void* userdata = nullptr;
    double scale_factor = 1;
    float font_size = 0;                      // 0: the configuration's
    const char* working_directory = nullptr;  // null: the home folder
    const char* command = nullptr;            // null: the user's login shell
    const EnvVar* env_vars = nullptr;
    std::size_t env_var_count = 0;
    const char* initial_input = nullptr;
    bool wait_after_command = false;
    SurfaceContext context = SURFACE_CONTEXT_WINDOW;
};
SurfaceConfig surface_config_new();

// Modifier bits, with the right-hand sides apart.
enum : std::uint16_t {
    MODS_NONE = 0,
    MODS_SHIFT = 1 << 0,
    MODS_CTRL = 1 << 1,
    MODS_ALT = 1 << 2,
    MODS_SUPER = 1 << 3,
    MODS_CAPS = 1 << 4,
    MODS_NUM = 1 << 5,
    MODS_SHIFT_RIGHT = 1 << 6,
    MODS_CTRL_RIGHT = 1 << 7,
    MODS_ALT_RIGHT = 1 << 8,
    MODS_SUPER_RIGHT = 1 << 9,
};
using Mods = std::uint16_t;

enum KeyAction : int { KEY_RELEASE = 0, KEY_PRESS = 1, KEY_REPEAT = 2 };

struct KeyInput {
    KeyAction action = KEY_PRESS;
    Mods mods = 0;
    Mods consumed_mods = 0;
    vt::Key keycode = vt::Key::UNIDENTIFIED;
    const char* text = nullptr;  // UTF-8, null for none
    char32_t unshifted_codepoint = 0;
    bool composing = false;
};

enum MouseState : int { MOUSE_RELEASE = 0, MOUSE_PRESS = 1 };
enum MouseButton : int {
    MOUSE_UNKNOWN = 0,
    MOUSE_LEFT = 1,
    MOUSE_RIGHT = 2,
    MOUSE_MIDDLE = 3,
    MOUSE_FOUR,
    MOUSE_FIVE,
    MOUSE_SIX,
    MOUSE_SEVEN,
    MOUSE_EIGHT,
    MOUSE_NINE,
    MOUSE_TEN,
    MOUSE_ELEVEN,
};
// Bit 0: precise deltas (a trackpad); bits 1 to 3: the momentum phase.
using ScrollMods = int;

struct Text {
    double tl_px_x = 0, tl_px_y = 0;
    std::uint32_t offset_start = 0, offset_len = 0;
    const char* text = nullptr;
    std::size_t text_len = 0;
};

class Surface {
public:
    // None when the pseudo-terminal or the child cannot be started.
    static std::unique_ptr<Surface> create(App& app, const SurfaceConfig& config);
    // Closes the pseudo-terminal and leaves the child to a reaper; no callback follows.
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    void* userdata() const;

    void set_size(std::uint32_t width_px, std::uint32_t height_px);
    void set_content_scale(double x, double y);
    void set_occlusion(bool visible);
    void set_focus(bool focused);
    void set_color_scheme(ColorScheme scheme);
    void update_config(const Config& config);

    // Whether the program took the button (mouse reporting).
    bool mouse_button(MouseState state, MouseButton button, Mods mods);
    void mouse_pos(double x, double y, Mods mods);
    void mouse_scroll(double dx, double dy, ScrollMods mods);
    void mouse_pressure(std::uint32_t, double) {}

    // Whether the key was used (sent to the program or ran a binding).
    bool key(const KeyInput& key);
    bool key_is_binding(const KeyInput& key) const;
    void preedit(const char* utf8, std::size_t len);
    // A paste of the text: bracketed while the program asks for it, never confirmed.
    void text(const char* utf8, std::size_t len);
    bool binding_action(const char* name, std::size_t len);
    bool read_selection(Text* out) const;
    void free_text(Text* text) const;
    void ime_point(double* x, double* y, double* width, double* height) const;

    // Answers a read the runtime was asked for (read clipboard, then confirm).
    void complete_clipboard_request(const ClipboardRequest& response, void* state, bool confirmed);
    void abandon_clipboard_request(void* state);

    // The foreground process group of the pseudo-terminal, 0 when it cannot be read.
    std::int32_t foreground_pid() const;
    // Whether a program other than the shell runs in the foreground.
    bool needs_confirm_quit() const;

    // For the Qt view: paints the screen, and the screen's text for tests.
    void draw(QPainter& painter, const QRegion& region);
    // Whether draw() covers its region in opaque colours, hiding whatever lies behind the view.
    bool opaque() const;
    QString screenText() const;

    struct Private;

private:
    friend class App;
    Surface();
    std::unique_ptr<Private> d_;
};

}  // namespace te
