// The system layer of the VM in a page, linked into mivo.js after the web driver's side:
// start-up (the class library, the fonts and the application's archives fetched into the
// browser's file system), the application's files kept in IndexedDB between visits, the
// application itself kept there as a snapshot while the page is hidden or left and resumed on
// the next visit, and tones through Web Audio.
//
// The page sets Module.mivoConfig = {className, archives: [names], files: [names], options,
// width, height, console} before loading mivo.js (console true: the application's console
// output is shown with the VM's own lines); every name is fetched from the page's own folder. The
// application works in /store/app, catalogs live in /store/catalogs; /store is kept in
// IndexedDB. The files named in `files` (under files/ beside the page) are put into /store/app
// on the first visit only, so a later visit finds what the application left.

Mivo.audio = {
  context: null,
  oscillator: null,
  gain: null,
  tones: 0,  // tones started, for the tests

  open: function () {
    var AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return false;
    try {
      var a = Mivo.audio;
      a.context = new AudioContext();
      a.gain = a.context.createGain();
      a.gain.gain.value = 0;
      a.gain.connect(a.context.destination);
      a.oscillator = a.context.createOscillator();
      a.oscillator.type = 'square';
      a.oscillator.connect(a.gain);
      a.oscillator.start();
      return true;
    } catch (error) {
      return false;
    }
  },

  // A square wave of hz from now on; 0, or a frequency the device cannot play, is silence.
  set: function (hz) {
    var a = Mivo.audio;
    if (!a.context) return;
    var now = a.context.currentTime;
    if (hz > 0 && hz < a.context.sampleRate / 2) {
      a.tones++;
      a.oscillator.frequency.setValueAtTime(hz, now);
      a.gain.gain.setValueAtTime(0.12, now);
    } else {
      a.gain.gain.setValueAtTime(0, now);
    }
  },

  close: function () {
    var a = Mivo.audio;
    if (a.context) a.context.close();
    a.context = null;
  },

  // Browsers start audio only after the user has touched the page.
  unlock: function () {
    var a = Mivo.audio;
    if (a.context && a.context.state === 'suspended') a.context.resume();
  }
};

Mivo.storage = {
  busy: false,
  again: false,
  settledWaiters: [],
  lastState: '',

  // A fingerprint of the kept files: names, sizes and times, so that an unchanged folder is
  // not written to IndexedDB again at every pause.
  fingerprint: function () {
    var parts = [];
    (function walk(path) {
      var names;
      try { names = FS.readdir(path); } catch (error) { return; }
      names.sort().forEach(function (name) {
        if (name === '.' || name === '..') return;
        var full = path + '/' + name, st = FS.stat(full);
        parts.push(full + ':' + st.size + ':' + st.mtime.getTime() + ':' + st.mode);
        if (FS.isDir(st.mode)) walk(full);
      });
    })('/store');
    return parts.join('\n');
  },

  // Writes what changed in /store to IndexedDB (one write at a time).
  sync: function () {
    var s = Mivo.storage;
    if (s.busy) { s.again = true; return; }
    var state = s.fingerprint();
    if (state === s.lastState) { s.settle(); return; }
    s.busy = true;
    FS.syncfs(false, function (error) {
      s.busy = false;
      if (error) Module.printErr('mivo: the files could not be kept: ' + error);
      else s.lastState = state;
      if (s.again) { s.again = false; s.sync(); } else s.settle();
    });
  },

  settle: function () {
    var s = Mivo.storage, waiters = s.settledWaiters;
    s.settledWaiters = [];
    waiters.forEach(function (resolve) { resolve(); });
  },

  // Resolves once everything written so far is in IndexedDB.
  settled: function () {
    return new Promise(function (resolve) {
      Mivo.storage.settledWaiters.push(resolve);
      Mivo.storage.sync();
    });
  }
};

