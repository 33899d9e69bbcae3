#!/usr/bin/env python3
"""Tries the desktop debug console in a real terminal, the way a person uses it.

The program under test (the player, or tools/console_probe) runs in a detached tmux
session of its own; keys are typed with send-keys and the screen is read back with
capture-pane (-e for colours). The command is a parameter, so the same checks run
against any program that opens the console at start:

    console_tmux.py --scenario session --command "build/src/quillbase --data content"

Scenarios:
  session      greeting, title, raw terminal, colours, a half-typed line under new
               messages, Backspace, Escape, CLEAR, Exit, terminal restored, and the
               process's end (C-c if it keeps running).  --samples also checks the
               colours of "sample warning/error/exception/info" (console_probe --samples).
  interrupt    C-c while the console is open: the terminal is restored.
  ends_open    the program ends by itself with the console open: terminal restored.
               --expect-exit N: its exit code (default 0; 128 + the signal when a fatal
               signal ends it, as the shell reports it).
  last_words   the program logs "last words 1" to "last words 3" and quits in the same
               frame (console_probe --last-words-at): all three are shown before it ends.
  toggle       the command contains {toggle}, a file whose appearance presses Tab in the
               game window, in as many frames in a row as the number it holds
               (console_probe --toggle-file {toggle}): closes and reopens.
  no_terminal  started without a controlling terminal: "Couldn't redirect output:" with
               a reason, and the program runs on.

Exit code 0 when every check passed, 1 otherwise. Everything started here is stopped
before the script ends.
"""

import argparse
import itertools
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

WIDTH, HEIGHT = 120, 30
COLOURS = {31: "red", 91: "red", 33: "yellow", 93: "yellow", 37: "white", 97: "white", 32: "green", 92: "green"}
XTERM_COLOURS = {1: "red", 9: "red", 3: "yellow", 11: "yellow", 7: "white", 15: "white", 2: "green", 10: "green"}
_sessions = itertools.count()


class Failed(Exception):
    pass


