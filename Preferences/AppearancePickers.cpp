/*
 * Draws the mode picker and the window material picker with custom-painted buttons. In both
 * pickers a click runs setSelection() and then emits chosen, while a call to setSelection() from
 * outside moves the mark silently, so an owner can mirror its settings without hearing an echo.
 * Buttons are matched to values by their position in buttons_, which ties the order of creation to
 * the order used in setSelection(). The material thumbnails are miniature windows painted from a
 * theme's colours and repainted when setTheme() hands them another.
 */
#include "Preferences/AppearancePickers.h"

#include "Preferences/FontChoices.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace ControlPainting;

namespace {

// sizeHint() and paintEvent() share these measures; changing one in a single place would let the
// title outgrow the width reserved for it.
constexpr int modeHeight = 24;
constexpr int modePadding = 10;
constexpr int modeGap = 5;
constexpr int symbolSide = 12;

// One choice of the mode picker.
class ModeButton final : public QAbstractButton {
public:
    ModeButton(QString title, QString symbol, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol)) {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setFixedHeight(modeHeight);
    }
    // Padding on both sides, symbol, gap, title and 2 spare pixels: a title 60 pixels wide gives
    // 20 + 12 + 5 + 60 + 2 = 99.
    QSize sizeHint() const override {
        return {modePadding * 2 + symbolSide + modeGap + QFontMetrics(titleFont()).horizontalAdvance(text()) + 2,
                modeHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = ViewEnvironment::ink(*this, InkLevel::primary);
        if (isChecked()) fillRounded(painter, QRectF(rect()), 6, withOpacity(primary, 0.14));
        const QColor ink = ViewEnvironment::ink(*this, isChecked() ? InkLevel::primary : InkLevel::secondary);
        // At the fixed height of 24 the symbol sits at y = 6 and spans x = 10 to 22, so the title
        // starts at 27.
        const QRectF symbol(modePadding, (height() - symbolSide) / 2.0, symbolSide, symbolSide);
        drawSymbol(painter, symbol_, symbol, ink, devicePixelRatioF());
        painter.setFont(titleFont());
        painter.setPen(ink);
        painter.drawText(QRectF(symbol.right() + modeGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

private:
    // The weight follows the checked state, so measuring and drawing agree for the state the
    // button is in.
    QFont titleFont() const { return designFont(font(), 12, isChecked() ? QFont::DemiBold : QFont::Normal); }
    QString symbol_;
};

// One option of the material picker: its thumbnail and title; the ring when chosen.
class MaterialOption final : public QAbstractButton {
public:
    // Takes over a thumbnail created without a parent; from here on the option owns it and deletes
    // it as its child.
    MaterialOption(const QString& title, WindowMaterialThumbnail* thumbnail, QWidget* parent)
        : QAbstractButton(parent), thumbnail_(thumbnail) {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        thumbnail->setParent(this);
        // The thumbnail covers most of the button. Letting the mouse through makes a press on the
        // picture reach the option beneath.
        thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
        thumbnail->move(4, 4);
        // The 8 extra pixels are the margin of 4 on each side. Below the picture, the title starts
        // 6 pixels under it, at thumbnail height + 10, which leaves the line height and 6 pixels
        // more.
        setFixedSize(WindowMaterialThumbnail::size.width() + 8,
                     WindowMaterialThumbnail::size.height() + 8 + 6 + QFontMetrics(font()).height() + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF thumb = thumbnail_->geometry();
        painter.setPen(QPen(QColor(128, 128, 128, 90), 1));
        painter.drawRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (isChecked()) {
            painter.setPen(QPen(InterfaceStyle::shared().accentColor(), 2));
            // The ring lies outside the thumbnail, because a child widget is painted over its
            // parent. Its centre line is 2 pixels out and the pen 2 wide, so it reaches 3 pixels
            // out and fits the margin of 4.
            painter.drawRoundedRect(thumb.adjusted(-2, -2, 2, 2), 11, 11);
        }
        QFont title = font();
        title.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        painter.setFont(title);
        painter.setPen(ViewEnvironment::ink(*this, isChecked() ? InkLevel::primary : InkLevel::secondary));
        painter.drawText(QRectF(0, thumb.bottom() + 6, width(), height() - thumb.bottom() - 6),
                         Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    WindowMaterialThumbnail* thumbnail_;
};

void bars(QPainter& painter, const FontChoices::BarGroup& group, QPointF origin, double gap, const QColor& ink) {
    QColor fill = ink;
    fill.setAlphaF(float(group.opacity));
    double y = origin.y();
    for (double width : group.widths) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(origin.x(), y, width, group.height), group.height / 2, group.height / 2);
        painter.fillPath(bar, fill);
        y += group.height + gap;
    }
}

}  // namespace

AppearanceModePicker::AppearanceModePicker(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // The order must match `order` in setSelection(), which finds the buttons by index.
    const struct {
        QString title;
        QString symbol;
        ThemeAppearance value;
    } choices[] = {
        {tr("Automatic"), QStringLiteral("circle.lefthalf.filled"), ThemeAppearance::system},
        {tr("Light"), QStringLiteral("sun.max"), ThemeAppearance::light},
        {tr("Dark"), QStringLiteral("moon"), ThemeAppearance::dark},
    };
    for (const auto& choice : choices) {
        auto* button = new ModeButton(choice.title, choice.symbol, this);
        // A click on a checkable button toggles it first, so clicking the current mode would leave
        // nothing marked. setSelection() checks it again before the choice is announced.
        connect(button, &QAbstractButton::clicked, this, [this, value = choice.value] {
            setSelection(value);
            emit chosen(value);
        });
        layout->addWidget(button);
        buttons_ << button;
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSelection(selection_);
}

// Emits nothing: setChecked() raises toggled but not clicked, so chosen stays reserved for the
// user's own clicks.
void AppearanceModePicker::setSelection(ThemeAppearance appearance) {
    selection_ = appearance;
    const ThemeAppearance order[] = {ThemeAppearance::system, ThemeAppearance::light, ThemeAppearance::dark};
    for (int i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(order[i] == appearance);
}

// Paints just the track; the buttons are children and appear on top of it.
void AppearanceModePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), 8, withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), 0.07));
}

WindowMaterialThumbnail::WindowMaterialThumbnail(WindowMaterial material, std::optional<TerminalTheme> theme,
                                                 QWidget* parent)
    : QWidget(parent), material_(material), theme_(std::move(theme)) {
    setFixedSize(size);
}

void WindowMaterialThumbnail::setTheme(std::optional<TerminalTheme> theme) {
    theme_ = std::move(theme);
    update();
}

// Paints from back to front: a gradient in place of the desktop, the window's shadow and fill, the
// sidebar's bars, then the content area. The order matters for glass, whose translucent fill has
// to let the gradient show through.
void WindowMaterialThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    QLinearGradient desktop(rect().topLeft(), rect().bottomRight());
    desktop.setColorAt(0, QColor::fromRgbF(0.98f, 0.62f, 0.30f));
    desktop.setColorAt(0.5, QColor::fromRgbF(0.86f, 0.32f, 0.52f));
    desktop.setColorAt(1, QColor::fromRgbF(0.36f, 0.36f, 0.84f));
    painter.fillRect(rect(), desktop);

