#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Chat/ChatItem.h"

#include <QString>

#include <functional>

// What the chat view hands every transcript row: the actions its clicks run. Fixed for the
// view's life. The conversation its images come from is the one ChatEnvironment hands down.
struct ChatRowActions {
    // Opens a task's sub-agent conversation; none where no such view can open.
    std::function<void(const ChatTool&)> openSubagent;
    // A group's summary was clicked, with the group's own id.
    std::function<void(const QString& groupID)> togglePresentation;
    // A step's line was clicked, with the step's id.
    std::function<void(const QString& stepID)> toggle;
    Platform::MainExecutor* executor = &Platform::MainExecutor::main();
};
