#!/usr/bin/python3
"""Typing into a 10,000-line script, beside two other editors in the same run.

An X client under one Xvfb server: each editor is started with a HOME of its own (settled by one
uncounted first start) on the 10,000-line script of peer_editors_bench.py, pinned to the same two
cores (4 and 5) so a shared machine treats them alike. Once its process tree has settled, the caret
goes to the middle of the file (the window sized 1280x900, Ctrl+Home, 4,999 downs, End: the end of
line 5,000, inside its comment),
and 120 printable keys (two-letter words and spaces, below the editors' word-completion thresholds)
are sent with XTEST. Each key is timed from its send to the first repaint of the editor's window
(DAMAGE on the window and its children; rectangles the window repaints on its own three times a
second or more while nothing is typed, such as a busy indicator, are learnt first and not counted);
the next key waits for that repaint and a short quiet gap.
Runs are interleaved (program, then each peer); the keys of every run of an editor are pooled and
their median and 90th percentile printed with the ratios the targets name:
  90th percentile <= 1.2x the first peer's, median <= 1.0x the first peer's.
A peer that is not installed (scripts/install-deps --bench installs them) is left out.

usage: typing_peer_bench.py PROGRAM [RUNS]
"""
import collections
import math
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display as xdisplay
from Xlib.ext import damage, xtest

sys.dont_write_bytecode = True  # no cache files left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_editors_bench import cpu_and_rss, start_xvfb, tree, write_10k_script  # noqa: E402

KEYS = 120
CORES = "4,5"
QUIET_GAP = 0.04        # no repaint for this long after a key's first one: the key is done
KEY_LIMIT = 2.0         # a key with no repaint by then is counted as lost
LOST_SHARE = 0.05       # above this share of lost keys an editor's figures give no ratio
WINDOW_LIMIT = 60.0
SETTLE_LIMIT = 90.0
MIDDLE_LINE = 5000
BACKGROUND_RATE = 3.0   # repaints a second that make a rectangle part of the background
WIDTH, HEIGHT = 1280, 900


def settle(pid, quiet=1.0, share=0.10, limit=SETTLE_LIMIT):
    """Waits until the process tree uses under `share` of a core for `quiet` seconds."""
    t0 = time.monotonic()
    history = []
    while time.monotonic() - t0 < limit:
        time.sleep(0.05)
        now = time.monotonic()
        cpu, _ = cpu_and_rss(tree(pid))
        history.append((now, cpu))
        old = [c for t, c in history if t <= now - quiet]
        if old and cpu - old[-1] < share * quiet:
            return True
    return False


