// Bad bytes, bad schemas and bad values: each gives pb's error or a documented result,
// never a crash, a hang, or memory that keeps growing.
#include <gtest/gtest.h>

#include <random>

#include "PbFixture.h"

using QuillTest::PbFixture;

namespace {

// Feeds pb damaged messages, schemas and Lua values and checks the exact error text or the result
// it settles on. Both test schemas are loaded before each test, and raw bytes reach Lua through
// the global `input`, so they need no quoting. Calls expected to fail run under pcall inside the
// Lua expression, which turns the error into an ordinary value to compare. Several tests end by
// using pb once more, to show that a refused input has left the state usable.
class PbBadInputTest : public PbFixture {
protected:
    void SetUp() override {
        // The base must run first: it creates the VM that LoadProto loads into.
        PbFixture::SetUp();
        LoadProto("tv.proto");
        LoadProto("tv3.proto");
    }
    // The error of decoding the bytes as `type`, "" when it decodes.
    std::string DecodeError(const std::string& type, const std::string& bytes) {
        SetString("input", bytes);
        // The `and`/`or` form works for the empty string because Lua counts '' as true.
        return Eval("(function(ok, e) return ok and '' or e end)(pcall(pb.decode, '" + type + "', input))");
    }
};

// Base-128 encoding, lowest seven bits first, with the high bit set on all bytes but the last: 300
// gives AC 02. The largest 64-bit value takes ten bytes.
std::string Varint(uint64_t v) {
    std::string s;
    while (v >= 0x80) s += char((v & 0x7F) | 0x80), v >>= 7;
    return s + char(v);
}

TEST_F(PbBadInputTest, MalformedBytesGiveTheDecodeErrors) {
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"varint cut short", std::string("\x08\x96", 2), "invalid varint value at offset 2"},
        {"varint of eleven bytes", "\x08" + std::string(10, '\xFF') + "\x01", "invalid varint value at offset 2"},
        {"key cut short", std::string("\x08\x01\xFF", 3), "invalid varint value at offset 3"},
        {"length past the end", std::string("\x12\x05" "ab", 4), "unfinished bytes (len 5 at offset 3)"},
        {"huge length", "\x12" + Varint(~0ull) + "ab", "unfinished bytes (len 18446744073709551615 at offset 12)"},
        {"fixed32 cut short", std::string("\x45\x01\x00", 3), "unfinished bytes"},
        {"bytes for an int32", std::string("\x08\x01\x0A\x01x", 5),
         "type mismatch for field 'a' at offset 4, varint expected for type int32, got bytes"},
        {"varint for a message", std::string("\x18\x01", 2),
         "type mismatch for field 'c' at offset 2, bytes expected for type message, got varint"},
        {"32-bit for a double", std::string("\x4D\x00\x00\x00\x00", 5),
         "type mismatch for field 'i' at offset 2, 64bit expected for type double, got 32bit"},
        {"field number 0", std::string("\x00\x01", 2), "invalid field number at offset 1"},
        {"wire type 7 of an unknown field", Varint(99 << 3 | 7), "invalid wire type 7 at offset 1"},
        {"end of a group never opened", Varint(99 << 3 | 4), "unmatched group at offset 1"},
        {"group never closed", Varint(99 << 3 | 3) + "\x08\x01", "unmatched group at offset 1"},
        {"inner message cut short", std::string("\x1A\x03\x0A\x05x", 5), "unfinished bytes (len 5 at offset 5)"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeError("tv.M", c.bytes), c.error) << c.what;
    // unknown fields of every wire type, groups nested inside groups, are skipped
    std::string unknown = Varint(90 << 3 | 0) + Varint(300) + Varint(91 << 3 | 1) + std::string(8, 'x') + Varint(92 << 3 | 2) +
                          "\x02hi" + Varint(93 << 3 | 5) + "abcd" + Varint(94 << 3 | 3) + Varint(95 << 3 | 3) + Varint(95 << 3 | 4) +
                          Varint(94 << 3 | 4) + "\x08\x07";
    SetString("input", unknown);
    EXPECT_EQ(Eval("pb.decode('tv.M', input).a"), "7");
    EXPECT_EQ(Eval("next(pb.decode('tv.M', nil))"), "nil") << "nil data is an empty message";
    // map entries without their key or value (an unknown field instead): the zero values
    EXPECT_EQ(Eval("pb.decode('tv.M', '\\106\\2\\32\\40').m['']"), "0");
    EXPECT_EQ(Eval("type(pb.decode('tv.M', '\\130\\2\\0').zf[0])"), "table");
    EXPECT_EQ(Eval("pb.tohex(pb.encode('tv.M', pb.decode('tv.M', '\\106\\0')))"), "6A 04 0A 00 10 00");
}

