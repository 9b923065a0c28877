/*
 * Puts an editing session on screen: a banner on top, a mode bar for Markdown, and below them
 * either the session's text view or a rendered preview. EditorView::rebuild turns the current
 * state into widgets, and theme changes, deletion on disk and the session's structural signals
 * lead to it, while text changes go to updatePreview alone. The chosen mode is kept in the
 * session: the bar and the published menu action set it there, and the session's change signal
 * brings it back to rebuild. The text view is only borrowed, so EditorContainer has to let go of
 * it before it is destroyed.
 */
#include "Files/Editor/EditorView.h"

#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/Editor/MarkdownPreview.h"
#include "Platform/Desktop/FocusedValues.h"
#include "Platform/Desktop/KeyEquivalents.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaCore/CostlyLines.h"
#include "TolvaCore/MenuValues.h"
#include "TolvaUI/Controls/QuietTabButton.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

namespace {

namespace Banner {
constexpr int spacing = 8;
constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 8;
constexpr double fillOpacity = 0.12;
constexpr double calloutPoints = 12;
constexpr int iconSize = 16;
}  // namespace Banner

namespace ModeBar {
constexpr int height = 30;
constexpr int horizontalPadding = 12;
constexpr double lineOpacity = 0.1;
}  // namespace ModeBar

QColor systemOrange(double opacity = 1) {
    QColor orange = QColor::fromRgb(Style::SystemColor::orange);
    orange.setAlphaF(float(opacity));
    return orange;
}

// The folder holding the target's file.
QString folderOf(const DocumentTarget& target) {
    // A file right under the root keeps the slash: "/a.md" gives "/", while "/docs/a.md" gives
    // "/docs". With no slash at all the index is -1 and the result is empty.
    const QString path = target.absolutePath();
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? path.left(slash + 1) : path.left(slash);
}

}  // namespace

// The clicks only report the wish, true for the source. Which button looks selected changes in
// setMode alone, so the bar follows the session's mode rather than the last click.
MarkdownModeBar::MarkdownModeBar(std::function<void(bool)> choose, QWidget* parent)
    : QWidget(parent), preview_(new QuietTabButton(tr("Preview"))), source_(new QuietTabButton(tr("Source"))) {
    setFixedHeight(ModeBar::height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ModeBar::horizontalPadding, 0, ModeBar::horizontalPadding, 0);
    row->addWidget(preview_);
    row->addWidget(source_);
    row->addStretch();
    const QString help = Platform::KeyEquivalents::hint(tr("Show the rendered Markdown or its source (⇧⌘V)"));
    for (QuietTabButton* button : {preview_, source_}) button->setToolTip(help);
    setAccessibleName(tr("View"));
    connect(preview_, &QAbstractButton::clicked, this, [choose] { choose(false); });
    connect(source_, &QAbstractButton::clicked, this, [choose] { choose(true); });
}

void MarkdownModeBar::setMode(bool showsSource, const CodeTheme& theme) {
    preview_->setSelected(!showsSource);
    source_->setSelected(showsSource);
    line_ = codeColor(theme.foreground, ModeBar::lineOpacity);
    update();
}

void MarkdownModeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bottom row of pixels: in a bar 30 high, the row at y = 29.
    painter.fillRect(QRect(0, height() - 1, width(), 1), line_);
}

// The layout has to be there before attachEditor, which adds the text view through layout().
EditorContainer::EditorContainer(EditorSession& session, QWidget* parent) : QWidget(parent), session_(&session) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    attachEditor();
}

// QWidget's destructor deletes the children it still has, so the view is unparented first. The
// parent check leaves it alone when another container has already taken it over.
EditorContainer::~EditorContainer() {
    // The text view belongs to the session and outlives every container.
    if (session_ && session_->textView().parentWidget() == this) session_->textView().setParent(nullptr);
}

