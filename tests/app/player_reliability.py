#!/usr/bin/env python3
"""The player as a developer and a CI job meet it: interrupts, --strict, the restart that
waits for a fixed entry script, the bounded log folder, stalled servers, leftovers of
killed runs. Each scenario makes its own content folder in a temporary directory and runs
the real player on it.

usage: player_reliability.py --player PATH --scenario NAME
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

# Under an emulator everything takes longer (tests/CMakeLists.txt sets the factor).
TIMEOUT_SCALE = int(os.environ.get("QB_TIMEOUT_SCALE", "1"))

PLAYER = None
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class Failure(Exception):
    pass


class Skipped(Exception):
    """The scenario cannot run here (ctest counts exit code 77 as skipped)."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def make_game(root, game_lua, extra=None):
    """A desktop content folder ROOT/ShippedContent with gamelua/Game.lua."""
    files = {"gamelua/Game.lua": game_lua}
    files.update(extra or {})
    for name, text in files.items():
        path = os.path.join(root, "ShippedContent", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return root


class Player:
    """A running player whose console lines are collected as they come."""

    def __init__(self, args, env=None):
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.proc = subprocess.Popen([PLAYER] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, env=full_env)
        self.lines = []
        self.arrivals = []  # monotonic time of each line
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.lock:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.arrivals.append(time.monotonic())

    def arrival_of(self, text):
        """When the first line holding text came, or None."""
        with self.lock:
            for line, at in zip(self.lines, self.arrivals):
                if text in line:
                    return at
        return None

    def output(self):
        with self.lock:
            return list(self.lines)

    def wait_for_line(self, text, timeout):
        timeout *= TIMEOUT_SCALE
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(text in line for line in self.output()):
                return True
            if self.proc.poll() is not None:
                self.reader.join(2)
                return any(text in line for line in self.output())
            time.sleep(0.02)
        return False

    def wait(self, timeout):
        timeout *= TIMEOUT_SCALE
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure(f"the player did not end within {timeout} s; last lines: {self.output()[-5:]}")
        self.reader.join(5)
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def run(args, env=None, timeout=60):
    player = Player(args, env)
    code = player.wait(timeout)
    return code, player.output()


def log_folder(root):
    return os.path.join(root, "RunResource", "Log")


def read_logs(root):
    folder = log_folder(root)
    text = ""
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            text += f.read()
    return text


# ---- scenarios ------------------------------------------------------------------------

def scenario_second_interrupt(tmp):
    """A gameTick in an endless loop: the first signal cannot reach the end of the frame, the
    second ends the process at once with 128 + signal and the log file on disk."""
    game = """
function Start(root) Quillbase.Util.Log("hung game started") end
function gameTick() while true do end end
"""
    for sig in (signal.SIGINT, signal.SIGTERM):
        root = make_game(os.path.join(tmp, f"hung{int(sig)}"), game)
        player = Player(["--data", root, "--persistent", os.path.join(tmp, "p")])
        try:
            check(player.wait_for_line("hung game started", 30), "the game never started")
            time.sleep(0.3)  # inside the endless gameTick by now
            player.proc.send_signal(sig)
            time.sleep(0.5)
            check(player.proc.poll() is None, f"{sig.name}: one signal was enough although the frame never ends")
            sent = time.monotonic()
            player.proc.send_signal(sig)
            code = player.wait(30)
            took = time.monotonic() - sent
        finally:
            player.kill()
        check(code == 128 + int(sig), f"{sig.name}: exit code {code}, not {128 + int(sig)}")
        # At once: well within a second on a quiet machine, but a machine loaded with parallel
        # test runs has taken 8.5 s to tear the process down; without the second signal's exit
        # the player would run on for ever, so the bound only has to be finite.
        check(took < 20.0, f"{sig.name}: the second signal took {took:.2f} s to end the process")
        check("hung game started" in read_logs(root), f"{sig.name}: the log file lost its lines")


def scenario_restart_waits(tmp):
    """A broken Game.lua on the desktop: one failure, one waiting line, no restart loop; once
    the file is fixed the game comes back by itself."""
    root = make_game(os.path.join(tmp, "broken"), "function Start() end\nthis line is broken\n")
    script = os.path.join(root, "ShippedContent", "gamelua", "Game.lua")
    player = Player(["--data", root, "--persistent", os.path.join(tmp, "p")])
    try:
        check(player.wait_for_line("the restart waits until one of the entry scripts changes", 30),
              "no line says that the restart waits")
        time.sleep(2.5)  # two checks of an unchanged folder
        out = player.output()
        failures = sum("######Game.lua####ERROR###" in line for line in out)
        check(failures == 1, f"the broken script ran {failures} times while nothing changed")
        waiting = [line for line in out if "the restart waits" in line][0]
        for name in ("gamelua/Game.lua", "gamelua/GameScene.lua", "gamelua/GameConfig.lua"):
            check(name in waiting, f"the waiting line does not name {name}: {waiting}")
        check(player.proc.poll() is None, "the player ended while waiting")
        with open(script, "w", encoding="utf-8") as f:
            f.write('function Start() print("fixed game runs") VellumEngine.Application.Quit(7) end\n')
        code = player.wait(30)  # a look once a second, then a whole start: slow on a loaded machine
    finally:
        player.kill()
    check(code == 7, f"the fixed game did not end with its own exit code: {code}")
    check(any("fixed game runs" in line for line in player.output()), "the fixed game did not run")


def scenario_watch(tmp):
    """--watch on the desktop: a changed module's new code runs in the next frames without a
    restart, the state in its table survives, a module that does not load keeps its old
    code and says why with file and line, a module required under two names reloads once,
    and a changed entry script restarts the game."""
    game = """
local mod = require "mod"
local dupA, dupB = require "util.dup", require "util/dup"
function Start()
    UpdateBeat:Add(function()
        mod.bump()
        if VellumEngine.Time.frameCount % 5 == 0 then
            print("value=" .. mod.value() .. " count=" .. mod.count .. " dup=" .. dupA.name() .. dupB.name())
        end
    end)
end
function gameTick() end
"""
    module = """
local M = { count = 0 }
function M.bump() M.count = M.count + 1 end
function M.value() return %s end
return M
"""
    dup = 'local D = {}\nfunction D.name() return "%s" end\nreturn D\n'
    root = make_game(os.path.join(tmp, "watched"), game, {"gamelua/mod.lua": module % "1",
                                                          "gamelua/util/dup.lua": dup % "a"})
    folder = os.path.join(root, "ShippedContent", "gamelua")

    def write(name, text):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)

    def counts(line):
        m = re.search(r"value=(\S+) count=(\d+) dup=(\S+)", line)
        return (m.group(1), int(m.group(2)), m.group(3)) if m else None

    def last_state(player):
        states = [c for c in map(counts, player.output()) if c]
        return states[-1] if states else None

    player = Player(["--data", root, "--persistent", os.path.join(tmp, "p"), "--watch"])
    try:
        check(player.wait_for_line("value=1", 30), f"the game did not run: {player.output()[-5:]}")
        before = last_state(player)
        write("mod.lua", module % "2 + 0")
        check(player.wait_for_line("value=2", 10), f"the changed module did not take effect: {player.output()[-5:]}")
        after = [c for c in map(counts, player.output()) if c and c[0] == "2"][0]
        check(after[1] > before[1], f"the module's state did not survive the reload: {before} then {after}")
        check(sum("LuaManager start 2" in line for line in player.output()) == 1, "the game restarted for a module")
        check(any(line.startswith("[info] reloaded module mod (") for line in player.output()), "no line tells of the reload")

        # A syntax error: the old code stays, one error line with the file and line.
        write("mod.lua", module % "3 +" + "\n")
        check(player.wait_for_line("keeps its old code", 10), "a failing module was not reported")
        failed = [line for line in player.output() if "keeps its old code" in line and line.startswith("[error]")]
        check(len(failed) == 1 and failed[0].startswith("[error] module mod (") and "mod.lua:4:" in failed[0],
              f"the failure line: {failed}")
        seen = len(player.output())
        time.sleep(0.6)
        check(all(c[0] == "2" for c in map(counts, player.output()[seen:]) if c), "the old code did not stay")

        # Required under two names: reloaded once, and both names see the new code.
        write("util/dup.lua", dup % "b")
        check(player.wait_for_line("dup=bb", 10), f"the twice-required module did not reload: {player.output()[-3:]}")
        reloads = [line for line in player.output() if "reloaded module util" in line]
        check(len(reloads) == 1, f"a module required under two names reloaded {len(reloads)} times")

        # Two rewrites of the same size in quick succession (within the file system's time
        # granularity): the second one is not missed.
        write("mod.lua", module % "6 + 0")
        write("mod.lua", module % "7 + 0")
        check(player.wait_for_line("value=7", 10), f"a quick same-size rewrite was missed: {player.output()[-3:]}")

        # An entry script takes the restart cycle.
        with open(os.path.join(folder, "Game.lua"), "w", encoding="utf-8") as f:
            f.write('function Start() print("restarted game runs") VellumEngine.Application.Quit(6) end\n')
        code = player.wait(15)
    finally:
        player.kill()
    check(code == 6, f"the changed entry script did not restart the game: exit {code}, {player.output()[-4:]}")
    check(any("an entry script changed: the game restarts" in line for line in player.output()), "no restart line")


