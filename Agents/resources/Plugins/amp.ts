// Managed by Tolva. Reports what Amp is doing to the Tolva terminal it runs in, through the
// hook program Tolva names in TOLVA_AGENT_HOOK; outside Tolva it does nothing. Tolva rewrites
// this file when it updates and removes it when you turn Amp off in Tolva.
// Written as plain JavaScript, which every TypeScript loader also takes.
import { spawn } from "node:child_process";

function report(payload) {
  const hook = process.env.TOLVA_AGENT_HOOK;
  if (!hook) return;
  try {
    const child = spawn(hook, ["amp"], { stdio: ["pipe", "ignore", "ignore"] });
    child.on("error", () => {});
    child.stdin.on("error", () => {});
    child.stdin.end(JSON.stringify(payload));
  } catch {
    // Reporting must never disturb the agent.
  }
}

export default function tolvaAgentStatus(amp) {
  const cwd = process.cwd();
  const on = (event, handler) => amp?.on?.(event, (data = {}) => {
    report({ session_id: data.threadID ?? data.thread?.id, cwd, ...handler(data) });
  });
  on("session.start", () => ({ hook_event_name: "SessionStart" }));
  on("agent.start", (data) => ({ hook_event_name: "UserPromptSubmit", prompt: data.message ?? data.prompt ?? "" }));
  on("tool.call", (data) => ({ hook_event_name: "PreToolUse", tool_name: data.tool ?? data.name, tool_input: data.input ?? {} }));
  on("tool.result", (data) => ({ hook_event_name: "PostToolUse", tool_name: data.tool ?? data.name }));
  on("agent.end", (data) => ({ hook_event_name: "Stop", last_assistant_message: data.message }));
  on("session.end", () => ({ hook_event_name: "SessionEnd" }));
}
