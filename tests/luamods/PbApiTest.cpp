// pb's schema queries, several descriptor sets, clear and state, pack/unpack, and the
// buffer, slice, conv and io submodules.
#include <gtest/gtest.h>

#include "PbFixture.h"

using QuillTest::PbFixture;
using QuillTest::ReadFile;
using QuillTest::WriteFile;

namespace {

// Checks what pb and its submodules return to Lua outside the ordinary encode and decode paths.
// The tests load protoc-made descriptor sets through the fixture where they need a schema, then
// evaluate Lua expressions and compare the resulting text. Globals such as a buffer, a slice or a
// saved state stay in the VM between calls, so slice cursors and schema changes carry over and the
// order of the checks within a test matters. Every test gets a new VM from the fixture, so nothing
// carries over to the next one.
class PbApiTest : public PbFixture {};

TEST_F(PbApiTest, TypeFieldAndEnumQueries) {
    LoadProto("tv.proto");
    LoadProto("tv3.proto");
    // Eval keeps only the first result of an expression, so several results are gathered with
    // table.concat or, where one may be nil, with the fixture's join. A select('#') of 0 shows
    // that a failed lookup returns no values at all, not a nil.
    const std::pair<const char*, const char*> cases[] = {
        {"table.concat({pb.type('tv.M')}, ' ')", ".tv.M M message"},
        {"table.concat({pb.type('.tv3.All.Sub')}, ' ')", ".tv3.All.Sub Sub message"},
        {"table.concat({pb.type('tv3.All.Kind')}, ' ')", ".tv3.All.Kind Kind enum"},
        {"table.concat({pb.type('tv.M.MEntry')}, ' ')", ".tv.M.MEntry MEntry map"},
        {"select('#', pb.type('tv.Nothing'))", "0"},
        {"join(pb.field('tv.M', 'a'))", "a 1 int32 nil optional"},
        {"join(pb.field('tv.M', 4))", "d 4 int32 nil packed"},
        {"join(pb.field('tv.M', 'e'))", "e 5 int32 nil repeated"},
        {"join(pb.field('tv.M', 'c'))", "c 3 .tv.Inner nil optional"},
        {"join(pb.field('tv.M', 'zb'))", "zb 28 .tv.Color BLUE optional"},
        {"join(pb.field('tv.M', 'm'))", "m 13 .tv.M.MEntry nil repeated"},
        {"join(pb.field('tv.M', 'x'))", "x 24 string nil optional choice 0"},
        {"join(pb.field('tv.M', 'ext'))", "ext 100 int32 nil optional"},
        {"join(pb.field('tv3.All', 'ri32'))", "ri32 18 int32 nil packed"},
        {"join(pb.field('tv3.All', 'unpacked'))", "unpacked 23 int32 nil repeated"},
        {"select('#', pb.field('tv.M', 'nothing'))", "0"},
        {"pb.enum('tv.Color', 'BLUE')", "2"},
        {"pb.enum('tv.Color', 1)", "GREEN"},
        {"pb.enum('tv3.All.Kind', -1)", "NEGATIVE"},
        {"select('#', pb.enum('tv.Color', 'PURPLE'))", "0"},
    };
    for (const auto& [expression, value] : cases) EXPECT_EQ(Eval(expression), value) << expression;
    ASSERT_EQ(Run("names, kinds = {}, {} for name, base, kind in pb.types() do names[name] = base kinds[kind] = (kinds[kind] or 0) + 1 end"
                  " fields = {} for name, number in pb.fields('tv3.P') do fields[#fields + 1] = name .. number end"),
              "");
    // The tail "25" is two counts side by side: two enums and five maps over both loaded sets.
    EXPECT_EQ(Eval("names['.tv.Node'] .. names['.tv3.P'] .. kinds.enum .. kinds.map"), "NodeP25");
    EXPECT_EQ(Eval("table.concat(fields, ' ')"), "a1 d4 s5") << "declaration order";
}

// The second set is packed by hand: v writes a varint, s a string with its length in front, and
// each key is number << 3 | wire type, so 0x22 is field 4 holding bytes. The innermost message is
// packed first because the outer ones need its length.
TEST_F(PbApiTest, LaterSetsAddAndRedefineTypes) {
    LoadProto("tv3.proto");
    // A second set: tv3.P again with other fields, and a type of its own
    ASSERT_EQ(Run(R"(
        local field = buffer.pack('vsvvvvvv', 0x0A, 'renamed', 0x18, 1, 0x20, 1, 0x28, 9)
        local msg = buffer.pack('vsvs', 0x0A, 'P', 0x12, field)
        local extra = buffer.pack('vs', 0x0A, 'Extra')
        local file = buffer.pack('vsvsvsvs', 0x12, 'tv3', 0x22, msg, 0x22, extra, 0x62, 'proto3')
        second = buffer.pack('vs', 0x0A, file)
    )"),
              "");
    EXPECT_EQ(Eval("pb.load(second)"), "true");
    // Lua's escapes are decimal: 10 is the key 1 << 3 | 2 and 2 is the length of "hi".
    EXPECT_EQ(Eval("pb.decode('tv3.P', '\\10\\2hi').renamed"), "hi") << "field 1 is a string now";
    // The inner parentheses turn "no results" into nil; tostring called without an argument would
    // raise an error instead.
    EXPECT_EQ(Eval("(pb.field('tv3.P', 'a'))"), "nil");
    EXPECT_EQ(Eval("(pb.type('tv3.Extra'))"), ".tv3.Extra");
    EXPECT_EQ(Eval("(pb.type('tv3.All'))"), ".tv3.All") << "the first set's other types stay";
    // clear: a field, a type, everything
    ASSERT_EQ(Run("pb.clear('tv3.All', 'i32')"), "");
    EXPECT_EQ(Eval("(pb.field('tv3.All', 'i32'))"), "nil");
    // Key 8 is field 1, the cleared i32, and its value is skipped; key 16 is field 2 and gives i64
    // its 2.
    EXPECT_EQ(Eval("pb.decode('tv3.All', '\\8\\1\\16\\2').i64"), "2") << "a cleared field is an unknown field";
    ASSERT_EQ(Run("pb.clear('tv3.Extra')"), "");
    EXPECT_EQ(Eval("(pb.type('tv3.Extra'))"), "nil");
    ASSERT_EQ(Run("pb.clear()"), "");
    EXPECT_EQ(Eval("(pb.type('tv3.All'))"), "nil");
}

TEST_F(PbApiTest, StatesAreSwappedAndDropped) {
    LoadProto("tv3.proto");
    ASSERT_EQ(Run("first = pb.state(nil)"), "");
    EXPECT_EQ(Eval("(pb.type('tv3.P'))"), "nil") << "a new empty state is made on use";
    // The option is set on the state made on use; then first goes back in, and the replaced state
    // ends up in second.
    ASSERT_EQ(Run("pb.option 'enum_as_value' second = pb.state(first)"), "");
    // The bytes 128 1 are the varint 128, which is 16 << 3 | 0: field 16 (kind), followed by the
    // value 1.
    EXPECT_EQ(Eval("pb.decode('tv3.All', '\\128\\1\\1').kind"), "ONE") << "options belong to a state";
    // Without an argument the state in use is returned; the explicit nil above swapped it out.
    EXPECT_EQ(Eval("pb.state() == first"), "true");
    EXPECT_NE(Eval("select(2, pcall(pb.state, {}))").find("pb.State expected"), std::string::npos);
}

TEST_F(PbApiTest, PackAndUnpackGoByFieldNumber) {
    LoadProto("tv3.proto");
    // Values are matched to fields in number order: a is 1, d is 4, s is 5. 150 becomes 96 01, its
    // low seven bits 0x16 plus the continuation bit, then 1; 22 is 4 << 3 | 2, the packed list.
    EXPECT_EQ(Eval("pb.tohex(pb.pack('tv3.P', 150, {1, 2}, 'x'))"), "08 96 01 22 02 01 02 2A 01 78");
    EXPECT_EQ(Eval("pb.tohex(pb.pack('tv3.P', nil, nil, 'x'))"), "2A 01 78");
    EXPECT_EQ(Eval("(function(a, d, s) return a .. ' ' .. table.concat(d, ',') .. ' ' .. s end)"
                   "(pb.unpack('tv3.P', '\\8\\150\\1\\34\\2\\1\\2\\42\\1x'))"),
              "150 1,2 x");
    // Empty input still gives one result for each of the three fields.
    EXPECT_EQ(Eval("select('#', pb.unpack('tv3.P', ''))"), "3");
    // decode fills a given table: scalars replaced, lists appended to
    ASSERT_EQ(Run("t = {a = 5, d = {9}, other = 'kept'} r = pb.decode('tv3.P', '\\8\\7\\34\\1\\3', t)"), "");
    EXPECT_EQ(Eval("tostring(r == t) .. ' ' .. t.a .. ' ' .. table.concat(t.d, ',') .. ' ' .. t.other"), "true 7 9,3 kept");
}

TEST_F(PbApiTest, HexAndResultHelpers) {
    const std::pair<const char*, const char*> cases[] = {
        {"pb.tohex('\\8\\150\\1')", "08 96 01"},
        {"pb.tohex('\\8\\150\\1', 2)", "96 01"},
        {"pb.tohex('\\8\\150\\1', -1)", "01"},
        {"pb.tohex('')", ""},
        {"pb.fromhex('08 96 01') == '\\8\\150\\1'", "true"},
        {"pb.fromhex('0896\\n01ff') == '\\8\\150\\1\\255'", "true"},
        {"pb.result('abcdef', 2, 4)", "bcd"},
        {"pb.result('abc', 5)", ""},
        {"table.concat({pb.typefmt('sint32')}, ' ')", "j 17"},
        {"table.concat({pb.typefmt('F')}, ' ')", "double 1"},
        {"table.concat({pb.typefmt('nonsense')}, ' ')", "!"},
    };
    for (const auto& [expression, value] : cases) EXPECT_EQ(Eval(expression), value) << expression;
}

TEST_F(PbApiTest, BufferPacksAndSliceUnpacksEveryFormat) {
    ASSERT_EQ(Run(R"(
        b = buffer.new('ab')
        b:pack('vdqsbfFijuxyIJUXYc', 300, 7, 8, 'str', true, 1.5, -2.25, -1, -2, 3, 4, -5, '#-6', -7, 8, 9, -10, 'raw')
        s = slice.new(b:result())
        values = {s:unpack('cvdqsbfFijuxyIJUXY', 2)}
    )"),
              "");
    EXPECT_EQ(Eval("#b"), "84");
    EXPECT_EQ(Eval("#values"), "18");
    EXPECT_EQ(Eval("table.concat(values, ' ', 1, 5) .. ' ' .. tostring(values[6])"), "ab 300 7 8 str true");
    EXPECT_EQ(Eval("table.concat(values, ' ', 7, 18)"), "1.5 -2.25 -1 -2 3 4 -5 -6 -7 8 9 -10");
    EXPECT_EQ(Eval("s:unpack('c', 3)"), "raw");
    EXPECT_EQ(Eval("select('#', s:unpack('vv'))"), "1") << "nil past the end";
    // buffer forms: callable module, string result without a buffer, nesting, inserted lengths, reset
    EXPECT_EQ(Eval("pb.tohex(buffer.pack('v(vs)', 1, 2, 'x'))"), "01 03 02 01 78");
    EXPECT_EQ(Eval("buffer('x', 'y'):tohex()"), "78 79");
    EXPECT_EQ(Eval("buffer.new():pack('vvv', 9, 1, 2):pack('#', 2):tohex()"), "09 02 01 02");
    EXPECT_EQ(Eval("#b:reset('z')"), "1");
    EXPECT_NE(Run("buffer.pack('w', 1)").find("invalid formater: 'w'"), std::string::npos);
    EXPECT_NE(Run("buffer.pack('v', {})").find("number/'#number' expected"), std::string::npos);
    EXPECT_NE(Run("buffer.pack('(v', 1)").find("unmatch '(' in format"), std::string::npos);
}

TEST_F(PbApiTest, SliceEntersAndLeavesNestedBytes) {
    ASSERT_EQ(Run("s = slice(buffer.pack('v(v(vv))v', 1, 2, 3, 4, 5))"), "");  // 01 05 02 02 03 04 05
    EXPECT_EQ(Eval("s:unpack('v')"), "1");
    EXPECT_EQ(Eval("s:enter():level()"), "2");
    EXPECT_EQ(Eval("#s .. ' ' .. s:unpack('v')"), "4 2");
    EXPECT_EQ(Eval("table.concat({s:enter():unpack('vv@')}, ' ')"), "3 4 3");
    EXPECT_EQ(Eval("join(s:level(1))"), "7 1 7") << "level 1: its cursor after the bytes it entered";
    EXPECT_EQ(Eval("select(2, s:leave(2))"), "1");
    EXPECT_EQ(Eval("s:unpack('v')"), "5");
    EXPECT_EQ(Eval("s:unpack('*v', 1)"), "1") << "* moves inside the level";
    EXPECT_EQ(Eval("s:unpack('+v', 1)"), "2");
    EXPECT_EQ(Eval("join(s:enter(3, 4):unpack('vvv'))"), "2 2 nil") << "a range of the level";
    EXPECT_EQ(Eval("slice.new('abcdef', 2, 3):result()"), "bc");
    EXPECT_NE(Run("slice.new('\\5'):enter()").find("bytes wireformat expected at offset 1"), std::string::npos);
    // decode reads a slice's unread part; a slice over a buffer keeps its own copy
    LoadProto("tv3.proto");
    EXPECT_EQ(Eval("pb.decode('tv3.P', slice.new('\\8\\1\\8\\2', 3)).a"), "2");
    ASSERT_EQ(Run("local b = buffer.new('\\8\\7') sb = slice.new(b) b:reset('\\8\\9')"), "");
    EXPECT_EQ(Eval("pb.decode('tv3.P', sb).a"), "7");
    EXPECT_EQ(Eval("pb.decode('tv3.P', buffer('\\8\\3')).a"), "3");
    EXPECT_EQ(Eval("pb.encode('tv3.P', {s = buffer('x')}) == '\\42\\1x'"), "true");
    EXPECT_EQ(Eval("#pb.encode('tv3.P', {a = 1}, buffer('ab'))"), "4") << "encode appends to a buffer";
}

TEST_F(PbApiTest, ConvAndIo) {
    const std::pair<const char*, const char*> cases[] = {
        {"conv.encode_int32(-1)", "-1"}, {"conv.decode_int32(4294967295)", "-1"},
        {"conv.encode_uint32(-1)", "4294967295"}, {"conv.decode_uint32(2^32 + 3)", "3"},
        {"conv.encode_sint32(-1)", "1"}, {"conv.encode_sint32(1)", "2"}, {"conv.decode_sint32(3)", "-2"},
        {"conv.encode_sint64(-2^40)", "2199023255551"}, {"conv.decode_sint64(2199023255551)", "-1099511627776"},
        {"conv.encode_float(1)", "1065353216"}, {"conv.decode_float(1069547520)", "1.5"},
        {"('%.0f'):format(conv.encode_double(1))", "4607182418800017408"}, {"conv.decode_double('#0x3FF8000000000000')", "1.5"},
    };
    for (const auto& [expression, value] : cases) EXPECT_EQ(Eval(expression), value) << expression;
    std::string path = tmp / "io.bin";
    SetString("path", path);
    EXPECT_EQ(Eval("pbio.dump(path, 'a\\0', buffer('b'))"), "true");
    EXPECT_EQ(ReadFile(path), std::string("a\0b", 3));
    WriteFile(path, std::string("\x08\x01", 2));
    EXPECT_EQ(Eval("#pbio.read(path)"), "2");
    EXPECT_EQ(Eval("(function(ok, e) return tostring(ok) .. ' ' .. e end)(pbio.read(path .. '.none'))"),
              "nil " + path + ".none: No such file or directory");
}

}  // namespace
