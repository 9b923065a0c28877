#pragma once

// The view of one terminal session in a pane: its surface while it runs, with the notices
// over it, and a placeholder in every other state. Everything it shows is the session's.

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QStackedLayout;
class TerminalSession;
class TerminalSurfaceView;

// Borrows a surface view for display: the surface stays its session's, and moves to the host
// that shows it last.
class TerminalHost final : public QWidget {
    Q_OBJECT
public:
    explicit TerminalHost(QWidget* parent = nullptr);
    ~TerminalHost() override;

    // Attaches the surface, sized to the host, unless it is attached already.
    void attach(TerminalSurfaceView& surface);
    TerminalSurfaceView* surface() const { return surface_; }
    // The notices over the surface; each replaces the one before in its place (null: none).
    enum class Place { top, bottomRight, bottomLeft };
    void setOverlay(Place place, QWidget* overlay);
    QWidget* overlay(Place place) const;
    // Hands the overlay in its place to the caller, who deletes it.
    QWidget* takeOverlay(Place place);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverlays();

    QPointer<TerminalSurfaceView> surface_;
    std::array<QPointer<QWidget>, 3> overlays_;
};

class TerminalView final : public QWidget {
    Q_OBJECT
public:
    explicit TerminalView(TerminalSession& session, QWidget* parent = nullptr);

    TerminalHost& host() const { return *host_; }
    // The placeholder shown instead of the surface; null while the surface shows.
    QWidget* placeholder() const { return placeholder_; }

private:
    enum class Shown { unavailable, waiting, exited, surface, released, nothing };
    Shown shown() const;
    void refresh();
    void refreshOverlays();
    void refreshTop();
    void refreshPhone();
    void refreshLink();
    QWidget* makePlaceholder(Shown shown);

    QPointer<TerminalSession> session_;
    QStackedLayout* stack_;
    TerminalHost* host_;
    QWidget* placeholder_ = nullptr;
    std::optional<Shown> current_;
    // What the top place shows: the "Copied" capsule fades in and out, a drop notice does not.
    bool showsCopied_ = false;
};
