#pragma once

#include "TolvaCore/Git/GitRecords.h"

class QHBoxLayout;
class QWidget;

// A changed file's label: the icon of its path in its cell, the gap, then its name with the
// detail beside it, struck through when the file is deleted.
QWidget* makeFileLabel(const QString& path, const QString& detail, GitFileChange::Kind kind, int gap, QWidget* parent);

// A changed file's row laid out left to right: its label, room of at least 4, the line counts
// where given and not both zero, and the status letter.
void addFileParts(QHBoxLayout& row, const QString& path, const QString& detail, GitFileChange::Kind kind,
                  const std::optional<DiffStat>& lines, int gap);

// A changed file's row in a dialog's list.
QWidget* makeFileRow(const QString& path, const QString& detail, GitFileChange::Kind kind,
                     const std::optional<DiffStat>& lines, QWidget* parent);

// The folder part of a path; empty for a path at the top.
QString folderOf(const QString& path);
