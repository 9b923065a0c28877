/*
 * Checks the state behind device pairing, then the bounded pipe that carries a link's bytes. The
 * pairing tests work on a fresh network state in a temporary directory: an offer stores a secret
 * under an id, completing a pairing uses that offer up, and the outcome is read back through
 * lookups by key or from the loaded configuration. Keys appear as base64 text on the way in and as
 * raw bytes in lookups, so two small helpers build both forms from one fill byte. The pipe tests
 * run coroutines against an output budget, which several pipes can share, and follow its count as
 * bytes are written, read or shed.
 */
#include "base/base64.h"
#include "server/network/byte_pipe.h"
#include "server/network/link_handshake.h"
#include "server/network/pairing.h"
#include "server/tests/daemon_process.h"

#include <gtest/gtest.h>

using namespace server;
using namespace server::network;

namespace {

// Base64 of `size` equal bytes. A size other than 32 still gives well-formed base64, so a refusal
// comes from the length check and not from decoding. With the default size, key_text(7) and
// key_of(7) are the same key.
std::string key_text(std::uint8_t fill, std::size_t size = 32) {
    std::vector<unsigned char> bytes(size, fill);
    return base::base64_encode(bytes);
}

machine_link::Key key_of(std::uint8_t fill) {
    machine_link::Key key;
    key.fill(fill);
    return key;
}

// The directory is declared before the state built on its path, so it exists first and is removed
// last. GoogleTest makes a new fixture for each test, so no offer or device carries over.
struct PairingTest : ::testing::Test {
    tolvad_test::TempDir dir;
    NetworkState state{dir.path()};
};

}  // namespace

TEST(DeviceNames, CleaningTable) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // Runs of blanks become one space, U+3000 counts as a blank, and the ends are trimmed. U+200B
    // and U+202E are dropped, but the joiner U+200D stays. The limit is 64: 63 letters, a space
    // and "b" make 65, the cut leaves a trailing space, and that goes too, giving 63. A name with
    // nothing left is nullopt, not an empty string.
    const std::vector<Case> cases{
        {"  Ann\u200b  Phone\n", "Ann Phone"},
        {"a\tb\u3000c", "a b c"},
        {"x\u200dy", "x\u200dy"},
        {std::string(70, 'n'), std::string(64, 'n')},
        {std::string(63, 'n') + " b", std::string(63, 'n')},
        {"   \x01\x7f ", std::nullopt},
        {"", std::nullopt},
        {"名字\u202eabc", "名字abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(clean_device_name(c.in), c.out);
    }
}

TEST_F(PairingTest, OffersLiveAsLongAsAsked) {
    // One byte short and one byte long are both refused: the length must be exact.
    EXPECT_EQ(offer_pairing(state, "A", key_text(1, 31), 60).error().text(), "配对密钥要是 32 字节");
    EXPECT_EQ(offer_pairing(state, "A", key_text(1, 33), 60).error().text(), "配对密钥要是 32 字节");
    ASSERT_TRUE(offer_pairing(state, "A", key_text(1), 60));
    EXPECT_FALSE(offer_pairing(state, "A", key_text(2, 31), 60));
    EXPECT_EQ(pairing_secret(state, "A"), key_of(1));  // the bad secret replaced nothing

    // Zero seconds is a valid request, but the offer has already expired by the time its secret is
    // read.
    ASSERT_TRUE(offer_pairing(state, "ZERO", key_text(3), 0));
    EXPECT_FALSE(pairing_secret(state, "ZERO"));
    ASSERT_TRUE(offer_pairing(state, "LONG", key_text(4), 7200));
    {
        Lock lock(state.mutex);
        // The clock is read after the offer was made, so a lifetime capped at 3600 seconds can't
        // end later than this bound. The 7200 asked for would overshoot it by about an hour.
        EXPECT_LE(state.pairing_offers.at("LONG").deadline,
                  std::chrono::steady_clock::now() + std::chrono::seconds(3600));
    }
    // Most of the 60 seconds of "A" are left, so the secret is gone because of the cancel and not
    // because of the deadline.
    cancel_pairing(state, "A");
    EXPECT_FALSE(pairing_secret(state, "A"));
}

TEST_F(PairingTest, APairingUsesItsOfferAndReplacesTheSameKey) {
    ASSERT_TRUE(offer_pairing(state, "A", key_text(1), std::nullopt));
    ASSERT_TRUE(offer_pairing(state, "B", key_text(2), std::nullopt));
    ASSERT_TRUE(complete_pairing(state, "A", "D1", "Phone", key_of(9)));
    // An offer works once. The used id gets its own error even though the same key comes back.
    EXPECT_EQ(complete_pairing(state, "A", "D2", "Phone", key_of(9)).error().text(), "配对密钥已经用过了");
    // A device is identified by its key, not its id: pairing key 9 again through a new offer
    // replaces D1 with D3 instead of adding a second entry.
    ASSERT_TRUE(complete_pairing(state, "B", "D3", "Phone again", key_of(9)));
    Lock lock(state.mutex);
    const auto& devices = (*load_config(state))->devices;
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, "D3");
    EXPECT_EQ(devices[0].last_seen, devices[0].paired_at);
}

