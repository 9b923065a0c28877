/*
 * Lays a magnifier, a clear button and optional accessories over a line edit and reserves text
 * margins for them. User edits pass through sanitize before `edited` goes out, while showText
 * changes the text without that signal. Each change of text or size leads to placeChildren, which
 * works out the positions anew.
 */
#include "Files/SidePanel/PanelTextField.h"

#include "Files/SidePanel/PanelStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/QuietField.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>

using namespace ControlPainting;

namespace {

constexpr int leading = 6;
constexpr int magnifierSide = 10;
constexpr int clearSide = 13;
constexpr int spacing = 2;

class Magnifier final : public QWidget {
public:
    explicit Magnifier(QWidget* parent) : QWidget(parent) {
        setFixedSize(magnifierSide + 2, magnifierSide + 2);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawSymbol(painter, QStringLiteral("magnifyingglass"), rect(), ViewEnvironment::ink(*this, InkLevel::tertiary),
                   devicePixelRatioF());
    }
};

}  // namespace

InspectorTextField::InspectorTextField(const QString& prompt, QWidget* accessories, QWidget* parent)
    : QLineEdit(parent), magnifier_(new Magnifier(this)), clearButton_(new FieldClearButton(clearSide, this)),
      accessories_(accessories) {
    new QuietFieldBackground(*this);
    setFrame(false);
    setFixedHeight(fieldHeight);
    setFont(designFont(font(), 12));
    setPlaceholderText(prompt);
    if (accessories_) {
        // setParent hides a widget, so it has to be shown again.
        accessories_->setParent(this);
        accessories_->show();
    }
    // Hidden explicitly, because placeChildren and showsClearButton read this flag before any text
    // has arrived.
    clearButton_->hide();
    connect(this, &QLineEdit::textChanged, clearButton_, [this](const QString& text) {
        clearButton_->setVisible(!text.isEmpty());
        placeChildren();
    });
    connect(clearButton_, &QAbstractButton::clicked, this, &InspectorTextField::clear);
    // textEdited comes from user edits only, not from setText, so values from the model are not
    // sent back.
    connect(this, &QLineEdit::textEdited, this, &InspectorTextField::sanitize);
    placeChildren();
}

void InspectorTextField::showText(const QString& text) {
    if (this->text() != text) setText(text);
}

bool InspectorTextField::showsClearButton() const { return !clearButton_->isHidden(); }

void InspectorTextField::clear() {
    if (text().isEmpty()) return;
    // setText raises textChanged but not textEdited, so `edited` has to be emitted by hand.
    setText(QString());
    emit edited(QString());
}

void InspectorTextField::sanitize(const QString& typed) {
    const QString kept = InspectorStyle::sanitizedFieldText(typed);
    if (kept != typed) {
        // The caret keeps its place among the characters that stay.
        const int caret = int(InspectorStyle::sanitizedFieldText(typed.left(cursorPosition())).size());
        // setText puts the caret at the end, hence the next call. If a dropped character stood
        // before a caret at 3, the caret returns to 2. sanitize is not entered again, as setText
        // raises no textEdited.
        setText(kept);
        setCursorPosition(caret);
    }
    emit edited(kept);
}

void InspectorTextField::keyPressEvent(QKeyEvent* event) {
    // Escape stops here even when the field is already empty.
    if (event->key() == Qt::Key_Escape) {
        clear();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void InspectorTextField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeChildren();
}

// Works from the right edge inwards. Accessories 60 wide start at width - 62 and leave trailing at
// 64; a visible clear button then starts at width - 77 and the right text margin becomes 79. With
// neither, the margin is 2.
void InspectorTextField::placeChildren() {
    int trailing = spacing;
    if (accessories_) {
        const QSize size = accessories_->sizeHint();
        trailing += size.width();
        accessories_->setGeometry(width() - trailing, (height() - size.height()) / 2, size.width(), size.height());
        trailing += spacing;
    }
    if (!clearButton_->isHidden()) {
        trailing += clearSide;
        clearButton_->move(width() - trailing, (height() - clearSide) / 2);
        trailing += spacing;
    }
    setTextMargins(leading + magnifierSide + 2 + spacing, 0, trailing, 0);
    magnifier_->move(leading, (height() - magnifier_->height()) / 2);
}
