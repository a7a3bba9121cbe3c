#!/usr/bin/env python3
"""The sample applications in a real browser: each page that tools/mivo-web wrote runs in
headless Chromium, driven through the Chrome DevTools protocol over a pipe (standard library
only). The application's event script (tests/apps/<name>.events, the one the native end-to-end
test plays) becomes DOM events on the page's canvas (pointer and key events, and 'mivowait'
events that let virtual time pass), and at each screenshot line the canvas is compared, pixel for
pixel, with the reviewed reference of the native memory driver. Each screen pixel must be a
uniform block of the page's whole-number scale.

The notes application is then loaded again: the note it wrote and the one it deleted must still
be so, read back from the browser's IndexedDB. Two small applications of tests/web/apps, built
with the kit, show that a catalog created in the page is there after a reload, that console
output reaches the page when asked for, and that the Stop button ends an application, one that
waits for events in order and one caught in an endless loop at once, while the page stays
responsive during the loop.

  browser_test.py --pages DIR [--make-pages] [--apps a,b] [--differences DIR]   the tests
  browser_test.py --pages DIR --measure N --app NAME              start-up times (real time)
  browser_test.py --pages DIR --measure-snapshots N [--apps a,b]   snapshot sizes and times
"""

import argparse
import base64
import http.server
import json
import os
import re
import shutil
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

# name: (main class, files put in its folder on the first visit, whether it plays tones) as in
# tests/apps_e2e_test.cpp.
APPS = {
    'scribble': ('Scribble', {}, False),
    'clock': ('Clock', {'clock.txt': '10:08:30'}, False),
    'puzzle': ('Puzzle', {}, True),
    'calculator': ('Calculator', {}, False),
    'notes': ('Notes', {'notes/shopping.txt': 'Milk, bread, apples and tea',
                        'notes/todo.txt': 'Call the garage about the brakes'}, False),
}

# ---- PNG ------------------------------------------------------------------------------------


