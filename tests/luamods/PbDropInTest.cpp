// pb as a drop-in core under the Lua wrappers games ship: the error texts, values, buffer
// and slice forms, pack/unpack and hooks that those wrappers and their tests rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PbFixture.h"

using QuillTest::PbFixture;

namespace {

class PbDropInTest : public PbFixture {
protected:
    void SetUp() override {
        PbFixture::SetUp();
        LoadProto("dropin.proto");
    }
    // The error a chunk raises ("" when it runs).
    std::string Error(const std::string& chunk) { return Run(chunk); }

    struct ErrorCase {
        std::string chunk;
        std::string text;  // must appear in the error
    };
    void ExpectErrors(const std::vector<ErrorCase>& cases) {
        for (const ErrorCase& c : cases) {
            const std::string error = Error(c.chunk);
            EXPECT_NE(error.find(c.text), std::string::npos) << c.chunk << "\n  raised: " << (error.empty() ? "nothing" : error);
        }
    }
    struct ValueCase {
        std::string expression;
        std::string value;
    };
    void ExpectValues(const std::vector<ValueCase>& cases) {
        for (const ValueCase& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    }
};

TEST_F(PbDropInTest, DecodeErrorsNameTheFieldAndWhereItsValueStarts) {
    ExpectErrors({
        {"pb.decode('Person', pb.fromhex('08 01'))",
         "type mismatch for field 'name' at offset 2, bytes expected for type string, got varint"},
        {"pb.decode('Person', pb.fromhex('0D 01 00 00 00'))",
         "type mismatch for field 'name' at offset 2, bytes expected for type string, got 32bit"},
        {"pb.decode('Person', pb.fromhex('10 01'))",
         "type mismatch for repeated field 'map' at offset 2, bytes expected for type message, got varint"},
        {"pb.decode('Person', pb.fromhex('0A FF'))", "invalid bytes length: 0 (at offset 2)"},
        {"pb.decode('Person', pb.fromhex('0A 0A'))", "unfinished bytes (len 10 at offset 3)"},
        {"pb.decode('Person', pb.fromhex('12 02 0A 09'))", "unfinished bytes (len 9 at offset 5)"},
        {"pb.decode('Person', pb.fromhex('22 FF FF'))", "invalid bytes length: 0 (at offset 2)"},
        {"pb.decode('Person', pb.fromhex('F2 07 07 01'))", "unfinished bytes (len 7 at offset 4)"},
    });
}

TEST_F(PbDropInTest, ApiErrorsCarryTheLibrarysTexts) {
    ExpectErrors({
        {"pb.defaults('Nope')", "type not found"},
        {"pb.hook('Nope')", "type not found"},
        {"pb.encode_hook('Nope', print)", "type not found"},
        {"pb.encode('Person', {color = true})", "number/string expected at enum field 'color', got boolean"},
        {"pb.pack('Person', 100)", "bad argument #2 to 'pack' (string expected for field 'name', got number)"},
        {"pb.pack('Person', nil, {}, 'BLUE')", "bad argument #4 to 'pack'"},
        {"conv.encode_sint64(true)", "number/string expected, got boolean"},
        {"conv.encode_sint64('@xyz')", "integer format error: '@xyz'"},
        {"buffer.pack('(')", "unmatch '(' in format"},
        {"buffer.pack(')')", "unexpected ')' in format"},
        {"buffer.pack('i', 'foo')", "number/'#number' expected for type 'int32', got string"},
        {"buffer.pack('i', true)", "number/'#number' expected for type 'int32', got boolean"},
        {"buffer.pack('X', {})", "number/'#number' expected for type 'fixed64', got table"},
        {"buffer.pack('v', 'foo')", "integer format error: 'foo'"},
        {"buffer.pack('v', 1e308)", "number has no integer representation"},
        {"slice.unpack(true, 'v')", "string/buffer/slice expected, got boolean"},
        {"slice.new('\\1'):enter()", "bytes wireformat expected at offset 1"},
    });
    // what stays accepted
    ExpectValues({
        {"pb.tohex(buffer.pack('i', '#-2'))", "FE FF FF FF FF FF FF FF FF 01"},
        {"pb.tohex(buffer.pack('v', '0x10'))", "10"},
        {"pb.tohex(pb.pack('Person', 'n'))", "0A 01 6E"},
    });
}

TEST_F(PbDropInTest, IntegersAndEnumsKeepTheirSixtyFourBits) {
    ExpectValues({
        {"conv.encode_int32(-1)", "-1"},
        {"conv.encode_int32(0xFFFFFFFF)", "-1"},
        {"conv.encode_int32(0x123FFFFFFFF)", "-1"},
        {"conv.encode_int32(0x123FFFFFFFE)", "-2"},
        {"conv.encode_int32(7)", "7"},
    });
    ASSERT_EQ(Run("pb.option 'int64_as_string'"), "");
    ExpectValues({
        {"conv.encode_int32(-1)", "#18446744073709551615"},
        {"conv.encode_int32(5)", "5"},
    });
    ASSERT_EQ(Run("pb.option 'enum_as_value'"), "");
    ExpectValues({
        {"pb.decode('Colored', pb.fromhex('08 FF FF FF FF FF FF FF FF FF 01')).color", "#18446744073709551615"},
        {"pb.decode('Colored', pb.fromhex('08 01')).color", "1"},
    });
    ASSERT_EQ(Run("pb.option 'int64_as_number' pb.option 'enum_as_name'"), "");
    ExpectValues({
        {"pb.decode('Colored', pb.fromhex('08 FF FF FF FF FF FF FF FF FF 01')).color", "-1"},
        {"pb.decode('Colored', pb.fromhex('08 01')).color", "GREEN"},
        // of aliases, the name declared last
        {"pb.decode('Aliased', pb.fromhex('08 01')).a", "FIRST"},
        {"pb.enum('Alias', 1)", "FIRST"},
        {"pb.enum('Alias', 'ONE')", "1"},
        {"pb.decode('Aliased', pb.fromhex('08 02')).a", "TWO"},
    });
}

TEST_F(PbDropInTest, EmptyPackedListOfProtoTwoIsWritten) {
    ExpectValues({
        {"pb.tohex(pb.encode('Packs', {packs = {}}))", "0A 00"},
        {"#pb.decode('Packs', pb.encode('Packs', {packs = {}})).packs", "0"},
        {"type(pb.decode('Packs', pb.encode('Packs', {packs = {}})).packs)", "table"},
        {"pb.tohex(pb.encode('Packs', {packs = {1, 2}}))", "0A 02 01 02"},
    });
    LoadProto("tv3.proto");
    EXPECT_EQ(Eval("pb.tohex(pb.encode('tv3.P', {d = {}}))"), "") << "proto3 still leaves it out";
}

TEST_F(PbDropInTest, ClearedAndLateTypes) {
    ASSERT_EQ(Run("pb.clear 'D1'"), "");
    ExpectValues({
        {"pb.decode('D2', pb.fromhex('10 02 0A 02 08 01')).other", "2"},
        {"tostring(pb.decode('D2', pb.fromhex('10 02 0A 02 08 01')).dep1)", "nil"},
    });
    // the extension's set names L without defining it; L comes in a later set
    const std::string h = tmp / "h.pb", l = tmp / "l.pb";
    ASSERT_EQ(Protoc("ext_late_h.proto", "--descriptor_set_out=" + h).status, 0);
    ASSERT_EQ(Protoc("ext_late_l.proto", "--descriptor_set_out=" + l).status, 0);
    SetString("hset", QuillTest::ReadFile(h));
    SetString("lset", QuillTest::ReadFile(l));
    EXPECT_EQ(Eval("pb.load(hset)"), "true");
    EXPECT_EQ(Eval("select('#', pb.type('L'))"), "0");
    EXPECT_EQ(Eval("pb.load(lset)"), "true");
    const std::string expected = ProtocEncode("ext_late_h.proto", "L", "[H.x]: \"foo\"");
    EXPECT_EQ(Hex(expected), "A2 06 03 66 6F 6F");
    EXPECT_EQ(Eval("pb.tohex(pb.encode('L', {x = 'foo'}))"), Hex(expected));
    SetString("bytes", expected);
    EXPECT_EQ(Eval("pb.decode('L', bytes).x"), "foo");
    EXPECT_EQ(Eval("pb.load(lset)"), "true");
    EXPECT_EQ(Eval("pb.decode('L', bytes).x"), "foo") << "L loaded again keeps the extension";
}

TEST_F(PbDropInTest, DefaultsOfArraysMapsAndProtoThree) {
    ExpectValues({
        {"type(pb.defaults('*map'))", "table"},
        {"type(pb.defaults('*arr'))", "table"},
        {"pb.defaults('*arr') == pb.defaults('*array')", "true"},
        {"pb.defaults('*map') == pb.defaults('*map')", "true"},
    });
    ASSERT_EQ(Run("pb.option 'decode_default_array' m = pb.decode('Person', '')"), "");
    ExpectValues({
        {"getmetatable(m.map) == pb.defaults('*map')", "true"},
        {"getmetatable(m.list) == pb.defaults('*array')", "true"},
    });
    ASSERT_EQ(Run("old = pb.defaults('*map', nil) m = pb.decode('Person', '')"), "");
    ExpectValues({
        {"type(old)", "table"},
        {"getmetatable(m.map)", "nil"},
        {"tostring(pb.defaults('*map', {}))", "nil"},
    });
    // use_default_metatable: proto3 lists still decode as {}
    SetString("d3", DescriptorSet("dropin3.proto"));
    ASSERT_EQ(Eval("pb.load(d3)"), "true");
    ASSERT_EQ(Run("pb.option 'no_decode_default_array' pb.option 'use_default_metatable' m = pb.decode('Lists', '')"), "");
    ExpectValues({
        {"type(rawget(m, 'values'))", "table"},
        {"#m.values", "0"},
        {"type(rawget(m, 'names'))", "table"},
        {"rawget(m, 'n')", "nil"},
        {"m.n", "0"},
    });
}

TEST_F(PbDropInTest, QueriesAndLoadPositions) {
    ExpectValues({
        {"select('#', pb.types()(nil, 'not-exists'))", "0"},
        {"(pb.types()(nil, nil))", ".Person"},
        {"(pb.types()(nil, '.Person'))", ".Person.MapEntry"},
        {"join(pb.load(pb.fromhex('0A 09 22 07 32 05 18 FF FF FF FF')))", "false 8"},
        {"join(pb.typefmt('t'))", "string 9"},
        {"join(pb.typefmt('g'))", "group 10"},
        {"join(pb.typefmt('S'))", "message 11"},
        {"join(pb.typefmt('s'))", "bytes 12"},
        {"(pb.typefmt('varint'))", "v"},
        {"(pb.typefmt('64bit'))", "q"},
        {"(pb.typefmt('32bit'))", "d"},
        {"(pb.typefmt('gstart'))", "!"},
        {"(pb.typefmt('gend'))", "!"},
        {"(pb.typefmt('string'))", "t"},
        {"(pb.typefmt('group'))", "g"},
        {"(pb.typefmt('bytes'))", "s"},
        {"(pb.typefmt('whatever'))", "!"},
        {"(pb.typefmt('.Phone'))", "message"},
        {"(pb.typefmt(9))", "t"},
        {"slice.unpack('\\3abc', 't')", "abc"},
        {"pb.tohex(buffer.pack('t', 'ab'))", "02 61 62"},
    });
    // the iterator walks every type once, by name
    EXPECT_EQ(Eval("(function() local n = 0 for name in pb.types() do n = n + 1 end return n end)()"),
              Eval("(function() local n, name = 0, nil repeat name = pb.types()(nil, name) if name then n = n + 1 end until not name or n > 1000 return n end)()"));
}

TEST_F(PbDropInTest, BufferAndSliceForms) {
    ExpectValues({
        {"buffer.tohex('\\8\\1')", "08 01"},
        {"slice.unpack('\\150\\1\\2', 'vv')", "150"},
        {"select(2, slice.unpack(buffer('\\150\\1\\2'), 'vv'))", "2"},
        {"slice.unpack(slice.new('\\7'), 'v')", "7"},
        // delete empties, and the object stays usable
        {"(function() local b = buffer('foo') b:delete() local n = #b b:pack('vvv', 1, 2, 3) return n .. ' ' .. #b end)()", "0 3"},
        {"(function() local s = slice.new('\\1\\2') s:delete() local n = #s s:reset('\\5') return n .. ' ' .. s:unpack('v') end)()", "0 5"},
        // '#' with 0 is position 1
        {"buffer('\\8\\1'):pack('#', 0):tohex()", "02 08 01"},
        {"buffer('\\8\\1'):pack('#', 1):tohex()", "02 08 01"},
        // '@' gives the position, '*' moves to one
        {"join(slice.unpack('\\255\\1', 'v@'))", "255 3"},
        {"join(slice.unpack('\\1', 'v*v', 1))", "1 1"},
        // nil only when the view is used up
        {"join(slice.unpack('\\1', 'vv'))", "1 nil"},
        {"join(slice.unpack('', 's'))", "nil"},
    });
    ExpectErrors({
        {"buffer.new():pack('#', 10)", "encode bytes failed"},
        {"slice.unpack(('\\255'):rep(10), 'v')", "invalid varint value at offset 1"},
        {"slice.unpack('\\255\\255\\255', 'v')", "invalid varint value at offset 1"},
        {"slice.unpack('\\255\\255\\255', 'i')", "invalid varint value at offset 1"},
        {"slice.unpack('\\1\\255\\255', 'vv')", "invalid varint value at offset 2"},
        {"slice.unpack('\\3\\1\\2', 's')", "invalid bytes value at offset 1"},
        {"slice.unpack('\\1\\2\\3', 'd')", "invalid fixed32 value at offset 1"},
        {"slice.unpack('\\1\\2\\3', 'x')", "invalid fixed32 value at offset 1"},
        {"slice.unpack('\\1\\2\\3', 'q')", "invalid fixed64 value at offset 1"},
        {"slice.unpack('\\1\\2\\3', 'X')", "invalid fixed64 value at offset 1"},
        {"slice.unpack('\\3\\1\\2', 'c', 5)", "invalid sub string at offset 1"},
        {"local s = slice.new('\\1\\2\\3') s:enter() s:leave(3)", "level (3) exceed max level 2"},
    });
    EXPECT_EQ(Eval("select(2, slice.new('\\1\\2\\3'):enter():leave(2))"), "1");
}

TEST_F(PbDropInTest, PackUnpackAndHooks) {
    ExpectValues({
        {"(function() local b = buffer('\\0') local r = pb.pack('Person', b, 'x') return tostring(r == b) .. ' ' .. b:tohex() end)()",
         "true 00 0A 01 78"},
    });
    // unpack gives T's values, not what T's own hook makes of them; parts' hooks still run
    ASSERT_EQ(Run("pb.option 'enable_hooks'"
                  " pb.hook('Person', function(t) t.name = 'hooked' end)"
                  " pb.hook('Color', function(v) return 'color:' .. v end)"),
              "");
    ExpectValues({
        {"pb.decode('Person', pb.encode('Person', {name = 'n'})).name", "hooked"},
        {"(pb.unpack('Person', pb.encode('Person', {name = 'n', color = 'GREEN'})))", "n"},
        {"select(3, pb.unpack('Person', pb.encode('Person', {name = 'n', color = 'GREEN'})))", "color:GREEN"},
    });
    // an encode hook of an enum type gets the raw value; its result is encoded
    ASSERT_EQ(Run("pb.option 'enable_enchooks' seen = nil pb.encode_hook('Type', function(v) seen = v return 'WORK' end)"), "");
    const std::string expected = ProtocEncode("dropin.proto", "Phone", "type: WORK");
    EXPECT_EQ(Hex(expected), "18 02");
    EXPECT_EQ(Eval("pb.tohex(pb.encode('Phone', {type = 'zzz'}))"), Hex(expected));
    EXPECT_EQ(Eval("seen"), "zzz");
    ASSERT_EQ(Run("pb.encode_hook('Type', function(v) return nil end)"), "");
    EXPECT_EQ(Eval("pb.tohex(pb.encode('Phone', {type = 1}))"), "18 01") << "a nil result keeps the value";
}

}  // namespace
