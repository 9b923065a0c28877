/*
 * Builds the settings section for linked computers: a row for each, a button that opens the
 * pairing sheet, and a question before removal. The shared LinkedMacs object holds the list and
 * the connection states; the widgets refer to it and follow its signals. macsChanged rebuilds the
 * whole section, while statesChanged only refreshes the rows. The sheet hands the entered link to
 * pair() and shows the results itself; it never calls the section, which learns of changes to the
 * list through macsChanged.
 */
#include "Remote/Views/LinkedMacsSettings.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/SymbolImage.h"
#include "Remote/Views/ConnectionDot.h"
#include "Remote/Views/MachinesMetrics.h"
#include "Remote/Views/MachinesSectionParts.h"
#include "TolvaCore/Agents/AgentStatus.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/AlertPresenter.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PathLabel.h"
#include "TolvaUI/Settings/SettingsForm.h"
#include "TolvaUI/Style.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using Case = LinkedMacs::State::Case;

namespace {

QString trimmed(const QString& text) { return text.trimmed(); }

// Works on a copy of the label's palette and changes only WindowText, the role a QLabel draws its
// text in.
void tint(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* wrapped(const QString& text, double size, QWidget* parent) {
    auto* label = new InkLabel(text, InkLevel::secondary, size, QFont::Normal, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// MARK: LinkedMacRow

LinkedMacRow::LinkedMacRow(LinkedMacs& linked, LinkedMac mac, const InterfaceStyle& style, std::function<void()> remove,
                           QWidget* parent)
    : QWidget(parent), linked_(linked), mac_(std::move(mac)), style_(style),
      dot_(new ConnectionDot(LinkedMacs::connectionState(linked.state(mac_.id)), style, this)),
      status_(new QLabel(this)), tryAgain_(new QPushButton(tr("Try Again"), this)),
      remove_(new QPushButton(tr("Remove…"), this)) {
    const auto [row, lines] = MachineRowLayout::make(this, dot_, mac_.name);
    auto* hosts = new PathLabel(mac_.hosts.join(QStringLiteral(", ")), this);
    hosts->setFont(ControlPainting::designFont(hosts->font(), MachinesMetrics::captionPointSize));
    tint(hosts, AgentPresentation::secondaryColor());
    lines->addWidget(hosts);
    // Without this Qt guesses the format, and a status message that looks like markup would be
    // rendered instead of shown as written.
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setFont(ControlPainting::designFont(status_->font(), MachinesMetrics::captionPointSize));
    lines->addWidget(status_);
    // The text column has the only stretch, so it takes the spare width and the buttons stay at
    // their own size at the end of the row.
    row->addLayout(lines, 1);
    row->addSpacing(Style::Spacing::small);

    for (QPushButton* button : {tryAgain_, remove_}) {
        // Inside a dialog, an auto-default button can be pressed by Enter; neither of these should
        // be.
        button->setAutoDefault(false);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    connect(tryAgain_, &QPushButton::clicked, this, [this] { linked_.reconnect(mac_.id); });
    // The row only reports the click. The section that passed the callback asks the user and does
    // the removal.
    connect(remove_, &QPushButton::clicked, this, std::move(remove));
    // refresh() looks up this row's own state by id, so a change to another computer only costs a
    // reread.
    connect(&linked_, &LinkedMacs::statesChanged, this, &LinkedMacRow::refresh);
    // The status text and the visibility of Try Again are first set here.
    refresh();
}

// A narrower row wraps its status into more lines, so the minimum height is worked out again for
// each new width.
void LinkedMacRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A wrapped status line makes the row taller than its hint.
    setMinimumHeight(layout()->totalHeightForWidth(width()));
}

void LinkedMacRow::refresh() {
    // Read once, so that the dot, the words, their colour and the button all show the same moment.
    const LinkedMacs::State state = linked_.state(mac_.id);
    dot_->setState(LinkedMacs::connectionState(state));
    switch (state.state) {
    case Case::connected: status_->setText(tr("Connected")); break;
    case Case::connecting: status_->setText(tr("Connecting…")); break;
    case Case::offline: status_->setText(state.message); break;
    case Case::unpaired: status_->setText(LinkedMacs::unpairedMessage()); break;
    }
    // An offline computer keeps the ordinary secondary colour, even with a message; only an
    // unpaired one stands out.
    tint(status_, state.state == Case::unpaired ? AgentPresentation::color(AgentStatus::needsInput, style_)
                                                : AgentPresentation::secondaryColor());
    // The button stays up during an attempt too, and goes away once the computer is connected or
    // unpaired.
    tryAgain_->setVisible(state.state == Case::connecting || state.state == Case::offline);
}

// MARK: LinkMacSheet

LinkMacSheet::LinkMacSheet(LinkedMacs& linked, const InterfaceStyle& style, QWidget* parent)
    : QDialog(parent), linked_(linked), style_(style), field_(new QLineEdit(this)),
      invalid_(new QLabel(tr("That isn't a Tolva pairing link."), this)), resultsBox_(new QWidget(this)),
      resultsLayout_(new QVBoxLayout(resultsBox_)), progress_(new QProgressBar(this)), close_(new QPushButton(this)),
      connect_(new QPushButton(tr("Connect"), this)) {
    // Blocks the window the sheet belongs to, not the application's other windows.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Connect to a Computer"));
    // refresh() counts on this: it keeps the width and derives the height from it.
    setFixedWidth(MachinesMetrics::linkSheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Style::Spacing::xLarge, Style::Spacing::xLarge, Style::Spacing::xLarge,
                               Style::Spacing::xLarge);
    layout->setSpacing(Style::Spacing::large);

    auto* heading = new QLabel(tr("Connect to a Computer"), this);
    heading->setFont(ControlPainting::designFont(heading->font(), MachinesMetrics::headlinePointSize, QFont::DemiBold));
    layout->addWidget(heading);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(Style::Spacing::small);
    const QString texts[] = {tr("On the other computer, open Tolva › Settings › Mobile."),
                             tr("Click Show Pairing Code, then Copy Link."),
                             tr("Get the link to this computer (a shared clipboard, a message to yourself) and paste "
                                "it below.")};
    int number = 0;
    for (const QString& text : texts) {
        auto* step = new QHBoxLayout;
        step->setSpacing(Style::Spacing::small);
        // Incremented before use, so the steps are numbered from 1.
        auto* digit = new InkLabel(QStringLiteral("%1.").arg(++number), InkLevel::secondary,
                                   MachinesMetrics::namePointSize, QFont::Normal, this);
        QFont digits = digit->font();
        // Only the family changes. Fixed-pitch digits are equally wide, so the texts beside them
        // start at the same column.
        digits.setFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
        digit->setFont(digits);
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        step->addWidget(digit, 0, Qt::AlignTop);
        step->addWidget(label, 1, Qt::AlignTop);
        steps->addLayout(step);
    }
    layout->addLayout(steps);

    auto* entry = new QHBoxLayout;
    field_->setPlaceholderText(QStringLiteral("tolva://pair?c=…"));
    field_->setAccessibleName(tr("Pairing link"));
    field_->setClearButtonEnabled(false);
    auto* paste = new QPushButton(tr("Paste"), this);
    paste->setAutoDefault(false);
    entry->addWidget(field_, 1);
    entry->addWidget(paste);
    layout->addLayout(entry);

    invalid_->setFont(ControlPainting::designFont(invalid_->font(), MachinesMetrics::calloutPointSize));
    tint(invalid_, QColor::fromRgb(Style::SystemColor::red));
    layout->addWidget(invalid_);
    resultsLayout_->setContentsMargins(0, 0, 0, 0);
    resultsLayout_->setSpacing(Style::Spacing::xSmall);
    layout->addWidget(resultsBox_);

    layout->addWidget(wrapped(tr("A link pairs one device and works for ten minutes. The connection is end-to-end "
                                 "encrypted and goes directly between the two computers."),
                              MachinesMetrics::footnotePointSize, this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // A range of 0 to 0 makes Qt show a busy indicator, as no measure of progress is at hand while
    // pairing.
    progress_->setRange(0, 0);
    progress_->setMaximumWidth(Style::MachineEditor::progressWidth);
    buttons->addWidget(progress_);
    close_->setAutoDefault(false);
    connect_->setDefault(true);
    buttons->addWidget(close_);
    buttons->addWidget(connect_);
    layout->addLayout(buttons);

    // Each edit decides anew whether Connect is enabled. The invalid-link warning is not cleared
    // by typing; it stays until the next attempt.
    connect(field_, &QLineEdit::textChanged, this, &LinkMacSheet::refresh);
    connect(field_, &QLineEdit::returnPressed, this, &LinkMacSheet::connectLink);
    connect(paste, &QPushButton::clicked, this, &LinkMacSheet::paste);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(connect_, &QPushButton::clicked, this, &LinkMacSheet::connectLink);
    // Gives close_ its first text, as it was made without one, disables Connect for the empty
    // field and sets the starting height.
    refresh();
}

QString LinkMacSheet::successText(const QString& name) {
    return tr("%1 is connected. Its projects are in the sidebar.").arg(name);
}

// Trimming drops a blank or line break copied along with the link. A changed text fires
// textChanged, so refresh() needs no call here.
void LinkMacSheet::paste() { field_->setText(trimmed(QApplication::clipboard()->text())); }

// Clears the last outcome, shows the busy state and returns; the callback below runs when pair()
// has its answer and undoes the busy state.
void LinkMacSheet::connectLink() {
    // Enter in the field arrives through returnPressed, which the disabled Connect button does not
    // hold back, so a second attempt during a running one is turned away here.
    if (isWorking_) return;
    isWorking_ = true;
    isInvalid_ = false;
    // Must come before showResults(), which then removes the old rows and hides their box.
    results_.reset();
    showResults();
    refresh();
    Platform::whenFinished(
        linked_.pair(field_->text()), this, [this](std::optional<std::vector<LinkedMacs::PairingResult>> answer) {
            isWorking_ = false;
            // No value at all marks the link itself as invalid. A value holds results that can
            // each have failed on their own, and those are shown line by line.
            if (!answer) {
                isInvalid_ = true;
            } else {
                results_ = std::move(answer);
                // With one failure among two results the link stays in the field; with none it is
                // cleared. An empty list also counts as all paired.
                const bool allPaired =
                    std::none_of(results_->begin(), results_->end(), [](const auto& result) { return result.failure; });
                if (allPaired) field_->clear();
            }
            // The rows have to be in place before refresh() measures the sheet's height.
            showResults();
            refresh();
        });
}

void LinkMacSheet::showResults() {
    // The list is emptied as its rows are deleted, so it keeps no dead pointers. Deleting at once,
    // not later, also takes the old rows out of the layout before the height is measured.
    qDeleteAll(std::exchange(resultRows_, {}));
    // These labels were children of the rows just deleted, so the pointers must go too.
    resultLines_.clear();
    resultsBox_->setVisible(results_.has_value());
    if (!results_) return;
    // The icon is a square as high as a line of the sheet's font.
    const int icon = QFontMetrics(font()).height();
    for (const auto& result : *results_) {
        auto* row = new QWidget(resultsBox_);
        auto* line = new QLabel(row);
        line->setTextFormat(Qt::PlainText);
        line->setFont(ControlPainting::designFont(line->font(), MachinesMetrics::calloutPointSize));
        const bool paired = !result.failure;
        // Rendered in device pixels, with the ratio set on the pixmap afterwards: at ratio 2, a
        // 16-pixel icon is drawn as 32 by 32 and still takes up 16 by 16 in the layout.
        const QImage image = Platform::SymbolImage::render(
            paired ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
            QSize(icon, icon) * devicePixelRatioF(),
            QColor::fromRgb(paired ? Style::SystemColor::green : Style::SystemColor::orange));
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(Style::Spacing::xSmall);
        auto* glyph = new QLabel(row);
        glyph->setPixmap(pixmap);
        rowLayout->addWidget(glyph, 0, Qt::AlignTop);
        line->setWordWrap(true);
        // failure holds a value whenever paired is false, which the dereference depends on.
        line->setText(paired ? successText(result.name) : result.name + QStringLiteral(": ") + *result.failure);
        rowLayout->addWidget(line, 1);
        resultsLayout_->addWidget(row);
        row->show();  // now, so that the sheet's height counts it
        resultRows_ << row;
        resultLines_ << line;
    }
}

// Brings the controls in line with the working and invalid flags, the results and the field's
// text. Call it after changing the flags or results, as only text edits trigger it by themselves.
void LinkMacSheet::refresh() {
    invalid_->setVisible(isInvalid_);
    progress_->setVisible(isWorking_);
    // A field holding nothing but blanks counts as empty.
    connect_->setEnabled(!isWorking_ && !trimmed(field_->text()).isEmpty());
    // One success is enough for Done, even beside failures, since closing the sheet no longer
    // cancels everything.
    const bool anyPaired =
        results_ && std::any_of(results_->begin(), results_->end(), [](const auto& result) { return !result.failure; });
    close_->setText(anyPaired ? tr("Done") : tr("Cancel"));
    // The width is fixed; the height follows what shows.
    resize(width(), layout()->totalHeightForWidth(width()));
}

// MARK: LinkedMacsSection

LinkedMacsSection::LinkedMacsSection(LinkedMacs& linked, const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), linked_(linked), style_(style), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    // Called directly the first time; later calls come from macsChanged.
    rebuild();
    connect(&linked_, &LinkedMacs::macsChanged, this, &LinkedMacsSection::rebuild);
}

QString LinkedMacsSection::removalTitle(const LinkedMac& mac) { return tr("Remove “%1”?").arg(mac.name); }

QString LinkedMacsSection::removalMessage() {
    return tr("Its terminals keep running on that computer. To stop that computer from listing this one, remove it "
              "there too, in Settings › Mobile.");
}

void LinkedMacsSection::rebuild() {
    // A row may be deleted from its own button's click.
    if (section_) section_->deleteLater();
    // The old rows live on until the event loop deletes them, but they no longer belong to the
    // current section, so they are forgotten now.
    rows_.clear();
    section_ = new SettingsFormSection(
        tr("Computers Running Tolva"),
        tr("See and use the terminals and agents that are open in Tolva on another computer — the same ones, not a "
           "separate set. Both computers need to be on the same network or on Tailscale, and that computer has to stay "
           "awake. It keeps its projects and names; this computer is a guest."),
        style_, this);
    layout_->addWidget(section_);
    for (const LinkedMac& mac : linked_.macs()) {
        // The computer is captured by value, because the callback runs long after this loop and
        // its reference are gone.
        auto* row = new LinkedMacRow(linked_, mac, style_, [this, mac] { confirmRemoval(mac); }, section_);
        rows_ << row;
        section_->addRow(row);
    }
    QList<QPushButton*> buttons;
    const SectionButtons bar =
        SectionButtons::make(section_, linked_.macs().empty() ? tr("No computers connected yet.") : QString(),
                             {tr("Connect to a Computer…")}, buttons);
    emptyText_ = bar.emptyText;
    // One title was passed to make(), so the Connect button is the first entry.
    connect_ = buttons[0];
    connect(connect_, &QPushButton::clicked, this, &LinkedMacsSection::openSheet);
    section_->addRow(bar.bar);
}

void LinkedMacsSection::openSheet() {
    // While a sheet is up, another call opens no second one.
    if (sheet_) return;
    sheet_ = new LinkMacSheet(linked_, style_, window());
    // A closed sheet is destroyed, so the next one starts without the old link and results.
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec(); the sheet reports nothing back here.
    sheet_->open();
}

void LinkedMacsSection::confirmRemoval(const LinkedMac& mac) {
    const Alert alert{
        .title = removalTitle(mac),
        .message = removalMessage(),
        .buttons = {{tr("Remove"), AlertButton::Role::destructive}, {tr("Cancel"), AlertButton::Role::cancel}},
    };
    AlertPresenter::current().present(window(), alert,
                                      [section = QPointer(this), id = mac.id](const AlertAnswer& answer) {
                                          // Button 0 is Remove, the first in the list above;
                                          // Cancel is 1 and changes nothing.
                                          if (!section || answer.button != 0) return;
                                          section->linked_.remove(id);
                                      });
}
