// protobuf.c and the shipped protobuf.lua against vectors that protoc makes from the .proto
// files beside this test (encode, decode and descriptor sets), plus damaged input.
#include <cstdlib>
#include <string>
#include <vector>

#include "luamods/LuaModuleFixture.h"
#include "support/TempDir.h"

namespace {

// QB_SOURCE_DIR has to expand to a string literal, since it is joined to the path by literal
// concatenation. The result goes to protoc as its -I folder, so the tests name .proto files
// relative to it. It also enters a shell command unquoted, so the path must hold no spaces.
const std::string kProtoDir = QB_SOURCE_DIR "/tests/luamods/proto";

// Each test starts with the Lua global protobuf loaded and the descriptor sets of pbc_tv.proto and
// pbc_p3.proto registered. Protoc is the one place that starts the compiler; Encode, DecodeText
// and DescriptorSet build its arguments. The tests put protoc's bytes into Lua source as hex text
// and read results back the same way, so zero bytes and quotes need no escaping.
class PbcTest : public LuaModuleFixture {
protected:
    // The base fixture is set up first because the Run calls below depend on it. Run gives back an
    // error text, so an empty string means that the chunk succeeded. The module is stored in a
    // global, which lets later chunks of the same test reach it. The set for pbc_uses_tv.proto is
    // left unregistered here; the registration test relies on that.
    void SetUp() override {
        LuaModuleFixture::SetUp();
        ASSERT_EQ(Run("protobuf = require 'protobuf'"), "");
        ASSERT_EQ(Run("protobuf.register_file('" + DescriptorSet("pbc_tv.proto") + "')"), "");
        ASSERT_EQ(Run("protobuf.register_file('" + DescriptorSet("pbc_p3.proto") + "')"), "");
    }

    // Runs protoc in the proto folder with stdin from a file; returns its stdout.
    std::string Protoc(const std::string& args, const std::string& input = "") {
        // Every call reuses the same in, out and err files, so a result has to be read before the
        // next call, as the return below does. The input travels through a file rather than the
        // command line, which keeps quotes, newlines and binary bytes away from the shell. An
        // empty input still creates the file that the redirection needs.
        const std::string in = dir_ / "in", out = dir_ / "out";
        QuillTest::WriteFile(in, input);
        const std::string command = "protoc -I" + kProtoDir + " " + args + " < " + in + " > " + out + " 2>" + (dir_ / "err");
        // EXPECT is used because gtest's ASSERT macros work only in functions that return void.
        // After a failure the function therefore goes on and returns whatever the output file
        // holds.
        EXPECT_EQ(std::system(command.c_str()), 0) << command << ": " << QuillTest::ReadFile(dir_ / "err");
        return QuillTest::ReadFile(out);
    }
    // The type must be declared in the given file or its imports, so callers that use tv3 types
    // have to pass pbc_p3.proto instead of the default.
    std::string Encode(const std::string& type, const std::string& text, const char* file = "pbc_tv.proto") {
        return Protoc(std::string("--encode=") + type + " " + file, text);
    }
    // Takes raw wire bytes, not hex, and returns protoc's text format. Comparing two such texts
    // compares messages rather than their exact encodings.
    std::string DecodeText(const std::string& type, const std::string& bytes, const char* file = "pbc_tv.proto") {
        return Protoc(std::string("--decode=") + type + " " + file, bytes);
    }
    // Writes the set into the temporary folder and returns its path for Lua to open. Without
    // imports the set describes the named file alone, so whatever it imports must already be
    // registered. The two forms get different suffixes, so both can exist side by side for one
    // .proto file.
    std::string DescriptorSet(const std::string& file, bool imports = false) {
        const std::string path = dir_ / (file + (imports ? ".all.pb" : ".pb"));
        Protoc("--descriptor_set_out=" + path + (imports ? " --include_imports " : " ") + file);
        return path;
    }

