// The message codecs of the Lua modules, called from Lua, against libprotobuf's generated
// C++ code serialising and parsing the same message (a 20-field Player with ten Items):
//  - sproto encode + pack and unpack + decode;
//  - protobuf.c (through protobuf.lua) encode, and decode with every item read.
// Each benchmark handles 100 messages per iteration; items per second = messages per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <google/protobuf/descriptor.pb.h>

#include "BenchRatio.h"
#include "codec_bench.pb.h"
#include "luamods/pbc/PbcLua.h"
#include "luamods/sproto/SprotoLua.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
#include <luajit-2.1/lualib.h>
}

namespace {

// The count goes to the Lua chunk as its argument and also bounds the C++ loops, so an iteration
// is the same number of messages on both sides and the ratio of two times is a ratio per message.
constexpr int kBatch = 100;

// Setup must set the globals QB_SOURCE_DIR and DESCRIPTOR_SET before this chunk runs. The encoded
// forms are made once here, so the decode functions time decoding alone, and the four functions
// stay global because RunLua looks them up by name.
const char* const kSetup = R"(
package.path = QB_SOURCE_DIR .. "/content/ShippedContent/lua/?.lua"
local sproto = require "sproto"
sp = sproto.parse [[
.Item { id 0 : integer  name 1 : string  count 2 : integer }
.Player {
    id 0 : integer  name 1 : string  level 2 : integer  exp 3 : integer  gold 4 : integer
    diamond 5 : integer  vip 6 : boolean  x 7 : double  y 8 : double  guild 9 : string
    hp 10 : integer  mp 11 : integer  attack 12 : integer  defense 13 : integer
    login_time 14 : integer  title 15 : string  online 16 : boolean  rank 17 : integer
    buffs 18 : *integer  items 19 : *Item
}
]]
protobuf = require "protobuf"
protobuf.register(DESCRIPTOR_SET)

player = { id = 10086, name = "Alice the Brave", level = 57, exp = 123456789012, gold = 99999, diamond = 1234,
    vip = true, x = 103.25, y = -47.5, guild = "Night Watch", hp = 8800, mp = 4200, attack = 950, defense = 610,
    login_time = 1766545200, title = "Dragon Slayer", online = true, rank = 3, buffs = { 1, 5, 9, 12, 40 }, items = {} }
for i = 1, 10 do player.items[i] = { id = 1000 + i, name = "item" .. i, count = i * 7 } end

sproto_packed = sp:pencode("Player", player)
pbc_bytes = protobuf.encode("bench.Player", player)

local batch = ...
function sproto_encode() for i = 1, batch do sp:pencode("Player", player) end end
function sproto_decode() for i = 1, batch do local t = sp:pdecode("Player", sproto_packed) end end
function pbc_encode() for i = 1, batch do protobuf.encode("bench.Player", player) end end
function pbc_decode()
    for i = 1, batch do
        local t = protobuf.decode("bench.Player", pbc_bytes)
        for _, item in ipairs(t.items) do local _ = item.id end
    end
end
)";

// Created by Setup, used by each Lua benchmark, and closed by main once the run is over.
lua_State* g_L = nullptr;
bench::Player g_player;
// The serialised g_player: the reference that Setup compares against and the input of BM_CppParse.
std::string g_bytes;

// These values repeat the Lua table player in kSetup. Change both together, or the comparison at
// the end of Setup fails and no benchmark runs.
void FillPlayer(bench::Player& p) {
    p.set_id(10086), p.set_name("Alice the Brave"), p.set_level(57), p.set_exp(123456789012), p.set_gold(99999);
    p.set_diamond(1234), p.set_vip(true), p.set_x(103.25), p.set_y(-47.5), p.set_guild("Night Watch");
    p.set_hp(8800), p.set_mp(4200), p.set_attack(950), p.set_defense(610), p.set_login_time(1766545200);
    p.set_title("Dragon Slayer"), p.set_online(true), p.set_rank(3);
    for (int b : {1, 5, 9, 12, 40}) p.add_buffs(b);
    // Counts from 1 as the Lua loop does: the first item is 1001, "item1", 7 and the last 1010,
    // "item10", 70.
    for (int i = 1; i <= 10; ++i) {
        bench::Item* item = p.add_items();
        item->set_id(1000 + i), item->set_name("item" + std::to_string(i)), item->set_count(i * 7);
    }
}

