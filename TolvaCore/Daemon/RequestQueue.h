#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <string>

// The requests of one daemon control connection that wait for an answer by id, kept within
// the daemon's bound of tasks in flight on it: past it they wait here, in the order asked, and
// go as answers come; one answered "busy" is asked again after a moment, before those waiting.
// Lives on the main thread.
class RequestQueue {
public:
    using Send = std::function<void(const std::string& line)>;
    RequestQueue(Platform::MainExecutor& executor, Send send);

    // Sends the request's line now, or once a request in flight is answered.
    void add(const QString& id, std::string line);
    // The request was answered or given up: it leaves its place to the next.
    void settle(const QString& id);
    // The daemon answered it "busy".
    void askAgain(const QString& id);
    // The connection is gone, and every request with it.
    void clear();

private:
    void sendQueued();

    Platform::MainExecutor& executor_;
    Send send_;
    // The line of each request still waited on, by id; those sent and not answered; those not
    // sent yet, oldest first.
    QHash<QString, std::string> lines_;
    QSet<QString> inFlight_;
    std::deque<QString> queued_;
    std::shared_ptr<RequestQueue*> alive_ = std::make_shared<RequestQueue*>(this);
};