// The application kept between visits. When the page is hidden or left the VM writes a snapshot
// of it to Mivo.snapshot.path where it waits (and goes on); the page keeps that in IndexedDB
// under the page's own address, so that pages of one origin keep theirs apart. On the next visit
// the page puts it back at the path before the VM starts, and the VM resumes from it. It is
// dropped when the application ends (its own exit, an error, Stop), when the VM refuses it (made
// by another build or with other archives) and by the Restart button.
Mivo.snapshot = {
  path: '/snapshot/app.snapshot',
  key: location.origin + location.pathname.replace(/\/index\.html$/, '/'),
  database: null,
  last: Promise.resolve(),  // the latest write, committed
  kept: 0,                  // snapshots the VM wrote in this visit
  keptWaiters: [],          // [count, resolve] of whenKept
  off: false,               // Restart: nothing more is kept

  open: function () {
    var sn = Mivo.snapshot;
    if (!sn.database) {
      sn.database = new Promise(function (resolve, reject) {
        var request = indexedDB.open('mivo-snapshots', 1);
        request.onupgradeneeded = function () { request.result.createObjectStore('snapshots'); };
        request.onsuccess = function () { resolve(request.result); };
        request.onerror = function () { reject(request.error); };
      });
    }
    return sn.database;
  },

  // The kept snapshot's bytes, or null.
  load: function () {
    var sn = Mivo.snapshot;
    return sn.open().then(function (db) {
      return new Promise(function (resolve, reject) {
        var request = db.transaction('snapshots').objectStore('snapshots').get(sn.key);
        request.onsuccess = function () { resolve(request.result || null); };
        request.onerror = function () { reject(request.error); };
      });
    });
  },

  // Keeps `bytes`, or drops the snapshot (null). IndexedDB runs writes to one store in the order
  // they were made, so each is made at once, without waiting for the one before: a page being
  // left has no later turn to make it in.
  write: function (bytes) {
    var sn = Mivo.snapshot;
    var done = sn.open().then(function (db) {
      return new Promise(function (resolve, reject) {
        var tx = db.transaction('snapshots', 'readwrite'), store = tx.objectStore('snapshots');
        if (bytes) store.put(bytes, sn.key);
        else store.delete(sn.key);
        tx.oncomplete = function () { resolve(); };
        tx.onerror = tx.onabort = function () { reject(tx.error); };
        // Sent now rather than when this task ends.
        if (tx.commit) tx.commit();
      });
    });
    sn.last = done.catch(function (error) {
      Module.printErr('mivo: the snapshot could not be ' + (bytes ? 'kept' : 'dropped') + ': ' +
                      error);
    });
    return sn.last;
  },

  // Resolves once every write made so far is committed.
  settled: function () { return Mivo.snapshot.last; },

  // Resolves once the VM has written `count` snapshots in this visit and the page has kept them.
  whenKept: function (count) {
    var sn = Mivo.snapshot;
    if (sn.kept >= count) return sn.settled();
    return new Promise(function (resolve) { sn.keptWaiters.push([count, resolve]); });
  },

  // The page is hidden or left: the VM is asked for a snapshot where it waits.
  request: function () {
    if (Mivo.snapshot.off || Mivo.ended) return;
    Mivo.input.suspend();
  },

  // Called by the VM: it has written a snapshot to `path` (kept true), or refused the one it found
  // there, or the application has ended (kept false).
  changed: function (kept) {
    var sn = Mivo.snapshot;
    if (kept && !sn.off) {
      sn.kept++;
      var written = sn.write(FS.readFile(sn.path));
      sn.keptWaiters = sn.keptWaiters.filter(function (waiter) {
        if (sn.kept < waiter[0]) return true;
        written.then(waiter[1]);
        return false;
      });
      // The application's files as the snapshot finds them.
      Mivo.storage.sync();
    } else {
      sn.drop();
    }
  },

  drop: function () {
    var sn = Mivo.snapshot;
    try { FS.unlink(sn.path); } catch (error) { /* none */ }
    return sn.write(null);
  },

  // The Restart button: the application ends as with Stop (at once if it computes), the snapshot
  // goes and the page loads again, which starts the application afresh.
  restart: function () {
    var sn = Mivo.snapshot;
    if (sn.off) return;
    sn.off = true;
    var again = function () {
      // The files the application wrote as it ended are kept first.
      Promise.all([sn.drop(), Mivo.storage.settled()]).then(function () { location.reload(); });
    };
    if (Mivo.ended || !Mivo.started) { again(); return; }
    sn.afterEnd = again;
    Mivo.input.stop();
  }
};

