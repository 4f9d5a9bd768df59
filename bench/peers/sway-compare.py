#!/usr/bin/env python3
"""sway-compare.py - key press to command done in a sway session, in one run on one headless sway:
the floor (a client of sway's IPC that binds Control-F5 to `nop` and writes the file itself on the
binding event), sway's own `bindsym ... exec touch FILE`, and Keyvane's agent running the TouchFile
plug-in's command.

    bench/peers/sway-compare.py [BUILD_DIR]        (default: build)

Keys are pressed through wtype as a hand presses them (Control down, F5 held 100 ms). Two figures per
contender: from sway's binding event (seen by a subscriber of the timer's own) to the file written,
which is what the contenders differ in, and from starting wtype to the file written, which adds wtype's
start and the compositor's key handling. Knobs: PRESSES (100), WARMUP (10), GAP_MS (50).
As root, sway runs as the user "nobody". Not a test: ctest never runs it."""

import json
import os
import pwd
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

MAGIC = b"i3-ipc"
RUN_COMMAND, SUBSCRIBE, GET_VERSION = 0, 2, 7


def receive_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            raise ConnectionError("sway closed the connection")
        data += chunk
    return data


def send(sock, kind, payload=""):
    body = payload.encode()
    sock.sendall(MAGIC + struct.pack("=II", len(body), kind) + body)


def receive(sock):
    header = receive_exactly(sock, 14)
    length, kind = struct.unpack("=II", header[6:])
    return kind, json.loads(receive_exactly(sock, length))


def connect(path):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(path)
    return sock


def command(path, text):
    with connect(path) as sock:
        send(sock, RUN_COMMAND, text)
        return receive(sock)[1]


def floor(path, target):
    """The floor: binds through the same mechanism and writes the file on the binding event."""
    sock = connect(path)
    send(sock, SUBSCRIBE, '["binding"]')
    receive(sock)
    command(path, "bindsym --no-repeat Control+F5 nop floor-bench")
    print("bound", flush=True)
    while True:
        kind, event = receive(sock)
        if event.get("binding", {}).get("command") == "nop floor-bench":
            fd = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.write(fd, b"-")
            os.close(fd)


