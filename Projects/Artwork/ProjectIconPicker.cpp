/*
 * Builds the sheet of icon options and keeps it in step with the projects model and the artwork
 * cache. The constructor asks the cache for each picture the options may need, then connects the
 * change signals of both to rebuild, which throws the whole content away and makes it anew from
 * their current state. A click on a tile therefore changes no tile itself: it stores the choice in
 * the model, and the model's signal redraws the selection. The tiles hold no state that has to
 * survive a rebuild.
 */
#include "Projects/Artwork/ProjectIconPicker.h"

#include "Projects/Artwork/ProjectArtworks.h"
#include "Projects/Artwork/ProjectAvatar.h"
#include "Projects/Artwork/ProjectRow.h"
#include "Projects/ProjectsModel.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkTint.h"
#include "TolvaUI/Controls/LinkButton.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int tileWidth = 88;
constexpr int frameSide = 64;
constexpr int previewSide = 40;
constexpr double headlineSize = 13;
constexpr double calloutSize = 12;
constexpr double captionSize = 10;

QFont sized(const QWidget& widget, double size, QFont::Weight weight = QFont::Normal) {
    return ControlPainting::designFont(widget.font(), size, weight);
}

}  // namespace

// Takes over the picture, which may be null; the frame keeps its size even then, so titles stay
// level across the tiles. The frame and the picture let the mouse through, so a click on them
// reaches the button.
OptionLabel::OptionLabel(const QString& title, bool isSelected, const std::optional<QString>& note, QWidget* picture,
                         QWidget* parent)
    : QAbstractButton(parent), isSelected_(isSelected), note_(note) {
    setText(title);
    setAccessibleName(title);
    setFixedWidth(tileWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* frame = new QWidget(this);
    frame->setFixedSize(frameSide, frameSide);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* centred = new QVBoxLayout(frame);
    centred->setContentsMargins(0, 0, 0, 0);
    if (picture) {
        picture->setParent(frame);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        centred->addWidget(picture, 0, Qt::AlignCenter);
    }
    stack->addWidget(frame, 0, Qt::AlignHCenter);
    auto* name = new QLabel(title, this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(sized(*this, calloutSize));
    name->setAlignment(Qt::AlignHCenter);
    stack->addWidget(name);
    if (note) {
        auto* explanation = new QLabel(*note, this);
        explanation->setTextFormat(Qt::PlainText);
        explanation->setFont(sized(*this, captionSize));
        explanation->setWordWrap(true);
        explanation->setAlignment(Qt::AlignHCenter);
        InkTint::apply(*explanation, InkLevel::secondary);
        stack->addWidget(explanation);
    }
    // Takes up spare height below the texts, which keeps the frame at the top edge where
    // paintEvent draws its outline.
    stack->addStretch();
}

// Draws only the outline and fill behind the child widgets. The rectangle has to match where the
// layout puts the frame: in a tile 88 wide it starts at (88 - 64) / 2 = 12 and ends at 76.
void OptionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const qreal line = isSelected_ ? 2 : 1;
    const QRectF frame(QPointF((width() - frameSide) / 2.0, 0), QSizeF(frameSide, frameSide));
    QPainterPath shape;
    shape.addRoundedRect(frame, 12, 12);
    if (isSelected_) {
        QColor fill = accent;
        fill.setAlphaF(0.12f);
        painter.fillPath(shape, fill);
    }
    QColor border = isSelected_ ? accent : ViewEnvironment::ink(*this, InkLevel::secondary);
    if (!isSelected_) border.setAlphaF(0.3f);
    painter.setPen(QPen(border, line));
    // A pen paints half its width on either side of the path, so the path moves in by that half to
    // keep the line inside the frame. The selected line of 2 gives an inset of 1, a side of 62 and
    // a radius of 11.
    const qreal inset = line / 2;
    painter.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), 12 - inset, 12 - inset);
}