Mivo.start = function () {
  var config = Module.mivoConfig || {};
  var safe = /^[A-Za-z0-9._-]+$/;
  var archives = (config.archives || []).filter(function (name) { return safe.test(name); });
  var width = config.width || 160, height = config.height || 160;

  // The VM's options, each a flag or a number (tools/mivo-web checks them too).
  var options = (config.options || []).map(String).filter(function (option) {
    return /^(\/[lmstwhb]|[0-9]{1,9})$/.test(option);
  });
  Module.thisProgram = '/mivo/mivo';
  Module.arguments = options.concat([String(config.className || 'mivo/ui/Welcome')],
      archives.map(function (name) { return '/mivo/app/' + name; }));

  function fetchBytes(url) {
    return fetch(url, {credentials: 'same-origin'}).then(function (response) {
      if (!response.ok) throw new Error(url + ': ' + response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    }).then(function (buffer) { return new Uint8Array(buffer); });
  }

  function makeDirs(path) {
    var sofar = '';
    path.split('/').slice(0, -1).forEach(function (part) {
      if (!part) return;
      sofar += '/' + part;
      try { FS.mkdir(sofar); } catch (error) { /* there already */ }
    });
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    Mivo.screen.attach(Module.canvas);
    Mivo.input.attach(Module.canvas);
    FS.mkdir('/mivo');
    FS.mkdir('/mivo/app');
    FS.mkdir('/store');
    FS.mount(IDBFS, {}, '/store');
    ENV.GRX20DRV = 'web gw ' + width + ' gh ' + height;
    ENV.GRXFONT = '/mivo';
    ENV.MIVO_CATALOGS = '/store/catalogs';
    FS.mkdir('/snapshot');
    ENV.MIVO_SNAPSHOT = Mivo.snapshot.path;
    if (/^[0-9a-f]{8,64}$/.test(config.build || '')) ENV.MIVO_WEB_BUILD = config.build;
    if (config.console === true) ENV.MIVO_CONSOLE = 'stdout';

    addRunDependency('mivo-files');
    var fetches = [['mivo.tsk', '/mivo/mivo.tsk'], ['helv11.fnt', '/mivo/helv11.fnt'],
                   ['helv11b.fnt', '/mivo/helv11b.fnt']].concat(
        archives.map(function (name) { return [name, '/mivo/app/' + name]; }));
    var loaded = Promise.all(fetches.map(function (f) {
      return fetchBytes(f[0]).then(function (bytes) { FS.writeFile(f[1], bytes); });
    }));
    var restored = new Promise(function (resolve) {
      FS.syncfs(true, function (error) {
        if (error) Module.printErr('mivo: the kept files could not be read: ' + error);
        resolve();
      });
    }).then(function () {
      try { FS.mkdir('/store/app'); } catch (error) { /* kept from an earlier visit */ }
      try { FS.mkdir('/store/catalogs'); } catch (error) { /* kept */ }
      if (FS.analyzePath('/store/.seeded').exists) return;
      var files = (config.files || []).filter(function (name) {
        return /^[A-Za-z0-9._-]+(\/[A-Za-z0-9._-]+)*$/.test(name) && !/(^|\/)\.\.?(\/|$)/.test(name);
      });
      return Promise.all(files.map(function (name) {
        return fetchBytes('files/' + name.split('/').map(encodeURIComponent).join('/'))
            .then(function (bytes) {
              makeDirs('/store/app/' + name);
              FS.writeFile('/store/app/' + name, bytes);
            });
      })).then(function () { FS.writeFile('/store/.seeded', ''); });
    });
    // The snapshot of an earlier visit, which the VM resumes from.
    var resumable = Mivo.snapshot.load().then(function (bytes) {
      if (bytes) FS.writeFile(Mivo.snapshot.path, bytes);
    }, function (error) {
      Module.printErr('mivo: the kept snapshot could not be read: ' + error);
    });
    Promise.all([loaded, restored, resumable]).then(function () {
      FS.chdir('/store/app');
      Mivo.storage.lastState = '';
      removeRunDependency('mivo-files');
    }, function (error) {
      Module.printErr('mivo: cannot load the application: ' + error.message);
    });
  });
  // The files are written to IndexedDB whenever the application pauses, and when it ends.
  Mivo.input.idleHooks.push(function () { Mivo.storage.sync(); });
  // The application has ended: there is nothing left to resume.
  var ended = function () {
    Mivo.ended = true;
    Mivo.input.finish();
    Mivo.storage.sync();
    Mivo.snapshot.drop();
    if (Mivo.snapshot.afterEnd) Mivo.snapshot.afterEnd();
  };
  var pageExit = Module.onExit, pageAbort = Module.onAbort, pageReady = Module.onRuntimeInitialized;
  Module.onExit = function (status) {
    ended();
    if (pageExit) pageExit(status);
  };
  Module.onAbort = function (what) {
    ended();
    if (pageAbort) pageAbort(what);
  };
  Module.onRuntimeInitialized = function () {
    Mivo.started = true;
    if (pageReady) pageReady();
  };
  // Hidden is the moment a page can count on (a phone's browser may discard a hidden tab without
  // a word); pagehide comes too when the page is left, with little time to write anything.
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') Mivo.snapshot.request();
  });
  window.addEventListener('pagehide', function () {
    Mivo.snapshot.request();
    Mivo.storage.sync();
  });
};

Mivo.start();
