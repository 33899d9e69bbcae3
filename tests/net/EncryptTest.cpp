#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "NetScriptFixture.h"
#include "net/ByteArray.h"
#include "net/Encrypt.h"

using GameLib::encrypt::Encrypt;
using VellumEngine::Bytes;
using VellumEngine::MakeBytes;

namespace {

// An encoded resource as the packer makes it: marker, count, mask length, mask, and the
// payload with its first count bytes combined with the mask.
Bytes Encode(const std::string& key, std::int32_t count, const Bytes& mask, Bytes payload) {
    GameLib::socket::ByteArray a;
    a.writeString(key);
    a.writeInt(count);
    a.writeShort(std::int16_t(mask.size()));
    Bytes out = a.bytes();
    out.insert(out.end(), mask.begin(), mask.end());
    for (std::int32_t i = 0; i < count && !mask.empty(); ++i) payload[size_t(i)] ^= mask[size_t(i) % mask.size()];
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Encrypt WithKey(const std::string& key) {
    Encrypt e;
    e.SetEncryptResKey(key);
    return e;
}

}  // namespace

TEST(Encrypt, UnmarkedDataPassesThroughAsTheSameBuffer) {
    Encrypt none;
    auto data = MakeBytes(Encode("res", 2, {9}, {1, 2, 3}));
    EXPECT_FALSE(none.CheckNeedEncryptRes(data));
    EXPECT_EQ(none.EncryptRes(data), data);  // before SetEncryptResKey

    Encrypt e = WithKey("res");
    EXPECT_TRUE(e.CheckNeedEncryptRes(data));
    // Any one differing byte among the marker's M = 5 bytes: unchanged.
    for (size_t i = 0; i < 5; ++i) {
        Bytes changed = *data;
        changed[i] ^= 0x01;
        auto changedPtr = MakeBytes(changed);
        EXPECT_FALSE(e.CheckNeedEncryptRes(changedPtr)) << i;
        EXPECT_EQ(e.EncryptRes(changedPtr), changedPtr) << i;
    }
    auto shorter = MakeBytes({3, 0, 'r', 'e'});
    EXPECT_EQ(e.EncryptRes(shorter), shorter);
    EXPECT_EQ(e.EncryptRes(nullptr), nullptr);
}

TEST(Encrypt, MarkedResourcesAreDecoded) {
    struct Case {
        const char* name;
        std::int32_t count;
        Bytes mask;
        Bytes payload;
    };
    const Case cases[] = {
        {"count 0 leaves the payload as stored", 0, {0x55, 0x66}, {1, 2, 3, 4}},
        {"count = payload length masks every byte", 4, {0x55, 0x66}, {1, 2, 3, 4}},
        {"a 3-byte mask over 7 bytes cycles 0 1 2 0 1 2 0", 7, {0x10, 0x20, 0x40}, {0, 0, 0, 0, 0, 0, 0}},
        {"bytes from count on stay as stored", 2, {0xFF}, {1, 2, 3, 4}},
        {"an empty payload", 0, {}, {}},
        {"a negative count masks nothing", -3, {0x55}, {7, 8}},
    };
    Encrypt e = WithKey("key");
    for (const Case& c : cases) {
        Bytes stored = Encode("key", std::max(c.count, 0), c.mask, c.payload);
        if (c.count < 0) std::memcpy(stored.data() + 5, &c.count, 4);  // the count field follows the 5-byte marker
        auto out = e.EncryptRes(MakeBytes(stored));
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(*out, c.payload) << c.name;
    }
    // The cycling shown on the wire: a zero payload comes back as the mask repeated.
    Bytes zeros(7, 0), masked = Encode("key", 7, {0x10, 0x20, 0x40}, zeros);
    EXPECT_EQ(Bytes(masked.end() - 7, masked.end()), (Bytes{0x10, 0x20, 0x40, 0x10, 0x20, 0x40, 0x10}));
}

TEST(Encrypt, KeysBecomeMarkersInStringForm) {
    Encrypt empty = WithKey("");
    EXPECT_TRUE(empty.CheckNeedEncryptRes(MakeBytes({0, 0, 1})));  // marker 00 00
    EXPECT_FALSE(empty.CheckNeedEncryptRes(MakeBytes({0, 1})));
    EXPECT_EQ(*empty.EncryptRes(MakeBytes(Encode("", 1, {0xF0}, {0x0F, 9}))), (Bytes{0x0F, 9}));

    Encrypt absent;
    absent.SetEncryptResKey(std::nullopt);  // an empty marker: every data matches
    EXPECT_TRUE(absent.CheckNeedEncryptRes(MakeBytes({0xAB})));
    Bytes bare = {1, 0, 0, 0, 1, 0, 0x0F, 0xF0};  // count 1, L 1, mask 0F, payload F0
    EXPECT_EQ(*absent.EncryptRes(MakeBytes(bare)), (Bytes{0xFF}));

    Encrypt chinese = WithKey("资源");
    EXPECT_TRUE(chinese.CheckNeedEncryptRes(MakeBytes(Encode("资源", 0, {}, {1}))));
}

TEST(Encrypt, MalformedResourcesFail) {
    struct Case {
        const char* name;
        Bytes data;
        const char* error;
    };
    Bytes marker = {1, 0, 'k'};
    auto with = [&](Bytes rest) {
        Bytes d = marker;
        d.insert(d.end(), rest.begin(), rest.end());
        return d;
    };
    const Case cases[] = {
        {"header cut short", with({1, 0, 0, 0, 1}), "header"},
        {"negative mask length", with({0, 0, 0, 0, 0xFF, 0xFF}), "negative mask length"},
        {"mask past the end", with({0, 0, 0, 0, 5, 0, 1, 2}), "runs past"},
        {"empty mask with a count", with({1, 0, 0, 0, 0, 0, 9}), "empty mask"},
        {"count over the payload", with({3, 0, 0, 0, 1, 0, 0x55, 1, 2}), "exceeds the payload"},
    };
    Encrypt e = WithKey("k");
    for (const Case& c : cases) {
        try {
            e.EncryptRes(MakeBytes(c.data));
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const std::runtime_error& err) {
            EXPECT_NE(std::string(err.what()).find(c.error), std::string::npos) << c.name << ": " << err.what();
        }
    }
}

class EncryptScript : public QuillTest::NetScriptFixture {};

TEST_F(EncryptScript, ScriptsDecodeResources) {
    ASSERT_EQ(Run(R"(
        local e = GameLib.encrypt.Encrypt.New()
        r_before = e:CheckNeedEncryptRes("\1\0k")
        e:SetEncryptResKey("k")
        local out = e:EncryptRes("\1\0k\2\0\0\0\1\0\32AB")
        r_type, r_text = tostring(type(out)), out:str()
        r_same = e:EncryptRes("plain"):str()
        r_ok, r_err = pcall(e.EncryptRes, e, "\1\0k\9\0\0\0\1\0\32AB")
    )"), "");
    EXPECT_EQ(Eval("r_before"), "false");
    EXPECT_EQ(Eval("r_type"), "userdata");
    EXPECT_EQ(Eval("r_text"), "ab");
    EXPECT_EQ(Eval("r_same"), "plain");
    EXPECT_EQ(Eval("r_ok"), "false");
    EXPECT_NE(Eval("r_err").find("exceeds the payload"), std::string::npos);
}
