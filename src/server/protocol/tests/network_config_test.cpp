/*
 * Pins the stored network configuration down to its bytes and error texts: what a save writes,
 * what a load accepts or refuses, and what becomes of the file when either fails. Cases about text
 * call Config::deserialize and serialize in memory, while the file cases run save_config and
 * read_config on a path in a TempDir of their own.
 */
#include "server/protocol/network_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_files.h"

using namespace protocol;

namespace {

const char* kKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

std::string message_of(std::string_view text) {
    auto config = Config::deserialize(text);
    if (config) return "decoded";
    // For an error without a position find gives npos, and substr then keeps the whole message.
    return config.error().message.substr(0, config.error().message.find(" at line"));
}

}  // namespace

TEST(NetworkConfig, NewFileIsWrittenInThePrettyForm) {
    TempDir dir;
    Config config{.private_key = kKey, .public_key = kKey};
    const std::string path = dir.file("network.json");
    ASSERT_TRUE(save_config(path, config));
    // The whole text is compared, so member order, the two-space indent and the missing final
    // newline are part of the format. Unset members such as relay and approved_devices do not
    // appear.
    EXPECT_EQ(read_text(path), std::string("{\n  \"version\": 1,\n  \"enabled\": false,\n  \"port\": 47390,\n"
                                           "  \"private_key\": \"") +
                                   kKey + "\",\n  \"public_key\": \"" + kKey +
                                   "\",\n  \"devices\": [],\n  \"account_devices\": [],\n"
                                   "  \"account_devices_known\": false,\n  \"keep_phone_size\": false\n}");
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masking with 0777 strips the file type bits from st_mode; 0600 lets the owner alone read and
    // write the private key.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("network.json.tmp")));
    auto read = read_config(path);
    ASSERT_TRUE(read);
    // The first dereference takes the successful result, the second the config inside it, which is
    // empty when no file exists.
    EXPECT_EQ(**read, config);
}

TEST(NetworkConfig, MinimalFileLoadsWithDefaultsAndLosesUnknownMembers) {
    auto config = Config::deserialize(
        std::string(R"({"version":1,"private_key":"p","public_key":"k","future":{"x":1},"relay":null})"));
    ASSERT_TRUE(config) << config.error().message;
    EXPECT_FALSE(config->enabled);
    EXPECT_EQ(config->port, 47390);
    EXPECT_TRUE(config->devices.empty());
    EXPECT_FALSE(config->relay);
    EXPECT_FALSE(config->keep_phone_size);
    EXPECT_FALSE(config->approved_devices);
    const std::string text = config->serialize();
    for (const char* left_out : {"relay", "approved_devices", "denied_devices", "networks", "\"name\"", "future"})
        EXPECT_EQ(text.find(left_out), std::string::npos) << left_out;
}

TEST(NetworkConfig, PresenceRulesSurviveASave) {
    Config config{.private_key = "p", .public_key = "k"};
    // A list that is set but empty differs from an unset one: it is written as [] and must come
    // back set.
    config.approved_devices = std::vector<std::string>{};
    config.devices = {Device{"d", "Phone", "pk", 10, std::nullopt, std::nullopt}};
    config.account_devices = {Device{"a", "Mac", "pk2", 11, 12, "macos"}};
    const std::string text = config.serialize();
    EXPECT_NE(text.find("\"approved_devices\": []"), std::string::npos);
    // The newline right after null shows that last_seen closes the device object: an unset
    // last_seen is written, an unset platform is left out.
    EXPECT_NE(text.find("\"last_seen\": null\n"), std::string::npos);
    EXPECT_EQ(text.find("\"platform\": null"), std::string::npos);
    EXPECT_NE(text.find("\"platform\": \"macos\""), std::string::npos);
    auto back = Config::deserialize(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, config);
}

TEST(NetworkConfig, Refusals) {
    // The u16 range ends at 65535, so port 70000 is refused and not wrapped to 4464. An array is
    // read by position, which is why [] fails on its length and 5 on its type.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"private_key":"p","public_key":"k"})", "missing field `version`"},
        {R"({"version":1,"public_key":"k"})", "missing field `private_key`"},
        {R"({"version":1,"private_key":"p","public_key":"k","port":70000})",
         "invalid value: integer `70000`, expected u16"},
        {R"({"version":1,"private_key":"p","public_key":"k","denied_devices":null})",
         "invalid type: null, expected a sequence"},
        {R"({"version":1,"private_key":"p","public_key":"k","devices":[{"id":"d","name":"n","public_key":"k"}]})",
         "missing field `paired_at`"},
        {R"({"version":1,"private_key":"p","public_key":"k","relay":{"url":"u"}})", "missing field `token`"},
        {R"({"version":1,"version":1})", "duplicate field `version`"},
        {R"([])", "invalid length 0, expected struct Config with 14 elements"},
        {"5", "invalid type: integer `5`, expected struct Config"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(c.text), c.error) << c.text;
}

TEST(NetworkConfig, ReadingTheFile) {
    TempDir dir;
    const std::string path = dir.file("network.json");
    auto missing = read_config(path);
    ASSERT_TRUE(missing);
    // A missing file is a success holding nothing, which a caller can tell from the failure a
    // damaged file gives.
    EXPECT_FALSE(*missing);
    write_text(path, "{\"version\":1,");
    auto corrupt = read_config(path);
    ASSERT_FALSE(corrupt);
    EXPECT_EQ(corrupt.error().text(), "network.json 读不懂: EOF while parsing a value at line 1 column 13");
    EXPECT_EQ(read_text(path), "{\"version\":1,");
}

TEST(NetworkConfig, FailedSaveLeavesTheFileUntouched) {
    TempDir dir;
    const std::string path = dir.file("network.json");
    write_text(path, "old");
    // A directory where the temporary file would go makes the save fail before the rename.
    std::filesystem::create_directory(dir.file("network.json.tmp"));
    EXPECT_FALSE(save_config(path, Config{.private_key = "p", .public_key = "k"}));
    EXPECT_EQ(read_text(path), "old");
}
