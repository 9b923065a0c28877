#pragma once

// Text from outside that looks like markup, and what the interface makes of it.

#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVariant>

// An <img> naming a large picture the test made: a label taking it as rich text draws the
// picture, so its size shows which way the text was read.
struct PictureMarkup {
    QTemporaryDir folder;
    QString markup;

    PictureMarkup() {
        QImage picture(300, 300, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(folder.filePath("big.png"));
        markup = "<img src=\"" + folder.filePath("big.png") + "\">";
    }
    // Taller than any line of text.
    static constexpr int pictureHeight = 300;
};

// What a tooltip shows, read as Qt reads it: rich text when it looks like it. `reads` counts
// what the laid-out text asked to load (pictures, style sheets).
class ShownToolTip final : public QTextDocument {
public:
    explicit ShownToolTip(const QString& tip) {
        if (Qt::mightBeRichText(tip))
            setHtml(tip);
        else
            setPlainText(tip);
        setTextWidth(400);
        size();
    }
    int reads = 0;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        ++reads;
        return QTextDocument::loadResource(type, name);
    }
};
