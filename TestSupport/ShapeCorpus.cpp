/*
 * Generates inputs that strain a reader by depth, width, length, count or runs, with ordinary ones
 * beside them. A text generator takes a size in bytes and, except in base64Run() and hugeRow(),
 * lets filled() repeat a unit until the next would pass that size; histories, folders and bundles
 * take a count instead. The same argument gives the same text, as nothing here is random. The
 * tables near the end pair the generators with a name and a kind, and sizes() lists the byte sizes
 * for a shape.
 */
#include "TestSupport/ShapeCorpus.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>

namespace ShapeCorpus {

namespace {

using Unit = std::function<QByteArray(int index)>;

// The units one after another while the next still fits, then the filler while it fits: the
// text ends less than a filler short of the size.
QByteArray filled(qsizetype bytes, const Unit& unit, const QByteArray& filler, QByteArray text = {}) {
    // A head passed in as text counts towards bytes. The filler must not be empty, or the loop
    // that appends it would never end.
    text.reserve(bytes);
    for (int index = 0;; ++index) {
        const QByteArray next = unit(index);
        // An empty unit ends the loop at once, which lets unfinished() go straight to the filler.
        if (next.isEmpty() || text.size() + next.size() > bytes) break;
        text += next;
    }
    while (text.size() + filler.size() <= bytes) text += filler;
    return text;
}

// Pads but never cuts: 42 becomes 000042, while 1234567 keeps its seven digits.
QByteArray number(int index, int width = 6) { return QByteArray::number(index).rightJustified(width, '0'); }

// Depth.

QByteArray nestedQuotes(qsizetype bytes) {
    // The blank line closes each quote, so the 16 levels open anew every 57 bytes. In 1,024 bytes
    // that makes 17 quotes and 55 newlines of filler.
    return filled(
        bytes, [](int i) { return QByteArray(16, '>') + " A line of thirty-three letters " + number(i) + ".\n\n"; },
        "\n");
}

QByteArray nestedLists(qsizetype bytes) {
    // Level n is 2n spaces and "- item\n": a block of d levels takes about d² bytes.
    int depth = 1;
    while (depth < 100 && (depth + 1) * (depth + 8) <= bytes / 8) ++depth;
    // A block takes d² + 6d + 1 bytes with its blank line, and the loop's product is never less.
    // For 1,024 bytes the limit is 128: 8 * 15 = 120 fits and 9 * 16 = 144 does not, giving 8
    // levels in 113 bytes, nine times over.
    QByteArray block;
    for (int level = 0; level < depth; ++level) block += QByteArray(2 * level, ' ') + "- item\n";
    return filled(bytes, [&](int) { return block + '\n'; }, "\n");
}

QByteArray nestedTemplates(qsizetype bytes) {
    // Templates spanning lines, one inside the other: "${ on a line, }" closing on another.
    // Seven bytes a level, in a block of most of the size: 1,500 levels in 10 KiB.
    const int depth = int(std::clamp<qsizetype>((bytes - bytes / 8 - 16) / 7, 1, 1500));
    // 13 bytes surround the levels, within the 16 kept back above. For 1,024 bytes the depth is
    // 880 / 7 = 125 and the block 888 bytes, which fits once.
    const QByteArray block =
        "val text = " + QByteArray("\"${\n").repeated(depth) + "x\n" + QByteArray("}\"\n").repeated(depth);
    return filled(bytes, [&](int) { return block; }, "// x\n");
}

QByteArray nestedBrackets(qsizetype bytes) {
    // A line takes about an eighth of the size, so several fit: 1,024 bytes give 64 levels in 130
    // bytes, seven times.
    const int depth = int(std::clamp<qsizetype>(bytes / 16, 1, 10'000));
    const QByteArray block = QByteArray(depth, '[') + '0' + QByteArray(depth, ']') + '\n';
    return filled(bytes, [&](int) { return block; }, "\n");
}

// Width.

QByteArray wideTableHeader(qsizetype bytes) {
    // One header cell of "|a" over rows of one cell each: every row as wide as the header.
    const int cells = int(std::clamp<qsizetype>((bytes / 2 - 4) / 4, 1, 1000));
    // Both lines together take 4 * cells + 4 bytes, about half the size until the cap. For 1,024
    // bytes: 127 cells, a head of 512 bytes, then 128 rows of 4 bytes.
    const QByteArray head = QByteArray("|a").repeated(cells) + "|\n" + QByteArray("|-").repeated(cells) + "|\n";
    return filled(bytes, [](int) { return QByteArray("|x|\n"); }, "\n", head);
}

QByteArray longLines(qsizetype bytes) {
    // Minified script: statements on lines of an eighth of the size, 1 MiB at the most.
    const qsizetype length = std::clamp<qsizetype>(bytes / 8, 64, MiB);
    return filled(
        bytes,
        [&](int line) {
            QByteArray text;
            // Stopping 24 bytes early leaves room for the last statement and the newline. With
            // length 128 the loop ends at 110 bytes, after 15 statements.
            for (int i = 0; text.size() < length - 24; ++i)
                text += "v" + QByteArray::number(i) + "=" + number(line, 3) + ";";
            return text + '\n';
        },
        "\n");
}

// Length.

QByteArray manyLines(qsizetype bytes) {
    return filled(
        bytes,
        [](int i) {
            return "2026-12-29T12:" + number(i / 60 % 60, 2) + ":" + number(i % 60, 2) + " INFO worker-" +
                   QByteArray::number(i % 8) + " handled request " + number(i, 7) + " in 4 ms\n";
        },
        "\n");
}

// The filler has a letter because bare newlines would be blank lines and end the paragraph.
QByteArray oneParagraph(qsizetype bytes) {
    // Lines of prose without a blank line between them: one paragraph to the end.
    return filled(
        bytes,
        [](int i) { return "The build reads its settings once and keeps them for line " + number(i) + " here\n"; },
        "x\n");
}

QByteArray changelog(qsizetype bytes) {
    return filled(
        bytes,
        [](int i) {
            return "## 1." + QByteArray::number(i) + ".0\n\n- Fixed the cache of `module" + QByteArray::number(i) +
                   "`\n- Added **an option** for *the order*\n\n";
        },
        "\n");
}

QByteArray dataTable(qsizetype bytes) {
    const QByteArray head = "| a | b | c | d | e | f | g | h | i | j |\n|---|---|---|---|---|---|---|---|---|---|\n";
    return filled(
        bytes,
        [](int row) {
            QByteArray line;
            // Shifted by one from row to row, so each digit stands once in every row: row 3 reads
            // 3 4 5 6 7 8 9 0 1 2.
            for (int column = 0; column < 10; ++column) line += "| " + QByteArray::number((row + column) % 10) + " ";
            return line + "|\n";
        },
        "\n", head);
}

// Count.

QByteArray manyTables(qsizetype bytes) {
    return filled(bytes, [](int i) { return "| A | B |\n|---|---|\n| 1 | " + QByteArray::number(i) + " |\n\n"; }, "\n");
}

QByteArray manyPictures(qsizetype bytes) {
    // Each picture a source of its own.
    return filled(bytes, [](int i) { return "![p](img/" + QByteArray::number(i) + ".png)\n"; }, "\n");
}

QByteArray manyMatches(qsizetype bytes) {
    return filled(bytes, [](int) { return QByteArray("e ").repeated(30) + '\n'; }, "e\n");
}

// Runs.

QByteArray base64Run(qsizetype bytes) {
    // One line of base64 from a fixed sequence, as an inlined picture or key leaves it.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // One byte is kept for the newline, so bytes must be at least 1; the loop below writes every
    // byte left uninitialized here.
    QByteArray text(bytes - 1, Qt::Uninitialized);
    // Must not be zero: shifting and xoring zero gives zero, and the line would be all 'A'.
    quint32 state = 2463534242u;
    for (char& c : text) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = alphabet[state % 64];
    }
    return text + '\n';
}

QByteArray emphasisRuns(qsizetype bytes) {
    // Openers that never close, of both kinds and lengths.
    return filled(bytes, [](int) { return QByteArray("**_*_").repeated(15) + " a\n"; }, "*\n");
}

QByteArray oneLetterLines(qsizetype bytes) {
    // From 152,000 bytes on a line stays at 19,000 letters. For 1,024 bytes: seven lines of 128
    // letters, then 60 of one letter.
    const qsizetype length = std::clamp<qsizetype>(bytes / 8, 16, 19'000);
    return filled(bytes, [&](int) { return QByteArray(length, 'A') + '\n'; }, "A\n");
}

// Lines as costly to shape as they can be under the editor's cut of 20,000 characters.

QByteArray zwjLines(qsizetype bytes) {
    // A family of four joined into one glyph: 11 characters and 25 bytes a sequence.
    const QByteArray family =
        "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\xe2\x80\x8d\xf0\x9f\x91\xa6";
    // Bytes set the count, characters its cap: 1,727 families are 18,997 characters but 43,175
    // bytes. For 1,024 bytes a line has 128 / 25 = 5 families.
    const qsizetype count = std::clamp<qsizetype>(bytes / 8 / family.size(), 1, 19'000 / 11);
    // A letter ends each line, for the find bar to look for.
    return filled(bytes, [&](int) { return family.repeated(count) + "x\n"; }, "\n");
}

QByteArray tabLines(qsizetype bytes) {
    // Cells of one letter between tabs.
    const qsizetype count = std::clamp<qsizetype>(bytes / 8 / 2, 1, 19'000 / 2);
    return filled(bytes, [&](int) { return QByteArray("a\t").repeated(count) + '\n'; }, "\n");
}

// Ordinary files, one of each extension above.

QByteArray ordinaryMarkdown(qsizetype bytes) {
    return filled(
        bytes,
        [](int i) {
            return "## Section " + QByteArray::number(i) +
                   "\n\nThe tool keeps *the old order* of **every entry** and reads `config.toml` once;\n"
                   "see [the guide](docs/guide.md).\n\n- first point\n- second point\n\n";
        },
        "\n");
}

QByteArray ordinaryKotlin(qsizetype bytes) {
    return filled(
        bytes,
        [](int i) {
            const QByteArray n = QByteArray::number(i);
            return "fun total" + n +
                   "(items: List<Int>): Int {\n    val name = \"total ${items.size}\"\n    return items.sum() + " + n +
                   "\n}\n\n";
        },
        "\n");
}

QByteArray ordinaryJson(qsizetype bytes) {
    // Two bytes are held back for the closing bracket and its newline, so the whole stays within
    // bytes.
    QByteArray text = filled(
        bytes - 2,
        [](int i) {
            return "  {\"id\": " + QByteArray::number(i) + ", \"name\": \"entry\", \"tags\": [\"a\", \"b\"]},\n";
        },
        "\n", "[\n");
    return text + "]\n";
}

QByteArray ordinaryScript(qsizetype bytes) {
    return filled(
        bytes,
        [](int i) {
            const QByteArray n = QByteArray::number(i);
            return "function handle" + n + "(event) {\n  return event.value + " + n + ";\n}\n\n";
        },
        "\n");
}

QByteArray ordinaryText(qsizetype bytes) {
    return filled(
        bytes, [](int) { return QByteArray("A plain note of what was done today, and what comes next.\n"); }, "\n");
}

// Terminal output.

QByteArray osc8Links(qsizetype bytes) {
    // A cell per distinct link of up to 2,000 bytes.
    const qsizetype length = std::clamp<qsizetype>(bytes / 8, 16, 2000);
    return filled(
        bytes,
        [&](int i) {
            // leftJustified() pads and does not cut, so the target has 28 bytes at the least, and
            // the number keeps each one distinct.
            const QByteArray target = ("https://example.com/" + number(i, 8)).leftJustified(length, 'p');
            return "\x1b]8;;" + target + "\x1b\\x\x1b]8;;\x1b\\";
        },
        "\r\n");
}

QByteArray repeats(qsizetype bytes) {
    // The sequence asks the terminal to repeat the letter before it 999,999,999 times, so 13 bytes
    // of input stand for nearly a thousand million cells.
    return filled(bytes, [](int) { return QByteArray("x\x1b[999999999b"); }, "\r\n");
}

// An introducer, then data without an end.
QByteArray unfinished(qsizetype bytes, const QByteArray& introducer) {
    // The empty unit leaves the work to the filler, lines of 64 bytes after the introducer. No
    // terminator follows, so a parser is still inside the string when the input ends.
    return filled(bytes, [](int) { return QByteArray(); }, QByteArray(63, 'A') + '\n', introducer);
}
QByteArray unfinishedDcs(qsizetype bytes) { return unfinished(bytes, "\x1bP1;1|"); }
QByteArray unfinishedApc(qsizetype bytes) { return unfinished(bytes, "\x1b_Ga=T;"); }

QByteArray promptMarks(qsizetype bytes) {
    // One round of shell marks: prompt, input, output, then the end with status 0. Command and
    // output are empty, so a round takes 36 bytes.
    return filled(
        bytes, [](int) { return QByteArray("\x1b]133;A\x07$ \x1b]133;B\x07\x1b]133;C\x07\x1b]133;D;0\x07"); }, "\r\n");
}

QByteArray progressReports(qsizetype bytes) {
    // Runs from 0 to 99 per cent and starts over, so each report differs from the one before it.
    return filled(bytes, [](int i) { return "\x1b]9;4;1;" + QByteArray::number(i % 100) + "\x07"; }, "\r\n");
}

QByteArray pointerShapes(qsizetype bytes) {
    return filled(
        bytes, [](int i) { return i % 2 ? QByteArray("\x1b]22;text\x07") : QByteArray("\x1b]22;pointer\x07"); },
        "\r\n");
}

QByteArray titles(qsizetype bytes) {
    return filled(bytes, [](int i) { return "\x1b]0;step " + number(i, 8) + "\x07"; }, "\r\n");
}

QByteArray ordinaryOutput(qsizetype bytes) {
    return filled(
        bytes,
        [](int i) {
            return "\x1b[32m[" + number(i % 100, 3) + "%]\x1b[0m Building CXX object src/CMakeFiles/app.dir/file" +
                   QByteArray::number(i) + ".cpp.o\r\n";
        },
        "\r\n");
}

// Transcripts.

QByteArray shortRows(qsizetype bytes) {
    // 64 bytes a row: a million of them at 64 MiB.
    return filled(
        bytes, [](int i) { return R"({"type":"user","message":{"content":"Row )" + number(i, 19) + "\"}}\n"; }, "\n");
}

// The longest rows a chat is handed: the daemon passes a row of up to 64 KiB as it is, cuts the
// strings of a longer one to 4 KiB and leaves out one still past 256 KiB. So up to 64 KiB one
// long answer, past it answers of 4 KiB.
QByteArray hugeRow(qsizetype bytes) {
    const QByteArray head = R"({"type":"assistant","message":{"content":[)";
    const QByteArray open = R"({"type":"text","text":")";
    const QByteArray close = "\"}";
    const QByteArray tail = "]}}\n";
    // Up to 64 KiB one block takes all the room; past it a block holds at most 4 KiB of text. 256
    // KiB gives 63 full blocks and a last one of 2,387 bytes.
    const qsizetype longest = bytes <= 64 * KiB ? bytes : 4 * KiB;
    QByteArray row = head;
    // Each block after a comma, the row's end after the last.
    for (qsizetype room; (room = bytes - row.size() - 1 - open.size() - close.size() - tail.size()) > 0;) {
        if (row.size() > head.size()) row += ',';
        QByteArray text;
        while (text.size() < std::min(room, longest)) text += "words of a long answer ";
        // room counts a comma even for the first block, which has none, so a row of a single block
        // ends one byte short: 1,023 for 1,024.
        row += open + text.left(std::min(room, longest)) + close;
    }
    return row + tail;
}

QByteArray invalidUtf8Rows(qsizetype bytes) {
    // A lone 0xff, a cut sequence, an overlong form, and a lone surrogate escape.
    static const QByteArray bad[] = {"\xff", "\xe2\x82", "\xc0\xaf", "\\ud800"};
    // Rows take the four in turn: row 5 holds the cut sequence. The escape is plain ASCII in the
    // file and becomes a lone surrogate only once the JSON string is decoded.
    return filled(
        bytes,
        [](int i) { return R"({"type":"user","message":{"content":"Row )" + number(i) + ' ' + bad[i % 4] + "\"}}\n"; },
        "\n");
}

QByteArray ordinaryTranscript(qsizetype bytes) {
    return filled(
        bytes,
        [](int i) {
            // Three rows share one n, so the tool result names the id of the tool use before it:
            // rows 7 and 8 both carry toolu_2.
            const QByteArray n = QByteArray::number(i / 3);
            switch (i % 3) {
            case 0: return R"({"type":"user","message":{"content":"Run the tests of module )" + n + "\"}}\n";
            case 1:
                return R"({"type":"assistant","message":{"content":[{"type":"text","text":"Running them now."},)"
                       R"({"type":"tool_use","id":"toolu_)" +
                       n + R"(","name":"Bash","input":{"command":"ctest -j5"}}]}})" + '\n';
            default:
                return R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"toolu_)" + n +
                       R"(","content":"100% tests passed"}]}})" + '\n';
            }
        },
        "\n");
}