class Pane:
    """One tmux server of our own (its own socket) running the command in one pane."""

    def __init__(self, command):
        self.socket = f"qb-console-{os.getpid()}-{next(_sessions)}"
        # After the program: its exit code and the terminal mode it left behind. The shell
        # traps C-c (a trap, unlike an ignored signal, is not inherited) to outlive the program.
        wrapper = (
            f"trap : INT; {command}; echo __EXIT__ $?; "
            "echo __TTY__ $(stty -a | tr ' ;' '\\n\\n' | grep -Ex -- '-?(icanon|echo)' | tr '\\n' ' '); "
            "sleep 600"
        )
        self.tmux("new-session", "-d", "-x", str(WIDTH), "-y", str(HEIGHT), "-s", "main", wrapper)
        self.tty = self.tmux("display-message", "-p", "-t", "main", "#{pane_tty}").strip()

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, text=True, timeout=10)
        if result.returncode != 0:
            raise Failed(f"tmux {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True, timeout=10)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "main", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "main", "-l", text)

    def rows(self):
        """The visible rows as (text, colour of the row's first visible character)."""
        raw = self.tmux("capture-pane", "-p", "-e", "-t", "main")
        rows, colour = [], None
        for line in raw.split("\n")[:HEIGHT]:
            text, first = [], None
            i = 0
            while i < len(line):
                m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
                if m:
                    colour = sgr(m.group(1), colour)
                    i += m.end()
                    continue
                if line[i] == "\x1b":  # another escape: skip it
                    m = re.match(r"\x1b(\[[0-9;?]*[A-Za-z]|\][^\x07]*\x07|.)", line[i:])
                    i += m.end() if m else 1
                    continue
                if first is None and not line[i].isspace():
                    first = colour
                text.append(line[i])
                i += 1
            rows.append(("".join(text).rstrip(), first))
        return rows

    def texts(self):
        return [t for t, _ in self.rows()]

    def title(self):
        return self.tmux("display-message", "-p", "-t", "main", "#{pane_title}").strip()

    def mode(self):
        """The terminal's line mode, read from outside: {'icanon': bool, 'echo': bool}.
        Read in this process (no stty to start), so that a short raw spell is seen on a
        loaded machine too."""
        fd = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            lflag = termios.tcgetattr(fd)[3]
        finally:
            os.close(fd)
        return {"icanon": bool(lflag & termios.ICANON), "echo": bool(lflag & termios.ECHO)}


def sgr(params, colour):
    values = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v in (0, 39):
            colour = None
        elif v in COLOURS:
            colour = COLOURS[v]
        elif v == 38 and i + 2 < len(values) and values[i + 1] == 5:
            colour = XTERM_COLOURS.get(values[i + 2], f"colour{values[i + 2]}")
            i += 2
        i += 1
    return colour


class Run:
    def __init__(self, timeout):
        self.timeout = timeout
        self.failures = 0

    def check(self, ok, what, detail=""):
        print(("PASS " if ok else "FAIL ") + what + ("" if ok or not detail else f"\n     {detail}"))
        if not ok:
            self.failures += 1
        return ok

    def wait(self, condition, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            value = condition()
            if value or time.monotonic() > deadline:
                return value
            time.sleep(0.05)

    def must(self, condition, what, pane, timeout=None):
        if not self.check(self.wait(condition, timeout), what, "screen:\n" + screen_dump(pane)):
            raise Failed(what)


def screen_dump(pane):
    try:
        return "\n".join("     |" + t for t in pane.texts())
    except Failed as e:
        return str(e)


def last_text(pane):
    texts = [t for t in pane.texts() if t.strip()]
    return texts[-1] if texts else ""


def last_row(pane):
    rows = [r for r in pane.rows() if r[0].strip()]
    return rows[-1] if rows else ("", None)


def row_colour(pane, text):
    for t, c in pane.rows():
        if t == text:
            return c
    return None


def exit_line(pane):
    for t in pane.texts():
        m = re.search(r"__EXIT__ (\d+)", t)
        if m:
            return int(m.group(1))
    return None


def tty_line(pane):
    for t in pane.texts():
        if "__TTY__" in t:
            return t.split("__TTY__", 1)[1].split()
    return None


def greeting(run, pane):
    run.must(lambda: "Console Started" in pane.texts(), 'the console greets with "Console Started"', pane)
    run.check(pane.texts().count("Console Started") == 1 and not any("[info] Console Started" in t for t in pane.texts()),
              "the greeting shows once: the engine's own standard-error line is not printed beside it",
              screen_dump(pane))
    run.check(row_colour(pane, "Console Started") == "white", "info messages are white",
              f"colour {row_colour(pane, 'Console Started')}")
    run.check(run.wait(lambda: pane.title() == "Test command"), 'the title is "Test command"', f"title {pane.title()!r}")
    run.check(run.wait(lambda: pane.mode() == {"icanon": False, "echo": False}),
              "keys are read at once and without echo", f"mode {pane.mode()}")


def ended_with_restored_terminal(run, pane, expected_exit, console_was_open=True):
    run.must(lambda: exit_line(pane) is not None and tty_line(pane) is not None, "the program ends", pane)
    if expected_exit is not None:
        run.check(exit_line(pane) == expected_exit, f"exit code {expected_exit}", f"exit code {exit_line(pane)}")
    run.check(tty_line(pane) == ["icanon", "echo"], "the terminal is back in its line mode with echo after the program",
              f"stty: {tty_line(pane)}")
    if console_was_open:
        run.check(any(t.startswith("__EXIT__") for t in pane.texts()),
                  "what the shell prints next starts on a row of its own", screen_dump(pane))


def scenario_session(run, command, args):
    pane = Pane(command)
    try:
        greeting(run, pane)
        if args.samples:
            for text, colour in (("sample warning", "yellow"), ("sample error", "red"),
                                 ("sample exception", "white"), ("sample info", "white")):
                run.must(lambda: text in pane.texts(), f'"{text}" is shown', pane)
                run.check(row_colour(pane, text) == colour, f"{text} is {colour}", f"colour {row_colour(pane, text)}")

        before = pane.texts().count("in put update")
        pane.type("hal")
        run.must(lambda: last_text(pane) == "hal" and pane.texts().count("in put update") >= before + 3,
                 "a half-typed line stays on the last row, below the messages that arrive meanwhile", pane)
        texts = [t for t in pane.texts() if t.strip()]
        # The game logs other lines too (its demos), so the repeated message is looked for
        # among the rows right above the typed line rather than in the one row.
        run.check(len(texts) >= 2 and texts[-1] == "hal" and texts[-2] != "hal" and "in put update" in texts[-8:-1],
                  "the newest messages stand right above the half-typed line", screen_dump(pane))
        run.check(row_colour(pane, "hal") == "green", "the typed line is green", f"colour {row_colour(pane, 'hal')}")
        run.check(pane.texts().count("hal") == 1, "the typed line is drawn once", screen_dump(pane))

        pane.keys("BSpace")
        run.must(lambda: last_text(pane) == "ha", "Backspace drops the last character", pane)
        pane.keys("Escape")
        # The game logs lines of its own meanwhile, so the bottom row after Escape is
        # whatever message came last: a message, not the typed line (green).
        run.must(lambda: "ha" not in pane.texts() and last_row(pane)[1] not in (None, "green"),
                 "Escape clears the typed line", pane)

        pane.type("CLEAR")
        run.must(lambda: last_text(pane) == "CLEAR", "CLEAR is typed", pane)
        pane.keys("Enter")
        run.must(lambda: "> CLEAR" in pane.texts(), 'Enter echoes "> CLEAR"', pane)
        run.check(run.wait(lambda: "Console Started" not in pane.texts() and "hal" not in pane.texts()),
                  "CLEAR in capitals clears the screen", screen_dump(pane))
        run.check(row_colour(pane, "> CLEAR") == "green", "the entered line is green",
                  f"colour {row_colour(pane, '> CLEAR')}")

        pane.type("Exit")
        run.must(lambda: last_text(pane) == "Exit", "Exit is typed", pane)
        pane.keys("Enter")
        run.must(lambda: "> Exit" in pane.texts(), 'Enter echoes "> Exit"', pane)
        run.check(run.wait(lambda: pane.mode() == {"icanon": True, "echo": True}),
                  "Exit closes the console: the terminal is back in its line mode with echo", f"mode {pane.mode()}")
        if exit_line(pane) is None:
            pane.type("typed after exit")
            run.check(run.wait(lambda: any("typed after exit" in t for t in pane.texts())),
                      "after Exit the terminal echoes what is typed", screen_dump(pane))
            if not run.wait(lambda: exit_line(pane) is not None, args.end_timeout):
                pane.keys("C-c")  # a player keeps running once the console is closed
        ended_with_restored_terminal(run, pane, None, console_was_open=False)
    finally:
        pane.close()


def scenario_interrupt(run, command, args):
    pane = Pane(command)
    try:
        greeting(run, pane)
        pane.keys("C-c")
        ended_with_restored_terminal(run, pane, 130)
    finally:
        pane.close()


def scenario_ends_open(run, command, args):
    pane = Pane(command)
    try:
        run.must(lambda: "Console Started" in pane.texts() or exit_line(pane) is not None, "the console opens", pane)
        ended_with_restored_terminal(run, pane, args.expect_exit)
    finally:
        pane.close()


def scenario_last_words(run, command, args):
    pane = Pane(command)
    try:
        greeting(run, pane)
        ended_with_restored_terminal(run, pane, 0)
        for i in (1, 2, 3):
            run.check(f"last words {i}" in pane.texts(), f'"last words {i}", logged in the last frame, is shown',
                      screen_dump(pane))
    finally:
        pane.close()


def scenario_toggle(run, command, args):
    folder = tempfile.mkdtemp(prefix="qb-console-")
    toggle = os.path.join(folder, "press-tab")
    pane = Pane(command.replace("{toggle}", toggle))
    try:
        greeting(run, pane)
        pane.tmux("select-pane", "-t", "main", "-T", "elsewhere")
        run.must(lambda: pane.title() == "elsewhere", "the title can be changed from outside", pane)
        open(toggle, "w").close()
        run.must(lambda: not os.path.exists(toggle), "the first Tab is taken", pane)
        run.check(run.wait(lambda: pane.mode() == {"icanon": True, "echo": True}),
                  "Tab closes the console: the terminal is back in its line mode", f"mode {pane.mode()}")
        open(toggle, "w").close()
        run.must(lambda: not os.path.exists(toggle), "the second Tab is taken", pane)
        run.check(run.wait(lambda: pane.mode() == {"icanon": False, "echo": False}),
                  "Tab again reopens the console in raw mode", f"mode {pane.mode()}")
        run.check(run.wait(lambda: pane.title() == "Test command"), 'the reopened console sets "Test command" again',
                  f"title {pane.title()!r}")
        pane.type("x")
        run.must(lambda: last_text(pane) == "x", "the reopened console takes keys", pane)

        pane.tmux("select-pane", "-t", "main", "-T", "elsewhere")
        with open(toggle, "w") as f:
            f.write("2")  # Tab in two frames in a row
        run.must(lambda: not os.path.exists(toggle), "Tab twice in two frames is taken", pane)
        run.check(run.wait(lambda: pane.title() == "Test command" and pane.mode() == {"icanon": False, "echo": False}),
                  'Tab in two frames in a row closes and reopens the console, titled "Test command" again',
                  f"title {pane.title()!r}, mode {pane.mode()}")
        pane.keys("C-c")
        ended_with_restored_terminal(run, pane, 130)
    finally:
        pane.close()
        shutil.rmtree(folder, ignore_errors=True)


def scenario_no_terminal(run, command, args):
    with tempfile.TemporaryFile(mode="w+") as output:
        # A new session has no controlling terminal.
        process = subprocess.Popen(["sh", "-c", command], stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        try:
            def read():
                output.seek(0)
                return output.read()
            run.check(run.wait(lambda: "Couldn't redirect output:" in read()),
                      'without a terminal the console reports "Couldn\'t redirect output:"', read())
            m = re.search(r"Couldn't redirect output:(.*)", read())
            run.check(bool(m and m.group(1).strip()), "the report names the reason", read())
            run.check(run.wait(lambda: "Console Started" in read()), "the program runs on and logs on", read())
            time.sleep(0.5)
            code = process.poll()
            run.check(code in (None, 0), "the program keeps running or ends normally", f"exit code {code}")
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()


SCENARIOS = {
    "session": scenario_session,
    "interrupt": scenario_interrupt,
    "ends_open": scenario_ends_open,
    "last_words": scenario_last_words,
    "toggle": scenario_toggle,
    "no_terminal": scenario_no_terminal,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--command", required=True, help="shell command that starts the program")
    parser.add_argument("--scenario", choices=sorted(SCENARIOS), default="session")
    parser.add_argument("--samples", action="store_true", help="the program logs the console_probe samples at start")
    parser.add_argument("--timeout", type=float, default=10, help="seconds to wait for each expected screen")
    parser.add_argument("--expect-exit", type=int, default=0, help="ends_open: the exit code the shell reports")
    parser.add_argument("--end-timeout", type=float, default=5,
                        help="seconds to wait for the program to end by itself after Exit before C-c")
    args = parser.parse_args()
    if args.scenario != "no_terminal" and not shutil.which("tmux"):
        print("FAIL tmux is not installed")
        return 1
    run = Run(args.timeout)
    try:
        SCENARIOS[args.scenario](run, args.command, args)
    except Failed as e:
        if not run.failures:
            run.check(False, str(e))
    print(f"{args.scenario}: {'ok' if run.failures == 0 else f'{run.failures} check(s) failed'}")
    return 0 if run.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
