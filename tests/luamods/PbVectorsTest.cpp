// pb against protoc: the bytes protoc writes for a text message are the bytes pb writes
// for the same Lua table, and what pb writes protoc reads back as the same message.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "PbFixture.h"

using QuillTest::PbFixture;

namespace {

struct Vector {
    const char* proto;
    const char* type;
    const char* text;     // protoc text format
    const char* table;    // the same message as a Lua table
    const char* measured; // the bytes, as measured with protoc for the library reference
};

const Vector kVectors[] = {
    {"tv.proto", "tv.M", "a: 150", "{a = 150}", "08 96 01"},
    {"tv.proto", "tv.M", "a: -1", "{a = -1}", "08 FF FF FF FF FF FF FF FF FF 01"},
    {"tv.proto", "tv.M", "b: \"testing\"", "{b = 'testing'}", "12 07 74 65 73 74 69 6E 67"},
    {"tv.proto", "tv.M", "c { s: \"x\" }", "{c = {s = 'x'}}", "1A 03 0A 01 78"},
    {"tv.proto", "tv.M", "d: [3, 270, 86942]", "{d = {3, 270, 86942}}", "22 06 03 8E 02 9E A7 05"},
    {"tv.proto", "tv.M", "e: [1, 2]", "{e = {1, 2}}", "28 01 28 02"},
    {"tv.proto", "tv.M", "f: -1", "{f = -1}", "30 01"},
    {"tv.proto", "tv.M", "f: 1", "{f = 1}", "30 02"},
    {"tv.proto", "tv.M", "f: -2147483648", "{f = -2147483648}", "30 FF FF FF FF 0F"},
    {"tv.proto", "tv.M", "g: 9007199254740993", "{g = '#9007199254740993'}", "38 81 80 80 80 80 80 80 10"},
    {"tv.proto", "tv.M", "h: 1 i: 1.5", "{h = 1, i = 1.5}", "45 01 00 00 00 49 00 00 00 00 00 00 F8 3F"},
    {"tv.proto", "tv.M", "j: true k: BLUE", "{j = true, k = 'BLUE'}", "50 01 58 02"},
    {"tv.proto", "tv.M", "l: 18446744073709551615", "{l = '#18446744073709551615'}", "60 FF FF FF FF FF FF FF FF FF 01"},
    {"tv.proto", "tv.M", "m { key: \"k\" value: 1 }", "{m = {k = 1}}", "6A 05 0A 01 6B 10 01"},
    {"tv3.proto", "tv3.P", "a: 0 d: [1, 2, 3] s: \"\"", "{a = 0, d = {1, 2, 3}, s = ''}", "22 03 01 02 03"},
};

class PbVectorsTest : public PbFixture {};

// The lines of a text message in sorted order: the same for two orders of map entries.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(PbVectorsTest, EncodeGivesProtocsBytesAndDecodesThemBack) {
    LoadProto("tv.proto");
    LoadProto("tv3.proto");
    ASSERT_EQ(Run("pb.option 'encode_order'"), "");
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.text);
        ASSERT_EQ(Run("pb.option 'int64_as_number'"), "");
        std::string protoc = ProtocEncode(v.proto, v.type, v.text);
        EXPECT_EQ(Hex(protoc), v.measured) << "protoc itself";
        EXPECT_EQ(Hex(Bytes(std::string("pb.encode('") + v.type + "', " + v.table + ")")), v.measured);
        // decode, encode again: the same bytes (64-bit values as strings keep every digit)
        SetString("wire", protoc);
        ASSERT_EQ(Run("pb.option 'int64_as_string'"), "");
        EXPECT_EQ(Hex(Bytes(std::string("pb.encode('") + v.type + "', pb.decode('" + v.type + "', wire))")), v.measured);
    }
}

