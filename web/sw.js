// The app's files kept for offline use, one cache per build. tools/web.sh writes the build's
// version (a hash of its files) and their names here. A new build installs into its own cache in
// the background and takes over only once no page of the old one is open: a page runs on the files
// of one build from its start to its end.
const version = '@VERSION@';
const files = @FILES@;
const cacheName = `salvo-${version}`;

self.addEventListener('install', (event) => {
  // Revalidated, not taken from the HTTP cache unchecked: an unchanged file costs a 304.
  event.waitUntil(caches.open(cacheName).then((cache) =>
    cache.addAll(files.map((f) => new Request(f, { cache: 'no-cache' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith('salvo-') && n !== cacheName).map((n) => caches.delete(n)))));
});

// The deployment's settings: the latest when the network answers, else the last one seen.
async function settings(request) {
  const cache = await caches.open(cacheName);
  try {
    const answer = await fetch(request);
    if (answer.ok) await cache.put('settings.json', answer.clone());
    return answer;
  } catch (e) {
    const kept = await cache.match('settings.json');
    if (kept) return kept;
    throw e;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  // The score server's requests (and anything not the app's own) go to the network untouched.
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length);
  if (name === 'settings.json') {
    event.respondWith(settings(request));
    return;
  }
  const file = request.mode === 'navigate' || name === '' ? 'index.html' : name;
  if (!files.includes(file)) return;
  event.respondWith(caches.open(cacheName).then((cache) => cache.match(file))
    .then((kept) => kept || fetch(request)));
});