void EditorContainer::attachEditor() {
    if (!session_) return;
    CodeNSTextView& textView = session_->textView();
    // Adding it to this layout also takes the view out of the container that had it. A change of
    // parent hides a widget, hence the show() after it.
    layout()->addWidget(&textView);
    textView.show();
    // Once the container is in its window.
    QMetaObject::invokeMethod(
        this,
        [view = QPointer(&textView)] {
            // The call runs from the event loop, when the view may be gone or hidden again. With
            // the container as context, it is dropped if the container is destroyed first.
            if (view && view->isVisible()) view->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void EditorContainer::update(const CodeTheme& theme, std::function<void(const TextLink&)> openLink) {
    if (!session_) return;
    // Attaching only when the view is elsewhere also keeps a repeated update from asking for the
    // focus again, as attachEditor does each time.
    if (session_->textView().parentWidget() != this) attachEditor();
    session_->setTheme(theme);
    session_->textView().setOnOpenLink([openLink = std::move(openLink)](const QString& text) {
        // Text that doesn't parse as a link is ignored, as is a click while no handler is set.
        if (const auto link = TextLink::fromString(text); link && openLink) openLink(*link);
    });
}

EditorView::EditorView(EditorSession& session, CodeTheme theme, std::shared_ptr<WorkspaceHost> host,
                       std::function<void(const TextLink&)> openLink, Platform::MainExecutor& executor, QWidget* parent)
    : QWidget(parent), session_(&session), theme_(std::move(theme)), host_(std::move(host)),
      openLink_(std::move(openLink)), executor_(executor), layout_(new QVBoxLayout(this)), banner_(new QWidget),
      useDisk_(new QPushButton(tr("Use the Version on Disk"))), keepMine_(new QPushButton(tr("Keep My Changes"))),
      save_(new QPushButton(tr("Save"))), close_(new QPushButton(tr("Close"))) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    QFont callout = font();
    callout.setPointSizeF(Style::typePoints(Banner::calloutPoints));
    banner_->setFont(callout);
    // A child widget doesn't paint its palette's window colour by itself; without this the orange
    // fill would not show.
    banner_->setAutoFillBackground(true);
    QPalette fill = banner_->palette();
    fill.setColor(QPalette::Window, systemOrange(Banner::fillOpacity));
    banner_->setPalette(fill);
    // A plain QBoxLayout, since fitBanner turns its direction between a row and a column.
    bannerRow_ = new QBoxLayout(QBoxLayout::LeftToRight, banner_);
    bannerRow_->setContentsMargins(Banner::horizontalPadding, Banner::verticalPadding, Banner::horizontalPadding,
                                   Banner::verticalPadding);
    bannerRow_->setSpacing(Banner::spacing);
    auto* row = new QHBoxLayout;
    row->setSpacing(Banner::spacing);
    auto* icon = new QLabel;
    // The symbol is rendered in device pixels and then marked with the scale: at a scale of 2 it
    // has 32 pixels a side and still takes up 16 in the layout.
    const qreal scale = devicePixelRatioF();
    QPixmap symbol = QPixmap::fromImage(Platform::SymbolImage::render(QStringLiteral("exclamationmark.triangle.fill"),
                                                                      QSize(Banner::iconSize, Banner::iconSize) * scale,
                                                                      systemOrange()));
    symbol.setDevicePixelRatio(scale);
    icon->setPixmap(symbol);
    message_ = new QLabel;
    QLabel* message = message_;
    message->setWordWrap(true);
    row->addWidget(icon);
    row->addWidget(message, 1);
    bannerRow_->addLayout(row, 1);
    bannerButtons_ = new QHBoxLayout;
    bannerButtons_->setSpacing(Banner::spacing);
    // The stretch before the buttons keeps them at the right edge when their row has the banner's
    // whole width.
    bannerButtons_->addStretch(1);
    bannerRow_->addLayout(bannerButtons_);
    for (QPushButton* button : {useDisk_, keepMine_, save_, close_}) {
        // Standard push buttons keep the system's colours over a themed window's ink.
        QPalette standard = button->palette();
        standard.setColor(QPalette::ButtonText, QApplication::palette().color(QPalette::ButtonText));
        standard.setColor(QPalette::Button, QApplication::palette().color(QPalette::Button));
        button->setPalette(standard);
        bannerButtons_->addWidget(button);
    }
    layout_->addWidget(banner_);
    connect(useDisk_, &QPushButton::clicked, this, [this] {
        if (session_) session_->useDiskVersion();
    });
    connect(keepMine_, &QPushButton::clicked, this, [this] {
        if (session_) session_->keepMyChanges();
    });
    connect(save_, &QPushButton::clicked, this, &EditorView::saveAsked);
    connect(close_, &QPushButton::clicked, this, &EditorView::closeAsked);

    connect(&session, &EditorSession::diskConflictChanged, this, &EditorView::rebuild);
    connect(&session, &EditorSession::showsMarkdownSourceChanged, this, &EditorView::rebuild);
    connect(&session, &EditorSession::targetChanged, this, &EditorView::rebuild);
    connect(&session, &EditorSession::isLoadingChanged, this, &EditorView::rebuild);
    connect(&session, &EditorSession::textRevisionChanged, this, &EditorView::updatePreview);
    // The focus mostly moves between children, which sends this view no event of its own, so it
    // listens to the whole application.
    connect(qApp, &QApplication::focusChanged, this, [this] { publishMarkdownMode(); });
    rebuild();
}

EditorView::~EditorView() {
    // Children that go below hand the focus on; by then this is no longer a view to publish for.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (published_)
        Platform::FocusedValues::shared().set(published_.data(), MenuValues::markdownMode,
                                              std::optional<MarkdownModeAction>());
}

bool EditorView::event(QEvent* event) {
    // A new width changes how many lines the message wraps to.
    if (event->type() == QEvent::Resize) fitBanner();
    if (event->type() == QEvent::Show || event->type() == ViewEnvironment::changeEvent()) {
        QPalette text = message_->palette();
        text.setColor(QPalette::WindowText, ViewEnvironment::ink(*this, InkLevel::primary));
        message_->setPalette(text);
    }
    return QWidget::event(event);
}

void EditorView::setTheme(const CodeTheme& theme) {
    if (theme == theme_) return;
    theme_ = theme;
    rebuild();
}

void EditorView::setDeletedOnDisk(bool deleted) {
    if (deleted == deletedOnDisk_) return;
    deletedOnDisk_ = deleted;
    rebuild();
}

// Can run at any time and repeatedly: widgets are made only where missing and deleted only where
// no longer wanted, so an unchanged mode keeps its view.
void EditorView::rebuild() {
    if (!session_) return;
    // Deletion outranks a conflict: with both, only Save and Close are offered, since there is no
    // version on disk to go back to.
    const bool conflict = !deletedOnDisk_ && session_->diskConflict().has_value();
    QStringList notes;
    if (deletedOnDisk_)
        notes << tr("This file was deleted on disk while you were editing it.");
    else if (conflict)
        notes << tr("This file changed on disk while you were editing it.");
    else {
        if (session_->isLoading())
            notes << tr("This file is still loading. What you type goes in once all of it is in.");
        if (session_->cutsLongLines())
            notes << tr("Lines longer than %L1 characters, or as costly to lay out, are shown cut, so this file is "
                        "read-only.")
                         .arg(CostlyLines::longestShownLine);
        if (session_->hasUncolouredLines()) notes << CodeTextAttributes::longLinesNote();
    }
    banner_->setVisible(!notes.isEmpty());
    message_->setText(notes.join(u' '));
    useDisk_->setVisible(conflict);
    keepMine_->setVisible(conflict);
    save_->setVisible(deletedOnDisk_);
    close_->setVisible(deletedOnDisk_);
    // Comes after the text and the buttons' visibility are set: hidden buttons don't count in the
    // row's size hint, which the fit is measured with.
    fitBanner();
    const bool markdown = session_->isMarkdown();
    if (markdown && !modeBar_) {
        modeBar_ = new MarkdownModeBar([this](bool shows) {
            if (!session_) return;
            // The test of preview_ below counts on rebuild having run within this call, through
            // showsMarkdownSourceChanged, so that it finds the view of the new mode.
            session_->setShowsMarkdownSource(shows);
            // A click on the bar is meant for this file: the view it shows takes the keys.
            if (preview_)
                preview_->setFocus(Qt::MouseFocusReason);
            else
                session_->textView().setFocus(Qt::MouseFocusReason);
        });
        // Index 1 is right below the banner; the container or the preview is added at the end,
        // after the bar.
        layout_->insertWidget(1, modeBar_);
        modeBar_->show();
    } else if (!markdown && modeBar_) {
        delete std::exchange(modeBar_, nullptr);
    }
    if (modeBar_) modeBar_->setMode(session_->showsMarkdownSource(), theme_);

    const bool source = !markdown || session_->showsMarkdownSource();
    // The view that takes the other's place takes its focus too, so Find and the keys go on to it.
    const bool focused = holdsFocus();
    // The focus is read before these deletions, which would take it away. The pointer is cleared
    // before its widget is destroyed, so code run by the focus change meets null and not a
    // half-destroyed view.
    if (source && preview_) delete std::exchange(preview_, nullptr);
    if (!source && container_) delete std::exchange(container_, nullptr);
    if (source && !container_) {
        container_ = new EditorContainer(*session_);
        layout_->addWidget(container_, 1);
        container_->show();
    }
    if (!source && !preview_) {
        preview_ = new MarkdownPreview(executor_);
        layout_->addWidget(preview_, 1);
        preview_->show();
        // Only the preview needs this: a new container asks for the focus itself, in attachEditor.
        if (focused) preview_->setFocus(Qt::OtherFocusReason);
    }
    if (container_) container_->update(theme_, openLink_);
    updatePreview();
    publishMarkdownMode();
}

void EditorView::fitBanner() {
    // The message beside the buttons while it fits there in two lines; in a narrow pane the
    // buttons go below it and it wraps over the whole width, never cut.
    const int icon = Banner::iconSize + Banner::spacing;
    // What is left for the message: the padding, the icon and the gaps take 24 + 24 + 8 = 56, so a
    // view 600 wide with 200 of buttons leaves 344.
    const int beside =
        width() - 2 * Banner::horizontalPadding - icon - Banner::spacing - bannerButtons_->sizeHint().width();
    const bool fits = beside > 0 && message_->heightForWidth(beside) <= 2 * message_->fontMetrics().lineSpacing();
    const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Most steps of a resize end here, without laying the banner out again.
    if (bannerRow_->direction() == direction) return;
    bannerRow_->setDirection(direction);
    // The view's layout keeps the height the banner had for the other arrangement otherwise.
    banner_->updateGeometry();
}

void EditorView::updatePreview() {
    if (!preview_ || !session_) return;
    // Reads the text view and not the file, so the preview shows unsaved edits too.
    preview_->update({session_->textView().toPlainText(), theme_, folderOf(session_->target()), host_, openLink_,
                      session_->target().root});
}

// The view itself is tested apart, as isAncestorOf is false for the widget it is called on.
bool EditorView::holdsFocus() const {
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == this || isAncestorOf(focused));
}

void EditorView::publishMarkdownMode() {
    // There is no native window until the top-level widget has been created, so the rebuild in the
    // constructor may publish nothing; a later focus change does.
    QWindow* window = this->window()->windowHandle();
    if (!window || !session_) return;
    auto& values = Platform::FocusedValues::shared();
    if (!holdsFocus()) {
        // Another editor that took the focus publishes its own.
        for (const QWidget* focused = QApplication::focusWidget(); focused; focused = focused->parentWidget())
            if (qobject_cast<const EditorView*>(focused)) return;
        if (published_ == window) {
            values.set(window, MenuValues::markdownMode, std::optional<MarkdownModeAction>());
            published_ = nullptr;
        }
        return;
    }
    if (!session_->isMarkdown()) {
        // This view has the focus but no modes to offer, so a value left in the window by another
        // file is cleared.
        values.set(window, MenuValues::markdownMode, std::optional<MarkdownModeAction>());
        published_ = nullptr;
        return;
    }
    // The action holds the session and not this view, and does nothing once the session is gone.
    // It reads the mode when it runs, so it flips the mode of that moment, not the one published
    // here.
    values.set(window, MenuValues::markdownMode,
               std::optional(MarkdownModeAction{session_->showsMarkdownSource(), [session = session_] {
                                                    if (session)
                                                        session->setShowsMarkdownSource(
                                                            !session->showsMarkdownSource());
                                                }}));
    published_ = window;
}
