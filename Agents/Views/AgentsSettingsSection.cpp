/*
 * Builds one row per integration record of the setup and replaces all of them when the setup
 * reports a change. A row is a snapshot: it keeps a copy of its record and is not updated in
 * place. A click on its switch reaches the setup through the event loop, and the rebuild that
 * follows shows the outcome in a new row. Errors come by a signal of their own and open a single
 * window-modal alert; closing it clears the error in the setup.
 */
#include "Agents/Views/AgentsSettingsSection.h"

#include "TolvaUI/ShowInFiles.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Agents/AgentMark.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/DesktopWords.h"
#include "TolvaUI/Settings/SettingsForm.h"
#include "TolvaUI/Settings/SettingsSwitch.h"
#include "TolvaUI/Style.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The row's measures, as the settings design gives them.
constexpr int markSize = 22;
constexpr int mainLineSpacing = 12;
constexpr int lineSpacing = 4;
constexpr int noteSpacing = 8;
constexpr int dotSize = 7;
constexpr int dotGap = 5;
constexpr double calloutPointSize = 12;
constexpr double namePointSize = 13;

const QString sectionHeader = QStringLiteral("Agent Status");
const QString sectionFooter = QStringLiteral(
    "Shows whether each agent is working, waiting for you, or done. Tolva adds hooks to the agent's settings that only "
    "report from Tolva terminals. Turn an agent off to remove them.");

QFont calloutFont() {
    QFont font;
    font.setPointSizeF(Style::typePoints(calloutPointSize));
    return font;
}

// The colour is fixed at construction, so a row in another state gets a new dot rather than a
// repaint.
class StatusDot final : public QWidget {
public:
    StatusDot(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(dotSize, dotSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(rect());
    }

private:
    QColor color_;
};

QLabel* colouredLabel(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(calloutFont());
    QPalette palette = label->palette();
    // WindowText is the role a QLabel draws plain text with; changing a copy of the palette leaves
    // other widgets as they are.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

// MARK: rows

QString IntegrationRow::status(const AgentSetup::Integration& integration) {
    using Kind = AgentSetup::Integration::State::Kind;
    // The switch outranks the state: an agent turned off reads "Off" even when its file can't be
    // read.
    if (!integration.isEnabled) return QStringLiteral("Off");
    switch (integration.state.kind) {
    case Kind::notInstalled:
        // isFound counts only here. Without hooks, an agent that was found reads "Not Connected"
        // and one that wasn't reads "Not Installed".
        return integration.isFound ? QStringLiteral("Not Connected") : QStringLiteral("Not Installed");
    case Kind::installed: return QStringLiteral("Connected");
    case Kind::unreadable: return QStringLiteral("Not Connected");
    }
    // No enumerator gets here. The switch has no default, so a compiler that warns about unhandled
    // enumerators points out a newly added kind.
    return {};
}

// Gives at most one note, the first that applies. An unreadable file hides the note on disabled
// hooks, which in turn hides the one on trust; an agent turned off has none.
std::optional<QString> IntegrationRow::note(const AgentSetup::Integration& integration) {
    using Kind = AgentSetup::Integration::State::Kind;
    if (!integration.isEnabled) return std::nullopt;
    // The two-argument arg() fills both places in one pass, so a "%2" within the path would not be
    // taken for the message's place.
    if (integration.state.kind == Kind::unreadable)
        return QStringLiteral("Can't read %1: %2").arg(integration.path, integration.state.message);
    if (integration.areHooksDisabled)
        return QStringLiteral("Hooks are turned off in this agent's settings, so Tolva can't see what it's doing.");
    if (integration.state.kind == Kind::installed && integration.needsTrust)
        return QStringLiteral(
            "Restart Codex to use the hooks. It asks you to trust them first: choose “Trust all and continue”.");
    return std::nullopt;
}

// The switch's handler keeps a reference to `setup`, which therefore has to outlive the row. The
// record itself is copied.
IntegrationRow::IntegrationRow(const AgentSetup::Integration& integration, AgentSetup& setup,
                               const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), integration_(integration) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(lineSpacing);

    auto* main = new QHBoxLayout;
    main->setSpacing(mainLineSpacing);
    auto* mark = new AgentMark(integration.agent, this);
    mark->setFixedSize(markSize, markSize);
    main->addWidget(mark, 0, Qt::AlignVCenter);
    main->addWidget(new InkLabel(displayName(integration.agent), InkLevel::primary, namePointSize, QFont::Normal, this),
                    0, Qt::AlignVCenter);
    main->addStretch(1);
    auto* status = new QWidget(this);
    auto* statusLine = new QHBoxLayout(status);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(dotGap);
    // The same condition as for the text "Connected", so the dot and that text appear together.
    if (integration.isEnabled && integration.state.kind == AgentSetup::Integration::State::Kind::installed)
        statusLine->addWidget(new StatusDot(AgentPresentation::color(AgentStatus::done, style), status), 0,
                              Qt::AlignVCenter);
    auto* statusLabel =
        new InkLabel(IntegrationRow::status(integration), InkLevel::secondary, calloutPointSize, QFont::Normal, status);
    statusLabel->setWordWrap(false);
    // statusText() finds the label by this name, as noteText() does with "note"; a name has to
    // change in both places.
    statusLabel->setObjectName(QStringLiteral("status"));
    statusLine->addWidget(statusLabel);
    status->setToolTip(plainToolTip(integration.path));
    main->addWidget(status, 0, Qt::AlignVCenter);
    switch_ = new SettingsSwitch(style, this);
    switch_->setCheckable(true);
    // Set before toggled is connected below; otherwise showing an enabled agent would itself send
    // a change to the setup.
    switch_->setChecked(integration.isEnabled);
    switch_->setAccessibleName(displayName(integration.agent));
    main->addWidget(switch_, 0, Qt::AlignVCenter);
    column->addLayout(main);

    // Copied out because `integration` is the caller's and may be gone by the time of a click. The
    // queued call also carries its own copy, as it can run after this row is deleted.
    const AgentKind agent = integration.agent;
    connect(switch_, &QAbstractButton::toggled, this, [&setup, agent](bool on) {
        // The setup rebuilds the rows, this one included, so the call goes out after the click.
        QMetaObject::invokeMethod(&setup, [&setup, agent, on] { setup.setEnabled(on, agent); }, Qt::QueuedConnection);
    });

    if (const auto text = note(integration)) {
        const QColor waiting = AgentPresentation::color(AgentStatus::needsInput, style);
        auto* noteLine = new QHBoxLayout;
        noteLine->setSpacing(noteSpacing);
        auto* icon = new QLabel(this);
        // As high as one line of the note's font, so that the icon, aligned to the top, sits
        // beside the first line of a wrapped note.
        const int iconSize = QFontMetrics(calloutFont()).height();
        icon->setPixmap(QPixmap::fromImage(Platform::SymbolImage::render(
            QStringLiteral("exclamationmark.triangle.fill"), QSize(iconSize, iconSize), waiting)));
        noteLine->addWidget(icon, 0, Qt::AlignTop);
        auto* noteLabel = colouredLabel(*text, waiting, this);
        noteLabel->setObjectName(QStringLiteral("note"));
        noteLabel->setWordWrap(true);
        noteLine->addWidget(noteLabel, 1, Qt::AlignTop);
        // Only the note about an unreadable file comes with a button that leads to that file.
        if (integration.state.kind == AgentSetup::Integration::State::Kind::unreadable) {
            auto* reveal =
                new PanelButton(DesktopWords::showInFiles(), PanelButton::Kind::secondary, false, style, this);
            connect(reveal, &QAbstractButton::clicked, this, [this] { showInFinder(); });
            noteLine->addWidget(reveal, 0, Qt::AlignTop);
        }
        column->addLayout(noteLine);
    }
}

// The constructor adds the status label to every row, so this lookup finds one; the note's label
// is there only when note() gave a text.
QString IntegrationRow::statusText() const { return findChild<QLabel*>(QStringLiteral("status"))->text(); }

std::optional<QString> IntegrationRow::noteText() const {
    const auto* label = findChild<QLabel*>(QStringLiteral("note"));
    return label ? std::optional(label->text()) : std::nullopt;
}

void IntegrationRow::showInFinder() const {
    QString path = integration_.path;
    // The record may hold a shortened path. For "~/.codex/hooks.json", mid(1) leaves
    // "/.codex/hooks.json" to follow the home folder; "~name/x" is not a home path here and stays
    // as it is.
    if (path == u"~" || path.startsWith(u"~/")) path = QDir::homePath() + path.mid(1);
    ShowInFiles::reveal(path);
}

// MARK: the section

AgentsSettingsSection::AgentsSettingsSection(AgentSetup& setup, const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), setup_(setup), style_(style) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare height below the section. It goes in first, and rebuildRows()
    // then inserts at index 0, above it.
    layout->addStretch(1);
    rebuildRows();
    connect(&setup_, &AgentSetup::integrationsChanged, this, &AgentsSettingsSection::rebuildRows);
    connect(&setup_, &AgentSetup::errorChanged, this, &AgentsSettingsSection::showError);
}

