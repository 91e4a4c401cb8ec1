"""What the end-to-end runs of harlomyx-watch share: python3-dbusmock's logind and systemd on a
private bus (never the system bus), the watcher with its output read line by line, and the
failures gathered for one verdict. Importing it skips the run (exit 77) when a tool is missing.
The watcher's path is the script's first argument."""
import os
import re
import select
import shutil
import subprocess
import sys
import time

BINARY = os.path.realpath(sys.argv[1])
PYTHON = '/usr/bin/python3'
TIMEOUT = 30  # seconds for any one thing to happen


def skip(why):
    print('SKIP:', why)
    sys.exit(77)


for tool in ('dbus-daemon', 'dbus-send'):
    if shutil.which(tool) is None:
        skip(tool + ' is not installed')
if subprocess.run([PYTHON, '-c', 'import dbusmock'], capture_output=True).returncode != 0:
    skip('python3-dbusmock is not installed')
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL:', what, file=sys.stderr)


class FakeLogind:
    """A private bus with dbusmock's logind and systemd templates; every call is written to a log."""

    def __init__(self, folder):
        self.log = os.path.join(folder, 'logind.log')
        self.bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--nopidfile', '--print-address=1',
                                     '--address=unix:path=' + os.path.join(folder, 'system-bus')],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()  # written once the bus accepts clients
        self.mock = subprocess.Popen([PYTHON, '-m', 'dbusmock', '--system', '--template', 'logind', '-l', self.log],
                                     env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.systemd_log = os.path.join(folder, 'systemd.log')
        self.systemd = subprocess.Popen([PYTHON, '-m', 'dbusmock', '--system', '--template', 'systemd', '-l',
                                         self.systemd_log], env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + TIMEOUT
        for name, process in (('org.freedesktop.login1', self.mock), ('org.freedesktop.systemd1', self.systemd)):
            while 'boolean true' not in self.send('org.freedesktop.DBus', '/org/freedesktop/DBus',
                                                  'org.freedesktop.DBus.NameHasOwner', 'string:' + name):
                if time.monotonic() > deadline or process.poll() is not None:
                    raise RuntimeError(name + ' did not come up')
                time.sleep(0.05)  # waiting for another process to claim its name; nothing to wake on
        self.send('org.freedesktop.systemd1', '/org/freedesktop/systemd1', 'org.freedesktop.DBus.Mock.AddMockUnit',
                  'string:amule-daemon.service')

    def send(self, dest, path, method, *args):
        return subprocess.run(['dbus-send', '--bus=' + self.address, '--print-reply', '--dest=' + dest, path, method, *args],
                              capture_output=True, text=True).stdout

    def inhibitors(self):
        return self.send('org.freedesktop.login1', '/org/freedesktop/login1',
                         'org.freedesktop.login1.Manager.ListInhibitors')

    def calls(self):
        """What the watcher asked; the test's own ListInhibitors left out."""
        with open(self.log) as log:
            calls = [line.split(' ', 1)[1].strip() for line in log if ' ' in line]
        return [call for call in calls if call != 'ListInhibitors']

    def units_stopped(self):
        with open(self.systemd_log) as log:
            return [line.split(' ', 1)[1].strip() for line in log if ' StopUnit ' in line]

    def stop(self):
        for process in (self.systemd, self.mock, self.bus):
            process.terminate()
            process.wait()


class Watcher:
    """harlomyx-watch with its output read line by line."""

    def __init__(self, args, env):
        self.process = subprocess.Popen([BINARY, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = []
        self.buffer = b''

    def wait_for(self, pattern, timeout=TIMEOUT):
        """The first line (seen or to come) matching pattern, or None after timeout or at the end."""
        deadline = time.monotonic() + timeout
        seen = 0
        while True:
            for line in self.lines[seen:]:
                if re.search(pattern, line):
                    return line
            seen = len(self.lines)
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                return None
            self.buffer += chunk
            *complete, self.buffer = self.buffer.split(b'\n')
            self.lines += [line.decode('utf-8', 'replace') for line in complete]

    def finish(self):
        self.wait_for(r'\Z.')  # reads to the end
        try:
            return self.process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return None

    def output(self):
        return '\n'.join(self.lines)


def downloads(folder, *names):
    os.makedirs(folder, exist_ok=True)
    for name in names:
        open(os.path.join(folder, name), 'wb').close()
    return folder


def cancelled(env, what):
    """Runs --cancel and checks that it was taken; a --cancel that hangs fails the check."""
    try:
        cancel = subprocess.run([BINARY, '--cancel'], env=env, capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired as late:
        cancel = late
    check(getattr(cancel, 'returncode', None) == 0 and 'cancelled' in (cancel.stdout or ''), '%s: %r' % (what, cancel))


def notices(sock):
    messages = []
    while select.select([sock], [], [], 0)[0]:
        messages.append(sock.recv(4096).decode())
    return messages


def watcher_environment(work, logind):
    """The watcher's environment: the private bus, a runtime folder under `work`, English, no
    terminals to warn and no systemd around it."""
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=logind.address, XDG_RUNTIME_DIR=os.path.join(work, 'run'),
               LC_ALL='C.UTF-8', HARLOMYX_WATCH_TERMINALS='')
    env.pop('RUNTIME_DIRECTORY', None)
    env.pop('NOTIFY_SOCKET', None)
    os.makedirs(env['XDG_RUNTIME_DIR'])
    return env


def verdict():
    """The script's exit status from the failures gathered."""
    if failures:
        print('%d failure(s)' % len(failures), file=sys.stderr)
        return 1
    print('all passed')
    return 0