// Changes.

QByteArray computedLine(int index, int argument, const char* name) {
    return "    val total" + number(index, 7) + " = compute(" + number(argument, 7) + ", \"" + name + "\")\n";
}

QByteArray computedBefore(qsizetype bytes) {
    return filled(bytes, [](int i) { return computedLine(i, i, "alpha"); }, "\n");
}

// The same lines, a word and a number changed in each.
QByteArray computedAfter(qsizetype bytes) {
    return filled(bytes, [](int i) { return computedLine(i, i + 1, "gamma"); }, "\n");
}

// Histories.

// A commit of the stream: its mark, its parents by mark and its files, each "c".
QByteArray commit(const QByteArray& ref, int mark, const QByteArray& message, const std::vector<int>& parents,
                  const std::vector<QByteArray>& files) {
    // The length after data counts the message's bytes without the newline behind it. The time
    // grows with the mark, so a higher mark is a later commit.
    QByteArray text = "commit " + ref + "\nmark :" + QByteArray::number(mark) +
                      "\ncommitter Shape <shape@tolva.invalid> " + QByteArray::number(1'700'000'000 + mark) +
                      " +0000\ndata " + QByteArray::number(message.size()) + '\n' + message + '\n';
    // {1, 2, 3} gives from :1, merge :2, merge :3. A parent must stand earlier in the stream than
    // the commit that names its mark.
    for (std::size_t index = 0; index < parents.size(); ++index)
        text += (index == 0 ? "from :" : "merge :") + QByteArray::number(parents[index]) + '\n';
    for (const QByteArray& file : files) text += "M 100644 inline " + file + "\ndata 2\nc\n";
    return text + '\n';
}

QByteArray pointAt(const QByteArray& ref, int mark) {
    return "reset " + ref + "\nfrom :" + QByteArray::number(mark) + "\n\n";
}

// The first commit, on main and origin's main.
QByteArray root() {
    return commit("refs/heads/main", 1, "first", {}, {"a.txt"}) + pointAt("refs/remotes/origin/main", 1);
}

QByteArray manyBranches(int count) {
    QByteArray text = root();
    for (int index = 0; index < count; ++index) text += pointAt("refs/remotes/origin/b" + number(index, 5), 1);
    return text;
}

QByteArray commitOfManyFiles(int count) {
    std::vector<QByteArray> files;
    for (int index = 0; index < count; ++index) files.push_back("vendor/f" + number(index, 5) + ".c");
    return root() + commit("refs/heads/main", 2, "vendor", {1}, files);
}

// Branches off the first commit, all merged at once: as many lanes open below the merge.
QByteArray wideMerge(int count) {
    QByteArray text = root();
    std::vector<int> parents{1};
    for (int index = 0; index < count; ++index) {
        const QByteArray name = "b" + number(index, 5);
        // Mark 1 is the first commit, so the branches start at 2. With count 3 they are 2, 3 and
        // 4, and the merge is 5 with the parents 1, 2, 3 and 4.
        text += commit("refs/heads/" + name, index + 2, name, {1}, {name + ".txt"});
        parents.push_back(index + 2);
    }
    return text + commit("refs/heads/main", count + 2, "merge them all", parents, {});
}

// Commits of one-line messages of 200 KiB.
QByteArray longSubjects(int count) {
    QByteArray text = root();
    // A straight line: commit index + 2 follows index + 1, beginning at the first commit, and adds
    // a file of its own.
    for (int index = 0; index < count; ++index)
        text += commit("refs/heads/main", index + 2, QByteArray("word ").repeated(40 * 1024), {index + 1},
                       {"c" + number(index) + ".txt"});
    return text;
}

// Folders.

void emptyFile(const QString& path) { QFile(path).open(QIODevice::WriteOnly); }

void someSources(const QString& root) {
    QDir().mkpath(root + QStringLiteral("/src"));
    for (const char* name : {"src/main.c", "src/util.c", "README.md"}) emptyFile(root + u'/' + QLatin1String(name));
}

// A build folder the project's .gitignore names, holding as many files.
void ignoredBuildFolder(const QString& root, int count) {
    someSources(root);
    QFile ignore(root + QStringLiteral("/.gitignore"));
    // Leaves git four files to list, this one and the three sources, whatever count is.
    if (ignore.open(QIODevice::WriteOnly)) ignore.write("build/\n");
    QDir().mkpath(root + QStringLiteral("/build"));
    for (int index = 0; index < count; ++index)
        emptyFile(root + QStringLiteral("/build/o") + QString::fromLatin1(number(index, 7)) + QStringLiteral(".o"));
}

// As many files git lists, a thousand a folder.
void manyFiles(const QString& root, int count) {
    someSources(root);
    for (int index = 0; index < count; ++index) {
        // File 123,456 lands in src/d0123 as f0123456.c. Its folder is made once, at index
        // 123,000, before the first file in it.
        const QString folder = root + QStringLiteral("/src/d") + QString::fromLatin1(number(index / 1000, 4));
        if (index % 1000 == 0) QDir().mkpath(folder);
        emptyFile(folder + QStringLiteral("/f") + QString::fromLatin1(number(index, 7)) + QStringLiteral(".c"));
    }
}

void ordinaryFolder(const QString& root, int count) {
    someSources(root);
    for (int index = 0; index < count; ++index) {
        const QString folder = root + QStringLiteral("/src/module") + QString::number(index / 20);
        if (index % 20 == 0) QDir().mkpath(folder);
        emptyFile(folder + QStringLiteral("/part") + QString::number(index) + QStringLiteral(".c"));
    }
}

// Bundles.

using Files = std::vector<std::pair<QString, QByteArray>>;

// A README naming each of the pictures by a name of its own, all copies of one.
Files readmeOf(int count, const QString& extension, const QByteArray& picture) {
    Files files;
    QByteArray readme = "# Screenshots\n\n";
    for (int index = 0; index < count; ++index) {
        const QString name = QStringLiteral("shot-%1.%2").arg(index).arg(extension);
        readme += "Screen " + QByteArray::number(index) + ":\n\n![" + name.toUtf8() + "](" + name.toUtf8() + ")\n\n";
        // The pictures share one buffer, as QByteArray copies do until one is changed, so many
        // large entries cost the memory of one.
        files.push_back({name, picture});
    }
    files.push_back({QStringLiteral("README.md"), readme});
    return files;
}

// Each picture has 31 million pixels, about 125 MB once decoded at four bytes a pixel.
Files largePictures(int count) { return readmeOf(count, QStringLiteral("png"), stripedPng(5600, 5600)); }

// 150 bytes that declare a picture of 4,096 pixels a side.
Files hugeSvgs(int count) {
    return readmeOf(count, QStringLiteral("svg"),
                    R"(<svg xmlns="http://www.w3.org/2000/svg" width="4096" height="4096" viewBox="0 0 8 8">)"
                    R"(<circle cx="4" cy="4" r="3" fill="#3070b0"/></svg>)");
}

Files ordinaryPictures(int count) { return readmeOf(count, QStringLiteral("png"), stripedPng(640, 360)); }

// A PDF of that many small pages, one line of text each, all in one list of pages.
QByteArray pdfOf(int pages) {
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        // Taken before the object is written, since the table at the end needs the byte where it
        // starts. The count after the push is the object's number, so the order of the calls below
        // fixes them: 1 catalog, 2 page list, 3 font, 4 text, pages from 5.
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<</Type/Catalog/Pages 2 0 R>>");
    QByteArray kids;
    kids.reserve(qsizetype(pages) * 10);
    // Page objects are named here before they exist, relying on four objects coming before them:
    // with 12 pages the list runs from 5 to 16.
    for (int page = 0; page < pages; ++page) kids += QByteArray::number(page + 5) + " 0 R ";
    // Page size and font stand on the list, from which the pages inherit them.
    object("<</Type/Pages/Count " + QByteArray::number(pages) +
           "/MediaBox[0 0 300 150]/Resources<</Font<</F1 3 0 R>>>>/Kids[" + kids + "]>>");
    object("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    const QByteArray text = "BT /F1 24 Tf 30 60 Td (A small page) Tj ET";
    object("<</Length " + QByteArray::number(text.size()) + ">>\nstream\n" + text + "\nendstream");
    for (int page = 0; page < pages; ++page) object("<</Type/Page/Parent 2 0 R/Contents 4 0 R>>");
    const qsizetype table = pdf.size();
    // Object 0 heads the table as a free entry, so the count is one more than the objects: 17 for
    // 12 pages. An entry must be 20 bytes, hence ten digits and the space before the newline.
    pdf += "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<</Size " + QByteArray::number(qsizetype(offsets.size()) + 1) + "/Root 1 0 R>>\nstartxref\n" +
           QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

Files pages(int count) { return {{QStringLiteral("pages.pdf"), pdfOf(count)}}; }

}  // namespace

const std::vector<Folder>& folders() {
    // Built on the first call and kept until the program ends, so a reference to it stays valid;
    // the tables below do the same.
    static const std::vector<Folder> shapes = {
        {"ignored-build-folder", Kind::count, ignoredBuildFolder, 1'000'000, "build", "main"},
        {"many-files", Kind::count, manyFiles, 1'000'000, "src", "f0123456"},
        {"ordinary", Kind::ordinary, ordinaryFolder, 200, "src", "part12"},
    };
    return shapes;
}

const std::vector<Bundle>& bundles() {
    static const std::vector<Bundle> shapes = {
        {"large-pictures", Kind::count, "README.md", largePictures, 30},
        {"huge-svgs", Kind::count, "README.md", hugeSvgs, 60},
        {"ordinary-pictures", Kind::ordinary, "README.md", ordinaryPictures, 4},
        {"many-pages", Kind::count, "pages.pdf", pages, 200'000},
        {"ordinary-pages", Kind::ordinary, "pages.pdf", pages, 12},
    };
    return shapes;
}

const std::vector<History>& histories() {
    static const std::vector<History> shapes = {
        {"many-branches", Kind::count, manyBranches, 50'000},
        {"commit-of-many-files", Kind::count, commitOfManyFiles, 50'000},
        {"wide-merge", Kind::width, wideMerge, 10'000},
        {"long-subjects", Kind::width, longSubjects, 300},
    };
    return shapes;
}

const std::vector<Change>& changes() {
    // At 49 bytes a line, 30 MiB makes about 642,000 lines a side.
    static const std::vector<Change> shapes = {
        {"every-line-changed", "kt", Kind::length, computedBefore, computedAfter, 30 * MiB},
    };
    return shapes;
}

const std::vector<Shape>& documents() {
    // Five entries are called ordinary, so it takes name and extension together to tell the shapes
    // apart.
    static const std::vector<Shape> shapes = {
        {"nested-quotes", "md", Kind::depth, "letters", nestedQuotes},
        {"nested-lists", "md", Kind::depth, "item", nestedLists},
        {"nested-templates", "kt", Kind::depth, "x", nestedTemplates},
        {"nested-brackets", "json", Kind::depth, "0", nestedBrackets},
        {"wide-table-header", "md", Kind::width, "x", wideTableHeader},
        {"long-lines", "js", Kind::width, "v1=", longLines},
        {"many-lines", "log", Kind::length, "request", manyLines},
        {"one-paragraph", "md", Kind::length, "line", oneParagraph},
        {"changelog", "md", Kind::length, "Fixed", changelog},
        {"data-table", "md", Kind::length, "7", dataTable},
        {"many-tables", "md", Kind::count, "1", manyTables},
        {"many-pictures", "md", Kind::count, "png", manyPictures},
        {"many-matches", "txt", Kind::count, "e", manyMatches},
        {"base64-run", "txt", Kind::runs, "e", base64Run},
        {"emphasis-runs", "md", Kind::runs, "_", emphasisRuns},
        // A double-clicked word of 5,000 letters over lines of 19,000 of them.
        {"one-letter-lines", "txt", Kind::runs, QString(5000, u'A'), oneLetterLines},
        {"zwj-lines", "txt", Kind::runs, "x", zwjLines},
        {"tab-lines", "txt", Kind::runs, "a", tabLines},
        {"ordinary", "md", Kind::ordinary, "entry", ordinaryMarkdown},
        {"ordinary", "kt", Kind::ordinary, "items", ordinaryKotlin},
        {"ordinary", "json", Kind::ordinary, "entry", ordinaryJson},
        {"ordinary", "js", Kind::ordinary, "event", ordinaryScript},
        {"ordinary", "txt", Kind::ordinary, "done", ordinaryText},
    };
    return shapes;
}

const std::vector<Shape>& terminalOutputs() {
    static const std::vector<Shape> shapes = {
        {"osc8-links", "vt", Kind::count, {}, osc8Links},
        {"repeats", "vt", Kind::runs, {}, repeats},
        {"unfinished-dcs", "vt", Kind::length, {}, unfinishedDcs},
        {"unfinished-apc", "vt", Kind::length, {}, unfinishedApc},
        {"prompt-marks", "vt", Kind::count, {}, promptMarks},
        {"progress-reports", "vt", Kind::count, {}, progressReports},
        {"pointer-shapes", "vt", Kind::count, {}, pointerShapes},
        {"titles", "vt", Kind::count, {}, titles},
        {"ordinary", "vt", Kind::ordinary, {}, ordinaryOutput},
    };
    return shapes;
}

const std::vector<Shape>& transcripts() {
    // Entries without a size keep the default of Shape. 64 MiB of 64-byte rows is 1,048,576 of
    // them.
    static const std::vector<Shape> shapes = {
        {"short-rows", "jsonl", Kind::count, {}, shortRows, 64 * MiB},
        {"huge-row", "jsonl", Kind::width, {}, hugeRow, 256 * KiB},
        {"invalid-utf8-rows", "jsonl", Kind::runs, {}, invalidUtf8Rows},
        {"ordinary", "jsonl", Kind::ordinary, {}, ordinaryTranscript},
    };
    return shapes;
}

QByteArray stripedPng(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(0x30, 0x70, 0xb0));
    QPainter painter(&picture);
    // Both divisions give 0 for a narrow picture, and a step of 0 would never end the loop below,
    // so 1 is the least. Width 5,600 gives 40 stripes, 140 pixels apart.
    painter.setPen(QPen(Qt::white, std::max(1, width / 400)));
    for (int x = 0; x < width; x += std::max(1, width / 40)) painter.drawLine(x, 0, x, height);
    painter.drawEllipse(QRectF(width * 0.1, height * 0.1, width * 0.8, height * 0.8));
    // Painting must be finished before the image is read for saving.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

std::vector<qsizetype> sizes(const Shape& shape) {
    std::vector<qsizetype> all;
    for (const qsizetype size : {KiB, 8 * KiB, 64 * KiB, 512 * KiB, 2 * MiB, 8 * MiB, 64 * MiB})
        if (size <= shape.largest) all.push_back(size);
    // Adds the largest size when the list lacks it: 256 KiB gives 1, 8, 64 and 256 KiB. largest
    // must be at least 1 KiB, or back() would have no element to read.
    if (all.back() < shape.largest) all.push_back(shape.largest);
    return all;
}

QString sizeName(qsizetype bytes) {
    // Whole units only, rounded down: 512 KiB is 512K, and 1,536 KiB would read 1M.
    return bytes >= MiB ? QStringLiteral("%1M").arg(bytes / MiB) : QStringLiteral("%1K").arg(bytes / KiB);
}

}  // namespace ShapeCorpus
