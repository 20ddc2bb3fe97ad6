# The installed program used through its window on a private X server, judged
# from its own traffic log; prints a line per check, "ok" or "FAIL":
#
#   installed.py desktop-entry EXEC_LINE       the Linux menu's simulated-timer action
#   installed.py windows SETUP_EXE PERLO_SIM   the Windows installer under wine
#
# Under wine COM1 is perlo-sim on a pseudo-terminal, COM2 and COM3 are paths
# that do not exist, all mapped through wine's registry: wine adds this
# machine's /dev/ttyS0 as the next free port, which must never be opened.

import atexit
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, protocol

WORK = tempfile.mkdtemp(prefix="ruru-installed.")
# The program logs its line traffic to standard error, each message with its
# time; a Windows program without a console would log to the debugger.
TRAFFIC = {"QT_LOGGING_RULES": "ruruzidura.traffic.debug=true",
           "QT_MESSAGE_PATTERN": "%{time process}|%{category}|%{message}",
           "QT_FORCE_STDERR_LOGGING": "1"}
TRAFFIC_LINE = re.compile(r'([0-9.]+)\|ruruzidura\.traffic\|(out|in) "([0-9a-f ]*)"$')
NO_EXCHANGE = {"out": b"", "in": b"", "at": 0.0, "out_at": 0.0, "in_at": 0.0}
# Points in the window (with no window manager, its X window is its client
# area), in pixels, where ui/frmmain.cpp places the controls in twips, 15 to a pixel.
CONNECT, COM2, ROW0_UP, SET = (288, 36), (30, 62), (216, 127), (72, 492)
PREFIX = f"{WORK}/prefix"
INSTALL_DIR = f"{PREFIX}/drive_c/Program Files/RURUZidura"
MENU = f"{PREFIX}/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
ENTRY, SIMULATED_ENTRY = f"{MENU}/RURUZidura.lnk", f"{MENU}/RURUZidura (simulated timer).lnk"
PROGRAM = r"C:\Program Files\RURUZidura\ruruzidura.exe"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\RURUZidura"
PORTS = [f"{WORK}/com1", f"{WORK}/absent/com2", f"{WORK}/absent/com3"]
started, failed = [], []


def check(what, passed):
    print(f"{'ok  ' if passed else 'FAIL'} {what}", flush=True)
    failed.extend([] if passed else [what])


def start(*command, **options):
    started.append(subprocess.Popen(command, **options))
    return started[-1]


@atexit.register
def end_all():
    for process in reversed(started):
        process.kill()
        process.wait()
    shutil.rmtree(WORK, ignore_errors=True)


def output(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


# PROBE's first result that is not empty, if one comes within SECONDS.
def poll(probe, seconds):
    deadline = time.monotonic() + seconds
    while not (result := probe()) and time.monotonic() < deadline:
        time.sleep(0.1)
    return result or None


def start_x():
    ready, write_end = os.pipe()
    start("Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
          pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)  # Xvfb's alone: a failed start ends the read
    os.environ["DISPLAY"] = ":" + os.read(ready, 16).decode().strip()


def find_window(title, seconds):
    found = poll(lambda: output("xdotool", "search", "--onlyvisible", "--name", title), seconds)
    return found.split()[0] if found else None


def click(window, point):
    subprocess.run(["xdotool", "mousemove", "--window", window, *map(str, point), "click", "1"])


# As a window manager's close button does.
def close(window):
    d = display.Display()
    w = d.create_resource_object("window", int(window))
    w.send_event(protocol.event.ClientMessage(window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
                 data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0])))
    d.sync()  # a flush alone may lose it when the connection closes at once
    d.close()


# In a session of its own, to find what it leaves behind.
def start_program(command, log):
    with open(log, "w") as stderr:
        process = start(*command, stderr=stderr, start_new_session=True)
    window = find_window("^PERLO-II Timer Control Interface$", 30)
    if not window:
        sys.exit(f"{command}: the window did not show")
    time.sleep(0.5)  # a click before the window is ready for it is lost
    return process, window


