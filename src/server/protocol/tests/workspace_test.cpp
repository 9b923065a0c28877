/*
 * Checks how workspace requests and replies are read from JSON and written back. A table of texts
 * covers the choice of operation by the op tag and then the members of the chosen one, in object
 * and in array form; further cases pin defaults and the exact written text. A request nested in a
 * Hello must give the same errors as one on its own, and the reply cases show which members are
 * left out when unset.
 */
#include "server/protocol/workspace.h"

#include <gtest/gtest.h>

#include "decode_test_support.h"
#include "server/protocol/hello.h"

using namespace protocol;

TEST(WorkspaceRequest, TagAndMembers) {
    // In array form the tag is the first element, given by name or by index: 0 stands for list,
    // and 12 is refused because twelve operations take 0 to 11. The tag is settled before the
    // members, so op nope with path 7 reports the unknown variant. Lengths do not count the tag:
    // in ["read","a",0,100,5] four elements follow it where Read has three. In ["read","a"] offset
    // may be missing but limit, at index 2, may not, hence length 2.
    const DecodeCase cases[] = {
        {R"({"op":"list","path":"src"})", ""},
        {R"({"path":"src","op":"list"})", ""},
        {R"(["list","src"])", ""},
        {R"([0,"src"])", ""},
        {R"({"op":"List","path":"src"})",
         "unknown variant `List`, expected one of `list`, `read`, `tail`, `stamp`, `line_counts`, `git`, "
         "`download`, `write`, `upload`, `create`, `move`, `delete`"},
        {R"({"op":12,"path":"src"})", "invalid value: integer `12`, expected variant index 0 <= i < 12"},
        {R"({"op":null})", "invalid type: null, expected variant identifier"},
        {R"({"path":"src"})", "missing field `op`"},
        {"[]", "missing field `op`"},
        {R"({"op":"list","op":"list","path":"src"})", "duplicate field `op`"},
        {R"("list")", R"(invalid type: string "list", expected internally tagged enum WorkspaceRequest)"},
        {R"({"op":"nope","path":7})",
         "unknown variant `nope`, expected one of `list`, `read`, `tail`, `stamp`, `line_counts`, `git`, "
         "`download`, `write`, `upload`, `create`, `move`, `delete`"},
        {R"({"op":"list"})", "missing field `path`"},
        {R"({"op":"stamp","path":"a"})", ""},
        {R"({"op":"stamp"})", "missing field `path`"},
        {R"({"op":"read","path":"a","offset":null,"limit":100})", "invalid type: null, expected u64"},
        {R"({"op":"read","path":"a"})", "missing field `limit`"},
        {R"(["read","a"])", "invalid length 2, expected struct variant WorkspaceRequest::Read with 3 elements"},
        {R"(["read","a",0])", "invalid length 2, expected struct variant WorkspaceRequest::Read with 3 elements"},
        {R"(["read"])", "invalid length 0, expected struct variant WorkspaceRequest::Read with 3 elements"},
        {R"(["read","a",0,100])", ""},
        {R"(["read","a",0,100,5])", "invalid length 4, expected 3 elements in sequence"},
        {R"(["git","/repo"])", "invalid length 1, expected struct variant WorkspaceRequest::Git with 5 elements"},
        {R"({"op":"git","dir":"/repo","args":"status"})", R"(invalid type: string "status", expected a sequence)"},
        {R"({"op":"git","dir":"/repo","args":["log",1]})", "invalid type: integer `1`, expected a string"},
        {R"({"op":"git","dir":"/repo","args":[],"timeout":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"op":"git","dir":"/repo","args":[],"timeout":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"op":"git","dir":"/repo","args":[],"timeout":null})", ""},
        {R"({"op":"git","dir":"/repo","args":[],"operation":null})", "invalid type: null, expected a boolean"},
        {R"(["create"])", "invalid length 0, expected struct variant WorkspaceRequest::Create with 2 elements"},
        {R"({"op":"write","path":"f","length":-5})", "invalid value: integer `-5`, expected u64"},
        {R"({"op":"upload","length":1})", "missing field `dir`"},
        {R"({"op":"move","path":"a","to":"b","force":true})", ""},
    };
    for (const auto& c : cases) expect_decode<WorkspaceRequest>(c.line, c.error);
}