class BindingClock:
    """Notes when sway reports each binding that ran."""

    def __init__(self, path):
        self.times = []
        self.sock = connect(path)
        send(self.sock, SUBSCRIBE, '["binding"]')
        receive(self.sock)
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            try:
                receive(self.sock)
            except (ConnectionError, OSError):
                return
            self.times.append(time.monotonic())


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "floor":
        return floor(sys.argv[2], sys.argv[3])
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(source, "build"))
    presses = int(os.environ.get("PRESSES", "100"))
    warmup = int(os.environ.get("WARMUP", "10"))
    gap = int(os.environ.get("GAP_MS", "50")) / 1000
    agent = os.path.join(build, "Keyvane.app/Contents/MacOS/KeyvaneAgent32.app/Contents/MacOS/KeyvaneAgent")
    plugin = os.path.join(build, "bundles/bench-plugins/TouchFile.plugin")
    for needed in ("sway", "wtype"):
        if not shutil.which(needed):
            sys.exit(f"{needed} is not installed (scripts/install-deps.sh)")
    for path in (agent, plugin):
        if not os.path.exists(path):
            sys.exit(f"missing: {path} (build KeyvaneAgent and bench_TouchFile)")

    work = tempfile.mkdtemp(prefix="keyvane-sway-bench.")
    os.chmod(work, 0o755)  # sway, as its own user, reaches the output folder
    runtime = os.path.join(work, "sway")
    os.makedirs(runtime)
    out = os.path.join(work, "out")
    os.makedirs(out)
    os.chmod(out, 0o777)  # sway's exec binding runs as sway's user
    target = os.path.join(out, "written")
    ipc = os.path.join(runtime, "ipc.sock")
    with open(os.path.join(runtime, "config"), "w") as config:
        config.write("output * mode 1024x768\n")
    prefix = []
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        for path in (runtime, os.path.join(runtime, "config")):
            os.chown(path, nobody.pw_uid, nobody.pw_gid)
        prefix = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups", "--"]
    sway_env = {"PATH": "/usr/bin:/bin", "HOME": runtime, "XDG_RUNTIME_DIR": runtime, "SWAYSOCK": ipc,
                "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
    processes = []
    try:
        sway = subprocess.Popen(prefix + ["sway", "-c", os.path.join(runtime, "config")], env=sway_env, cwd=runtime,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        processes.append(sway)
        deadline = time.monotonic() + 20
        while True:
            try:
                with connect(ipc) as sock:
                    send(sock, GET_VERSION)
                    version = receive(sock)[1]["human_readable"]
                    break
            except (OSError, ConnectionError):
                if time.monotonic() > deadline:
                    sys.exit("sway did not start")
                time.sleep(0.05)
        display = os.path.join(runtime, [n for n in os.listdir(runtime) if n.startswith("wayland-")
                                         and not n.endswith(".lock")][0])
        client_env = {"PATH": "/usr/bin:/bin", "WAYLAND_DISPLAY": display, "XDG_RUNTIME_DIR": runtime}
        # A keyboard for the seat, as a session has one.
        processes.append(subprocess.Popen(["wtype", "-s", "3600000"], env=client_env))
        clock = BindingClock(ipc)

        def press():
            subprocess.run(["wtype", "-M", "ctrl", "-s", "30", "-P", "F5", "-s", "100", "-p", "F5", "-s", "30",
                            "-m", "ctrl"], env=client_env, check=True)

        def cpu_seconds(pid):
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

        def measure(name):
            from_event, from_start, lost = [], [], 0
            for index in range(warmup + presses):
                if os.path.exists(target):
                    os.unlink(target)
                time.sleep(gap)
                seen = len(clock.times)
                start = time.monotonic()
                presser = subprocess.Popen(["wtype", "-M", "ctrl", "-s", "30", "-P", "F5", "-s", "100", "-p", "F5",
                                            "-s", "30", "-m", "ctrl"], env=client_env)
                written = None
                deadline = start + 5
                while time.monotonic() < deadline:
                    if os.path.exists(target):
                        written = time.monotonic()
                        break
                    time.sleep(0.0001)
                presser.wait()
                if written is None or len(clock.times) <= seen:
                    lost += 1
                    continue
                if index >= warmup:
                    from_event.append((written - clock.times[seen]) * 1e6)
                    from_start.append((written - start) * 1e6)
            line = (f"{name} n={len(from_event)} lost={lost} "
                    f"event_to_file_median_us={statistics.median(from_event):.0f} "
                    f"p90_us={statistics.quantiles(from_event, n=10)[-1]:.0f} "
                    f"press_to_file_median_us={statistics.median(from_start):.0f}")
            print(line, flush=True)

        def until_ready():
            for _ in range(40):
                if os.path.exists(target):
                    os.unlink(target)
                press()
                for _ in range(100):
                    if os.path.exists(target):
                        return
                    time.sleep(0.01)
            sys.exit("the contender never answered")

        print(f"sway {version}, headless; {presses} presses per contender after {warmup}", flush=True)
        floor_client = subprocess.Popen([sys.executable, os.path.abspath(__file__), "floor", ipc, target],
                                        stdout=subprocess.PIPE, text=True)
        processes.append(floor_client)
        floor_client.stdout.readline()
        until_ready()
        measure("floor")
        floor_client.terminate()
        floor_client.wait()
        command(ipc, "unbindsym --no-repeat Control+F5")

        command(ipc, f"bindsym --no-repeat Control+F5 exec touch {target}")
        until_ready()
        measure("sway-exec-touch")
        command(ipc, "unbindsym --no-repeat Control+F5")

        home = os.path.join(work, "home")
        items = os.path.join(home, ".local/share/contextual-menu-items")
        os.makedirs(items)
        shutil.copytree(plugin, os.path.join(items, "TouchFile.plugin"))
        preferences = os.path.join(home, ".config/preferences")
        os.makedirs(preferences)
        with open(os.path.join(preferences, "org.keyvane.Keyvane.plist"), "w") as plist:
            plist.write("""<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>VERSION</key><integer>2</integer><key>CM_SHORTCUTS</key><array>
<dict><key>PLUGIN</key><string>TouchFile.plugin</string><key>SUBMENU</key><string>/</string>
<key>NAME</key><string>Touch</string><key>PREFERS_TEXT_CONTEXT</key><false/><key>KEYCHAR</key>
<string>F5</string><key>MODIFIERS</key><integer>4096</integer><key>KEYCODE</key><integer>96</integer></dict>
</array></dict></plist>
""")
        agent_runtime = os.path.join(work, "run")
        os.makedirs(agent_runtime, mode=0o700)
        agent_env = dict(os.environ)
        agent_env.pop("DISPLAY", None)
        agent_env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                          "XDG_DATA_HOME": os.path.join(home, ".local/share"), "XDG_RUNTIME_DIR": agent_runtime,
                          "XDG_DATA_DIRS": os.path.join(work, "local-share") + ":/usr/share",
                          "WAYLAND_DISPLAY": display, "SWAYSOCK": ipc, "XDG_SESSION_TYPE": "wayland",
                          "GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "1", "KEYVANE_BENCH_TOUCH_FILE": target})
        with open(os.path.join(work, "agent.log"), "w") as log:
            processes.append(subprocess.Popen([agent], env=agent_env, stdout=log, stderr=log))
        until_ready()
        agent_pid = processes[-1].pid
        before = cpu_seconds(agent_pid)
        measure("keyvane")
        print(f"keyvane cpu_ms_per_press={(cpu_seconds(agent_pid) - before) * 1000 / (presses + warmup):.2f}",
              flush=True)
        # The same presses of a key nobody binds: what the agent spends on a key that is not its own.
        before = cpu_seconds(agent_pid)
        for _ in range(presses + warmup):
            time.sleep(gap)
            subprocess.run(["wtype", "-M", "ctrl", "-s", "30", "-P", "F9", "-s", "100", "-p", "F9", "-s", "30",
                            "-m", "ctrl"], env=client_env, check=True)
        print(f"keyvane cpu_ms_per_unbound_press={(cpu_seconds(agent_pid) - before) * 1000 / (presses + warmup):.2f}",
              flush=True)
    finally:
        for process in reversed(processes):
            try:
                if process is processes[0]:
                    os.killpg(process.pid, 15)
                else:
                    process.terminate()
                process.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
