# The installed program used through its window on the X server that xvfb-run
# gives it, judged from its own traffic log; prints a line per check, "ok" or "FAIL":
#
#   installed.py desktop-entry EXEC_LINE       the Linux menu's simulated-timer action
#   installed.py windows SETUP_EXE PERLO_SIM   the Windows installer under wine
#
# Under wine COM1 is perlo-sim on a pseudo-terminal, COM2 and COM3 are paths
# that do not exist, all mapped through wine's registry: wine adds this
# machine's /dev/ttyS0 as the next free port, which must never be opened.

import atexit, contextlib, ctypes, glob, os, re, shlex, shutil, subprocess, sys, tempfile, time
from subprocess import DEVNULL
from Xlib import X, display, protocol

WORK = tempfile.mkdtemp(prefix="ruru-installed.")
atexit.register(shutil.rmtree, WORK, True)
# The program logs its line traffic to standard error, each message with its
# time; a Windows program without a console would log to the debugger. Wine
# hands none of these variables on (see windows()); perlo-sim has no such log.
TRAFFIC = {"QT_LOGGING_RULES": "ruruzidura.traffic.debug=true", "QT_FORCE_STDERR_LOGGING": "1",
           "QT_MESSAGE_PATTERN": "%{time process}|%{category}|%{message}"}
os.environ.update(TRAFFIC)
NO_EXCHANGE = {"command": "", "out": b"", "in": b"", "at": 0.0, "out_at": 0.0, "in_at": 0.0}
# Points in the window (with no window manager, its X window is its client
# area), in pixels, where ui/frmmain.cpp places the controls in twips, 15 to a pixel.
CONNECT, COM2, ROW0_UP, SET = (288, 36), (30, 62), (216, 127), (72, 492)
INSTALL_DIR = f"{WORK}/prefix/drive_c/Program Files/RURUZidura"
MENU = f"{WORK}/prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
ENTRY, SIMULATED_ENTRY = f"{MENU}/RURUZidura.lnk", f"{MENU}/RURUZidura (simulated timer).lnk"
PROGRAM = r"C:\Program Files\RURUZidura\ruruzidura.exe"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\RURUZidura"
PORTS = {"COM1": f"{WORK}/com1", "COM2": f"{WORK}/absent/com2", "COM3": f"{WORK}/absent/com3"}
failed = []


def check(what, passed):
    print(f"{'ok  ' if passed else 'FAIL'} {what}", flush=True)
    failed.extend([] if passed else [what])


# Killed when this script ends, however it ends (PR_SET_PDEATHSIG, SIGKILL).
def start(*command, **options):
    return subprocess.Popen(command, preexec_fn=lambda: ctypes.CDLL(None).prctl(1, 9), **options)


def output(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def wine(*arguments):
    return subprocess.call(["wine", *arguments], stdout=DEVNULL, stderr=DEVNULL)


# PROBE's first result that is not empty, if one comes within SECONDS.
def poll(probe, seconds):
    deadline = time.monotonic() + seconds
    while not (result := probe()) and time.monotonic() < deadline:
        time.sleep(0.1)
    return result


def find_window(title, seconds):
    found = poll(lambda: output("xdotool", "search", "--onlyvisible", "--name", title), seconds)
    return found.split()[0] if found else None


def click(window, point):
    subprocess.run(["xdotool", "mousemove", "--window", window, *map(str, point), "click", "1"])


# As a window manager's close button does; a flush alone may lose the
# message when the connection closes at once.
def close(window):
    d = display.Display()
    w = d.create_resource_object("window", int(window))
    w.send_event(protocol.event.ClientMessage(window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
                 data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0])))
    d.sync()


