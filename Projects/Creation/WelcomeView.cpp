/*
 * Builds the greeting, the action rows and an empty project list once, in the constructor, then
 * refills the list each time the model reports a change. Clicks and dropped folders go to the
 * ProjectsModel, held by reference, so the view has no project state of its own beyond the rows it
 * shows. New terminals and reopened projects are requested through the event loop, while the add
 * sheet and a drop are handled at once.
 */
#include "Projects/Creation/WelcomeView.h"

#include "Projects/Creation/FolderDrop.h"
#include "Projects/Artwork/ProjectRow.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Creation/SheetParts.h"
#include "TolvaUI/Controls/InkTint.h"
#include "TolvaUI/Controls/KeyHint.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int contentWidth = 360;
constexpr int bottomSpace = 48;
constexpr int iconSize = 64;
constexpr int actionHeight = 36;
constexpr int projectHeight = 44;
constexpr int listedProjects = 5;
constexpr qreal rowRadius = 8;

// Plain text keeps markup characters in the content literal. Callers that need left alignment or a
// single line override the centred, wrapping defaults afterwards.
QLabel* text(const QString& content, double pointSize, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(Style::typePoints(pointSize));
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

}  // namespace

WelcomeRow::WelcomeRow(QWidget* content, int height, bool isFilled, QWidget* parent)
    : HoverTracked<QAbstractButton>(parent), isFilled_(isFilled) {
    setMinimumHeight(height);
    // With a fixed vertical policy the row takes the height its layout asks for, but never less
    // than `height`, and it stretches only sideways.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Style::Spacing::medium, 0, Style::Spacing::medium, 0);
    // Mouse events pass through the content and its children, so presses and hovering reach the
    // button wherever the pointer is in the row.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(content);
}

// Pressed is tested before hovering because both usually hold during a click. An unfilled row at
// rest gives 0, so its background is invisible until the pointer arrives.
double WelcomeRow::fillOpacity() const {
    if (isDown()) return 0.14;
    if (isHovering()) return 0.1;
    return isFilled_ ? 0.055 : 0;
}

void WelcomeRow::paintEvent(QPaintEvent*) {
    const auto theme = ViewEnvironment::windowTheme(*this);
    // Without a window theme the palette's text colour stands in. Either way the fill is the text
    // colour at low alpha, so it contrasts with light and dark backgrounds alike.
    QColor fill = theme ? theme->foreground : palette().color(QPalette::WindowText);
    fill.setAlphaF(fillOpacity());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), rowRadius, rowRadius);
    painter.fillPath(shape, fill);
}

WelcomeView::WelcomeView(ProjectsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    // Equal stretches above and below centre the content. Its bottom margin of 48 counts as part
    // of it, so the visible column sits 24 above the true middle when there is room to spare.
    outer->addStretch(1);
    auto* content = new QWidget(this);
    content->setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, bottomSpace);
    column->setSpacing(0);

    auto* icon = new QLabel(content);
    icon->setFixedSize(iconSize, iconSize);
    icon->setPixmap(QApplication::windowIcon().pixmap(iconSize, iconSize));
    // An icon may hand back a pixmap smaller than the one asked for; scaling makes it fill the
    // fixed square.
    icon->setScaledContents(true);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(Style::Spacing::large);
    column->addWidget(text(QStringLiteral("Welcome to Tolva"), 20, QFont::DemiBold, content));
    column->addSpacing(6);
    QLabel* line =
        text(QStringLiteral("Run coding agents side by side, each in its own terminal."), 13, QFont::Normal, content);
    InkTint::apply(*line, InkLevel::secondary);
    column->addWidget(line);
    column->addSpacing(Style::Spacing::xLarge);

    // The rows differ only in this data. The member pointer lets one loop connect each button to
    // its own handler.
    struct Action {
        QString title;
        QString symbol;
        QStringList keys;
        bool isPrimary;
        void (WelcomeView::*run)();
    };
    const Action actions[] = {
        {QStringLiteral("Add Project…"),
         QStringLiteral("folder.badge.plus"),
         {QStringLiteral("⌘"), QStringLiteral("O")},
         true,
         &WelcomeView::addProject},
        {QStringLiteral("New Terminal"),
         QStringLiteral("terminal"),
         {QStringLiteral("⌘"), QStringLiteral("T")},
         false,
         &WelcomeView::newTerminal},
    };
    auto* actionColumn = new QVBoxLayout;
    actionColumn->setSpacing(Style::Spacing::xxSmall);
    for (const Action& action : actions) {
        // Created without a parent: the layout inside WelcomeRow adopts it, and the button then
        // owns it.
        auto* label = new QWidget;
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(Style::Spacing::medium);
        auto* symbol = new SymbolView(action.symbol, 16, label);
        if (action.isPrimary) symbol->setColor(InterfaceStyle::shared().accentColor());
        row->addWidget(symbol);
        QLabel* title = text(action.title, 13, QFont::Medium, label);
        // Undoes the centring and wrapping set by text(), so the title stays on one line between
        // its symbol and the key hint.
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        title->setWordWrap(false);
        row->addWidget(title, 1);
        row->addSpacing(Style::Spacing::small);
        row->addWidget(new KeyHint(action.keys, label));
        auto* button = new WelcomeRow(label, actionHeight, true, content);
        // The title is drawn by a child label and the button has no text itself, so assistive
        // tools need the name set here.
        button->setAccessibleName(action.title);
        connect(button, &QAbstractButton::clicked, this, action.run);
        actionColumn->addWidget(button);
    }
    column->addLayout(actionColumn);
    column->addSpacing(Style::Spacing::medium);
    QLabel* hint = text(QStringLiteral("Or drop a folder anywhere in this window."), 12, QFont::Normal, content);
    InkTint::apply(*hint, InkLevel::tertiary);
    column->addWidget(hint);

    projectList_ = new QWidget(content);
    projectRows_ = new QVBoxLayout(projectList_);
    // The gap above the list is a margin inside it, so it disappears together with the list when
    // there are no projects.
    projectRows_->setContentsMargins(0, 28, 0, 0);
    projectRows_->setSpacing(Style::Spacing::xxSmall);
    column->addWidget(projectList_);

    // Centred by a row, so that the column's height is reckoned at its own width: at the
    // screen's width its wrapped lines took fewer rows and the actions were pressed together.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(content);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);
    connect(&model_, &ProjectsModel::projectsChanged, this, &WelcomeView::rebuildProjects);
    // The signal only covers later changes, so the first fill is made by hand. It needs
    // projectList_ and projectRows_, which is why it comes last.
    rebuildProjects();
}

