#!/usr/bin/python3
"""harlomyx-watch end to end where a run must not end in a wrong power request or lose its OnDone,
against python3-dbusmock's logind and systemd on a private bus (never the system bus):

- a client's unit that takes long to stop: SIGTERM or --cancel meanwhile ends the run with nothing
  asked of logind, and both exit with 0;
- canceled.met as a FIFO or a link to /dev/zero: the look answers at once with bounded memory, and
  OnDone still runs;
- one --task name that two downloads share: both are waited for;
- a .part whose name holds a newline and an escape: its log line is one line, without the escape.
- a watched download paused or stopped at the start: nothing to ask, the run starts, its log names
  it, and the action comes only once every watched download is gone;
- another user holding silent connections to the cancel socket open: SIGTERM is answered at once,
  the ticks go on and root's --cancel is taken all the same.

    watch_faults_e2e.py HARLOMYX_WATCH

Exit 77 when a tool is missing.
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from watch_harness import (BINARY, PYTHON, TIMEOUT, FakeLogind, Watcher, cancelled, check, downloads, failures, verdict,
                           watcher_environment)

# What logind is asked for an action.
POWER_CALLS = ('Can', 'PowerOff', 'Reboot', 'Suspend', 'Hibernate')


def part_met(name=b'', hash_bytes=bytes(range(16)), status=None):
    """A .part.met with the download's hash and, when given, its name and its status (aMule writes 1
    for a download paused or stopped)."""
    tags = [] if not name else [b'\x82\x01' + struct.pack('<H', len(name)) + name]
    if status is not None:
        tags.append(b'\x83\x14' + struct.pack('<I', status))
    return (b'\xE0' + bytes(4) + hash_bytes + struct.pack('<H', 0) + struct.pack('<I', len(tags)) + b''.join(tags))


def write(path, data):
    with open(path, 'wb') as out:
        out.write(data)


def power_calls(logind, before):
    return [call for call in logind.calls()[before:] if call.startswith(POWER_CALLS)]


def until(condition):
    """Whether condition() comes true within TIMEOUT."""
    deadline = time.monotonic() + TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)  # another process's log file: nothing to wake on
    return True


def peak_memory_kib(pid):
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    return None


def slow_client_stop(work, logind, base, config):
    """The client's unit answers StopUnit with a job that does not end: the run waits on its loop."""
    logind.send('org.freedesktop.systemd1', '/org/freedesktop/systemd1', 'org.freedesktop.DBus.Mock.AddMethod',
                'string:org.freedesktop.systemd1.Manager', 'string:StopUnit', 'string:ss', 'string:o',
                'string:ret = "/org/freedesktop/systemd1/job/slow"')
    for how in ('SIGTERM', '--cancel'):
        before = len(logind.calls())
        stops = len(logind.units_stopped())
        temp = downloads(os.path.join(work, 'slow-' + how), '001.part', 'x\x1b[31m\ny.part')
        watcher = Watcher(['--config', config, '--dir', temp, '--stop-client', 'amule-daemon.service'], base)
        check(watcher.wait_for(r'watching 2 download'), how + ': the run starts')
        os.remove(os.path.join(temp, '001.part'))
        os.remove(os.path.join(temp, 'x\x1b[31m\ny.part'))
        check(watcher.wait_for(r'^\S+ \S+ gone: x\[31my\.part$'),
              how + ': the odd name is logged on one line without its escape')
        check(watcher.wait_for(r'stopping amule-daemon\.service'), how + ": the client's unit is being stopped")
        check(until(lambda: len(logind.units_stopped()) == stops + 1), how + ': StopUnit was asked')
        if how == 'SIGTERM':
            watcher.process.send_signal(signal.SIGTERM)
        else:
            cancelled(base, '--cancel is taken while the unit stops')
        status = watcher.finish()
        check(status == 0, how + ' during the stop ends the run with 0, not %r' % status)
        check(not any('did not stop' in line or 'asked logind' in line for line in watcher.lines),
              how + ': no power request follows: %s' % watcher.output())
        check(power_calls(logind, before) == [], how + ': logind is asked nothing: %r' % power_calls(logind, before))
        check('\x1b' not in watcher.output(), how + ': no escape reaches the log')
        if failures:
            print(watcher.output(), file=sys.stderr)


