#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaUI/Chat/MermaidRenderer.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>

class QWebChannel;
class QWebEngineProfile;
class QWebEnginePage;

// The hidden web page that draws Mermaid text: made on first use with the library and our
// entry script, one call at a time in the order asked, every call answered. A page load is
// given 15 s and a call 10 s; past that, or when the page's process ends, the call is
// unavailable and the page is dropped. The page also goes 60 s after its last call.
class MermaidWebPage final : public QObject {
    Q_OBJECT
public:
    static constexpr double scale = 2;
    static constexpr std::chrono::seconds loadLimit{15};
    static constexpr std::chrono::seconds callLimit{10};
    static constexpr std::chrono::seconds idleRelease{60};

    // The scripts run in the page in this order, read anew for every page.
    explicit MermaidWebPage(QStringList scriptPaths = bundledScripts(),
                            Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                            QObject* parent = nullptr);
    ~MermaidWebPage() override;

    // The application's one renderer, drawing in the shared page.
    static MermaidRenderer& sharedRenderer();
    static QStringList bundledScripts();
    // The fixed page: no network or disk, only inline scripts, styles and data URLs.
    static const QString& pageText();
    // A reply's {png, width, height}; unavailable for any other shape.
    static MermaidRenderer::Outcome decode(const QJsonObject& reply);

    QFuture<MermaidRenderer::Outcome> draw(const QString& source, bool dark);

    bool hasPage() const { return page_ != nullptr; }
    // The page's content process, 0 without one.
    qint64 renderProcessPid() const;
    // Pages made so far.
    int pagesMade() const { return pagesMade_; }

private:
    struct Job {
        QString source;
        bool dark = false;
        QPromise<MermaidRenderer::Outcome> promise;
    };
    class Replies;

    void next();
    void makePage();
    void loaded(bool ok);
    void call();
    void answered(int call, const QJsonObject& reply);
    void finish(const MermaidRenderer::Outcome& outcome);
    void release();

    QStringList scriptPaths_;
    Platform::MainExecutor& executor_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::shared_ptr<Job> current_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    QWebChannel* channel_ = nullptr;
    bool pageReady_ = false;
    int calls_ = 0;  // the current call's number; answers to any other are dropped
    int pagesMade_ = 0;
    Platform::ScheduledAction deadline_;
    Platform::ScheduledAction idle_;
};
