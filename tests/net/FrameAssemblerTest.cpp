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
    size_t at = 0;
    while (at < stream.size()) {
        auto space = frames.space();
        size_t n = std::min({piece, space.size(), stream.size() - at});
        std::memcpy(space.data(), stream.data() + at, n);
        at += n;
        if (auto body = frames.commit(n)) bodies.emplace_back(body->begin(), body->end());
    }
    return bodies;
}
}  // namespace

TEST(FrameAssembler, SameBodiesForEverySplitOfTheStream) {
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

TEST(FrameAssembler, ABodyIsAllocatedAtItsExactSize) {
    FrameAssembler frames;
    ByteString header = {5, 0};
    std::memcpy(frames.space().data(), header.data(), 2);
    EXPECT_EQ(frames.commit(2), nullptr);
    auto space = frames.space();
    ASSERT_EQ(space.size(), 5u);
    std::memcpy(space.data(), "hello", 5);
    auto body = frames.commit(5);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->size(), 5u);
    EXPECT_EQ(body->capacity(), 5u);
    EXPECT_EQ(static_cast<const void*>(body->data()), static_cast<const void*>(space.data()));  // received in place
}

TEST(FrameAssembler, NegativeLengthIsACorruptStream) {
    FrameAssembler frames;
    EXPECT_THROW(Feed(frames, ByteString{0xFF, 0xFF}, 2), CorruptStreamError);
    EXPECT_TRUE(frames.waitingForHeader());
    EXPECT_EQ(Feed(frames, Frame("ok"), 2), (std::vector<std::string>{"ok"}));
}