def odd_canceled_met(work, logind, base, config):
    """canceled.met that is no regular file: read as none, at once and without filling the memory."""
    for kind in ('fifo', '/dev/zero'):
        before = len(logind.calls())
        home = os.path.join(work, 'odd-' + kind.strip('/').replace('/', '-'))
        temp = downloads(os.path.join(home, 'Temp'), '007.part', '008.part')
        write(os.path.join(temp, '007.part.met'), part_met())  # a hash to look for in canceled.met
        canceled = os.path.join(home, 'canceled.met')  # beside Temp, where aMule keeps it
        if kind == 'fifo':
            os.mkfifo(canceled)  # opened for reading, it answers nothing
        else:
            os.symlink(kind, canceled)
        seen = os.path.join(home, 'on-done.txt')
        watcher = Watcher(['--config', config, '--dir', temp, '--dry-run', '--on-done', PYTHON, '-c',
                           'import os, sys; open(sys.argv[1], "w").write(os.environ["HARLOMYX_DOWNLOADS"]); print("ran")',
                           seen], base)
        check(watcher.wait_for(r'watching 2 download'), kind + ': the run starts')
        os.remove(os.path.join(temp, '007.part'))
        os.remove(os.path.join(temp, '007.part.met'))
        check(watcher.wait_for(r'gone: 007\.part'), kind + ': the look answers once a download with a hash is gone')
        peak = peak_memory_kib(watcher.process.pid)
        check(peak is not None and peak < 200 * 1024, kind + ': the memory stays small: %r KiB' % peak)
        os.remove(os.path.join(temp, '008.part'))
        check(watcher.wait_for(r'on-done: ran'), kind + ': OnDone runs')
        status = watcher.finish()
        check(status == 0, kind + ': the dry run ends with 0, not %r' % status)
        check(logind.calls()[before:] == [], kind + ': a dry run asks logind nothing')
        if os.path.exists(seen):
            with open(seen) as ran:
                told = sorted(ran.read().split('\n'))  # in the folder's order
                check(told == ['007.part', '008.part'], kind + ': OnDone is told both downloads: %r' % told)
        if failures:
            print(watcher.output(), file=sys.stderr)


def one_name_two_downloads(work, logind, base, config):
    """--task names a download that two .part files belong to: the run waits for both."""
    temp = downloads(os.path.join(work, 'same-name'), '001.part', '002.part', '003.part')
    write(os.path.join(temp, '001.part.met'), part_met(b'Movie.avi', bytes(range(16))))
    write(os.path.join(temp, '002.part.met'), part_met(b'Song.mp3', bytes(range(1, 17))))
    write(os.path.join(temp, '003.part.met'), part_met(b'Movie.avi', bytes(range(2, 18))))
    watcher = Watcher(['--config', config, '--dir', temp, '--dry-run', '--task', 'Movie.avi'], base)
    check(watcher.wait_for(r'watching 2 download'), 'one name, two downloads: both are watched')
    os.remove(os.path.join(temp, '001.part'))
    check(watcher.wait_for(r'gone: Movie\.avi'), 'the first copy is seen gone')
    os.remove(os.path.join(temp, '003.part'))
    status = watcher.finish()
    check(status == 0, 'the run ends with 0, not %r' % status)
    finished = [i for i, line in enumerate(watcher.lines) if 'gone: Movie.avi' in line]
    done = [i for i, line in enumerate(watcher.lines) if 'all downloads done' in line]
    check(len(finished) == 2 and done and done[0] > finished[1],
          'sharing starts only once both are gone: %s' % watcher.output())
    if failures:
        print(watcher.output(), file=sys.stderr)


def paused_download(work, logind, base, config):
    """One of the two watched downloads is paused: the run starts all the same, says so, and waits for both."""
    before = len(logind.calls())
    temp = downloads(os.path.join(work, 'paused'), '001.part', '002.part')
    write(os.path.join(temp, '001.part.met'), part_met(b'Movie.avi', bytes(range(16)), 0))
    write(os.path.join(temp, '002.part.met'), part_met(b'Song.mp3', bytes(range(1, 17)), 1))
    watcher = Watcher(['--config', config, '--dir', temp, '--dry-run'], base)
    check(watcher.wait_for(r'watching 2 download'), 'paused: the run starts watching both downloads')
    check(watcher.wait_for(r'paused or stopped, waiting for them to finish all the same: Song\.mp3$'),
          'paused: the log names the paused download')
    check(not any('Movie.avi' in line for line in watcher.lines), 'paused: the other download is not named')
    os.remove(os.path.join(temp, '001.part'))
    check(watcher.wait_for(r'gone: Movie\.avi'), 'paused: the downloading one is seen gone')
    # The paused one is still there: a few more ticks decide nothing.
    check(watcher.wait_for(r'all downloads done', timeout=3) is None, 'paused: no completion while it is there')
    os.remove(os.path.join(temp, '002.part'))
    check(watcher.wait_for(r'gone: Song\.mp3'), 'paused: the paused one is seen gone')
    check(watcher.wait_for(r'dry run: CanPowerOff\(\) then PowerOff\(false\)'), 'paused: the action comes once both are gone')
    status = watcher.finish()
    check(status == 0, 'paused: the run ends with 0, not %r' % status)
    check(logind.calls()[before:] == [], 'paused: a dry run asks logind nothing')
    if failures:
        print(watcher.output(), file=sys.stderr)