# Per command (a write that begins with "/"): what was written after it and
# what came back, each with the time of its last write or read.
def exchanges(log):
    found = []
    with open(log, errors="replace") as lines:
        for m in filter(None, (TRAFFIC_LINE.match(line.strip()) for line in lines)):
            at, way, data = float(m[1]), m[2], bytes.fromhex(m[3])
            if way == "out" and data.startswith(b"/"):
                found.append({**NO_EXCHANGE, "command": data.decode(), "at": at})
            elif found:
                found[-1][way] += data
                found[-1][f"{way}_at"] = at
    return found


def exchange(found, command):
    return next((e for e in reversed(found) if e["command"] == command), NO_EXCHANGE)


# The exchanges once LENGTH bytes came back to COMMAND, or after 15 s.
def answered(log, command, length):
    poll(lambda: len(exchange(exchanges(log), command)["in"]) >= length, 15)
    return exchanges(log)


# A block's span: from its command to its last byte going WAY ("out" or "in").
def paced(what, block, way, least):
    span = block[f"{way}_at"] - block["at"]
    # Less than LEAST, less the log's whole milliseconds at both ends: a line
    # that keeps no pace hands a block over at once. Over a second more: a
    # wait that slept past its timer until some other message came (a
    # caret's blink under wine, 0.4 s each pause).
    check(f"{what}: {span * 1000:.1f} ms, {least * 1000:.1f} ms at least",
          least - 0.002 <= span <= least + 1)


def connects(window, log, length, version, probe_answer):
    click(window, CONNECT)
    found = answered(log, "/D", length)
    got = [(e["command"], len(e["in"]) if e["command"] == "/D" else e["in"]) for e in found]
    check(f"Connect, {length}-byte timer: /V /Z and /D, answered {got}", got == [
        ("/V", version.encode() + b"\r\nOK"), ("/Z", probe_answer.encode()), ("/D", length)])
    # At 2400 baud: the first byte may come at once, each further one 10 bits later.
    paced(f"Connect, {length}-byte timer: the block at 2400 baud",
          exchange(found, "/D"), "in", (length - 1) * 10 / 2400)


def closes(process, window, name):
    close(window)
    poll(lambda: process.poll() is not None, 10)
    none_left = poll(lambda: not output("pgrep", "-s", str(process.pid), "-f", "ruruzidura"), 5)
    check(f"{name}: closing the window ends the program with {process.returncode}, no process"
          " of it left", process.returncode == 0 and none_left)


# COM1's simulated timer has 16 bytes; COM2's has 8 and answers "/Z" with "ER".
def simulated_timers(command):
    for length, version, probe_answer in ((16, "V2SIM", "OK"), (8, "V1SIM", "ER")):
        log = f"{WORK}/simulated-{length}.log"
        process, window = start_program(command, log)
        if length == 8:
            click(window, COM2)
        connects(window, log, length, version, probe_answer)
        closes(process, window, f"simulated {length}-byte timer")


