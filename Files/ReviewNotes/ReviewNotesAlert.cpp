/*
 * Turns each change of the model's error into an alert and, once the alert is answered, clears the
 * error, which lets the same error show again later.
 */
#include "Files/ReviewNotes/ReviewNotesAlert.h"

#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "TolvaUI/Controls/AlertPresenter.h"

#include <QApplication>
#include <QPointer>

namespace ReviewNotesAlert {

void follow(ReviewNotesModel& model) {
    QObject::connect(&model, &ReviewNotesModel::errorChanged, &model, [notes = QPointer(&model)] {
        const std::optional<ReviewNotesError>& error = notes->error();
        if (!error) return;
        const Alert alert{.title = error->title(),
                          .message = error->text(),
                          .buttons = {{QStringLiteral("OK"), AlertButton::Role::plain}}};
        AlertPresenter::current().present(QApplication::activeWindow(), alert, [notes](const AlertAnswer&) {
            // The alert can outlast the model, so the pointer is checked here. Clearing emits
            // errorChanged once more, and the handler returns on the empty error.
            if (notes) notes->setError(std::nullopt);
        });
    });
}

}  // namespace ReviewNotesAlert
