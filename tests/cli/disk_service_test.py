#!/usr/bin/env python3
"""pictorix-cli reading a disk it may not open, through a stand-in disk service.

Usage: disk_service_test.py PICTORIX_CLI FAT32_IMAGE

Runs as root: attaches the FAT image read-only to a loop device only root
may open, starts a private D-Bus bus with a stand-in for udisks2's
Block.OpenDevice on it, and runs pictorix-cli as the unprivileged user
"nobody" with that bus as its system bus. Checks that the program asks for
a read-only descriptor and finds the card's files through it; that a
refusal, --no-prompt and a missing service each give a clear message and
leave no scan logs. Exits 77 (skipped) when not root or without the tools.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SYSTEM_PYTHON = "/usr/bin/python3"
NOBODY = 65534

STAND_IN = r'''
import os, sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

device, answer, log = sys.argv[1:4]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()

class NotAuthorized(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.UDisks2.Error.NotAuthorized"

class Block(dbus.service.Object):
    @dbus.service.method("org.freedesktop.UDisks2.Block", in_signature="sa{sv}", out_signature="h")
    def OpenDevice(self, mode, options):
        with open(log, "a") as out:
            out.write("OpenDevice %s\n" % mode)
        if answer == "refuse":
            raise NotAuthorized("Not authorized to perform operation")
        if mode != "r":
            raise dbus.DBusException("only read-only opens are expected")
        fd = os.open(device, os.O_RDONLY)
        try:
            return dbus.types.UnixFd(fd)
        finally:
            os.close(fd)

Block(bus, "/org/freedesktop/UDisks2/block_devices/" + os.path.basename(device))
name = dbus.service.BusName("org.freedesktop.UDisks2", bus)
print("ready", flush=True)
GLib.MainLoop().run()
'''

BUS_CONFIG = '''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
'''

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


class Scratch:
    """A folder "nobody" can use, and the loop device, bus and stand-in."""

    def __init__(self, image):
        self.folder = tempfile.mkdtemp(prefix="pictorix-disk-service-")
        os.chmod(self.folder, 0o755)
        self.processes = []
        self.loop = subprocess.run(["losetup", "--find", "--show", "--read-only", image],
                                   capture_output=True, text=True).stdout.strip()
        if self.loop:
            os.chmod(self.loop, 0o600)  # only root may open it

    def close(self):
        for process in self.processes:
            process.terminate()
            process.wait(timeout=10)
        if self.loop:
            subprocess.run(["losetup", "-d", self.loop])
        shutil.rmtree(self.folder, ignore_errors=True)

    def start_bus(self):
        socket = os.path.join(self.folder, "bus")
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG.format(socket=socket))
        daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config,
                                   "--print-address=1"], stdout=subprocess.PIPE, text=True)
        self.processes.append(daemon)
        address = daemon.stdout.readline().strip()
        os.chmod(socket, 0o777)
        return address

    def start_stand_in(self, address, answer, log):
        stand_in = subprocess.Popen([SYSTEM_PYTHON, "-c", STAND_IN, self.loop, answer, log],
                                    env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address),
                                    stdout=subprocess.PIPE, text=True)
        self.processes.append(stand_in)
        return stand_in.stdout.readline().strip() == "ready"

    def user_folder(self, name):
        folder = os.path.join(self.folder, name)
        os.makedirs(folder)
        os.chown(folder, NOBODY, NOBODY)
        return folder

    def run_as_nobody(self, cli, address, home, *arguments):
        environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
                           DBUS_SYSTEM_BUS_ADDRESS=address)
        started = time.monotonic()
        result = subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", cli,
                                 *arguments], env=environment, capture_output=True, text=True, timeout=300)
        return result, time.monotonic() - started


def scan_logs(home):
    folder = os.path.join(home, "data/VeltroPictorix/ScanLog")
    return os.listdir(folder) if os.path.isdir(folder) else []


def main():
    cli, image = sys.argv[1:3]
    if os.geteuid() != 0:
        print("skipped: needs root (a loop device only root may open, and a run as nobody)")
        return 77
    for tool in ("dbus-daemon", "setpriv", "losetup"):
        if not shutil.which(tool):
            print(f"skipped: {tool} missing")
            return 77
    if subprocess.run([SYSTEM_PYTHON, "-c", "import dbus, gi"]).returncode != 0:
        print("skipped: python3-dbus and python3-gi missing")
        return 77
    # The sanitized build's program must be reachable for "nobody".
    scratch = Scratch(image)
    try:
        if not scratch.loop:
            print("skipped: cannot attach a loop device")
            return 77
        program = os.path.join(scratch.folder, "pictorix-cli")
        shutil.copy(cli, program)
        os.chmod(program, 0o755)
        address = scratch.start_bus()
        log = os.path.join(scratch.folder, "calls.log")

        # Granted: the card's files are found through the handed-over descriptor.
        check(scratch.start_stand_in(address, "grant", log), "the stand-in disk service did not start")
        home = scratch.user_folder("granted")
        result, _ = scratch.run_as_nobody(program, address, home, "scan", "-q", "--quick", scratch.loop)
        check(result.returncode == 0 and "Deep Picture.jpg" in result.stdout,
              f"scan through the disk service: {result.returncode} {result.stdout[-400:]} {result.stderr[-400:]}")
        calls = open(log).read().split("\n") if os.path.exists(log) else []
        check(calls[:1] == ["OpenDevice r"], f"the service was asked {calls}, not once for mode r")

        # --no-prompt: the service is not asked.
        home = scratch.user_folder("no-prompt")
        result, _ = scratch.run_as_nobody(program, address, home, "scan", "-q", "--quick", "--no-prompt", scratch.loop)
        check(result.returncode != 0 and "not asked" in result.stderr and "disk group" in result.stderr,
              f"--no-prompt: {result.returncode} {result.stderr}")
        check(open(log).read().count("OpenDevice") == 1, "--no-prompt still asked the disk service")
        check(not scan_logs(home), "--no-prompt left scan logs")

        # Refused: a clear message and no scan logs.
        scratch.processes.pop().terminate()
        check(scratch.start_stand_in(address, "refuse", log), "the refusing stand-in did not start")
        home = scratch.user_folder("refused")
        result, _ = scratch.run_as_nobody(program, address, home, "scan", "-q", "--quick", scratch.loop)
        check(result.returncode != 0 and "refused" in result.stderr and "disk group" in result.stderr,
              f"refusal: {result.returncode} {result.stderr}")
        check(not scan_logs(home), f"a refused scan left scan logs: {scan_logs(home)}")

        # No service on the bus: said at once, no hang.
        scratch.processes.pop().terminate()
        home = scratch.user_folder("no-service")
        result, seconds = scratch.run_as_nobody(program, address, home, "scan", "-q", "--quick", scratch.loop)
        check(result.returncode != 0 and "no disk service" in result.stderr, f"no service: {result.stderr}")
        check(seconds < 60, f"no service took {seconds:.0f} s")
    finally:
        scratch.close()
    for failure in failures:
        print("FAIL:", failure)
    print("disk service: %d problem(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