    // Holds protoc's input, output and error files and the descriptor sets. gtest builds a new
    // fixture object for each test, so tests do not share these files.
    QuillTest::TempDir dir_;
};

// One message in up to three forms that must agree. The text is fed to protoc, while the value is
// pasted as an expression into a Lua call and so must be valid Lua source.
struct Vector {
    const char* text;   // protoc text format
    const char* value;  // the same as a Lua table
    const char* bytes;  // as measured with protoc and published with the library's notes ("" if none)
};

// Some rows worked out: 150 leaves its low seven bits as 96 (16 plus the continuation bit) and
// then 01. The int32 -1 is sign-extended to 64 bits and takes ten bytes. Field f is zigzag coded,
// so -1 becomes 1, 1 becomes 2 and -2^31 becomes 4294967295. Field d is packed behind one tag and
// a length, while e repeats its tag 28. A Lua double cannot hold 2^64-1, so the l row passes 2^64
// and expects the largest value.
const std::vector<Vector> kVectors = {
    {"a: 150", "{a=150}", "08 96 01"},
    {"a: -1", "{a=-1}", "08 FF FF FF FF FF FF FF FF FF 01"},
    {"b: \"testing\"", "{b='testing'}", "12 07 74 65 73 74 69 6E 67"},
    {"c { s: \"x\" }", "{c={s='x'}}", "1A 03 0A 01 78"},
    {"d: [3, 270, 86942]", "{d={3, 270, 86942}}", "22 06 03 8E 02 9E A7 05"},
    {"e: [1, 2]", "{e={1, 2}}", "28 01 28 02"},
    {"f: -1", "{f=-1}", "30 01"},
    {"f: 1", "{f=1}", "30 02"},
    {"f: -2147483648", "{f=-2^31}", "30 FF FF FF FF 0F"},
    {"g: 9007199254740992", "{g=2^53}", ""},
    {"g: -9007199254740992", "{g=-2^53}", ""},
    {"h: 1 i: 1.5", "{h=1, i=1.5}", "45 01 00 00 00 49 00 00 00 00 00 00 F8 3F"},
    {"j: true k: BLUE", "{j=true, k='BLUE'}", "50 01 58 02"},
    {"k: GREEN", "{k=1}", ""},
    {"l: 18446744073709551615", "{l=2^64}", "60 FF FF FF FF FF FF FF FF FF 01"},
    {"m { key: \"k\" value: 1 }", "{m={{key='k', value=1}}}", "6A 05 0A 01 6B 10 01"},
    {"o: -0.25 p: \"\\000\\377\"", "{o=-0.25, p='\\0\\255'}", ""},
    {"q: -4611686018427387904 r: 4294967295", "{q=-2^62, r=2^32-1}", ""},
    {"t: -7", "{t=-7}", ""},
    {"w { s: \"a\" } w { n: 0 } x: \"\" x: \"y\"", "{w={{s='a'}, {n=0}}, x={'', 'y'}}", ""},
    {"self { self { a: 1 } }", "{self={self={a=1}}}", ""},
};

// Each row is checked in both directions, with protoc run afresh as the reference. A row therefore
// fails if either the recorded bytes or the library's bytes differ from what the installed protoc
// writes.
TEST_F(PbcTest, EncodesAsProtocDoes) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.text);
        const std::string expected = Encode("tv.M", v.text);
        // Rows without recorded bytes skip this check and are compared with protoc's output alone.
        if (*v.bytes) {
            EXPECT_EQ(ToHex(expected), v.bytes);
        }
        // The table literal is encoded directly here. The check after it goes through decode and
        // extract first, so it also shows that a decoded message can be handed back to encode
        // without losing a field.
        EXPECT_EQ(Eval(std::string("return hex(protobuf.encode('tv.M', ") + v.value + "))"), ToHex(expected));
        // Decoding protoc's bytes and encoding the result gives the same bytes.
        EXPECT_EQ(Eval("local t = assert(protobuf.decode('tv.M', unhex('" + ToHex(expected) +
                       "'))) return hex(protobuf.encode('tv.M', protobuf.extract(t)))"),
                  ToHex(expected));
    }
}