// The model and the cache are held by reference and must outlive the dialog. An empty chooseFile
// is replaced by the system's file dialog.
ProjectIconPicker::ProjectIconPicker(QUuid project, ProjectsModel& model, ProjectArtworks& artworks,
                                     ChooseFile chooseFile, QWidget* parent)
    : QDialog(parent), project_(project), model_(model), artworks_(artworks), chooseFile_(std::move(chooseFile)) {
    if (!chooseFile_)
        chooseFile_ = [this](const QString& message, const QString& folder) -> std::optional<QString> {
            const QString file = QFileDialog::getOpenFileName(
                this, message, folder,
                tr("Images and applications (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.svg *.icns *.ico *.desktop "
                   "*.icon)"));
            if (file.isEmpty()) return std::nullopt;
            return file;
        };
    setFixedWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (const auto shown = model_.project(project_)) {
        artworks_.loadCustomIcon(*shown);
        // Asks for the project icon and the avatar whatever the settings say, since both tiles are
        // offered here even when Automatic would skip one.
        artworks_.enqueue(*shown, true, ProjectArtworks::AvatarNeed::always);
    }
    connect(&artworks_, &ProjectArtworks::changed, this, &ProjectIconPicker::rebuild);
    connect(&model_, &ProjectsModel::projectsChanged, this, &ProjectIconPicker::rebuild);
    rebuild();
}

// No lookup yet means the search is still open. Missing and failed give the same note here, while
// avatarState tells them apart.
ProjectIconPicker::State ProjectIconPicker::projectIconState(const Project& project, const ProjectArtworks& artworks) {
    if (project.kind == Project::Kind::folder) return {false, tr("Not a Git repository")};
    const auto lookup = artworks.projectIconLookup(project);
    if (!lookup) return {true, std::nullopt};
    if (lookup->kind != ProjectArtworks::Lookup::Kind::found) return {false, tr("None found")};
    // An empty state, neither checking nor noted, is what makes the tile selectable.
    return {};
}

ProjectIconPicker::State ProjectIconPicker::avatarState(const Project& project, const ProjectArtworks& artworks) {
    if (project.kind == Project::Kind::folder) return {false, tr("Not on GitHub")};
    const auto lookup = artworks.avatarLookup(project);
    if (!lookup) return {true, std::nullopt};
    switch (lookup->kind) {
    case ProjectArtworks::Lookup::Kind::found: return {};
    case ProjectArtworks::Lookup::Kind::missing: return {false, tr("Not on GitHub")};
    case ProjectArtworks::Lookup::Kind::failed: return {false, tr("Couldn't download")};
    }
    return {};
}

// No choice stands for Automatic.
void ProjectIconPicker::select(std::optional<ProjectIconChoice> choice) { model_.setIcon(choice, project_); }

// The choice is set only after the files are written, so a cancelled dialog or a failed save
// leaves the project's present icon as it was.
void ProjectIconPicker::chooseImage() {
    const auto project = model_.project(project_);
    if (!project) return;
    const auto file =
        chooseFile_(tr("Choose an image or app to use as the icon for “%1”.").arg(project->name), project->path);
    if (!file) return;
    if (!artworks_.saveCustomIcon(*file, project_)) {
        QApplication::beep();
        return;
    }
    select(ProjectIconChoice::image);
}