TEST_F(PbBadInputTest, NestingTenThousandDeepIsRefusedNotACrash) {
    std::string deep;  // Node{next = Node{next = ...}}, 10 000 levels
    // Built from the inside out, since each level needs the size of the one it wraps; 0x12 is
    // field 2 (next) with bytes.
    for (int i = 0; i < 10000; ++i) deep = "\x12" + Varint(deep.size()) + deep;
    EXPECT_EQ(DecodeError("tv.Node", deep), "message nesting deeper than 100 levels");
    std::string groups;  // unknown groups inside groups: skipped without recursion
    for (int i = 0; i < 10000; ++i) groups += Varint(99 << 3 | 3);
    for (int i = 0; i < 10000; ++i) groups += Varint(99 << 3 | 4);
    // The depth limit of 100 applies to messages that are decoded, not to unknown groups that are
    // skipped.
    EXPECT_EQ(DecodeError("tv.Node", groups), "");
    // An end key takes two bytes here, so this cuts the last one in half. The error still points
    // to the outermost group, which opened at offset 1.
    EXPECT_EQ(DecodeError("tv.Node", groups.substr(0, groups.size() - 1)), "unmatched group at offset 1");
    // tables: deep and cyclic
    EXPECT_EQ(Eval("select(2, pcall(function() local t = {} for i = 1, 10000 do t = {next = t} end return pb.encode('tv.Node', t) end))"),
              "message nesting deeper than 100 levels");
    // The depth limit is also what ends a table that contains itself.
    EXPECT_EQ(Eval("select(2, pcall(function() local t = {} t.next = t return pb.encode('tv.Node', t) end))"),
              "message nesting deeper than 100 levels");
    ASSERT_EQ(Run("pb.option 'decode_default_message' m = pb.decode('tv.Node', '')"), "");
    EXPECT_EQ(Eval("type(m.next) .. tostring(m.next.next)"), "tablenil") << "a type inside itself gets one level";
}

