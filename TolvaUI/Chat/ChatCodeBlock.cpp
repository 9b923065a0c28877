/*
 * Shows a piece of chat code plain at once and colours it when a highlighter answers. Changes of
 * text, visibility or colours lead to highlight(), which compares a key of text, language and
 * colours with that of the last run, then takes spans from the shared cache or asks the window's
 * highlighter. A run counter ties an asynchronous answer to the run that asked for it, so a late
 * answer is dropped. Results pass through show() to the text widget, which builds long code as a
 * short head first and as a whole from a self-contained recipe. Runs start only while the block is
 * visible, and hiding it forgets the current one.
 */
#include "TolvaUI/Chat/ChatCodeBlock.h"

#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Theme/ThemeFamily.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

namespace CodeStyle = ChatStyle::CodeBlock;

namespace {

QFont monoFont(double size, QFont::Weight weight) { return MonoFont::font(Style::typePoints(size), weight); }

// How a code text is built: its code, font, plain colour and the padding around it.
struct CodeRecipe {
    AttributedCode code;
    QFont font;
    QColor plain;
    // Chooses the right margin, because without a header the copy button floats over the code's
    // corner.
    bool hasHeader;
};

// Walks the runs once from front to back, so they must be sorted by start; the gaps and the tail
// go in plain. For a text of 10 units with one run at 4 of length 3, it inserts 0 to 4 plain, 4 to
// 7 coloured and 7 to 10 plain. It reads nothing but the recipe, which lets it run away from the
// widget.
void buildCode(QTextDocument& document, const CodeRecipe& recipe) {
    document.setDefaultFont(recipe.font);
    QTextFrameFormat margins = document.rootFrame()->frameFormat();
    // setMargin() overwrites all four sides, so it has to come before the single sides.
    margins.setMargin(0);
    margins.setLeftMargin(CodeStyle::codeLeading);
    margins.setRightMargin(recipe.hasHeader ? CodeStyle::codeTrailingWithHeader : CodeStyle::codeTrailingBare);
    margins.setTopMargin(CodeStyle::codeVertical);
    margins.setBottomMargin(CodeStyle::codeVertical);
    document.rootFrame()->setFrameFormat(margins);
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setLineHeight(CodeStyle::lineSpacing, QTextBlockFormat::LineDistanceHeight);
    // Set while the document is still one empty block: the blocks that insertText() opens at line
    // breaks inherit this format, and with it the line spacing.
    cursor.setBlockFormat(block);
    QTextCharFormat plain;
    plain.setForeground(recipe.plain);
    const QString& text = recipe.code.text;
    qsizetype at = 0;
    auto insert = [&](qsizetype end, const QTextCharFormat& format) {
        // Runs may reach past the text, since the head of a long code is cut without cutting its
        // runs. With 100 units left, a run from 90 to 120 colours 90 to 100, and later runs insert
        // nothing.
        end = std::min(end, text.size());
        if (end > at) cursor.insertText(text.sliced(at, end - at), format);
        at = std::max(at, end);
    };
    for (const auto& run : recipe.code.runs) {
        insert(run.start, plain);
        QTextCharFormat colored = plain;
        // Only the foreground is taken from the run; the rest stays as in the plain format.
        colored.setForeground(run.format.foreground());
        insert(run.start + run.length, colored);
    }
    insert(text.size(), plain);
}

}  // namespace

// The code as one selectable text, plain or with its coloured runs: every line at its natural
// width, so the box grows to the code's height and code wider than the box scrolls sideways.
// A long code shows its first lines at once and the whole once it is built elsewhere.
class ChatCodeText final : public ChatRichText {
public:
    ChatCodeText(bool hasHeader, QWidget* parent)
        : ChatRichText(Wrapping::scrollsSideways, parent, Links::none, Layout::linesInSight), hasHeader_(hasHeader) {}

    void setCode(AttributedCode code) {
        code_ = std::move(code);
        refresh();
    }

protected:
    // A long code is cut at the last line break at or before headLength, so that the head ends
    // with a whole line. Were headLength 100, with breaks at 40 and 95, 95 units would stay; with
    // no break up to there, the first 100 would.
    void build(QTextDocument& document) const override {
        CodeRecipe recipe = recipeNow();
        if (isLong()) {
            const qsizetype lineEnd = code_.text.lastIndexOf(u'\n', CodeStyle::headLength);
            recipe.code.text.truncate(lineEnd < 0 ? CodeStyle::headLength : lineEnd);
        }
        buildCode(document, recipe);
    }
    // None means that build() already makes the whole text. Otherwise the recipe is put together
    // here, where the widget's palette can be read, and the returned function keeps its own copy,
    // so later changes to this widget do not reach it.
    std::optional<Recipe> recipeElsewhere() const override {
        if (!isLong()) return std::nullopt;
        return [recipe = recipeNow()](QTextDocument& document) { buildCode(document, recipe); };
    }

private:
    bool isLong() const { return code_.text.size() > CodeStyle::longestBuildInPlace; }
    // Reads the palette on each call, which is why setting the same code again is enough to take
    // up new colours.
    CodeRecipe recipeNow() const {
        return {code_, monoFont(CodeStyle::codeSize, QFont::Normal), ChatPalette::of(*this).text, hasHeader_};
    }

