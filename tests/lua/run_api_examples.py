#!/usr/bin/env python3
"""Runs every example of docs/script-api.md (each ```lua block is a whole Game.lua) with the
player on the virtual clock and --strict: an example passes when it ends the run itself with
Application.Quit(0) before its frame budget is spent and printed no error.

usage: run_api_examples.py --player PATH [--reference docs/script-api.md]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# Put in front of each example: tells whether the example itself quit, and with what.
QUIT_PROBE = ('local quit = VellumEngine.Application.Quit; '
              'VellumEngine.Application.Quit = function(code) print("example quit " .. tostring(code or 0)); quit(code) end\n')


def examples(reference):
    """(module heading, code) for each lua block, in order."""
    found, module = [], None
    text = open(reference, encoding="utf-8").read()
    for m in re.finditer(r"^## ([^\n]*)$|^```lua\n(.*?)^```$", text, re.M | re.S):
        if m.group(1) is not None:
            module = m.group(1)
        else:
            found.append((module, m.group(2)))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", required=True)
    source = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--reference", default=os.path.join(source, "docs", "script-api.md"))
    args = parser.parse_args()
    cases = examples(args.reference)
    if not cases:
        print(f"FAIL: no examples in {args.reference}")
        return 1
    failed = 0
    for module, code in cases:
        with tempfile.TemporaryDirectory(prefix="quillbase-example-") as tmp:
            folder = os.path.join(tmp, "game", "ShippedContent", "gamelua")
            os.makedirs(folder)
            with open(os.path.join(folder, "Game.lua"), "w", encoding="utf-8") as f:
                f.write(QUIT_PROBE + code)
            run = subprocess.run([args.player, "--data", os.path.join(tmp, "game"), "--persistent", os.path.join(tmp, "p"),
                                  "--fixed-dt", "0.02", "--frames", "600", "--strict"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=120)
            out = run.stdout.decode("utf-8", "replace")
            errors = [line for line in out.splitlines() if line.startswith(("[error]", "[exception]"))]
            ok = run.returncode == 0 and "example quit 0" in out and not errors
            print(("PASS " if ok else "FAIL ") + module)
            if not ok:
                failed += 1
                print(f"  exit code {run.returncode}; last lines:\n  " + "\n  ".join(out.splitlines()[-8:]))
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
