#!/usr/bin/env python3
# Stands in for a coding agent in a terminal: turns bracketed paste on, logs every byte it
# is sent, and in "menu" mode draws a numbered question that "1" or "2" answers. SIGUSR1
# hands the terminal to a silent child, as an agent running a tool would.
import os
import signal
import sys
import tty

log_path, mode = sys.argv[1], sys.argv[2]
tty.setraw(0)


def draw(text):
    sys.stdout.write("\x1b[2J\x1b[H" + text.replace("\n", "\r\n"))
    sys.stdout.flush()


def hand_over(*_):
    child = os.fork()
    if child == 0:
        os.setpgid(0, 0)
        os.execvp("sleep", ["sleep", "60"])
    try:
        os.setpgid(child, child)
    except PermissionError:
        pass  # the child set it itself and has run sleep already
    os.tcsetpgrp(0, child)
    open(log_path + ".handed", "w").close()


signal.signal(signal.SIGUSR1, hand_over)
sys.stdout.write("\x1b[?2004h")
draw("Do you want to proceed?\n❯ 1. Yes\n  2. No\n\nEsc to cancel" if mode == "menu" else "fake agent ready\n")
open(log_path + ".ready", "w").close()
with open(log_path, "ab", buffering=0) as log:
    while True:
        data = os.read(0, 4096)
        if not data:
            break
        log.write(data)
        if mode == "menu" and data in (b"1", b"2"):
            draw("Answered " + data.decode() + "\n")
