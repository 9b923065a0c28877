#include "Files/Diff/DiffDocumentView.h"

#include "Files/Diff/CommitDiffBar.h"
#include "Files/Diff/DiffNotesBar.h"
#include "Files/Documents/DocumentProgress.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr double dividerOpacity = 0.12;

std::vector<GutterLabel> sideGutter(const std::vector<DiffPresentation::Line>& rows, bool oldSide) {
    std::vector<GutterLabel> labels;
    labels.reserve(rows.size());
    for (const auto& row : rows)
        labels.push_back(oldSide ? GutterLabel{row.gutter.oldNumber, std::nullopt}
                                 : GutterLabel{std::nullopt, row.gutter.newNumber});
    return labels;
}

}  // namespace

DiffDocumentView::DiffDocumentView(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host,
                                   const CodeTheme& theme, const std::optional<GitChanges>& changes,
                                   WindowDocuments& documents, DiffEnvironment environment, QWidget* parent)
    : QWidget(parent), document_(document), host_(host), theme_(theme), documents_(&documents),
      environment_(environment),
      content_(DiffContent::of(std::nullopt, document.target.kind)), scrollSync_(new ScrollSync(this)),
      cardHeights_(new CardHeights(this)), column_(new QVBoxLayout(this)), stack_(new QStackedLayout) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The bars stand on the code's background.
    setAutoFillBackground(true);
    column_->addLayout(stack_, 1);
    connect(&loader_, &DiffDocumentLoader::loadedChanged, this, &DiffDocumentView::render);
    loader_.setInputs(document.target, std::move(host), changes);
    render();
}

void DiffDocumentView::setInputs(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host,
                                 const CodeTheme& theme, const std::optional<GitChanges>& changes) {
    if (document.target != document_.target) expanded_.clear();
    document_ = document;
    host_ = host;
    theme_ = theme;
    loader_.setInputs(document.target, std::move(host), changes);
    render();
}

void DiffDocumentView::chooseLayout(DiffLayout layout) {
    chosenLayout_ = layout;
    render();
}

void DiffDocumentView::openDiffLink(const QUrl& url) {
    if (url.scheme() != QStringLiteral("tolva-diff") || url.host() != QStringLiteral("expand")) return;
    const QString key = url.path().mid(1);
    if (key.isEmpty() || expanded_.contains(key)) return;
    expanded_.insert(key);
    render();
}

QWidget* DiffDocumentView::bar() const {
    if (commitBar_ && commitBar_->isVisibleTo(this)) return commitBar_;
    if (notesBar_ && notesBar_->isVisibleTo(this)) return notesBar_;
    return nullptr;
}

void DiffDocumentView::render() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, codeColor(theme_.background));
    setPalette(palette);
    ViewEnvironment::setInk(*this, codeColor(theme_.foreground), InkSurface::pane, theme_.isDark);
    const DiffContent content = DiffContent::of(loader_.loaded(), document_.target.kind);
    const bool changed = !(content == content_) || !stack_->currentWidget();
    content_ = content;
    switch (content.kind) {
    case DiffContent::Kind::progress:
        showBar(false);
        if (!progress_) stack_->addWidget(progress_ = documentProgress());
        stack_->setCurrentWidget(progress_);
        break;
    case DiffContent::Kind::emptyState:
        showBar(content.showsCommitBar);
        if (changed || !emptyState_) showEmptyState();
        break;
    case DiffContent::Kind::diff:
        showBar(true);
        showDiff();
        break;
    }
}

void DiffDocumentView::showEmptyState() {
    delete emptyState_;
    emptyState_ = new EmptyState(content_.symbol, content_.title, content_.description);
    stack_->addWidget(emptyState_);
    stack_->setCurrentWidget(emptyState_);
}

void DiffDocumentView::showBar(bool shown) {
    const bool commit = DiffDocumentLoader::carriesCommit(document_.target.kind);
    const bool withLayout = content_.kind == DiffContent::Kind::diff;
    const auto choose = [this](DiffLayout layout) { chooseLayout(layout); };
    if (commit && shown) {
        if (!commitBar_) column_->insertWidget(0, commitBar_ = new CommitDiffBar);
        commitBar_->apply(document_.target.commit.value_or(CommitReference()),
                          document_.target.kind == DocumentTarget::Kind::commit, theme_,
                          withLayout ? std::optional(layout()) : std::nullopt, choose);
    }
    if (!commit && shown) {
        if (!notesBar_) column_->insertWidget(0, notesBar_ = new DiffNotesBar);
        notesBar_->apply(theme_, layout(), choose);
    }
    if (commitBar_) commitBar_->setVisible(commit && shown);
    if (notesBar_) notesBar_->setVisible(!commit && shown);
}

CodeTextView::Inputs DiffDocumentView::codeInputs(const AttributedCode& text, std::vector<GutterLabel> gutter,
                                                  bool singleColumn, CodeTextController* controller) {
    return {.text = text,
            .theme = theme_,
            .gutter = std::move(gutter),
            .singleColumn = singleColumn,
            .scrollSync = singleColumn ? scrollSync_ : nullptr,
            .annotations = std::nullopt,
            .controller = controller,
            .onLink = [this](const QUrl& url) { openDiffLink(url); },
            .onOpenLink = {}};
}

QWidget* DiffDocumentView::makeDiffArea() {
    auto* area = new QWidget;
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const CodeTextView::Inputs empty = codeInputs({}, {}, false, nullptr);
    inline_ = new CodeTextView(empty);
    left_ = new CodeTextView(empty);
    divider_ = new QWidget;
    divider_->setFixedWidth(1);
    divider_->setAutoFillBackground(true);
    right_ = new CodeTextView(empty);
    for (QWidget* part : {static_cast<QWidget*>(inline_), static_cast<QWidget*>(left_), divider_.data(),
                          static_cast<QWidget*>(right_)})
        row->addWidget(part, part == divider_ ? 0 : 1);
    return area;
}

void DiffDocumentView::showDiff() {
    if (!diffArea_) stack_->addWidget(diffArea_ = makeDiffArea());
    stack_->setCurrentWidget(diffArea_);
    const DiffLayout shown = layout();
    rendering_.update({loader_.loaded()->id, expanded_, {}, theme_, shown}, *loader_.loaded());
    const bool sideBySide = shown == DiffLayout::sideBySide;
    inline_->setVisible(!sideBySide);
    left_->setVisible(sideBySide);
    divider_->setVisible(sideBySide);
    right_->setVisible(sideBySide);
    if (sideBySide) {
        QPalette palette = divider_->palette();
        palette.setColor(QPalette::Window, codeColor(theme_.foreground, dividerOpacity));
        divider_->setPalette(palette);
        left_->apply(codeInputs(rendering_.leftText(), sideGutter(rendering_.left(), true), true, nullptr));
        right_->apply(codeInputs(rendering_.rightText(), sideGutter(rendering_.right(), false), true, &controller_));
    } else {
        inline_->apply(codeInputs(rendering_.inlineText(), DiffPresentation::gutter(rendering_.presentation().lines),
                                  false, &controller_));
    }
}
