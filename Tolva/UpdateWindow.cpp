/*
 * Shows the updater's stage as a title, a message, a progress bar and up to two buttons. The
 * updater holds the stage: its stage and progress signals both run follow(), which works out the
 * texts and what is visible from scratch, and the accept button looks the stage up again when
 * clicked. Declining closes the window, and closeEvent() then ends the updater's session unless an
 * install is running.
 */
#include "Tolva/UpdateWindow.h"

#include "Platform/SoftwareUpdate.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using Stage = Platform::SoftwareUpdater::Stage;

UpdateWindow::UpdateWindow(Platform::SoftwareUpdater& updater, QString currentVersion, QWidget* parent)
    : QWidget(parent, Qt::Window), updater_(updater), currentVersion_(std::move(currentVersion)), title_(new QLabel),
      message_(new QLabel), progress_(new QProgressBar), decline_(new QPushButton), accept_(new QPushButton) {
    setWindowTitle(tr("Software Update"));
    setMinimumWidth(420);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    // The feed names versions and failures carry outside words.
    for (QLabel* label : {title_, message_}) label->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    progress_->setTextVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(decline_);
    buttons->addWidget(accept_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    accept_->setDefault(true);

    // One button serves several stages, so its effect is chosen at the click. The OK of upToDate
    // and failed falls to the default and closes the window.
    connect(accept_, &QPushButton::clicked, this, [this] {
        switch (updater_.stage()) {
        case Stage::available: updater_.install(); break;
        case Stage::installed: updater_.relaunch(); break;
        default: close();
        }
    });
    connect(decline_, &QPushButton::clicked, this, &QWidget::close);
    connect(&updater_, &Platform::SoftwareUpdater::stageChanged, this, &UpdateWindow::follow);
    connect(&updater_, &Platform::SoftwareUpdater::progressChanged, this, &UpdateWindow::follow);
    // No signal has come yet, so the window fills itself from the present stage; without this it
    // would open with blank labels and buttons.
    follow();
}

QString UpdateWindow::title() const { return title_->text(); }

QString UpdateWindow::message() const { return message_->text(); }

void UpdateWindow::follow() {
    const auto& update = updater_.update();
    // The update's own title wins; with an empty title and display version 1.4 the name is "Tolva
    // 1.4".
    const QString name =
        update ? (update->title.isEmpty() ? QStringLiteral("Tolva ") + update->displayVersion : update->title)
               : QString();
    // A stage sets only what it shows. A message or button text left empty is hidden below, so
    // installing has no buttons and downloading only Cancel.
    QString title, message, decline, accept;
    bool busy = false;
    switch (updater_.stage()) {
    case Stage::idle:
    case Stage::checking:
        title = tr("Checking for updates…");
        decline = tr("Cancel");
        busy = true;
        break;
    case Stage::upToDate:
        title = tr("You're up to date!");
        message = tr("Tolva %1 is the newest version available.").arg(currentVersion_);
        accept = tr("OK");
        break;
    case Stage::available:
        title = tr("A new version of Tolva is available!");
        message = tr("%1 is available. You have %2. Terminals and agents keep running while Tolva updates.")
                      .arg(name, currentVersion_);
        decline = tr("Later");
        accept = tr("Install Update");
        break;
    case Stage::downloading:
        title = tr("Downloading %1…").arg(name);
        decline = tr("Cancel");
        progress_->setRange(0, 1000);
        // Thousandths of the download: 3,000,000 of 12,000,000 gives 250. Multiplying first keeps
        // the fraction a whole-number division would drop, and an unknown update or zero length
        // stays at 0 instead of dividing by zero.
        progress_->setValue(update && update->length > 0 ? int(updater_.received() * 1000 / update->length) : 0);
        break;
    case Stage::installing:
        title = tr("Installing %1…").arg(name);
        busy = true;
        break;
    case Stage::installed:
        title = tr("Ready to Relaunch");
        message = tr("%1 is installed. Relaunch Tolva to start using it.").arg(name);
        decline = tr("Later");
        accept = tr("Relaunch");
        break;
    case Stage::failed:
        title = tr("Update Error");
        message = updater_.failure();
        accept = tr("OK");
        break;
    }
    // With minimum and maximum both 0, QProgressBar shows a busy indicator without a value.
    // Downloading sets its own range again.
    if (busy) progress_->setRange(0, 0);
    title_->setText(title);
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
    progress_->setVisible(busy || updater_.stage() == Stage::downloading);
    decline_->setText(decline);
    decline_->setVisible(!decline.isEmpty());
    accept_->setText(accept);
    accept_->setVisible(!accept.isEmpty());
}

void UpdateWindow::closeEvent(QCloseEvent* event) {
    // Installing swaps folders; it finishes before the window lets go.
    if (updater_.stage() == Stage::installing) {
        event->ignore();
        return;
    }
    // Cancel, Later, OK and the window's own close button all arrive here, so the session is ended
    // in one place.
    updater_.endSession();
    QWidget::closeEvent(event);
}