TEST_F(PairingTest, PeersAreKnownByTheirKeys) {
    ASSERT_TRUE(offer_pairing(state, "A", key_text(1), std::nullopt));
    ASSERT_TRUE(complete_pairing(state, "A", "D1", "Phone", key_of(9)));
    auto paired = identify_peer(state, key_of(9));
    ASSERT_TRUE(paired);
    EXPECT_TRUE(paired->paired);
    EXPECT_TRUE(paired->approved);
    EXPECT_FALSE(identify_peer(state, key_of(8)));

    // Account devices: the first list after a relay change adds nothing; later ones report
    // only new ids; a malformed key never enters.
    const std::vector<protocol::IncomingDevice> first{{"M1", "Mac", key_text(7), "macos"}, {"BAD", "x", "short", {}}};
    // Neither entry is reported as new, yet M1 is stored and waits for approval, as the lookup and
    // the pending count below show.
    EXPECT_TRUE(set_account_devices(state, first).empty());
    auto account = identify_peer(state, key_of(7));
    ASSERT_TRUE(account);
    // A device known only through the account starts unapproved, unlike D1, which pairing approved
    // at once.
    EXPECT_FALSE(account->paired);
    EXPECT_FALSE(account->approved);
    EXPECT_EQ(pending_devices(state).size(), 1u);

    auto second = first;
    second.push_back({"M2", "iPad", key_text(6), std::nullopt});
    auto added = set_account_devices(state, second);
    // The second list holds M1, BAD and M2. M1 is already known and BAD has no valid key, which
    // leaves one addition.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].device.id, "M2");
    EXPECT_TRUE(added[0].pending);
    EXPECT_TRUE(set_account_devices(state, second).empty());

    EXPECT_TRUE(approve_device(state, key_text(7)));
    // The result tells whether anything changed, so approving twice gives false the second time.
    EXPECT_FALSE(approve_device(state, key_text(7)));
    EXPECT_TRUE(identify_peer(state, key_of(7))->approved);
    EXPECT_TRUE(deny_device(state, key_text(7)));
    // Denying takes the approval back but keeps the device known: the lookup still finds it.
    EXPECT_FALSE(identify_peer(state, key_of(7))->approved);
    EXPECT_FALSE(approve_device(state, "not a key"));
}

TEST_F(PairingTest, ApprovalsKeepTheNewest512) {
    for (int i = 0; i < 513; ++i) {
        std::vector<unsigned char> bytes(32, 0);
        // The index is spread over two bytes because one would repeat after 256 keys: 255 gives
        // 255, 0 and 256 gives 0, 1. All 513 keys are distinct, so exactly one must go.
        bytes[0] = static_cast<unsigned char>(i);
        bytes[1] = static_cast<unsigned char>(i >> 8);
        ASSERT_TRUE(approve_device(state, base::base64_encode(bytes)));
    }
    Lock lock(state.mutex);
    const auto& approved = *(*load_config(state))->approved_devices;
    EXPECT_EQ(approved.size(), 512u);
    // The key made at i = 0, the oldest approval and so the one dropped.
    std::vector<unsigned char> first(32, 0);
    EXPECT_EQ(std::find(approved.begin(), approved.end(), base::base64_encode(first)), approved.end());
}

TEST_F(PairingTest, RelayAndPhoneSettingsChangeOnlyWhenDifferent) {
    // No relay is set at first, so clearing it is no change. The result is true only when the
    // stored value differs.
    EXPECT_FALSE(set_relay(state, std::nullopt));
    EXPECT_TRUE(set_relay(state, protocol::RelayConfig{"https://b", "t"}));
    EXPECT_FALSE(set_relay(state, protocol::RelayConfig{"https://b", "t"}));
    EXPECT_TRUE(set_relay(state, std::nullopt));
    // A name that cleans to nothing falls back to the host name.
    set_phone_settings(state, std::string("   "), true);
    EXPECT_EQ(machine_name(state), host_name());
    set_phone_settings(state, std::string("  Desk  "), false);
    EXPECT_EQ(machine_name(state), "Desk");
}

TEST(BytePipe, BoundedAndEnding) {
    runtime::Runtime runtime{2, 1};
    runtime.block_on([&]() -> runtime::Task<void> {
        auto budget = runtime::OutputBudget::make();
        auto pipe = make_byte_pipe(co_await boost::asio::this_coro::executor, 4, *budget);
        std::array<char, 16> buffer;
        // A write larger than the buffer completes only as the reader takes bytes.
        auto writing =
            runtime::spawn(co_await boost::asio::this_coro::executor, [](ByteWriter& writer) -> runtime::Task<void> {
                // The writer comes in as a parameter because the coroutine may run after the
                // temporary lambda is gone; captures would go with it. The write is a separate
                // task since ten bytes can't fit in four, and waiting for it here would keep the
                // reads below from starting.
                co_await writer.write_all("abcdefghij");
                writer.shutdown();
            }(*pipe.writer));
        std::string got;
        for (;;) {
            auto read = co_await pipe.reader->read_some(buffer);
            // A count of zero means the end, which comes only after the bytes written before
            // shutdown were read.
            if (read.count == 0) break;
            EXPECT_LE(read.count, 4u);
            got.append(buffer.data(), read.count);
        }
        EXPECT_EQ(got, "abcdefghij");
        pipe.reader.reset();
        // With the writer shut down and the reader gone, a write returns false instead of waiting
        // for room.
        const bool written = co_await pipe.writer->write_all("x");
        EXPECT_FALSE(written);
    }());
}

