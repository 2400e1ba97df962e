// The page's side of the game: the store's folder kept in IndexedDB, the page's lifecycle, sound
// started by the first touch, and what tests read. Runs inside the module, before the game starts.

// SDL's preference folder is under /libsdl: it lives in IndexedDB. The game starts once the last
// saved copy is back in memory.
Module.preRun = [].concat(Module.preRun || [], function () {
  FS.mkdir('/libsdl');
  FS.mount(IDBFS, {}, '/libsdl');
  if (typeof window.salvoBeforeStart === 'function') window.salvoBeforeStart(FS);
  addRunDependency('salvo-store');
  FS.syncfs(true, function (err) {
    if (err) console.warn('salvo: the saved game could not be read from IndexedDB: ' + err);
    removeRunDependency('salvo-store');
  });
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

// Copies the folder to IndexedDB. Each copy is one IndexedDB transaction, so a closed tab keeps
// either the previous copy or this one. Copies asked for while one runs become one copy after it;
// `now` starts one at once (the page is going away and may not live to see the running one end).
(function () {
  var running = false, again = false;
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
  // No copy running or waiting: everything committed so far is in IndexedDB.
  Module.salvoSaveIdle = function () { return !running && !again; };
  Module.salvoSync = function (now) {
    if (running && !now) again = true;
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
  window.addEventListener('pagehide', function () { hidden(); Module.salvoSync(true); });

  // Browsers start sound only from a touch, click or key: the first one resumes SDL's audio.
  function startSound() {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state === 'suspended') ctx.resume();
    if (ctx) ['touchend', 'mousedown', 'keydown'].forEach(function (t) { window.removeEventListener(t, startSound, true); });
  }
  ['touchend', 'mousedown', 'keydown'].forEach(function (t) { window.addEventListener(t, startSound, true); });
})();

Module.postRun = [].concat(Module.postRun || [], function () { Module.setStatus(''); });
