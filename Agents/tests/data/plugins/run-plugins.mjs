// Loads the installed plug-ins the way their agents would and drives them through a small
// stand-in of each agent's plug-in interface. Usage: node run-plugins.mjs <opencode dir> <amp.ts>
import { readFile } from "node:fs/promises";
import { pathToFileURL } from "node:url";

const [opencodeDir, ampFile] = process.argv.slice(2);
const project = { directory: "/work/project" };

async function driveOpenCode(hooks, session) {
  await hooks.event({ event: { type: "session.created", properties: { info: { id: session } } } });
  await hooks["chat.message"]({ sessionID: session }, { parts: [{ type: "text", text: "fix the build" }] });
  await hooks["tool.execute.before"]({ tool: "bash", sessionID: session }, { args: { command: "make" } });
  await hooks["tool.execute.after"]({ tool: "bash", sessionID: session }, { output: "ok" });
  await hooks.event({ event: { type: "message.updated", properties: {} } });
  await hooks.event({ event: { type: "session.idle", properties: { sessionID: session } } });
}

const v1 = await import(pathToFileURL(`${opencodeDir}/tolva/opencode-v1.js`));
await driveOpenCode(await v1.TolvaAgentStatus(project), "ses_v1");

const v2 = (await import(pathToFileURL(`${opencodeDir}/plugins/tolva/index.js`))).default;
await driveOpenCode(await v2.server(project), "ses_v2");

const tui = (await import(pathToFileURL(`${opencodeDir}/plugins/tolva/tui.js`))).default;
await tui.tui({});

// TypeScript loaders take plain JavaScript; node takes it straight from the text.
const ampSource = await readFile(ampFile, "utf8");
const amp = (await import("data:text/javascript," + encodeURIComponent(ampSource))).default;
const handlers = {};
amp({ on: (event, handler) => { handlers[event] = handler; } });
handlers["session.start"]({ threadID: "T-amp" });
handlers["agent.start"]({ threadID: "T-amp", message: "add tests" });
handlers["tool.call"]({ threadID: "T-amp", tool: "Read", input: { path: "a.c" } });
handlers["agent.end"]({ threadID: "T-amp", message: "done" });
