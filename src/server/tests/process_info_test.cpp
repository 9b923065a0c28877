/*
 * Checks what is read about a process, how that is encoded as JSON, and which characters are
 * stripped from text.
 */
#include "server/core/process_info.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ProcessInfo, ReadsThisProcessAndNothingForAMissingOne) {
    auto info = server::session::process_info(::getpid());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "tolvad_server_t");  // the kernel keeps 15 bytes of the command name
    ASSERT_TRUE(info->executable);
    EXPECT_TRUE(info->executable->ends_with("tolvad_server_tests"));
    ASSERT_FALSE(info->arguments.empty());
    EXPECT_TRUE(info->arguments.front().ends_with("tolvad_server_tests"));
    // 1073741823 is above Linux's largest process id, 4194304, so no process can have it.
    EXPECT_EQ(server::session::process_info(0x3fffffff), std::nullopt);
}

// An unset executable leaves its key out of the JSON rather than writing null.
TEST(ProcessInfo, WrittenWithoutAnAbsentExecutable) {
    const protocol::ProcessInfo info{"sh", std::nullopt, {"-sh"}};
    EXPECT_EQ(protocol::encode_document(info, false), R"({"name":"sh","arguments":["-sh"]})");
}

// C1 controls take two bytes in UTF-8, so removal must go by code point: П is d0 9f, and dropping
// the 9f alone would break it.
TEST(StripControlChars, RemovesC0AndC1AndKeepsEverythingElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b]0;title\x07 rest", "]0;title rest"},
        {"tab\there\r\n", "tabhere"},
        {"Привет 👋", "Привет 👋"},
        {"a\xc2\x85"
         "b\xc2\xa0"
         "c",
         "ab\xc2\xa0"
         "c"},  // U+0085 goes, U+00A0 stays
        {"del\x7f", "del"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(server::strip_control_chars(input), expected) << input;
}
