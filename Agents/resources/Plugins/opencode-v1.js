// Managed by Tolva. OpenCode's first plug-in form, listed in its config.json: the same
// reporting as the plug-in Tolva keeps in plugins/tolva beside this folder.
export { TolvaAgentStatus } from "../plugins/tolva/index.js";