# The program started by COMMAND, its traffic logged to WORK/NAME.log, in a
# session of its own to find what it leaves behind; at the end its window is
# closed, which must end it with 0 and leave no process of it.
@contextlib.contextmanager
def program(command, name):
    log = f"{WORK}/{name}.log"
    process = start(*command, stderr=open(log, "w"), start_new_session=True)
    window = find_window("^PERLO-II Timer Control Interface$", 30)
    time.sleep(0.5)  # a click before the window is ready for it is lost
    yield process, window or sys.exit(f"{command}: the window did not show"), log
    close(window)
    poll(lambda: process.poll() is not None, 10)
    none_left = poll(lambda: not output("pgrep", "-s", str(process.pid), "-f", "ruruzidura"), 5)
    check(f"{name}: closing the window ends the program with {process.returncode}, no process"
          " of it left", process.returncode == 0 and none_left)


# Per command (a write that begins with "/"): what was written after it and
# what came back, each with the time of its last write or read.
def exchanges(log):
    found, text = [], open(log, errors="replace").read()
    for at, way, data in re.findall(r'([\d.]+)\|ruruzidura\.traffic\|(out|in) "([\da-f ]*)"', text):
        at, data = float(at), bytes.fromhex(data)
        if way == "out" and data.startswith(b"/"):
            found.append({**NO_EXCHANGE, "command": data.decode(), "at": at})
        elif found:
            found[-1].update({way: found[-1][way] + data, f"{way}_at": at})
    return found


# COMMAND's last exchange once it has LENGTH bytes back (or after 15 s), its
# block's span judged: from COMMAND to its last byte going WAY ("out" or "in").
# Less than LEAST, less the log's whole milliseconds at both ends: a line that
# keeps no pace hands a block over at once. Over a second more: a wait that
# slept past its timer until some other message came (a caret's blink under
# wine, 0.4 s each pause).
def paced(what, log, command, length, way, least):
    last = lambda: ([e for e in exchanges(log) if e["command"] == command] or [NO_EXCHANGE])[-1]
    poll(lambda: len(last()["in"]) >= length, 15)
    span = last()[f"{way}_at"] - last()["at"]
    check(f"{what}: {span * 1000:.1f} ms, {least * 1000:.1f} ms at least",
          least - 0.002 <= span <= least + 1)
    return last()


# At 2400 baud the block's first byte may come at once, each further one 10 bits later.
def connects(window, log, length, version, probe_answer):
    click(window, CONNECT)
    paced(f"Connect, {length}-byte timer: the block at 2400 baud", log, "/D", length, "in",
          (length - 1) * 10 / 2400)
    got = [(e["command"], len(e["in"]) if e["command"] == "/D" else e["in"])
           for e in exchanges(log)]
    check(f"Connect, {length}-byte timer: /V /Z and /D, answered {got}", got == [
        ("/V", version.encode() + b"\r\nOK"), ("/Z", probe_answer.encode()), ("/D", length)])


# COM1's simulated timer has 16 bytes; COM2's has 8 and answers "/Z" with "ER".
def simulated_timers(command):
    for length, version, probe_answer in ((16, "V2SIM", "OK"), (8, "V1SIM", "ER")):
        with program(command, f"simulated {length}-byte timer") as (_, window, log):
            if length == 8:
                click(window, COM2)
            connects(window, log, length, version, probe_answer)


def start_perlo_sim(perlo_sim, *options):
    sim = start(perlo_sim, "--link", PORTS["COM1"], *options, stdout=DEVNULL)
    poll(lambda: os.path.exists(PORTS["COM1"]), 5)
    return sim


# The share of a core PIDS take (user and system time) over SECONDS, in per cent.
def cpu_share(pids, seconds):
    ticks = lambda: sum(int(n) for p in pids for n in open(f"/proc/{p}/stat").read().split()[13:15])
    then = ticks()
    time.sleep(seconds)
    return (ticks() - then) / os.sysconf("SC_CLK_TCK") / seconds * 100


# Of what the installer puts in place, what is there.
def installed():
    present = map(os.path.basename, filter(os.path.exists, (INSTALL_DIR, ENTRY, SIMULATED_ENTRY)))
    return [*present] + ["uninstall key"] * (wine("reg", "query", UNINSTALL_KEY) == 0)


