#!/usr/bin/env python3
"""The whole program as a user meets it, beside two other editors in the same run.

Each editor is started under one Xvfb server with a HOME of its own (fresh for the run, settled by
one uncounted first start) and a script on its command line:
an empty one, one of 10,000 lines and one of about 100 MB. A run is timed from the start to the
moment the editor's whole process tree has settled (the last 50 ms tick with more than a quarter of a
core of work before the tree stays under 10% of a core for a whole second), and its memory is the peak, over that time, of the resident sizes
of every process of the tree added up. Runs are interleaved (program, then each peer), three of each,
and the medians are printed with the ratios the targets name:
  empty and 10,000-line scripts: settled <= 1.0x the second peer's time, memory <= 1.0x the first's;
  100 MB script: settled <= 1.0x the first peer's time, memory <= 1.5x the first peer's.
A peer that is not installed (scripts/install-deps --bench installs them) is left out, and the bare
Qt window of bench_startup_gui_bench is then the only reference.

usage: peer_editors_bench.py PROGRAM [RUNS]
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICK = 0.05
QUIET_SECONDS = 1.0
QUIET_SHARE = 0.10
LIMIT_SECONDS = 180.0
CLOCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def tree(pid):
    """The process and every process started from it, still alive."""
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        try:
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as f:
                    todo.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return out


def cpu_and_rss(pids):
    cpu, rss = 0.0, 0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            # utime, stime, cutime, cstime: fields 14-17 of stat, counted after the name.
            cpu += sum(int(x) for x in fields[11:15]) / CLOCK
            with open(f"/proc/{p}/statm") as f:
                rss += int(f.read().split()[1]) * PAGE
        except (OSError, IndexError, ValueError):
            pass
    return cpu, rss


def run_once(argv, env):
    """Seconds to settled and peak MiB of the tree; None when it never settled or ended early."""
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    history = [(t0, 0.0)]
    last_cpu, last_busy, peak = 0.0, t0, 0
    try:
        while time.monotonic() - t0 < LIMIT_SECONDS:
            time.sleep(TICK)
            now = time.monotonic()
            cpu, rss = cpu_and_rss(tree(proc.pid))
            cpu = max(cpu, last_cpu)  # an ended child's share may show late in its parent
            peak = max(peak, rss)
            # CPU counts come in clock ticks (10 ms): a tick of work is busy when it holds more
            # than a quarter of a core.
            if cpu - last_cpu > 0.25 * TICK:
                last_busy = now
            last_cpu = cpu
            history.append((now, cpu))
            if proc.poll() is not None:
                return None
            window = [c for t, c in history if t >= now - QUIET_SECONDS]
            if now - t0 > QUIET_SECONDS + 0.5 and len(window) > 1 and history[0][0] <= now - QUIET_SECONDS:
                before = [c for t, c in history if t < now - QUIET_SECONDS]
                if cpu - before[-1] < QUIET_SHARE * QUIET_SECONDS:
                    return last_busy - t0, peak / (1024 * 1024)
        return None
    finally:
        try:
            os.killpg(proc.pid, 9)
        except OSError:
            pass
        proc.wait()


LINE = "  var value = compute(options, callback); // a line of a script\n"


def write_10k_script(path):
    """The 10,000-line script both benches open."""
    with open(path, "w") as f:
        f.write("function main() {\n" + LINE * 9998 + "}\n")


def start_xvfb(first, last):
    """An Xvfb on the first free display number of first..last-1: (display, process)."""
    display = None
    for n in range(first, last):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            display = f":{n}"
            break
    # A stop by a signal cleans up as the end does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return display, xvfb


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp(prefix="orvik-peers-")
    files = {}
    files["empty"] = os.path.join(work, "empty.js")
    open(files["empty"], "w").close()
    files["10,000 lines"] = os.path.join(work, "lines10k.js")
    write_10k_script(files["10,000 lines"])
    files["100 MB"] = os.path.join(work, "large100mb.js")
    with open(files["100 MB"], "w") as f:
        block = "function part() {\n" + LINE * 998 + "}\n"
        for _ in range(100 * 1024 * 1024 // len(block)):
            f.write(block)

    display, xvfb = start_xvfb(90, 140)

    def editor(name, make_argv):
        return name, make_argv

    editors = [editor("program", lambda home, path: [program, path])]
    if shutil.which("kate"):
        editors.append(editor("Kate", lambda home, path: ["kate", "-n", path]))
    if shutil.which("geany"):
        editors.append(editor("Geany", lambda home, path: ["geany", "-i", "-c", os.path.join(home, "geany"), path]))
    if len(editors) == 1:
        print("no peer editor installed (scripts/install-deps --bench): only the program's figures follow")

    results = {}
    try:
        # One HOME per editor for the whole run, settled by a first start on the empty script that
        # is not counted (a user meets an editor after its first start; its caches are then warm).
        envs = {}
        for name, make_argv in editors:
            home = tempfile.mkdtemp(prefix="home-", dir=work)
            env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_QPA", "XDG_", "DBUS_"))}
            env.update(HOME=home, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="run-", dir=work), LC_ALL="C.UTF-8")
            envs[name] = (home, env)
            run_once(make_argv(home, files["empty"]), env)
        for label, path in files.items():
            for r in range(runs):
                for name, make_argv in editors:
                    home, env = envs[name]
                    results.setdefault((label, name), []).append(run_once(make_argv(home, path), env))
    finally:
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    def median(label, name):
        got = [g for g in results.get((label, name), []) if g]
        if not got:
            return None
        return statistics.median(g[0] for g in got), statistics.median(g[1] for g in got)

    names = [name for name, _ in editors]
    for label in files:
        figures = {name: median(label, name) for name in names}
        cells = []
        for name in names:
            f = figures[name]
            cells.append(f"{name} " + (f"{f[0]:6.2f} s {f[1]:7.1f} MiB" if f else "did not settle"))
        print(f"{label:>13} script settled: " + ", ".join(cells))
        ours = figures["program"]
        time_peer = "Kate" if label == "100 MB" else "Geany"
        time_target, memory_target = (1.0, 1.5) if label == "100 MB" else (1.0, 1.0)
        if ours and figures.get(time_peer):
            print(f"{'':>13} time against {time_peer}: ratio {ours[0] / figures[time_peer][0]:.2f} (target {time_target}x)")
        if ours and figures.get("Kate"):
            print(f"{'':>13} memory against Kate: ratio {ours[1] / figures['Kate'][1]:.2f} (target {memory_target}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