bool Setup() {
    FillPlayer(g_player);
    g_bytes = g_player.SerializeAsString();
    google::protobuf::FileDescriptorProto file;
    // The schema comes from the descriptor compiled into the generated class, so the Lua side
    // registers exactly what the C++ side uses, without reading a descriptor file.
    bench::Player::descriptor()->file()->CopyTo(&file);
    google::protobuf::FileDescriptorSet set;
    *set.add_file() = file;
    const std::string descriptorSet = set.SerializeAsString();

    g_L = luaL_newstate();
    luaL_openlibs(g_L);
    // The registry's _LOADED table is package.loaded. Storing the module there lets a later
    // require of "sproto.core" find it without a search through package.path.
    lua_getfield(g_L, LUA_REGISTRYINDEX, "_LOADED");
    luaopen_sproto_core(g_L);
    lua_setfield(g_L, -2, "sproto.core");
    lua_pop(g_L, 1);
    luaopen_protobuf_c(g_L);
    lua_pop(g_L, 1);
    lua_pushstring(g_L, QB_SOURCE_DIR);
    lua_setglobal(g_L, "QB_SOURCE_DIR");
    // Pushed with its length, since a serialised descriptor can contain zero bytes.
    lua_pushlstring(g_L, descriptorSet.data(), descriptorSet.size());
    lua_setglobal(g_L, "DESCRIPTOR_SET");
    // The batch argument is pushed only after the load succeeds, so it lands above the chunk. A
    // failed load skips the call, and either failure leaves its message on top of the stack for
    // the print below.
    if (luaL_loadstring(g_L, kSetup) || (lua_pushinteger(g_L, kBatch), lua_pcall(g_L, 1, 0, 0))) {
        std::fprintf(stderr, "setup: %s\n", lua_tostring(g_L, -1));
        return false;
    }
    // Both Lua codecs must produce what the C++ side reads as the same message.
    lua_getglobal(g_L, "pbc_bytes");
    bench::Player check;
    std::size_t n = 0;
    // The pointer stays valid after the pop because the global pbc_bytes still holds the string.
    const char* s = lua_tolstring(g_L, -1, &n);
    lua_pop(g_L, 1);
    // The bytes are parsed and serialised again before comparing, so another field order in the
    // Lua encoder's output does not count as a difference, but a changed value does.
    if (!check.ParseFromArray(s, int(n)) || check.SerializeAsString() != g_bytes) {
        std::fprintf(stderr, "protobuf.lua's encoding differs from libprotobuf's\n");
        return false;
    }
    return true;
}

// The function takes and returns nothing, so the stack is level after each iteration. On an error
// the message is handed over before it is popped, while Lua still owns it.
void RunLua(benchmark::State& state, const char* fn) {
    for (auto _ : state) {
        lua_getglobal(g_L, fn);
        if (lua_pcall(g_L, 0, 0, 0)) {
            state.SkipWithError(lua_tostring(g_L, -1));
            lua_pop(g_L, 1);
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_SprotoEncodePack(benchmark::State& state) { RunLua(state, "sproto_encode"); }
void BM_SprotoUnpackDecode(benchmark::State& state) { RunLua(state, "sproto_decode"); }
void BM_PbcEncode(benchmark::State& state) { RunLua(state, "pbc_encode"); }
void BM_PbcDecode(benchmark::State& state) { RunLua(state, "pbc_decode"); }

void BM_CppSerialize(benchmark::State& state) {
    // One string serves all messages. Clearing it keeps its capacity, so the growth is paid for
    // once and not per message.
    std::string out;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            out.clear();
            g_player.SerializeToString(&out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_CppParse(benchmark::State& state) {
    // Parsing into the same object lets protobuf reuse the memory of the previous message.
    bench::Player p;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            p.ParseFromString(g_bytes);
            benchmark::DoNotOptimize(p.items(9).id());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Registered without fixed iterations or repetitions, so the reported names carry no suffix and
// main can use them as they are.
BENCHMARK(BM_SprotoEncodePack);
BENCHMARK(BM_SprotoUnpackDecode);
BENCHMARK(BM_PbcEncode);
BENCHMARK(BM_PbcDecode);
BENCHMARK(BM_CppSerialize);
BENCHMARK(BM_CppParse);

}  // namespace

// Setup runs before the benchmark flags are read, and its failure ends the program with 1. With
// each limit at 0 the ratios are only reported and cannot fail the run.
int main(int argc, char** argv) {
    if (!Setup()) return 1;
    const int rc = QuillBench::RunWithRatios(argc, argv,
                                            {
                                                {"BM_SprotoEncodePack", "BM_CppSerialize", 0},
                                                {"BM_SprotoUnpackDecode", "BM_CppParse", 0},
                                                {"BM_PbcEncode", "BM_CppSerialize", 0},
                                                {"BM_PbcDecode", "BM_CppParse", 0},
                                            });
    lua_close(g_L);
    return rc;
}
