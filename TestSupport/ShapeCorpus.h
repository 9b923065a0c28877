#pragma once

// Files, terminal output and transcripts whose shape multiplies a view's work: deep nesting,
// great width, great length, many of one thing, long runs of one pattern; each beside an
// ordinary one of its kind. Every generator makes the same bytes for the same size, a little
// under it at most.

#include <QByteArray>
#include <QString>

#include <vector>

namespace ShapeCorpus {

inline constexpr qsizetype KiB = 1024;
inline constexpr qsizetype MiB = 1024 * KiB;
// The most a generator leaves unused of the size asked for.
inline constexpr qsizetype slack = 128;

enum class Kind { depth, width, length, count, runs, ordinary };

struct Shape {
    QString name;
    // What the file is opened as: a document's extension, "vt" for terminal output, "jsonl"
    // for a transcript.
    QString extension;
    Kind kind;
    // What the find bar looks for in it.
    QString query;
    QByteArray (*make)(qsizetype bytes);
    // The largest size it is made at.
    qsizetype largest = 8 * MiB;

    QString fileName() const { return name + u'.' + extension; }
};

// Documents opened in the editor, the preview, the diff, a chat's code block and the find bar.
const std::vector<Shape>& documents();
// What a program writes to its terminal.
const std::vector<Shape>& terminalOutputs();
// A Claude transcript, one JSON row a line.
const std::vector<Shape>& transcripts();

// A repository's history as a `git fast-import` stream, on main, with "origin" behind it.
struct History {
    QString name;
    Kind kind;
    QByteArray (*make)(int count);
    // How many of its thing it is made with: branches, files, lanes, commits.
    int count;
};

// Histories that multiply the git views' work: the branches popover, the push dialog, the log.
const std::vector<History>& histories();

// A project's folder on disk, as the Files tab lists and filters it.
struct Folder {
    QString name;
    Kind kind;
    // Fills the empty folder at the root with as many of its thing; the caller makes it a repository.
    void (*make)(const QString& root, int count);
    int count;
    // The folder the tab opens, and a name the filter looks for.
    QString opened;
    QString query;
};

// Folders that multiply the Files tab's work: a build folder of a million entries, a project of
// a million files.
const std::vector<Folder>& folders();

// A file committed, and the same file with every line changed in the working tree.
struct Change {
    QString name;
    QString extension;
    Kind kind;
    QByteArray (*before)(qsizetype bytes);
    QByteArray (*after)(qsizetype bytes);
    // Each side's size.
    qsizetype size;

    QString fileName() const { return name + u'.' + extension; }
};

// Changes that multiply the diff's work: one of many lines, its whole output under git's bound.
const std::vector<Change>& changes();

// A document and the files beside it that it names, made together: a README and its pictures,
// a PDF and its pages.
struct Bundle {
    QString name;
    Kind kind;
    // The file opened, by its name in the folder.
    QString opened;
    // Every file of the folder by its name, the opened one among them.
    std::vector<std::pair<QString, QByteArray>> (*make)(int count);
    // How many of its thing it is made with: pictures, pages.
    int count;
};

// Bundles that multiply the preview's work and the quick look's: pictures and pages.
const std::vector<Bundle>& bundles();

// A PNG of stripes and a ring on one colour, a few kilobytes however large: what is decoded
// smaller than it is shown at shows blurred.
QByteArray stripedPng(int width, int height);

// 1, 8, 64 and 512 KiB, 2, 8 and 64 MiB, up to the shape's largest, and that.
std::vector<qsizetype> sizes(const Shape& shape);
// "1K", "64K", "2M".
QString sizeName(qsizetype bytes);

}  // namespace ShapeCorpus