    bool hasHeader_;
    AttributedCode code_;
};

// The borderless copy button: the symbol, and in the header its word.
class ChatCopyButton final : public QAbstractButton {
public:
    ChatCopyButton(bool showsLabel, QWidget* parent) : QAbstractButton(parent), showsLabel_(showsLabel) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Copy"));
        setCopied(false);
    }
    // The word has a different width in each state, so the layout is told as well as the painter.
    void setCopied(bool copied) {
        copied_ = copied;
        setAccessibleName(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
        updateGeometry();
        update();
    }
    // With a symbol of 14, padding of 4, spacing of 3 and a word 30 wide, the width is 14 + 8 + 3
    // + 30 = 55. The minimum applies when the sum is smaller, and it is also the height.
    QSize sizeHint() const override {
        const int symbol = symbolSide();
        int width = symbol + 2 * CodeStyle::copyPadding;
        if (showsLabel_) width += CodeStyle::copySpacing + QFontMetrics(labelFont()).horizontalAdvance(word());
        return {std::max(width, CodeStyle::copyMinimum), CodeStyle::copyMinimum};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const ChatPalette palette = ChatPalette::of(*this);
        const QColor color = copied_ ? palette.text : palette.secondary;
        const int symbol = symbolSide();
        // The same sum as in sizeHint() but without the padding, so symbol and word are centred as
        // one group: 47 of content in a width of 60 starts at x = 6.
        const int contentWidth =
            symbol + (showsLabel_ ? CodeStyle::copySpacing + QFontMetrics(labelFont()).horizontalAdvance(word()) : 0);
        int x = (width() - contentWidth) / 2;
        const qreal ratio = devicePixelRatioF();
        // Rendered in device pixels and then marked with the ratio: at a ratio of 2, a 14 point
        // symbol is 28 pixels wide and still covers 14 points, sharp on dense screens.
        QImage image = ChatItemKit::symbolImage(copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                                                QSize(symbol, symbol) * ratio, color);
        image.setDevicePixelRatio(ratio);
        painter.drawImage(QPoint(x, (height() - symbol) / 2), image);
        if (!showsLabel_) return;
        x += symbol + CodeStyle::copySpacing;
        painter.setFont(labelFont());
        painter.setPen(color);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, word());
    }

private:
    QString word() const { return copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy"); }
    static QFont labelFont() {
        QFont font = QApplication::font();
        font.setPointSizeF(Style::typePoints(CodeStyle::copyTextSize));
        return font;
    }
    // The side follows the label font's height, so that symbol and word grow together.
    static int symbolSide() { return QFontMetrics(labelFont()).height(); }

    bool showsLabel_;
    bool copied_ = false;
};

// shown_ copies text_, which is declared before it and therefore already filled. applyColors()
// comes last because it hands shown_ to code_ and recolours the label, so both must be built by
// then.
ChatCodeBlock::ChatCodeBlock(QString text, std::optional<QString> language, QWidget* parent,
                             Platform::MainExecutor& executor)
    : QWidget(parent), executor_(executor), text_(std::move(text)), language_(std::move(language)), shown_{text_, {}} {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto label = displayLanguage(language_);
    if (label) {
        header_ = new QWidget(this);
        header_->setFixedHeight(CodeStyle::headerHeight);
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(CodeStyle::headerLeading, 0, CodeStyle::headerTrailing, 0);
        row->setSpacing(CodeStyle::headerSpacing);
        languageLabel_ = new QLabel(*label, header_);
        languageLabel_->setFont(monoFont(CodeStyle::labelSize, QFont::Medium));
        row->addWidget(languageLabel_);
        row->addStretch(1);
        copy_ = new ChatCopyButton(true, header_);
        row->addWidget(copy_);
        column->addWidget(header_);
    }
    code_ = new ChatCodeText(header_ != nullptr, this);
    column->addWidget(code_);
    // Without a header the button stays outside the layout, and resizeEvent() places it.
    if (!label) copy_ = new ChatCopyButton(false, this);
    connect(copy_, &QAbstractButton::clicked, this, &ChatCodeBlock::copyCode);
    // The height is fixed to the size hint, so a change of the code must be followed by
    // updateGeometry().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyColors();
}

// "swift title=x" gives "swift". A tag of nothing but spaces counts as no language, so the block
// then has no header and is not highlighted.
std::optional<QString> ChatCodeBlock::displayLanguage(const std::optional<QString>& language) {
    if (!language) return std::nullopt;
    const QStringList words = language->split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return std::nullopt;
    return words.front();
}

// Without colours from the environment, the built-in theme is picked by family and darkness. With
// no window theme either, the application's window colour decides: lightness runs from 0 to 255,
// and below 128 counts as dark.
CodeColors ChatCodeBlock::codeColors() const {
    if (const auto colors = ChatCodeEnvironment::colors(*this)) return *colors;
    const auto theme = ViewEnvironment::windowTheme(*this);
    const bool dark = theme ? theme->isDark : QApplication::palette().color(QPalette::Window).lightness() < 128;
    const QString name = themeName(ViewEnvironment::themeFamily(*this), dark);
    return CodeColors::make(name, TerminalTheme::builtIn(name));
}