def scenario_strict(tmp):
    """--strict ends at the first failure a game would otherwise live with, exit code 1, the
    error as the last console line; without it the same run goes on (and ends 0 here)."""
    hub_error = """
function Start()
    GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostTickCallBack(function() error("tick fails") end)
end
"""
    # Uncaught errors of the running game: each case fails in frame 3 or later, and every
    # frame prints "frame N ends" in its late step, so the run must end with that frame.
    running = """
local V = VellumEngine
local failedIn
function fail(what)
    if not failedIn then failedIn = V.Time.frameCount end
    error(what .. " fails")
end
function Start()
    LateUpdateBeat:Add(function() print("frame " .. V.Time.frameCount .. " ends") end)
    %s
end
"""
    button = """
    local canvas = V.GameObject.New("canvas")
    canvas:AddComponent(V.UI.Canvas)
    canvas:AddComponent(V.UI.GraphicRaycaster)
    local go = V.GameObject.New("button")
    local rt = go:AddComponent(V.RectTransform)
    rt:SetParent(canvas.transform, false)
    rt.sizeDelta = Vector2.New(200, 100)
    go:AddComponent(V.UI.Image)
    go:AddComponent(V.UI.Button).onClick:AddListener(function() fail("onClick") end)
    coroutine.start(function()
        coroutine.step(3)
        V.Input.InjectTouchDown(V.Screen.width / 2, V.Screen.height / 2)
        V.Input.InjectTouchUp(V.Screen.width / 2, V.Screen.height / 2)
    end)"""
    collider = """
    local floor = V.GameObject.New("floor")
    floor:AddComponent(V.BoxCollider).size = Vector3.New(20, 1, 20)
    local ball = V.GameObject.New("ball")
    ball.transform.position = Vector3.New(0, 2, 0)
    ball:AddComponent(V.SphereCollider)
    ball:AddComponent(V.Rigidbody)
    ball:AddComponent(Game.Scene.ColliderTrigger).onCollisionEnter = function() fail("onCollisionEnter") end"""
    particles = """
    local zone = V.GameObject.New("zone")
    zone.transform.position = Vector3.New(50, 0, 0)
    local volume = zone:AddComponent(V.BoxCollider)
    volume.isTrigger = true
    local fx = V.GameObject.New("fx")
    local ps = fx:AddComponent(V.ParticleSystem)
    ps.trigger.enabled = true
    ps.trigger:AddCollider(volume)
    ps.trigger.outside = V.ParticleSystemOverlapAction.Callback
    fx:AddComponent(Game.Scene.ParticleTrigger).onParticleTriggerOutside = function() fail("onParticleTriggerOutside") end"""
    cases = [
        ("syntax error", "function Start() end\nthis line is broken\n", [], "'=' expected near 'line'"),
        ("failing Start", "function Start() error('Start fails') end\n", [], "Start fails"),
        ("hub callback", hub_error, [], "tick回调Error"),
        ("stopped installation", "function Start() end\n", ["--platform", "android"],
         "content installation stopped: "),
        ("gameTick", running % "" + "function gameTick() if V.Time.frameCount >= 3 then fail('gameTick') end end\n",
         [], "gameTick fails"),
        ("UpdateBeat", running % "UpdateBeat:Add(function() if V.Time.frameCount >= 3 then fail('beat') end end)",
         [], "[Update] Game.lua:6: beat fails"),
        ("coroutine timer", running % "coroutine.start(function() coroutine.wait(0.1); fail('timer') end)",
         [], "coroutine error: Game.lua:6: timer fails"),
        ("UI listener", running % button, [], "a UI event listener: Game.lua:6: onClick fails"),
        ("ColliderTrigger", running % collider, [], "ColliderTrigger.onCollisionEnter: Game.lua:6: onCollisionEnter fails"),
        ("error after Quit(0) in the same frame",
         running % "UpdateBeat:Add(function() if V.Time.frameCount == 3 then V.Application.Quit(0); fail('late') end end)",
         [], "[Update] Game.lua:6: late fails"),
        ("ParticleTrigger", running % particles, [],
         "ParticleTrigger.onParticleTriggerOutside: Game.lua:6: onParticleTriggerOutside fails"),
    ]
    for name, game, extra_args, expected in cases:
        extra = {}
        if "--platform" in extra_args:
            extra = {"gamelua/GameScene.lua": "", "gamelua/GameConfig.lua": "",
                     "files.txt": "gamelua/Game.lua|0|1\nnot/in/the/package.txt|0|1\n"}
        root = make_game(os.path.join(tmp, name.replace(" ", "_")), game, extra)
        args = ["--data", root, "--persistent", os.path.join(tmp, "p_" + name.replace(" ", "_")),
                "--fixed-dt", "0.02", "--frames", "200"] + extra_args
        code, out = run(args + ["--strict"])
        check(code == 1, f"{name}: --strict exit code {code}, not 1")
        # The last console message (its traceback may take more lines) is the error.
        last = max((i for i, line in enumerate(out) if line.startswith("[")), default=None)
        check(last == len(out) - 1 and out[last].startswith("[error] ") and expected in out[last],
              f"{name}: the last console line is not the error: {out[-3:]}")
        if game.startswith("\nlocal V"):
            check("stack traceback: | " in out[-1], f"{name}: the last line has no traceback: {out[-1]}")
            ends = [int(m.group(1)) for m in (re.search(r"frame (\d+) ends", line) for line in out) if m]
            failed = [line for line in out[:-1] if line.startswith("[error] ") and expected in line]
            check(failed, f"{name}: the error was not reported when it happened")
            check(ends and ends[-1] >= 3, f"{name}: the run ended before the error: {ends[-3:]}")
            # The error's own frame ends; no frame after it begins.
            report = out.index(failed[0])
            later = [line for line in out[report:] if re.search(r"frame \d+ ends", line)]
            check(len(later) <= 1, f"{name}: frames ran on after the error: {later}")
        code, out = run(args)
        check(code == 0, f"{name}: without --strict the run ended with {code}")
        if game.startswith("\nlocal V"):
            # The game goes on; an error that comes every frame is printed once, then counted.
            reports = [line for line in out if line.startswith("[error] ") and expected in line]
            check(len(reports) == 1, f"{name}: the error was printed {len(reports)} times without --strict")
            echoes = [line for line in out if "[SYS_ERROR]" in line and expected in line]
            check(len(echoes) <= 1, f"{name}: the game log's echo of the error was printed {len(echoes)} times")
    # A healthy game under --strict keeps its own exit code.
    root = make_game(os.path.join(tmp, "healthy"), "function Start() VellumEngine.Application.Quit(4) end\n")
    code, _ = run(["--data", root, "--persistent", os.path.join(tmp, "p"), "--fixed-dt", "0.02", "--strict"])
    check(code == 4, f"a healthy game under --strict ended with {code}")


