#include <gtest/gtest.h>

#include <cstring>

#include "LoopbackServer.h"
#include "net/FrameAssembler.h"

using GameLib::socket::BodyBatch;
using GameLib::socket::CorruptStreamError;
using GameLib::socket::FrameAssembler;
using QuillTest::ByteString;
using QuillTest::Frame;

namespace {
// Feeds the stream in pieces of at most `piece` bytes; returns the bodies as strings.
std::vector<std::string> Bodies(BodyBatch& batch) {
    std::vector<std::string> bodies;
    while (!batch.empty()) {
        VellumEngine::BytesView b = batch.Take();
        bodies.emplace_back(b.data, b.data + b.size);
    }
    return bodies;
}

std::vector<std::string> Feed(FrameAssembler& frames, const ByteString& stream, size_t piece) {
    std::vector<std::string> bodies;
    BodyBatch out;
    for (size_t at = 0; at < stream.size(); at += piece) {
        frames.Feed(stream.data() + at, std::min(piece, stream.size() - at), out);
        for (std::string& body : Bodies(out)) bodies.push_back(std::move(body));
    }
    return bodies;
}
}  // namespace

TEST(FrameAssembler, SameBodiesForEverySplitOfTheStream) {
    // The 300-byte body has the length bytes 2C 01, so both header bytes matter when a one-byte
    // piece splits them. The whole stream is 313 bytes, which the 1000-byte piece delivers at
    // once.
    ByteString stream;
    for (const std::string& body : {std::string("a"), std::string(), std::string(300, 'z'), std::string("last")}) {
        ByteString f = Frame(body);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(1000)}) {
        FrameAssembler frames;
        EXPECT_EQ(Feed(frames, stream, piece), (std::vector<std::string>{"a", std::string(300, 'z'), "last"})) << piece;
        EXPECT_TRUE(frames.waitingForHeader());
    }
}

TEST(FrameAssembler, OneChunkYieldsEveryCompleteBodyAtItsExactSize) {
    FrameAssembler frames;
    ByteString chunk;
    for (const char* body : {"hello", "", "world!"}) {
        ByteString f = Frame(std::string(body));
        chunk.insert(chunk.end(), f.begin(), f.end());
    }
    chunk.insert(chunk.end(), {4, 0, 'p', 'a'});  // a frame that the next chunk finishes
    BodyBatch bodies;
    frames.Feed(chunk.data(), chunk.size(), bodies);
    ASSERT_EQ(bodies.count(), 2u);
    EXPECT_EQ(bodies.Take().size, 5u);
    EXPECT_EQ(bodies.Take().size, 6u);
    EXPECT_FALSE(frames.waitingForHeader());
    const std::uint8_t rest[] = {'r', 't'};
    frames.Feed(rest, 2, bodies);
    EXPECT_EQ(Bodies(bodies), std::vector<std::string>{"part"});
    EXPECT_TRUE(frames.waitingForHeader());
}

// A batch is refilled and read in turns, as the receive thread and the main thread use it.
TEST(BodyBatch, KeepsOrderWhileFilledAndReadInTurns) {
    BodyBatch batch, other;
    std::vector<std::string> taken;
    int next = 0;
    for (int round = 0; round < 50; ++round) {
        for (int k = 0; k < 1 + round % 7; ++k) {
            std::string body(size_t(1 + (next * 37) % 3000), char('a' + next % 26));
            other.Append({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
            ++next;
        }
        batch.AppendAll(other);
        EXPECT_TRUE(other.empty());
        for (int k = 0; k < round % 4 && !batch.empty(); ++k) {
            VellumEngine::BytesView b = batch.Take();
            taken.emplace_back(b.data, b.data + b.size);
        }
    }
    for (std::string& rest : Bodies(batch)) taken.push_back(std::move(rest));
    ASSERT_EQ(taken.size(), size_t(next));
    for (int i = 0; i < next; ++i) EXPECT_EQ(taken[size_t(i)], std::string(size_t(1 + (i * 37) % 3000), char('a' + i % 26))) << i;
    EXPECT_TRUE(batch.Take().empty());
}

TEST(FrameAssembler, NegativeLengthIsACorruptStream) {
    FrameAssembler frames;
    EXPECT_THROW(Feed(frames, ByteString{0xFF, 0xFF}, 2), CorruptStreamError);
    EXPECT_TRUE(frames.waitingForHeader());
    // The bodies ahead of a corrupt header in the same chunk are kept.
    ByteString chunk = Frame("kept");
    chunk.insert(chunk.end(), {0x00, 0x80, 'x'});
    BodyBatch bodies;
    EXPECT_THROW(frames.Feed(chunk.data(), chunk.size(), bodies), CorruptStreamError);
    EXPECT_EQ(Bodies(bodies), std::vector<std::string>{"kept"});
    frames.reset();
    EXPECT_EQ(Feed(frames, Frame("ok"), 2), (std::vector<std::string>{"ok"}));
}
