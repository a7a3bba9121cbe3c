// The system layer of the VM in a page, linked into mivo.js after the web driver's side:
// start-up (the class library, the fonts and the application's archives fetched into the
// browser's file system), the application's files kept in IndexedDB between visits, and tones
// through Web Audio.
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
    Promise.all([loaded, restored]).then(function () {
      FS.chdir('/store/app');
      Mivo.storage.lastState = '';
      removeRunDependency('mivo-files');
    }, function (error) {
      Module.printErr('mivo: cannot load the application: ' + error.message);
    });
  });
  // The files are written to IndexedDB whenever the application pauses, and when it ends.
  Mivo.input.idleHooks.push(function () { Mivo.storage.sync(); });
  var pageExit = Module.onExit;
  Module.onExit = function (status) {
    Mivo.ended = true;
    Mivo.input.finish();
    Mivo.storage.sync();
    if (pageExit) pageExit(status);
  };
  window.addEventListener('pagehide', function () { Mivo.storage.sync(); });
};

Mivo.start();
