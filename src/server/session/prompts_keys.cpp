// What the session types into its program for a requester: a prompt's text and the Enter
// after it, and the keys a request names, each checked against the program in front and,
// for keys, the screen the requester saw.

#include "server/session/state.h"

#include "vt/paste.h"

namespace server::session {

std::string State::enter_bytes() { return encode_key(terminal(), {Key::Kind::Enter}); }

void State::prompt(Prompt message) {
    if (handed_over) return held_prompts.push_back(std::move(message));
    refresh();
    const bool bracketed = terminal().mode(2004).value_or(false);
    auto refuse = [&](std::string word, std::string_view reason) {
        input.queue()->release(message.reserved);
        log_refusal("不送文字", reason);
        host->prompt_answered(message.id, std::move(word));
    };
    if (message.text.empty()) return refuse("empty", "没有要送的文字");
    if (exited) return refuse("ended", "会话已经结束了");
    if (!foreground_matches(message.expect)) return refuse("foreground-changed", "前台的程序换了");
    if (!bracketed && message.text.find('\n') != std::string::npos)
        return refuse("not-bracketed", "程序没开括号粘贴，送不了多行的文字");
    log::info(log::session, "送文字", {{"session", id}, {"bytes", message.text.size()}, {"submit", message.submit}});
    std::string pasted = vt::encode_paste(message.text, bracketed);
    input.queue()->resize_reservation(message.reserved, pasted.size());
    type(std::move(pasted), Room::reserved);
    if (!message.submit) return host->prompt_answered(message.id, std::nullopt);
    enter_queue.push_back({std::move(message.id), Clock::now() + timings.enter_after_paste, message.expect,
                           std::move(message.unanswered)});
}

void State::press_enter() {
    EnterStep step = std::move(enter_queue.front());
    enter_queue.pop_front();
    refresh();
    if (foreground_matches(step.expect)) {
        host->key_typed(id, "\r");
        type(enter_bytes());
        host->prompt_answered(step.prompt_id, std::nullopt);
    } else {
        log_info("前台的程序换了，没按回车");
        host->prompt_answered(step.prompt_id, "foreground-changed");
    }
    check_handoff();
}

void State::keys(Keys message) {
    if (message.keys.empty()) return void(std::move(message.reply).send("empty"));
    if (exited) return void(std::move(message.reply).send("ended"));
    std::size_t screen_bytes = 0;
    for (const auto& text : message.screen) screen_bytes += text.size();
    if (key_queue.size() >= key_requests_limit || key_screen_bytes + screen_bytes > key_screens_limit)
        return void(std::move(message.reply).send("busy"));
    key_screen_bytes += screen_bytes;
    key_queue.push_back({runtime::Queue<Key>(message.keys.begin(), message.keys.end()), std::move(message.screen),
                         screen_bytes, message.expect, Clock::now(), std::move(message.reply)});
}

void State::finish_key_request(std::optional<std::string> error) {
    std::move(key_queue.front().reply).send(std::move(error));
    key_screen_bytes -= key_queue.front().screen_bytes;
    key_queue.pop_front();
}

std::optional<std::string> State::key_refusal(KeyRequest& request) {
    if (exited) return "ended";
    if (!foreground_matches(request.expect)) return "foreground-changed";
    if (request.started || request.screen.empty()) return std::nullopt;
    auto text = plain_screen_text(terminal());
    if (!text) return "screen-changed";
    const std::string screen = compact_text(*text);
    for (const auto& expected : request.screen) {
        const std::string wanted = compact_text(expected);
        if (!wanted.empty() && screen.find(wanted) == std::string::npos) return "screen-changed";
    }
    return std::nullopt;
}

void State::key_step() {
    refresh();
    if (key_queue.empty()) return;
    KeyRequest& request = key_queue.front();
    if (auto refusal = key_refusal(request)) {
        log_refusal("没替用户按键", *refusal);
        finish_key_request(std::move(*refusal));
        return check_handoff();
    }
    request.started = true;
    const Key key = request.keys.front();
    request.keys.pop_front();
    request.deadline = Clock::now() + timings.between_keys;
    if (auto simple = key_bytes(key)) host->key_typed(id, *simple);
    type(encode_key(terminal(), key));
    if (!request.keys.empty()) return;
    finish_key_request(std::nullopt);
    if (!key_queue.empty()) key_queue.front().deadline = Clock::now() + timings.between_keys;
    check_handoff();
}

}  // namespace server::session
