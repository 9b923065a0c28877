/*
 * Builds a centred placeholder: an icon over a title, then an optional explanation and optional
 * buttons, in one column of capped width. The constructor does all the assembly, and Qt's layouts
 * handle later size changes. The button group measures its buttons on each resize and turns its
 * single box layout between row and column. The ready-made variant for an empty search goes
 * through the same constructor.
 */
#include "TolvaUI/Controls/EmptyState.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

namespace {

namespace Metrics = Style::EmptyState;

class SymbolView final : public QWidget {
public:
    SymbolView(QString symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {
        // A bare QWidget has no size hint, so the centred layout cell takes its size from this.
        setFixedSize(Metrics::iconSize, Metrics::iconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ControlPainting::drawSymbol(painter, symbol_, rect(), ViewEnvironment::ink(*this, InkLevel::tertiary),
                                    devicePixelRatioF());
    }

private:
    QString symbol_;
};

}  // namespace

EmptyStateButtons::EmptyStateButtons(QList<QWidget*> buttons, QWidget* parent)
    : QWidget(parent), buttons_(std::move(buttons)), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(Style::Spacing::small);
    // The row must not hold the width open: narrower, the buttons stack.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    // Adding a button also makes this widget its parent. The list keeps plain pointers that later
    // measuring follows, so the buttons must live as long as the group.
    for (QWidget* button : buttons_) layout_->addWidget(button, 0, Qt::AlignCenter);
}

int EmptyStateButtons::rowWidth() const {
    int width = 0;
    for (QWidget* button : buttons_) width += button->sizeHint().width();
    // Three buttons have two gaps; an empty list gives 0 rather than minus one gap.
    return width + Style::Spacing::small * std::max<qsizetype>(0, buttons_.size() - 1);
}

bool EmptyStateButtons::isStacked() const { return layout_->direction() == QBoxLayout::TopToBottom; }

QSize EmptyStateButtons::minimumSizeHint() const {
    int widest = 0;
    for (QWidget* button : buttons_) widest = std::max(widest, button->sizeHint().width());
    // The width asks only for the widest button, so a parent can shrink the group below its row
    // width and trigger stacking. The height follows the layout's current direction.
    return {widest, QWidget::minimumSizeHint().height()};
}

void EmptyStateButtons::resizeEvent(QResizeEvent* event) {
    // The first arrangement that fits: the row, else the column.
    const auto direction = rowWidth() <= event->size().width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The row width comes from size hints alone, so the height change after a turn cannot flip the
    // choice back. With two 80-wide buttons and a gap of 8, 168 keeps the row and 167 stacks.
    if (direction != layout_->direction()) {
        layout_->setDirection(direction);
        layout_->activate();
        updateGeometry();  // a column is taller than a row
    }
    QWidget::resizeEvent(event);
}

EmptyState::EmptyState(const QString& symbol, const QString& title, const std::optional<QString>& description,
                       QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Metrics::padding, Metrics::padding, Metrics::padding, Metrics::padding);
    auto* stack = new QWidget(this);
    stack->setMaximumWidth(Metrics::maximumWidth);
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    // Each optional part adds its own gap before itself, so an absent part leaves no blank space.
    column->setSpacing(0);
    auto* label = new QVBoxLayout;
    label->setSpacing(Metrics::labelSpacing);
    label->addWidget(new SymbolView(symbol, stack), 0, Qt::AlignHCenter);
    auto* titleLabel = new InkLabel(title, InkLevel::secondary, Metrics::titlePointSize, QFont::DemiBold, stack);
    titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->addWidget(titleLabel);
    column->addLayout(label);
    // Only a missing description is skipped; an empty string still gets its gap and label.
    if (description) {
        column->addSpacing(Metrics::descriptionGap);
        auto* text =
            new InkLabel(*description, InkLevel::secondary, Metrics::descriptionPointSize, QFont::Normal, stack);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(text);
    }
    if (!actions.isEmpty()) {
        column->addSpacing(Metrics::actionsGap);
        column->addWidget(new EmptyStateButtons(actions, stack));
    }
    outer->addWidget(stack, 0, Qt::AlignCenter);
}

QString EmptyState::noResultsDescription(const QString& query) { return tr("Nothing matches “%1”.").arg(query); }

EmptyState* EmptyState::noResults(const QString& query, QWidget* parent) {
    return new EmptyState(QStringLiteral("magnifyingglass"), tr("No Results"), noResultsDescription(query), {}, parent);
}
