// Project icons handed to a real tolvad: stored for the Mac's application and served to
// later connections, refused to a paired device.

#include "server/core/digest.h"
#include "server/tests/network_linked_daemon.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace tolvad_test;
using nlohmann::json;

namespace {

// Sends project icons as base64 over control connections to a running daemon and checks the
// answers, the icon directory and the log. The fixture first sends a layout naming the icon's
// SHA-256, so a later refusal or empty answer cannot be blamed on an icon that no project uses.
// Each test then puts an icon and sends a further request on the same connection; since requests
// are taken in order, its answer shows that the put has been dealt with, and only then are files
// and log read.
std::string sha256(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string text;
    server::push_hex(digest, text);
    return text;
}

// A file that cannot be opened reads as an empty string, so a missing log or icon fails the
// comparison in the test and does not throw.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

struct IconPutTest : ::testing::Test, LinkedDaemon {
    // The escape ends after 89 because "P" is not a hexadecimal digit. The byte is not valid text
    // on its own, so the icon has to survive as binary.
    const std::string png = "\x89PNG icon bytes";
    // Computed from the member above, so the two must stay in this order.
    const std::string hash = sha256(png);

    IconPutTest() {
        request(json{
            {"type", "layout"},
            {"projects", {{{"id", "P"}, {"name", "p"}, {"path", "/p"}, {"sessions", json::array()}, {"icon", hash}}}}}
                    .dump());
        // Waiting for the event makes sure the layout is in effect before a test body runs. It
        // throws because GoogleTest's ASSERT macros cannot be used in a constructor.
        if (!next_event("layout")) throw std::runtime_error("no layout");
    }
    // Returns the request without a line feed; a caller that writes to a raw stream has to add it.
    static std::string put(const std::string& hash, const std::string& data) {
        return json{{"type", "project_icon_put"}, {"hash", hash}, {"data", data}}.dump();
    }
    std::string icon_file(const std::string& name) const {
        return (daemon_.dir() / "icons" / (name + ".png")).string();
    }
    std::string log() const { return read_file(daemon_.dir() / "tolvad.log"); }
};

}  // namespace

TEST_F(IconPutTest, AStoredIconIsServedAtOnceAndToLaterConnections) {
    // The put is finished before the next line is read, so the very next request finds it.
    request(put(hash, base::base64_encode(png)));
    request(json{{"type", "project_icon"}, {"hash", hash}}.dump());
    auto served = next_event("project_icon");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->value("data", ""), base::base64_encode(png));
    EXPECT_EQ(read_file(icon_file(hash)), png);

    Client later(daemon_.socket());
    // A bare client has to introduce itself as a control connection before its first request.
    later.send(R"({"role":"control","protocol":1})"
               "\n");
    later.send(json{{"type", "project_icon"}, {"hash", hash}}.dump() + "\n");
    std::optional<json> answer;
    // Skips the other events until the icon's answer. If the stream ends first, the last line read
    // stays in the variable, and its missing "data" fails the comparison below.
    while (auto line = later.line()) {
        answer = json::parse(*line);
        if (answer->at("type") == "project_icon") break;
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value("data", ""), base::base64_encode(png));
}

TEST_F(IconPutTest, AnIconThatFailsItsChecksIsNotStoredAndIsLogged) {
    std::string upper = hash;
    // An uppercase digit makes the name malformed. "bad-hash" is expected and not "hash-mismatch",
    // so the form of the name is checked before the digest is compared.
    upper[0] = 'A';
    // One byte more than 512 KiB, 524288. It is sent with its true digest, so its size is the only
    // thing to refuse.
    const std::string over(524289, 'i');
    struct Case {
        std::string hash;
        std::string data;
        std::string word;
    };
    // Each case breaks one check and names the word logged for it. The words differ, so a line
    // left by an earlier case cannot satisfy a later one.
    const Case cases[] = {
        {upper, base::base64_encode(png), "bad-hash"},
        {hash, "not base64!", "bad-data"},
        {sha256(over), base::base64_encode(over), "too-large"},
        {std::string(64, '0'), base::base64_encode(png), "hash-mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        request(put(c.hash, c.data));
        request(R"({"type":"network_status"})");  // a round trip: the put is behind us
        ASSERT_TRUE(next_event("network"));
        EXPECT_FALSE(std::filesystem::exists(icon_file(c.hash)));
        EXPECT_NE(log().find("项目图标存不了 err=" + c.word), std::string::npos) << log();
    }
    // Even the directory is missing after four refusals, so it is not created before an icon has
    // passed its checks.
    EXPECT_FALSE(std::filesystem::exists(daemon_.dir() / "icons"));
}

TEST_F(IconPutTest, ADeviceMayNotStoreIcons) {
    auto device = paired_device("ICONS");
    const auto control = open_control(*device);
    // The same put that is stored in the first test, so what differs is that it comes from a
    // paired device.
    device->send(control, put(hash, base::base64_encode(png)) + "\n");
    // Requests of one connection are taken in order: the answer comes after the refusal.
    device->send(control, json{{"type", "project_icon"}, {"hash", hash}}.dump() + "\n");
    std::optional<json> answer;
    while (auto line = device->line(control)) {
        answer = json::parse(*line);
        if (answer->at("type") == "project_icon") break;
    }
    ASSERT_TRUE(answer);
    // The layout names this hash, so an answer without data means that there was no icon to serve.
    EXPECT_FALSE(answer->contains("data"));
    EXPECT_FALSE(std::filesystem::exists(icon_file(hash)));
    EXPECT_NE(log().find("手机连过来的不能交项目图标 origin="), std::string::npos) << log();
}
