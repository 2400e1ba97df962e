// The page's side of the game: the store's folder kept in IndexedDB, the page's lifecycle, Back,
// sound started by the first touch, the app kept for offline use, and what tests read. Runs inside
// the module, before the game starts.

// SDL's preference folder is under /libsdl: it lives in IndexedDB. The game starts once the last
// saved copy is back in memory.
Module.preRun = [].concat(Module.preRun || [], function () {
  FS.mkdir('/libsdl');
  FS.mount(IDBFS, {}, '/libsdl');
  if (typeof window.salvoBeforeStart === 'function') window.salvoBeforeStart(FS);
  addRunDependency('salvo-store');
  Module.salvoRestore(function () { removeRunDependency('salvo-store'); });
  // A deployment's settings (the score server, leaderboard ids) beside the page, as --settings
  // gives them on desktop; none is the offline game. A command line of ?args= keeps its own.
  if (Module.arguments.indexOf('--settings') >= 0) return;
  addRunDependency('salvo-settings');
  fetch('settings.json', { cache: 'no-store', credentials: 'omit' })
    .then(function (r) { return r.ok ? r.text() : null; })
    .then(function (text) {
      if (text !== null) {
        FS.writeFile('/settings.json', text);
        // The very array main is given: pushing to it (not replacing it) reaches the command line.
        Module.arguments.push('--settings', '/settings.json');
      }
    })
    .catch(function (e) { console.warn('salvo: settings.json could not be read: ' + e); })
    .finally(function () { removeRunDependency('salvo-settings'); });
});

// The folder and IndexedDB, one copy at a time in either direction: two at once each compare the
// folder with what is stored and write their own difference, so an older copy can land last, and a
// copy out while the saved one is still coming in would store the empty folder over it. Each copy
// is one IndexedDB transaction, so a closed tab keeps either the previous copy or this one. Copies
// asked for while one runs become one copy after it; none runs before the saved copy is back.
(function () {
  var running = false, again = false, restored = false;
  Module.salvoSaved = 0;
  function copy() {
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) console.warn('salvo: saving to IndexedDB failed: ' + err);
      else Module.salvoSaved++;
      if (again) { again = false; copy(); }
    });
  }
  Module.salvoRestore = function (done) {
    running = true;
    FS.syncfs(true, function (err) {
      if (err) console.warn('salvo: the saved game could not be read from IndexedDB: ' + err);
      running = false;
      restored = true;
      again = false;  // nothing was committed before the game started
      done();
    });
  };
  // No copy running or waiting: everything committed so far is in IndexedDB.
  Module.salvoSaveIdle = function () { return restored && !running && !again; };
  Module.salvoSync = function () {
    if (!restored) return;
    if (running) again = true;
    else copy();
  };
})();

// The run is over (its frames are done, or the game quit): the dump and the store are written.
Module.salvoEnded = function () { Module.salvoRunEnded = true; };

Module.salvoDump = function () { return JSON.parse(UTF8ToString(Module._salvo_dump())); };

(function () {
  var paused = false;
  function hidden() {
    if (Module._salvo_page_hidden && runtimeInitialized) Module._salvo_page_hidden();
  }
  // Hidden: the store is committed and copied, and no frame runs until the page shows again.
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') {
      hidden();
      if (Browser.mainLoop.func && !paused) { paused = true; Browser.mainLoop.pause(); }
    } else if (paused) {
      paused = false;
      Browser.mainLoop.resume();
    }
  });
  // A page frozen in the background (or left) may never run again: commit and copy first.
  window.addEventListener('pagehide', hidden);
  document.addEventListener('freeze', hidden);

  // A phone's Back: while the game is up an entry of its own is on the page's history, and Back
  // takes it to close the topmost screen or pause, as Escape does. From the title Back leaves.
  var backHeld = false;
  function holdBack() {
    if (backHeld) return;
    backHeld = true;
    history.pushState({ salvo: 'game' }, '');
  }
  window.addEventListener('popstate', function () {
    if (!backHeld) return;
    backHeld = false;
    if (runtimeInitialized && Module._salvo_back && Module._salvo_back()) history.back();
    else holdBack();
  });
  // Browsers skip, on Back, entries a page added before the player touched it.
  ['touchend', 'mousedown', 'keydown'].forEach(function (t) { window.addEventListener(t, holdBack, true); });

  // Browsers start sound only from a touch, click or key: the first one resumes SDL's audio.
  function startSound() {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state === 'suspended') ctx.resume();
    if (ctx) ['touchend', 'mousedown', 'keydown'].forEach(function (t) { window.removeEventListener(t, startSound, true); });
  }
  ['touchend', 'mousedown', 'keydown'].forEach(function (t) { window.addEventListener(t, startSound, true); });
})();

Module.postRun = [].concat(Module.postRun || [], function () { Module.setStatus(''); });

// The app's files kept for offline use and updated in the background (sw.js). Each start asks
// whether a new build is served (offline it cannot, and plays on the kept one).
if ('serviceWorker' in navigator) {
  window.addEventListener('load', function () {
    navigator.serviceWorker.getRegistration().then(function (kept) {
      // register() again would not look for a new build.
      if (kept) return kept.update().catch(function () {});
      return navigator.serviceWorker.register('sw.js');
    }).catch(function (e) {
      console.warn('salvo: the app cannot be kept for offline use: ' + e);
    });
  });
}
