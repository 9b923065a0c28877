// Managed by Tolva. Reports what OpenCode is doing to the Tolva terminal it runs in, through
// the hook program Tolva names in TOLVA_AGENT_HOOK; outside Tolva it does nothing. Tolva
// rewrites this file when it updates and removes it when you turn OpenCode off in Tolva.
import { spawn } from "node:child_process";

// One hook event, in the shape Claude Code gives its hooks, on the hook program's input.
function report(payload) {
  const hook = process.env.TOLVA_AGENT_HOOK;
  if (!hook) return;
  try {
    const child = spawn(hook, ["opencode"], { stdio: ["pipe", "ignore", "ignore"] });
    child.on("error", () => {});
    child.stdin.on("error", () => {});
    child.stdin.end(JSON.stringify(payload));
  } catch {
    // Reporting must never disturb the agent.
  }
}

const sessionEvents = {
  "session.created": "SessionStart",
  "session.deleted": "SessionEnd",
  "session.idle": "Stop",
  "session.error": "StopFailure",
  "permission.updated": "PermissionRequest",
  "permission.asked": "PermissionRequest",
  "permission.replied": "PermissionResult",
};

function sessionOf(properties) {
  return properties?.sessionID ?? properties?.info?.id ?? properties?.info?.sessionID;
}

function promptOf(parts) {
  return (parts ?? [])
    .filter((part) => part?.type === "text" && typeof part.text === "string")
    .map((part) => part.text)
    .join("\n");
}

export const TolvaAgentStatus = async ({ directory } = {}) => {
  const cwd = directory ?? process.cwd();
  return {
    event: async ({ event }) => {
      const name = sessionEvents[event?.type];
      if (!name) return;
      const payload = { hook_event_name: name, session_id: sessionOf(event.properties), cwd };
      if (name === "StopFailure") payload.error_message = event.properties?.error?.data?.message ?? event.properties?.error?.name;
      report(payload);
    },
    "chat.message": async (input, output) => {
      report({ hook_event_name: "UserPromptSubmit", session_id: input?.sessionID, cwd, prompt: promptOf(output?.parts) });
    },
    "tool.execute.before": async (input, output) => {
      report({ hook_event_name: "PreToolUse", session_id: input?.sessionID, cwd, tool_name: input?.tool, tool_input: output?.args ?? {} });
    },
    "tool.execute.after": async (input) => {
      report({ hook_event_name: "PostToolUse", session_id: input?.sessionID, cwd, tool_name: input?.tool });
    },
  };
};

export default { id: "tolva-agent-status", server: TolvaAgentStatus };
