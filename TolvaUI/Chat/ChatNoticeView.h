#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Chat/ChatItem.h"

#include <QWidget>

// A notice of the transcript: a caption between two hairlines (worked, info, interrupted,
// compacted), a tinted error box, a recap card, or a command's output.
class ChatNoticeView final : public QWidget {
    Q_OBJECT
public:
    explicit ChatNoticeView(const ChatNotice& notice, QWidget* parent = nullptr,
                            Platform::MainExecutor& executor = Platform::MainExecutor::main());

    // The caption of the divider kinds; empty for the others.
    static QString caption(const ChatNotice& notice);
};
