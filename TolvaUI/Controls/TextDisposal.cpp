#include "TolvaUI/Controls/TextDisposal.h"

#include "Platform/Async/FreedMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    Disposal(std::unique_ptr<QTextDocument> document, std::chrono::nanoseconds work)
        : QObject(QCoreApplication::instance()), document_(document.release()), work_(work),
          givesBack_(document_->characterCount() >= givesBackFrom) {
        document_->setParent(this);
        // Whoever listened to it is going or gone.
        document_->blockSignals(true);
        document_->setUndoRedoEnabled(false);
        takeApart();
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
                delete std::exchange(document_, nullptr);
                if (givesBack_) Platform::giveBackFreedMemory();
                return deleteLater();
            }
        } while (spent.nsecsElapsed() < work_.count());
        // Posted behind whatever is waiting, so input and painting come first.
        QMetaObject::invokeMethod(this, [this] { takeApart(); }, Qt::QueuedConnection);
    }

    QTextDocument* document_;
    std::chrono::nanoseconds work_;
    bool givesBack_;
};

}  // namespace

void dispose(std::unique_ptr<QTextDocument> document, std::chrono::nanoseconds work) {
    // Without an application there are no turns: it goes at once.
    if (document && QCoreApplication::instance()) new Disposal(std::move(document), work);
}

}  // namespace TextDisposal