def scenario_log_folder_bound(tmp):
    """Errors pour into the log every frame: the folder stays within QUILLBASE_LOG_FOLDER_MB,
    the oldest files go first, other files stay, the newest lines are kept."""
    game = """
local frame = 0
local big = string.rep("x", 60000)
function Start() end
function gameTick()
    frame = frame + 1
    error("frame " .. frame .. " fails " .. big)
end
"""
    root = make_game(os.path.join(tmp, "noisy"), game)
    folder = log_folder(root)
    os.makedirs(folder)
    old_day = os.path.join(folder, "log_20200101_1.log")
    with open(old_day, "w") as f:
        f.write("an old day\n" * 1000)
    unrelated = os.path.join(folder, "notes.txt")
    with open(unrelated, "w") as f:
        f.write("not a log file\n")
    limit_mib = 12
    code, out = run(["--data", root, "--persistent", os.path.join(tmp, "p"), "--fixed-dt", "0.02", "--frames", "500"],
                    env={"QUILLBASE_LOG_FOLDER_MB": str(limit_mib)}, timeout=120)
    check(code == 0, f"exit code {code}")
    logs = [n for n in os.listdir(folder) if n.startswith("log_")]
    total = sum(os.path.getsize(os.path.join(folder, n)) for n in logs)
    numbers = sorted(int(n.rsplit("_", 1)[1].split(".")[0]) for n in logs if not n.startswith("log_2020"))
    check(numbers and numbers[-1] >= 5, f"the errors did not fill five files ({numbers}): the test proves nothing")
    check(total <= limit_mib * 1024 * 1024 + 200000, f"the log folder holds {total} bytes, above {limit_mib} MiB")
    check(not os.path.exists(old_day), "the older day's file was kept while today's went")
    check(numbers[0] > 1, "the first files of today were kept")
    check(numbers == list(range(numbers[0], numbers[-1] + 1)), f"not the oldest files went: {numbers}")
    check(os.path.exists(unrelated), "a file that is no log file was removed")
    newest = os.path.join(folder, [n for n in logs if n.endswith(f"_{numbers[-1]}.log")][0])
    last_frame = max(int(m) for m in re.findall(r"frame (\d+) fails", "\n".join(out)))
    with open(newest, encoding="utf-8", errors="replace") as f:
        check(f"frame {last_frame} fails" in f.read(), "the last frame's error is not in the newest log file")