// Looks only in the current section. The pointers end with the next rebuild, so they have to be
// fetched again once events have run.
QList<IntegrationRow*> AgentsSettingsSection::rows() const { return section_->findChildren<IntegrationRow*>(); }

void AgentsSettingsSection::rebuildRows() {
    // A section keeps its rows, so a changed record is shown by a new section in its place.
    auto* fresh = new SettingsFormSection(sectionHeader, sectionFooter, style_, this);
    for (const AgentSetup::Integration& integration : setup_.integrations())
        fresh->addRow(new IntegrationRow(integration, setup_, style_, fresh));
    // Rows only ever call the setup through the event loop, so none of them is running now.
    delete section_;
    // A deleted widget leaves its layout by itself, and on the first run there was no section to
    // delete, so index 0 is again the place above the stretch. The cast relies on the constructor
    // having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, fresh);
    section_ = fresh;
}

// Qt also sends this event when the window system restores a minimised window, so one opening of
// the settings can refresh more than once.
void AgentsSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setup_.refreshAll();
}

void AgentsSettingsSection::showError() {
    // With an alert already up, a further error opens no second one and the shown text stays.
    if (!setup_.error() || alert_) return;
    alert_ = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Couldn't Change the Agent's Settings"),
                             setup_.error().value_or(QString()), QMessageBox::Ok, window());
    alert_->setWindowModality(Qt::WindowModal);
    // Runs however the box is closed. The box is still emitting its signal, hence deleteLater();
    // alert_ becomes null before clearError(), so whatever that call sets off finds no alert
    // shown.
    connect(alert_, &QMessageBox::finished, this, [this] {
        alert_->deleteLater();
        alert_ = nullptr;
        setup_.clearError();
    });
    // open() returns at once, without the nested event loop of exec(); the rest happens in the
    // handler above.
    alert_->open();
}
