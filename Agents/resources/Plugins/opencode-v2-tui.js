// Managed by Tolva. The interface half of Tolva's OpenCode plug-in: the server half in
// index.js beside it does the reporting, so the interface adds nothing of its own.
export default { id: "tolva-agent-status", tui: async () => ({}) };