TEST_F(PbBadInputTest, ValuesOfTheWrongLuaTypeAreNamed) {
    const struct {
        const char* table;
        const char* error;
    } cases[] = {
        {"{a = true}", "number/'#number' expected for field 'a', got boolean"},
        {"{a = 'x1'}", "number/'#number' expected for field 'a', got string"},
        {"{a = {}}", "number/'#number' expected for field 'a', got table"},
        {"{b = 5}", "string expected for field 'b', got number"},
        {"{i = 'x'}", "number expected for field 'i', got string"},
        {"{k = 'PURPLE'}", "can not encode unknown enum 'PURPLE' at field 'k'"},
        {"{k = true}", "number/string expected at enum field 'k', got boolean"},
        {"{c = 1}", "table expected at field 'c', got number"},
        {"{e = 1}", "table expected at field 'e', got number"},
        {"{m = 'x'}", "table expected at field 'm', got string"},
        {"{e = {1, 'two'}}", "number/'#number' expected for field 'e', got string"},
        {"{u = {{s = 1}}}", "string expected for field 's', got number"},
        {"{m = {[1] = 2}}", "string expected for field 'key', got number"},
        {"{l = 2^64}", "number out of range for field 'l'"},
        {"{l = 0/0}", "number out of range for field 'l'"},
        {"{l = '#18446744073709551616'}", "number/'#number' expected for field 'l', got string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(std::string("select(2, pcall(pb.encode, 'tv.M', ") + c.table + "))"), c.error) << c.table;
    EXPECT_NE(Eval("select(2, pcall(pb.encode, 'tv.M', 5))").find("table expected"), std::string::npos);
    EXPECT_EQ(Eval("select(2, pcall(pb.encode, 'tv.Nope', {}))"), "bad argument #1 to '?' (type 'tv.Nope' does not exists)");
    EXPECT_EQ(Eval("select(2, pcall(pb.decode, 'tv.M', {}))"), "bad argument #2 to '?' (string expected, got table)");
    // the accepted forms: numeric strings, '#' strings, hex, truncated numbers, truthiness
    ASSERT_EQ(Run("pb.option 'encode_order'"), "");
    EXPECT_EQ(Eval("pb.tohex(pb.encode('tv.M', {a = '#-0x1', j = 0, k = '2', i = '1.5', o = 7.9}))"),
              "08 FF FF FF FF FF FF FF FF FF 01 49 00 00 00 00 00 00 F8 3F 50 01 58 02 78 07");
}

TEST_F(PbBadInputTest, SixtyFourBitExtremes) {
    ASSERT_EQ(Run("pb.option 'int64_as_string'"), "");
    // 64-bit results come back as text with a leading '#', 32-bit ones as plain numbers. An i32
    // keeps the low 32 bits, so 2^32 + 5 reads back as 5. The powers of two can be given as Lua
    // numbers because a double holds them exactly.
    const struct {
        const char* field;
        const char* value;
        const char* back;
    } cases[] = {
        {"i64", "'#-9223372036854775808'", "#-9223372036854775808"}, {"i64", "'#9223372036854775807'", "#9223372036854775807"},
        {"u64", "'#18446744073709551615'", "#18446744073709551615"}, {"s64", "'#-9223372036854775808'", "#-9223372036854775808"},
        {"sf64", "'#-9223372036854775808'", "#-9223372036854775808"}, {"f64", "'0xFFFFFFFFFFFFFFFF'", "#18446744073709551615"},
        {"i32", "'#-2147483648'", "-2147483648"}, {"u32", "'#4294967295'", "4294967295"}, {"i64", "-2^63", "#-9223372036854775808"},
        {"i32", "2^32 + 5", "5"}, {"s32", "-2^31", "-2147483648"},
    };
    for (const auto& c : cases) {
        // Each case is a full round trip: encode a message with this one field, decode it and read
        // the same field.
        std::string e = std::string("pb.decode('tv3.All', pb.encode('tv3.All', {") + c.field + " = " + c.value + "})).";
        EXPECT_EQ(Eval(e + c.field), c.back) << c.field << " = " << c.value;
    }
    // the bytes protoc writes for the extremes read back the same
    SetString("wire", ProtocEncode("tv3.proto", "tv3.All", "i64: -9223372036854775808 u64: 18446744073709551615 s64: 9223372036854775807"));
    EXPECT_EQ(Eval("(function(m) return m.i64 .. m.u64 .. m.s64 end)(pb.decode('tv3.All', wire))"),
              "#-9223372036854775808#18446744073709551615#9223372036854775807");
    ASSERT_EQ(Run("pb.option 'int64_as_number'"), "");
    // All 64 bits are set, which read as a signed number is -1.
    EXPECT_EQ(Eval("pb.decode('tv3.All', wire).u64"), "-1") << "a uint64 of 2^63 and more turns negative as a number";
}

TEST_F(PbBadInputTest, RandomBytesDecodeOrFailCleanly) {
    // The fixed seed gives the same inputs on every run, so a failing iteration can be repeated.
    std::mt19937 rng(7);
    int decoded = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string bytes(rng() % 64, '\0');
        for (char& c : bytes) c = char(rng());
        SetString("input", bytes);
        // Eval keeps only pcall's first result, so the text is "true" or "false" whatever the
        // error was.
        std::string r = Eval("pcall(pb.decode, '" + std::string(i % 2 ? "tv.M" : "tv3.All") + "', input)");
        ASSERT_TRUE(r == "true" || r == "false") << r;
        decoded += r == "true";
    }
    // Without this the loop would also pass if pb refused every input.
    EXPECT_GT(decoded, 0);
    // the same for the schema loader: random sets are refused or loaded, never a crash
    for (int i = 0; i < 500; ++i) {
        std::string bytes(rng() % 64, '\0');
        for (char& c : bytes) c = char(rng());
        // The random bytes are wrapped as a file record with a correct length, so the loader gets
        // past the outer layer and has to parse them as a file.
        SetString("input", "\x0A" + Varint(bytes.size()) + bytes);
        // A refusal must be returned as false; a raised error would make Eval give an "error:"
        // text here.
        ASSERT_EQ(Eval("type(pb.load(input))"), "boolean");
    }
    EXPECT_EQ(Eval("pb.decode('tv.M', '\\8\\1').a"), "1") << "the schema is whole afterwards";
}

TEST_F(PbBadInputTest, DamagedEmptyAndDanglingDescriptorSets) {
    std::string set = DescriptorSet("tv3.proto");
    ASSERT_EQ(Run("pb.clear()"), "");
    // every cut of a real set but the whole is refused, and refused sets change nothing
    int accepted = 0;
    for (size_t n = 1; n < set.size(); ++n) {
        SetString("input", set.substr(0, n));
        std::string ok = Eval("(pb.load(input))");
        accepted += ok == "true";
    }
    EXPECT_LE(accepted, 2) << "only cuts that end exactly between whole records can load";
    ASSERT_EQ(Run("pb.clear()"), "");
    SetString("input", set.substr(0, set.size() / 2));
    EXPECT_EQ(Eval("(function(ok, pos) return tostring(ok) .. ' ' .. tostring(pos < #input) end)(pb.load(input))"), "false true");
    EXPECT_EQ(Eval("(pb.type('tv3.All'))"), "nil") << "nothing of a refused set is kept";
    EXPECT_EQ(Eval("(function(ok, pos) return tostring(ok) .. ' ' .. pos end)(pb.load(''))"), "true 1") << "an empty set is a valid set";
    EXPECT_NE(Eval("select(2, pcall(pb.load, 42))").find("string expected"), std::string::npos);
    EXPECT_EQ(Eval("(function(ok, e, n) return tostring(ok) .. '|' .. e .. '|' .. n end)(pb.loadfile('/nonexistent/x.pb'))"),
              "nil|/nonexistent/x.pb: No such file or directory|2");
    // a field of a type no set defines: it loads; the type stays unknown
    ASSERT_EQ(Run(R"(
        -- file { package "d" message_type { name "A" field { name "x" number 1 label 1 type 11 type_name ".d.Missing" } } }
        local field = buffer.pack('vsvvvvvvvs', 0x0A, 'x', 0x18, 1, 0x20, 1, 0x28, 11, 0x32, '.d.Missing')
        local msg = buffer.pack('vsvs', 0x0A, 'A', 0x12, field)
        local file = buffer.pack('vsvs', 0x12, 'd', 0x22, msg)
        dangling = buffer.pack('vs', 0x0A, file)
    )"),
              "");
    EXPECT_EQ(Eval("pb.load(dangling)"), "true");
    EXPECT_EQ(Eval("(pb.type('.d.Missing'))"), "nil");
    EXPECT_EQ(Eval("select(3, pb.field('d.A', 'x'))"), ".d.Missing");
    EXPECT_EQ(Eval("pb.tohex(pb.encode('d.A', {x = {y = 1}}))"), "0A 00") << "a message of unknown type has no fields";
    EXPECT_EQ(Eval("tostring(pb.decode('d.A', '\\10\\2\\8\\1').x)"), "nil") << "and a field of it is skipped in decoding";
}

}  // namespace