def read_png(path):
    """(width, height, bytes of RGB) of an 8-bit RGB or RGBA, non-interlaced PNG."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(path + ': not a PNG')
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(path + ': only 8-bit RGB(A) PNGs are read here')
            channels = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    rgb = bytearray()
    for line in rows:
        for x in range(width):
            rgb += line[x * channels:x * channels + 3]
    return width, height, bytes(rgb)


def write_png(path, width, height, rgb):
    raw = b''.join(b'\0' + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2,
                                                                   0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

# ---- Scripts --------------------------------------------------------------------------------


# GRX key codes and the DOM keys that give them (web_driver.js maps them back).
NAMED_KEYS = {0x0D: 'Enter', 0x08: 'Backspace', 0x09: 'Tab', 0x1B: 'Escape', 0x147: 'Home',
              0x148: 'ArrowUp', 0x149: 'PageUp', 0x14B: 'ArrowLeft', 0x14D: 'ArrowRight',
              0x14F: 'End', 0x150: 'ArrowDown', 0x151: 'PageDown', 0x152: 'Insert',
              0x153: 'Delete'}


def number(text):
    if len(text) == 3 and text[0] == text[2] == "'":
        return ord(text[1])
    return int(text, 0)


def key_event(code, kbstat=0):
    if code in NAMED_KEYS:
        key, dom_code = NAMED_KEYS[code], NAMED_KEYS[code]
    elif 0x20 <= code <= 0x7E:
        key = chr(code)
        dom_code = ('Key' + key.upper() if key.isalpha() else 'Digit' + key if key.isdigit()
                    else '')
    else:
        raise ValueError('key 0x%X has no DOM key here' % code)
    return {'key': key, 'code': dom_code, 'shiftKey': bool(kbstat & 3),
            'ctrlKey': bool(kbstat & 4), 'altKey': bool(kbstat & 8)}


def parse_script(text):
    """The script as steps: ('pointer', kind, x, y, button), ('key', init), ('wait', ms),
    ('shot', name)."""
    steps = []
    for number_of_line, line in enumerate(text.splitlines(), 1):
        words = line.split('#', 1)[0].split()
        if not words:
            continue
        op = words[0]
        try:
            if op == 'wait':
                steps.append(('wait', number(words[1])))
            elif op in ('move', 'down', 'up'):
                button = {'left': 0, 'middle': 1, 'right': 2}[words[3] if len(words) > 3
                                                              else 'left']
                steps.append(('pointer', op, number(words[1]), number(words[2]), button))
            elif op == 'key':
                steps.append(('key', key_event(number(words[1]),
                                               number(words[2]) if len(words) > 2 else 0)))
            elif op == 'text':
                for ch in line.split('#', 1)[0].split(None, 1)[1].rstrip('\n'):
                    steps.append(('key', key_event(ord(ch))))
            elif op == 'screenshot':
                steps.append(('shot', words[1]))
            elif op == 'end':
                break
            else:
                raise ValueError('unknown line')
        except (ValueError, IndexError, KeyError) as error:
            raise ValueError('line %d: %s: %s' % (number_of_line, line.strip(), error))
    return steps


# Runs a batch of steps in the page, then waits until the VM has taken them all and waits for
# more, and gives the canvas back as RGBA (base64) with its size and the screen's.
PAGE_STEPS = r'''
(async function (steps) {
  const canvas = Mivo.screen.canvas, w = Mivo.screen.width, h = Mivo.screen.height;
  const r = canvas.getBoundingClientRect();
  const buttons = {0: 1, 1: 4, 2: 2};
  let held = 0;
  for (const s of steps) {
    if (s[0] === 'wait') {
      canvas.dispatchEvent(new CustomEvent('mivowait', {detail: s[1]}));
    } else if (s[0] === 'pointer') {
      const x = r.left + (s[2] + 0.5) * r.width / w, y = r.top + (s[3] + 0.5) * r.height / h;
      if (s[1] === 'down') held |= buttons[s[4]];
      if (s[1] === 'up') held &= ~buttons[s[4]];
      canvas.dispatchEvent(new PointerEvent('pointer' + s[1], {
        clientX: x, clientY: y, button: s[1] === 'move' ? -1 : s[4], buttons: held,
        pointerId: 1, pointerType: 'mouse', isPrimary: true, bubbles: true, cancelable: true}));
    } else if (s[0] === 'key') {
      canvas.dispatchEvent(new KeyboardEvent('keydown', Object.assign(
          {bubbles: true, cancelable: true}, s[1])));
    }
  }
  await Mivo.input.whenIdle();
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < pixels.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
  }
  return JSON.stringify({width: canvas.width, height: canvas.height, screenWidth: w,
                         screenHeight: h, rgba: btoa(text)});
})
'''

# ---- Browser --------------------------------------------------------------------------------


class Browser:
    """Headless Chromium with the DevTools protocol on a pipe (fd 3 in, fd 4 out)."""

    def __init__(self, profile, timeout=60):
        self.timeout = timeout
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def child_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)
        chromium = shutil.which('chromium') or shutil.which('chromium-browser')
        if not chromium:
            raise RuntimeError('chromium is not installed')
        self.process = subprocess.Popen(
            [chromium, '--headless=new', '--no-sandbox', '--disable-gpu',
             '--remote-debugging-pipe', '--user-data-dir=' + profile, '--no-first-run',
             '--no-default-browser-check', '--disable-extensions', '--mute-audio',
             '--window-size=800,700', 'about:blank'],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=child_fds, pass_fds=(3, 4))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b''
        self.next_id = 0
        self.events = []
        targets = self.call('Target.getTargets')['targetInfos']
        page = next(t for t in targets if t['type'] == 'page')
        self.session = self.call('Target.attachToTarget', {'targetId': page['targetId'],
                                                           'flatten': True})['sessionId']
        self.call('Page.enable', session=True)
        self.call('Runtime.enable', session=True)

    def call(self, method, params=None, session=False):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session:
            message['sessionId'] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b'\0')
        deadline = time.monotonic() + self.timeout
        while True:
            while b'\0' not in self.buffer:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                    raise TimeoutError(method + ' got no answer in %d s' % self.timeout)
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise RuntimeError('chromium ended')
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b'\0', 1)
            reply = json.loads(raw)
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise RuntimeError('%s: %s' % (method, reply['error']))
                return reply.get('result', {})
            if 'method' in reply:
                self.events.append(reply)

    def evaluate(self, expression):
        result = self.call('Runtime.evaluate', {'expression': expression, 'awaitPromise': True,
                                                'returnByValue': True}, session=True)
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            raise RuntimeError('page: %s' % details.get('exception', {}).get(
                'description', details.get('text')))
        return result['result'].get('value')

    def console_text(self):
        return self.evaluate("document.getElementById('console').innerText")

    def open(self, url):
        self.call('Page.navigate', {'url': url}, session=True)
        # The application has drawn its first picture and waits for input.
        self.evaluate('''new Promise((resolve, reject) => {
            const start = Date.now();
            const check = () => {
              if (window.Mivo && Mivo.screen.firstPaint !== null) resolve(true);
              else if (Date.now() - start > %d) reject(new Error('no first paint: ' +
                  document.getElementById('console').innerText));
              else setTimeout(check, 10);
            };
            check();
          })''' % (self.timeout * 1000))

    def close(self):
        try:
            self.call('Browser.close')
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


class Server:
    """A static web server for the pages' folder on a free loopback port."""

    def __init__(self, root):
        handler = lambda *a, **k: http.server.SimpleHTTPRequestHandler(  # noqa: E731
            *a, directory=root, **k)
        http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.url = 'http://127.0.0.1:%d/' % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()

# ---- Tests ----------------------------------------------------------------------------------


def compare(shot, expected_path, differences):
    """Failure text, or None when the canvas shows the reference exactly."""
    w, h, expected = read_png(expected_path)
    if (shot['screenWidth'], shot['screenHeight']) != (w, h):
        return 'the screen is %dx%d, the reference %dx%d' % (shot['screenWidth'],
                                                             shot['screenHeight'], w, h)
    scale = shot['width'] // w
    if scale < 1 or shot['width'] != w * scale or shot['height'] != h * scale:
        return 'the canvas (%dx%d) is not a whole scale of the screen' % (shot['width'],
                                                                          shot['height'])
    rgba = base64.b64decode(shot['rgba'])
    cw = shot['width']
    actual = bytearray(w * h * 3)
    differing = blocks = 0
    for y in range(h):
        for x in range(w):
            top = ((y * scale) * cw + x * scale) * 4
            pixel = rgba[top:top + 3]
            for dy in range(scale):
                row = ((y * scale + dy) * cw + x * scale) * 4
                for dx in range(scale):
                    if rgba[row + dx * 4:row + dx * 4 + 3] != pixel:
                        blocks += 1
            i = (y * w + x) * 3
            actual[i:i + 3] = pixel
            if expected[i:i + 3] != pixel:
                differing += 1
    if differing == 0 and blocks == 0:
        return None
    os.makedirs(differences, exist_ok=True)
    name = os.path.basename(expected_path)
    write_png(os.path.join(differences, name), w, h, bytes(actual))
    return '%d pixels differ, %d device pixels blur the blocks; the canvas is in %s' % (
        differing, blocks, os.path.join(differences, name))


