/*
 * Drives the question that stands between a link or an outside file and its opening: the text
 * shown, what is copied and which answer opens something. A confirm call that runs modally does
 * not return until its box is answered, so the tests queue the answer first and read afterwards
 * what was asked. Asked over a window, the box is a sheet and the call returns at once.
 */
#include "TolvaUI/Links/ExternalLink.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Takes the place of the desktop's browser. The handler is looked up by the slot's name, so open()
// has to stay a slot of a moc-processed class.
class OpenedUrls final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// The start is 20 characters, so a length of 400 adds 380 letters; the length must be at least 20.
QUrl linkOfLength(int length) {
    const QString start = "https://example.org/";
    return QUrl(start + QString(length - start.size(), 'a'));
}

// Answers the next question with the button of that title, noting what it asked.
void answer(const QString& button, QString* informative) {
    // The timer fires inside the alert's own event loop, so this must be called before the alert
    // is raised, and the string must still exist by then.
    QTimer::singleShot(0, [=] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // A box with a parent is a sheet and is left alone.
            if (!box || !box->isVisible() || box->parentWidget()) continue;
            *informative = box->informativeText();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button) b->click();
        }
    });
}

}  // namespace

TEST(ExternalLink, ShowsAtMost400Characters) {
    EXPECT_EQ(ExternalLink::shownText(linkOfLength(400)).size(), 400);
    const QString cut = ExternalLink::shownText(linkOfLength(401));
    // The 400 kept characters and the ellipsis make 401, the length of the uncut link, so only the
    // ending shows that it was cut.
    EXPECT_EQ(cut.size(), 401);
    EXPECT_TRUE(cut.endsWith("a…"));
}

TEST(ExternalLink, CopyLinkCopiesTheWholeLink) {
    const QUrl link = linkOfLength(401);
    QString asked;
    answer("Copy Link", &asked);
    ExternalLink::confirm(link);  // no window: a modal alert
    EXPECT_EQ(asked, ExternalLink::shownText(link));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link.toString());
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), 401);
}

TEST(ExternalLink, OpensOnlyWhenAsked) {
    OpenedUrls opened;
    // The handler holds for the whole process and points at a local object, so it is unset before
    // the test ends.
    QDesktopServices::setUrlHandler("https", &opened, "open");
    QString asked;
    answer("Cancel", &asked);
    ExternalLink::confirm(QUrl("https://example.org/x"));
    EXPECT_TRUE(opened.urls.isEmpty());
    answer("Open", &asked);
    ExternalLink::confirm(QUrl("https://example.org/y"));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl("https://example.org/y")});
    QDesktopServices::unsetUrlHandler("https");
}

TEST(ExternalLink, AFileOutsideTheProjectOpensOnlyWhenAgreedToAfterItsPlaceIsShown) {
    int opened = 0;
    QString asked;
    answer("Cancel", &asked);
    ExternalLink::confirmFile("/etc/<b>shadow</b>", [&] { ++opened; });
    EXPECT_EQ(asked, "/etc/<b>shadow</b>");
    EXPECT_EQ(opened, 0);
    answer("Open", &asked);
    ExternalLink::confirmFile("/etc/hosts", [&] { ++opened; });
    EXPECT_EQ(opened, 1);
    // A mark that turns what follows around would show "notes\u202Etxt.exe" as "notesexe.txt".
    answer("Cancel", &asked);
    ExternalLink::confirmFile(QString::fromUtf8("/tmp/notes\u202Etxt.exe"), [&] { ++opened; });
    EXPECT_EQ(asked, "/tmp/notes\\u{202e}txt.exe");
}

TEST(ExternalLink, AskedOverAWindowItIsASheetUnlessOneShows) {
    QWidget window;
    window.show();
    ExternalLink::confirm(QUrl("https://example.org/sheet"), &window);
    QMessageBox* sheet = window.findChild<QMessageBox*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    QString asked;
    answer("Cancel", &asked);
    // The answer passes over boxes with a parent, so this call returns with its text noted only if
    // the second alert has none.
    ExternalLink::confirm(QUrl("https://example.org/second"), &window);  // runs modally, not a second sheet
    EXPECT_EQ(asked, "https://example.org/second");
    EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
    sheet->close();
}

#include "ExternalLinkTests.moc"
