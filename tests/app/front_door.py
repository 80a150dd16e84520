#!/usr/bin/python3
"""The window through the front door: the real program started in an empty directory, driven
with pointer and keys through the X server's XTest extension (xdotool), its labels read through
the accessibility layer (AT-SPI), its sound recorded from the test sound server's sink.

Run inside a private D-Bus session with GTK_MODULES=gail:atk-bridge (front_door.sh does both).
Arguments: the sonaxis2 executable. Exit status 0 when every check held, 77 when the test
sound server is missing, else 1 with the failed check on standard error."""

import os
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

EXE = os.path.abspath(sys.argv[1])
SINK = os.environ.get("SONAXIS_TEST_SINK")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)
    return condition


def wait_for(predicate, seconds, step=0.05):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def xdotool_search(name):
    """The visible windows whose title matches `name` (a regular expression)."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                            capture_output=True, text=True)
    return result.stdout.split()


def find(node, predicate):
    """The first accessible under node (depth first) for which predicate holds."""
    try:
        if predicate(node):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), predicate)
            if found:
                return found
    except Exception:  # an object that went away while we looked
        return None
    return None


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def label_starting(app, prefix):
    node = find(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL and n.name.startswith(prefix))
    return node.name if node else None


def button(app, name):
    return find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name)


def click(node):
    """A real pointer click in the middle of the accessible's screen area."""
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1")


def frames(data):
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data) - 3, 4)]


def first_sound(samples):
    """Index of the first frame that is not silence."""
    for i, s in enumerate(samples):
        if s != 0:
            return i
    return len(samples)


def schedule_content(path):
    """The schedule file without its save date, which changes with every save."""
    with open(path) as f:
        return [line for line in f if not line.startswith("<date>")]