TEST_F(PbcTest, DecodedValuesAndDefaultsAsScriptsSeeThem) {
    const std::string bytes = Encode("tv.M",
        "a: -5 b: \"bee\" c { s: \"sub\" } d: [1, 2] f: -3 g: -9007199254740992 h: 4294967295 i: 0.5 j: true "
        "k: BLUE l: 4294967296 m { key: \"x\" value: 9 } o: 2.5 p: \"\\001\\002\" q: -9 r: 7 t: -2 "
        "u: 258 v: -1 w { s: \"w1\" } w { n: 5 } x: \"x1\" x: \"x2\"");
    ASSERT_EQ(Run("msg = assert(protobuf.decode('tv.M', unhex('" + ToHex(bytes) + "')))"), "");
    struct Check {
        const char* expr;
        const char* expected;
    };
    const std::vector<Check> checks = {
        {"msg.a", "-5"}, {"msg.b", "bee"}, {"msg.c.s", "sub"}, {"msg.c.n", "42"},
        {"table.concat(msg.d, ',')", "1,2"}, {"msg.f", "-3"}, {"string.format('%.0f', msg.g)", "-9007199254740992"},
        {"type(msg.h)", "userdata"}, {"msg.i", "0.5"}, {"msg.j", "true"}, {"msg.k", "BLUE"},
        {"string.format('%.0f', msg.l)", "4294967296"}, {"msg.m[1].key .. msg.m[1].value", "x9"}, {"msg.o", "2.5"},
        {"hex(msg.p)", "01 02"}, {"msg.q", "-9"}, {"msg.r", "7"}, {"type(msg.t)", "userdata"},
        {"hex(msg.u)", "02 01 00 00 00 00 00 00"}, {"hex(msg.v)", "FF FF FF FF FF FF FF FF"},
        {"msg.w[1].s .. msg.w[2].n .. msg.w[2].s", "w15"}, {"table.concat(msg.x, ',')", "x1,x2"},
        // absent fields: declared defaults, zero, the first enum value, empty lists and messages
        {"msg.y", "hello"}, {"msg.z", "GREEN"}, {"msg.self.a", "0"}, {"msg.self.k", "RED"}, {"#msg.self.e", "0"},
        {"msg.self.b", ""}, {"msg.self.j", "false"}, {"tostring(msg.nope)", "nil"},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(Eval(std::string("return tostring(") + c.expr + ")"), c.expected);
    }
    // Encoding the decoded message gives bytes that protoc reads as the same message (a fresh
    // decode: reading absent sub-messages above stored them in msg).
    const std::string ours = FromHex(Eval("return hex(protobuf.encode('tv.M', protobuf.extract(protobuf.decode('tv.M', unhex('" +
                                          ToHex(bytes) + "')))))"));
    EXPECT_EQ(DecodeText("tv.M", ours), DecodeText("tv.M", bytes));
}

// In proto3 a plain field holding its zero value is left off the wire, and repeated numbers share
// one tag. The test covers encoding under these rules, the defaults that stand in for omitted
// fields, and reading a list that arrives unpacked.
TEST_F(PbcTest, Proto3PacksRepeatedScalarsAndOmitsZeros) {
    const std::string expected = Encode("tv3.P", "a: 0 d: [1, 2, 3] s: \"\"", "pbc_p3.proto");
    // 22 is field 4 with a length, 03 counts the bytes and 01 02 03 are the items. Neither a nor s
    // leaves a trace.
    EXPECT_EQ(ToHex(expected), "22 03 01 02 03");
    EXPECT_EQ(Eval("return hex(protobuf.encode('tv3.P', {a=0, d={1,2,3}, s='', mode='MODE_OFF'}))"), "22 03 01 02 03");
    // An optional field keeps its zero; reals pack too; strings never do.
    const std::string optional = Encode("tv3.P", "opt: 0 reals: [1.5] names: [\"a\", \"b\"] mode: MODE_ON", "pbc_p3.proto");
    // A Lua table has no defined order of keys, yet the bytes must equal protoc's, so the encoder
    // has to put the fields in protoc's order whatever order the table gives.
    EXPECT_EQ(Eval("return hex(protobuf.encode('tv3.P', {opt=0, reals={1.5}, names={'a','b'}, mode='MODE_ON'}))"), ToHex(optional));
    // Decoding an empty string is valid and yields a message made of defaults: MODE_OFF, 0, an
    // empty string and an empty list, which join to MODE_OFF0||0.
    EXPECT_EQ(Eval("local t = protobuf.decode('tv3.P', '') return t.mode .. t.a .. '|' .. t.s .. '|' .. #t.d"), "MODE_OFF0||0");
    // Unpacked input of a packed field is read as well.
    EXPECT_EQ(Eval("return table.concat(protobuf.decode('tv3.P', unhex('20 01 20 02')).d, ',')"), "1,2");
}