TEST(WorkspaceRequest, DefaultsAndWrittenForm) {
    // The missing offset becomes 0 and is no error.
    EXPECT_EQ(decode_ok<WorkspaceRequest>(R"({"op":"read","path":"a","limit":10})"),
              (WorkspaceRequest{WorkspaceRequest::Read{"a", 0, 10}}));
    const WorkspaceRequest git{WorkspaceRequest::Git{"/r", {"status"}, std::nullopt, false, std::nullopt}};
    EXPECT_EQ(decode_ok<WorkspaceRequest>(R"({"op":"git","dir":"/r","args":["status"]})"), git);
    // The last three members may be missing from the array, so this equals the object that gives
    // dir and args alone.
    EXPECT_EQ(decode_ok<WorkspaceRequest>(R"(["git","/r",["status"]])"), git);
    // Unset input and timeout are written as null and a false operation is written too, so the
    // text names all members of Git.
    expect_round_trip(git,
                      R"({"op":"git","dir":"/r","args":["status"],"input":null,"operation":false,"timeout":null})");
    EXPECT_EQ(decode_ok<WorkspaceRequest>(R"(["git","/repo",["commit"],null,true,30])"),
              (WorkspaceRequest{WorkspaceRequest::Git{"/repo", {"commit"}, std::nullopt, true, 30}}));
    EXPECT_EQ(decode_ok<WorkspaceRequest>(R"({"op":"create","path":"new"})"),
              (WorkspaceRequest{WorkspaceRequest::Create{"new", false}}));
    EXPECT_EQ(decode_ok<WorkspaceRequest>(R"(["create","new",true])"),
              (WorkspaceRequest{WorkspaceRequest::Create{"new", true}}));
    expect_round_trip(WorkspaceRequest{WorkspaceRequest::Upload{"/d", "a.png", 12}},
                      R"({"op":"upload","dir":"/d","name":"a.png","length":12})");
    // name and name_bytes travel side by side and both come back as given. When name_bytes is
    // unset, as in the case above, the member is left out, not written as null.
    expect_round_trip(WorkspaceRequest{WorkspaceRequest::Upload{"/d", "caf?", 1, "Y2Fm6Q=="}},
                      R"({"op":"upload","dir":"/d","name":"caf?","length":1,"name_bytes":"Y2Fm6Q=="})");
}

TEST(WorkspaceRequest, ErrorsInsideAHelloCarryNoPosition) {
    // The text matches the one expected for a request on its own, so callers see one wording for
    // both routes.
    expect_decode<Hello>(R"({"role":"workspace","protocol":1,"request":{"op":"nope"}})",
                         "unknown variant `nope`, expected one of `list`, `read`, `tail`, `stamp`, `line_counts`, "
                         "`git`, `download`, `write`, `upload`, `create`, `move`, `delete`");
    expect_decode<Hello>(R"({"role":"workspace","protocol":1,"request":"x"})",
                         R"(invalid type: string "x", expected internally tagged enum WorkspaceRequest)");
}

TEST(WorkspaceReply, WrittenForms) {
    expect_round_trip(WorkspaceReply{}, "{}");
    expect_round_trip(WorkspaceReply{.trashed = true}, R"({"trashed":true})");
    // The map is filled with b first, but std::map keeps its keys sorted, so a is written first.
    expect_round_trip(WorkspaceReply{.counts = std::map<std::string, std::uint64_t>{{"b", 2}, {"a", 1}}},
                      R"({"counts":{"a":1,"b":2}})");
    // The first entry shows just its name: a false dir and an unset size and modified are left
    // out.
    expect_round_trip(WorkspaceReply{.entries = std::vector<ListEntry>{ListEntry{.name = "x"},
                                                                       ListEntry{"d", true, 4096, 1700000000}}},
                      R"({"entries":[{"name":"x"},{"name":"d","dir":true,"size":4096,"modified":1700000000}]})");
    // status is signed, so -1 passes, and stderr_text appears under the name stderr.
    expect_round_trip(WorkspaceReply{.error = "failed",
                                     .message = "没有",
                                     .length = 3,
                                     .stream = true,
                                     .status = -1,
                                     .stderr_text = "fatal",
                                     .stamp = "s",
                                     .path = "/p",
                                     .name = "n"},
                      R"({"error":"failed","message":"没有","length":3,"stream":true,"status":-1,)"
                      R"("stderr":"fatal","stamp":"s","path":"/p","name":"n"})");
}