    // The two colours fall back separately, to black and to white, so a theme that lacks one of
    // them still supplies the other.
    const auto background = theme_ ? theme_->background() : std::nullopt;
    const auto foreground = theme_ ? theme_->foreground() : std::nullopt;
    const QColor back = background ? qColor(*background) : QColor(Qt::black);
    const QColor ink = foreground ? qColor(*foreground) : QColor(Qt::white);
    const bool glass = material_ == WindowMaterial::glass;
    const QRectF window = QRectF(rect()).adjusted(12, 10, -12, -10);
    QPainterPath frame;
    frame.addRoundedRect(window, 7, 7);
    painter.fillPath(frame.translated(0, 2), QColor(0, 0, 0, int(0.3 * 255)));
    painter.fillPath(frame, withOpacity(back, glass ? 0.62 : 1.0));
    // Narrows the clip to the window's rounded frame while its contents are drawn. restore()
    // brings back the thumbnail's clip, so the outline drawn last keeps the half of its stroke
    // that falls outside the frame.
    painter.save();
    painter.setClipPath(frame);
    bars(painter, FontChoices::sidebarBars(), window.topLeft() + QPointF(7, 12), 5, ink);
    // The first 38 pixels are the sidebar; the rest belongs to the terminal.
    const QRectF content = window.adjusted(38, 0, 0, 0);
    if (glass) {
        const QRectF card = content.adjusted(3, 3, -3, -3);
        QPainterPath cardPath;
        cardPath.addRoundedRect(card, 5, 5);
        // The card lies on the window's 0.62 fill, so about 0.38 × 0.06, some 2 percent, of what
        // is behind the window shows through it, against 38 percent in the sidebar.
        painter.fillPath(cardPath, withOpacity(back, 0.94));
        painter.setPen(QPen(withOpacity(ink, 0.14), 0.5));
        painter.drawPath(cardPath);
        bars(painter, FontChoices::contentBars(), card.topLeft() + QPointF(8, 8), 4, ink);
    } else {
        // Solid has no card: a hairline of half a pixel parts sidebar and terminal, and the bars
        // start 8 pixels after it.
        painter.fillRect(QRectF(content.left(), content.top(), 0.5, content.height()), withOpacity(ink, 0.12));
        bars(painter, FontChoices::contentBars(), content.topLeft() + QPointF(8.5, 8), 4, ink);
    }
    painter.restore();
    painter.setPen(QPen(QColor(0, 0, 0, int(0.25 * 255)), 0.5));
    painter.drawPath(frame);
}

WindowMaterialPicker::WindowMaterialPicker(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    // Glass first, solid second: setSelection() relies on these positions.
    for (const auto& [title, material] :
         {std::pair{tr("Glass"), WindowMaterial::glass}, std::pair{tr("Solid"), WindowMaterial::solid}}) {
        auto* thumbnail = new WindowMaterialThumbnail(material, std::nullopt);
        auto* option = new MaterialOption(title, thumbnail, this);
        // As in the mode picker, setSelection() undoes the toggle that a click on the current
        // option causes.
        connect(option, &QAbstractButton::clicked, this, [this, material] {
            setSelection(material);
            emit chosen(material);
        });
        layout->addWidget(option, 0, Qt::AlignTop);
        buttons_ << option;
        thumbnails_ << thumbnail;
    }
    layout->addStretch(1);
    setSelection(selection_);
}

void WindowMaterialPicker::setSelection(WindowMaterial material) {
    selection_ = material;
    buttons_[0]->setChecked(material == WindowMaterial::glass);
    buttons_[1]->setChecked(material == WindowMaterial::solid);
}

// Passing no theme is allowed and shows the thumbnails in their fallback black and white.
void WindowMaterialPicker::setTheme(const std::optional<TerminalTheme>& theme) {
    for (WindowMaterialThumbnail* thumbnail : thumbnails_) thumbnail->setTheme(theme);
}
