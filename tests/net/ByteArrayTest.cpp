/*
 * Checks the byte buffer behind socket messages, first through its C++ methods and then through
 * its Lua binding. Writers and readers share one position, so a message is read back by loading
 * its bytes into a second array or by moving the position to 0. Numbers are little-endian without
 * padding, and strings carry a byte count before their UTF-8 text. A failed call throws and must
 * leave bytes and position as they were; in scripts it appears as an error. After reSet, reading
 * and writing fail until init makes the array usable again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "NetScriptFixture.h"
#include "net/ByteArray.h"
#include "support/TestBytes.h"

using GameLib::socket::ByteArray;
using VellumEngine::Bytes;
using VellumEngine::MakeBytes;
using QuillTest::FromHex;
using QuillTest::Hex;

namespace {

// Empty text skips the load altogether, which the "nothing to read" case depends on. Otherwise the
// position is 0 after the load, so the first read starts at the first byte.
ByteArray Loaded(const std::string& hex) {
    ByteArray a;
    if (!hex.empty()) a.loadBytes(MakeBytes(FromHex(hex)));
    return a;
}

}  // namespace

// Each row writes to a fresh array, so the expected bytes are its whole content. getSendBytes
// doesn't stop at the position: the overwrite row leaves it at 2 and still gives 4 bytes.
TEST(ByteArray, WritersProduceTheWireForms) {
    struct Case {
        const char* name;
        std::function<void(ByteArray&)> write;
        const char* wire;
    };
    // A string's 16-bit prefix counts bytes after repair, not characters: "a\xFF" becomes 61 EF BF
    // BD, so its prefix is 4. writeNumber stores a signed 64-bit integer and drops the fraction
    // toward zero, so -3.9 gives -3, FD followed by seven FF. NaN becomes 0 and infinity the
    // largest value, since a plain C++ cast of either to an integer would be undefined.
    const Case cases[] = {
        {"short -2", [](ByteArray& a) { a.writeShort(-2); }, "FE FF"},
        {"int 1", [](ByteArray& a) { a.writeInt(1); }, "01 00 00 00"},
        {"int min", [](ByteArray& a) { a.writeInt(INT32_MIN); }, "00 00 00 80"},
        {"byte 255", [](ByteArray& a) { a.writeByte(255); }, "FF"},
        {"booleans", [](ByteArray& a) { a.writeBoolean(true); a.writeBoolean(false); }, "01 00"},
        {"string abc", [](ByteArray& a) { a.writeString("abc"); }, "03 00 61 62 63"},
        {"empty string", [](ByteArray& a) { a.writeString(""); }, "00 00"},
        {"string of UTF-8", [](ByteArray& a) { a.writeString("\xE4\xBD\xA0"); }, "03 00 E4 BD A0"},
        {"ill-formed UTF-8 is repaired", [](ByteArray& a) { a.writeString("a\xFF"); }, "04 00 61 EF BF BD"},
        {"number 3.9", [](ByteArray& a) { a.writeNumber(3.9); }, "03 00 00 00 00 00 00 00"},
        {"number -3.9", [](ByteArray& a) { a.writeNumber(-3.9); }, "FD FF FF FF FF FF FF FF"},
        {"number 2^40", [](ByteArray& a) { a.writeNumber(1099511627776.0); }, "00 00 00 00 00 01 00 00"},
        {"number NaN", [](ByteArray& a) { a.writeNumber(NAN); }, "00 00 00 00 00 00 00 00"},
        {"number +inf saturates", [](ByteArray& a) { a.writeNumber(INFINITY); }, "FF FF FF FF FF FF FF 7F"},
        {"no padding between fields", [](ByteArray& a) { a.writeByte(1); a.writeInt(2); a.writeShort(3); }, "01 02 00 00 00 03 00"},
        {"overwrite at the position", [](ByteArray& a) { a.writeInt(-1); a.setPosition(1); a.writeByte(0); }, "FF 00 FF FF"},
        {"gap is zero-filled", [](ByteArray& a) { a.setPosition(3); a.writeByte(9); }, "00 00 00 09"},
    };
    for (const Case& c : cases) {
        ByteArray a;
        c.write(a);
        EXPECT_EQ(Hex(*a.getSendBytes()), c.wire) << c.name;
    }
}

// Checks the position as well as the value, because a reader that advances by a wrong amount would
// spoil each field after it.
TEST(ByteArray, ReadersDecodeTheWireForms) {
    struct Case {
        const char* name;
        const char* wire;
        std::function<std::string(ByteArray&)> read;
        const char* value;
        std::uint32_t positionAfter;
    };
    // Goes through a 64-bit integer so that the text has no decimals. The double parameter is
    // exact for these rows, the largest being 1976943448883713, below 2^53.
    auto num = [](double v) { return std::to_string(std::int64_t(v)); };
    // A string whose prefix promises more than is left gives what there is: 05 00 61 62 reads as
    // ab and ends at 4. Ill-formed UTF-8 turns into U+FFFD. The cut-off sequence E4 BD counts as
    // one error, while ED A0 80, C0 AF and F4 90 80 80 give one replacement per byte, because
    // their second byte can't follow the first. Literals such as "\xEF\xBF\xBD" "b" are split
    // because b would otherwise be read as another hex digit.
    const Case cases[] = {
        {"byte FF", "FF", [&](ByteArray& a) { return num(a.readByte()); }, "-1", 1},
        {"ubyte FF", "FF", [&](ByteArray& a) { return num(a.readUByte()); }, "255", 1},
        {"boolean 02", "02", [](ByteArray& a) { return std::string(a.readBoolean() ? "true" : "false"); }, "true", 1},
        {"boolean 00", "00", [](ByteArray& a) { return std::string(a.readBoolean() ? "true" : "false"); }, "false", 1},
        {"short", "FE FF", [&](ByteArray& a) { return num(a.readShort()); }, "-2", 2},
        {"ushort", "FE FF", [&](ByteArray& a) { return num(a.readUShort()); }, "65534", 2},
        {"int", "FF FF FF FF", [&](ByteArray& a) { return num(a.readInt()); }, "-1", 4},
        {"uint", "FF FF FF FF", [&](ByteArray& a) { return num(a.readUInt()); }, "4294967295", 4},
        {"number -1", "FF FF FF FF FF FF FF FF", [&](ByteArray& a) { return num(a.readNumber()); }, "-1", 8},
        // Rows whose bytes differ, so that a reader with the wrong byte order fails.
        {"short little-endian", "01 80", [&](ByteArray& a) { return num(a.readShort()); }, "-32767", 2},
        {"ushort little-endian", "01 80", [&](ByteArray& a) { return num(a.readUShort()); }, "32769", 2},
        {"int little-endian", "01 02 03 84", [&](ByteArray& a) { return num(a.readInt()); }, "-2080177663", 4},
        {"uint little-endian", "01 02 03 84", [&](ByteArray& a) { return num(a.readUInt()); }, "2214789633", 4},
        {"number little-endian", "01 02 03 04 05 06 07 00", [&](ByteArray& a) { return num(a.readNumber()); },
         "1976943448883713", 8},
        {"string", "03 00 61 62 63", [](ByteArray& a) { return a.readString(); }, "abc", 5},
        {"string ends early", "05 00 61 62", [](ByteArray& a) { return a.readString(); }, "ab", 4},
        {"empty string", "00 00 7A", [](ByteArray& a) { return a.readString(); }, "", 2},
        {"int string", "02 00 00 00 68 69", [](ByteArray& a) { return a.readIntString(); }, "hi", 6},
        {"lone continuation", "03 00 61 80 62", [](ByteArray& a) { return a.readString(); }, "a\xEF\xBF\xBD" "b", 5},
        {"truncated sequence", "03 00 E4 BD 62", [](ByteArray& a) { return a.readString(); }, "\xEF\xBF\xBD" "b", 5},
        {"surrogate", "03 00 ED A0 80", [](ByteArray& a) { return a.readString(); }, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 5},
        {"overlong", "02 00 C0 AF", [](ByteArray& a) { return a.readString(); }, "\xEF\xBF\xBD\xEF\xBF\xBD", 4},
        {"four-byte sequence", "04 00 F0 9F 98 80", [](ByteArray& a) { return a.readString(); }, "\xF0\x9F\x98\x80", 6},
        {"above U+10FFFF", "04 00 F4 90 80 80", [](ByteArray& a) { return a.readString(); },
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 6},
    };
    for (const Case& c : cases) {
        ByteArray a = Loaded(c.wire);
        EXPECT_EQ(c.read(a), c.value) << c.name;
        // The position counts bytes on the wire, not bytes of the repaired text: 03 00 61 80 62
        // ends at 5, although the result is five bytes long without the prefix.
        EXPECT_EQ(a.getPosition(), c.positionAfter) << c.name;
    }
}

// Takes bytes and position before each failing call and compares them afterwards. This matters
// most for calls that fail halfway, such as readString, which has to read the length before it can
// reject it.
TEST(ByteArray, FailuresLeaveTheBufferAsItWas) {
    struct Case {
        const char* name;
        const char* loaded;  // "" = nothing loaded
        std::function<void(ByteArray&)> op;
        const char* error;  // a part of the failure's text
    };
    // FF FF is -1 as a signed 16-bit length, so it is refused rather than read as 65535. The
    // largest string is 32767 bytes, measured after repair: 10923 bytes of FF would pass as input,
    // but at 3 bytes per replacement they become 32769.
    const Case cases[] = {
        {"read before any load", "", [](ByteArray& a) { a.readByte(); }, "nothing to read"},
        {"read after reSet", "01", [](ByteArray& a) { a.reSet(); a.readByte(); }, "reset"},
        {"write after reSet", "01", [](ByteArray& a) { a.reSet(); a.writeInt(1); }, "reset"},
        {"getSendBytes after reSet", "01", [](ByteArray& a) { a.reSet(); a.getSendBytes(); }, "reset"},
        {"int past the end", "01 02 03", [](ByteArray& a) { a.readInt(); }, "end of data"},
        {"number past the end", "01 02 03 04 05 06 07", [](ByteArray& a) { a.readNumber(); }, "end of data"},
        {"negative string length", "FF FF 61", [](ByteArray& a) { a.readString(); }, "negative string length -1"},
        {"negative int string length", "FE FF FF FF", [](ByteArray& a) { a.readIntString(); }, "negative string length -2"},
        {"negative position", "01", [](ByteArray& a) { a.setPosition(-1); }, "negative position"},
        {"load start outside", "01", [](ByteArray& a) { a.loadBytes(MakeBytes({1, 2}), 2); }, "outside the data"},
        {"load negative start", "01", [](ByteArray& a) { a.loadBytes(MakeBytes({1, 2}), -1); }, "outside the data"},
        {"offset range past the end", "01", [](ByteArray& a) { a.loadBytesOffset(MakeBytes({1, 2, 3, 4, 5}), 2, 100); }, "run past"},
        {"string over the limit", "01", [](ByteArray& a) { a.writeString(std::string(32768, 'x')); }, "32767"},
        {"repaired string over the limit", "01",
         [](ByteArray& a) { a.writeString(std::string(10923, '\xFF')); }, "32769"},  // 3 bytes per replacement
    };
    for (const Case& c : cases) {
        ByteArray a = Loaded(c.loaded);
        // The name decides whether the state is compared, so a row that calls reSet must have
        // "reSet" in its name. After such a call getSendBytes itself throws, and outside the try
        // block that would end the test.
        const bool reset = std::string(c.name).find("reSet") != std::string::npos;
        const std::string before = reset ? "" : Hex(*a.getSendBytes());
        const std::uint32_t position = reset ? 0 : a.getPosition();
        try {
            c.op(a);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
        if (!reset) {
            EXPECT_EQ(Hex(*a.getSendBytes()), before) << c.name;
            EXPECT_EQ(a.getPosition(), position) << c.name;
        }
    }
}

// Follows one array through loads, init and reSet, so the steps depend on each other's order.
TEST(ByteArray, LoadsPositionsAndLengths) {
    ByteArray a;
    for (int i = 0; i < 10; ++i) a.writeByte(std::uint8_t(i));
    a.setPosition(0);
    EXPECT_EQ(a.getSendBytes()->size(), 10u);
    EXPECT_EQ(a.getLength(), 10);

    // A load at position 0 over existing bytes writes from the start and keeps the tail.
    a.loadBytes(MakeBytes({0xAA, 0xBB}));
    EXPECT_EQ(Hex(*a.getSendBytes()), "AA BB 02 03 04 05 06 07 08 09");
    EXPECT_EQ(a.getPosition(), 0u);
    a.init();
    EXPECT_EQ(a.getLength(), 0);

    // The second argument is the index of the first source byte to take, not a place in the array:
    // from index 2 the bytes 3, 4 and 5 are loaded.
    a.loadBytes(MakeBytes({1, 2, 3, 4, 5}), 2);
    EXPECT_EQ(Hex(*a.getSendBytes()), "03 04 05");
    EXPECT_EQ(a.getPosition(), 0u);
    EXPECT_EQ(a.readUByte(), 3);

    a.init();
    // From offset 0 a count beyond the data is cut to the 5 bytes there are. The same count from
    // offset 2 is an error, as the "offset range past the end" row shows.
    a.loadBytesOffset(MakeBytes({1, 2, 3, 4, 5}), 0, 100);
    EXPECT_EQ(Hex(*a.getSendBytes()), "01 02 03 04 05");
    a.init();
    a.loadBytesOffset(MakeBytes({1, 2, 3, 4, 5}), 1, 3);
    EXPECT_EQ(Hex(*a.getSendBytes()), "02 03 04");

    // Absent and empty data do nothing, even after reSet; getLength is 0 then.
    a.reSet();
    a.loadBytes(nullptr);
    a.loadBytes(MakeBytes({}));
    a.loadBytesOffset(nullptr, 0, 1);
    EXPECT_EQ(a.getLength(), 0);

    // Written, then read back in order.
    a.init();
    // init above ended the reSet state, so writing works again. The reads further down must follow
    // this order exactly, as the bytes carry no type marks. 200 is read with readUByte, since the
    // signed readByte would give -56.
    a.writeByte(200);
    a.writeBoolean(true);
    a.writeShort(-300);
    a.writeInt(-70000);
    a.writeNumber(-9007199254740991.0);
    a.writeString("名字");
    ByteArray b;
    b.loadBytes(a.getSendBytes());
    EXPECT_EQ(b.readUByte(), 200);
    EXPECT_TRUE(b.readBoolean());
    EXPECT_EQ(b.readShort(), -300);
    EXPECT_EQ(b.readInt(), -70000);
    // -(2^53 - 1), so it passes through the 64-bit field and the double without rounding.
    EXPECT_EQ(b.readNumber(), -9007199254740991.0);
    EXPECT_EQ(b.readString(), "名字");
    // Both are 24 here: 1 + 1 + 2 + 4 + 8 for the fixed fields and 2 + 6 for the string, whose two
    // characters take 3 bytes each.
    EXPECT_EQ(b.getPosition(), std::uint32_t(b.getLength()));
}

// The script face: names, argument counts and failures as scripts meet them.
class ByteArrayScript : public QuillTest::NetScriptFixture {};

TEST_F(ByteArrayScript, ScriptsWriteAndReadAMessage) {
    // The results are stored in globals, because the Eval calls below are separate chunks and
    // couldn't see locals of this one.
    ASSERT_EQ(Run(R"(
        local w = GameLib.socket.ByteArray.New()
        w:writeShort(1001) w:writeInt(-5) w:writeString("héllo") w:writeString(nil) w:writeBoolean(true)
        w:writeNumber(123456789012) w:writeByte(7)
        local bytes = w:getSendBytes()
        local r = GameLib.socket.ByteArray.New()
        r:loadBytes(bytes)
        r_id, r_i, r_s, r_b, r_n, r_y = r:readShort(), r:readInt(), r:readString(), r:readBoolean(), r:readNumber(), r:readUByte()
        r_len, r_pos, r_count = w:getLength(), r:getPosition(), #bytes
        r:setPosition(0)
        r_again = r:readUShort()
        local t = GameLib.socket.ByteArray.New()
        t:loadBytes("\5\0abcde", 2)   -- a Lua string is a byte sequence too
        r_str = t:readString()
    )"), "");
    EXPECT_EQ(Eval("r_id"), "1001");
    EXPECT_EQ(Eval("r_i"), "-5");
    EXPECT_EQ(Eval("r_s"), "héllo");
    EXPECT_EQ(Eval("r_b"), "true");
    EXPECT_EQ(Eval("r_n"), "123456789012");
    EXPECT_EQ(Eval("r_y"), "7");
    EXPECT_EQ(Eval("r_len == r_count and r_len == r_pos"), "true");
    // 2 + 4 + 8 + 1 + 8 + 1 = 24, where "héllo" takes 8: a prefix of 2 and 6 bytes of UTF-8.
    // Nothing is left for writeString(nil), so nil writes no bytes at all, unlike an empty string,
    // which writes 00 00. The reading side therefore has no matching readString.
    EXPECT_EQ(Eval("r_len"), "24");
    EXPECT_EQ(Eval("r_again"), "1001");
    EXPECT_EQ(Eval("r_str"), "cde");  // length 0x6261 runs past the end: the rest is read
}

// Two kinds of failure reach a script: the binding refuses a call whose argument count or types
// match no method form, and exceptions from the array itself arrive as error texts.
TEST_F(ByteArrayScript, WrongCallsAndFailuresAreScriptErrors) {
    struct Case {
        const char* chunk;
        const char* error;
    };
    // loadBytes takes the data and an optional start, so a third argument is refused instead of
    // ignored. loadBytesOffset needs all three.
    const Case cases[] = {
        {"b:loadBytes()", "invalid arguments to method: GameLib.socket.ByteArray.loadBytes"},
        {"b:loadBytes('ab', 0, 1)", "invalid arguments to method: GameLib.socket.ByteArray.loadBytes"},
        {"b:loadBytesOffset('ab', 0)", "invalid arguments to method: GameLib.socket.ByteArray.loadBytesOffset"},
        {"b:writeInt('x')", "invalid arguments to method: GameLib.socket.ByteArray.writeInt"},
        {"b:readInt()", "nothing to read"},
        {"b:writeString(string.rep('x', 32768))", "32767"},
        {"b:reSet() b:writeByte(1)", "reset"},
        {"b:setPosition(-1)", "negative position"},
    };
    for (const Case& c : cases) {
        // Each row gets its own new array, so a reSet or a failed write in one row can't affect
        // the next.
        std::string error = Run(std::string("local b = GameLib.socket.ByteArray.New() ") + c.chunk);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << " -> " << error;
    }
    // After a refused writeString nothing was written.
    ASSERT_EQ(Run("b = GameLib.socket.ByteArray.New() pcall(b.writeString, b, string.rep('x', 40000)) r = b:getLength()"), "");
    EXPECT_EQ(Eval("r"), "0");
}

TEST_F(ByteArrayScript, IntegerWritersTakeTheLowBitsOfTheNumber) {
    // Protocol fields are signed and unsigned alike: the bytes are the integer's two's
    // complement, cut to the field's width; a fraction is dropped toward zero.
    struct Case {
        const char* call;
        const char* bytes;
    };
    // 40000 is 0x9C40, sent as 40 9C. -32769 needs 17 bits, and its low 16 are 0x7FFF, sent as FF
    // 7F. 256 + 5 keeps 05 in a byte, and 2^52 + 2^32 + 3 keeps 3 in an int. The fraction goes
    // before the cut: -1.5 becomes -1, which is FF.
    const Case cases[] = {
        {"writeShort(40000)", "40 9C"},         {"writeShort(65535)", "FF FF"},   {"writeShort(-2)", "FE FF"},
        {"writeShort(-32769)", "FF 7F"},        {"writeShort(65536 + 7)", "07 00"},
        {"writeByte(-1)", "FF"},                {"writeByte(256 + 5)", "05"},     {"writeByte(200.9)", "C8"},
        {"writeByte(-1.5)", "FF"},              {"writeInt(3000000000)", "00 5E D0 B2"},
        {"writeInt(4294967295)", "FF FF FF FF"}, {"writeInt(-1)", "FF FF FF FF"}, {"writeInt(2^32 + 1)", "01 00 00 00"},
        {"writeInt(-2147483649)", "FF FF FF 7F"}, {"writeInt(2^52 + 2^32 + 3)", "03 00 00 00"},
        {"writeInt(-3.9)", "FD FF FF FF"},
    };
    for (const Case& c : cases) {
        // The result of getSendBytes is indexed from 1 and has a length in Lua, so the loop
        // formats it byte by byte in the form of the table above.
        ASSERT_EQ(Run(std::string("local b = GameLib.socket.ByteArray.New() b:") + c.call + R"(
            local s, out = b:getSendBytes(), {}
            for i = 1, #s do out[#out + 1] = string.format("%02X", s[i]) end
            r = table.concat(out, " "))"),
                  "")
            << c.call;
        EXPECT_EQ(Eval("r"), c.bytes) << c.call;
    }
    // A value without an integer part has no bits to send; nothing is written.
    for (const char* method : {"writeByte", "writeShort", "writeInt"})
        for (const char* value : {"0/0", "1/0", "-1/0"}) {
            // b is a global so that the next chunk can still ask for its length after the error
            // has ended this one. These writers refuse NaN and the infinities, whereas the 64-bit
            // writeNumber turns them into 0 or a limit value.
            std::string chunk = std::string("b = GameLib.socket.ByteArray.New() b:") + method + "(" + value + ")";
            std::string error = Run(chunk);
            EXPECT_NE(error.find("cannot write"), std::string::npos) << chunk << " -> " << error;
            ASSERT_EQ(Run("r = b:getLength()"), "");
            EXPECT_EQ(Eval("r"), "0") << chunk;
        }
}
