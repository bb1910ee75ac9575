#!/usr/bin/env bash
# Fails on an #include in src/ that breaks the layer rule, printing
# file:line and the rule. The order here is the one CMakeLists.txt links.
#
# Logic libraries, bottom up (siblings share a rank and never include each
# other):
#   platform < core < clients < comm, ratetables, traffic < console
# A logic library includes only logic libraries below it; it never includes
# a window library (a ui/ folder) nor QtWidgets: logic runs without a screen.
#
# Window libraries, bottom up, in the order of their logic (siblings share a
# rank and never include each other):
#   platform_ui < core_ui < comm_ui, ratetables_ui, traffic_ui < console_ui < app
# A window library includes the logic libraries of its own layer and below
# (console_ui: every logic library; comm_ui: comm and below) and the window
# libraries below it: never a window header of a subsystem beside or above
# it. A lower window reaches the main window through core/ui's MainWindowApi.
# src/app wires everything and may include anything.
#
# It also fails on a processEvents() call anywhere in src/: long work runs on
# a worker or follows signals, never in a nested event loop that would run a
# click or a timer inside it.
set -euo pipefail
cd "$(dirname "$0")/.."
qt_headers=$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null || qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)
exec python3 - "$qt_headers" <<'EOF'
import os
import re
import sys

LOGIC = {"platform": 0, "core": 1, "clients": 2, "comm": 3, "ratetables": 3, "traffic": 3, "console": 4}
UI = {"platform_ui": 0, "core_ui": 1, "comm_ui": 3, "ratetables_ui": 3, "traffic_ui": 3, "console_ui": 4, "app": 5}
UI_LAYER = {"platform_ui": "platform", "core_ui": "core", "console_ui": "console",
            "ratetables_ui": "ratetables", "traffic_ui": "traffic", "comm_ui": "comm"}

# Header names of QtWidgets, from the installed Qt when there is one.
qt_dir = os.path.join(sys.argv[1], "QtWidgets") if sys.argv[1] else ""
widgets = set(os.listdir(qt_dir)) if qt_dir and os.path.isdir(qt_dir) else set()
widgets.discard("QtWidgets")


def library(path):
    """The library of a path below src/ ("comm/ui/X.h" -> comm_ui), or None."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    if len(parts) > 2 and parts[1] == "ui":
        return parts[0] + "_ui"
    return parts[0]


quoted = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
nested_loop = re.compile(r'\bprocessEvents\s*\(')
angled = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
faults = 0


def fault(where, text):
    global faults
    faults += 1
    print(f"{where}: {text}")


for root, dirs, files in os.walk("src"):
    dirs.sort()
    for name in sorted(files):
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(root, name)
        own = library(os.path.relpath(path, "src"))
        if own not in LOGIC and own not in UI:
            fault(path, f"{own or 'a file outside the library folders'} has no place in the layer order")
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                where = f"{path}:{number}"
                if nested_loop.search(line.split("//", 1)[0]):
                    fault(where, "processEvents() runs events nested inside other work; use a worker or signals")
                m = angled.match(line)
                if m:
                    header = m.group(1)
                    if own in LOGIC and (header.startswith("QtWidgets") or header in widgets):
                        fault(where, f"logic library {own} includes QtWidgets <{header}>")
                    continue
                m = quoted.match(line)
                if not m or "/" not in m.group(1):
                    continue
                header = m.group(1)
                other = library(header)
                if other == own:
                    continue
                if other not in LOGIC and other not in UI:
                    fault(where, f'"{header}": library {other} has no place in the layer order')
                elif own in LOGIC:
                    if other in UI:
                        fault(where, f'logic library {own} includes window library {other} ("{header}")')
                    elif LOGIC[other] == LOGIC[own]:
                        fault(where, f'logic library {own} includes its sibling {other} ("{header}")')
                    elif LOGIC[other] > LOGIC[own]:
                        fault(where, f'logic library {own} includes {other}, a layer above it ("{header}")')
                elif own == "app":
                    continue
                elif other in LOGIC:
                    if LOGIC[other] > LOGIC[UI_LAYER[own]]:
                        fault(where, f'window library {own} includes logic library {other}, above '
                                     f'{UI_LAYER[own]} ("{header}")')
                elif UI[other] >= UI[own]:
                    kind = "its sibling" if UI[other] == UI[own] else "a window library above it,"
                    fault(where, f'window library {own} includes {kind} {other} ("{header}")')

if faults:
    print(f"layer check: {faults} fault(s): includes that break the layer rule or nested event loops")
    sys.exit(1)
print("layer check: every include in src/ follows the layer rule")
EOF
