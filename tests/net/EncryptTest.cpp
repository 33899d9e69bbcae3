/*
 * Checks how Encrypt recognises and decodes marked resources, first from C++ and then from Lua.
 * SetEncryptResKey turns a key into a marker, a 16-bit little-endian length followed by the key's
 * bytes, and EncryptRes compares the start of the data with it. Data without the marker comes back
 * as the same buffer. Marked data continues with a 32-bit count, a 16-bit mask length, the mask
 * and the payload, whose first count bytes are XORed with the cycling mask.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "NetScriptFixture.h"
#include "net/Encrypt.h"
#include "support/TestBytes.h"

using GameLib::encrypt::Encrypt;
using VellumEngine::Bytes;
using VellumEngine::MakeBytes;
using QuillTest::FromHex;
using QuillTest::Hex;

namespace {

Encrypt WithKey(const std::string& key) {
    Encrypt e;
    e.SetEncryptResKey(key);
    return e;
}

}  // namespace

TEST(Encrypt, UnmarkedDataPassesThroughAsTheSameBuffer) {
    Encrypt none;
    // A complete resource for key "res": count 2 and mask 09 would turn the payload 08 0B 03 into
    // 01 02 03.
    auto data = MakeBytes(FromHex("03 00 72 65 73 02 00 00 00 01 00 09 08 0B 03"));  // marker "res"
    EXPECT_FALSE(none.CheckNeedEncryptRes(data));
    // This compares pointers, not contents, so returning an equal copy would fail.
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
    // Four bytes against a five-byte marker: the comparison has to respect the end of the data.
    auto shorter = MakeBytes({3, 0, 'r', 'e'});
    EXPECT_EQ(e.EncryptRes(shorter), shorter);
    EXPECT_EQ(e.EncryptRes(nullptr), nullptr);
}

TEST(Encrypt, MarkedResourcesAreDecoded) {
    // Wires written out by hand: marker "key" (03 00 6B 65 79), count (4 bytes), mask length
    // (2 bytes), the mask, then the stored payload.
    struct Case {
        const char* name;
        const char* wire;
        const char* payload;
    };
    // In the cycling case 11 22 44 18 is XORed with 10 20 40 10, which gives 01 02 04 08. The
    // negative count FD FF FF FF is -3 as a signed 32-bit value, so 07 08 stays as stored.
    const Case cases[] = {
        {"count 0 leaves the payload as stored", "03 00 6B 65 79 00 00 00 00 02 00 55 66 01 02 03 04", "01 02 03 04"},
        {"count = payload length masks every byte", "03 00 6B 65 79 04 00 00 00 02 00 55 66 54 64 56 62", "01 02 03 04"},
        {"a 3-byte mask over 7 bytes cycles 0 1 2 0 1 2 0", "03 00 6B 65 79 07 00 00 00 03 00 10 20 40 11 22 44 18 20 40 10",
         "01 02 04 08 00 00 00"},
        {"bytes from count on stay as stored", "03 00 6B 65 79 02 00 00 00 01 00 FF FE FD 03 04", "01 02 03 04"},
        {"an empty payload", "03 00 6B 65 79 00 00 00 00 00 00", ""},
        {"a negative count masks nothing", "03 00 6B 65 79 FD FF FF FF 01 00 55 07 08", "07 08"},
    };
    Encrypt e = WithKey("key");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = e.EncryptRes(MakeBytes(FromHex(c.wire)));
        ASSERT_TRUE(out);
        EXPECT_EQ(Hex(*out), c.payload);
    }
    // A count of 65537 (01 00 01 00) with mask 01: every one of the bytes is masked, which a
    // count read as 16 bits would not do.
    Bytes wire = FromHex("03 00 6B 65 79 01 00 01 00 01 00 01");
    // 65537 is 0x10001, so its low 16 bits are 1 and a 16-bit count would turn just the first A5
    // into A4.
    wire.insert(wire.end(), 65537, 0xA5);
    auto out = e.EncryptRes(MakeBytes(wire));
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, Bytes(65537, 0xA4));
}

TEST(Encrypt, KeysBecomeMarkersInStringForm) {
    // An empty key still yields the two length bytes as marker, unlike the absent key below, which
    // yields no bytes at all.
    Encrypt empty = WithKey("");
    EXPECT_TRUE(empty.CheckNeedEncryptRes(MakeBytes({0, 0, 1})));  // marker 00 00
    EXPECT_FALSE(empty.CheckNeedEncryptRes(MakeBytes({0, 1})));
    EXPECT_EQ(Hex(*empty.EncryptRes(MakeBytes(FromHex("00 00 01 00 00 00 01 00 F0 FF 09")))), "0F 09");

    Encrypt absent;
    absent.SetEncryptResKey(std::nullopt);  // an empty marker: every data matches
    EXPECT_TRUE(absent.CheckNeedEncryptRes(MakeBytes({0xAB})));
    Bytes bare = {1, 0, 0, 0, 1, 0, 0x0F, 0xF0};  // count 1, L 1, mask 0F, payload F0
    EXPECT_EQ(*absent.EncryptRes(MakeBytes(bare)), (Bytes{0xFF}));

    Encrypt chinese = WithKey("资源");
    EXPECT_TRUE(chinese.CheckNeedEncryptRes(MakeBytes(FromHex("06 00 E8 B5 84 E6 BA 90 00 00 00 00 00 00 01"))));  // UTF-8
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
    // The bytes after the marker break one rule each: five of the six header bytes, a mask length
    // of -1, a mask of 5 with 2 bytes left, a count of 1 with no mask to cycle, and a count of 3
    // over a 2-byte payload.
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
            // ADD_FAILURE is not fatal, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const std::runtime_error& err) {
            EXPECT_NE(std::string(err.what()).find(c.error), std::string::npos) << c.name << ": " << err.what();
        }
    }
}

class EncryptScript : public QuillTest::NetScriptFixture {};

TEST_F(EncryptScript, ScriptsDecodeResources) {
    // The raw string leaves the backslashes to Lua, whose escapes are decimal: \32 is the mask
    // byte 0x20, which turns "AB" into "ab". The last call claims a count of 9 over two payload
    // bytes, and pcall turns the failure into a result the test can read.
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
