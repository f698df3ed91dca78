#!/usr/bin/env python3
"""tarnel-render on a terminal of its own (a pseudo-terminal), stopped while
its progress line is shown: by Ctrl-C typed at the terminal (INT) or by a
signal from elsewhere (TERM, HUP). What the terminal shows afterwards must be
the program's one line saying why it stopped, at the left margin of a line
of its own, with nothing left of the progress line.

    progress_signal.py PATH/TO/tarnel-render FOLDER INT|TERM|HUP

Runs in FOLDER, exits 0 when the screen is right, 1 (saying why) otherwise.
"""
import os
import pty
import re
import select
import signal
import sys
import termios
import time

# Deadlines against hangs, not measurements: generous on purpose.
DEADLINE = 60.0
PROGRESS = re.compile(rb"frame \d+/\d+ \(\d+%\), [0-9.]+ fps, \d+:\d\d:\d\d left")
STOPPED = {
    "INT": "tarnel-render: stopped by SIGINT (interrupted); no file was replaced",
    "TERM": "tarnel-render: stopped by SIGTERM; no file was replaced",
    "HUP": "tarnel-render: stopped by SIGHUP (hang-up); no file was replaced",
}


def screen(data):
    """The lines a terminal shows for `data`: carriage returns, line feeds,
    erase-to-end-of-line and printable characters; other escape sequences
    are skipped."""
    lines = [[]]
    col = 0
    i = 0
    while i < len(data):
        c = data[i]
        if c == 0x1B and i + 1 < len(data) and data[i + 1] == ord("["):
            j = i + 2
            while j < len(data) and not 0x40 <= data[j] <= 0x7E:
                j += 1
            if j < len(data) and data[j] == ord("K"):
                del lines[-1][col:]
            i = j + 1
            continue
        if c == ord("\r"):
            col = 0
        elif c == ord("\n"):
            lines.append([])
            col = 0
        elif c >= 0x20:
            line = lines[-1]
            while len(line) < col:
                line.append(" ")
            if col < len(line):
                line[col] = chr(c)
            else:
                line.append(chr(c))
            col += 1
        i += 1
    return ["".join(line).rstrip() for line in lines]


def read_some(fd, timeout):
    ready, _, _ = select.select([fd], [], [], timeout)
    if not ready:
        return b""
    try:
        return os.read(fd, 65536) or None
    except OSError:  # EIO: the other side of the terminal is gone
        return None


def main():
    render, folder, sig = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    # Long enough never to end by itself; a small clip frame now and then.
    args = [render, "--seed", "1", "--frames", "4294967295", "--every", "1000",
            "--size", "64x36", "--video", "c.mkv"]
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.chdir(folder)
            # As a shell would start it: Python's own dispositions (SIGPIPE
            # ignored) must not reach the program.
            for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
                signal.signal(s, signal.SIG_DFL)
            # The terminal's own echo of "^C" races with the program's
            # output (the signal goes out before the echo): off, so that
            # the screen holds what the program wrote and nothing else.
            attrs = termios.tcgetattr(0)
            attrs[3] &= ~(termios.ECHO | termios.ECHOCTL)
            termios.tcsetattr(0, termios.TCSANOW, attrs)
            os.execv(render, args)
        finally:
            os._exit(127)

    out = b""
    end = time.monotonic() + DEADLINE
    while not PROGRESS.search(out):
        if time.monotonic() > end:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            print("FAIL: no progress line within %d s; got %r" % (DEADLINE, out[-300:]))
            return 1
        chunk = read_some(master, 0.1)
        if chunk is None:
            _, status = os.waitpid(pid, 0)
            print("FAIL: the program ended (status %r) before it was stopped: %r"
                  % (status, out[-300:]))
            return 1
        out += chunk

    if sig == "INT":
        os.write(master, b"\x03")  # Ctrl-C, turned into SIGINT by the terminal
    else:
        os.kill(pid, getattr(signal, "SIG" + sig))

    end = time.monotonic() + DEADLINE
    while True:
        chunk = read_some(master, 0.1)
        if chunk is None:
            break
        out += chunk
        if time.monotonic() > end:
            os.kill(pid, signal.SIGKILL)
            break
    _, status = os.waitpid(pid, 0)
    os.close(master)

    failures = []
    expected_code = 128 + getattr(signal, "SIG" + sig)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != expected_code:
        failures.append("status %r, expected exit code %d" % (status, expected_code))
    shown = [line for line in screen(out) if line]
    if not shown or shown[-1] != STOPPED[sig]:
        failures.append("the last line on the terminal is %r, expected %r"
                        % (shown[-1] if shown else "", STOPPED[sig]))
    if any("left" in line for line in shown):
        failures.append("a progress line is still on the terminal")
    if failures:
        print("FAIL (SIG%s): %s; the terminal shows:" % (sig, "; ".join(failures)))
        for line in shown[-5:]:
            print("    | " + line)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
