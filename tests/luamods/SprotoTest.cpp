// sproto.core and the shipped sproto.lua / sprotoparser.lua against the format's own
// published examples, byte for byte, plus damaged input and random round trips.
#include <string>
#include <vector>

#include "luamods/LuaModuleFixture.h"
#include "luamods/sproto/SprotoLua.h"
#include "support/TempDir.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
#include <luajit-2.1/lualib.h>
}

namespace {

// Runs the sproto codec, its schema parser and the request/response host from Lua chunks. Schema
// text is parsed into a binary schema and loaded as a handle; messages then go from Lua table to
// wire bytes, in some tests through zero packing, and back. The example schema is put in the Lua
// global sp before a test, and the chunks given to Run and Eval share it. Run gives the error
// text, empty on success, and Eval the chunk's result as text. Tests that compare tables must
// first run kSame, which defines same. Saved schema slots belong to the process, not to one Lua
// state.
const char* const kExampleSchema = R"(
sp = require("sproto").parse [[
.Person {
    name 0 : string
    age 1 : integer
    marital 2 : boolean
    children 3 : *Person
}
.Data {
    numbers 0 : *integer
    bools 1 : *boolean
    number 2 : integer
    bignumber 3 : integer
    double 4 : double
    doubles 5 : *double
    fpn 6 : integer(2)
}
]]
)";

class SprotoTest : public LuaModuleFixture {
protected:
    void SetUp() override {
        // The base goes first, because Run needs the Lua state it prepares. The chunk assigns sp
        // without local, so later chunks find it as a global. A schema that fails to parse is a
        // fatal failure here, and googletest then skips the test body.
        LuaModuleFixture::SetUp();
        ASSERT_EQ(Run(kExampleSchema), "");
    }
};

// Pairs a Lua value with its complete encoding. The bytes text is compared directly with what hex
// prints, so it needs the same form: two upper-case digits per byte with single spaces between.
struct Example {
    const char* type;
    const char* value;  // a Lua expression
    const char* bytes;
};

const std::string kF64Small = "00 00 00 00 00 00 88 3F";  // 0.01171875

// A message is a 16-bit record count, the records, then the data parts, all little-endian. Record
// 0 means the value is in a data part with a 32-bit length, an even record holds (value + 1) * 2,
// and an odd one skips tags. In the first row age 13 gives 28, 1C 00. In the last row 0B 00 skips
// tags 0 to 5, and 1.82 with two decimals is 182, stored as 366, 6E 01. Later tests use rows 0 and
// 1 by index, so new rows belong at the end.
const std::vector<Example> kExamples = {
    {"Person", R"({name="Alice", age=13, marital=false})", "03 00 00 00 1C 00 02 00 05 00 00 00 41 6C 69 63 65"},
    {"Person", R"({name="Bob", age=40, children={{name="Alice", age=13}, {name="Carol", age=5}}})",
     "04 00 00 00 52 00 01 00 00 00 03 00 00 00 42 6F 62 26 00 00 00 0F 00 00 00 02 00 00 00 1C 00 05 00 00 00 "
     "41 6C 69 63 65 0F 00 00 00 02 00 00 00 0C 00 05 00 00 00 43 61 72 6F 6C"},
    {"Data", "{numbers={1,2,3,4,5}}",
     "01 00 00 00 15 00 00 00 04 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00"},
    {"Data", "{numbers={2^32+1, 2^32+2, 2^32+3}}",
     "01 00 00 00 19 00 00 00 08 01 00 00 00 01 00 00 00 02 00 00 00 01 00 00 00 03 00 00 00 01 00 00 00"},
    {"Data", "{bools={false,true,false}}", "02 00 01 00 00 00 03 00 00 00 00 01 00"},
    {"Data", "{number=100000, bignumber=-10000000000}",
     "03 00 03 00 00 00 00 00 04 00 00 00 A0 86 01 00 08 00 00 00 00 1C F4 AB FD FF FF FF"},
    {"Data", "{double=0.01171875, doubles={0.01171875, 23, 4}}",
     "03 00 07 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 88 3F 19 00 00 00 08 00 00 00 00 00 00 88 3F "
     "00 00 00 00 00 00 37 40 00 00 00 00 00 00 10 40"},
    {"Data", "{fpn=1.82}", "02 00 0B 00 6E 01"},
};