TEST_F(PbVectorsTest, DecodesEveryFieldKindThatProtocWrites) {
    LoadProto("tv.proto");
    SetString("wire", ProtocEncode("tv.proto", "tv.M", R"(
        a: -5 b: "text" c { s: "inner" n: 7 } d: [1, -2] e: [3] f: -300 g: -9007199254740992 h: 4294967295
        i: -0.25 j: false k: GREEN l: 9007199254740991 m { key: "x" value: -1 } m { key: "y" value: 2 }
        n: 2.5 o: 4294967295 p: -9007199254740991 q: 18446744073709551615 r: -2147483648
        s: -9223372036854775808 t: "\000\377" u { s: "u1" } u { n: 2 } v: ["p", ""] x: "chosen"
        zf { key: -1 value { s: "neg" } } zg: [BLUE, RED] req: 1 [tv.ext]: 99)"));
    ASSERT_EQ(Run("m = pb.decode('tv.M', wire)"), "");
    const std::pair<const char*, const char*> expect[] = {
        {"m.a", "-5"}, {"m.b", "text"}, {"m.c.s .. m.c.n", "inner7"}, {"table.concat(m.d, ',')", "1,-2"},
        {"#m.e .. ':' .. m.e[1]", "1:3"}, {"m.f", "-300"}, {"('%.0f'):format(m.g)", "-9007199254740992"}, {"m.h", "4294967295"},
        {"m.i", "-0.25"}, {"m.j", "false"}, {"m.k", "GREEN"}, {"('%.0f'):format(m.l)", "9007199254740991"}, {"m.m.x .. ',' .. m.m.y", "-1,2"},
        {"m.n", "2.5"}, {"m.o", "4294967295"}, {"('%.0f'):format(m.p)", "-9007199254740991"}, {"m.q", "-1"}, {"m.r", "-2147483648"},
        {"m.s", "-9.2233720368548e+18"}, {"pb.tohex(m.t)", "00 FF"}, {"m.u[1].s .. m.u[2].n", "u12"},
        {"#m.v .. m.v[1] .. m.v[2]", "2p"}, {"m.x .. ' ' .. m.choice", "chosen x"}, {"m.w", "nil"},
        {"m.zf[-1].s", "neg"}, {"table.concat(m.zg, ',')", "BLUE,RED"}, {"m.req", "1"}, {"m.ext", "99"},
        {"m.z", "nil"},  // proto2: no defaults copied unless asked
        {"pb.decode('tv.M', '\\88\\7').k", "7"},  // an enum number the schema does not name
    };
    for (const auto& [expression, value] : expect) EXPECT_EQ(Eval(expression), value) << expression;
    // What pb writes back, protoc reads as the same message.
    ASSERT_EQ(Run("pb.option 'encode_order'"), "");
    EXPECT_EQ(SortedLines(ProtocDecode("tv.proto", "tv.M", Bytes("pb.encode('tv.M', m)"))),
              SortedLines(ProtocDecode("tv.proto", "tv.M", Bytes("wire"))));
}

// Protobuf readers append the items of a repeated field wherever they appear: messages
// written one after another, with the items of several lists interleaved, read as one.
TEST_F(PbVectorsTest, ItemsOfListsSpreadOverTheWireGatherInOrder) {
    LoadProto("tv.proto");
    const char* pieces[] = {"d: [1, 2] e: 7 u { n: 1 } req: 1", "a: 5 v: \"x\"", "u { n: 2 } d: 3 e: [8, 9] u { n: 3 } v: \"y\"",
                            "e: 10 d: [4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20]"};
    std::string wire;
    for (const char* piece : pieces) wire += ProtocEncode("tv.proto", "tv.M", piece);
    SetString("wire", wire);
    ASSERT_EQ(Run("m = pb.decode('tv.M', wire) into = pb.decode('tv.M', wire, {d = {0}, u = {{n = 0}}})"), "");
    const std::pair<const char*, const char*> expect[] = {
        {"table.concat(m.d, ',')", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"},
        {"table.concat(m.e, ',')", "7,8,9,10"},
        {"m.u[1].n .. m.u[2].n .. m.u[3].n .. #m.u", "1233"},
        {"table.concat(m.v, ',') .. m.a", "x,y5"},
        {"table.concat(into.d, ',', 1, 4) .. ' ' .. #into.d", "0,1,2,3 21"},
        {"into.u[1].n .. into.u[4].n .. #into.u", "034"},
    };
    for (const auto& [expression, value] : expect) EXPECT_EQ(Eval(expression), value) << expression;
    // protoc reads pb's bytes of the gathered message as it reads the pieces
    ASSERT_EQ(Run("pb.option 'encode_order'"), "");
    EXPECT_EQ(ProtocDecode("tv.proto", "tv.M", Bytes("pb.encode('tv.M', m)")), ProtocDecode("tv.proto", "tv.M", wire));
}

// A table's other keys (numbers, booleans, tables, functions, names of no field) are left
// out; a field name made at run time is the field, before and after the schema changes.
TEST_F(PbVectorsTest, OnlyKeysThatNameFieldsAreEncoded) {
    LoadProto("tv.proto");
    const char* table = "{a = 1, [1] = 'x', [true] = 2, [{}] = 3, [print] = 4, nothere = 5, [('b'):rep(1) .. ''] = 'y',"
                        " [string.char(99)] = {n = 6}, req = 7}";
    std::string expected = ProtocDecode("tv.proto", "tv.M", ProtocEncode("tv.proto", "tv.M", "a: 1 b: \"y\" c { n: 6 } req: 7"));
    for (const char* step : {"", "assert(pb.load(''))", "pb.clear('tv.M')"}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(Run(step), "");
        if (std::string(step).find("clear") != std::string::npos) LoadProto("tv.proto");
        EXPECT_EQ(ProtocDecode("tv.proto", "tv.M", Bytes(std::string("pb.encode('tv.M', ") + table + ")")), expected);
    }
}

TEST_F(PbVectorsTest, Proto3MessageWithEveryFeatureReadsTheSameInProtoc) {
    LoadProto("tv3.proto");
    const char* text = R"(i32: -1 i64: -2 u32: 3 u64: 4 s32: -5 s64: -6 f32: 7 f64: 8 sf32: -9 sf64: -10 fl: 1.25 db: -2.5
        b: true str: "s" by: "\001\002" kind: NEGATIVE sub { name: "n" values: [-1, 1] } ri32: [1, -1] rdb: [0.5]
        rstr: ["a", "b"] rsub { name: "r" } rkind: [ONE, TWO] unpacked: [5, 6] sm { key: "k" value: "v" }
        im { key: -7 value { name: "i" } } bm { key: true value: TWO } pick_sub { name: "p" } opt: 0
        rb: [true, false] rf64: [1])";
    std::string wire = ProtocEncode("tv3.proto", "tv3.All", text);
    SetString("wire", wire);
    ASSERT_EQ(Run("pb.option 'encode_order' m = pb.decode('tv3.All', wire) again = pb.encode('tv3.All', m)"), "");
    EXPECT_EQ(Hex(Bytes("again")), Hex(wire)) << "canonical order: pb writes what protoc writes";
    EXPECT_EQ(Eval("m.kind .. m.rkind[2] .. m.bm[true]"), "NEGATIVETWOTWO");
    EXPECT_EQ(Eval("m.pick .. m.pick_sub.name"), "pick_subp");
    EXPECT_EQ(Eval("m.opt"), "0") << "a proto3 optional field keeps its presence";
    EXPECT_EQ(Eval("m.im[-7].name .. #m.im[-7].values"), "i0") << "sub-messages get proto3 defaults";
}

// Random messages: pb's bytes, decoded by protoc and encoded again by protoc, come back
// byte for byte, and pb decodes its own bytes into the message it started from.
TEST_F(PbVectorsTest, RandomMessagesRoundTripThroughPbAndProtoc) {
    LoadProto("tv3.proto");
    ASSERT_EQ(Run(R"(
        pb.option 'encode_order'
        local seed = 12345
        local function rnd(n) seed = (seed * 1103515245 + 12345) % 2147483648 return seed % n end
        local function int(bits, signed)
            local v = bits > 32 and rnd(2 ^ 30) * 2 ^ 22 + rnd(2 ^ 22) or rnd(2 ^ (bits - 1))
            if signed and rnd(2) == 0 then v = -v end
            return v ~= 0 and v or 1
        end
        local function text() local t = {} for i = 1, rnd(6) + 1 do t[i] = string.char(rnd(26) + 97) end return table.concat(t) end
        local function list(fn) local t = {} for i = 1, rnd(4) do t[i] = fn() end return t end
        local kinds = {'ONE', 'TWO', 'NEGATIVE'}
        local function sub() return {name = text(), values = list(function() return int(53, true) end)} end
        function random_all()
            local m = {i32 = int(32, true), i64 = int(53, true), u32 = int(32), u64 = int(53), s32 = int(32, true),
                s64 = int(53, true), f32 = int(32), f64 = int(53), sf32 = int(32, true), sf64 = int(53, true),
                fl = int(16, true) / 4, db = int(53, true) / 1024, b = true, str = text(), by = text() .. '\0\255',
                kind = kinds[rnd(3) + 1], sub = sub(), ri32 = list(function() return int(32, true) end),
                rdb = list(function() return int(30) / 8 end), rstr = list(text), rsub = list(sub),
                rkind = list(function() return kinds[rnd(3) + 1] end), unpacked = list(function() return int(20) end),
                sm = {}, im = {}, bm = {[true] = 'ONE'}, opt = int(8), rb = list(function() return rnd(2) == 0 end),
                rf64 = list(function() return int(53) end)}
            for _ = 1, rnd(3) do m.sm[text()] = text() end
            for _ = 1, rnd(3) do m.im[int(40, true)] = sub() end
            local pick = rnd(3)
            if pick == 0 then m.pick_num = int(32, true) elseif pick == 1 then m.pick_text = text() else m.pick_sub = sub() end
            return m
        end
        local function contains(a, b, path)
            if type(a) ~= type(b) then return path .. ': ' .. tostring(a) .. ' vs ' .. tostring(b) end
            if type(a) ~= 'table' then
                if a == b then return nil end
                return path .. ': ' .. tostring(a) .. ' vs ' .. tostring(b)
            end
            for k, v in pairs(a) do local d = contains(v, b[k], path .. '.' .. tostring(k)) if d then return d end end
            return nil
        end
        -- Equal apart from the oneof's name, which decoding adds.
        function same(a, b)
            local pick = b.pick
            b.pick = nil
            local d = contains(a, b, 'sent') or contains(b, a, 'decoded')
            b.pick = pick
            return d
        end
    )"),
              "");
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Run("m = random_all() wire = pb.encode('tv3.All', m)"), "");
        EXPECT_EQ(Eval("same(m, pb.decode('tv3.All', wire))"), "nil");
        // protoc reads pb's bytes and writes them again (maps in an order of its own)
        std::string text = ProtocDecode("tv3.proto", "tv3.All", Bytes("wire"));
        SetString("again", ProtocEncode("tv3.proto", "tv3.All", text));
        EXPECT_EQ(Eval("same(m, pb.decode('tv3.All', again))"), "nil") << text;
    }
}

}  // namespace
