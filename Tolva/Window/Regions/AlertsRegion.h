#pragma once

#include "Tolva/Window/Regions/WindowRegion.h"
#include "TolvaUI/Controls/AlertPresenter.h"

#include <QList>
#include <QString>

class RootView;
struct WindowModels;

struct WindowAlert {
    enum class Kind { unsavedChanges, orphanedDocuments, saveFailed, earlierLoginTerminals, terminalsInside };
    Kind kind = Kind::unsavedChanges;
    QString title;
    QString message;
    QList<AlertButton> buttons;
    bool operator==(const WindowAlert&) const = default;
};

// The alerts the window asks, in its order: a document closed with unsaved changes, the
// unsaved documents kept when their project went, a save that failed, the terminals left
// from before the user logged out, and terminals that end with the application because no
// daemon could serve them; and what their buttons do. It changes with the
// list alone; an alert answered or dismissed is announced again while it stays set.
class AlertsRegion final : public ValueRegion<QList<WindowAlert>> {
public:
    explicit AlertsRegion(RootView& root);

    // Every alert whose state is set, in the window's order.
    QList<WindowAlert> alerts() const;
    // A button of an alert, by its index; closing the alert by other means is `dismiss`.
    void answer(WindowAlert::Kind kind, int button);
    void dismiss(WindowAlert::Kind kind);

private:
    RootView& root_;
    const WindowModels& models_;
};
