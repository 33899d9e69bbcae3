// pb.encode and pb.decode of a twenty-field message with a repeated sub-message, called
// from Lua, against libprotobuf's generated C++ code serializing and parsing the same
// message in the same run. Each iteration handles a batch of messages on both sides.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "BenchRatio.h"
#include "bench_message.pb.h"
#include "pb.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lualib.h>
}

namespace {

// Measures what it costs to encode and decode one message type from Lua, with the C++ serializer
// and parser as the yardstick. The script builds the message once as a Lua table and defines batch
// functions; Fill puts the same values into the generated C++ class. LuaSide prepares an
// interpreter outside the timed loops, so an iteration there is one call into Lua that handles 64
// messages. A separate check compares the two sides' messages, and main pairs the timings by
// benchmark name.
constexpr int kBatch = 64;

// The message as a Lua table, and the same values for the C++ message.
const char* kScript = R"(
    local pb = require 'pb'
    assert(pb.load(descriptor_set))
    local items = {}
    for i = 1, 8 do items[i] = {id = i, name = 'item ' .. i, count = i * 3, price = i * 1.25} end
    profile = {id = 1234, name = 'Player One', account = 9007199254, level = 42, delta = -17, x = 10.5, y = -3.25,
               speed = 1.5, online = true, rank = 'GOLD', guild = 'The Guild', avatar = 'avatar-bytes-0123456789',
               flags = 0xF0F0, last_login = 1700000000, coins = 123456789, hp = 900, mp = 450,
               skills = {1, 2, 3, 5, 8, 13, 21, 34}, title = 'Champion', items = items}
    local encode, decode = pb.encode, pb.decode
    function encode_batch(n) local s for _ = 1, n do s = encode('bench.Profile', profile) end return s end
    function decode_batch(n, bytes) local t for _ = 1, n do t = decode('bench.Profile', bytes) end return t end
)";

// Must stay in step with the table in kScript, or the two sides time different messages and
// BM_CheckSameMessage reports an error. Item 3, for example, is "item 3" with count 9 and price
// 3.75 on both sides.
void Fill(bench::Profile& p) {
    p.set_id(1234);
    p.set_name("Player One");
    p.set_account(9007199254);
    p.set_level(42);
    p.set_delta(-17);
    p.set_x(10.5);
    p.set_y(-3.25);
    p.set_speed(1.5f);
    p.set_online(true);
    p.set_rank(bench::Profile::GOLD);
    p.set_guild("The Guild");
    p.set_avatar("avatar-bytes-0123456789");
    p.set_flags(0xF0F0);
    p.set_last_login(1700000000);
    p.set_coins(123456789);
    p.set_hp(900);
    p.set_mp(450);
    for (int s : {1, 2, 3, 5, 8, 13, 21, 34}) p.add_skills(s);
    p.set_title("Champion");
    for (int i = 1; i <= 8; ++i) {
        bench::Item* item = p.add_items();
        item->set_id(i);
        item->set_name("item " + std::to_string(i));
        item->set_count(i * 3);
        item->set_price(i * 1.25);
    }
}

struct LuaSide {
    lua_State* L;
    LuaSide() : L(luaL_newstate()) {
        luaL_openlibs(L);
        // Called as a plain C function, so the module table is left on this stack. The next lines
        // file it under _LOADED, where the script's require 'pb' looks first: the stack goes from
        // [pb] to [pb, loaded], then [loaded, pb], [loaded] and empty.
        luaopen_pb(L);
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        lua_insert(L, -2);
        lua_setfield(L, -2, "pb");
        lua_pop(L, 1);
        std::ifstream in(QB_BENCH_DESCRIPTOR_SET, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string set = s.str();
        // Pushed with its length because the set is binary and may hold zero bytes. The global has
        // to exist before the script runs, since the script loads it at its top.
        lua_pushlstring(L, set.data(), set.size());
        lua_setglobal(L, "descriptor_set");
        if (luaL_dostring(L, kScript) != 0) std::fprintf(stderr, "bench script: %s\n", lua_tostring(L, -1));
    }
    ~LuaSide() { lua_close(L); }
    std::string Encoded() {
        lua_getglobal(L, "encode_batch");
        lua_pushinteger(L, 1);
        lua_call(L, 1, 1);
        // Copied out before the pop, because Lua may collect the string once nothing refers to it.
        // The length comes from lua_objlen, as encoded bytes can include zeros.
        std::string s(lua_tostring(L, -1), lua_objlen(L, -1));
        lua_pop(L, 1);
        return s;
    }
};

void BM_PbEncodeFromLua(benchmark::State& state) {
    LuaSide lua;
    for (auto _ : state) {
        lua_getglobal(lua.L, "encode_batch");
        lua_pushinteger(lua.L, kBatch);
        lua_call(lua.L, 1, 1);
        lua_pop(lua.L, 1);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_LibprotobufSerialize(benchmark::State& state) {
    bench::Profile p;
    Fill(p);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            std::string s = p.SerializeAsString();
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_PbDecodeFromLua(benchmark::State& state) {
    LuaSide lua;
    std::string bytes = lua.Encoded();
    lua_pushlstring(lua.L, bytes.data(), bytes.size());
    // luaL_ref pops the string and keeps it alive in the registry, so the timed loop fetches it by
    // number and does not copy the bytes into Lua again.
    int wire = luaL_ref(lua.L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_getglobal(lua.L, "decode_batch");
        lua_pushinteger(lua.L, kBatch);
        lua_rawgeti(lua.L, LUA_REGISTRYINDEX, wire);
        lua_call(lua.L, 2, 1);
        lua_pop(lua.L, 1);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_LibprotobufParse(benchmark::State& state) {
    bench::Profile p;
    Fill(p);
    std::string bytes = p.SerializeAsString();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            bench::Profile m;  // a fresh message, as decode makes a fresh table
            m.ParseFromString(bytes);
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Both sides agree on the bytes: pb's encoding parses in C++ into the same message.
void BM_CheckSameMessage(benchmark::State& state) {
    LuaSide lua;
    bench::Profile expected, parsed;
    Fill(expected);
    // Both messages are serialized by libprotobuf before comparing, so a different field order in
    // pb's own output would not count as a disagreement.
    bool same = parsed.ParseFromString(lua.Encoded()) && parsed.SerializeAsString() == expected.SerializeAsString();
    for (auto _ : state) benchmark::DoNotOptimize(same);
    if (!same) state.SkipWithError("pb and libprotobuf disagree on the message");
}

}  // namespace

// Repetitions(5) adds "/repeats:5" to the reported name, and the pairs in main spell that suffix
// out: change both together.
BENCHMARK(BM_PbEncodeFromLua)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibprotobufSerialize)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PbDecodeFromLua)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibprotobufParse)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CheckSameMessage)->Iterations(1);

int main(int argc, char** argv) {
    // The aim is a ratio of 3; the figures are reported, not enforced: libprotobuf's
    // generated code reads C++ fields, pb reads every value through the Lua API.
    return QuillBench::RunWithRatios(argc, argv,
                                     {{"BM_PbEncodeFromLua/repeats:5", "BM_LibprotobufSerialize/repeats:5", 0},
                                      {"BM_PbDecodeFromLua/repeats:5", "BM_LibprotobufParse/repeats:5", 0}});
}