class StallingServer:
    """Accepts HTTP connections and never answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.accepted = threading.Event()
        self.held = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)
            self.accepted.set()

    def close(self):
        self.sock.close()
        for conn in self.held:
            conn.close()


def download_game(url, target):
    return f"""
function Start()
    local started = os.clock()
    local loader = FileLoader.New()
    loader:DownloadFileWithProgress("{url}", "{target}",
        function() print("download succeeded") end, "t",
        function(one, target, message) print("download failed: " .. message) end,
        function() end)
    print("download returned")
end
"""


class FullBacklog:
    """A listening socket whose backlog is full: further connects get no answer at all."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        self.fill = []
        for _ in range(3):
            c = socket.socket()
            c.setblocking(False)
            try:
                c.connect(("127.0.0.1", self.port))
            except BlockingIOError:
                pass
            self.fill.append(c)
        time.sleep(0.2)

    def close(self):
        for c in self.fill:
            c.close()
        self.sock.close()


def scenario_stalled_server(tmp):
    """A server that accepts and never answers, and one that never accepts, fail a blocking
    download within the time-outs of the environment, into a folder that did not exist."""
    target = os.path.join(tmp, "not", "yet", "there", "file.bin")
    cases = [
        ("stall", StallingServer, {"QUILLBASE_HTTP_STALL_TIMEOUT_S": "1"}),
        ("connect", FullBacklog, {"QUILLBASE_HTTP_CONNECT_TIMEOUT_S": "1"}),
    ]
    for name, make_server, env in cases:
        server = make_server()
        try:
            root = make_game(os.path.join(tmp, name), download_game(f"http://127.0.0.1:{server.port}/f", target) +
                             "function gameTick() VellumEngine.Application.Quit(3) end\n")
            started = time.monotonic()
            code, out = run(["--data", root, "--persistent", os.path.join(tmp, "p")], env=env, timeout=40)
            took = time.monotonic() - started
        finally:
            server.close()
        check(code == 3, f"{name}: exit code {code}")
        failed = [line for line in out if "download failed: " in line]
        check(failed, f"{name}: the download reported no failure: {out[-5:]}")
        check(took < 8, f"{name}: a 1 s time-out took {took:.1f} s")
    # The folders of the target are made: the same download from a real file succeeds.
    www = os.path.join(tmp, "www")
    os.makedirs(www)
    with open(os.path.join(www, "f"), "w") as f:
        f.write("payload")
    http = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory", www, "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        port = int(http.stdout.readline().split()[5])
        code, out = run(["--data", make_game(os.path.join(tmp, "ok"),
                                             download_game(f"http://127.0.0.1:{port}/f", target) +
                                             "function gameTick() VellumEngine.Application.Quit(3) end\n"),
                         "--persistent", os.path.join(tmp, "p")])
    finally:
        http.terminate()
        http.wait()
    check(any("download succeeded" in line for line in out), f"the download into new folders failed: {out[-3:]}")
    with open(target) as f:
        check(f.read() == "payload", "the downloaded file is wrong")


