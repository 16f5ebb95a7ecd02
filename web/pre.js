// Runs before the game starts: the data folder lives in the browser's storage (IndexedDB).
// Its saved contents are read back before main(), and Module.henstormSync copies the folder
// back after a commit; a copy asked for while one runs follows it, so no commit is lost.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('henstorm-data');
  FS.syncfs(true, function (err) {
    if (err) console.warn('henstorm: saved data could not be read back: ' + err);
    removeRunDependency('henstorm-data');
  });
});

(function () {
  var running = false, again = false;
  Module.henstormSyncs = 0;  // copies finished, for the page's tests
  Module.henstormSync = function () {
    if (running) { again = true; return; }
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) console.warn('henstorm: saving to the browser storage failed: ' + err);
      else Module.henstormSyncs++;
      if (again) { again = false; Module.henstormSync(); }
    });
  };
  // Leaving the page: one last copy (the commits were already copied as they happened).
  window.addEventListener('pagehide', function () { Module.henstormSync(); });
})();