// What waits in a pipe counts in the daemon's budget until it is read; past the budget the
// pipe furthest behind ends at both ends.
TEST(BytePipe, HeldBytesCountInTheBudgetAndAShedPipeEnds) {
    runtime::Runtime runtime{2, 1};
    runtime.block_on([&]() -> runtime::Task<void> {
        auto executor = co_await boost::asio::this_coro::executor;
        // Room for one block of 100'000 but not for two.
        auto budget = runtime::OutputBudget::make(150'000);
        auto pipe = make_byte_pipe(executor, pipe_capacity, *budget);
        const std::string block(100'000, 'b');
        const bool first = co_await pipe.writer->write_all(block);
        EXPECT_TRUE(first);
        EXPECT_GE(budget->used(), block.size());
        std::vector<char> buffer(block.size());
        for (std::size_t taken = 0; taken < block.size();) {
            auto read = co_await pipe.reader->read_some(std::span(buffer).subspan(taken));
            // Without this break a pipe that ended early would keep the loop going for good, as
            // `taken` would stop growing.
            if (read.count == 0) {
                ADD_FAILURE() << "the pipe ended early";
                break;
            }
            taken += read.count;
        }
        EXPECT_EQ(budget->used(), 0u);

        // Two blocks unread pass the budget: the pipe holding the first is shed.
        auto other = make_byte_pipe(executor, pipe_capacity, *budget);
        const bool held = co_await other.writer->write_all(block);
        EXPECT_TRUE(held);
        const bool past = co_await other.writer->write_all(block);
        EXPECT_FALSE(past);
        // The block that was held is not delivered: the reader sees the end at once.
        auto read = co_await other.reader->read_some(buffer);
        EXPECT_EQ(read.count, 0u);
        // What it held goes while its ends are still held.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The bytes are released by other work on the executor, so the count is polled. The
        // deadline turns a leak into a failed check instead of a hang.
        while (budget->used() != 0 && std::chrono::steady_clock::now() < deadline)
            co_await runtime::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(budget->used(), 0u);
        // The first pipe was not behind: it still carries bytes.
        const bool again = co_await pipe.writer->write_all("more");
        EXPECT_TRUE(again);
    }());
}

// A shed pipe lets go of its bytes only when its executor gets to it; until then the count
// still holds them, and charges past the limit shed nobody else.
TEST(BytePipe, NoOneElseIsShedWhileAShedPipeIsLettingGo) {
    runtime::Runtime runtime{2, 1};
    // No thread runs this context, so a shed pipe can't let go of its bytes until poll() is called
    // below.
    boost::asio::io_context pipes_executor;
    runtime.block_on([&]() -> runtime::Task<void> {
        auto budget = runtime::OutputBudget::make(250'000);
        auto furthest = make_byte_pipe(pipes_executor.get_executor(), pipe_capacity, *budget);
        auto next = make_byte_pipe(pipes_executor.get_executor(), pipe_capacity, *budget);
        auto writing = make_byte_pipe(pipes_executor.get_executor(), pipe_capacity, *budget);
        const bool held_furthest = co_await furthest.writer->write_all(std::string(120'000, 'a'));
        const bool held_next = co_await next.writer->write_all(std::string(100'000, 'b'));
        // 120'000 + 100'000 fits in 250'000; another 60'000 makes 280'000, so the pipe holding the
        // most is shed. The one whose write passed the limit goes on.
        const bool past = co_await writing.writer->write_all(std::string(60'000, 'c'));
        EXPECT_TRUE(held_furthest && held_next && past);
        const bool ended = co_await furthest.writer->write_all("x");
        EXPECT_FALSE(ended);

        const bool still_past = co_await writing.writer->write_all(std::string(1'000, 'c'));
        EXPECT_TRUE(still_past);
        const bool next_kept = co_await next.writer->write_all("x");
        EXPECT_TRUE(next_kept);

        pipes_executor.poll();
        // Of about 281'000 counted, the shed pipe's 120'000 are gone, leaving about 161'000.
        EXPECT_LT(budget->used(), 200'000u);
        // Past the limit again, the furthest of the rest goes: here the one that wrote.
        const bool over = co_await next.writer->write_all(std::string(100'000, 'b'));
        // About 261'000 now. `next` holds some 200'000 against 61'000 in `writing`, so this time
        // the writer itself is shed.
        EXPECT_FALSE(over);
        const bool writing_kept = co_await writing.writer->write_all("x");
        EXPECT_TRUE(writing_kept);
    }());
}
