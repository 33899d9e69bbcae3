/*
 * Checks that FrameAssembler rebuilds length-prefixed bodies from a byte stream, however the
 * stream is cut. Feed appends finished bodies to the caller's vector and keeps an unfinished
 * header or body for the next call. An empty body yields no entry, and a negative length raises
 * CorruptStreamError.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "LoopbackServer.h"
#include "net/FrameAssembler.h"

using GameLib::socket::CorruptStreamError;
using GameLib::socket::FrameAssembler;
using QuillTest::ByteString;
using QuillTest::Frame;

namespace {
// Feeds the stream in pieces of at most `piece` bytes; returns the bodies as strings.
std::vector<std::string> Feed(FrameAssembler& frames, const ByteString& stream, size_t piece) {
    std::vector<std::string> bodies;
    std::vector<VellumEngine::BytesPtr> out;
    for (size_t at = 0; at < stream.size(); at += piece) {
        // The last piece may be shorter than the others, so its size is capped at what is left of
        // the stream.
        frames.Feed(stream.data() + at, std::min(piece, stream.size() - at), out);
        for (const auto& body : out) bodies.emplace_back(body->begin(), body->end());
        out.clear();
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
    std::vector<VellumEngine::BytesPtr> bodies;
    frames.Feed(chunk.data(), chunk.size(), bodies);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(std::string(bodies[0]->begin(), bodies[0]->end()), "hello");
    // A capacity equal to the length of "world!" shows that the buffer was allocated at the body's
    // exact size.
    EXPECT_EQ(bodies[1]->capacity(), 6u);
    EXPECT_FALSE(frames.waitingForHeader());
    const std::uint8_t rest[] = {'r', 't'};
    // The vector still holds the first two bodies, so the finished one becomes the third.
    frames.Feed(rest, 2, bodies);
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(std::string(bodies[2]->begin(), bodies[2]->end()), "part");
    EXPECT_TRUE(frames.waitingForHeader());
}

TEST(FrameAssembler, NegativeLengthIsACorruptStream) {
    FrameAssembler frames;
    // FF FF is -1 as a signed 16-bit length.
    EXPECT_THROW(Feed(frames, ByteString{0xFF, 0xFF}, 2), CorruptStreamError);
    EXPECT_TRUE(frames.waitingForHeader());
    // The bodies ahead of a corrupt header in the same chunk are kept.
    ByteString chunk = Frame("kept");
    // 00 80 is 0x8000, the lowest signed 16-bit value, -32768.
    chunk.insert(chunk.end(), {0x00, 0x80, 'x'});
    std::vector<VellumEngine::BytesPtr> bodies;
    // The assembler is called directly here because the helper's local vector would be lost when
    // the exception leaves it.
    EXPECT_THROW(frames.Feed(chunk.data(), chunk.size(), bodies), CorruptStreamError);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(std::string(bodies[0]->begin(), bodies[0]->end()), "kept");
    frames.reset();
    EXPECT_EQ(Feed(frames, Frame("ok"), 2), (std::vector<std::string>{"ok"}));
}
