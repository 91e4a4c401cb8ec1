#!/usr/bin/python3
"""harlomyx-watch end to end, against python3-dbusmock's logind on a private bus (never the system
bus): a run that ends in StopUnit of the client's unit, then CanPowerOff and PowerOff(false), with
the inhibitor held while watching and gone afterwards, its READY=1 and STATUS= on a notify socket
and its warning on a pseudo-terminal; a run over two --dir folders; a run cancelled with --cancel during the warning; one
cancelled while its --on-done command runs; a dry run with --on-done; a bad configuration. Exit 77
when a tool is missing.

    watch_e2e.py HARLOMYX_WATCH          the downloads are files made and removed here
    watch_e2e.py HARLOMYX_WATCH amule    a real amuled on loopback makes two downloads in the
                                         first run: one is cancelled with amulecmd, the other's
                                         .part removed as completion does
"""
import hashlib
import os
import pty
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from watch_harness import (BINARY, PYTHON, TIMEOUT, FakeLogind, Watcher, cancelled, check, downloads, failures, notices,
                           skip, verdict, watcher_environment)

MODE = sys.argv[2] if len(sys.argv) > 2 else 'files'
if MODE == 'amule':
    for tool in ('amuled', 'amulecmd'):
        if shutil.which(tool) is None:
            skip(tool + ' is not installed')