// Covers refused sets first, then the same set accepted once its import is available, and finally
// that a registration error does not show up as the error of a later decode.
TEST_F(PbcTest, RegistrationReportsItsErrors) {
    struct Case {
        std::string code;
        const char* lastError;
    };
    const std::string holder = DescriptorSet("pbc_uses_tv.proto");
    // The second case is the bytes 0A 05 01: a field that announces five bytes and delivers one.
    // The third loads a set without its import into a new environment. That failure belongs to the
    // new environment and not to the module's own, so nullptr turns off the lasterror check for
    // it.
    const std::vector<Case> cases = {
        {"protobuf.register('')", "register empty"},
        {"protobuf.register('\\10\\5\\1')", "register open fail"},
        {"local p = require('protobuf.c') local e = p._env_new() local g = p._gc(e) p._env_register(e, io.open('" + holder +
             "', 'rb'):read('*a'))",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string error = Run(c.code);
        EXPECT_NE(error.find("register fail"), std::string::npos) << error;
        if (c.lastError) {
            EXPECT_EQ(Eval("return protobuf.lasterror()"), c.lastError);
        }
    }
    // A set whose import is missing is refused; with the import, or once it is known, it loads.
    EXPECT_EQ(Run("local p = require('protobuf.c') local e = p._env_new() local g = p._gc(e) "
                  "assert(not pcall(p._env_register, e, io.open('" + holder + "', 'rb'):read('*a'))) "
                  "assert(p._last_error(e) == 'register dependency error') "
                  "p._env_register(e, io.open('" + DescriptorSet("pbc_uses_tv.proto", true) + "', 'rb'):read('*a')) "
                  "assert(p._env_type(e, 'use.Holder', 'inner') == 6)"),
              "");
    // SetUp has already registered the imported file, so the set loads without carrying it.
    // Registering the same file a second time must succeed as well.
    EXPECT_EQ(Run("protobuf.register_file('" + holder + "') protobuf.register_file('" + holder + "')"), "");
    // 0A 02 opens field 1 with two bytes, and inside it 10 07 sets field 2 to 7, so the imported
    // type is really used for the nested message.
    EXPECT_EQ(Eval("return protobuf.decode('use.Holder', unhex('0A 02 10 07')).inner.n"), "7");
    // A refused set leaves its text for lasterror, not for later decode failures.
    EXPECT_EQ(Eval("pcall(protobuf.register, '') return select(2, protobuf.decode('tv.M', '\\8'))"), "decode error");
    // descriptor.proto is known from the start.
    EXPECT_EQ(Eval("return tostring(protobuf.check('google.protobuf.FileDescriptorSet'))"), "true");
}

TEST_F(PbcTest, LowLevelFunctionsKeepTheirContracts) {
    ASSERT_EQ(Run("c = require 'protobuf.c' P = c._env_new() G = c._gc(P) "
                  "c._env_register(P, io.open('" + DescriptorSet("pbc_tv.proto") + "', 'rb'):read('*a')) "
                  "w = c._wmessage_new(P, 'tv.M')"),
              "");
    struct TypeCase {
        const char* field;
        const char* result;
    };
    const std::vector<TypeCase> types = {
        {"a", "1"}, {"b", "5"}, {"c", "6 tv.Inner"}, {"d", "129"}, {"e", "129"}, {"f", "1"}, {"g", "10"},
        {"h", "8"}, {"i", "2"}, {"j", "3"}, {"k", "4 tv.Color"}, {"l", "11"}, {"m", "134 tv.M.MEntry"}, {"o", "2"},
        {"p", "9"}, {"q", "10"}, {"r", "11"}, {"t", "8"}, {"u", "7"}, {"v", "7"}, {"nope", "0"},
    };
    for (const TypeCase& t : types) {
        SCOPED_TRACE(t.field);
        EXPECT_EQ(Eval(std::string("local code, n = c._env_type(P, 'tv.M', '") + t.field +
                       "') return tostring(code) .. (n and ' ' .. n or '')"),
                  t.result);
        // The wrapper's check answers whether the field exists.
        EXPECT_EQ(Eval(std::string("return tostring(protobuf.check('tv.M', '") + t.field + "'))"),
                  std::string(t.result) == "0" ? "false" : "true");
    }
    EXPECT_EQ(Eval("return tostring((protobuf.enum_id('tv.Color', 'BLUE'))) .. tostring((protobuf.enum_id('tv.Color', 'PINK')))"), "2nil");

    struct ErrorCase {
        const char* call;
        const char* error;
    };
    const std::vector<ErrorCase> errors = {
        {"c._wmessage_int32(w, 'h', 5)", "Need a lightuserdata for int32"},
        {"c._wmessage_int64(w, 'u', 'short')", "Need an 8 length string for int64"},
        {"c._wmessage_int64(w, 'u', 5)", "Need an int64 type"},
        {"c._wmessage_uint52(w, 'l', -1)", "negative number : -1 passed to unsigned field"},
        {"c._wmessage_string(w, 'k', 'PURPLE')", "Write string error : PURPLE"},
        {"c._pattern_new(P, 'tv.M', '@nope %d')", "create patten tv.M (@nope %d) failed"},
        {"protobuf.encode('tv.M', {a='x'})", "number expected for field a, got string"},
        {"protobuf.encode('tv.M', {c=5})", "table expected for field c, got number"},
        {"protobuf.encode('tv.Nope', {})", "unknown message type tv.Nope"},
        {"c._gc(P)", "the environment already has its collector"},
    };
    for (const ErrorCase& e : errors) {
        SCOPED_TRACE(e.call);
        const std::string error = Run(e.call);
        EXPECT_NE(error.find(e.error), std::string::npos) << error;
    }
    ASSERT_EQ(Run("c._wmessage_delete(w)"), "");
    // Writers and readers field by field, the 64-bit forms included.
    EXPECT_EQ(Eval(R"(
        local w = c._wmessage_new(P, 'tv.M')
        c._wmessage_integer(w, 'a', -2)
        c._wmessage_int64(w, 'u', '\1\2\3\4\5\6\7\8')
        c._wmessage_int52(w, 'g', -2^53)
        c._wmessage_uint52(w, 'l', 2^53)
        c._wmessage_real(w, 'i', 0.25)
        c._wmessage_string(w, 'k', 'GREEN')
        c._wmessage_string(w, 'x', 'one') c._wmessage_string(w, 'x', 'two')
        local sub = c._wmessage_message(w, 'c')
        c._wmessage_string(sub, 's', 'in')
        local bytes = c._wmessage_buffer_string(w)
        local p, n = c._wmessage_buffer(w)
        assert(type(p) == 'userdata' and n == #bytes)
        c._wmessage_delete(w)
        local r = assert(c._rmessage_new(P, 'tv.M', bytes))
        local out = table.concat({c._rmessage_integer(r, 'a'), hex(c._rmessage_int64(r, 'u')),
            string.format('%.0f', c._rmessage_int52(r, 'g')), string.format('%.0f', c._rmessage_uint52(r, 'l')),
            c._rmessage_real(r, 'i'), c._rmessage_string(r, 'k'), c._rmessage_size(r, 'x'),
            c._rmessage_string(r, 'x', 1), c._rmessage_string(c._rmessage_message(r, 'c'), 's'),
            c._rmessage_integer(c._rmessage_message(r, 'c'), 'n'), c._rmessage_string(r, 'y')}, ' ')
        c._rmessage_delete(r)
        assert(c._rmessage_new(P, 'tv.M', '\8') == nil, 'a damaged message gives no reader')
        return out
    )"),
              "-2 01 02 03 04 05 06 07 08 -9007199254740992 9007199254740992 0.25 GREEN 2 two in 42 hello");
    // Patterns pack and unpack a list of fields.
    EXPECT_EQ(Eval(R"(
        local bytes = protobuf.pack('tv.M a b d k i', -7, 'pat', {4, 5}, 'BLUE', 1.25)
        assert(protobuf.decode('tv.M', bytes).b == 'pat')
        local a, b, d, k, i = protobuf.unpack('tv.M a b d k i', bytes)
        local a2, y = protobuf.unpack('tv.M a y', '')
        return table.concat({a, b, table.concat(d, '+'), k, i, a2, y}, ' ')
    )"),
              "-7 pat 4+5 BLUE 1.25 0 hello");
    EXPECT_EQ(Eval("return hex(protobuf.pack('tv.M a b d k i', -7, 'pat', {4, 5}, 'BLUE', 1.25))"),
              ToHex(Encode("tv.M", "a: -7 b: \"pat\" d: [4, 5] i: 1.25 k: BLUE")));
}

// Damaged or hostile-looking bytes must end in the pair false and decode error, or in a table if
// they happen to be valid. A well-formed unknown group is skipped whole: F3 07 opens field 126 and
// F4 07 closes it, so the 08 01 inside does not set a, and the 08 05 after it does.
TEST_F(PbcTest, DamagedInputFailsCleanly) {
    const std::string bytes = Encode("tv.M", "a: 150 b: \"testing\" c { s: \"x\" } d: [3, 270] i: 1.5 w { s: \"q\" }");
    // Every prefix that cuts a field is refused; none crashes.
    for (std::size_t n = 1; n < bytes.size(); ++n) {
        const std::string result = Eval("local t, e = protobuf.decode('tv.M', unhex('" + ToHex(bytes.substr(0, n)) +
                                        "')) return t and 'table' or e");
        EXPECT_TRUE(result == "table" || result == "decode error") << n << ": " << result;
    }
    struct Case {
        const char* hex;
        const char* what;
    };
    // 12 7F announces 127 bytes and brings one. A 64-bit varint needs at most ten bytes, so the
    // eleventh is an error. 0A is field 1 with the wire type for lengths, where an int32 needs the
    // varint type. 45 must be followed by four bytes. 0B opens a group, and its closing tag 0C
    // does not come.
    const std::vector<Case> cases = {
        {"12 7F 61", "a length past the end"},
        {"08 FF FF FF FF FF FF FF FF FF FF 01", "a varint of 11 bytes"},
        {"0A 01 61", "a string where an int32 belongs"},  // field 1 is int32
        {"45 01 00", "a fixed32 cut short"},
        {"00", "field number 0"},
        {"0B 08 01", "an unterminated group of an unknown field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Eval(std::string("local t, e = protobuf.decode('tv.M', unhex('") + c.hex + "')) return tostring(t) .. ' ' .. tostring(e)"),
                  "false decode error");
    }
    // An unknown group, properly closed, is skipped like any unknown field.
    EXPECT_EQ(Eval("return protobuf.decode('tv.M', unhex('F3 07 08 01 F4 07 08 05')).a"), "5");
    // Nesting 10 000 deep: encoding refuses, decoding stays lazy and expanding fails as an error.
    EXPECT_NE(Run("local t = {} local p = t for i = 1, 10000 do p.self = {} p = p.self end protobuf.encode('tv.M', t)")
                  .find("message nesting too deep"),
              std::string::npos);
    // Builds the nesting from the inside out, each round wrapping s in the tag CA 01 of field 25,
    // self, and its length. The length takes one, two or three varint bytes: 300 becomes AC 02.
    // Three are enough, since the whole string stays near 46 KB, far below 2^21. The walk stops at
    // depth 21, and the result of extract is left unchecked because an error and a value are both
    // accepted.
    EXPECT_EQ(Run(R"(
        local s = ""
        for i = 1, 10000 do
            local n = #s
            local len = n < 128 and string.char(n) or n < 16384 and string.char(n % 128 + 128, math.floor(n / 128))
                or string.char(n % 128 + 128, math.floor(n / 128) % 128 + 128, math.floor(n / 16384))
            s = "\202\1" .. len .. s
        end
        local t = assert(protobuf.decode("tv.M", s))
        local depth, p = 0, t
        while rawget(p, 1) or next(p) do depth = depth + 1 p = p.self if depth > 20 then break end end
        assert(depth > 20, "walks down lazily")
        local ok = pcall(protobuf.extract, t)  -- a stack overflow error or a value; never a crash
    )"),
              "");
    // Random bytes: an error or a table, never a crash.
    EXPECT_EQ(Run(R"(
        math.randomseed(7)
        for i = 1, 3000 do
            local t = {}
            for k = 1, math.random(0, 30) do t[k] = string.char(math.random(0, 255)) end
            local m = protobuf.decode("tv.M", table.concat(t))
            if m then pcall(protobuf.extract, m) end
        end
    )"),
              "");
}

// The calls the libraries' own wrapper makes, in the order it makes them.
class PbcWrapperContractTest : public PbcTest {
protected:
    void SetUp() override {
        PbcTest::SetUp();
        ASSERT_EQ(Run("c = require 'protobuf.c' P = c._env_new() GC = c._gc(P) "
                      "local f = io.open('" + DescriptorSet("pbc_t.proto") + "', 'rb') c._env_register(P, f:read('*a')) f:close() "
                      "protobuf.register_file('" + DescriptorSet("pbc_t.proto") + "')"),
                  "");
    }
};

TEST_F(PbcWrapperContractTest, KeptReaderStaysUsable) {
    // A reader handed to the collector is still the reader: the wrapper reads defaults with it.
    EXPECT_EQ(Eval(R"(
        local r = c._rmessage_new(P, "t.M", "", 0)
        local kept = c._add_rmessage(GC, r)
        local a = c._rmessage_string(r, "s", 0)
        local b = c._rmessage_string(r, "s", 0)
        assert(kept == nil or kept == r, "the same reader, if anything")
        c._rmessage_delete(r)  -- the collector owns it now: no double free
        return "[" .. a .. b .. "]" .. c._rmessage_size(r, "r")
    )"),
              "[]0");
    EXPECT_EQ(Eval("return '[' .. protobuf.decode('t.M', '').s .. ']' .. #protobuf.decode('t.M', '').r"), "[]0");
}

TEST_F(PbcWrapperContractTest, DecodeFillsTheTableRaw) {
    EXPECT_EQ(Eval(R"(
        local tbl = setmetatable({}, {__index = function() error("__index called") end,
                                      __newindex = function() error("__newindex called") end})
        local ok = c._decode(P, function(t, b) return {t, b} end, tbl, "t.M", "\24\1\18\1x")
        return tostring(ok) .. " " .. rawget(tbl, "r")[1] .. rawget(tbl, "s")
    )"),
              "true 1x");
    // The wrapper games ship expands a lazy sub-message while its metatable is still set.
    EXPECT_EQ(Eval(R"(
        local lazy = {}
        local function cb(typename, bytes) return setmetatable({typename, bytes}, lazy) end
        local function expand(tbl)
            local typename, bytes = rawget(tbl, 1), rawget(tbl, 2)
            tbl[1], tbl[2] = nil, nil
            assert(c._decode(P, cb, tbl, typename, bytes), typename)
            setmetatable(tbl, nil)
        end
        lazy.__index = function(tbl, key) expand(tbl) return tbl[key] end
        local o = {}
        assert(c._decode(P, cb, o, "t.O", "\10\2\24\1"))
        return o.m.r[1]
    )"),
              "1");
    EXPECT_EQ(Eval("return protobuf.decode('t.O', '\\10\\2\\24\\1').m.r[1]"), "1");
}

TEST_F(PbcWrapperContractTest, PatternUnpacksRepeatedMessagesAsSlices) {
    const std::string bytes = Encode("t.O", "ms { s: \"a\" r: 1 } ms { s: \"bc\" } m { s: \"z\" }", "pbc_t.proto");
    SetString("bytes", bytes);
    EXPECT_EQ(Eval(R"(
        local list = protobuf.unpack("t.O ms", bytes)
        local out = {}
        for i, elem in ipairs(list) do
            assert(type(elem) == "table" and type(elem[1]) == "userdata" and type(elem[2]) == "number")
            out[i] = protobuf.unpack("t.M s", unpack(elem)) .. "/" .. elem[2]
        end
        return table.concat(out, " ")
    )"),
              "a/5 bc/4");
}

TEST_F(PbcWrapperContractTest, FailedDecodeLeavesItsReason) {
    const std::vector<std::string> damaged = {"\x18", "\x12\x05x", "\x12\x01", std::string("\x00", 1), "\x1a\x01"};
    for (const std::string& d : damaged) {
        SCOPED_TRACE(ToHex(d));
        SetString("bytes", d);
        EXPECT_EQ(Eval("return tostring(c._decode(P, function() return {} end, {}, 't.M', bytes))"), "false");
        const std::string reason = Eval("return c._last_error(P)");
        EXPECT_NE(reason.find("decode error"), std::string::npos) << reason;
    }
    EXPECT_NE(Eval("c._decode(P, print, {}, 't.Nope', '') return c._last_error(P)").find("t.Nope"), std::string::npos);
}

TEST_F(PbcWrapperContractTest, WrapperQueriesEncodesAndKeepsDefaultsItHandsOut) {
    struct Check {
        const char* expr;
        const char* expected;
    };
    const std::vector<Check> checks = {
        {"protobuf.check('t.M', 's')", "true"},
        {"protobuf.check('t.M', 'nope')", "false"},
        {"protobuf.check('t.M')", "true"},
        {"protobuf.check('t.Nope')", "false"},
        // fn gets the pointer and the length, then the extra arguments
        {"protobuf.encode('t.M', {s = 'abc'}, function(p, n, x) return type(p) .. ' ' .. tostring(n) .. ' ' .. x end, 'extra')",
         "userdata 5 extra"},
        {"protobuf.encode('t.M', {s = 'abc'}, function(p, n) return hex(protobuf.decode('t.M', p, n).s) end)", "61 62 63"},
    };
    for (const Check& ch : checks) {
        SCOPED_TRACE(ch.expr);
        EXPECT_EQ(Eval(std::string("return tostring(") + ch.expr + ")"), ch.expected);
    }
    EXPECT_EQ(Eval(R"(
        local d = protobuf.decode("t.D", "")
        d.profile.nick_name = "AHA"
        table.insert(d.test, 5)
        local other = protobuf.decode("t.D", "")
        return d.profile.nick_name .. " " .. #d.test .. " [" .. tostring(other.profile.nick_name) .. "] " .. #other.test ..
            " " .. hex(protobuf.encode("t.D", d))
    )"),
              "AHA 1 [] 0 0A 05 0A 03 41 48 41 10 05");
}

TEST_F(PbcTest, RandomMessagesRoundTrip) {
    std::string texts;
    // The seed is fixed, and 64-bit numbers stay within 2^53 so that a Lua double holds them
    // exactly. Fields h and t are not generated: they decode to userdata, which never equals the
    // number sent. Nested self messages stop after three levels. An empty table counts as equal to
    // a missing key, since an empty list puts nothing on the wire. All 500 messages go through the
    // library, and the first 20 encodings are kept for protoc.
    ASSERT_EQ(Run(R"(
        math.randomseed(42)
        local function rstr()
            local t = {}
            for i = 1, math.random(0, 12) do t[i] = string.char(math.random(0, 255)) end
            return table.concat(t)
        end
        local function rint(bits) return math.random(-2^(bits - 1), 2^(bits - 1) - 1) end
        function random_message(depth)
            local m = {}
            if math.random(2) == 1 then m.a = rint(32) end
            if math.random(2) == 1 then m.b = rstr() end
            if math.random(3) == 1 then m.c = {s = rstr(), n = rint(32)} end
            m.d, m.e, m.x, m.w = {}, {}, {}, {}
            for i = 1, math.random(0, 5) do m.d[i] = rint(32) end
            for i = 1, math.random(0, 5) do m.e[i] = rint(8) end
            for i = 1, math.random(0, 3) do m.x[i] = rstr() end
            for i = 1, math.random(0, 2) do m.w[i] = {s = rstr()} end
            if math.random(2) == 1 then m.f = rint(32) end
            if math.random(2) == 1 then m.g = math.random(-2^53, 2^53) end
            if math.random(2) == 1 then m.i = math.random() * 1e6 end
            if math.random(2) == 1 then m.j = math.random(2) == 1 end
            if math.random(2) == 1 then m.k = ({"RED", "GREEN", "BLUE"})[math.random(3)] end
            if math.random(2) == 1 then m.l = math.random(0, 2^53) end
            if math.random(2) == 1 then m.q = math.random(-2^53, 2^53) end
            if math.random(2) == 1 then m.r = math.random(0, 2^32 - 1) end
            if depth < 3 and math.random(3) == 1 then m.self = random_message(depth + 1) end
            return m
        end
        function same(a, b)
            if type(a) ~= "table" or type(b) ~= "table" then return a == b end
            local function empty(v) return type(v) == "table" and next(v) == nil end
            for k, v in pairs(a) do if b[k] == nil then if not empty(v) then return false end elseif not same(v, b[k]) then return false end end
            for k, v in pairs(b) do if a[k] == nil and not empty(v) then return false end end
            return true
        end
        samples = {}
        for i = 1, 500 do
            local m = random_message(0)
            local bytes = protobuf.encode("tv.M", m)
            local back = protobuf.extract(assert(protobuf.decode("tv.M", bytes)))
            if not same(m, back) then
                local diff = {}
                for k, v in pairs(m) do if not same(v, back[k]) then diff[#diff + 1] = k .. "=" .. tostring(v) .. "/" .. tostring(back[k]) end end
                error("round trip " .. i .. ": " .. table.concat(diff, " "))
            end
            if i <= 20 then samples[i] = bytes end
        end
    )"), "");
    // protoc reads what we wrote, and writes it back byte for byte.
    for (int i = 1; i <= 20; ++i) {
        // samples is a Lua array, so the index starts at 1, and the limit has to match the number
        // of samples the script keeps.
        const std::string ours = FromHex(Eval("return hex(samples[" + std::to_string(i) + "])"));
        // Stricter than comparing texts: after protoc has read and rewritten the message, the
        // field order, packing and number encodings must all match as well.
        EXPECT_EQ(ToHex(Encode("tv.M", DecodeText("tv.M", ours))), ToHex(ours)) << i;
    }
}

TEST_F(PbcTest, UnknownGroupsNestAtMostSixtyFourDeep) {
    // Field 126 as a group, nested n deep, then a = 5: skipped whole up to the limit,
    // a decode error past it (however deep the input goes).
    ASSERT_EQ(Run(R"(
        function nested(n) return string.rep("\243\7", n) .. "\8\1" .. string.rep("\244\7", n) .. "\8\5" end
    )"), "");
    const struct {
        int depth;
        const char* result;
    } cases[] = {{1, "5"}, {63, "5"}, {64, "5"}, {65, "false decode error"}, {100, "false decode error"},
                 {640, "false decode error"}, {100000, "false decode error"}};
    for (const auto& c : cases)
        EXPECT_EQ(Eval("local t, e = protobuf.decode('tv.M', nested(" + std::to_string(c.depth) +
                       ")) return t and tostring(t.a) or tostring(t) .. ' ' .. tostring(e)"),
                  c.result)
            << c.depth << " deep";
}

}  // namespace