def stream_frames(directory, count, schedule_args):
    """The first `count` frames that -o streams for the schedule that `schedule_args` name
    (none: the one in `directory`)."""
    proc = subprocess.Popen([EXE, *schedule_args, "-o"], cwd=directory, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    data = b""
    while len(data) < 44 + count * 4:
        chunk = proc.stdout.read(44 + count * 4 - len(data))
        if not chunk:
            break
        data += chunk
    proc.kill()
    proc.wait()
    return frames(data[44:])


def compare_with_gaps(played, expected, offset):
    """Compares the heard frames with the stream from `offset`. A sound server whose client
    was late (a loaded machine) plays silence and then the client's frames, none lost: such a
    run of silence is skipped and counted. Returns the stream frames matched, the heard frame
    of the first difference (None: none) and the lengths of the silences skipped."""
    i, j, gaps = 0, offset, []
    while i < len(played) and j < len(expected):
        if played[i] == expected[j]:
            i += 1
            j += 1
        elif played[i] == 0:
            k = i
            while k < len(played) and played[k] == 0:
                k += 1
            gaps.append(k - i)
            i = k
        else:
            return j - offset, i, gaps
    return j - offset, None, gaps


def play_and_compare(app, work, schedule_args, what):
    """Plays from frame 0 with the Play button while the sink's monitor is recorded, pauses,
    and checks that the sink heard exactly the frames that -o streams with `schedule_args`."""
    # The monitor delivers silence once it runs: play only when the recording has begun.
    recording = os.path.join(work, "heard.raw")
    recorder = subprocess.Popen(
        ["parec", "--device=" + SINK + ".monitor", "--format=s16le", "--rate=44100",
         "--channels=2", "--raw", "--latency-msec=10"], stdout=open(recording, "wb"))
    try:
        check(wait_for(lambda: os.path.getsize(recording) > 44100, 10), "the sink is recorded")
        click(button(app, "Play"))
        check(wait_for(lambda: label_starting(app, "Status:") == "Status: Playing", 5),
              "Play shows the status Playing (%s)" % what)
        time.sleep(2.5)
        pause = wait_for(lambda: button(app, "Pause"), 5)
        if check(pause is not None, "while playing the play button reads Pause"):
            click(pause)
        check(wait_for(lambda: label_starting(app, "Status:") == "Status: Paused", 5),
              "Pause shows the status Paused (%s)" % what)
        time.sleep(0.5)
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait()
    heard = frames(open(recording, "rb").read())
    start = first_sound(heard)
    if not check(len(heard) - start > 44100, "more than a second of %s was heard" % what):
        return
    expected = stream_frames(work, len(heard) - start + 44100, schedule_args)
    played = heard[start:]
    while played and played[-1] == 0:  # the silence after the pause
        played.pop()
    # The monitor may join a few blocks after the first frame reached the sink: find where
    # the heard sound starts in the stream. It must be near the stream's start, and from there
    # every heard frame must be the stream's. A steady tone repeats, so every place where the
    # first heard frames match is tried.
    probe = b"".join(v.to_bytes(4, "little") for v in played[:64])
    whole = b"".join(v.to_bytes(4, "little") for v in expected)
    candidates = []
    at = whole.find(probe)
    while 0 <= at < 11025 * 4:
        if at % 4 == 0:
            candidates.append(at // 4)
        at = whole.find(probe, at + 1)
    if not check(candidates, "playback of %s starts at the stream's frame 0" % what):
        return
    for offset in candidates:
        matched, mismatch, gaps = compare_with_gaps(played, expected, offset)
        if mismatch is None:
            break
    if gaps:
        print("note: the sink ran dry %d time(s) playing %s (%s frames of silence)" %
              (len(gaps), what, gaps), file=sys.stderr)
    check(matched > 44100 and mismatch is None and len(gaps) <= 3,
          "the sink heard exactly the frames -o streams for %s (first difference at heard frame "
          "%s, %d frames matched, %d gaps)" % (what, mismatch, matched, len(gaps)))


def main():
    if not SINK:
        print("SONAXIS_TEST_SINK is not set: no sound server", file=sys.stderr)
        return 77
    work = tempfile.mkdtemp(prefix="sonaxis-front-door.")
    schedule = os.path.join(work, "schedule.sonaxis")
    program = subprocess.Popen([EXE], cwd=work, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(work, "stderr"), "w"))
    try:
        # Generous: under the sanitizers on a loaded machine GTK and the bridge start slowly.
        app = wait_for(lambda: application(program.pid) or program.poll() is not None, 60, 0.2)
        if app is True:
            app = None
        if not check(app is not None, "the window's application appears in the accessibility tree"):
            print("program %s; its standard error:" %
                  ("still runs" if program.poll() is None else "exited with %s" % program.returncode),
                  file=sys.stderr)
            with open(os.path.join(work, "stderr")) as err:
                sys.stderr.write(err.read())
            return 1
        check(wait_for(lambda: label_starting(app, "Status:") == "Status: Stopped", 10),
              "the window starts stopped")
        check(os.path.exists(schedule), "the default schedule file is created in the empty directory")
        window = xdotool("search", "--sync", "--onlyvisible", "--pid", str(program.pid), "--name", "^Sonaxis2$").split()[0]
        xdotool("windowfocus", "--sync", window)

        play_and_compare(app, work, [], "the default schedule")

        click(button(app, "Stop"))
        check(wait_for(lambda: label_starting(app, "Status:") == "Status: Stopped", 5),
              "Stop shows the status Stopped")

        # Keys in the graph: save, edit and save, undo and save.
        graph = find(app, lambda n: n.name == "Schedule graph")
        x, y, w, h = graph.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", "--sync", str(x + w // 2), str(y + h - 5))
        time.sleep(0.3)
        xdotool("key", "--delay", "100", "ctrl+s")
        time.sleep(0.5)
        saved = schedule_content(schedule)
        xdotool("key", "--delay", "150", "ctrl+a", "shift+Up", "ctrl+s")
        time.sleep(0.5)
        edited = schedule_content(schedule)
        check(edited != saved, "Ctrl+a, Shift+Up, Ctrl+s change the saved file")
        xdotool("key", "--delay", "150", "ctrl+z", "ctrl+s")
        time.sleep(0.5)
        check(schedule_content(schedule) == saved, "Ctrl+z, Ctrl+s restore the saved file")

        # A preset from the Presets menu, by pointer: its information shows, the schedule has
        # no file of its own, and it sounds as --preset streams it.
        click(find(app, lambda n: n.getRole() == pyatspi.ROLE_MENU and n.name == "Presets"))
        item = wait_for(lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM
                                     and n.name == "40 Hz Gamma"), 5)
        if check(item is not None, "the Presets menu offers 40 Hz Gamma"):
            click(item)
            check(wait_for(lambda: label_starting(app, "Title:") == "Title: 40 Hz Gamma", 5),
                  "the preset's title shows")
            check(wait_for(lambda: label_starting(app, "Status:") == "Status: Stopped", 5),
                  "the preset is loaded stopped")
            check((label_starting(app, "File:") or "").strip() == "File:",
                  "the preset has no file of its own")
            play_and_compare(app, work, ["--preset", "40hz"], "the 40hz preset")
            click(button(app, "Stop"))
            check(wait_for(lambda: label_starting(app, "Status:") == "Status: Stopped", 5),
                  "Stop shows the status Stopped (preset)")
            # Save without a file asks for one instead of writing anywhere.
            xdotool("key", "ctrl+s")
            chooser = wait_for(lambda: xdotool_search("^Save Sonaxis Schedule as"), 10)
            check(chooser, "Ctrl+s on a preset asks for a file name")
            if chooser:
                xdotool("windowfocus", "--sync", chooser[0], "key", "Escape")
                wait_for(lambda: not xdotool_search("^Save Sonaxis Schedule as"), 5)
            xdotool("windowfocus", "--sync", window)
            check(schedule_content(schedule) == saved, "the preset went into no file")

        xdotool("key", "ctrl+q")
        try:
            status = program.wait(10)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, "Ctrl+q exits with status 0 (got %s)" % status)
        err = open(os.path.join(work, "stderr")).read()
        check("ALSA lib" not in err and "jack" not in err.lower(),
              "no sound-library chatter on standard error:\n" + err)
    finally:
        if program.poll() is None:
            # The orderly end first: a killed sound start can leave shared locks behind.
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        subprocess.run(["rm", "-rf", work])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
