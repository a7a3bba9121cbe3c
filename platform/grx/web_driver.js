// The page's side of the web driver (web_driver.cpp), linked into mivo.js: the canvas that shows
// the screen at a whole-number scale with crisp pixels, and the pointer and keyboard as GRX
// events queued for the driver, the Stop button's request and the page's request for a snapshot
// when it is hidden. Mivo.input.whenIdle() resolves once the VM has taken every queued item and
// waits for more, or has ended (the browser tests take their screenshots then).
var Mivo = {};

Mivo.screen = {
  canvas: null,
  frame: null,   // an off-screen canvas of the screen's own size
  width: 0,
  height: 0,
  scale: 1,      // device pixels per screen pixel
  firstPaint: null,  // performance.now() when the application's first picture was drawn

  attach: function (canvas) {
    Mivo.screen.canvas = canvas;
    window.addEventListener('resize', function () { Mivo.screen.fit(); });
  },

  // The largest whole scale that fits the window (less room for the Stop button and the console
  // below), at least 1.
  fit: function () {
    var s = Mivo.screen, c = s.canvas;
    if (!c || !s.width) return;
    var ratio = window.devicePixelRatio || 1;
    var room = c.parentElement ? c.parentElement.clientWidth : window.innerWidth;
    var roomW = Math.max(1, Math.min(room, window.innerWidth) - 16) * ratio;
    var roomH = Math.max(1, window.innerHeight - 210) * ratio;
    var scale = Math.max(1, Math.floor(Math.min(roomW / s.width, roomH / s.height)));
    if (scale !== s.scale || c.width !== s.width * scale || c.height !== s.height * scale) {
      s.scale = scale;
      c.width = s.width * scale;
      c.height = s.height * scale;
      c.style.width = (c.width / ratio) + 'px';
      c.style.height = (c.height / ratio) + 'px';
    }
    s.draw();
  },

  draw: function () {
    var s = Mivo.screen;
    if (!s.canvas || !s.frame) return;
    var ctx = s.canvas.getContext('2d');
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(s.frame, 0, 0, s.width * s.scale, s.height * s.scale);
  },

  // Shows a picture of width x height RGBA pixels; `app` tells a picture of the application
  // from the blank screen of a mode change.
  show: function (rgba, width, height, app) {
    var s = Mivo.screen;
    if (!s.canvas) return;
    if (!s.frame || s.width !== width || s.height !== height) {
      s.frame = document.createElement('canvas');
      s.frame.width = width;
      s.frame.height = height;
      s.width = width;
      s.height = height;
      s.fit();
    }
    var image = new ImageData(width, height);
    image.data.set(rgba);
    s.frame.getContext('2d').putImageData(image, 0, 0);
    s.draw();
    if (app && s.firstPaint === null) s.firstPaint = performance.now();
  },

  // The screen pixel under a point of the page, kept on the screen as a real mouse is.
  pixelAt: function (clientX, clientY) {
    var s = Mivo.screen, r = s.canvas.getBoundingClientRect();
    var x = Math.floor((clientX - r.left) * s.width / r.width);
    var y = Math.floor((clientY - r.top) * s.height / r.height);
    return [Math.min(Math.max(x, 0), s.width - 1), Math.min(Math.max(y, 0), s.height - 1)];
  }
};

