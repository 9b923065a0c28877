#pragma once

// A chat view over a transcript whose rows the benchmark hands in itself, on a clock that
// stands still: what the chat benchmarks of every module open.

#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/bench/GeneratedChats.h"
#include "TolvaUI/Chat/ChatView.h"
#include "TolvaUI/Indicators/IndicatorClock.h"

#include <QApplication>

#include <chrono>
#include <memory>
#include <vector>

struct HeldChat {
    Platform::FakeMainExecutor clock;
    Platform::FakeDesktopSettings desktop;
    IndicatorClock indicators{clock};
    GeneratedChats::HeldTranscript connection;
    ChatConversation conversation{QUuid::createUuid(), AgentKind::claude, QStringLiteral("/t.jsonl"), &connection,
                                  clock};
    std::unique_ptr<ChatView> view;

    // The transcript read before the view opens, as when a chat's terminal followed it already.
    explicit HeldChat(std::vector<TranscriptRow> backlog = {}) {
        conversation.start();
        connection.handler(
            ChatTranscriptEvent::batch({TranscriptBatch::Kind::backlog, 1, std::move(backlog), 0, false}));
    }

    // Made, shown, and its first events run.
    void open() {
        using namespace std::chrono_literals;
        view = std::make_unique<ChatView>(conversation, std::nullopt, 0, true, std::nullopt, std::function<void()>(),
                                          ChatViewServices{&clock, &desktop, &indicators});
        view->resize(720, 800);
        view->show();
        clock.advance(200ms);
        QApplication::processEvents();
    }

    // Rows the agent wrote meanwhile, as one batch.
    void append(std::vector<TranscriptRow> rows) {
        connection.handler(ChatTranscriptEvent::batch({TranscriptBatch::Kind::append, 1, std::move(rows), 0, false}));
    }
};
