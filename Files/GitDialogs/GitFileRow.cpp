/*
 * Builds the row that shows one changed file, and the folder text that goes with it. makeFileRow
 * creates the row widget and its layout, addFileParts fills that layout, and makeFileLabel
 * supplies the icon and name at its left. The two inner steps can also be used alone, with a gap
 * of the caller's choosing.
 */
#include "Files/GitDialogs/GitFileRow.h"

#include "FileIcons/FileIconView.h"
#include "Files/GitDialogs/GitDialogStyle.h"
#include "Files/SidePanel/PanelStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Files/FileStatusIndex.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>

QWidget* makeFileLabel(const QString& path, const QString& detail, GitFileChange::Kind kind, int gap, QWidget* parent) {
    auto* label = new QWidget(parent);
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeIconCell(new FileIconView(FileIconView::Kind::file(path), GitDialogStyle::iconSize)));
    layout->addSpacing(gap);
    // Keeps what follows the last slash: "src/a.cpp" has it at 3, so the text starts at 4 with
    // "a.cpp". Without a slash lastIndexOf gives -1, and the text starts at 0 with the whole path.
    auto* text = new QLabel(InspectorStyle::fileRowText(path.mid(path.lastIndexOf(u'/') + 1), detail,
                                                        kind == GitFileChange::Kind::deleted,
                                                        ViewEnvironment::ink(*label, InkLevel::secondary)),
                            label);
    // The text is built as markup, so the format is set rather than left to detection.
    text->setTextFormat(Qt::RichText);
    text->setFont(ControlPainting::designFont(text->font(), GitDialogStyle::callout));
    layout->addWidget(text);
    return label;
}

void addFileParts(QHBoxLayout& row, const QString& path, const QString& detail, GitFileChange::Kind kind,
                  const std::optional<DiffStat>& lines, int gap) {
    // The layout must already be installed on a widget, as its parent becomes the parent of the
    // parts.
    QWidget* parent = row.parentWidget();
    row.addWidget(makeFileLabel(path, detail, kind, gap, parent));
    row.addSpacing(4);
    // Takes up the spare width, which pushes the counts and the letter to the right edge.
    row.addStretch(1);
    if (lines && !lines->isEmpty()) row.addWidget(new LineCountLabel(*lines, InterfaceStyle::shared(), parent));
    row.addWidget(new StatusLetter(kind, parent));
}

QWidget* makeFileRow(const QString& path, const QString& detail, GitFileChange::Kind kind,
                     const std::optional<DiffStat>& lines, QWidget* parent) {
    auto* row = new QWidget(parent);
    // In a list's viewport the labels would draw with the Text role, not the colours they set.
    row->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(GitDialogStyle::optionBottom, GitDialogStyle::optionLineGap,
                               GitDialogStyle::optionBottom, GitDialogStyle::optionLineGap);
    layout->setSpacing(GitDialogStyle::rowSpacing);
    addFileParts(*layout, path, detail, kind, lines, GitDialogStyle::rowSpacing);
    return row;
}

// "src/ui/a.cpp" gives "src/ui". Both "a.cpp", with no slash, and "/a.cpp", with its slash at 0,
// give an empty string.
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QString();
}
