#include "TolvaUI/Controls/TextDisposal.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FreedMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QTextCursor>

#include <algorithm>
#include <utility>

namespace TextDisposal {

namespace {

// The characters taken away at a time while the turn's work lasts.
constexpr int piece = 1 << 14;
// A document this long gives what it held back to the system once it is gone: giving back walks
// every heap, each held while it is walked, which is worth it for hundreds of megabytes only.
constexpr int givesBackFrom = 1'000'000;

// Kept by the application, so that what is left goes with it at the end.
class Disposal final : public QObject {
public:
    Disposal(std::unique_ptr<QTextDocument> document, std::chrono::nanoseconds work, Remains remains)
        : QObject(QCoreApplication::instance()), document_(document.release()), work_(work), remains_(remains),
          givesBack_(document_->characterCount() >= givesBackFrom) {
        document_->setParent(this);
        // Whoever listened to it is going or gone.
        document_->blockSignals(true);
        // With undo off, every few pieces would copy all the text left into a buffer of its own;
        // with it on, the letters taken stay in the one buffer until the end, and only the records
        // of what was taken, let go each turn, are made.
        document_->setUndoRedoEnabled(true);
        takeApart();
    }

    // A turn after its text went, so whoever showed it is gone, with any cursor in it.
    ~Disposal() override {
        // At the program's end the pool is going too, and what is held goes with the process.
        const bool givesBack = isEmpty_ && givesBack_ && !QCoreApplication::closingDown();
        if (!isEmpty_ || remains_ == Remains::freedHere || QCoreApplication::closingDown()) {
            delete document_;
            if (givesBack) Platform::giveBackFreedMemory();
            return;
        }
        // Its layout, with its last line's, its font and its connections go here, where they were made.
        document_->setDocumentLayout(nullptr);
        document_->setDefaultFont(QFont());
        document_->disconnect();
        document_->setParent(nullptr);
        document_->moveToThread(nullptr);
        Platform::inBackground([document = std::shared_ptr<QTextDocument>(document_), givesBack]() mutable {
            document.reset();
            if (givesBack) Platform::giveBackFreedMemory();
        });
    }

private:
    void takeApart() {
        QElapsedTimer spent;
        spent.start();
        QTextCursor cursor(document_);
        do {
            // Placed within an edit, a cursor asks the layout nothing: a layout of lines in sight
            // would measure the whole text again after each piece.
            cursor.beginEditBlock();
            const int end = document_->characterCount() - 1;
            cursor.setPosition(end);
            cursor.setPosition(std::max(0, end - piece), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.endEditBlock();
            if (end == 0) {
                isEmpty_ = true;
                return deleteLater();
            }
        } while (spent.nsecsElapsed() < work_.count());
        document_->clearUndoRedoStacks();
        // Posted behind whatever is waiting, so input and painting come first.
        QMetaObject::invokeMethod(this, [this] { takeApart(); }, Qt::QueuedConnection);
    }

    QTextDocument* document_;
    std::chrono::nanoseconds work_;
    Remains remains_;
    bool givesBack_;
    bool isEmpty_ = false;
};

}  // namespace

void dispose(std::unique_ptr<QTextDocument> document, std::chrono::nanoseconds work, Remains remains) {
    // Without an application there are no turns: it goes at once.
    if (document && QCoreApplication::instance()) new Disposal(std::move(document), work, remains);
}

}  // namespace TextDisposal