# The first "wine reg add" makes the prefix. Wine hands no QT_ variable of its
# own environment on to a Windows program: the traffic log's go into Windows'
# user environment. The wineserver, started again, makes the COM ports from
# the registry; when the far end of a pseudo-terminal goes away, it prints its
# whole object table. /dev/ttyS0 is watched in milliseconds, and the install
# takes seconds.
def windows(setup, perlo_sim):
    os.environ.update(WINEPREFIX=f"{WORK}/prefix", WINEDEBUG="-all",
                      WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml=")
    for key, values in ((r"HKLM\Software\Wine\Ports", PORTS), (r"HKCU\Environment", TRAFFIC)):
        for name, value in values.items():
            wine("reg", "add", key, "/v", name, "/d", value, "/f")
    subprocess.run(["wineserver", "-k"])
    wineserver = start("wineserver", "--foreground", "--persistent", stderr=DEVNULL)
    poll(lambda: glob.glob(f"/tmp/.wine-{os.getuid()}/server-*/socket"), 10)
    if os.path.exists("/dev/ttyS0"):
        start("inotifywait", "-q", "-m", "-e", "open", "/dev/ttyS0", "-o", f"{WORK}/ttyS0-opens")
    wine(setup, "/S")
    check(f"silent install: the program, both Start menu entries, the uninstall key: {installed()}",
          len(installed()) == 4)
    link = open(SIMULATED_ENTRY, "rb").read() if os.path.isfile(SIMULATED_ENTRY) else b""
    check("the simulated-timer entry starts the program with --simulated-timer",
          PROGRAM.encode() in link and "--simulated-timer".encode("utf-16-le") in link)

    pacing = dict(map(str.split, output(perlo_sim, "--pacing").splitlines()))
    least = (int(pacing["block-lead-ns"]) + 15 * int(pacing["block-byte-gap-ns"])) / 1e9
    sim = start_perlo_sim(perlo_sim, "--firmware", "V7.42")
    with program(["wine", PROGRAM], "perlo-sim on COM1") as (_, window, log):
        connects(window, log, 16, "V7.42", "OK")
        click(window, ROW0_UP)  # Set writes a block once a row has changed
        click(window, SET)
        block = paced("Set: the block as perlo-sim wants it", log, "/P", 2, "out", least)
        check(f"Set: /P, 16 bytes, answered {block['in']}",
              len(block["out"]) == 16 and block["in"] == b"OK")
    sim.terminate()  # which removes its link
    sim.wait()

    # perlo-sim answers half of "/V" and hangs up: the program waits for the
    # rest until its watchdogs (/V's and /Z's, 0.5 s each) end the wait, then
    # shows a box. A wait that spins on the dead line takes a whole core; one
    # that sleeps, under wine on a busy machine, a few per cent.
    start_perlo_sim(perlo_sim, "--fault", "hangup")
    with program(["wine", PROGRAM], "hang-up") as (process, window, _):
        click(window, CONNECT)
        waiting = cpu_share([process.pid, wineserver.pid], 1)
        box = find_window("^RURUZidura$", 10)
        time.sleep(2)  # drawing the box
        box_up = cpu_share([process.pid, wineserver.pid], 3)
        check(f"hang-up: a box; the program and the wineserver {waiting:.0f}% of a core during"
              f" the wait, {box_up:.0f}% with the box up", box and max(waiting, box_up) < 15)
        close(box or window)

    simulated_timers(["wine", PROGRAM, "--simulated-timer"])
    check("nothing opened /dev/ttyS0", not os.path.exists("/dev/ttyS0")
          or os.path.getsize(f"{WORK}/ttyS0-opens") == 0)
    wine(f"{INSTALL_DIR}/uninstall.exe", "/S")
    poll(lambda: not installed(), 30)  # the uninstaller runs on as a copy of itself
    check(f"silent uninstall leaves nothing {installed()}", not installed())


windows(*sys.argv[2:]) if sys.argv[1] == "windows" else simulated_timers(shlex.split(sys.argv[2]))
print(f"{len(failed)} checks failed" if failed else "all checks passed")
sys.exit(1 if failed else 0)
