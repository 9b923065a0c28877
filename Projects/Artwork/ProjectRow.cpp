/*
 * Builds a list row from a project's avatar, its name above its path and, for a git project, a
 * branch symbol; it also implements the small widget that paints such symbols. The row is put
 * together once, in its constructor, so a later change to the project doesn't reach it. A symbol
 * is rendered again at each paint, in its fixed colour if it has one.
 */
#include "Projects/Artwork/ProjectRow.h"

#include "Projects/Artwork/ProjectArtworks.h"
#include "Projects/Artwork/ProjectAvatar.h"

#include "Platform/Desktop/SymbolImage.h"
#include "Projects/Creation/SheetParts.h"
#include "TolvaUI/Controls/PathLabel.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int avatarSize = 24;
}

SymbolView::SymbolView(QString symbol, int size, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size) {
    setFixedSize(size, size);
    // Clicks on a symbol go to the widget beneath. The branch mark switches this off again,
    // because a widget that gets no mouse events shows no tooltip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize SymbolView::sizeHint() const { return {size_, size_}; }

void SymbolView::paintEvent(QPaintEvent*) {
    const qreal scale = devicePixelRatioF();
    const QColor color = color_.value_or(ViewEnvironment::ink(*this, InkLevel::secondary));
    // Rendered in device pixels and then tagged with the ratio: size 14 at a ratio of 2 gives a 28
    // by 28 image that still covers 14 by 14.
    QImage image = Platform::SymbolImage::render(symbol_, QSize(size_, size_) * scale, color);
    image.setDevicePixelRatio(scale);
    QPainter(this).drawImage(QPointF(0, 0), image);
}

QString ProjectRow::detail(const Project& project, const std::optional<QString>& machine) {
    if (machine) return *machine + QStringLiteral(": ") + project.path;
    return PathLabel::abbreviated(project.path);
}

ProjectRow::ProjectRow(const Project& project, const std::optional<QString>& machine, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, Style::Spacing::xxSmall, 0, Style::Spacing::xxSmall);
    row->setSpacing(Style::Spacing::medium);
    row->addWidget(new ProjectAvatar(project, avatarSize, ProjectArtworks::shared(), this));

    auto* lines = new QVBoxLayout;
    lines->setSpacing(Style::Spacing::xxSmall);
    auto* name = new QLabel(project.name, this);
    // A name that contains markup is shown as typed.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("name"));
    lines->addWidget(name);
    lines->addWidget(SheetParts::caption(detail(project, machine), this));
    row->addLayout(lines, 1);
    row->addSpacing(Style::Spacing::small);
    if (project.kind == Project::Kind::git) {
        auto* mark = new SymbolView(QStringLiteral("arrow.triangle.branch"), 14, this);
        mark->setToolTip(QStringLiteral("Git Repository"));
        mark->setAccessibleName(QStringLiteral("Git Repository"));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        row->addWidget(mark);
    }
}