void WelcomeView::rebuildProjects() {
    // takeAt() passes ownership to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted here.
    while (QLayoutItem* item = projectRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<Project> projects = model_.projects();
    projectList_->setVisible(!projects.isEmpty());
    if (projects.isEmpty()) return;
    QLabel* header = text(QStringLiteral("Projects"), 12, QFont::DemiBold, projectList_);
    header->setAlignment(Qt::AlignLeft);
    header->setContentsMargins(Style::Spacing::medium, 0, Style::Spacing::medium, Style::Spacing::xSmall);
    InkTint::apply(*header, InkLevel::secondary);
    projectRows_->addWidget(header);
    // mid() stops at the end of a shorter list: seven projects give the first five in the model's
    // order, three give all three.
    for (const Project& project : projects.mid(0, listedProjects)) {
        auto* row =
            new WelcomeRow(new ProjectRow(project, model_.machineName(project)), projectHeight, false, projectList_);
        row->setAccessibleName(project.name);
        // The id is copied into the handler because `project` refers to a list that is gone once
        // the loop ends, while the row lives on.
        connect(row, &QAbstractButton::clicked, this, [this, id = project.id] { openProject(id); });
        projectRows_->addWidget(row);
    }
}

void WelcomeView::addProject() {
    // Nothing is filled in beforehand, unlike the sheet opened from MoveToProjectMenu, which
    // passes a directory, a machine and a session.
    model_.setPresentedSheet(ProjectsSheet::addProject(std::nullopt, std::nullopt, std::nullopt));
}

// The call is queued, so the button's click handling finishes before the model acts. The QPointer
// is empty if the model is destroyed in the meantime.
void WelcomeView::newTerminal() {
    QPointer<ProjectsModel> model(&model_);
    QMetaObject::invokeMethod(
        model,
        [model] {
            if (model) model->newTerminal();
        },
        Qt::QueuedConnection);
}

// Queued like newTerminal(), and here the order matters for lifetime: if opening makes the model
// emit projectsChanged, rebuildProjects() deletes the very row whose click led here. Run directly,
// that would happen while the row was still emitting its signal.
void WelcomeView::openProject(const QUuid& project) {
    QPointer<ProjectsModel> model(&model_);
    QMetaObject::invokeMethod(
        model,
        [model, project] {
            if (model) model->openProject(project);
        },
        Qt::QueuedConnection);
}

void WelcomeView::dragEnterEvent(QDragEnterEvent* event) {
    // Only the presence of URLs is checked while dragging; what they point to is judged on
    // release, in drop(). Qt delivers no drop to a widget that did not accept the drag.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

bool WelcomeView::drop(const QMimeData& data) { return FolderDrop::openFolders(data.urls(), model_); }

void WelcomeView::dropEvent(QDropEvent* event) {
    if (drop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}