# Keeps `count` connections to the socket open without a word; each one the watcher closes is made
# again. Prints "open" once it has tried the first `count` (a watcher that does not accept them has
# fewer open: they are tried again as it closes some).
FLOOD = r"""
import select, socket, sys, time
path, count = sys.argv[1], int(sys.argv[2])
def connect():
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(1)
    try:
        s.connect(path)
        return s
    except OSError:
        s.close()
        return None
held = [s for s in (connect() for _ in range(count)) if s]
print('open', flush=True)
while True:
    for s in select.select(held, [], [], 0.1)[0]:
        try:
            s.recv(64)
        except OSError:
            pass
        held.remove(s)
        s.close()
    time.sleep(0.05)  # a flood, not a busy loop
    held += [s for s in (connect() for _ in range(count - len(held))) if s]
"""


def silent_flood(work, logind, base, config):
    """User 65534 holds a dozen silent connections open: they hold nothing up."""
    if os.getuid() != 0:
        print('note: not root: the flood from another user is not tried', file=sys.stderr)
        return
    # The work folder stands for /run: the other user reaches the socket, as every user does.
    os.chmod(work, 0o755)
    os.chmod(base['XDG_RUNTIME_DIR'], 0o755)
    socket_path = os.path.join(base['XDG_RUNTIME_DIR'], 'harlomyx-watch', 'control')
    for how in ('--cancel', 'SIGTERM'):
        before = len(logind.calls())
        temp = downloads(os.path.join(work, 'flood-' + how), '001.part', '002.part')
        watcher = Watcher(['--config', config, '--dir', temp], base)
        check(watcher.wait_for(r'watching 2 download'), how + ': the run starts')
        flood = subprocess.Popen([PYTHON, '-c', FLOOD, socket_path, '12'], stdout=subprocess.PIPE, text=True,
                                 user=65534, group=65534, extra_groups=[])
        try:
            check(flood.stdout.readline().strip() == 'open', how + ': the flood holds its connections open')
            check(watcher.wait_for(r'refused a cancel from user 65534'), how + ': the other user is refused')
            # The ticks go on: a download gone is seen within a few of them.
            os.remove(os.path.join(temp, '001.part'))
            check(watcher.wait_for(r'gone: 001\.part', timeout=10), how + ': the ticks go on under the flood')
            if how == '--cancel':
                cancelled(base, "root's --cancel is taken under the flood")
                ended = watcher.wait_for(r'cancelled by user 0; nothing will be done')
                check(ended, '--cancel: the cancel is logged')
            else:
                watcher.process.send_signal(signal.SIGTERM)
                # Generous: the answer is due at the next turn of the loop.
                check(watcher.wait_for(r'stopped by a signal; nothing will be done', timeout=5),
                      'SIGTERM: answered at once under the flood')
        finally:
            flood.kill()
            flood.wait()
        status = watcher.finish()
        check(status == 0, how + ': the run ends with 0, not %r' % status)
        check(power_calls(logind, before) == [], how + ': logind is asked nothing: %r' % power_calls(logind, before))
        refusals = [line for line in watcher.lines if 'refused a cancel' in line]
        check(len(refusals) == 1, how + ': one line for the refusals, not one for each: %d' % len(refusals))
        if failures:
            print(watcher.output(), file=sys.stderr)


def main():
    work = tempfile.mkdtemp(prefix='hx-watch-faults-')
    logind = FakeLogind(work)
    base = watcher_environment(work, logind)
    config = os.path.join(work, 'watch.conf')
    write(config, b'[watch]\nShare = 0\nWarning = 1\nAction = poweroff\n')
    try:
        one_name_two_downloads(work, logind, base, config)
        paused_download(work, logind, base, config)
        silent_flood(work, logind, base, config)
        odd_canceled_met(work, logind, base, config)
        slow_client_stop(work, logind, base, config)  # last: it leaves systemd's StopUnit slow
    finally:
        logind.stop()
        shutil.rmtree(work, ignore_errors=True)
    return verdict()


sys.exit(main())