def play(browser, steps, differences):
    """Plays steps in the open page, comparing the canvas with the reference at each screenshot
    line; returns (failures, screenshots compared). Ends once the VM has taken every step."""
    failures = []
    batch = []
    shots = 0
    for step in steps + [('shot', None)]:
        if step[0] != 'shot':
            batch.append(list(step))
            continue
        shot = json.loads(browser.evaluate(PAGE_STEPS + '(%s)' % json.dumps(batch)))
        batch = []
        if step[1] is None:
            break
        shots += 1
        problem = compare(shot, os.path.join(REPO, 'tests/apps/reference', step[1]),
                          differences)
        if problem:
            failures.append('%s: %s' % (step[1], problem))
    return failures, shots


def open_virtual(server, name, profile):
    """A browser on the app's page, its time virtual (it moves only through the script's
    waits), as the native memory driver's."""
    browser = Browser(profile)
    browser.call('Page.addScriptToEvaluateOnNewDocument',
                 {'source': 'window.mivoVirtualClock = true;'}, session=True)
    browser.open(server.url + name + '/')
    return browser


# Every file under /store (the application's folder and the catalogs), base64 by path.
STORE_FILES = r'''
(function () {
  const files = {};
  (function walk(path) {
    for (const name of FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const full = path + '/' + name, st = FS.stat(full);
      if (FS.isDir(st.mode)) walk(full);
      else files[full] = btoa(String.fromCharCode.apply(null, FS.readFile(full)));
    }
  })('/store');
  return JSON.stringify(files);
})()
'''

# What each application left in /store at the end of its uncut run, for the runs cut in two.
UNCUT_FILES = {}


def run_app(server, name, differences, keep_profile=None):
    """Plays the app's script; returns (failures, profile folder, browser still open)."""
    steps = parse_script(open(os.path.join(REPO, 'tests/apps', name + '.events')).read())
    profile = keep_profile or tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = open_virtual(server, name, profile)
    failures, shots = play(browser, steps, differences)
    if shots == 0:
        failures.append('the script takes no screenshot')
    text = browser.console_text()
    if 'error' in text.lower() or 'mivo:' in text:
        failures.append('the page console reports: ' + text)
    if 'The application has ended (exit status 0).' not in text:
        failures.append('the page does not say that the application ended: ' + text)
    tones = browser.evaluate('Mivo.audio.tones')
    if (tones > 0) != APPS[name][2]:
        failures.append('%d tones were played through Web Audio' % tones)
    UNCUT_FILES[name] = json.loads(browser.evaluate(STORE_FILES))
    return failures, profile, browser

# ---- Suspend and resume ---------------------------------------------------------------------


def script_lines(text):
    """The lines of a script that do something, the units a script is cut at (as the native
    suspend tests cut it)."""
    return [line for line in text.splitlines()
            if line.strip() and not line.lstrip().startswith('#')]


def safe_cut(lines, at):
    """The first line from `at` on where no button is held: a reload lets go of the mouse (the
    new page knows of no button held before), so the page is left between two strokes."""
    held = set()
    for index, line in enumerate(lines):
        if index >= at and not held:
            return index
        words = line.split('#', 1)[0].split()
        button = words[3] if len(words) > 3 else 'left'
        if words[0] == 'down':
            held.add(button)
        elif words[0] == 'up':
            held.discard(button)
    return len(lines)


# The size of the snapshot the page keeps, 0 for none, once its writes are committed.
KEPT_SNAPSHOT = ('Mivo.snapshot.settled().then(() => Mivo.snapshot.load())'
                 '.then(b => b ? b.length : 0)')


def hide_behind_a_tab(browser):
    """Another tab comes to the front and goes again: the page is hidden meanwhile, and the
    snapshot it asked for is kept before the tab goes."""
    kept = browser.evaluate('Mivo.snapshot.kept')
    tab = browser.call('Target.createTarget', {'url': 'about:blank'})['targetId']
    try:
        browser.evaluate('Mivo.snapshot.whenKept(%d)' % (kept + 1))
    finally:
        browser.call('Target.closeTarget', {'targetId': tab})


def minimize(browser):
    """The window is minimized until the page has kept its snapshot, then shown again."""
    kept = browser.evaluate('Mivo.snapshot.kept')
    window = browser.call('Browser.getWindowForTarget', session=True)['windowId']
    browser.call('Browser.setWindowBounds', {'windowId': window,
                                             'bounds': {'windowState': 'minimized'}})
    try:
        browser.evaluate('Mivo.snapshot.whenKept(%d)' % (kept + 1))
    finally:
        browser.call('Browser.setWindowBounds', {'windowId': window,
                                                 'bounds': {'windowState': 'normal'}})


