#!/usr/bin/env python3
"""Writes a .proto file's FileDescriptorSet (made by protoc) as a Lua module that returns
the bytes, so that a game loads its schema with `pb.load(require "Name")` through the
script loader, on every platform, without shipping protoc.

usage: proto_to_lua.py PROTO OUT.lua          write the module
       proto_to_lua.py --check PROTO OUT.lua  exit 1 when OUT.lua is not what PROTO gives
"""
import os
import subprocess
import sys
import tempfile


def module_text(proto):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "set.pb")
        subprocess.run(["protoc", "-I", os.path.dirname(os.path.abspath(proto)), "--descriptor_set_out=" + out,
                        os.path.abspath(proto)], check=True)
        with open(out, "rb") as f:
            data = f.read()
    lines, line = [], ""
    for b in data:  # whole escapes per line, about 96 characters each
        line += "\\%d" % b
        if len(line) >= 96:
            lines.append(line)
            line = ""
    if line:
        lines.append(line)
    name = os.path.basename(proto)
    return ("-- The FileDescriptorSet of %s, written by tools/proto_to_lua.py: do not edit.\n"
            "return table.concat({\n%s\n})\n" % (name, ",\n".join('    "%s"' % l for l in lines)))


def main():
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    proto, out = args
    text = module_text(proto)
    if check:
        with open(out, encoding="utf-8") as f:
            if f.read() != text:
                print(f"{out} is out of date: run tools/proto_to_lua.py {proto} {out}", file=sys.stderr)
                return 1
        return 0
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
