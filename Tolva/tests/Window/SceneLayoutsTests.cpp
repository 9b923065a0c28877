#include "Tolva/Window/SceneLayouts.h"

#include <gtest/gtest.h>

#include <string>

using namespace SceneLayouts;

namespace {

const QString workspaceText = QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
const QString otherText = QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B");
const QUuid workspace = QUuid::fromString(workspaceText);
const QUuid other = QUuid::fromString(otherText);
const QUuid tab = QUuid::fromString(QStringLiteral("0E984725-C51C-4BF4-9960-E1C80E27ABA0"));

// Two panes side by side with a guest tab.
PaneLayout splitLayout() {
    PaneLayout layout({tab, QUuid::createUuid()}, tab);
    layout.split(tab, layout.panes().first().id, PaneLayout::Edge::trailing);
    layout.guests.insert(QUuid::createUuid());
    return layout;
}

std::string paneJson(const QUuid& id) {
    return "{\"pane\":{\"_0\":{\"id\":\"" + JsonCoding::uuidText(id).toStdString() + "\",\"tabs\":[\"" +
           JsonCoding::uuidText(tab).toStdString() + "\"]}}}";
}

// A layout whose root holds `levels` nodes from top to bottom: splits down to one pane.
std::string nestedLayoutJson(int levels) {
    const QUuid pane = QUuid::createUuid();
    std::string node = paneJson(pane);
    for (int level = 1; level < levels; ++level)
        node = "{\"split\":{\"_0\":{\"id\":\"" + JsonCoding::uuidText(QUuid::createUuid()).toStdString() +
               "\",\"axis\":\"vertical\",\"children\":[" + node + "],\"fractions\":[1]}}}";
    return "{\"root\":" + node + ",\"activePane\":\"" + JsonCoding::uuidText(pane).toStdString() + "\",\"guests\":[]}";
}

QString layoutsText(std::initializer_list<std::pair<QString, std::string>> members) {
    std::string text = "{";
    for (const auto& [name, value] : members) {
        if (text.size() > 1) text += ',';
        text += "\"" + name.toStdString() + "\":" + value;
    }
    return QString::fromStdString(text + "}");
}

}  // namespace

TEST(SceneLayouts, EncodingRoundTrips) {
    EXPECT_EQ(encodeLayouts({}), QStringLiteral("{}"));
    const QHash<QUuid, PaneLayout> layouts{{workspace, splitLayout()}, {other, PaneLayout({tab}, tab)}};
    const QString text = encodeLayouts(layouts);
    EXPECT_TRUE(text.contains(u'"' + workspaceText + u'"')) << text.toStdString();
    EXPECT_TRUE(text.contains(u'"' + otherText + u'"'));
    EXPECT_FALSE(text.contains(u' ') || text.contains(u'\n')) << "not compact";
    EXPECT_EQ(decodeLayouts(text), layouts);
}

TEST(SceneLayouts, DecodingOutsideText) {
    const std::string valid = encodeLayouts({{workspace, PaneLayout({tab}, tab)}}).toStdString();
    const std::string layout = valid.substr(valid.find(':') + 1, valid.size() - valid.find(':') - 2);
    struct Case {
        const char* name;
        QString text;
        QList<QUuid> workspaces;
    };
    const Case cases[] = {
        {"the empty text", QString(), {}},
        {"an empty object", QStringLiteral("{}"), {}},
        {"not JSON", QStringLiteral("{\"a\":"), {}},
        {"an array", QStringLiteral("[]"), {}},
        {"a number", QStringLiteral("12"), {}},
        {"a string", QStringLiteral("\"{}\""), {}},
        {"null", QStringLiteral("null"), {}},
        {"one layout", QString::fromStdString(valid), {workspace}},
        {"a lower-case name", layoutsText({{workspaceText.toLower(), layout}}), {workspace}},
        {"one bad layout spoils all", layoutsText({{workspaceText, layout}, {otherText, "{\"root\":1}"}}), {}},
        {"a bad layout under a bad name spoils all", layoutsText({{workspaceText, layout}, {"x", "[]"}}), {}},
        {"a node with both cases",
         layoutsText({{workspaceText, "{\"root\":{\"pane\":{},\"split\":{}},\"activePane\":\"" +
                                          workspaceText.toStdString() + "\"}"}}),
         {}},
        {"names that are not ids are dropped",
         layoutsText({{workspaceText, layout},
                      {u'{' + otherText + u'}', layout},
                      {u' ' + otherText, layout},
                      {QString(otherText).remove(u'-'), layout},
                      {QStringLiteral("workspace"), layout}}),
         {workspace}},
        {"two cases of one id", layoutsText({{workspaceText, layout}, {workspaceText.toLower(), layout}}), {workspace}},
        {"64 levels of nodes", layoutsText({{workspaceText, nestedLayoutJson(64)}}), {workspace}},
        {"65 levels of nodes", layoutsText({{workspaceText, nestedLayoutJson(65)}}), {}},
        {"deep arrays", QString(100000, u'['), {}},
        {"deep objects", QString(100000, u'{').replace(QStringLiteral("{"), QStringLiteral("{\"a\":")), {}},
    };
    for (const Case& c : cases) {
        const auto decoded = decodeLayouts(c.text);
        QList<QUuid> keys = decoded.keys();
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.workspaces) << c.name;
    }
}

TEST(SceneLayouts, ALowerCaseNameIsWrittenUpperCase) {
    const std::string valid = encodeLayouts({{workspace, PaneLayout({tab}, tab)}}).toStdString();
    const QString lower = QString::fromStdString(valid).replace(workspaceText, workspaceText.toLower());
    EXPECT_EQ(encodeLayouts(decodeLayouts(lower)).toStdString(), valid);
}

TEST(SceneLayouts, LegacyTabs) {
    const QString w = workspaceText;
    const QString o = otherText;
    const QString t = JsonCoding::uuidText(tab);
    struct Case {
        const char* name;
        QString text;
        QHash<QUuid, QUuid> tabs;
    };
    const Case cases[] = {
        {"the empty text", QString(), {}},
        {"one pair", w + u'=' + t, {{workspace, tab}}},
        {"lower case", w.toLower() + u'=' + t.toLower(), {{workspace, tab}}},
        {"two pairs, empty pieces around",
         QStringLiteral(",,") + w + u'=' + t + QStringLiteral(",,") + o + u'=' + w + u',',
         {{workspace, tab}, {other, workspace}}},
        {"a later pair replaces", w + u'=' + o + u',' + w + u'=' + t, {{workspace, tab}}},
        {"\"==\" still joins a pair", w + QStringLiteral("==") + t, {{workspace, tab}}},
        {"leading and trailing \"=\"", u'=' + w + u'=' + t + u'=', {{workspace, tab}}},
        {"three parts", w + u'=' + t + u'=' + o, {}},
        {"one part", w, {}},
        {"a space before an id", w + QStringLiteral("= ") + t, {}},
        {"braces", u'{' + w + QStringLiteral("}=") + t, {}},
        {"a tab that is no id", w + QStringLiteral("=tab,") + o + u'=' + t, {{other, tab}}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeLegacyTabs(c.text), c.tabs) << c.name;
}