def reload(browser):
    """The page is left and visited again (its address opened anew, as a reload does)."""
    browser.open(browser.evaluate('location.href'))


# How the page is hidden before it is loaded again, by the quarter the script is cut after:
# behind another tab, minimized, or only left (the reload's pagehide alone).
HIDE = {1: ('behind a tab', hide_behind_a_tab), 2: ('minimized', minimize), 3: ('left', None)}

RESUMED = 'mivo: resumed from the snapshot /snapshot/app.snapshot'


def cut_run(server, browser, name, quarter, differences):
    """The app's script cut after `quarter` quarters of its lines: the first part played, the
    page hidden and loaded again, the rest played. The page resumes where it was: every
    screenshot is the reference as in the uncut run, the application ends as it does, with the
    files of the uncut run, and it leaves no snapshot behind. `browser` has virtual time; the
    site's storage is emptied first, so the application starts as on a first visit."""
    lines = script_lines(open(os.path.join(REPO, 'tests/apps', name + '.events')).read())
    cut = safe_cut(lines, len(lines) * quarter // 4)
    first, rest = (parse_script('\n'.join(part)) for part in (lines[:cut], lines[cut:]))
    how, hide = HIDE[quarter]
    browser.call('Page.navigate', {'url': 'about:blank'}, session=True)
    browser.call('Storage.clearDataForOrigin', {'origin': server.url.rstrip('/'),
                                                'storageTypes': 'all'}, session=True)
    browser.open(server.url + name + '/')
    failures = []
    if RESUMED in browser.console_text():
        failures.append('the first visit resumed')
    more, shots = play(browser, first, differences)
    failures += more
    if hide:
        hide(browser)
        if not browser.evaluate(KEPT_SNAPSHOT):
            failures.append('no snapshot was kept while the page was hidden')
    reload(browser)
    text = browser.console_text()
    if RESUMED not in text.splitlines():
        failures.append('the page did not resume: ' + text)
    more, more_shots = play(browser, rest, differences)
    failures += more
    if shots + more_shots == 0:
        failures.append('the script takes no screenshot')
    text = browser.console_text()
    others = [line for line in text.splitlines() if line != RESUMED and
              ('mivo:' in line or 'error' in line.lower())]
    if others:
        failures.append('the page console reports: ' + '\n'.join(others))
    if 'The application has ended (exit status 0).' not in text:
        failures.append('the page does not say that the application ended: ' + text)
    if browser.evaluate(KEPT_SNAPSHOT):
        failures.append('a snapshot is kept after the application ended')
    if name in UNCUT_FILES:
        files = json.loads(browser.evaluate(STORE_FILES))
        for path in sorted(set(files) | set(UNCUT_FILES[name])):
            if files.get(path) != UNCUT_FILES[name].get(path):
                failures.append('%s is not what the uncut run left' % path)
    return ['cut after %d/4 (%s): %s' % (quarter, how, f) for f in failures]


def wait_for_new_page(browser, before, seconds=60):
    """Waits until a page other than the one that started at `before` (performance.timeOrigin)
    has shown its application's first picture."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if browser.evaluate('window.Mivo !== undefined && performance.timeOrigin !== %r && '
                                'Mivo.screen.firstPaint !== null' % before):
                return
        except RuntimeError:
            pass  # the page between two documents
        time.sleep(0.05)
    raise TimeoutError('no new page in %d s' % seconds)


CANVAS = 'Mivo.screen.canvas.toDataURL()'


def restart_starts_afresh(server, differences):
    """Restart, with a snapshot kept: the page loads again and the application starts afresh,
    showing what a fresh start shows, and no snapshot is kept any more."""
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = open_virtual(server, 'puzzle', profile)
    try:
        fresh = browser.evaluate(CANVAS)
        lines = script_lines(open(os.path.join(REPO, 'tests/apps/puzzle.events')).read())
        failures, _ = play(browser, parse_script('\n'.join(lines[:len(lines) // 2])),
                           differences)
        if browser.evaluate(CANVAS) == fresh:
            failures.append('half the script left the puzzle as it started')
        hide_behind_a_tab(browser)
        if not browser.evaluate(KEPT_SNAPSHOT):
            failures.append('no snapshot was kept while the page was hidden')
        before = browser.evaluate('performance.timeOrigin')
        browser.evaluate("document.getElementById('restart').click()")
        wait_for_new_page(browser, before)
        text = browser.console_text()
        if RESUMED in text:
            failures.append('the page resumed after Restart: ' + text)
        if browser.evaluate(CANVAS) != fresh:
            failures.append('after Restart the page does not show a fresh start')
        if browser.evaluate(KEPT_SNAPSHOT):
            failures.append('a snapshot is kept after Restart')
        return failures
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def pages_keep_their_own(server, differences):
    """Two pages of one site keep a snapshot each: a visit to one resumes its own application
    where it was, never the other page's."""
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = None
    try:
        failures = []
        shown = {}
        for name in ('puzzle', 'scribble'):
            if browser is None:
                browser = open_virtual(server, name, profile)
            else:
                browser.open(server.url + name + '/')
            if 'snapshot' in browser.console_text():
                failures.append('the first visit to %s found a snapshot: %s' % (
                    name, browser.console_text()))
            lines = script_lines(open(os.path.join(REPO, 'tests/apps', name + '.events')).read())
            failures += play(browser, parse_script('\n'.join(lines[:safe_cut(
                lines, len(lines) // 2)])), differences)[0]
            shown[name] = browser.evaluate(CANVAS)
            hide_behind_a_tab(browser)
        for name in ('puzzle', 'scribble'):
            browser.open(server.url + name + '/')
            text = browser.console_text()
            if RESUMED not in text.splitlines() or 'was not used' in text:
                failures.append('%s did not resume its own snapshot: %s' % (name, text))
            elif browser.evaluate(CANVAS) != shown[name]:
                failures.append('%s does not show where it was' % name)
        return failures
    finally:
        if browser:
            browser.close()
        shutil.rmtree(profile, ignore_errors=True)


CONFIG_BUILD = re.compile(r'"build": "([0-9a-f]+)"')


def other_build_refused(server, pages, differences):
    """A snapshot that another build of the VM wrote (the page's build changed between two
    visits) is refused with one line: the application starts afresh and the snapshot goes."""
    page = os.path.join(pages, 'scribble', 'index.html')
    with open(page, encoding='utf-8') as f:
        original = f.read()
    if not CONFIG_BUILD.search(original):
        return ['the page names no build: ' + original]
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = open_virtual(server, 'scribble', profile)
    try:
        # The page changed below is loaded again, not taken from the cache.
        browser.call('Network.enable', session=True)
        browser.call('Network.setCacheDisabled', {'cacheDisabled': True}, session=True)
        failures = []
        fresh = browser.evaluate(CANVAS)
        lines = script_lines(open(os.path.join(REPO, 'tests/apps/scribble.events')).read())
        failures += play(browser, parse_script('\n'.join(lines[:len(lines) // 2])),
                         differences)[0]
        hide_behind_a_tab(browser)
        if not browser.evaluate(KEPT_SNAPSHOT):
            failures.append('no snapshot was kept while the page was hidden')
        with open(page, 'w', encoding='utf-8') as f:
            f.write(CONFIG_BUILD.sub('"build": "0123456789abcdef"', original))
        reload(browser)
        text = browser.console_text()
        refused = ('mivo: the snapshot /snapshot/app.snapshot was not used: it was written by '
                   'another build of the VM; the application starts afresh')
        if refused not in text.splitlines() or RESUMED in text:
            failures.append('the snapshot of another build was not refused: ' + text)
        if browser.evaluate(CANVAS) != fresh:
            failures.append('the page does not show a fresh start')
        if browser.evaluate(KEPT_SNAPSHOT):
            failures.append('the refused snapshot is still kept')
        return failures
    finally:
        with open(page, 'w', encoding='utf-8') as f:
            f.write(original)
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


NOTES_KEPT = r'''
(function () {
  const read = path => FS.analyzePath(path).exists ? FS.readFile(path, {encoding: 'utf8'}) : null;
  return JSON.stringify({ideas: read('/store/app/notes/ideas.txt'),
                         shopping: read('/store/app/notes/shopping.txt'),
                         todo: read('/store/app/notes/todo.txt')});
})()
'''


def notes_survive_reload(server, browser):
    """The notes page again, in the same browser profile: what the application saved and
    deleted before must still be so."""
    browser.evaluate('Mivo.storage.settled()')
    browser.open(server.url + 'notes/')
    kept = json.loads(browser.evaluate(NOTES_KEPT))
    expected = {'ideas': 'A clock that runs backwards for tea time',
                'shopping': 'Milk, bread, apples and tea', 'todo': None}
    if kept != expected:
        return ['after a reload the notes are %s, not %s' % (kept, expected)]
    return []


def make_pages(pages):
    """One page folder per application, written by tools/mivo-web with its first files."""
    build = os.environ.get('MIVO_BUILD_DIR', os.path.join(REPO, 'build'))
    seeds = tempfile.mkdtemp(prefix='mivo-seeds-')
    try:
        for name, (main_class, files, _) in APPS.items():
            command = [os.path.join(REPO, 'tools/mivo-web'), '-o', os.path.join(pages, name)]
            for file_name, content in files.items():
                path = os.path.join(seeds, name, file_name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w') as f:
                    f.write(content)
                command += ['-f', file_name + '=' + path]
            command += [os.path.join(build, 'apps', name + '.tsk'), main_class]
            subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(seeds, ignore_errors=True)


def clock_runs_in_real_time(server):
    """Without virtual time the page's own clock drives the timers: the clock's face changes
    while the page waits, and the page stays responsive meanwhile."""
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = Browser(profile)
    try:
        browser.open(server.url + 'clock/')
        first = browser.evaluate('Mivo.screen.canvas.toDataURL()')
        waited = browser.evaluate('''new Promise(resolve => {
            const first = %s, start = Date.now();
            const check = () => {
              if (Mivo.screen.canvas.toDataURL() !== first) resolve(Date.now() - start);
              else if (Date.now() - start > 5000) resolve(-1);
              else setTimeout(check, 50);
            };
            check();
          })''' % json.dumps(first))
        return [] if waited >= 0 else ['the clock did not move in 5 s of real time']
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def file_page_explains(pages):
    """Opened as a file, the page says that it must be served instead of failing silently."""
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = Browser(profile)
    try:
        browser.call('Page.navigate', {'url': 'file://' + os.path.abspath(
            os.path.join(pages, 'scribble', 'index.html'))}, session=True)
        text = browser.evaluate('''new Promise(resolve => {
            const check = () => {
              const c = document.getElementById('console');
              if (c && c.innerText) resolve(c.innerText); else setTimeout(check, 20);
            };
            check();
          })''')
        return [] if 'python3 -m http.server' in text else ['the file page says: ' + text]
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def unsafe_names_refused():
    """Names that would not pass unchanged through the page and the VM's command line are
    refused by tools/mivo-web, and nothing is written."""
    failures = []
    work = tempfile.mkdtemp(prefix='mivo-web-names-')
    try:
        cases = [('a b.tsk', 'Hello'), ('x<script>.tsk', 'Hello'), ('ok.tsk', 'Hello</script>'),
                 ('ok.tsk', 'hello.Hello'), ('mivo.tsk', 'Hello')]
        for archive, class_name in cases:
            path = os.path.join(work, archive)
            with open(path, 'wb') as f:
                f.write(b'Tsk1')
            out = os.path.join(work, 'page')
            run = subprocess.run([os.path.join(REPO, 'tools/mivo-web'), '-o', out, path,
                                  class_name], capture_output=True, text=True)
            if run.returncode == 0 or os.path.exists(out) or 'mivo-web:' not in run.stderr:
                failures.append('%s %s was not refused: %s' % (archive, class_name, run.stderr))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failures


def options_reach_the_vm(server, pages):
    """VM options given to tools/mivo-web reach the VM, and the screen takes the window's size."""
    build = os.environ.get('MIVO_BUILD_DIR', os.path.join(REPO, 'build'))
    subprocess.run([os.path.join(REPO, 'tools/mivo-web'), '-o', os.path.join(pages, 'options'),
                    '-a', '/w 200', '-a', '/h 180', '-a', '/m 123456',
                    os.path.join(build, 'apps', 'scribble.tsk'), 'Scribble'],
                   check=True, stderr=subprocess.DEVNULL)
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = Browser(profile)
    try:
        browser.open(server.url + 'options/')
        text = browser.console_text()
        size = browser.evaluate('[Mivo.screen.width, Mivo.screen.height]')
        failures = []
        for line in ('mainWinWidth 200', 'mainWinHeight 180', 'objectHeapSize 123456'):
            if line not in text.splitlines():
                failures.append('the console lacks %r: %s' % (line, text))
        if size != [200, 180]:
            failures.append('the screen is %s, not 200 x 180' % size)
        return failures
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def wait_for_console(browser, text, seconds=60):
    """The page's console once it holds `text`; fails with what it holds after `seconds`."""
    return browser.evaluate('''new Promise((resolve, reject) => {
        const start = Date.now(), log = document.getElementById('console');
        const check = () => {
          if (log.innerText.includes(%s)) resolve(log.innerText);
          else if (Date.now() - start > %d) reject(new Error('the console lacks ' + %s + ': ' +
              log.innerText));
          else setTimeout(check, 20);
        };
        check();
      })''' % (json.dumps(text), seconds * 1000, json.dumps(json.dumps(text))))


def make_test_apps(pages):
    """The applications of tests/web/apps, each built with the kit into DIR/NAME.tsk, and their
    pages: visits and spin with console output, quiet-visits without."""
    build = os.environ.get('MIVO_BUILD_DIR', os.path.join(REPO, 'build'))
    for name in ('visits', 'spin'):
        subprocess.run([os.path.join(REPO, 'tools/mivo-app'), '-C', build, '-o',
                        os.path.join(pages, name + '.tsk'),
                        os.path.join(HERE, 'apps', name)],
                       check=True, stdout=subprocess.DEVNULL)
    for page, archive, main_class, extra in (('visits', 'visits', 'Visits', ['-c']),
                                             ('quiet-visits', 'visits', 'Visits', []),
                                             ('spin', 'spin', 'Spin', ['--console'])):
        subprocess.run([os.path.join(REPO, 'tools/mivo-web'), '-o', os.path.join(pages, page)] +
                       extra + [os.path.join(pages, archive + '.tsk'), main_class],
                       check=True, stderr=subprocess.DEVNULL)


CATALOG_FILES = r'''
JSON.stringify(FS.readdir('/store/catalogs').filter(n => n !== '.' && n !== '..').sort())
'''


def catalog_survives_reload(server):
    """A catalog created in the page (Catalog.CREATE) is one whole file, written to IndexedDB:
    after a restart the application finds its record and adds a second. Its console output is
    in the page because the page was written with -c."""
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = Browser(profile)
    try:
        failures = []
        browser.open(server.url + 'visits/')
        text = wait_for_console(browser, 'visits: ')
        if 'visits: visit 1|' not in text.splitlines():
            failures.append('the first visit: ' + text)
        files = json.loads(browser.evaluate(CATALOG_FILES))
        if files != ['Visits.pdb']:
            failures.append('the catalog folder holds %s' % files)
        # Restart ends the application (else the next visit would resume it) and loads the page
        # again.
        before = browser.evaluate('performance.timeOrigin')
        browser.evaluate("document.getElementById('restart').click()")
        wait_for_new_page(browser, before)
        text = wait_for_console(browser, 'visits: ')
        if 'visits: visit 1|visit 2|' not in text.splitlines():
            failures.append('after a reload: ' + text)
        return failures
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def console_only_when_asked(server):
    """Without -c the application's console output stays out of the page (the VM's settings
    lines are there)."""
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = Browser(profile)
    try:
        browser.open(server.url + 'quiet-visits/')
        text = browser.console_text()
        if 'visits:' in text or 'mainWinWidth 160' not in text.splitlines():
            return ['the page without -c shows: ' + text]
        return []
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


PRESS_STOP = "document.getElementById('stop').click()"


def stop_while_waiting(server):
    """Stop pressed while the application waits for events ends it as a close does: onExit
    runs and the exit status is 0; the snapshot kept while the page was hidden goes (there is
    nothing left to resume)."""
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = Browser(profile)
    try:
        browser.open(server.url + 'spin/')
        failures = []
        hide_behind_a_tab(browser)
        if not browser.evaluate(KEPT_SNAPSHOT):
            failures.append('no snapshot was kept while the page was hidden')
        browser.evaluate(PRESS_STOP)
        text = wait_for_console(browser, 'The application has ended')
        if browser.evaluate(KEPT_SNAPSHOT):
            failures.append('a snapshot is kept after Stop')
        if 'spin: onExit' not in text.splitlines() or \
                'The application has ended (exit status 0).' not in text:
            failures.append('after Stop: ' + text)
        if not browser.evaluate("document.getElementById('stop').disabled"):
            failures.append('the Stop button is still enabled once the application ended')
        return failures
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


# Answers once a timer and an animation frame of the page have run: a page that the VM does not
# give back to the browser never answers.
PAGE_TURNS = r'''
new Promise(resolve => setTimeout(() => requestAnimationFrame(() => resolve(Date.now())), 20))
'''


def stop_while_computing(server):
    """An endless loop in a handler leaves the page responsive (its timers, animation frames
    and evaluations run), and Stop ends the application at once with its trace, without
    onExit, with the exit status of a stopped application (130)."""
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = Browser(profile)
    try:
        browser.open(server.url + 'spin/')
        browser.evaluate("Mivo.screen.canvas.dispatchEvent(new KeyboardEvent('keydown', "
                         "{key: 's', code: 'KeyS', bubbles: true, cancelable: true}))")
        wait_for_console(browser, 'spin: spinning')
        failures = []
        browser.timeout = 10  # a frozen page would never answer
        for _ in range(5):
            browser.evaluate(PAGE_TURNS)
        text = browser.console_text()
        if 'has ended' in text:
            failures.append('the loop ended by itself: ' + text)
        browser.evaluate(PRESS_STOP)
        browser.timeout = 60
        text = wait_for_console(browser, 'The application has ended')
        lines = text.splitlines()
        if 'spin: onExit' in lines or 'spin: never here' in lines:
            failures.append('the application went on after Stop: ' + text)
        if 'Spin.onKey(Spin.java:' not in text:
            failures.append('the console has no trace of where it was stopped: ' + text)
        if 'stopped at the user\'s request' not in text or \
                'The application has ended (exit status 130).' not in text:
            failures.append('the console does not say that the application was stopped: ' +
                            text)
        return failures
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def test(args):
    if args.make_pages:
        make_pages(args.pages)
        make_test_apps(args.pages)
    server = Server(args.pages)
    names = args.apps.split(',') if args.apps else list(APPS)
    passed = failed = 0
    try:
        for name in names:
            started = time.monotonic()
            browser, profile = None, None
            try:
                failures, profile, browser = run_app(server, name, args.differences)
                if name == 'notes' and not failures:
                    failures = notes_survive_reload(server, browser)
                    label = 'notes, reloaded'
                    print('%s %s' % ('FAIL' if failures else 'ok  ', label))
                    if failures:
                        failed += 1
                    else:
                        passed += 1
            except Exception as error:  # a page that hangs or fails counts as a failure
                failures = ['%s: %s' % (type(error).__name__, error)]
            finally:
                if browser:
                    browser.close()
                if profile:
                    shutil.rmtree(profile, ignore_errors=True)
            for failure in failures:
                print('  %s: %s' % (name, failure))
            print('%s %s (%.1f s)' % ('FAIL' if failures else 'ok  ', name,
                                      time.monotonic() - started))
            if failures:
                failed += 1
            else:
                passed += 1
        # Each application's script cut in two by hiding and loading the page again, in one
        # browser (starting one takes seconds).
        cuts = [(name, quarter) for name in names for quarter in (1, 2, 3)] if args.cuts else []
        profile = tempfile.mkdtemp(prefix='mivo-chromium-')
        browser = None
        for name, quarter in cuts:
            started = time.monotonic()
            try:
                if browser is None:
                    browser = Browser(profile)
                    browser.call('Page.addScriptToEvaluateOnNewDocument',
                                 {'source': 'window.mivoVirtualClock = true;'}, session=True)
                failures = cut_run(server, browser, name, quarter, args.differences)
            except Exception as error:
                failures = ['%s: %s' % (type(error).__name__, error)]
                # A page that hangs takes its browser with it.
                if browser:
                    browser.close()
                browser = None
            for failure in failures:
                print('  %s: %s' % (name, failure))
            print('%s %s cut after %d/4, %s (%.1f s)' % (
                'FAIL' if failures else 'ok  ', name, quarter, HIDE[quarter][0],
                time.monotonic() - started))
            if failures:
                failed += 1
            else:
                passed += 1
        if browser:
            browser.close()
        shutil.rmtree(profile, ignore_errors=True)
        if not args.apps:
            checks = [('clock in real time', lambda: clock_runs_in_real_time(server)),
                      ('page opened as a file', lambda: file_page_explains(args.pages)),
                      ('unsafe names refused', unsafe_names_refused),
                      ('options reach the VM', lambda: options_reach_the_vm(server, args.pages)),
                      ('a catalog kept across a reload', lambda: catalog_survives_reload(server)),
                      ('console output only when asked', lambda: console_only_when_asked(server)),
                      ('Stop while waiting', lambda: stop_while_waiting(server)),
                      ('two pages keep their own snapshots',
                       lambda: pages_keep_their_own(server, args.differences)),
                      ('Restart starts afresh',
                       lambda: restart_starts_afresh(server, args.differences)),
                      ('a snapshot of another build refused',
                       lambda: other_build_refused(server, args.pages, args.differences)),
                      ('Stop while computing', lambda: stop_while_computing(server))]
            for label, check in checks:
                try:
                    failures = check()
                except Exception as error:
                    failures = ['%s: %s' % (type(error).__name__, error)]
                for failure in failures:
                    print('  %s: %s' % (label, failure))
                print('%s %s' % ('FAIL' if failures else 'ok  ', label))
                if failures:
                    failed += 1
                else:
                    passed += 1
    finally:
        server.close()
    print('browser: %d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


def measure(args):
    """Start-up to the application's first picture in real time, loaded afresh each time (the
    cache off, a new page each load)."""
    server = Server(args.pages)
    profile = tempfile.mkdtemp(prefix='mivo-chromium-')
    browser = Browser(profile)
    try:
        browser.call('Network.enable', session=True)
        browser.call('Network.setCacheDisabled', {'cacheDisabled': True}, session=True)
        times = []
        for _ in range(args.measure):
            browser.open(server.url + args.app + '/')
            times.append(browser.evaluate('Mivo.screen.firstPaint'))
        print('first paint (ms after navigation start): %s' % ', '.join(
            '%.0f' % t for t in times))
        print('median %.0f ms over %d loads' % (statistics.median(times), len(times)))
    finally:
        browser.close()
        server.close()
        shutil.rmtree(profile, ignore_errors=True)
    return 0


def measure_snapshots(args):
    """For each sample application, halfway through its script: the snapshot's size, the time
    from the page's request to the snapshot committed in IndexedDB, and the first picture of a
    visit that resumes it against that of a fresh visit (real time, medians)."""
    server = Server(args.pages)
    try:
        for name in (args.apps.split(',') if args.apps else list(APPS)):
            profile = tempfile.mkdtemp(prefix='mivo-chromium-')
            browser = open_virtual(server, name, profile)
            try:
                fresh = []
                for _ in range(args.measure_snapshots):
                    browser.open(server.url + name + '/')
                    fresh.append(browser.evaluate('Mivo.screen.firstPaint'))
                lines = script_lines(open(os.path.join(REPO, 'tests/apps',
                                                       name + '.events')).read())
                play(browser, parse_script('\n'.join(lines[:safe_cut(lines, len(lines) // 2)])),
                     args.differences)
                writes, resumed = [], []
                for _ in range(args.measure_snapshots):
                    writes.append(browser.evaluate(
                        '(async () => { const n = Mivo.snapshot.kept, t = performance.now(); '
                        'Mivo.input.suspend(); await Mivo.snapshot.whenKept(n + 1); '
                        'return performance.now() - t; })()'))
                    size = browser.evaluate(KEPT_SNAPSHOT)
                    browser.open(server.url + name + '/')
                    resumed.append(browser.evaluate('Mivo.screen.firstPaint'))
                print('%-10s snapshot %6d bytes, kept in %5.1f ms; first picture: fresh %4.0f ms, '
                      'resumed %4.0f ms' % (name, size, statistics.median(writes),
                                            statistics.median(fresh), statistics.median(resumed)))
            finally:
                browser.close()
                shutil.rmtree(profile, ignore_errors=True)
    finally:
        server.close()
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--pages', required=True, help='folder with one page folder per app')
    parser.add_argument('--make-pages', action='store_true',
                        help='write the pages first with tools/mivo-web')
    parser.add_argument('--apps', help='comma-separated names (default: all five)')
    parser.add_argument('--differences', default=os.path.join(REPO, 'build-web',
                                                               'browser-differences'))
    parser.add_argument('--no-cuts', dest='cuts', action='store_false',
                        help='leaves out the scripts cut in two by a reload')
    parser.add_argument('--measure', type=int, help='measure start-up over N loads')
    parser.add_argument('--app', default='scribble', help='the page --measure loads')
    parser.add_argument('--measure-snapshots', type=int, metavar='N',
                        help='measure snapshots and resumed visits over N loads per app')
    args = parser.parse_args()
    if args.measure_snapshots:
        return measure_snapshots(args)
    return measure(args) if args.measure else test(args)


if __name__ == '__main__':
    sys.exit(main())
