/*
 * Finds the settings panes that fit a search text. matchingPanes splits the query into lower-case
 * terms and keeps the panes for which matches finds every term in the title or keywords. English
 * and Chinese keywords are searched together, whatever language the titles are in.
 */
#include "Preferences/SettingsSearch.h"

#include <QRegularExpression>

namespace SettingsSearch {

// The lists are built once and returned by reference. The title is not among them; matches adds
// it.
const QStringList& keywords(SettingsPane pane) {
    static const QStringList general = {"about", "version", "update", "data", "folder", "environment", "awake", "sleep",
                                        "关于",  "版本",    "更新",   "数据", "文件夹", "唤醒",        "睡眠"};
    static const QStringList appearance = {"theme",   "color",  "dark",  "light",       "tolva", "mono",
                                           "classic", "modern", "glass", "translucent", "主题",  "颜色",
                                           "配色",    "深色",   "浅色",  "玻璃",        "透明"};
    static const QStringList terminal = {"font", "size",   "weight", "bold", "ligatures", "line spacing",
                                         "copy", "select", "quit",   "字体", "字号",      "粗细",
                                         "连字", "行距",   "拷贝",   "选中", "退出"};
    static const QStringList agents = {"claude code", "codex", "hooks", "status", "agent", "状态", "钩子"};
    static const QStringList projects = {"icon",         "github", "avatar", "diff", "changes",
                                         "side by side", "图标",   "头像",   "改动", "对照"};
    static const QStringList machines = {"ssh", "remote", "linux", "server", "host", "远程", "机器", "服务器"};
    static const QStringList phone = {"iphone",  "phone", "pairing", "relay", "tailscale",
                                      "browser", "手机",  "配对",    "中继",  "浏览器"};
    static const QStringList account = {"sign in", "email", "账号", "登录", "邮箱"};
    switch (pane) {
    case SettingsPane::general: return general;
    case SettingsPane::appearance: return appearance;
    case SettingsPane::terminal: return terminal;
    case SettingsPane::agents: return agents;
    case SettingsPane::projects: return projects;
    case SettingsPane::machines: return machines;
    case SettingsPane::phone: return phone;
    case SettingsPane::account: return account;
    }
    return general;
}

QStringList terms(const QString& query) {
    // The Unicode option makes \s cover white space beyond ASCII, such as the ideographic space
    // typed with Chinese input.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Skipping empty parts means a blank query gives no terms, not one empty term.
    return query.toLower().split(whiteSpace, Qt::SkipEmptyParts);
}

bool matches(SettingsPane pane, const QStringList& terms) {
    // Joined with spaces, and a term holds none, so a match can't run from one keyword into the
    // next.
    const QString text = (QStringList{SettingsPanes::title(pane)} + keywords(pane)).join(u' ').toLower();
    // Terms match as substrings and in any order: "vers" finds general, and "glass dark" finds
    // appearance. With no terms, all_of is true and the pane matches.
    return std::all_of(terms.begin(), terms.end(), [&](const QString& term) { return text.contains(term); });
}

QList<SettingsPane> matchingPanes(const QString& query) {
    const QStringList found = terms(query);
    QList<SettingsPane> panes;
    // Results keep the order of searchOrder and are not ranked; an empty query returns all of it.
    for (SettingsPane pane : searchOrder)
        if (matches(pane, found)) panes << pane;
    return panes;
}

}  // namespace SettingsSearch