def scenario_quit_during_transfer(tmp):
    """An interrupt during a transfer that blocks the frame: the transfer stops at once, its
    failure is reported, and the process ends with 128 + SIGINT."""
    text_game = """
function Start()
    FileLoaderManager.New(""):LoadWWWText("URL",
        function(one, target, text) print(text and "text loaded" or "text load failed") end, "t")
    print("text load started")
end
"""
    server = StallingServer()
    try:
        url = f"http://127.0.0.1:{server.port}/f"
        cases = [
            ("download with progress", download_game(url, os.path.join(tmp, "f.bin")), [],
             "download failed: the transfer was stopped: the application is quitting"),
            ("text load on the virtual clock", text_game.replace("URL", url), ["--fixed-dt", "0.02"],
             "text load failed"),
        ]
        for name, game, extra, reported in cases:
            server.accepted.clear()
            root = make_game(os.path.join(tmp, name.replace(" ", "_")), game)
            player = Player(["--data", root, "--persistent", os.path.join(tmp, "p")] + extra)
            try:
                check(server.accepted.wait(30), f"{name}: the transfer never reached the server")
                time.sleep(0.2)
                sent = time.monotonic()
                player.proc.send_signal(signal.SIGINT)
                code = player.wait(10)
            finally:
                player.kill()
            out = player.output()
            check(code == 128 + signal.SIGINT, f"{name}: exit code {code}")
            reported_at = player.arrival_of(reported)
            check(reported_at is not None, f"{name}: the failure was not reported: {out[-4:]}")
            # Stopped within 100 ms on a quiet machine; the margin is for one loaded with
            # parallel test runs, which has taken over a second (the time-out that would end
            # the transfer otherwise is 20 s).
            took = reported_at - sent
            check(took < 4.0, f"{name}: the failure was reported {took:.3f} s after the interrupt")
    finally:
        server.close()


