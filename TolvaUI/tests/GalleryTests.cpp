/*
 * Draws the interface's controls in their various states under three themes and saves each as a
 * picture, plus one sheet per theme. The fixture picks the theme from the test parameter and holds
 * what the controls need, such as the style, a fake clock and fake desktop settings. The test body
 * is a long row of snap() calls, each of which hosts one new control, puts it into a state, ends
 * its animations and stores the image for writeSheet(). No pixels are compared; the assertions
 * cover the folder, the saving and the number of files.
 */
#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Agents/AgentMark.h"
#include "TolvaUI/Chrome/NoticeCard.h"
#include "TolvaUI/Chrome/PaneCard.h"
#include "TolvaUI/Chrome/WindowBackdrop.h"
#include "TolvaUI/Controls/FilledButton.h"
#include "TolvaUI/Controls/KeyHint.h"
#include "TolvaUI/Controls/QuietField.h"
#include "TolvaUI/Controls/QuietLook.h"
#include "TolvaUI/Controls/QuietTransition.h"
#include "TolvaUI/Controls/QuietTabButton.h"
#include "TolvaUI/Settings/SettingsPage.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Controls/QuietCheckbox.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/Settings/SettingsForm.h"
#include "TolvaUI/Settings/SettingsSwitch.h"
#include "Platform/UserDefaults.h"
#include "TolvaUI/Settings/SettingsCandidate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;

// Writes one picture per control and state under each theme, to the folder named by
// TOLVA_GALLERY_DIR (a temporary one when unset), so the looks can be compared by eye.
class Gallery : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override {
        const QString named = qEnvironmentVariable("TOLVA_GALLERY_DIR");
        // Without a named folder the pictures disappear together with the fixture, since
        // QTemporaryDir removes its content.
        root_ = named.isEmpty() ? temporary_.path() : named;
        const QString theme = GetParam();
        // An empty theme name would lead to the root folder itself, so that case gets a folder
        // name of its own.
        folder_ = QDir(root_).filePath(theme.isEmpty() ? QStringLiteral("No Theme") : theme);
        ASSERT_TRUE(QDir().mkpath(folder_));
        style.update(theme);
        // When there is no such theme, window and glass stay empty and the palette keeps its
        // defaults, which is the look without a theme.
        if (const auto terminal = TerminalTheme::builtIn(theme)) {
            window = WindowTheme::make(*terminal, WindowMaterial::solid, std::nullopt, 0);
            glass = WindowTheme::make(*terminal, WindowMaterial::glass, 0.9, 0.3);
            // Set once, from the solid theme, so the glass pictures are also drawn on this
            // background.
            palette.setColor(QPalette::Window, window->background);
        }
        // The fake time moves nowhere else in this fixture, so each indicator is painted at the
        // same moment however long the drawing takes.
        executor.advance(500ms);  // mid-breath
    }

    // The control on the theme's background, with a margin, saved as <name>.png.
    void snap(const QString& name, QWidget* control, const std::function<void(QWidget*)>& state = {}) {
        // The host lives on the stack and becomes the parent of the control through the layout, so
        // the control is deleted when snap() returns. Callers pass a new heap widget each time and
        // must not use it afterwards.
        QWidget host;
        host.setAutoFillBackground(true);
        host.setPalette(palette);
        // Read at the time of the call, which lets the test switch materials by assigning to
        // window between two snaps.
        ViewEnvironment::setWindowTheme(host, window);
        if (window) ViewEnvironment::setInk(host, window->foreground, InkSurface::pane, window->isDark);
        auto* layout = new QHBoxLayout(&host);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(control);
        host.adjustSize();
        // Shown before the state is applied, because focus and layout need a visible window.
        host.show();
        // The pointer may rest anywhere on the off-screen desktop.
        QEvent leave(QEvent::Leave);
        // Has to come before the state callback, or it would undo a hover set there.
        QCoreApplication::sendEvent(control, &leave);
        if (state) state(control);
        // Every easing at its end: the picture shows the state itself.
        for (auto* look : control->findChildren<QuietLook*>()) look->finish();
        for (auto* transition : control->findChildren<QuietTransition*>()) transition->finish();
        QCoreApplication::processEvents();  // layouts settle, then the host fits them
        host.adjustSize();
        // The new host size can move the content again, so this second pass lets it settle before
        // the grab.
        QCoreApplication::processEvents();
        const QImage image = host.grab().toImage();
        const QString path = QDir(folder_).filePath(name + ".png");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        // Stored even when saving failed; the count of files at the end of the test then differs
        // as well.
        shots_.append({name, image});
    }

    // All pictures of the theme on one sheet, each under its name.
    void writeSheet() {
        const int cell = 220, label = 16, columns = 4;
        // Rounds up, so a last row that is not full still gets its space: the 60 pictures of a run
        // give (60 + 3) / 4 = 15 rows of 126 pixels.
        const int rows = int((shots_.size() + columns - 1) / columns);
        QImage sheet(columns * cell, rows * (cell / 2 + label), QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int i = 0; i < shots_.size(); ++i) {
            // Fills the sheet row by row: index 5 is column 1 of row 1, at (220, 126).
            const QPoint origin((i % columns) * cell, (i / columns) * (cell / 2 + label));
            painter.setPen(Qt::black);
            painter.drawText(QRect(origin, QSize(cell, label)), Qt::AlignLeft | Qt::AlignVCenter, shots_[i].first);
            const QImage& shot = shots_[i].second;
            // Fits the picture into 212 by 106 and enlarges small controls too. scaled() counts
            // device pixels while the painter honours the image's pixel ratio, so at a ratio of 2
            // the picture is scaled to fit 424 by 212 and still covers the same area.
            painter.drawImage(
                origin + QPoint(0, label),
                shot.scaled(QSize(cell - 8, cell / 2 - 4) * shot.devicePixelRatio(), Qt::KeepAspectRatio));
        }
        painter.end();
        // Saved beside the theme folder and not in it, so the sheet is never counted among the
        // theme's pictures.
        EXPECT_TRUE(sheet.save(QDir(root_).filePath(QFileInfo(folder_).fileName() + " sheet.png")));
    }

    // The cast is unchecked, so pass only widgets derived from QAbstractButton. setDown() changes
    // the state without a signal, hence the pressed() sent by hand. No release follows, and the
    // button stays down for the picture.
    static void press(QWidget* widget) {
        auto* button = static_cast<QAbstractButton*>(widget);
        button->setDown(true);
        emit button->pressed();
    }

    // Sends the event directly, so the real pointer need not move and the state is in place when
    // the call returns.
    static void hover(QWidget* widget) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(widget, &enter);
    }

    QTemporaryDir temporary_;
    QString root_;
    QString folder_;
    QPalette palette;
    std::optional<WindowTheme> window;
    std::optional<WindowTheme> glass;
    InterfaceStyle style;
    Platform::FakeMainExecutor executor;
    // Built on the executor, so it must stay declared after it: members are created in this order
    // and destroyed in reverse.
    IndicatorClock clock{executor};
    Platform::FakeDesktopSettings desktop;
    QList<std::pair<QString, QImage>> shots_;
};

