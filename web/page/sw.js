// Keeps the page working offline once it has been opened: every file of the
// page is cached at install, and requests are answered from the cache first.
'use strict';
const CACHE = 'tamrix-lab-v1';

self.addEventListener('install', (event) => {
  event.waitUntil(fetch('files.json')
    .then((response) => response.json())
    .then((files) => caches.open(CACHE).then((cache) => cache.addAll(files)))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.match(event.request, { ignoreSearch: true })
    .then((cached) => cached || fetch(event.request)));
});