class Amuled:
    """amuled on loopback with a home of its own, its External Connections on a free port."""

    HASHES = ('0123456789ABCDEF0123456789ABCDEF', 'FEDCBA9876543210FEDCBA9876543210')

    def __init__(self, home):
        self.home = home
        self.temp = os.path.join(home, '.aMule', 'Temp')
        with socket.socket() as probe:
            probe.bind(('127.0.0.1', 0))
            self.port = probe.getsockname()[1]
        os.makedirs(os.path.join(home, '.aMule'))
        with open(os.path.join(home, '.aMule', 'amule.conf'), 'w') as conf:
            conf.write('[eMule]\nPort=%d\nUDPPort=%d\nAutoconnect=0\nConnectToED2K=0\nConnectToKad=0\nTempDir=%s\n'
                       'IncomingDir=%s/.aMule/Incoming\n[ExternalConnect]\nAcceptExternalConnections=1\n'
                       'ECAddress=127.0.0.1\nECPort=%d\nECPassword=%s\nUPnPECEnabled=0\n[WebServer]\nEnabled=0\n'
                       % ((self.port + 1) % 65536, (self.port + 2) % 65536, self.temp, home, self.port,
                          hashlib.md5(b'hx-e2e').hexdigest()))
        self.process = subprocess.Popen(['amuled', '-c', os.path.join(home, '.aMule')], env=dict(os.environ, HOME=home),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def command(self, text):
        return subprocess.run(['amulecmd', '-h', '127.0.0.1', '-p', str(self.port), '-P', 'hx-e2e', '-c', text],
                              env=dict(os.environ, HOME=self.home), capture_output=True, timeout=TIMEOUT).returncode == 0

    def until(self, done, act):
        """Acts until done() holds: amuled takes its commands only once it is fully up, and amulecmd
        may miss it while it saves its files. Each try waits for amulecmd's answer."""
        deadline = time.monotonic() + TIMEOUT
        while not done():
            if time.monotonic() > deadline:
                return False
            act()
            time.sleep(0.2)  # amuled writes its files after answering; nothing to wake on
        return True

    def add_two(self):
        def add():
            self.command('add ed2k://|file|hx-e2e-1.bin|10485760|%s|/' % self.HASHES[0])
            self.command('add ed2k://|file|hx-e2e-2.bin|20971520|%s|/' % self.HASHES[1])
        def described():
            # Each .part beside a .part.met that names one of the two (amuled writes them one after
            # the other, and numbers the downloads in whatever order it takes them).
            names = set()
            for number in ('001', '002'):
                try:
                    with open(os.path.join(self.temp, number + '.part.met'), 'rb') as met:
                        content = met.read()
                except OSError:
                    return False
                if not os.path.exists(os.path.join(self.temp, number + '.part')):
                    return False
                names |= {name for name in (b'hx-e2e-1.bin', b'hx-e2e-2.bin') if name in content}
            return len(names) == 2
        return self.until(described, add)

    def stop(self):
        self.command('shutdown')
        try:
            self.process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def reachable_by_others(path):
    """Whether another user can run the program: every folder above it searchable by all."""
    folder = os.path.dirname(os.path.abspath(path))
    while True:
        if not os.stat(folder).st_mode & 0o001:
            return False
        parent = os.path.dirname(folder)
        if parent == folder:
            return os.stat(path).st_mode & 0o001 != 0
        folder = parent


def main():
    work = tempfile.mkdtemp(prefix='hx-watch-e2e-')
    logind = FakeLogind(work)
    base = watcher_environment(work, logind)
    amuled = None
    try:
        # ---- a whole run: watched, shared 0 minutes, warned, powered off ----
        notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        notify.bind(os.path.join(work, 'notify'))
        master, slave = pty.openpty()
        config = os.path.join(work, 'watch.conf')
        with open(config, 'w') as conf:
            conf.write('[watch]\nShare = 0\nWarning = 1\nAction = poweroff\n')
        if MODE == 'amule':
            amuled = Amuled(os.path.join(work, 'amule-home'))
            check(amuled.add_two(), 'amuled makes two downloads')
            temp = amuled.temp
            # TempDir from its amule.conf; the downloads named as their .part.met names them.
            where = ['--amule-home', amuled.home, '--task', 'hx-e2e-1.bin', 'hx-e2e-2.bin']
        else:
            temp = downloads(os.path.join(work, 'Temp'), '001.part', '002.part')
            where = ['--dir', temp]
        watcher = Watcher(['--config', config, *where, '--stop-client', 'amule-daemon.service'],
                          dict(base, NOTIFY_SOCKET=os.path.join(work, 'notify'), HARLOMYX_WATCH_TERMINALS=os.ttyname(slave)))
        check(watcher.wait_for(r'watching 2 download'), 'the run starts watching two downloads')
        check(watcher.wait_for(r'finish time not known yet'), 'the estimate is logged at the start: one reading is no rate')
        check(select.select([notify], [], [], TIMEOUT)[0], 'systemd is told something')
        ready = notices(notify)
        check(any(m.startswith('READY=1') and 'STATUS=watching 2' in m for m in ready), 'READY=1 with a status: %r' % ready)
        check('Harlomyx' in logind.inhibitors() and 'sleep:idle' in logind.inhibitors(), 'the inhibitor is held while watching')
        if amuled:
            def parts():
                return sorted(name for name in os.listdir(temp) if name.endswith('.part'))
            check(amuled.until(lambda: len(parts()) == 1, lambda: amuled.command('cancel ' + amuled.HASHES[0])),
                  'amuled cancels the first download')
            check(watcher.wait_for(r'cancelled: hx-e2e-1\.bin'), 'one line for the cancelled download, by its name')
            # Completion: aMule moves the finished file into Incoming, whole, and removes its .part files.
            incoming = os.path.join(amuled.home, '.aMule', 'Incoming')
            os.makedirs(incoming, exist_ok=True)
            with open(os.path.join(incoming, 'hx-e2e-2.bin'), 'wb') as whole:
                whole.truncate(20971520)
            for name in parts():
                os.remove(os.path.join(temp, name))
                os.remove(os.path.join(temp, name + '.met'))
            check(watcher.wait_for(r'finished: hx-e2e-2\.bin'), 'one line for the finished download')
        else:
            os.remove(os.path.join(temp, '001.part'))
            # Nothing tells what became of it (no .part.met, nothing in Incoming): gone.
            check(watcher.wait_for(r'gone: 001\.part'), 'one line for the first download')
            os.remove(os.path.join(temp, '002.part'))
        check(watcher.wait_for(r'all downloads done; sharing for 0 minute'), 'sharing starts')
        check(watcher.wait_for(r'warning: power off in 1 second'), 'the warning is logged')
        said = b''
        while b'harlomyx-watch --cancel' not in said and select.select([master], [], [], TIMEOUT)[0]:
            said += os.read(master, 4096)
        check(b'will power off in 1 seconds' in said and b'harlomyx-watch --cancel' in said,
              'the terminal is told what happens and how to cancel: %r' % said)
        status = watcher.finish()
        check(status == 0, 'the run ends with 0, not %r' % status)
        check(watcher.wait_for(r'asked logind to power off'), 'the request is logged')
        stopped = [i for i, line in enumerate(watcher.lines) if 'amule-daemon.service stopped' in line]
        asked_at = [i for i, line in enumerate(watcher.lines) if 'asked logind' in line]
        check(stopped and asked_at and stopped[0] < asked_at[0], "the client's unit is stopped before the request")
        check(logind.units_stopped() == ['StopUnit "amule-daemon.service" "replace"'], 'one StopUnit: %r' % logind.units_stopped())
        calls = logind.calls()
        asked = [c for c in calls if c.startswith(('Can', 'PowerOff', 'Reboot', 'Suspend', 'Hibernate'))]
        check(asked == ['CanPowerOff', 'PowerOff False'], 'CanPowerOff then PowerOff(false), once: %r' % asked)
        check('Harlomyx' not in logind.inhibitors(), 'the inhibitor is gone')
        statuses = [m for m in notices(notify) if 'STATUS=' in m]
        check(any(('finished: ' if amuled else 'gone: ') in m for m in statuses) and any('all downloads done' in m for m in statuses) and
              any('warning' in m for m in statuses),
              'STATUS= follows the road: %r' % statuses)
        os.close(master)
        os.close(slave)
        if failures:
            print(watcher.output(), file=sys.stderr)
        before = len(logind.calls())

        # ---- cancelled during the warning: nothing asked ----
        temp = downloads(os.path.join(work, 'Temp2'), '003.part')
        watcher = Watcher(['--config', config, '--dir', temp, '--warning', '30'], base)
        check(watcher.wait_for(r'watching 1 download'), 'the second run starts')
        os.remove(os.path.join(temp, '003.part'))
        check(watcher.wait_for(r'warning: power off in 30 second'), 'the second run warns')
        if os.getuid() == 0 and not reachable_by_others(BINARY):
            print('note: %s lies in a folder other users cannot enter: the refusal of their --cancel is not tried'
                  % BINARY, file=sys.stderr)
        elif os.getuid() == 0:
            # Another user's cancel is refused, and --cancel says so (3), not "no watcher"; the run
            # goes on. The work folder stands for /run here.
            os.chmod(work, 0o755)
            os.chmod(base['XDG_RUNTIME_DIR'], 0o755)
            refused = subprocess.run([BINARY, '--cancel'], env=base, capture_output=True, text=True, timeout=TIMEOUT,
                                     user=65534, group=65534, extra_groups=[])
            check(refused.returncode == 3 and 'the watcher refused' in refused.stderr,
                  "another user's --cancel is refused: %r" % (refused,))
            check(watcher.wait_for(r'refused a cancel from user 65534'), 'the refusal is logged')
        cancel = subprocess.run([BINARY, '--cancel'], env=base, capture_output=True, text=True, timeout=TIMEOUT)
        check(cancel.returncode == 0 and 'cancelled' in cancel.stdout, '--cancel is taken: %r' % (cancel,))
        status = watcher.finish()
        check(status == 0, 'a cancelled run ends with 0, not %r' % status)
        check(watcher.wait_for(r'cancelled by user %d; nothing will be done' % os.getuid()), 'the cancel is logged')
        check([c for c in logind.calls()[before:] if 'PowerOff' in c] == [], 'a cancelled run asks nothing')
        again = subprocess.run([BINARY, '--cancel'], env=base, capture_output=True, text=True, timeout=TIMEOUT)
        check(again.returncode == 1 and 'no running harlomyx-watch' in again.stderr, 'nothing left to cancel: %r' % (again,))
        before = len(logind.calls())

        # ---- cancelled while the command when done runs: the run ends at once, the command with it ----
        temp = downloads(os.path.join(work, 'Temp4'), '006.part')
        watcher = Watcher(['--config', config, '--dir', temp, '--on-done', 'sh', '-c', 'sleep 300 & echo $!; wait'], base)
        check(watcher.wait_for(r'watching 1 download'), 'the run with a long command starts')
        os.remove(os.path.join(temp, '006.part'))
        started = watcher.wait_for(r'on-done: (\d+)$')
        check(started, 'the command runs and says what it started')
        # The loop goes on meanwhile: the warning comes, and its request waits for the command.
        check(watcher.wait_for(r'warning: power off in 1 second'), 'the warning comes while the command runs')
        cancelled(base, '--cancel is taken while the command runs')
        status = watcher.finish()
        check(status == 0, 'a run cancelled during its command ends with 0, not %r' % status)
        check(watcher.wait_for(r'cancelled by user %d; nothing will be done' % os.getuid()), 'the cancel is logged')
        check(watcher.wait_for(r'on-done: stopped'), 'the command is stopped, and that is logged')
        check([c for c in logind.calls()[before:] if c.startswith(('Can', 'PowerOff'))] == [],
              'a run cancelled during its command asks nothing: %r' % logind.calls()[before:])
        if started:
            try:
                sleeper = os.pidfd_open(int(re.search(r'(\d+)$', started).group(1)))
            except ProcessLookupError:
                sleeper = None  # gone already
            if sleeper is not None:
                check(select.select([sleeper], [], [], TIMEOUT)[0], 'what the command started is stopped with it')
                os.close(sleeper)
        if failures:
            print(watcher.output(), file=sys.stderr)
        before = len(logind.calls())

        # ---- 最晚: the deadline comes before the downloads; the warning says so, then the action ----
        if MODE == 'files':
            temp = downloads(os.path.join(work, 'Temp5'), '007.part', '008.part')
            # The next whole minute, far enough ahead that the watcher starts before it.
            at = time.localtime(time.time() + (120 if time.localtime().tm_sec >= 50 else 60))
            latest = '%02d:%02d' % (at.tm_hour, at.tm_min)
            master, slave = pty.openpty()
            watcher = Watcher(['--config', config, '--dir', temp, '--warning', '2', '--latest', latest],
                              dict(base, HARLOMYX_WATCH_TERMINALS=os.ttyname(slave)))
            check(watcher.wait_for(r'watching 2 download'), 'the run with --latest starts')
            check(watcher.wait_for(r'at the latest today at ' + latest), 'the deadline is logged')
            os.remove(os.path.join(temp, '007.part'))
            check(watcher.wait_for(r'gone: 007\.part'), 'one download is gone, the other never goes')
            check(watcher.wait_for(r'The deadline has come: 1 downloads are not finished', timeout=TIMEOUT + 130),
                  'the deadline starts the warning and says why')
            check(watcher.wait_for(r'warning: power off in 2 second'), 'the warning is logged')
            said = b''
            while b'harlomyx-watch --cancel' not in said and select.select([master], [], [], TIMEOUT)[0]:
                said += os.read(master, 4096)
            check(b'deadline has come with 1 downloads not finished' in said, 'the terminal is told why: %r' % said)
            status = watcher.finish()
            check(status == 0, 'the run ends with 0, not %r' % status)
            asked = [c for c in logind.calls()[before:] if c.startswith(('Can', 'PowerOff'))]
            check(asked == ['CanPowerOff', 'PowerOff False'], 'the deadline powers off, once: %r' % asked)
            check(os.path.exists(os.path.join(temp, '008.part')), 'with the download still there')
            run = subprocess.run([BINARY, '--config', config, '--dir', temp, '--latest', '24:00'], env=base,
                                 capture_output=True, text=True, timeout=TIMEOUT)
            check(run.returncode == 2 and "--latest: '24:00' is not a time of day" in run.stderr, 'bad --latest: %r' % (run,))
            os.close(master)
            os.close(slave)
            if failures:
                print(watcher.output(), file=sys.stderr)
            before = len(logind.calls())

        # ---- a dry run with a command when done: logind hears nothing ----
        temp = downloads(os.path.join(work, 'Temp3'), '004.part', '005.part')
        seen = os.path.join(work, 'on-done.txt')
        watcher = Watcher(['--config', config, '--dir', temp, '--dry-run', '--stop-client', 'amule-daemon.service',
                           '--on-done', PYTHON, '-c',
                           'import os, sys; open(sys.argv[1], "a").write(repr([sorted(os.environ[v].split("\\n")) for v in '
                           '("HARLOMYX_DOWNLOADS", "HARLOMYX_FINISHED", "HARLOMYX_CANCELLED")]) + "\\n"); print("sent")',
                           seen], base)
        check(watcher.wait_for(r'watching 2 download'), 'the dry run starts')
        check('Harlomyx' not in logind.inhibitors(), 'a dry run takes no inhibitor')
        os.remove(os.path.join(temp, '004.part'))
        os.remove(os.path.join(temp, '005.part'))
        status = watcher.finish()
        check(status == 0, 'the dry run ends with 0, not %r' % status)
        check(watcher.wait_for(r'on-done: sent'), "the command's output is logged")
        check(watcher.wait_for(r'dry run: CanPowerOff\(\) then PowerOff\(false\)'), 'the dry run says what it would ask')
        check(logind.calls()[before:] == [], 'a dry run asks logind nothing: %r' % logind.calls()[before:])
        check(len(logind.units_stopped()) == 1, 'a dry run stops no unit')
        with open(seen) as ran:
            # Their fates unknown (nothing in Incoming, no canceled.met): in neither list.
            told = ran.read()
            check(told == "[['004.part', '005.part'], [''], ['']]\n", 'the command ran once with the names: %r' % told)

        # ---- two --dir: both folders' downloads watched together; the action only after the last ----
        if MODE == 'files':
            first = downloads(os.path.join(work, 'Temp6'), '009.part')
            second = downloads(os.path.join(work, 'Temp7'), '010.part', '011.part')
            watcher = Watcher(['--config', config, '--dir', first, '--dir', second], base)
            check(watcher.wait_for(r'watching 3 download'), 'the run with two --dir watches both folders')
            os.remove(os.path.join(first, '009.part'))
            os.remove(os.path.join(second, '010.part'))
            check(watcher.wait_for(r'gone: 010\.part'), "one line for the second folder's download")
            # Three ticks: a run that watched the first folder alone would be sharing by then.
            check(watcher.wait_for(r'all downloads done', timeout=3) is None, 'still watching the last download')
            check([c for c in logind.calls()[before:] if c.startswith(('Can', 'PowerOff'))] == [], 'nothing asked yet')
            os.remove(os.path.join(second, '011.part'))
            check(watcher.wait_for(r'all downloads done; sharing for 0 minute'), 'sharing once the last is gone')
            status = watcher.finish()
            check(status == 0, 'the run with two --dir ends with 0, not %r' % status)
            asked = [c for c in logind.calls()[before:] if c.startswith(('Can', 'PowerOff'))]
            check(asked == ['CanPowerOff', 'PowerOff False'], 'then the power-off, once: %r' % asked)
            if failures:
                print(watcher.output(), file=sys.stderr)
            before = len(logind.calls())

        # ---- a bad configuration: exit 2 before anything is watched ----
        bad = os.path.join(work, 'bad.conf')
        with open(bad, 'w') as conf:
            conf.write('Share = soon\n')
        run = subprocess.run([BINARY, '--config', bad, '--dir', temp], env=base, capture_output=True, text=True,
                             timeout=TIMEOUT)
        check(run.returncode == 2 and "Share: 'soon' is not a whole number of minutes" in run.stderr, 'bad value: %r' % (run,))
        run = subprocess.run([BINARY, '--config', config, '--dir', os.path.join(work, 'nowhere')], env=base,
                             capture_output=True, text=True, timeout=TIMEOUT)
        check(run.returncode == 2 and 'is not a directory' in run.stderr, 'missing folder: %r' % (run,))
        run = subprocess.run([BINARY, '--config', bad, '--dir', temp], env=dict(base, LC_ALL='zh_CN.UTF-8'),
                             capture_output=True, text=True, timeout=TIMEOUT)
        check('不是有效的分钟数' in run.stderr, 'in Chinese for zh_*: %r' % run.stderr)
        if failures:
            print(watcher.output(), file=sys.stderr)
    finally:
        if amuled:
            amuled.stop()
        logind.stop()
        shutil.rmtree(work, ignore_errors=True)
    return verdict()


sys.exit(main())
