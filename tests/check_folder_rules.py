#!/usr/bin/env python3
"""Checks the source tree against its folder rules and fails on every break:

Layering, read from the #include lines: dependencies point down only,
app -> system folders -> lua (the binding layer) -> engine. The engine knows no Lua and
no other folder; the binding layer knows the engine and nothing of the system folders;
the system folders stand side by side and reach each other only through the named seams
below, each with its reason.

The engine's top folder holds its objects and frame loop only: platform code (`_posix` /
`_win32` files) and the tables of the libraries opened on first use (`*Library`) live in a
group folder (platform/, url/, window/, or the subsystem that opens the library).

Script entry points: every function handed to Lua (lua_pushcfunction, lua_pushcclosure,
lua_register, luaL_Reg tables) is a Guarded<...> one, so that its body runs through the
guarded call; the few functions that are guarded calls themselves are named below.

  check_folder_rules.py SRC_DIR      check a tree (exit 1 on a break)
  check_folder_rules.py --self-test  check that the checker finds planted breaks
"""
import os
import re
import sys
import tempfile

ENGINE, BINDING, APP = "engine", "lua", "app"
SYSTEM = ["boot", "script", "install", "files", "net", "log", "sdk", "ui", "scene", "fx"]

# (including folder, or "*" for every system folder; included header): why it may.
SEAMS = {
    ("*", "boot/Util.h"): "the data and content paths, used by every service",
    ("*", "boot/AppConst.h"): "the application constants",
    ("net", "boot/HostLuaDelegate.h"): "the socket fires its status and packet events through the callback hub",
    ("boot", "install/GameManager.h"): "the driver starts the content installer",
    ("boot", "log/GameLog.h"): "the driver creates the game log",
    ("boot", "log/ConsoleSwitch.h"): "the driver owns the desktop console",
    ("boot", "script/LuaManager.h"): "the driver calls gameTick through the script host",
    ("boot", "script/Restart.h"): "the boot scenes register the restart scene",
    ("install", "script/LuaManager.h"): "the installer starts the script host",
    ("install", "sdk/SDKManager.h"): "the installer asks the SDK bridge for the version",
    ("install", "files/ZipArchive.h"): "the installer unpacks lua.zip with the file loader's reader",
    ("sdk", "script/LuaManager.h"): "SDK answers go to the script function callToVellum through the host",
    ("*", "script/Bindings.h"): "a binding file declares its registration function in the registry's list",
}

# Files whose functions raise Lua errors the C way, with why; they are not checked for the
# guarded call.
UNGUARDED_FILES = {
    "luamods/pbc/PbcLua.cpp": "the pbc library's Lua face, ported with its own luaL_error style (to move to Guarded)",
}

# (file below SRC_DIR, pushed expression): why it needs no Guarded<...>. A function whose
# body is `return ...GuardedCall(` is recognised without a line here.
GUARDED_BY_ITSELF = {
    ("lua/LuaBinder.cpp", "guardedBody"): "the binder's Dispatch and direct forms run their body as a guarded call",
    ("lua/LuaBinder.cpp", "function"): "the math properties' MathProperty::Get and ::Set run their body as a guarded call",
    ("lua/LuaObjects.cpp", "regs->func"): "the entries of its luaL_Reg tables, which are checked as tables",
}

# Files that the engine's top folder does not hold (see the docstring).
ENGINE_GROUPED = re.compile(r"(_posix|_win32)\.cpp$|Library(_posix|_win32)?\.(h|cpp)$")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
PUSH = re.compile(r'\b(lua_pushcfunction|lua_pushcclosure)\s*\(\s*\w+\s*,\s*([^,;]+?)\s*[,)]')
REGISTER = re.compile(r'\blua_register\s*\(\s*\w+\s*,\s*[^,]+,\s*([^;]+?)\s*\)\s*;')
REG_TABLE = re.compile(r'luaL_Reg\s+\w+\s*\[\s*\]\s*=\s*\{(.*?)\};', re.S)
REG_ENTRY = re.compile(r'\{\s*"[^"]*"\s*,\s*([^}]+?)\s*\}')


def folder_of(relative):
    return relative.split("/", 1)[0]


def may_include(source_folder, header):
    target = folder_of(header)
    if source_folder == APP or target == source_folder:
        return True
    if source_folder == ENGINE:
        return False
    if source_folder == BINDING:
        return target == ENGINE
    if source_folder in SYSTEM:
        if target in (ENGINE, BINDING):
            return True
        return (source_folder, header) in SEAMS or ("*", header) in SEAMS
    return True