def wine(*arguments):
    return subprocess.run(["wine", *arguments], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


# Wine hands no QT_ variable of its own environment on to a Windows program:
# the traffic log's variables go into Windows' user environment. The
# wineserver, started again, makes the COM ports from the registry; when the
# far end of a pseudo-terminal goes away, it prints its whole object table.
def make_prefix():
    os.environ.update(WINEPREFIX=PREFIX, WINEDEBUG="-all",
                      WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml=")
    wine("wineboot", "-i")
    for n, port in enumerate(PORTS, 1):
        wine("reg", "add", r"HKLM\Software\Wine\Ports", "/v", f"COM{n}", "/d", port, "/f")
    for name, value in TRAFFIC.items():
        wine("reg", "add", r"HKCU\Environment", "/v", name, "/d", value, "/f")
    subprocess.run(["wineserver", "-k"])
    server = start("wineserver", "--foreground", "--persistent", stderr=subprocess.DEVNULL)
    poll(lambda: glob.glob(f"/tmp/.wine-{os.getuid()}/server-*/socket"), 10)
    return server


def start_perlo_sim(perlo_sim, *options):
    sim = start(perlo_sim, "--link", PORTS[0], *options, stdout=subprocess.DEVNULL)
    poll(lambda: os.path.exists(PORTS[0]), 5)
    return sim


# The share of a core PIDS take over SECONDS, in per cent.
def cpu_share(pids, seconds):
    def ticks():  # user and system time
        return sum(sum(map(int, open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[11:13]))
                   for pid in pids)
    ticks_then = ticks()
    time.sleep(seconds)
    return (ticks() - ticks_then) / os.sysconf("SC_CLK_TCK") / seconds * 100


def installs(setup):
    wine(setup, "/S")
    check("silent install: the program, both Start menu entries, the uninstall key",
          all(map(os.path.isfile, [f"{INSTALL_DIR}/ruruzidura.exe", ENTRY, SIMULATED_ENTRY]))
          and wine("reg", "query", UNINSTALL_KEY) == 0)
    link = open(SIMULATED_ENTRY, "rb").read() if os.path.isfile(SIMULATED_ENTRY) else b""
    check("the simulated-timer entry starts the program with --simulated-timer",
          PROGRAM.encode() in link and "--simulated-timer".encode("utf-16-le") in link)


def perlo_sim_on_com1(perlo_sim):
    pacing = dict(map(str.split, output(perlo_sim, "--pacing").splitlines()))
    sim = start_perlo_sim(perlo_sim, "--firmware", "V7.42")
    log = f"{WORK}/com1.log"
    process, window = start_program(["wine", PROGRAM], log)
    connects(window, log, 16, "V7.42", "OK")
    click(window, ROW0_UP)  # Set writes a block once a row has changed
    click(window, SET)
    block = exchange(answered(log, "/P", 2), "/P")
    check(f"Set: /P, 16 bytes, answered {block['in']}",
          len(block["out"]) == 16 and block["in"] == b"OK")
    paced("Set: the block as perlo-sim wants it", block, "out",
          (int(pacing["block-lead-ns"]) + 15 * int(pacing["block-byte-gap-ns"])) / 1e9)
    closes(process, window, "perlo-sim on COM1")
    sim.terminate()  # which removes its link
    sim.wait()


# perlo-sim answers half of "/V" and hangs up: the program waits for the rest
# until its watchdogs end the wait, then shows a box.
def hang_up_during_a_wait(perlo_sim, wineserver):
    start_perlo_sim(perlo_sim, "--fault", "hangup")
    process, window = start_program(["wine", PROGRAM], f"{WORK}/hangup.log")
    click(window, CONNECT)
    waiting = cpu_share([process.pid, wineserver.pid], 1)  # /V's and /Z's watchdogs, 0.5 s each
    box = find_window("^RURUZidura$", 10)
    time.sleep(2)  # drawing the box
    box_up = cpu_share([process.pid, wineserver.pid], 3)
    # A wait that spins on the dead line takes a whole core; one that
    # sleeps, under wine on a busy machine, a few per cent.
    check(f"hang-up: a box; the program and the wineserver {waiting:.0f}% of a core during"
          f" the wait, {box_up:.0f}% with the box up", box and max(waiting, box_up) < 15)
    close(box or window)
    closes(process, window, "hang-up")


def uninstalls():
    wine(f"{INSTALL_DIR}/uninstall.exe", "/S")
    # The uninstaller runs on as a copy of itself: wait for all of its work.
    def left():
        return [path for path in (INSTALL_DIR, ENTRY, SIMULATED_ENTRY) if os.path.exists(path)] \
            + [UNINSTALL_KEY] * (wine("reg", "query", UNINSTALL_KEY) == 0)
    poll(lambda: not left(), 30)
    check(f"silent uninstall leaves nothing {left()}", not left())


def windows(setup, perlo_sim):
    wineserver = make_prefix()
    if os.path.exists("/dev/ttyS0"):  # watched in milliseconds, the install takes seconds
        start("inotifywait", "-q", "-m", "-e", "open", "/dev/ttyS0", "-o", f"{WORK}/ttyS0-opens")
    installs(setup)
    perlo_sim_on_com1(perlo_sim)
    hang_up_during_a_wait(perlo_sim, wineserver)
    simulated_timers(["wine", PROGRAM, "--simulated-timer"])
    check("nothing opened /dev/ttyS0", not os.path.exists("/dev/ttyS0")
          or os.path.getsize(f"{WORK}/ttyS0-opens") == 0)
    uninstalls()
    print(output("wine", "--version").strip())


if __name__ == "__main__":
    start_x()
    if sys.argv[1] == "windows":
        windows(*sys.argv[2:])
    else:
        os.environ.update(TRAFFIC)
        simulated_timers(shlex.split(sys.argv[2]))
    print(f"{len(failed)} checks failed" if failed else "all checks passed")
    sys.exit(1 if failed else 0)
