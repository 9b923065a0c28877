/*
 * Keeps what all surfaces share, namely the runtime callbacks, the configuration and the link
 * matcher, and passes changes on to each surface in its list.
 */
#include "Platform/TermEngine.h"

#include "Platform/TermEngine/SurfacePrivate.h"

#include <QGuiApplication>
#include <QMetaObject>

namespace te {

// The cast gives null without an application object and for a plain QCoreApplication, so both
// return 1.
int init(int, char**) {
    // Fonts and drawing need the Gui application.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? 0 : 1;
}

App::App() : d_(std::make_unique<Private>()) {}
App::~App() = default;

std::unique_ptr<App> App::create(const RuntimeConfig& runtime, const Config& config) {
    // std::make_unique can't reach the private constructor.
    std::unique_ptr<App> app(new App());
    app->d_->runtime = runtime;
    app->d_->config = config.clone();
    app->d_->owner = app.get();
    return app;
}

void App::tick() {
    for (Surface* surface : d_->surfaces) surface->d_->present();
}

void App::set_focus(bool focused) { d_->focused = focused; }

void App::keyboard_changed() {}

void App::update_config(const Config& config) {
    // The copy is replaced first, then the surfaces follow, and the callback comes last with a
    // pointer to the app's own copy.
    d_->config = config.clone();
    for (Surface* surface : d_->surfaces) surface->update_config(*d_->config);
    if (d_->runtime.action_cb) {
        Action action;
        action.tag = ActionTag::CONFIG_CHANGE;
        action.config = d_->config.get();
        d_->runtime.action_cb(this, Target{TargetTag::APP, nullptr}, action);
    }
}

void App::set_color_scheme(ColorScheme scheme) {
    d_->scheme = scheme;
    for (Surface* surface : d_->surfaces) surface->set_color_scheme(scheme);
}

void App::setLinkMatcher(LinkMatcher matcher) { d_->matcher = std::move(matcher); }

}  // namespace te
