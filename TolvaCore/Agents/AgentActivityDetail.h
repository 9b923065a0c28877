/*
 * Holds exactly one of several alternatives in a variant; some carry an action or a text, others
 * are bare markers whose type says it all. The static factories wrap the payload, and readers
 * probe value with std::get_if, as AgentActivity::resume does for a permission. The defaulted
 * comparisons of AgentActivity and AgentEvent build on the equality defined here.
 */
#pragma once

#include "TolvaCore/Agents/AgentAction.h"

#include <QString>

#include <variant>

// What an activity is doing or waiting for (AgentActivity::Detail); events carry it too.
struct AgentActivityDetail {
    struct Action {
        AgentAction action;
        friend bool operator==(const Action&, const Action&) = default;
    };
    // Keeps the whole action, so that AgentActivity::resume can show it as running once the user
    // has answered.
    struct Permission {
        AgentAction action;
        QString tool;
        friend bool operator==(const Permission&, const Permission&) = default;
    };
    // The text is empty when an AttentionNeeded event came without a message.
    struct Question {
        QString text;
        friend bool operator==(const Question&, const Question&) = default;
    };
    struct Message {
        QString text;
        friend bool operator==(const Message&, const Message&) = default;
    };
    // Same shape as Message but a type of its own, so a failed turn never compares equal to a
    // finished one with the same text.
    struct Error {
        QString text;
        friend bool operator==(const Error&, const Error&) = default;
    };
    // Even the empty markers need an equality operator, because comparing the variant requires one
    // for each alternative.
    struct Thinking {
        friend bool operator==(const Thinking&, const Thinking&) = default;
    };
    struct PlanReady {
        friend bool operator==(const PlanReady&, const PlanReady&) = default;
    };
    struct Compacting {
        friend bool operator==(const Compacting&, const Compacting&) = default;
    };
    struct Interrupted {
        friend bool operator==(const Interrupted&, const Interrupted&) = default;
    };

    using Value =
        std::variant<Action, Permission, Question, Message, Error, Thinking, PlanReady, Compacting, Interrupted>;
    Value value;

    static AgentActivityDetail action(AgentAction action) { return {Action{std::move(action)}}; }
    static AgentActivityDetail permission(AgentAction action, QString tool) {
        return {Permission{std::move(action), std::move(tool)}};
    }
    static AgentActivityDetail question(QString text) { return {Question{std::move(text)}}; }
    static AgentActivityDetail message(QString text) { return {Message{std::move(text)}}; }
    static AgentActivityDetail error(QString text) { return {Error{std::move(text)}}; }
    static AgentActivityDetail thinking() { return {Thinking{}}; }
    static AgentActivityDetail planReady() { return {PlanReady{}}; }
    static AgentActivityDetail compacting() { return {Compacting{}}; }
    static AgentActivityDetail interrupted() { return {Interrupted{}}; }

    friend bool operator==(const AgentActivityDetail&, const AgentActivityDetail&) = default;
};
