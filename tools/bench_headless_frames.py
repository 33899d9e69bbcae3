#!/usr/bin/env python3
"""Headless frames drawn when their picture is wanted, measured through the player.

Each case runs the player as a user would and compares it with the same run drawing every
frame (--draw-every-frame), or with a raw yardstick (unzip); cases are interleaved and
repeated, and the median ratio is printed with its spread:

  blank       a game with an empty Start and a counting gameTick: CPU per frame
  demo        the demo game between pictures: CPU per frame
  reader      a game that reads the screen every frame (a wanted picture per frame)
  android     the emulated Android first run of 2000 files on the virtual clock, with the
              boot's loading canvas and camera, against unzip of the same package
  soak        resident memory at frame 100 and at the last frame (--soak-frames)

usage: tools/bench_headless_frames.py [--player build/src/quillbase] [--reps 5] [CASE...]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

COUNTER = r'''
local marks, n = {}, 0
for m in (os.getenv("QB_RSS_MARKS") or ""):gmatch("%d+") do marks[tonumber(m)] = true end
local function rss()
  local f = io.open("/proc/self/status") local s = f:read("*a") f:close()
  return tonumber(s:match("VmRSS:%s*(%d+)"))
end
local function count()
  n = n + 1
  if marks[n] then io.stderr:write("QB_RSS ", n, " ", rss(), "\n") end
end
'''

BLANK = COUNTER + r'''
function Start(root) end
function gameTick(dt) count() end
'''

READER = COUNTER + r'''
function Start(root) end
function gameTick(dt)
  count()
  local screen = VellumEngine.ScreenCapture.CaptureScreenshotAsTexture()
  VellumEngine.Object.Destroy(screen)
end
'''


def game(folder, script):
    gamelua = os.path.join(folder, "ShippedContent", "gamelua")
    os.makedirs(gamelua, exist_ok=True)
    with open(os.path.join(gamelua, "Game.lua"), "w") as f:
        f.write(script)
    return folder


def demo_with_counter(folder):
    shutil.copytree(os.path.join(SOURCE, "content", "ShippedContent"), os.path.join(folder, "ShippedContent"))
    path = os.path.join(folder, "ShippedContent", "gamelua", "Game.lua")
    with open(path) as f:
        text = f.read()
    # The counter wraps the demo's own gameTick.
    text += COUNTER + "\nlocal demoTick = gameTick\nfunction gameTick(dt) count() demoTick(dt) end\n"
    with open(path, "w") as f:
        f.write(text)
    return folder


def android_content(folder, files=2000):
    content = os.path.join(folder, "ShippedContent")
    os.makedirs(os.path.join(content, "res"), exist_ok=True)
    game(folder, "function Start(root) VellumEngine.Application.Quit(0) end\n")
    for name in ("GameScene.lua", "GameConfig.lua"):
        with open(os.path.join(content, "gamelua", name), "w") as f:
            f.write("-- entry script\n")
    for i in range(files):
        with open(os.path.join(content, "res", "file%04d.txt" % i), "wb") as f:
            f.write(os.urandom(512))
    shutil.copy(os.path.join(SOURCE, "content", "ShippedContent", "loading1.jpg"), content)
    subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "make_files_list.py"), content], check=True,
                   stdout=subprocess.DEVNULL)
    return folder


def run(cmd, env=None):
    """(wall seconds, CPU seconds of the child, its stderr)"""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    err = proc.stderr.read().decode("utf-8", "replace")
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(cmd), err[-2000:]))
    return wall, usage.ru_utime + usage.ru_stime, err


def per_frame_cpu(player, data, frames, extra, reps_results, key):
    base = [player, "--data", data, "--fixed-dt", "0.0333333"] + extra
    _, short, _ = run(base + ["--frames", "10"])
    _, long_, _ = run(base + ["--frames", str(frames)])
    reps_results.setdefault(key, []).append(max(long_ - short, 0.0) / (frames - 10))


def report(name, project, baseline, unit_scale=1e3, unit="ms"):
    ratios = [p / b if b > 0 else float("inf") for p, b in zip(project, baseline)]
    print("%-34s %9.4f %s  vs %9.4f %s   ratio median %.4f (min %.4f, max %.4f)" % (
        name, statistics.median(project) * unit_scale, unit, statistics.median(baseline) * unit_scale, unit,
        statistics.median(ratios), min(ratios), max(ratios)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--player", default=os.path.join(SOURCE, "build", "src", "quillbase"))
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--soak-frames", type=int, default=20000)
    ap.add_argument("cases", nargs="*", default=["blank", "demo", "reader", "android", "soak"])
    opts = ap.parse_args()
    player = os.path.abspath(opts.player)
    tmp = tempfile.mkdtemp(prefix="qb-headless-bench-")
    try:
        blank = game(os.path.join(tmp, "blank"), BLANK)
        reader = game(os.path.join(tmp, "reader"), READER)
        demo = demo_with_counter(os.path.join(tmp, "demo"))
        results = {}
        if "blank" in opts.cases:
            for _ in range(opts.reps):
                per_frame_cpu(player, blank, 1000, [], results, "blank")
                per_frame_cpu(player, blank, 200, ["--draw-every-frame"], results, "blank every")
            report("blank game, CPU per frame", results["blank"], results["blank every"])
        if "demo" in opts.cases:
            for _ in range(opts.reps):
                per_frame_cpu(player, demo, 1000, [], results, "demo")
                per_frame_cpu(player, demo, 110, ["--draw-every-frame"], results, "demo every")
            report("demo between pictures, CPU/frame", results["demo"], results["demo every"])
        if "reader" in opts.cases:
            for _ in range(opts.reps):
                per_frame_cpu(player, reader, 110, [], results, "reader")
                per_frame_cpu(player, reader, 110, ["--draw-every-frame"], results, "reader every")
            report("a picture read every frame", results["reader"], results["reader every"])
        if "android" in opts.cases:
            content = android_content(os.path.join(tmp, "android"))
            # The player packs a folder into a package on every start: packed once here, the
            # runs install from the package as a device does.
            persistent = os.path.join(tmp, "persistent-pack")
            run([player, "--platform", "android", "--data", content, "--persistent", persistent, "--fixed-dt",
                 "0.0333333", "--frames", "20000"])
            package = os.path.join(tmp, "game.apk")
            shutil.copy(next(os.scandir(os.path.join(persistent, "packages"))).path, package)
            for _ in range(opts.reps):
                for key, extra in (("android", []), ("android every", ["--draw-every-frame"])):
                    persistent = os.path.join(tmp, "persistent-" + key.replace(" ", "-"))
                    shutil.rmtree(persistent, ignore_errors=True)
                    wall, _, _ = run([player, "--platform", "android", "--data", package, "--persistent", persistent,
                                      "--fixed-dt", "0.0333333", "--frames", "20000"] + extra)
                    results.setdefault(key, []).append(wall)
                out = os.path.join(tmp, "unzipped")
                shutil.rmtree(out, ignore_errors=True)
                wall, _, _ = run(["unzip", "-q", "-o", package, "assets/*", "-d", out])
                results.setdefault("unzip", []).append(wall)
            report("android first run vs unzip", results["android"], results["unzip"], 1, "s")
            report("  the same, drawing every frame", results["android every"], results["unzip"], 1, "s")
            report("  wanted-only vs every frame", results["android"], results["android every"], 1, "s")
        if "soak" in opts.cases:
            n = opts.soak_frames
            env = dict(os.environ, QB_RSS_MARKS="100,%d" % (n - 20))
            cases = [("blank, virtual clock", blank, ["--fixed-dt", "0.0333333"], n),
                     ("blank, drawing every frame", blank, ["--fixed-dt", "0.0333333", "--draw-every-frame"], n),
                     ("blank, real clock, every frame", blank, ["--draw-every-frame"], min(n, 3000)),
                     ("demo, virtual clock", demo, ["--fixed-dt", "0.0333333"], n),
                     ("demo, drawing every frame", demo, ["--fixed-dt", "0.0333333", "--draw-every-frame"], min(n, 3000))]
            for name, data, extra, frames in cases:
                env["QB_RSS_MARKS"] = "100,%d" % (frames - 20)
                _, _, err = run([player, "--data", data, "--frames", str(frames)] + extra, env)
                marks = [line.split() for line in err.splitlines() if line.startswith("QB_RSS ")]
                if len(marks) == 2:
                    (_, f0, r0), (_, f1, r1) = marks
                    print("soak %-30s frame %s %7.1f MiB, frame %s %7.1f MiB: %+6.1f MiB" % (
                        name, f0, int(r0) / 1024, f1, int(r1) / 1024, (int(r1) - int(r0)) / 1024))
                else:
                    print("soak %-30s: no marks (%s)" % (name, marks))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
