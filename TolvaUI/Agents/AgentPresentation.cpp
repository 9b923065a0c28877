/*
 * Turns an agent's status and activity into the words and colours shown for them. phrase() picks
 * the wording by the kind of detail and passes actions and permission requests on to helpers of
 * their own, while label() and color() go by the status alone. The functions keep no state: text
 * is translated and colours are looked up on each call, so a caller has to ask again after the
 * language, palette or theme changes.
 */
#include "TolvaUI/Agents/AgentPresentation.h"

#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

namespace AgentPresentation {

namespace {

// These are free functions without a QObject's tr(), so the translation context is named here and
// must match the one in the translation files.
QString tr(const char* text) { return QCoreApplication::translate("AgentPresentation", text); }

// Merges several lambdas into one visitor by inheriting their call operators. std::visit then
// needs a match for each alternative, so a new kind of action or detail without a phrase does not
// compile.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

QString actionPhrase(const AgentAction& action) {
    return std::visit(
        Overloaded{
            [](const AgentAction::Command& c) {
                // The agent's own description is preferred and shown as it is; the raw command
                // appears only when there is none.
                return c.description ? *c.description : tr("Running %1").arg(c.command);
            },
            [](const AgentAction::Edit& e) { return tr("Editing %1").arg(e.file); },
            [](const AgentAction::Write& w) { return tr("Writing %1").arg(w.file); },
            [](const AgentAction::Read& r) { return tr("Reading %1").arg(r.file); },
            [](const AgentAction::Search& s) { return tr("Searching for %1").arg(s.pattern); },
            [](const AgentAction::FindFiles& f) { return tr("Finding %1").arg(f.pattern); },
            [](const AgentAction::Fetch& f) { return tr("Fetching %1").arg(f.host); },
            [](const AgentAction::WebSearch& w) { return tr("Searching the web for %1").arg(w.query); },
            [](const AgentAction::Delegate& d) { return d.task; },
            [](const AgentAction::UpdatePlan& u) { return u.current ? *u.current : tr("Updating the plan"); },
            [](const AgentAction::Tool& t) { return tr("Using %1").arg(t.name); },
        },
        action.value);
}

// Names what the permission is for when that is known. An empty command, file or host falls
// through to the last line, so an edit without a file name reads "Needs permission to use" and the
// tool's name instead of ending in nothing.
QString permissionPhrase(const AgentActivityDetail::Permission& permission) {
    const AgentAction::Value& action = permission.action.value;
    if (const auto* command = std::get_if<AgentAction::Command>(&action); command && !command->command.isEmpty())
        return tr("Needs permission to run %1").arg(command->command);
    // A variant holds one alternative at a time, so at most one of the next two lines sets the
    // pointer. Editing and writing share one wording.
    const QString* file = nullptr;
    if (const auto* edit = std::get_if<AgentAction::Edit>(&action)) file = &edit->file;
    if (const auto* write = std::get_if<AgentAction::Write>(&action)) file = &write->file;
    if (file && !file->isEmpty()) return tr("Needs permission to edit %1").arg(*file);
    if (const auto* fetch = std::get_if<AgentAction::Fetch>(&action); fetch && !fetch->host.isEmpty())
        return tr("Needs permission to fetch %1").arg(fetch->host);
    return tr("Needs permission to use %1").arg(permission.tool);
}

}  // namespace

// Messages, errors and delegated tasks come back as they are, even when empty; only a question
// without text gets words of its own.
QString phrase(const AgentActivityDetail& detail) {
    return std::visit(Overloaded{
                          [](const AgentActivityDetail::Action& a) { return actionPhrase(a.action); },
                          [](const AgentActivityDetail::Permission& p) { return permissionPhrase(p); },
                          [](const AgentActivityDetail::Question& q) {
                              return q.text.isEmpty() ? tr("Waiting for your input") : q.text;
                          },
                          [](const AgentActivityDetail::Message& m) { return m.text; },
                          [](const AgentActivityDetail::Error& e) { return e.text; },
                          [](const AgentActivityDetail::Thinking&) { return tr("Thinking…"); },
                          [](const AgentActivityDetail::PlanReady&) { return tr("Plan ready for review"); },
                          [](const AgentActivityDetail::Compacting&) { return tr("Compacting the conversation…"); },
                          [](const AgentActivityDetail::Interrupted&) { return tr("Interrupted"); },
                      },
                      detail.value);
}

QString label(AgentStatus status) {
    switch (status) {
    case AgentStatus::idle: return tr("Idle");
    case AgentStatus::working: return tr("Working");
    case AgentStatus::needsInput: return tr("Waiting for You");
    case AgentStatus::done: {
        // Looked up under its own key, with the English word when untranslated.
        const QString word = tr("agent-status-done");
        // Qt hands back the key itself when it finds no translation, so getting the key means that
        // the English word has to stand in.
        return word == u"agent-status-done" ? QStringLiteral("Done") : word;
    }
    case AgentStatus::failed: return tr("Failed");
    }
    // Reached only by a value outside the listed statuses, which gets an empty label.
    return {};
}

// The palette's text colour with reduced opacity, so it suits both light and dark palettes.
QColor secondaryColor() {
    QColor color = QGuiApplication::palette().color(QPalette::WindowText);
    color.setAlphaF(float(Style::Ink::systemSecondary));
    return color;
}

// Without a theme, the platform's accent and the fixed system colours are used. With one, working
// and done share the running colour, so the badge's arc or checkmark is what tells them apart;
// without one, done is green and working takes the accent.
QColor color(AgentStatus status, const InterfaceStyle& style) {
    const std::optional<ThemeStyle>& theme = style.style();
    switch (status) {
    case AgentStatus::idle: return secondaryColor();
    case AgentStatus::working: return theme ? qColor(theme->running) : InterfaceStyle::platformAccentColor();
    case AgentStatus::needsInput: return theme ? qColor(theme->waiting) : QColor(Style::SystemColor::orange);
    case AgentStatus::done: return theme ? qColor(theme->running) : QColor(Style::SystemColor::green);
    case AgentStatus::failed: return theme ? qColor(theme->failed) : QColor(Style::SystemColor::red);
    }
    return secondaryColor();
}

}  // namespace AgentPresentation