// Coloured code stays on screen, though its text is older, until the new run answers; this keeps a
// growing message from flashing plain at each addition. Code without runs is replaced at once. A
// hidden block leaves the run to showEvent().
void ChatCodeBlock::setText(QString text) {
    if (text == text_) return;
    text_ = std::move(text);
    if (shown_.runs.isEmpty()) show({text_, {}});
    if (isVisible()) highlight();
}

ChatCodeBlock::Key ChatCodeBlock::currentKey() const { return {text_, displayLanguage(language_), codeColors()}; }

void ChatCodeBlock::highlight() {
    const Key key = currentKey();
    // The key is stored before the answer arrives, so a second call with the same key does not ask
    // the highlighter twice.
    if (runKey_ == key) return;
    runKey_ = key;
    // Counted up before the early returns below, so that an older answer still on its way cannot
    // replace the plain or cached code they show.
    const quint64 run = ++run_;
    const auto highlighter = ChatCodeEnvironment::highlighter(*this);
    if (!key.language || !highlighter || key.text.size() > CodeStyle::highlightLimit) return show({key.text, {}});
    // The zero character keeps language and text apart: without it, "c" with "ppx" and "cpp" with
    // "x" would share a key. Colours are left out because spans hold only names, so a theme change
    // can reuse them.
    const QString cacheKey = *key.language + QChar(0) + key.text;
    if (const auto spans = ChatSpanCache::lookup(cacheKey)) return show(attributedCode(key.text, *spans, key.colors));
    Platform::whenFinished(highlighter->highlight(key.text, *key.language), this,
                           [this, run, key, cacheKey](const ChatCodeHighlighter::Spans& spans) {
                               // The counter has moved on when a newer key was run or the block
                               // was hidden.
                               if (run != run_) return;
                               // A refusal is not cached, so a later run asks again.
                               if (!spans) return show({key.text, {}});
                               ChatSpanCache::store(*spans, cacheKey);
                               show(attributedCode(key.text, *spans, key.colors));
                           });
}

void ChatCodeBlock::show(AttributedCode code) {
    // The same code again (the plain code of a block shown without a highlighter, or an answer
    // that colours nothing new) changes nothing.
    if (code == shown_) return;
    shown_ = std::move(code);
    code_->setCode(shown_);
    updateGeometry();
}

// Besides recolouring what is there, this starts a run in a visible block when the code colours
// differ, since they are part of the key.
void ChatCodeBlock::applyColors() {
    if (languageLabel_) {
        QPalette labelPalette = languageLabel_->palette();
        labelPalette.setColor(QPalette::WindowText, ChatPalette::of(*this).secondary);
        languageLabel_->setPalette(labelPalette);
    }
    // Plain code takes the palette's colour: the text is built again in it.
    code_->setCode(shown_);
    updateGeometry();
    if (isVisible()) highlight();
}

void ChatCodeBlock::copyCode() {
    // The copy is taken from text_, not from shown_, which can lag behind while a run is pending.
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text_);
    copied_ = true;
    copy_->setCopied(true);
    // Each click clears after its own two seconds; the first to finish wins.
    executor_.schedule(std::chrono::milliseconds(CodeStyle::copiedDuration), [block = QPointer(this)] {
        // The block can be destroyed before the delay ends; the guarded pointer is then null.
        if (!block) return;
        block->copied_ = false;
        block->copy_->setCopied(false);
    });
}

bool ChatCodeBlock::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent()) applyColors();
    return QWidget::event(event);
}

// Catches up on runs that setText() and applyColors() held back while the block was hidden.
void ChatCodeBlock::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    highlight();
}

void ChatCodeBlock::hideEvent(QHideEvent* event) {
    // A hidden block's run is cancelled; shown again, it runs afresh.
    ++run_;
    // Without the reset, highlight() would take the same key as done, and the dropped answer would
    // never be asked for again.
    runKey_.reset();
    QWidget::hideEvent(event);
}

// Only the floating button needs placing; it has no word, so its size is the same in both states.
// At a width of 400, an inset of 6 and a button 24 wide, it starts at x = 370.
void ChatCodeBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (header_) return;
    const QSize size = copy_->sizeHint();
    copy_->setGeometry(width() - CodeStyle::floatingInset - size.width(), CodeStyle::floatingInset, size.width(),
                       size.height());
    // Button and code text are siblings, so the button has to be raised to stay on top and take
    // the clicks.
    copy_->raise();
}

void ChatCodeBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ChatPalette palette = ChatPalette::of(*this);
    palette.paintBox(painter, rect(), CodeStyle::cornerRadius, CodeStyle::borderWidth);
    // The rule begins where the header ends and takes no height of its own in the layout.
    if (header_) painter.fillRect(QRectF(0, CodeStyle::headerHeight, width(), CodeStyle::ruleHeight), palette.border);
}
