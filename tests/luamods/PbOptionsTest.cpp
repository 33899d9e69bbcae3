// Each option of pb changes the result of one message; its opposite restores it.
#include <gtest/gtest.h>

#include "PbFixture.h"

using QuillTest::PbFixture;

namespace {

// Drives pb's options from a table, then covers defaults and hooks in more depth. Each row holds
// one expression with its result under the default, under the option and again after the opposite
// option. The rows share one VM and one pb state, so each must leave the settings as it found them
// or later rows would see the change. Hooks and the helper function are registered before the loop
// because some rows depend on them.
struct OptionCase {
    const char* option;
    const char* opposite;
    const char* expression;  // evaluated under each setting
    const char* with_option;
    const char* without;     // the default
};

// The int64 values are 2^53 + 1, which a double can't hold, so only the text forms keep all
// digits. The rawget in the metatable row shows that the default is found through the metatable
// and not stored in the message. "error" stands for an expression that raises one: without its
// hook, a string is no valid value for a message field.
const OptionCase kOptions[] = {
    {"enum_as_value", "enum_as_name", "pb.decode('tv3.All', pb.encode('tv3.All', {kind = 'TWO'})).kind", "2", "TWO"},
    {"int64_as_string", "int64_as_number", "pb.decode('tv3.All', pb.encode('tv3.All', {i64 = '#9007199254740993'})).i64",
     "#9007199254740993", "9.007199254741e+15"},
    {"int64_as_hexstring", "int64_as_number", "pb.decode('tv3.All', pb.encode('tv3.All', {i64 = '-0x20000000000001'})).i64",
     "#-0x20000000000001", "-9.007199254741e+15"},
    {"no_default_values", "auto_default_values", "pb.decode('tv3.All', '').i32", "nil", "0"},
    {"use_default_values", "auto_default_values", "pb.decode('tv.M', '').z", "42", "nil"},
    {"use_default_metatable", "auto_default_values",
     "(function() local m = pb.decode('tv.M', '') return tostring(m.zb) .. ' ' .. tostring(rawget(m, 'zb')) end)()",
     "BLUE nil", "nil nil"},
    {"enable_hooks", "disable_hooks", "(function() local c = pb.decode('tv.M', pb.encode('tv.M', {c = {s = 'x'}})).c return type(c) == 'table' and 'table' or c end)()",
     "hooked x", "table"},
    {"enable_enchooks", "disable_enchooks", "pb.tohex(pb.encode('tv.M', {c = 'short'}))", "1A 07 0A 05 73 68 6F 72 74",
     "error"},
    {"encode_default_values", "no_encode_default_values", "pb.tohex(pb.encode('tv3.All', {str = ''}))", "72 00", ""},
    {"decode_default_array", "no_decode_default_array", "type(pb.decode('tv.M', '').e)", "table", "nil"},
    {"decode_default_message", "no_decode_default_message", "type(pb.decode('tv.M', '').c)", "table", "nil"},
    // many fields: next() order differs from number order, and encode_order gives protoc's order
    {"encode_order", "no_encode_order", "ordered_as_numbers()", "true", "false"},
};

class PbOptionsTest : public PbFixture {};

// ordered_as_numbers encodes each field on its own in ascending number and joins the pieces; the
// whole message must equal that to count as ordered. Both hooks are registered up front but have
// no effect until their options are switched on, so the default results are those without hooks.
TEST_F(PbOptionsTest, EachOptionChangesItsMessageAndItsOppositeRestoresIt) {
    LoadProto("tv.proto");
    LoadProto("tv3.proto");
    ASSERT_EQ(Run(R"(
        pb.hook('tv.Inner', function(m) return 'hooked ' .. m.s end)
        pb.encode_hook('tv.Inner', function(v) if type(v) == 'string' then return {s = v} end end)
        local fields = {a = 1, b = 'b', f = 2, g = 3, h = 4, i = 5, j = true, k = 'BLUE', l = 6, n = 7, o = 8, p = 9,
                        q = 10, r = 11, s = 12, t = 't'}
        function ordered_as_numbers()
            local bytes = pb.encode('tv.M', fields)
            local sorted, numbers = {}, {}
            for name in pairs(fields) do numbers[#numbers + 1] = select(2, pb.field('tv.M', name)) end
            table.sort(numbers)
            for i, n in ipairs(numbers) do sorted[i] = pb.encode('tv.M', {[pb.field('tv.M', n)] = fields[pb.field('tv.M', n)]}) end
            return bytes == table.concat(sorted)
        end
    )"),
              "");
    for (const OptionCase& c : kOptions) {
        SCOPED_TRACE(c.option);
        auto value = [&] {
            std::string v = Eval(c.expression);
            // Errors are reduced to one word, so the table need not repeat their texts.
            return v.rfind("error:", 0) == 0 ? std::string("error") : v;
        };
        // Checking the default first also catches a setting left behind by an earlier row.
        EXPECT_EQ(value(), c.without) << "default";
        ASSERT_EQ(Run(std::string("pb.option '") + c.option + "'"), "");
        EXPECT_EQ(value(), c.with_option);
        ASSERT_EQ(Run(std::string("pb.option '") + c.opposite + "'"), "");
        EXPECT_EQ(value(), c.without) << "after " << c.opposite;
    }
    EXPECT_NE(Run("pb.option 'no_such_option'").find("invalid option"), std::string::npos);
}

TEST_F(PbOptionsTest, DefaultsFollowTheSchemaAndCanBeReplaced) {
    LoadProto("tv.proto");
    LoadProto("tv3.proto");
    // proto2 declared defaults, of every kind
    ASSERT_EQ(Run("pb.option 'use_default_values' m = pb.decode('tv.M', '')"), "");
    // Read the expected text as 42, hi, BLUE, true, 1.5 and then 61 01 62, the hex of the bytes
    // default.
    EXPECT_EQ(Eval("m.z .. m.za .. m.zb .. tostring(m.zc) .. m.zd .. pb.tohex(m.ze)"), "42hiBLUEtrue1.561 01 62");
    EXPECT_EQ(Eval("m.a"), "nil") << "no declared default: none";
    // proto3: zero values, the first enum name; repeated fields as empty tables; oneof members left out
    ASSERT_EQ(Run("pb.option 'auto_default_values' m = pb.decode('tv3.All', '')"), "");
    // The empty str adds nothing between 0 and false; the second 0 is the length of the repeated
    // field.
    EXPECT_EQ(Eval("m.i32 .. m.str .. tostring(m.b) .. m.kind .. #m.ri32 .. type(m.sm)"), "0falseNONE0table");
    EXPECT_EQ(Eval("tostring(m.pick_num) .. tostring(m.opt) .. tostring(m.sub)"), "nilnilnil");
    // the default table is its own __index; replacing it returns the old one
    EXPECT_EQ(Eval("pb.defaults('tv.M').__index == pb.defaults('tv.M')"), "true");
    ASSERT_EQ(Run("old = pb.defaults('tv.M', {z = 7}) pb.option 'use_default_metatable' m = pb.decode('tv.M', '')"), "");
    // The old table has the schema's 42, while the new message's metatable is the replacement with
    // 7.
    EXPECT_EQ(Eval("old.z .. ' ' .. getmetatable(m).z"), "42 7");
    // An explicit nil drops the replacement and returns it; the next decode then builds the table
    // from the schema.
    EXPECT_EQ(Eval("pb.defaults('tv.M', nil).z"), "7");
    EXPECT_EQ(Eval("getmetatable(pb.decode('tv.M', '')).z"), "42") << "built again";
    // metatables of decoded arrays and maps
    ASSERT_EQ(Run("pb.option 'auto_default_values' pb.defaults('*array', {kind = 'array'}) pb.defaults('*map', {kind = 'map'})"
                  " m = pb.decode('tv.M', pb.encode('tv.M', {e = {1}, m = {x = 1}}))"),
              "");
    EXPECT_EQ(Eval("getmetatable(m.e).kind .. getmetatable(m.m).kind"), "arraymap");
}

// A hook's return value replaces what was decoded, as with the lowered enum name. A hook that
// returns nothing leaves the message in place with the changes made to it, here the tag. The hook
// also runs for the elements of a repeated field, as u[1] shows.
TEST_F(PbOptionsTest, HooksReplaceValuesAndReturnTheOldHook) {
    LoadProto("tv.proto");
    ASSERT_EQ(Run("pb.option 'enable_hooks' seen = {}"
                  " pb.hook('tv.Color', function(v) seen[#seen + 1] = v return v:lower() end)"
                  " first = pb.hook('tv.Inner', function(m) m.tag = 'seen' end)"
                  " m = pb.decode('tv.M', pb.encode('tv.M', {k = 'GREEN', c = {n = 1}, u = {{n = 2}}}))"),
              "");
    // There was no earlier hook for this type, so pb.hook returned nil.
    EXPECT_EQ(Eval("first"), "nil");
    EXPECT_EQ(Eval("m.k .. ' ' .. m.c.tag .. ' ' .. m.u[1].tag .. ' ' .. seen[1]"), "green seen seen GREEN");
    // Passing nil removes the hook and returns it.
    EXPECT_EQ(Eval("type(pb.hook('tv.Inner', nil))"), "function");
    EXPECT_EQ(Eval("pb.decode('tv.M', pb.encode('tv.M', {c = {n = 1}})).c.tag"), "nil") << "hook removed";
    // an error inside a hook is the decode's error, and the state stays usable
    ASSERT_EQ(Run("pb.hook('tv.Inner', function() error('hook failed') end)"), "");
    EXPECT_NE(Eval("select(2, pcall(pb.decode, 'tv.M', pb.encode('tv.M', {c = {n = 1}})))").find("hook failed"), std::string::npos);
    // Reloading the global left by LoadProto shows that the failed decode no longer holds the
    // schema; while a decode runs, changing it is refused, as the last check shows.
    EXPECT_EQ(Eval("pb.load(descriptor_bytes)"), "true") << "the schema is free again";
    ASSERT_EQ(Run("pb.hook('tv.Inner', function() error({code = 7}) end)"), "");
    // The error is a table, and its code field can still be read after passing through pb.
    EXPECT_EQ(Eval("select(2, pcall(pb.decode, 'tv.M', pb.encode('tv.M', {c = {n = 1}}))).code"), "7")
        << "a hook's error object passes unchanged";
    // a hook may not change the schema under a running decode
    ASSERT_EQ(Run("pb.hook('tv.Inner', function() pb.clear() end)"), "");
    // The refusal is raised inside the hook, so it ends the decode and arrives as the decode's own
    // error.
    EXPECT_NE(Eval("select(2, pcall(pb.decode, 'tv.M', pb.encode('tv.M', {c = {n = 1}})))").find("can not change the schema"),
              std::string::npos);
}

}  // namespace
