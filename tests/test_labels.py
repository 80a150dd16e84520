#!/usr/bin/env python3
"""The discovered test cases carry the labels and locks their test program was given: every
case of a program that needs both servers has both labels and both locks, so that
`ctest -LE 'display|sound'` leaves it out and it never runs beside a test that takes the focus.
Argument: the build directory."""
import json
import subprocess
import sys

build = sys.argv[1]
listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                         capture_output=True, text=True).stdout
tests = json.loads(listing)["tests"]


def props(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


# Suite prefix -> (labels, locks, serial) that each of its cases must have.
expected = {
    "WindowMode.": ({"display", "sound"}, {"sound_server", "x_focus"}, True),
    "GroupMenu.": ({"display", "sound"}, {"sound_server"}, False),
    "GraphSnapshot.": ({"display"}, set(), False),
    "Service.": ({"threads"}, set(), False),
}
failures = []
for prefix, (labels, locks, serial) in expected.items():
    cases = [t for t in tests if t["name"].startswith(prefix)]
    if not cases:
        failures.append(f"no cases named {prefix}*")
    for t in cases:
        p = props(t)
        if set(p.get("LABELS", [])) != labels:
            failures.append(f"{t['name']}: labels {p.get('LABELS')}, expected {sorted(labels)}")
        if set(p.get("RESOURCE_LOCK", [])) != locks:
            failures.append(f"{t['name']}: locks {p.get('RESOURCE_LOCK')}, expected {sorted(locks)}")
        if bool(p.get("RUN_SERIAL", False)) != serial:
            failures.append(f"{t['name']}: RUN_SERIAL {p.get('RUN_SERIAL')}, expected {serial}")
        if p.get("TIMEOUT") != 300:
            failures.append(f"{t['name']}: timeout {p.get('TIMEOUT')}, expected 300")
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