// Deep comparison used by the Lua side of several tests.
const char* const kSame = R"(
function same(a, b)
    if type(a) ~= "table" or type(b) ~= "table" then return a == b end
    for k, v in pairs(a) do if not same(v, b[k]) then return false end end
    for k in pairs(b) do if a[k] == nil then return false end end
    return true
end
)";

// Both directions are held to fixed bytes, because an encoder and a decoder that share a mistake
// would still agree in a round trip.
TEST_F(SprotoTest, PublishedExamplesEncodeAndDecodeByteForByte) {
    ASSERT_EQ(Run(kSame), "");
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.value);
        // Binding the value to v lets the second chunk compare the decoded table with the same
        // expression that the first chunk encodes.
        const std::string value = std::string("local v = ") + e.value + "\n";
        EXPECT_EQ(Eval(value + "return hex(sp:encode('" + e.type + "', v))"), e.bytes);
        // Decoding the published bytes gives the value back and reports every byte used.
        EXPECT_EQ(Eval(value + "local t, n = sp:decode('" + e.type + "', unhex('" + e.bytes +
                       "')) return tostring(same(t, v)) .. ' ' .. n"),
                  "true " + std::to_string(FromHex(e.bytes).size()));
    }
}

// Packing takes 8 bytes at a time and writes a mask byte, lowest bit for the first byte, then the
// nonzero bytes. 08 00 00 00 03 00 02 00 has nonzero bytes at 0, 4 and 6, so the mask is 51 and
// the group becomes 51 08 03 02. A group without zeros starts a raw run instead: FF, the number of
// groups minus one, then the bytes as they are.
TEST_F(SprotoTest, ZeroPackingMatchesPublishedStreams) {
    struct Case {
        std::string plain, packed;
    };
    std::string thirty, thirtyPacked = "FF 03";
    // Thirty bytes fill three groups and six bytes of a fourth. The raw run covers all four, hence
    // the count byte 03, and the two zeros appended after the loop complete the last group.
    for (int i = 0; i < 30; ++i) thirty += " 8A", thirtyPacked += " 8A";
    thirtyPacked += " 00 00";
    // The empty row holds the rule that no input gives no output, not even a mask byte.
    const std::vector<Case> cases = {
        {"08 00 00 00 03 00 02 00 19 00 00 00 AA 01 00 00", "51 08 03 02 31 19 AA 01"},
        {thirty, thirtyPacked},
        {"03 00 00 00 1C 00 02 00 05 00 00 00 41 6C 69 63 65", "51 03 1C 02 F1 05 41 6C 69 63 01 65"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(Eval("return hex(sp.pack(unhex('" + c.plain + "')))"), c.packed);
        // Unpacking gives the input zero-padded to a multiple of 8 bytes.
        std::string padded = FromHex(c.plain);
        // Rounds up to whole groups: 17 bytes become (17 + 7) / 8 * 8 = 24, while 0 and 16 stay as
        // they are. The packed stream doesn't carry the plain length, so unpack can't remove the
        // zeros.
        padded.resize((padded.size() + 7) / 8 * 8, '\0');
        EXPECT_EQ(Eval("return hex(sp.unpack(unhex('" + c.packed + "')))"), ToHex(padded));
    }
    // A packed message decodes through the padding.
    EXPECT_EQ(Eval("return sp:pdecode('Person', unhex('51 03 1C 02 F1 05 41 6C 69 63 01 65')).name"), "Alice");
}

// The parser's output is itself a sproto message, so the expected bytes follow the same record
// rules. 43 00 00 00 is the 67-byte type list: a 4-byte length and one type of 63 bytes. In the
// entry for name, 06 00 is 2, the code for string, and 02 00 is tag 0. In the entry for age, 02 00
// is 0 for integer and 04 00 is tag 1.
TEST_F(SprotoTest, ParserEmitsTheBinarySchema) {
    EXPECT_EQ(Eval("return hex(require('sprotoparser').parse('.Person { name 0 : string  age 1 : integer }'))"),
              "01 00 00 00 43 00 00 00 3F 00 00 00 02 00 00 00 00 00 06 00 00 00 50 65 72 73 6F 6E 2B 00 00 00 12 00 "
              "00 00 04 00 00 00 06 00 01 00 02 00 04 00 00 00 6E 61 6D 65 11 00 00 00 04 00 00 00 02 00 01 00 04 00 "
              "03 00 00 00 61 67 65");
    // Comments alone give a schema without types, which is a record count of zero and no data.
    // core.newproto takes these two bytes as a schema, yet gives nil for an empty string; the
    // damaged input test checks both.
    EXPECT_EQ(Eval("return hex(require('sprotoparser').parse('# nothing but a comment\\n'))"), "00 00");
    // Schema text errors name the line.
    struct Case {
        const char* text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {".A { a 0 : B }", "=text:1: undefined type B in A.a"},
        {".A { a 0 : integer\n b 0 : string }", "=text:2: redefined tag 0 in A"},
        {".A { a 0 : integer }\n.A { b 1 : string }", "=text:2: redefined type A"},
        {".A { a 0 : *A(nope) }", "=text:1: invalid key nope in A.a"},
        {".A { a 0 integer }", "=text:1: ':' expected near 'integer'"},
        {"p 1 { request Missing }", "=text:1: undefined type Missing in protocol p"},
        {"p 1 { }\nq 1 { }", "=text:2: redefined protocol tag 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Compares the whole text instead of searching in it: the message must begin with =text:
        // and carry no added chunk position or traceback.
        EXPECT_EQ(Run(std::string("require('sprotoparser').parse([[") + c.text + "]])"), c.error);
    }
}

// Covers schema features that the example schema lacks, and the rule that a decoder passes over
// unknown tags without an error, which lets peers with different schema versions talk to each
// other.
TEST_F(SprotoTest, KeyedArraysMapsNestedTypesAndTheEmptyArray) {
    ASSERT_EQ(Run(kSame), "");
    // With *Phone(kind) the decoded array is indexed by each element's kind, so phones 1 and 9
    // come back at t.phones[1] and t.phones[9], not at 1 and 2. With *Pair() a two-field struct
    // turns into a Lua map entry, the first field as key and the second as value. Phone and Pair
    // are declared inside Book, whose fields can use their short names.
    ASSERT_EQ(Run(R"(
        kp = require("sproto").parse [[
        .Book {
            .Phone { kind 0 : integer  number 1 : string }
            .Pair { k 0 : string  v 1 : integer }
            phones 0 : *Phone(kind)
            scores 1 : *Pair()
            names 2 : *string
            raw 3 : binary
            tags 4 : *integer
        }
        ]]
    )"), "");
    // A one-entry map is an array of one two-field struct: {k="a", v=7}.
    EXPECT_EQ(Eval("return hex(kp:encode('Book', {scores={a=7}}))"),
              "02 00 01 00 00 00 0F 00 00 00 0B 00 00 00 02 00 00 00 10 00 01 00 00 00 61");
    // An empty table is still sent, unlike an absent field. tags has tag 4, so 07 00 skips tags 0
    // to 3, the record 00 00 follows, and the data part has length 0 without a width byte.
    EXPECT_EQ(Eval("return hex(kp:encode('Book', {tags={}}))"), "02 00 07 00 00 00 00 00 00 00");
    // The scores take different wire forms: 1 is inline, while -2 and 100000 need data parts. The
    // empty text between two names checks that a zero-length element keeps its place, and raw
    // holds a zero byte, which would cut short a value treated as a C string.
    EXPECT_EQ(Run(R"(
        local v = {phones={[1]={kind=1, number="555"}, [9]={kind=9, number="999"}},
                   scores={x=1, y=-2, z=100000}, names={"a", "", "c"}, raw="\0\1\255", tags={}}
        local t = kp:decode("Book", kp:encode("Book", v))
        assert(same(t, v), "round trip")
        assert(next(t.tags) == nil and type(t.tags) == "table", "the empty array comes back as {}")
        assert(t.phones[9].number == "999")
    )"), "");
    // A nested type is registered under the name of its outer type, so a lookup from outside needs
    // Book.Phone. The result is 'yes' only if the long name is found and the short one isn't.
    EXPECT_EQ(Eval("return kp:exist_type('Book.Phone') and not kp:exist_type('Phone') and 'yes'"), "yes");
    // Tags this schema does not know (a newer peer's fields) are skipped; their bytes count as used.
    EXPECT_EQ(Eval("local t, n = sp:decode('Person', unhex('02 00 0B 00 6E 01')) return next(t) == nil and n .. '' or 'fields'"), "6");
}

TEST_F(SprotoTest, EncodeRejectsWrongValuesWithTheirTexts) {
    struct Case {
        const char* call;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"sp:encode('Person', {name={}})", "Person.name is not a string (Is a table)"},
        {"sp:encode('Person', {name=true})", "Person.name is not a string (Is a boolean)"},
        {"sp:encode('Person', {name=setmetatable({}, {__tostring=function() return 1 end})})",
         "Person.name is not a string (Is a table)"},
        {"sp:encode('Person', {age='x'})", "Person.age is not an integer (Is a string)"},
        {"sp:encode('Person', {age={}})", "Person.age is not an integer (Is a table)"},
        {"sp:encode('Person', {children=5})", "Person.children is not a table (Is a number)"},
        {"sp:encode('Person', {children={{}, 'x'}})", "Person.children[2] is not a table (Is a string)"},
        {"sp:encode('Data', {numbers={1, 'y'}})", "Data.numbers[2] is not an integer (Is a string)"},
        {"sp:encode('Data', {bignumber=2^63})", "Data.bignumber is not an integer (Is a number)"},
        {"sp:encode('Data', {bignumber=0/0})", "Data.bignumber is not an integer (Is a number)"},
        {"sp:encode('Nope', {})", "type not found: Nope"},
        {"sp:encode('Person', {name=string.rep('x', 16777217)})", "object is too large (>16777216)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string error = Run(c.call);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Numeric texts are integers, as the Lua 5.1 conversion takes them; fractions truncate.
    EXPECT_EQ(Eval("return hex(sp:encode('Person', {age='13'}))"), Eval("return hex(sp:encode('Person', {age=13.9}))"));
    // A table nested past the limit is refused instead of overflowing the stack.
    EXPECT_EQ(Run("local t = {} local p = t for i = 1, 10000 do p.children = {{}} p = p.children[1] end sp:encode('Person', t)")
                  .find("The table is too deep") != std::string::npos,
              true);
}

// Strings and booleans are weakly typed: a string field takes a number or a table with
// __tostring, a boolean field any value by its truth.
TEST_F(SprotoTest, StringAndBooleanFieldsTakeWeakValues) {
    ASSERT_EQ(Run("weak = require('sproto').parse [[ .foo { s 0 : string  b 2 : boolean  ss 3 : *string  bs 4 : *boolean } ]]"), "");
    struct Case {
        const char* value;
        const char* decoded;  // s, b, ss and bs as decode gives them back
    };
    const std::vector<Case> cases = {
        {"{s=123}", "123 nil - -"},
        {"{s=1.5, b=0}", "1.5 true - -"},
        {"{s=setmetatable({}, {__tostring=function() return 'shown' end})}", "shown nil - -"},
        {"{b={}}", "nil true - -"},
        {"{b='no'}", "nil true - -"},
        {"{b=false}", "nil false - -"},
        {"{ss={7, 'x', setmetatable({}, {__tostring=function() return 'y' end})}, bs={0, {}, false}}", "nil nil 7,x,y true,true,false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Eval(std::string("local t = weak:decode('foo', weak:encode('foo', ") + c.value + ")) "
                       "local function list(a) if not a then return '-' end local o = {} "
                       "for i, v in ipairs(a) do o[i] = tostring(v) end return table.concat(o, ',') end "
                       "return tostring(t.s) .. ' ' .. (t.b == nil and 'nil' or tostring(t.b == true)) .. ' ' .. list(t.ss) .. ' ' .. list(t.bs)"),
                  c.decoded);
    }
    // A number is written as its text, the same bytes as that text.
    EXPECT_EQ(Eval("return hex(weak:encode('foo', {s=123}))"), Eval("return hex(weak:encode('foo', {s='123'}))"));
    EXPECT_EQ(Eval("return hex(weak:encode('foo', {b={}}))"), Eval("return hex(weak:encode('foo', {b=true}))"));
}

// Checks the values at which an integer changes its wire form between inline, 4 bytes and 8 bytes,
// and the lowest signed 64-bit integer.
TEST_F(SprotoTest, SixtyFourBitExtremesRoundTrip) {
    struct Case {
        const char* value;
        const char* bytes;
    };
    // bignumber has tag 3, so each row begins with the skip record 05 00 for tags 0 to 2. 0x7FFE
    // is stored inline as (32766 + 1) * 2 = 65534, FE FF; 0x7FFF would need 65536, which doesn't
    // fit in 16 bits, so it moves to a 4-byte part. A negative number is not sent inline, so -1
    // takes 4 bytes. 2^31 is past the signed 32-bit range and takes 8.
    const std::vector<Case> cases = {
        {"-2^63", "02 00 05 00 00 00 08 00 00 00 00 00 00 00 00 00 00 80"},
        {"2^53", "02 00 05 00 00 00 08 00 00 00 00 00 00 00 00 00 20 00"},
        {"-1", "02 00 05 00 00 00 04 00 00 00 FF FF FF FF"},
        {"2^31", "02 00 05 00 00 00 08 00 00 00 00 00 00 80 00 00 00 00"},
        {"0x7FFE", "02 00 05 00 FE FF"},
        {"0x7FFF", "02 00 05 00 00 00 04 00 00 00 FF 7F 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Eval(std::string("return hex(sp:encode('Data', {bignumber=") + c.value + "}))"), c.bytes);
        // The comparison is made in Lua, because tostring prints a number with 14 significant
        // digits and would hide an error in the low bits of 2^53.
        EXPECT_EQ(Eval(std::string("return tostring(sp:decode('Data', unhex('") + c.bytes + "')).bignumber == " +
                       c.value + ")"),
                  "true");
    }
}

TEST_F(SprotoTest, DamagedInputGivesTheErrorNeverACrash) {
    // Every strict prefix of a message with data parts fails to decode.
    const std::string bob = kExamples[1].bytes;
    const std::string bytes = FromHex(bob);
    // Starts with the empty input and stops one byte short of the full 59. The cuts fall in the
    // record count, the records, the lengths and the nested children, so the bounds checks of each
    // stage are tried in turn.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::string error = Run("sp:decode('Person', unhex('" + ToHex(bytes.substr(0, n)) + "'))");
        EXPECT_NE(error.find("decode error"), std::string::npos) << n << ": " << error;
    }
    struct Case {
        const char* call;
        const char* error;
    };
    // The first row announces 0x7FFFFFFF bytes and supplies one, so the length must be compared
    // with what is left before it is used. In the second, 04 00 is an inline 1 in the place of the
    // string field name. Among the packed rows, FF 03 calls for 32 raw bytes and has one, FF lacks
    // its count byte, and mask 03 calls for two bytes and has one.
    const std::vector<Case> cases = {
        // a length field that points past the end
        {"sp:decode('Person', unhex('01 00 00 00 FF FF FF 7F 41'))", "decode error"},
        // a string field given inline, an integer of 3 bytes, a double of 4
        {"sp:decode('Person', unhex('01 00 04 00'))", "decode error"},
        {"sp:decode('Person', unhex('02 00 01 00 00 00 03 00 00 00 01 02 03'))", "decode error"},
        {"sp:decode('Data', unhex('02 00 07 00 00 00 04 00 00 00 00 00 00 00'))", "decode error"},
        // an integer array whose width byte is neither 4 nor 8, or whose size does not divide
        {"sp:decode('Data', unhex('01 00 00 00 05 00 00 00 03 01 02 03 04'))", "decode error"},
        {"sp:decode('Data', unhex('01 00 00 00 04 00 00 00 04 01 02 03'))", "decode error"},
        {"sp.unpack(unhex('FF 03 8A'))", "Invalid unpack stream"},
        {"sp.unpack(unhex('FF'))", "Invalid unpack stream"},
        {"sp.unpack(unhex('03 01'))", "Invalid unpack stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string error = Run(c.call);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Nesting 10 000 deep: each level is a struct of one data part holding the next.
    EXPECT_NE(Run(R"(
        local s = "\0\0"
        for i = 1, 10000 do
            local n = #s + 4 + 4
            s = "\1\0\0\0" .. string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, 0)
                .. string.char(#s % 256, math.floor(#s / 256) % 256, math.floor(#s / 65536) % 256, 0) .. s
        end
        sp:decode("Person", s)
    )").find("decode error"),
              std::string::npos);
    // Schemas: damaged, truncated, empty or naming a type that does not exist.
    EXPECT_EQ(Run(R"(
        local core = require "sproto.core"
        local good = require("sprotoparser").parse(".A { b 0 : *A  c 1 : string }")
        for n = 0, #good - 1 do
            local sp = core.newproto(good:sub(1, n))
            if sp then core.deleteproto(sp) end
        end
        for i = 1, #good do  -- every byte flipped: a schema or nothing, never a crash
            for _, x in ipairs {0, 1, 0x7f, 0xff} do
                local sp = core.newproto(good:sub(1, i - 1) .. string.char(x) .. good:sub(i + 1))
                if sp then core.deleteproto(sp) end
            end
        end
        assert(core.newproto("") == nil, "empty input")
        local empty = assert(core.newproto("\0\0"), "the empty schema")
        assert(core.querytype(empty, "A") == nil)
        core.deleteproto(empty)
        -- A field whose type index is past the type list.
        local bad = good:gsub("\4\0\0\0\2\0\3\0", "\4\0\0\0\2\0\99\0", 1)
        assert(bad ~= good and core.newproto(bad) == nil, "unknown type index")
    )"),
              "");
}

// Even rounds use Person and odd rounds Data, 200 of each. The outcome of decoding the damaged
// copy is ignored on purpose: a changed byte may still form a valid message, so the check is that
// the loop reaches its end.
TEST_F(SprotoTest, RandomMessagesRoundTripThroughPacking) {
    ASSERT_EQ(Run(kSame), "");
    // The fixed seed makes a failing round repeatable. rint mixes inline values, 32-bit negatives
    // and numbers up to 2^62; scaling by a power of two keeps these exact in a double, so same can
    // compare them with ==. fpn travels as hundredths, so the decoded value is rounded to two
    // decimals first. Person trees end after four levels. Even an empty message packs to one byte,
    // so math.random(#packed) has a valid range.
    EXPECT_EQ(Run(R"(
        math.randomseed(15)
        local function rint()
            local r = math.random(5)
            if r == 1 then return math.random(0, 0x7ffe) end
            if r == 2 then return -math.random(1, 2^31) end
            if r == 3 then return math.random(-2^52, 2^52) * 2^ math.random(0, 10) end
            return math.random(-100, 100)
        end
        local function rstr()
            local t = {}
            for i = 1, math.random(0, 40) do t[i] = string.char(math.random(0, 255)) end
            return table.concat(t)
        end
        local function person(depth)
            local p = {}
            if math.random(2) == 1 then p.name = rstr() end
            if math.random(2) == 1 then p.age = rint() end
            if math.random(2) == 1 then p.marital = math.random(2) == 1 end
            if depth < 3 and math.random(2) == 1 then
                p.children = {}
                for i = 1, math.random(0, 3) do p.children[i] = person(depth + 1) end
            end
            return p
        end
        local function data()
            local d = {numbers = {}, bools = {}, doubles = {}}
            for i = 1, math.random(0, 8) do d.numbers[i] = rint() end
            for i = 1, math.random(0, 8) do d.bools[i] = math.random(2) == 1 end
            for i = 1, math.random(0, 8) do d.doubles[i] = (math.random() - 0.5) * 10 ^ math.random(-20, 20) end
            if math.random(2) == 1 then d.number = rint() end
            if math.random(2) == 1 then d.double = math.random() end
            if math.random(2) == 1 then d.fpn = math.random(-10000, 10000) / 100 end
            return d
        end
        for i = 1, 400 do
            local v = i % 2 == 0 and person(0) or data()
            local name = i % 2 == 0 and "Person" or "Data"
            local packed = sp:pencode(name, v)
            local back = sp:pdecode(name, packed)
            if back.fpn then back.fpn = math.floor(back.fpn * 100 + 0.5) / 100 end
            if not same(back, v) then error("round trip " .. i .. " of " .. name) end
            -- random damage: an error or a value, never a crash
            local pos = math.random(#packed)
            pcall(sp.pdecode, sp, name, packed:sub(1, pos - 1) .. string.char(math.random(0, 255)) .. packed:sub(pos + 1))
        end
    )"), "");
}

// Plays both ends of a connection in one Lua state by handing the bytes from one host straight to
// the other's dispatch.
TEST_F(SprotoTest, HostDispatchesRequestsAndResponses) {
    // The function from attach packs a package header with the session, followed by the request
    // content. server:dispatch returns a responder as its fourth value when the request had a
    // session, and calling it builds the reply. client:dispatch matches a reply to the session it
    // was sent under and then forgets that session, which is why the second presp() for session 8
    // must fail.
    EXPECT_EQ(Run(R"(
        local sproto = require "sproto"
        local schema = sproto.parse [[
        .package { type 0 : integer  session 1 : integer }
        login 1 {
            request { user 0 : string  token 1 : string }
            response { ok 0 : boolean  uid 1 : integer }
        }
        ping 2 { response nil }
        bye 3 {}
        ]]
        local server, client = schema:host "package", schema:host "package"
        local send = client:attach(schema)

        local kind, name, args, respond = server:dispatch(send("login", {user = "ann", token = "t0k"}, 7))
        assert(kind == "REQUEST" and name == "login" and args.user == "ann" and args.token == "t0k", "request")
        local kind2, session, reply = client:dispatch(respond({ok = true, uid = 42}))
        assert(kind2 == "RESPONSE" and session == 7 and reply.ok == true and reply.uid == 42, "response")

        -- "response nil": the answer carries no content; a request without a session gets no responder.
        local _, _, pargs, presp = server:dispatch(send("ping", nil, 8))
        assert(pargs == nil and presp, "ping")
        local k3, s3, r3 = client:dispatch(presp())
        assert(k3 == "RESPONSE" and s3 == 8 and r3 == nil, "empty response")
        local _, bname, _, none = server:dispatch(send("bye"))
        assert(bname == "bye" and none == nil, "no session, no responder")
        assert(not pcall(client.dispatch, client, presp()), "a session answered twice is unknown")

        local core = require "sproto.core"
        local tag, req, resp = core.protocol(schema.__cobj, "ping")
        assert(tag == 2 and req == nil and type(resp) == "userdata", "response nil is a NULL handle")
        assert(core.protocol(schema.__cobj, 3) == "bye")
        assert(core.protocol(schema.__cobj, "nope") == nil)
        assert(schema:request_encode("ping") == "" and select(2, schema:request_encode("ping")) == 2)
        local d = schema:default("login", "REQUEST")
        assert(d.user == "" and d.token == "", "request defaults")
    )"), "");
}

// A plain field defaults to the zero of its type: empty text, 0 or false. An array becomes a table
// whose __array is the type name for structs, here Person, or the element's default for built-in
// types. The joined text starts with a comma because the default name is empty.
TEST_F(SprotoTest, DefaultsDescribeEveryFieldKind) {
    EXPECT_EQ(Eval(R"(
        local d = sp:default("Person")
        local a = sp:default("Data")
        return table.concat({tostring(d.name), tostring(d.age), tostring(d.marital), d.children.__array,
                             tostring(a.numbers.__array), tostring(a.bools.__array), tostring(a.fpn), tostring(a.double)}, ",")
    )"),
              ",0,false,Person,0,false,0,0");
}

// A schema saved in a slot of the process is used by a second VM without a copy.
TEST_F(SprotoTest, SavedSchemaIsSharedAcrossVirtualMachines) {
    // The slot outlives this Lua state and this test. Slot 3, and slot 5 further down, stay taken
    // for the rest of the process, and slot 15 must stay unsaved because an error for an empty
    // slot is expected from it.
    ASSERT_EQ(Run("require('sproto.core').saveproto(sp.__cobj, 3)"), "");
    lua_State* other = luaL_newstate();
    luaL_openlibs(other);
    // Called directly as a C function, the opener leaves the module table on the stack, where
    // lua_setglobal takes it and names it core. The chunk uses core functions only, so the second
    // state needs none of the Lua modules.
    luaopen_sproto_core(other);
    lua_setglobal(other, "core");
    const char* code = R"(
        local sp = core.loadproto(3)
        local st = core.querytype(sp, "Person")
        local ok1, e1 = pcall(core.loadproto, 16)
        local ok2, e2 = pcall(core.loadproto, 15)
        return core.encode(st, {name = "Alice", age = 13, marital = false}) .. "|" .. e1 .. "|" .. e2
    )";
    // The || stops before lua_pcall if the chunk doesn't compile. In both kinds of failure the
    // error text is on top of the stack, where the message picks it up.
    ASSERT_EQ(luaL_loadstring(other, code) || lua_pcall(other, 0, 1, 0), 0) << lua_tostring(other, -1);
    std::size_t n = 0;
    const char* s = lua_tolstring(other, -1, &n);
    // Built with the explicit length, because the encoded message contains zero bytes, and copied
    // before lua_close, which frees the string that s points into.
    const std::string out(s, n);
    lua_close(other);
    // The message comes first in the result and is 17 bytes long: 2 for the count, 6 for three
    // records, 4 for the length and 5 for Alice.
    EXPECT_EQ(ToHex(out.substr(0, 17)), kExamples[0].bytes);
    // Index 16 is outside the slot range, while 15 is inside it but empty, so the two calls must
    // fail with different texts.
    EXPECT_NE(out.find("Invalid global slot index 16"), std::string::npos) << out;
    EXPECT_NE(out.find("nil sproto at index 15"), std::string::npos) << out;
    // The loader module does the same from Lua, from a schema file.
    QuillTest::TempDir dir;
    QuillTest::WriteFile(dir / "game.sproto", ".Ping { seq 0 : integer }\n");
    EXPECT_EQ(Eval("local loader = require 'sprotoloader' loader.register('" + dir / "game.sproto" +
                   "', 5) return hex(loader.load(5):encode('Ping', {seq = 1}))"),
              "01 00 04 00");
    // Deleting a shared schema leaves it to the process: it still works afterwards.
    EXPECT_EQ(Run("local core = require 'sproto.core' core.deleteproto(core.loadproto(3)) "
                  "assert(#core.encode(core.querytype(core.loadproto(3), 'Person'), {age = 1}) == 6)"),
              "");
}

}  // namespace
