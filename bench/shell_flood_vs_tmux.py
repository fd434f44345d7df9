#!/usr/bin/env python3
"""Child output in the shell of key 4 against the same shell straight in a tmux pane.

Both run in one private tmux server, each in a window of exactly 80x25, by turns: the
command (default `yes | head -c 50M`) is typed into the shell, and the time is taken from
the Enter until the line the shell prints after it shows in the pane. Prints each run and
the ratio of the medians (RUK / tmux; at most 1.0 is the target), with the processor time
RUK and the tmux server spent in each run (both are paced by the pseudo-terminal, so the
processor time shows what each does with the bytes, whatever else the machine runs).

  bench/shell_flood_vs_tmux.py BUILD/app/ruk [OTHER/app/ruk ...] [--size 50M] [--runs 3]

Several builds (say, before and after a change) each get a window, run by turns with the
others, and a ratio of their own.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

POLL = 0.02
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of a process so far."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


class Tmux:
    def __init__(self, socket):
        self.socket = socket

    def __call__(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              check=check, capture_output=True, text=True).stdout

    def screen(self, window):
        return self("capture-pane", "-p", "-t", "flood:" + window)

    def wait_for(self, window, text, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.screen(window):
                return True
            time.sleep(POLL)
        return False


def timed(tmux, window, command, run, timeout):
    # The marker is computed by the shell, so the typed line itself never shows it.
    marker = "FLOOD-END-%d" % run
    line = "%s; echo FLOOD-END-$((%d+0))" % (command, run)
    tmux("send-keys", "-t", "flood:" + window, "-l", line)
    start = time.monotonic()
    tmux("send-keys", "-t", "flood:" + window, "Enter")
    if not tmux.wait_for(window, marker, timeout):
        sys.exit("%s: no end of the flood within %d s" % (window, timeout))
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ruk", nargs="+")
    parser.add_argument("--size", default="50M")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=int, default=600)
    options = parser.parse_args()
    builds = [os.path.abspath(path) for path in options.ruk]
    names = ["ruk%d" % i if len(builds) > 1 else "ruk" for i in range(len(builds))]
    command = "yes | head -c " + options.size

    work = tempfile.mkdtemp(prefix="ruk-flood-")
    tmux = Tmux("ruk-flood-%d" % os.getpid())
    try:
        # One directory each: one RUK works in a directory at a time.
        for name in names:
            os.mkdir(os.path.join(work, name))
            with open(os.path.join(work, name, "RUK.CFG"), "wb") as settings:
                settings.write(b'"No","","No","","","","No"\r\n')
            with open(os.path.join(work, name, "ONE.ZIP"), "wb") as archive:
                archive.write(b"PK\x05\x06" + bytes(18))
        env = "env -u TMUX -u COLORTERM SHELL=/bin/sh PS1='$ ' "
        tmux("new-session", "-d", "-s", "flood", "-n", "tmux", "-x", "80", "-y", "25",
             "cd %s && exec %s/bin/sh" % (work, env))
        for name, ruk in zip(names, builds):
            tmux("new-window", "-d", "-t", "flood:", "-n", name,
                 "cd %s && exec %s%s" % (os.path.join(work, name), env, ruk))
        server = int(tmux("display-message", "-p", "#{pid}").strip())
        pids = {}
        for name in names:
            if not tmux.wait_for(name, "Awaiting Command", 30):
                sys.exit("%s did not reach its menu:\n%s" % (name, tmux.screen(name)))
            tmux("send-keys", "-t", "flood:" + name, "4")
            if not tmux.wait_for(name, "Type 'EXIT' to return to RUK", 30):
                sys.exit("the shell of key 4 did not start:\n" + tmux.screen(name))
            pids[name] = int(tmux("display-message", "-p", "-t", "flood:" + name,
                                  "#{pane_pid}").strip())
        time.sleep(0.5)  # the shells' prompts
        times = {name: [] for name in ["tmux"] + names}
        for run in range(options.runs):
            for window in ["tmux"] + names:
                pid = pids.get(window)
                before = (cpu_seconds(pid) if pid else 0.0, cpu_seconds(server))
                took = timed(tmux, window, command, run, options.timeout)
                ruk_cpu = (cpu_seconds(pid) - before[0]) if pid else 0.0
                server_cpu = cpu_seconds(server) - before[1]
                times[window].append(took)
                print("run %d  %-4s  %7.2f s   processor: RUK %6.2f s, tmux server %6.2f s"
                      % (run + 1, window, took, ruk_cpu, server_cpu), flush=True)
        tmux_median = statistics.median(times["tmux"])
        for name, ruk in zip(names, builds):
            ruk_median = statistics.median(times[name])
            print("`%s` at 80x25: %s (%s) %.2f s, tmux pane %.2f s (medians of %d): %.2fx tmux"
                  % (command, name, ruk, ruk_median, tmux_median, options.runs,
                     ruk_median / tmux_median))
    finally:
        tmux("kill-server", check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
