// The page's files for a visit with no network: the list the build writes
// (page-files.txt) is cached on install; every request goes to the network
// first, so a new build shows at once, and to the cache when that fails.
"use strict";

var CACHE = "skivora-page-v1";

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return fetch("page-files.txt", {cache: "no-store"}).then(function (response) {
      if (!response.ok) throw new Error("page-files.txt answered " + response.status);
      return response.text();
    }).then(function (text) {
      var names = text.split("\n").filter(function (name) { return name !== ""; });
      return cache.addAll(["./", "page-files.txt"].concat(names));
    });
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (key) { return key !== CACHE; })
                           .map(function (key) { return caches.delete(key); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener("fetch", function (event) {
  var request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(CACHE).then(function (cache) { return cache.put(request, copy); });
    }
    return response;
  }, function (reason) {
    return caches.match(request, {ignoreSearch: true}).then(function (cached) {
      if (cached) return cached;
      throw reason;
    });
  }));
});
