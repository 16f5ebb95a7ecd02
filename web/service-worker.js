// Keeps the whole game so it opens and plays without a network from the first visit on.
// scripts/build-web.sh fills in BUILD (a name for this build) and FILES (everything the page
// loads, the big files named by their contents). Installing fetches them all into a cache of
// this build's own; pages are answered from it at once, whatever the network does, and a new
// build (a new copy of this file, which the browser checks for on each visit) installs beside
// it, takes over and removes the old cache: the visit after that runs the new build.
const BUILD = 'dev';
const FILES = ['./', 'index.html'];
const CACHE = 'henstorm-' + BUILD;
const PAGE = 'index.html';

self.addEventListener('install', (event) => {
  // Straight from the server, past the browser's own cache: the copy kept is this build's.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('henstorm-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// A copy from this build's cache, else the network (and the copy kept for next time).
function kept(request, key) {
  return caches.open(CACHE).then((cache) => cache.match(key || request).then((hit) => {
    if (hit) return hit;
    return fetch(request).then((answer) => {
      if (answer.ok && !key) cache.put(request, answer.clone());
      return answer;
    });
  }));
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  const isPage = request.mode === 'navigate' && url.pathname.startsWith(scope.pathname) &&
    (url.pathname === scope.pathname || url.pathname === scope.pathname + PAGE);
  if (isPage) {
    // The page, any query (?scene=Level1): the kept copy at once; meanwhile the browser asks
    // for a newer service worker, and so a newer build, in the background.
    event.respondWith(kept(request, new URL(PAGE, scope).href)
      .catch(() => fetch(request)));
    return;
  }
  if (FILES.some((f) => new URL(f, scope).href === url.href)) {
    event.respondWith(kept(request).catch(() => fetch(request)));
  }
  // Anything else (the game's own downloads) goes to the network as without a worker.
});
