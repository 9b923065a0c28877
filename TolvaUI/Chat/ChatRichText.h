#pragma once

#include <QTextCursor>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QTextDocument;

// The chat tab's open-URL action: what a clicked link in the chat's text does.
struct ChatOpenUrl {
    std::function<void(const QUrl&)> open;
};

// Handed down from the chat tab; none by default, and then a link opens nothing.
namespace ChatLinkEnvironment {
void setOpenUrl(QWidget& widget, const std::optional<ChatOpenUrl>& action);
std::optional<ChatOpenUrl> openUrl(const QWidget& widget);
}  // namespace ChatLinkEnvironment

// Chat text the user reads and selects but does not edit. A click on a link goes to the
// environment's open-URL action and nowhere else. Wrapping text takes the whole width it
// is offered and the height of its text there. Unwrapped text takes the width offered too,
// its unwrapped height, and scrolls sideways under a sideways wheel where it is wider.
//
// The text is one document laid out in place: once per width it is shown or asked about,
// and painted only where it is exposed (lines laid out in sight: line by line as they are
// painted). Sizes of the last few widths are kept, so a layout that asks again costs nothing.
class ChatRichText : public QWidget {
    Q_OBJECT
public:
    enum class Wrapping { wraps, scrollsSideways };
    // Text with links shows a hand over them and opens them; other text has a text cursor.
    enum class Links { followed, none };
    // Laid out whole, or (unwrapped lines in one font: code) line by line as lines come into
    // sight, so that a long text costs what is shown of it.
    enum class Layout { whole, linesInSight };
    explicit ChatRichText(Wrapping wrapping, QWidget* parent = nullptr, Links links = Links::followed,
                          Layout layout = Layout::whole);
    ~ChatRichText() override;

    const QTextDocument* document() const { return document_; }
    // The selected text, empty without a selection.
    const QTextCursor& selection() const { return selection_; }
    void setSelection(const QTextCursor& selection);
    void selectAll();
    void copy() const;
    // The text position nearest a point of the view; -1 when the text has none.
    int positionAt(const QPoint& point) const;
    // The link's target under a point of the view, empty where no link is.
    QString anchorAt(const QPoint& point) const;
    // How far an unwrapped text is scrolled sideways.
    int sidewaysOffset() const { return sideways_; }
    // Where the character at the position is drawn: one point wide, a line high.
    QRectF characterRect(int position) const;
    // How many times the document was laid out.
    int layouts() const { return layouts_; }
    // Copy, Copy Link Location (for a link at the point, with links followed) and Select All.
    QMenu* createStandardContextMenu(const QPoint& point);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Links and other accents of the chat's text.
    static QColor linkColor();
    // Builds the text into an empty document in the environment's current colours.
    virtual void build(QTextDocument& document) const = 0;
    // What builds the whole text, as work for another thread, when it is too long to build in a
    // turn: `build` then builds only its first lines, shown until the whole is in. None by default.
    using Recipe = std::function<void(QTextDocument&)>;
    virtual std::optional<Recipe> recipeElsewhere() const { return std::nullopt; }
    // Builds again; an unchanged text keeps the shown document and its selection. A text built
    // elsewhere keeps the shown one until it is in.
    void refresh();
    // Lays the document out at the view's width, if it is not already.
    void layOutAtWidth() const;
    // The text's unwrapped size.
    QSize naturalSize() const { return sizeAt(-1); }

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab and Shift+Tab go from link to link before they leave the text.
    bool focusNextPrevChild(bool next) override;

private:
    struct Measured {
        int width;
        QSize size;
    };
    // Lays the shown document out at the width (-1: unwrapped) and gives its size there.
    QSize layOut(int width) const;
    // An empty document set up for a view's wrapping and layout; made on any thread.
    static QTextDocument* newDocument(Wrapping wrapping, Layout layout, QObject* parent);
    static void buildInto(QTextDocument& document, const Recipe& build);
    // One build elsewhere at a time: a recipe given meanwhile waits, the newest only.
    void buildElsewhere(Recipe recipe);
    // Shows the document in place of the shown one.
    void replaceDocument(QTextDocument* document);
    // A long text takes long to free: a shown one goes a few milliseconds a turn.
    static void letGo(QTextDocument* document);
    // The selection, scrolling and size after the text changed.
    void showNewText();
    QSize sizeAt(int width) const;
    // A point of the view in the document's coordinates.
    QPointF inText(const QPoint& point) const { return QPointF(point.x() + sideways_, point.y()); }
    void scrollSideways(int offset);
    // Moves the selection's end to the position, by words when a double click began it.
    void extendSelection(int position);
    void showHoveredLink(const QPoint& point);
    // The whole link after (or before) the selection; none past the last (or first).
    QTextCursor nextLink(bool forward) const;
    void openLink(const QString& href);
    // The width to measure at when the layout offers none.
    double widthWithoutOffer() const;

    Wrapping wrapping_;
    Links links_;
    Layout layout_;
    QTextDocument* document_;
    QTextCursor selection_;
    quint64 revision_ = 0;
    // Every build, in place or elsewhere: a build elsewhere that another followed is dropped.
    quint64 builds_ = 0;
    bool buildingElsewhere_ = false;
    std::optional<Recipe> waitingRecipe_;
    int sideways_ = 0;
    // Sideways wheel turns not yet a whole point.
    int wheelRemainder_ = 0;
    mutable std::optional<int> laidOutWidth_;
    mutable std::vector<Measured> measured_;
    mutable int layouts_ = 0;
    mutable double lastWidth_ = 0;
    // Mouse selection: the link under the press, the word a double click chose, and when the
    // double click was, for a third click selecting the line.
    bool selecting_ = false;
    QString pressedLink_;
    bool hadSelectionOnPress_ = false;
    QTextCursor word_;
    std::optional<quint64> doubleClickTime_;
    QPoint doubleClickPoint_;
    QString hoveredLink_;
    // The selection is a link reached by Tab, drawn as a focus frame.
    bool linkFocused_ = false;
};