class Typist:
    def __init__(self, name):
        self.d = xdisplay.Display(name)
        if not self.d.has_extension("DAMAGE") or not self.d.has_extension("XTEST"):
            raise RuntimeError("the X server has no DAMAGE or XTEST")
        self.d.damage_query_version()
        self.root = self.d.screen().root
        self.pid_atom = self.d.intern_atom("_NET_WM_PID")
        self.damages = []
        # Rectangles the window repaints on its own (a caret blink, a busy indicator): not a key's answer.
        self.background = set()

    def keycode(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        if not code:
            raise RuntimeError(f"no key code for {name}")
        return code

    def find_window(self, pids):
        """The largest viewable top-level window of one of the processes."""
        best, area = None, 0
        for w in self.root.query_tree().children:
            try:
                prop = w.get_full_property(self.pid_atom, X.AnyPropertyType)
                if not prop or prop.value[0] not in pids:
                    continue
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                g = w.get_geometry()
            except Exception as e:  # a window may go away while it is looked at
                print(f"window skipped: {e}", file=sys.stderr)
                continue
            if g.width * g.height > area:
                best, area = w, g.width * g.height
        return best

    def watch(self, window):
        todo = [window]
        while todo:
            w = todo.pop()
            if w.get_attributes().win_class == X.InputOutput:
                self.damages.append(w.damage_create(damage.DamageReportRawRectangles))
            todo.extend(w.query_tree().children)
        # The same size for every editor, so each repaints a like area.
        window.configure(x=0, y=0, width=WIDTH, height=HEIGHT)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()

    def unwatch(self):
        for dm in self.damages:
            try:
                self.d.damage_destroy(dm)
            except Exception as e:
                print(f"damage not destroyed: {e}", file=sys.stderr)
        self.damages = []
        self.background = set()
        self.d.sync()
        self.drain(0)

    def learn_background(self, seconds=2.0):
        """Records the rectangles repainted again and again while nothing is typed (a busy
        indicator). A caret's blink (twice a second or slower) is not one of them: its line is
        the very rectangle a key repaints, and blinking stops while keys come."""
        seen = collections.Counter()
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            while self.d.pending_events():
                ev = self.d.next_event()
                if ev.type == self.d.extension_event.DamageNotify:
                    seen[(ev.drawable, ev.area.x, ev.area.y, ev.area.width, ev.area.height)] += 1
            select.select([self.d.fileno()], [], [], 0.01)
        self.background = {rect for rect, count in seen.items() if count >= seconds * BACKGROUND_RATE}

    def drain(self, wait):
        """Reads the events that arrive within `wait` seconds; the time of the first damage that is
        not a background one, or None."""
        first = None
        end = time.perf_counter() + wait
        while True:
            while self.d.pending_events():
                ev = self.d.next_event()
                if first is None and ev.type == self.d.extension_event.DamageNotify and \
                        (ev.drawable, ev.area.x, ev.area.y, ev.area.width, ev.area.height) not in self.background:
                    first = time.perf_counter()
            left = end - time.perf_counter()
            if left <= 0:
                return first
            select.select([self.d.fileno()], [], [], left)

    def quiet(self, gap=QUIET_GAP, limit=2.0):
        """Waits until no repaint came for `gap` seconds (at most `limit`)."""
        end = time.perf_counter() + limit
        while time.perf_counter() < end:
            if self.drain(gap) is None:
                return

    def press(self, name, modifier=None, flush=True):
        code = self.keycode(name)
        mod = self.keycode(modifier) if modifier else None
        if mod:
            xtest.fake_input(self.d, X.KeyPress, mod)
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        if mod:
            xtest.fake_input(self.d, X.KeyRelease, mod)
        if flush:
            self.d.flush()

    def timed_key(self, name):
        """Milliseconds from the key's send to the window's first repaint, or None."""
        code = self.keycode(name)
        t0 = time.perf_counter()
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.flush()
        end = t0 + KEY_LIMIT
        while time.perf_counter() < end:
            got = self.drain(min(0.005, end - time.perf_counter()))
            if got is not None:
                return (got - t0) * 1000.0
        return None


def type_once(typist, argv, env):
    """The key times of one run (milliseconds, None for a lost key); None when the editor never showed."""
    proc = subprocess.Popen(["taskset", "-c", CORES] + argv, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        t0 = time.monotonic()
        window = None
        while window is None and time.monotonic() - t0 < WINDOW_LIMIT:
            time.sleep(0.1)
            if proc.poll() is not None:
                return None
            window = typist.find_window(set(tree(proc.pid)))
        if window is None:
            return None
        settle(proc.pid)
        typist.watch(window)
        settle(proc.pid)
        typist.quiet()
        typist.press("Home", "Control_L")
        typist.quiet()
        for n in range(MIDDLE_LINE - 1):
            typist.press("Down", flush=n % 50 == 49)
            if n % 50 == 49:
                typist.drain(0.005)
        typist.press("End")
        settle(proc.pid)
        typist.quiet()
        typist.learn_background()
        text = ("ab cd ef gh ij kl mn op qr st uv wx yz " * 4)[:KEYS]
        times = []
        for ch in text:
            times.append(typist.timed_key("space" if ch == " " else ch))
            typist.quiet()
        return times
    finally:
        typist.unwatch()
        try:
            os.killpg(proc.pid, 9)
        except OSError:
            pass
        proc.wait()


def percentile(values, share):
    """The nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, min(len(ordered) - 1, math.ceil(share * len(ordered)) - 1))]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp(prefix="orvik-typing-")
    script = os.path.join(work, "lines10k.js")
    empty = os.path.join(work, "empty.js")
    write_10k_script(script)
    open(empty, "w").close()

    display, xvfb = start_xvfb(140, 190)

    editors = [("program", lambda home, path: [program, path])]
    if shutil.which("kate"):
        editors.append(("Kate", lambda home, path: ["kate", "-n", path]))
    if shutil.which("geany"):
        editors.append(("Geany", lambda home, path: ["geany", "-i", "-c", os.path.join(home, "geany"), path]))
    if len(editors) == 1:
        print("no peer editor installed (scripts/install-deps --bench): only the program's figures follow")

    load_before = os.getloadavg()
    results = {}
    try:
        typist = Typist(display)
        envs = {}
        for name, make_argv in editors:
            home = tempfile.mkdtemp(prefix="home-", dir=work)
            env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_QPA", "XDG_", "DBUS_"))}
            env.update(HOME=home, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="run-", dir=work), LC_ALL="C.UTF-8")
            envs[name] = env
            # The uncounted first start settles the editor's HOME.
            proc = subprocess.Popen(["taskset", "-c", CORES] + make_argv(home, empty), env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            time.sleep(1.0)
            settle(proc.pid)
            os.killpg(proc.pid, 9)
            proc.wait()
        for _ in range(runs):
            for name, make_argv in editors:
                got = type_once(typist, make_argv(os.path.dirname(envs[name]["XDG_CONFIG_HOME"]), script), envs[name])
                results.setdefault(name, []).append(got)
    finally:
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    load_after = os.getloadavg()

    print(f"typing {KEYS} keys into a 10,000-line script, {runs} runs each, editors on cores {CORES}; "
          f"load average {load_before[0]:.2f} before, {load_after[0]:.2f} after")
    figures = {}
    for name, _ in editors:
        runs_got = [r for r in results.get(name, []) if r is not None]
        keys = [k for r in runs_got for k in r if k is not None]
        lost = sum(1 for r in runs_got for k in r if k is None)
        if not keys:
            print(f"{name:>8}: no key reached the screen ({len(runs_got)} runs showed a window)")
            continue
        median, p90 = statistics.median(keys), percentile(keys, 0.9)
        print(f"{name:>8}: median {median:6.2f} ms, 90th percentile {p90:6.2f} ms, "
              f"max {max(keys):7.2f} ms over {len(keys)} keys" + (f", {lost} keys never repainted" if lost else ""))
        # the keys that did repaint say little of an editor that dropped many: no ratio from them
        if lost > LOST_SHARE * (len(keys) + lost):
            print(f"{name:>8}: more than {LOST_SHARE:.0%} of its keys never repainted: no ratio is drawn from it")
            continue
        figures[name] = (median, p90)
    ours = figures.get("program")
    if ours and figures.get("Kate"):
        kate = figures["Kate"]
        print(f"median against Kate: ratio {ours[0] / kate[0]:.2f} (target 1.0x)")
        print(f"90th percentile against Kate: ratio {ours[1] / kate[1]:.2f} (target 1.2x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