class FrameServer:
    """A game server on the loopback interface: answers each frame (2-byte little-endian
    length, then the body) with "pong" and a long body, written in pieces with pauses."""

    def __init__(self, reply_bytes=0, pieces=1, pause=0.0):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.reply = b"pong" + b"x" * (reply_bytes - 4) if reply_bytes else None  # None: echo
        self.pieces, self.pause = pieces, pause
        self.received = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _read(self, conn, n):
        data = b""
        while len(data) < n:
            chunk = conn.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def _serve(self):
        try:
            conn, _ = self.sock.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            while True:
                length = int.from_bytes(self._read(conn, 2), "little", signed=True)
                self.received.append(self._read(conn, length))
                reply = self.reply if self.reply is not None else self.received[-1]
                frame = len(reply).to_bytes(2, "little", signed=True) + reply
                step = -(-len(frame) // self.pieces)
                for at in range(0, len(frame), step):
                    conn.sendall(frame[at:at + step])
                    time.sleep(self.pause)
        except (EOFError, OSError):
            pass

    def close(self):
        self.sock.close()


def scenario_socket_frame_budget(tmp):
    """On the virtual clock a loopback connect completes in the next frame, and a body
    that has begun to arrive is delivered whole in one frame, however slowly the rest of
    it comes: a socket test is a frame budget."""
    server = FrameServer(reply_bytes=20000, pieces=40, pause=0.05)  # 2 s on the wire
    game = """
local hub = GameLib.hostLua.HostLuaDelegate.initstance
local sock = GameLib.socket.SocketNative.New()
local frame, connectedAt, repliedAt, reply = 0
function Start()
    hub:setLuaToHostSocketStatusCallBack(function(status)
        if status ~= 1 then return end
        connectedAt = frame
        local b = GameLib.socket.ByteArray.New()
        b:writeString("ping")
        sock:send(b:getSendBytes())
    end)
    hub:setLuaToHostSocketReciveCallBack(function(bytes) reply = bytes; repliedAt = frame end)
    sock:connect("127.0.0.1", PORT)
end
function gameTick()
    frame = frame + 1
    sock:handlerRecivePack()
    if reply then
        print(string.format("connected in frame %d, reply of %d bytes (%s) in frame %d",
                            connectedAt, #reply, reply:str():sub(1, 4), repliedAt))
        sock:close()
        VellumEngine.Application.Quit(0)
    elseif frame > 500000 then
        print(string.format("over budget: connected in frame %s, no reply", tostring(connectedAt)))
        VellumEngine.Application.Quit(9)
    end
end
""".replace("PORT", str(server.port))
    try:
        root = make_game(os.path.join(tmp, "net"), game)
        code, out = run(["--data", root, "--persistent", os.path.join(tmp, "p"), "--fixed-dt", "0.02"])
    finally:
        server.close()
    check(code == 0, f"exit code {code}: {[line for line in out if 'budget' in line or 'connected' in line]}")
    line = [line for line in out if "connected in frame" in line][0]
    found = re.search(r"connected in frame (\d+), reply of (\d+) bytes \((\w+)\) in frame (\d+)", line)
    check(found, f"unexpected report: {line}")
    connected, size, head, replied = int(found[1]), int(found[2]), found[3], int(found[4])
    check(connected == 1, f"the connect took {connected} frames, not one")
    check(size == 20000 and head == "pong", f"the reply came wrong: {size} bytes starting {head!r}")
    # The request leaves in the frame it is sent; from the reply's first bytes on, the rest
    # (2 s of pauses on the wire) is waited for. Only the server's own reaction is left to
    # chance, and frames that wait for nothing take microseconds here: one frame on a quiet
    # machine, more than a thousand has been seen while the server's thread waited for a
    # processor on a loaded one. Frames that did not wait for the rest would count hundreds of thousands
    # in those 2 s (the game gives up at 500 000).
    check(replied - connected <= 50000, f"the reply took {replied - connected} frames")
    check(server.received and server.received[0].endswith(b"ping"), f"the server got {server.received}")


def scenario_readme_game(tmp):
    """The Game.lua of the README's "Writing a game" runs as it says, against a game server
    that echoes and an HTTP server with the news file."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme[readme.index("### A game that talks to servers"):]
    game = section[section.index("```lua\n") + len("```lua\n"):]
    game = game[:game.index("```\n")]
    www = os.path.join(tmp, "www")
    os.makedirs(www)
    with open(os.path.join(www, "news.txt"), "w") as f:
        f.write("all quiet")
    http = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory", www, "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    server = FrameServer()
    persistent = os.path.join(tmp, "p")
    try:
        port = int(http.stdout.readline().split()[5])
        # On the real clock: the game's five seconds leave the echo time even on a loaded machine.
        code, out = run(["--data", make_game(os.path.join(tmp, "readme"), game), "--persistent", persistent],
                        env={"GAME_SERVER": f"127.0.0.1:{server.port}", "NEWS_URL": f"http://127.0.0.1:{port}/news.txt"})
    finally:
        server.close()
        http.terminate()
        http.wait()
    text = "\n".join(out)
    check(code == 0, f"exit code {code}: {out[-5:]}")
    for expected in ("started on Driver", "message 1: hello", "stored the news"):
        check(expected in text, f"the README game did not log {expected!r}: {out[-8:]}")
    check("[ERROR]" not in text and "[EXCEPT]" not in text, "the README game logged an error")
    with open(os.path.join(persistent, "news", "today.txt")) as f:
        check(f.read() == "all quiet", "the news file is wrong")


def scenario_readme_first_game(tmp):
    """The first game of the README's "Writing a game" runs as the README says: headless and
    --strict, the cube lands, the button is pressed, the last frame is written."""
    if os.environ.get("QB_UNDER_EMULATOR"):
        raise Skipped("no GL driver under the emulator, and the game's pause screen is a blurred screenshot")
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme[readme.index("## Writing a game"):readme.index("### A game that talks to servers")]
    game = section[section.index("```lua\n") + len("```lua\n"):]
    game = game[:game.index("```\n")]
    command = [line for line in section.splitlines() if "--screenshot shot.png" in line][0]
    args = command.split("#")[0].split()[1:]  # the README's own options
    root = make_game(os.path.join(tmp, "mygame"), game)
    args = [os.path.join(tmp, "mygame") if a == "mygame" else os.path.join(tmp, "shot.png") if a == "shot.png" else a
            for a in args]
    code, out = run(args + ["--persistent", os.path.join(tmp, "p")])
    text = "\n".join(out)
    check(code == 0, f"exit code {code}: {out[-5:]}")
    for expected in ("the cube landed on the floor", "paused"):
        check(expected in text, f"the README's first game did not log {expected!r}: {out[-8:]}")
    check("[error]" not in text and "not exists" not in text, f"the first game had errors: {out[-5:]}")
    check(os.path.getsize(os.path.join(tmp, "shot.png")) > 1000, "no screenshot")
    check(root and os.path.isdir(root), "no game folder")


def scenario_stale_packing(tmp):
    """A run killed while packing leaves NAME.apk.XXXXXX behind: the next start removes it,
    but not one that a player may be writing right now."""
    root = make_game(os.path.join(tmp, "game"), "function Start() VellumEngine.Application.Quit(0) end\n",
                     {"gamelua/GameScene.lua": "", "gamelua/GameConfig.lua": ""})
    files = os.path.join(root, "ShippedContent", "files.txt")
    with open(files, "w") as f:
        f.write("")
    subprocess.check_call([sys.executable, os.path.join(os.path.dirname(__file__), "..", "..", "tools",
                                                        "make_files_list.py"), os.path.join(root, "ShippedContent")],
                          stdout=subprocess.DEVNULL)
    persistent = os.path.join(tmp, "p")
    packages = os.path.join(persistent, "packages")
    os.makedirs(packages)
    stale = os.path.join(packages, "game-0123abcd.apk.Ab12Cd")
    fresh = os.path.join(packages, "game-0123abcd.apk.Zz99Yy")
    other = os.path.join(packages, "keep.txt")
    for path in (stale, fresh, other):
        with open(path, "wb") as f:
            f.write(b"x" * 1000)
    hour_ago = time.time() - 3600
    os.utime(stale, (hour_ago, hour_ago))
    code, out = run(["--platform", "android", "--data", root, "--persistent", persistent, "--fixed-dt", "0.02",
                     "--frames", "300"])
    check(code == 0, f"exit code {code}: {out[-3:]}")
    check(not os.path.exists(stale), "the stale packing file is still there")
    check(os.path.exists(fresh), "a packing file of the last minute was removed")
    check(os.path.exists(other), "another file of the packages folder was removed")
    check(any(n.endswith(".apk") for n in os.listdir(packages)), "no package was made")


SCENARIOS = {name[len("scenario_"):]: fn for name, fn in globals().items() if name.startswith("scenario_")}


def main():
    global PLAYER
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--player", required=True)
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    args = parser.parse_args()
    PLAYER = args.player
    with tempfile.TemporaryDirectory(prefix="qb-reliability-") as tmp:
        try:
            SCENARIOS[args.scenario](tmp)
        except Failure as e:
            print(f"FAILED {args.scenario}: {e}")
            return 1
        except Skipped as e:
            print(f"skipped {args.scenario}: {e}")
            return 77
    print(f"passed {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