Mivo.input = {
  virtualClock: false,
  items: [],        // [1, flags, x, y, buttons, key, kbstat] or [2, milliseconds]
  wakers: [],
  idleWaiters: [],
  idleHooks: [],    // called whenever the VM waits with nothing queued
  idle: false,
  waiting: false,   // the VM waits for input (in wait)
  stopPending: false,  // Stop was pressed while the VM computed
  suspendPending: false,  // the page was hidden or left: a snapshot is wanted at the next wait
  turns: [],        // the VM's computing, paused for the browser's turn
  channel: null,
  x: 0, y: 0, buttons: 0,

  push: function (item) {
    var i = Mivo.input;
    if (Mivo.ended) return;
    i.items.push(item);
    i.idle = false;
    var wakers = i.wakers;
    i.wakers = [];
    wakers.forEach(function (wake) { wake(); });
  },

  // Fills out[0..6] with the oldest item, or kind 0.
  take: function (out) {
    var item = Mivo.input.items.shift();
    out.fill(0);
    if (item) out.set(item);
  },

  // Resolves when an item arrives or after timeoutMs (negative: no limit).
  wait: function (timeoutMs) {
    var i = Mivo.input;
    if (i.stopPending) {
      // The program has come back to its events since Stop was pressed: it ends in order.
      i.stopPending = false;
      i.close();
    }
    if (i.items.length || i.suspendPending) return Promise.resolve();
    i.idle = true;
    i.idleHooks.forEach(function (hook) { hook(); });
    var waiters = i.idleWaiters;
    i.idleWaiters = [];
    waiters.forEach(function (resolve) { resolve(); });
    i.waiting = true;
    return new Promise(function (resolve) {
      var timer = null, over = false;
      // Whichever comes first, an item or the time-out, ends this wait and no later one.
      var done = function () {
        if (over) return;
        over = true;
        if (timer !== null) clearTimeout(timer);
        i.waiting = false;
        resolve();
      };
      i.wakers.push(done);
      if (timeoutMs >= 0) timer = setTimeout(done, timeoutMs);
    });
  },

  // Gives the browser its turn while the VM computes: resolves in a task of its own, queued
  // behind what the page has to do (a message rather than a timer, which browsers hold back
  // for some milliseconds when timers follow each other).
  browserTurn: function () {
    var i = Mivo.input;
    if (!i.channel) {
      i.channel = new MessageChannel();
      i.channel.port1.onmessage = function () {
        var resume = i.turns.shift();
        if (resume) resume();
      };
    }
    return new Promise(function (resolve) {
      i.turns.push(resolve);
      i.channel.port2.postMessage(0);
    });
  },

  // The page's Stop button: a program waiting for input gets a close (Alt+F4) and ends as it
  // does when its window is closed; one that computes is stopped where it is (takeStop).
  stop: function () {
    var i = Mivo.input;
    if (Mivo.ended) return;
    if (i.waiting) i.close();
    else i.stopPending = true;
  },

  // The page is hidden or left: the VM keeps a snapshot where it waits (at once when it waits
  // now, else at its next wait) and goes on.
  suspend: function () {
    var i = Mivo.input;
    if (Mivo.ended || i.suspendPending) return;
    i.suspendPending = true;
    var wakers = i.wakers;
    i.wakers = [];
    wakers.forEach(function (wake) { wake(); });
  },

  // Whether a snapshot is wanted; `take` clears the request.
  suspendRequested: function (take) {
    var i = Mivo.input, pending = i.suspendPending;
    if (take) i.suspendPending = false;
    return pending;
  },

  // Whether Stop was pressed while the VM computed; the request is taken.
  takeStop: function () {
    var i = Mivo.input, pending = i.stopPending;
    i.stopPending = false;
    return pending;
  },

  close: function () {
    var i = Mivo.input;
    i.push([1, 0x80, i.x, i.y, i.buttons, 0x16B, 8]);  // Alt+F4
  },

  // The VM has ended: nothing will take input any more.
  finish: function () {
    var i = Mivo.input;
    i.idle = true;
    i.items = [];
    i.stopPending = false;
    i.suspendPending = false;
    var waiters = i.idleWaiters;
    i.idleWaiters = [];
    waiters.forEach(function (resolve) { resolve(); });
  },

  whenIdle: function () {
    var i = Mivo.input;
    if (i.idle && !i.items.length) return Promise.resolve();
    return new Promise(function (resolve) { i.idleWaiters.push(resolve); });
  },

  kbstat: function (e) {
    var state = 0;
    if (e.shiftKey) state |= 2;
    if (e.ctrlKey) state |= 4;
    if (e.altKey) state |= 8;
    if (e.getModifierState && e.getModifierState('NumLock')) state |= 0x20;
    if (e.getModifierState && e.getModifierState('CapsLock')) state |= 0x40;
    return state;
  },

  event: function (flags, key, kbstat) {
    var i = Mivo.input;
    i.push([1, flags, i.x, i.y, i.buttons, key, kbstat]);
  },

  // The pointer: the left button (or a finger, or a pen) is the pen; right and middle buttons
  // are passed on as such.
  pointer: function (e, kind) {
    var i = Mivo.input;
    if (!Mivo.screen.width) return;
    var p = Mivo.screen.pixelAt(e.clientX, e.clientY);
    var moved = p[0] !== i.x || p[1] !== i.y;
    i.x = p[0];
    i.y = p[1];
    var bits = [1, 4, 2][e.button] || 0;  // GR_M_LEFT, GR_M_MIDDLE, GR_M_RIGHT
    var downFlag = {1: 0x02, 2: 0x08, 4: 0x20}[bits], upFlag = {1: 0x04, 2: 0x10, 4: 0x40}[bits];
    if (kind === 'down' && bits) {
      i.buttons |= bits;
      i.event(downFlag, 0, i.kbstat(e));
    } else if (kind === 'up' && bits && (i.buttons & bits)) {
      i.buttons &= ~bits;
      i.event(upFlag, 0, i.kbstat(e));
    } else if (kind === 'move' && moved) {
      i.event(0x01, 0, i.kbstat(e));
    }
  },

  // Extended keys: [plain, Shift, Ctrl, Alt] BIOS scan codes (0: as plain), as the sdl driver.
  extended: {
    Home: [0x47, 0, 0x77, 0x97], ArrowUp: [0x48, 0, 0x8D, 0x98], PageUp: [0x49, 0, 0x84, 0x99],
    ArrowLeft: [0x4B, 0, 0x73, 0x9B], ArrowRight: [0x4D, 0, 0x74, 0x9D],
    End: [0x4F, 0, 0x75, 0x9F], ArrowDown: [0x50, 0, 0x91, 0xA0],
    PageDown: [0x51, 0, 0x76, 0xA1], Insert: [0x52, 0, 0x92, 0xA2],
    Delete: [0x53, 0, 0x93, 0xA3],
    F1: [0x3B, 0x54, 0x5E, 0x68], F2: [0x3C, 0x55, 0x5F, 0x69], F3: [0x3D, 0x56, 0x60, 0x6A],
    F4: [0x3E, 0x57, 0x61, 0x6B], F5: [0x3F, 0x58, 0x62, 0x6C], F6: [0x40, 0x59, 0x63, 0x6D],
    F7: [0x41, 0x5A, 0x64, 0x6E], F8: [0x42, 0x5B, 0x65, 0x6F], F9: [0x43, 0x5C, 0x66, 0x70],
    F10: [0x44, 0x5D, 0x67, 0x71], F11: [0x85, 0x87, 0x89, 0x8B], F12: [0x86, 0x88, 0x8A, 0x8C]
  },
  altLetters: [0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
               0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C],

  // The GRX code of a key press, or 0 when it gives none (a lone modifier, a character
  // beyond Latin-1).
  keyCode: function (e) {
    var i = Mivo.input, shift = e.shiftKey, ctrl = e.ctrlKey, alt = e.altKey;
    var k = i.extended[e.key];
    if (k) {
      var code = alt && k[3] ? k[3] : ctrl && k[2] ? k[2] : shift && k[1] ? k[1] : k[0];
      return 0x100 + code;
    }
    switch (e.key) {
      case 'Enter': return alt ? 0x11C : ctrl ? 0x0A : 0x0D;
      case 'Backspace': return alt ? 0x10E : ctrl ? 0x7F : 0x08;
      case 'Tab': return alt ? 0x1A5 : ctrl ? 0x194 : shift ? 0x10F : 0x09;
      case 'Escape': return alt ? 0x101 : 0x1B;
    }
    var m = /^(Key([A-Z])|Digit([0-9]))$/.exec(e.code || '');
    if (alt) {
      if (!m) return 0;
      if (m[2]) return 0x100 + i.altLetters[m[2].charCodeAt(0) - 65];
      return 0x100 + 0x78 + ('1234567890'.indexOf(m[3]));
    }
    if (ctrl) {
      var letter = m && m[2] ? m[2] : (e.key.length === 1 ? e.key.toUpperCase() : '');
      if (letter >= 'A' && letter <= 'Z' && letter.length === 1) return letter.charCodeAt(0) - 64;
      return 0;
    }
    if (e.key.length === 1 && e.key.charCodeAt(0) <= 0xFF) return e.key.charCodeAt(0);
    return 0;
  },

  attach: function (canvas) {
    var i = Mivo.input;
    i.virtualClock = typeof window !== 'undefined' && window.mivoVirtualClock === true;
    canvas.style.touchAction = 'none';
    canvas.addEventListener('pointerdown', function (e) {
      if (canvas.setPointerCapture) {
        try { canvas.setPointerCapture(e.pointerId); } catch (error) { /* synthetic pointer */ }
      }
      canvas.focus();
      Mivo.audio.unlock();
      i.pointer(e, 'down');
      e.preventDefault();
    });
    canvas.addEventListener('pointermove', function (e) { i.pointer(e, 'move'); });
    canvas.addEventListener('pointerup', function (e) { i.pointer(e, 'up'); e.preventDefault(); });
    canvas.addEventListener('pointercancel', function (e) { i.pointer(e, 'up'); });
    canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    window.addEventListener('keydown', function (e) {
      if (e.isComposing) return;
      var code = i.keyCode(e);
      if (!code) return;
      Mivo.audio.unlock();
      i.event(0x80, code, i.kbstat(e));
      e.preventDefault();
    });
    // Virtual time passes only through these (see web_driver.cpp).
    canvas.addEventListener('mivowait', function (e) {
      var ms = Math.floor(Number(e.detail));
      if (i.virtualClock && ms > 0 && ms <= 0x7FFFFFFF) i.push([2, ms]);
    });
  }
};