// Runs for every change in the cache or the model, also for other projects. The new content takes
// the old one's place at once, and the old one is deleted later from the event loop.
void ProjectIconPicker::rebuild() {
    // The old tiles may be inside their own click (a choice made the model change).
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    content_->show();
    const auto project = model_.project(project_);
    // A project that is gone leaves the sheet open with empty content.
    if (!project) return;
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);

    auto* heading = new QLabel(tr("Icon for “%1”").arg(project->name), content_);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(sized(*this, headlineSize, QFont::DemiBold));
    stack->addWidget(heading);

    auto* options = new QHBoxLayout;
    // Five columns of 88 and four gaps of 8 make 472, exactly the dialog's 520 less two margins of
    // 24. A wider tile, a larger gap or a sixth option needs a wider dialog.
    options->setSpacing(8);
    // Draws the project as if the choice were already made, by changing a copy; the stored project
    // stays untouched. The avatar has no parent until the option tile adopts it.
    const auto preview = [&](std::optional<ProjectIconChoice> choice) {
        Project copy = *project;
        copy.icon = choice;
        return new ProjectAvatar(copy, previewSide, artworks_);
    };
    // While checking, the tile shows a progress bar and is disabled; with a note, it has an empty
    // frame and is disabled; otherwise it shows the preview and can be clicked.
    const auto addOption = [&](const QString& title, std::optional<ProjectIconChoice> choice, State state) {
        QWidget* picture = nullptr;
        if (state.isChecking) {
            auto* progress = new QProgressBar;
            // An equal minimum and maximum of 0 turns the bar into a busy indicator without a
            // percentage.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setFixedSize(previewSide, 6);
            picture = progress;
        } else if (!state.note) {
            picture = preview(choice);
        }
        // Two empty choices compare equal, so Automatic is marked when the project has no choice
        // stored.
        auto* option = new OptionLabel(title, project->icon == choice, state.note, picture, content_);
        option->setEnabled(!state.isChecking && !state.note);
        // The choice is captured by value because the click comes long after this function has
        // returned.
        connect(option, &QAbstractButton::clicked, this, [this, choice] { select(choice); });
        options->addWidget(option, 0, Qt::AlignTop);
    };
    // Automatic and Folder need no lookup to be offered, so they pass an empty state.
    addOption(tr("Automatic"), std::nullopt, {});
    addOption(tr("From Project"), ProjectIconChoice::projectIcon, projectIconState(*project, artworks_));
    addOption(tr("GitHub Avatar"), ProjectIconChoice::gitHubAvatar, avatarState(*project, artworks_));
    addOption(tr("Folder"), ProjectIconChoice::folder, {});

    auto* imageColumn = new QVBoxLayout;
    imageColumn->setSpacing(4);
    const bool hasImage = artworks_.hasCustomIcon(project_);
    QWidget* picture = hasImage ? static_cast<QWidget*>(preview(ProjectIconChoice::image))
                                : new SymbolView(QStringLiteral("photo.badge.plus"), 22);
    auto* image =
        new OptionLabel(tr("Image"), project->icon == ProjectIconChoice::image, std::nullopt, picture, content_);
    // Without an image the tile opens the file dialog; with one it selects that image again, so
    // replacing it needs the separate link below. The flag is the one from this rebuild, matching
    // the picture the tile shows.
    connect(image, &QAbstractButton::clicked, this, [this, hasImage] {
        if (hasImage)
            select(ProjectIconChoice::image);
        else
            chooseImage();
    });
    imageColumn->addWidget(image, 0, Qt::AlignHCenter);
    if (hasImage) {
        // Never wider than the tile above it, which would push the last column past the sheet's edge.
        QPushButton* replace = makeLinkButton(tr("Choose Image…"), captionSize, content_);
        replace->setMaximumWidth(tileWidth);
        connect(replace, &QPushButton::clicked, this, &ProjectIconPicker::chooseImage);
        imageColumn->addWidget(replace, 0, Qt::AlignHCenter);
    }
    imageColumn->addStretch();
    options->addLayout(imageColumn);
    options->addStretch();
    stack->addLayout(options);

    auto* footer = new QHBoxLayout;
    auto* hint = new QLabel(
        tr("Automatic uses the settings: the project's own icon, then the GitHub avatar, then the folder."), content_);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setFont(sized(*this, captionSize));
    InkTint::apply(*hint, InkLevel::secondary);
    footer->addWidget(hint, 1);
    footer->addSpacing(12);
    auto* done = new QPushButton(tr("Done"), content_);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    stack->addLayout(footer);
}