TEST_P(Gallery, WritesEveryControlAndState) {
    // Makes a new button per call because snap() deletes the one it gets; the other factories
    // below do the same.
    const auto icon = [&] { return new QuietIconButton("gearshape.fill", 22); };
    snap("quiet-icon-rest", icon());
    snap("quiet-icon-hover", icon(), hover);
    // Hover comes first, as a pointer has to be over a button before it can press it.
    snap("quiet-icon-pressed", icon(), [](QWidget* w) {
        hover(w);
        press(w);
    });
    snap("quiet-icon-on", icon(), [](QWidget* w) { static_cast<QuietIconButton*>(w)->setOn(true); });
    snap("quiet-icon-disabled", icon(), [](QWidget* w) { w->setEnabled(false); });

    using Kind = PanelButton::Kind;
    const std::pair<const char*, Kind> kinds[] = {
        {"primary", Kind::primary}, {"secondary", Kind::secondary}, {"destructive", Kind::destructive}};
    for (const auto& [kindName, kind] : kinds) {
        const QString base = QStringLiteral("panel-%1").arg(kindName);
        // The copy "kind = kind" is needed because a structured binding cannot be captured by name
        // in C++17.
        const auto button = [&, kind = kind] { return new PanelButton("Commit Changes", kind, false, style); };
        snap(base + "-rest", button());
        snap(base + "-hover", button(), hover);
        snap(base + "-pressed", button(), press);
        snap(base + "-disabled", button(), [](QWidget* w) { w->setEnabled(false); });
    }

    const std::pair<const char*, CheckboxState> states[] = {
        {"off", CheckboxState::off}, {"on", CheckboxState::on}, {"mixed", CheckboxState::mixed}};
    for (const auto& [stateName, state] : states) {
        const QString base = QStringLiteral("checkbox-%1").arg(stateName);
        snap(base, new QuietCheckbox(state, style));
        snap(base + "-hover", new QuietCheckbox(state, style), hover);
        snap(base + "-disabled", new QuietCheckbox(state, style), [](QWidget* w) { w->setEnabled(false); });
    }

    const auto sized = [](QWidget* w, int side) {
        w->setFixedSize(side, side);
        return w;
    };
    snap("breathing-dot", sized(new BreathingDot(InterfaceStyle::platformAccentColor(), 0, clock, desktop), 10));
    snap("spinning-arc",
         sized(new SpinningArc(window ? window->foreground : QApplication::palette().color(QPalette::WindowText), 2,
                               clock),
               16));
    QList<Subagent> agents;
    for (AgentStatus status : {AgentStatus::working, AgentStatus::failed, AgentStatus::done})
        agents.append({"id", "worker", "task", status});
    snap("subagent-dots", new SubagentDots(agents, clock, desktop, style));
    // Doubles the list to six agents, past the five that still get a dot each, so the next picture
    // shows the grouped form.
    agents.append(agents);
    snap("subagent-dots-grouped", new SubagentDots(agents, clock, desktop, style));
    // The same content at two widths shows how the text and the two buttons adapt.
    const auto empty = [&](int width) {
        auto* state = new EmptyState("folder.fill", "No Projects", "Add a folder on this machine or on a remote one.",
                                     {new PanelButton("Add Project…", PanelButton::Kind::primary, false, style),
                                      new PanelButton("Connect…", PanelButton::Kind::secondary, false, style)});
        state->setFixedWidth(width);
        return state;
    };
    auto* notice = new NoticeCard(
        "Update Available", "Tolva 2.4 is ready. It installs the next time you quit.", "Later", "Update Now", [] {},
        [] {}, style);
    notice->setFixedWidth(300);
    snap("notice-card", notice);
    snap("empty-state-wide", empty(320));
    snap("empty-state-narrow", empty(150));

    const auto row = [](const std::function<void(QHBoxLayout*)>& fill) {
        auto* strip = new QWidget;
        auto* layout = new QHBoxLayout(strip);
        // No margins of its own, as the host already adds 12 pixels on each side.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        fill(layout);
        return strip;
    };
    snap("agent-marks", row([](QHBoxLayout* layout) {
             for (AgentKind kind : allAgentKinds) {
                 auto* mark = new AgentMark(kind);
                 mark->setFixedSize(22, 22);
                 layout->addWidget(mark);
             }
         }));
    snap("agent-avatars", row([&](QHBoxLayout* layout) {
             for (AgentStatus status : {AgentStatus::idle, AgentStatus::working, AgentStatus::needsInput,
                                        AgentStatus::done, AgentStatus::failed})
                 layout->addWidget(new AgentAvatar(AgentKind::claude, status, 32, clock, style));
         }));

    QTemporaryDir settingsDir;
    // Kept in a temporary file, so the forms start without stored values and the choice made below
    // ends with the test.
    Platform::UserDefaults defaults(settingsDir.filePath("defaults.ini"));
    const auto form = [&] {
        auto* form = new SettingsForm(defaults, style);
        SettingsFormSection* window = form->addSection("Window", "Glass lets the desktop show through the sidebar.");
        window->addToggle("Translucent panes", true, {"Panes let the window behind them show."});
        window->addToggle("Keep the Mac awake", false);
        SettingsPicker* picker = window->addPicker("Diff layout");
        picker->addItem("Unified", 0);
        picker->addItem("Side by Side", 1);
        window->addLabeledValue("Version", "2.4.0");
        form->addSection()->addToggle("Copy on select", true);
        form->setFixedSize(520, 380);
        return form;
    };
    snap("settings-form-custom", form());
    // Changes what the next form() shows, while the form before it was drawn with nothing stored.
    // The value is not reset, so the settings pages further down are built with it too.
    defaults.setValue(SettingsFormCandidate::key, SettingsFormCandidate::grouped);
    snap("settings-form-grouped", form());
    const auto toggle = [&](bool on) {
        auto* toggle = new SettingsSwitch(style);
        toggle->setChecked(on);
        return toggle;
    };
    snap("settings-switch-off", toggle(false));
    snap("settings-switch-on", toggle(true));
    snap("settings-switch-off-hover", toggle(false), hover);
    snap("settings-switch-disabled", toggle(true), [](QWidget* w) { w->setEnabled(false); });

    const auto tab = [](bool selected) {
        auto* tab = new QuietTabButton(selected ? "Changes" : "Files");
        tab->setContentsMargins(8, 3, 8, 3);
        tab->setSelected(selected);
        return tab;
    };
    snap("quiet-tab-rest", tab(false));
    snap("quiet-tab-hover", tab(false), hover);
    snap("quiet-tab-pressed", tab(false), [](QWidget* w) {
        hover(w);
        press(w);
    });
    snap("quiet-tab-selected", tab(true));
    const auto field = [] {
        auto* field = new QLineEdit;
        field->setPlaceholderText("Search");
        field->setFixedSize(180, 26);
        field->setTextMargins(6, 0, 6, 0);
        new QuietFieldBackground(*field);
        return field;
    };
    // As the only widget that accepts focus, the field could receive it when the host becomes
    // active, and the picture at rest would then show the focused look.
    snap("quiet-field-rest", field(), [](QWidget* w) { w->setFocusPolicy(Qt::NoFocus); });
    snap("quiet-field-focused", field(), [](QWidget* w) {
        w->setFocus();
        // Focus arrives only once the host window is active, which needs its pending events
        // handled.
        QCoreApplication::processEvents();
    });
    snap("key-hint", new KeyHint({"⇧", "⌘", "K"}));
    const auto filled = [&](bool fullWidth) {
        auto* button = new FilledButton("Get Started", fullWidth, style);
        if (fullWidth) button->setFixedWidth(260);
        return button;
    };
    snap("filled-rest", filled(false));
    snap("filled-pressed", filled(false), press);
    snap("filled-disabled", filled(false), [](QWidget* w) { w->setEnabled(false); });
    snap("filled-full-width", filled(true));

    // The window's chrome, on each material.
    const std::optional<WindowTheme> solid = window;
    for (const auto& [material, chosen] : {std::pair{"solid", solid}, std::pair{"glass", glass}}) {
        // Without a theme both values are empty, so the two rounds then differ in file name alone.
        window = chosen;
        const QString suffix = QStringLiteral("-%1").arg(material);
        auto* page = new SettingsPage("Appearance", form(), defaults, style);
        page->setFixedSize(540, 420);
        snap("settings-page" + suffix, page);
        auto* paneContent = new QLabel("  main.cpp");
        auto* card = new PaneCard(paneContent);
        card->setFixedSize(300, 140);
        snap("pane-card" + suffix, card);
        const auto strip = [](const QString& text, int width, int height) {
            auto* strip = new QLabel(text);
            strip->setFixedSize(width, height);
            strip->setContentsMargins(8, 0, 8, 0);
            return strip;
        };
        auto* bar = strip("Terminal · zsh", 300, 28);
        new WindowBarBackground(*bar);
        snap("bar" + suffix, bar);
        auto* panel = strip("Projects", 160, 120);
        panel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        new WindowPanelBackground(*panel);
        snap("panel" + suffix, panel);
    }
    window = solid;
    // Two snaps under one name would overwrite a file and leave fewer files than shots. In a
    // folder kept between runs, pictures under names no longer used are counted too, so clear it
    // after a rename.
    EXPECT_EQ(QDir(folder_).entryList({"*.png"}).size(), shots_.size());
    writeSheet();
}

// gtest allows only letters, digits and underscores here, so "Default Dark" becomes "DefaultDark"
// and the empty name needs a word. A theme added to the list must contain exactly one space, as
// the code looks for one and removes just that.
INSTANTIATE_TEST_SUITE_P(Themes, Gallery, ::testing::Values("Default Dark", "Gruvbox Light", ""), [](const auto& info) {
    return info.param.isEmpty() ? std::string("NoTheme")
                                : info.param.toStdString().replace(info.param.indexOf(' '), 1, "");
});

}  // namespace