def is_guarded(expression, text):
    if re.sub(r"^(\w+::)*", "", expression).startswith("Guarded<"):
        return True
    # A function of the same file whose whole body is a guarded call.
    body = re.search(r"\bint\s+" + re.escape(expression) + r"\s*\(\s*lua_State\s*\*\s*\w+\s*\)\s*\{\s*return\s+(\w+::)*GuardedCall\(", text)
    return body is not None


def check(src):
    breaks = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".in")):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            folder = folder_of(relative)
            if folder == ENGINE and "/" not in relative[len(ENGINE) + 1:] and ENGINE_GROUPED.search(name):
                breaks.append(f"{relative}: belongs in a group folder of the engine, not its top folder")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for kind, header in INCLUDE.findall(text):
                if kind == '"' and "/" in header and folder_of(header) in [ENGINE, BINDING, APP] + SYSTEM:
                    if not may_include(folder, header):
                        breaks.append(f"{relative}: includes {header} against the layering")
                elif folder == ENGINE and "lua" in header.lower().split("/")[0]:
                    breaks.append(f"{relative}: the engine includes the Lua header {header}")
            if relative in UNGUARDED_FILES:
                continue
            pushed = [m.group(2) for m in PUSH.finditer(text)] + REGISTER.findall(text)
            for table in REG_TABLE.findall(text):
                pushed += [e for e in REG_ENTRY.findall(table) if e != "nullptr"]
            for expression in pushed:
                if not is_guarded(expression, text) and (relative, expression) not in GUARDED_BY_ITSELF:
                    breaks.append(f"{relative}: hands {expression} to Lua without Guarded<...>")
    return breaks


def self_test():
    planted = {
        "engine/World.cpp": '#include "engine/Object.h"\n#include "lua/LuaVM.h"\n#include <luajit-2.1/lua.h>\n',
        "engine/Clock_posix.cpp": '#include "engine/Time.h"\n',
        "engine/PngLibrary.h": "",
        "engine/platform/Clock_posix.cpp": '#include "engine/Time.h"\n',
        "lua/Glue.cpp": '#include "engine/Object.h"\n#include "net/ByteArray.h"\n'
                        "int Own(lua_State* L) {\n    return QuillLua::GuardedCall(L, text, [L] { return 0; });\n}\n"
                        "void f(lua_State* L) { lua_pushcfunction(L, Guarded<Fine>); lua_pushcfunction(L, Raw); }\n"
                        "void g(lua_State* L) { lua_pushcclosure(L, Own, 1); }\n",
        "net/Socket.cpp": '#include "boot/HostLuaDelegate.h"\n#include "boot/Util.h"\n#include "files/FileLoader.h"\n'
                          'static const luaL_Reg r[] = {{"a", Guarded<A>}, {"b", B}, {nullptr, nullptr}};\n'
                          'void g(lua_State* L) { lua_register(L, "x", QuillLua::Guarded<X>); lua_pushcclosure(L, Y, 1); }\n',
        "boot/Driver.cpp": '#include "boot/Driver.h"\n#include "script/LuaManager.h"\n#include "net/ByteArray.h"\n',
        "app/main.cpp": '#include "boot/Driver.h"\n#include "net/ByteArray.h"\n',
    }
    expected = sorted([
        "boot/Driver.cpp: includes net/ByteArray.h against the layering",
        "engine/Clock_posix.cpp: belongs in a group folder of the engine, not its top folder",
        "engine/PngLibrary.h: belongs in a group folder of the engine, not its top folder",
        "engine/World.cpp: includes lua/LuaVM.h against the layering",
        "engine/World.cpp: the engine includes the Lua header luajit-2.1/lua.h",
        "lua/Glue.cpp: hands Raw to Lua without Guarded<...>",
        "lua/Glue.cpp: includes net/ByteArray.h against the layering",
        "net/Socket.cpp: hands B to Lua without Guarded<...>",
        "net/Socket.cpp: hands Y to Lua without Guarded<...>",
        "net/Socket.cpp: includes files/FileLoader.h against the layering",
    ])
    with tempfile.TemporaryDirectory() as src:
        for relative, text in planted.items():
            os.makedirs(os.path.join(src, os.path.dirname(relative)), exist_ok=True)
            with open(os.path.join(src, relative), "w", encoding="utf-8") as f:
                f.write(text)
        found = sorted(check(src))
    if found != expected:
        print("the checker found:\n  " + "\n  ".join(found) + "\ninstead of:\n  " + "\n  ".join(expected))
        return 1
    print(f"the checker finds all {len(expected)} planted breaks")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    breaks = check(sys.argv[1])
    for b in breaks:
        print(b)
    if breaks:
        print(f"{len(breaks)} break(s) of the folder rules")
        return 1
    print("the folder rules hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
