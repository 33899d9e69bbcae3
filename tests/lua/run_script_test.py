#!/usr/bin/env python3
"""Runs one script-level test: the test file becomes the Game.lua of a fresh content folder
(with the shipped base script, framework and shaders, and the test kit), and the player runs it on
the virtual clock. The test passes when the player exits with the expected code and printed
"script test passed" (unless the test expects another exit code).

Header comments of the test file set the run:
  -- args: --screen 1919x1080        extra player options
  -- frames: 600                     frame budget (default 900)
  -- expect-exit: 3                  the exit code to expect (then no "passed" line is needed)
  -- expect-output: some text        must appear in the player's output (repeatable)
  -- needs: rendering                the test reads pictures: skipped (exit 77) under an emulator
                                     without the GL driver (QB_UNDER_EMULATOR)
  -- file: gamelua/Other.lua <<< text one line of extra content (repeatable)
  -- demo-file: UIDemo.lua           a script of the demo game's gamelua/, copied in (repeatable)
  -- env: NAME=VALUE                  environment of the player (repeatable)
  -- served: NAME <<< text           a file that the local HTTP test server serves (repeatable)
  -- served-zip: NAME <<< a.txt=one | dir/ | dir/b.txt=two
                                     a zip archive that it serves, entries in this order
                                     (a name ending in "/" is a folder entry)
  -- http-server: on                 start the server even when it serves no file of its own
  -- protoc: proto/x.pb <<< x.proto   a FileDescriptorSet that protoc makes of a .proto file
                                     next to the test, placed in the content folder
  -- protoc-encode: proto/m.bin <<< x.proto pkg.Msg <<< text
                                     the bytes protoc encodes of a text-format message

With any of the last three, tests/support/http_server.py serves the folder www/ of the test's
temporary folder on a 127.0.0.1 port (its fault routes too), and the player gets the port in
the environment variable QB_HTTP_PORT.

With "--platform android" among the args the folder is packed into a package by the player
and installed like a device's first run: the runner then adds what that installation needs
and a test does not write itself, a files.txt listing every content file and empty
gamelua/GameScene.lua and gamelua/GameConfig.lua.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile


def start_http_server(source, root, served, served_zips):
    """Writes the served files below root and starts the test HTTP server on it."""
    os.makedirs(root, exist_ok=True)
    for name, body in served:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a", encoding="utf-8") as f:
            f.write(body)
    for name, entries in served_zips:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with zipfile.ZipFile(path, "w") as z:
            for entry in entries:
                entry_name, _, text = entry.partition("=")
                z.writestr(entry_name, text)
    script = os.path.join(source, "tests", "support", "http_server.py")
    proc = subprocess.Popen([sys.executable, script, "--root", root, "--exit-on-stdin-eof"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    line = proc.stdout.readline().decode().strip()
    if not line.isdigit():
        stop_http_server(proc)
        raise RuntimeError(f"the test HTTP server did not report its port (got {line!r})")
    proc.port = int(line)
    return proc


def stop_http_server(proc):
    proc.stdin.close()
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def platform_of(args):
    for i, arg in enumerate(args):
        if arg.startswith("--platform="):
            return arg.partition("=")[2]
        if arg == "--platform" and i + 1 < len(args):
            return args[i + 1]
    return "desktop"


def add_installation_files(content):
    for name in ("GameScene.lua", "GameConfig.lua"):
        path = os.path.join(content, "gamelua", name)
        if not os.path.exists(path):
            with open(path, "w", encoding="utf-8") as f:
                f.write("return {}\n")
    listed = os.path.join(content, "files.txt")
    if os.path.exists(listed):
        return
    names = []
    for folder, _, files in os.walk(content):
        for name in files:
            names.append(os.path.relpath(os.path.join(folder, name), content).replace(os.sep, "/"))
    with open(listed, "w", encoding="utf-8") as f:
        f.write("".join(name + "\n" for name in sorted(names)))


def run_protoc(folder, content, descriptor_sets, encoded):
    """Writes the descriptor sets and encoded messages that the test asks protoc for."""
    def target(name):
        path = os.path.join(content, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path
    for name, proto in descriptor_sets:
        subprocess.run(["protoc", "-I", folder, "--include_imports", "--descriptor_set_out=" + target(name),
                        os.path.join(folder, proto)], check=True)
    for name, proto, msg_type, message in encoded:
        out = subprocess.run(["protoc", "-I", folder, "--encode=" + msg_type, os.path.join(folder, proto)],
                             input=message.encode(), stdout=subprocess.PIPE, check=True).stdout
        with open(target(name), "wb") as f:
            f.write(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--player", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--script", required=True)
    opts = ap.parse_args()

    with open(opts.script, encoding="utf-8") as f:
        text = f.read()
    args, frames, expect_exit, expect_output, files, env_extra = [], 900, None, [], [], {}
    served, served_zips, want_server, demo_files = [], [], False, []
    descriptor_sets, encoded = [], []
    for line in text.splitlines():
        if not line.startswith("-- "):
            continue
        key, _, value = line[3:].partition(":")
        value = value.strip()
        if key == "args":
            args += value.split()
        elif key == "frames":
            frames = int(value)
        elif key == "needs" and value == "rendering" and os.environ.get("QB_UNDER_EMULATOR"):
            print("skipped: no GL driver under the emulator, and this test reads pictures")
            return 77
        elif key == "expect-exit":
            expect_exit = int(value)
        elif key == "expect-output":
            expect_output.append(value)
        elif key == "env":
            name, _, val = value.partition("=")
            env_extra[name.strip()] = val.strip()
        elif key == "file":
            name, _, body = value.partition(" <<< ")
            files.append((name.strip(), body))
        elif key == "served":
            name, _, body = value.partition(" <<< ")
            served.append((name.strip(), body))
        elif key == "served-zip":
            name, _, body = value.partition(" <<< ")
            served_zips.append((name.strip(), [e.strip() for e in body.split(" | ")]))
        elif key == "demo-file":
            demo_files.append(value)
        elif key == "http-server":
            want_server = value == "on"
        elif key == "protoc":
            name, _, proto = value.partition(" <<< ")
            descriptor_sets.append((name.strip(), proto.strip()))
        elif key == "protoc-encode":
            name, _, rest = value.partition(" <<< ")
            spec, _, message = rest.partition(" <<< ")
            proto, _, msg_type = spec.strip().partition(" ")
            encoded.append((name.strip(), proto, msg_type.strip(), message))

    with tempfile.TemporaryDirectory(prefix="quillbase-script-") as tmp:
        content = os.path.join(tmp, "game", "ShippedContent")
        shutil.copytree(os.path.join(opts.source, "content", "ShippedContent", "lua"), os.path.join(content, "lua"))
        shutil.copytree(os.path.join(opts.source, "content", "ShippedContent", "shaders"), os.path.join(content, "shaders"))
        kit = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripts", "lib")
        for name in os.listdir(kit):
            shutil.copy(os.path.join(kit, name), os.path.join(content, "lua", name))
        os.makedirs(os.path.join(content, "gamelua"))
        shutil.copy(opts.script, os.path.join(content, "gamelua", "Game.lua"))
        for name in demo_files:
            shutil.copy(os.path.join(opts.source, "content", "ShippedContent", "gamelua", name),
                        os.path.join(content, "gamelua", name))
        for name, body in files:
            path = os.path.join(content, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "a", encoding="utf-8") as f:
                f.write(body + "\n")
        run_protoc(os.path.dirname(os.path.abspath(opts.script)), content, descriptor_sets, encoded)
        if platform_of(args) == "android":
            add_installation_files(content)
        env = dict(os.environ, QB_TEST_TMP=tmp, **env_extra)
        server = None
        if served or served_zips or want_server:
            server = start_http_server(opts.source, os.path.join(tmp, "www"), served, served_zips)
            env["QB_HTTP_PORT"] = str(server.port)
        cmd = [opts.player, "--data", os.path.join(tmp, "game"), "--persistent", os.path.join(tmp, "persistent"),
               "--fixed-dt", "0.0333333", "--frames", str(frames)] + args
        try:
            proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=100 * int(os.environ.get("QB_TIMEOUT_SCALE", "1")), env=env)
        finally:
            if server:
                stop_http_server(server)
        output = proc.stdout.decode("utf-8", "replace")
        problems = []
        if proc.returncode != (expect_exit or 0):
            problems.append(f"exit code {proc.returncode}, expected {expect_exit or 0}")
        if expect_exit is None and "script test passed" not in output:
            problems.append('no "script test passed" line (frame budget spent, or the test failed)')
        for wanted in expect_output:
            if wanted not in output:
                problems.append(f"missing output: {wanted}")
        if problems:
            sys.stdout.write(output)
            print("\n".join("FAIL: " + p for p in problems))
            return 1
        return 0


if __name__ == "__main__":
    sys.exit(main())
