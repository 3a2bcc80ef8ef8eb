// The page's offline copy: one build of the site, kept whole. The build
// writes below the name of every file the site ships with its SHA-256
// (cmake/page_worker.cmake), so a new build is a new sw.js, which the browser
// installs beside the one in use: it fetches every file past the HTTP cache
// and checks each against its hash, and only then waits to take over, when
// the page asks (its "Reload" button) or once no page of the old build is
// open. Until then every file comes from the build in use, never a mix.
"use strict";

// <build>
var BUILD = "";
var FILES = {};
// </build>

var scope = self.registration.scope;
// Cache names are per folder: two copies of the page on one site keep theirs.
var PREFIX = "skivora " + scope + " ";
var CACHE = PREFIX + BUILD;
// Files beside the page that are not its own (a class's worksheets in the
// same folder) come from the network first, and from the copy of the last
// visit when the network fails or takes longer than this.
var BESIDE = PREFIX + "beside";
var NETWORK_WAIT_MS = 3000;
// Transfer headers describe the bytes as they came, not the copy kept.
var DROPPED = ["content-encoding", "content-length", "transfer-encoding"];

function own(name) {
  return Object.prototype.hasOwnProperty.call(FILES, name);
}

// The site's file a request names ("" for the folder itself), or null for
// one outside the page's folder.
function nameOf(url) {
  var u = new URL(url);
  var base = new URL(scope);
  if (u.origin !== base.origin || u.pathname.indexOf(base.pathname) !== 0) return null;
  try {
    return decodeURIComponent(u.pathname.slice(base.pathname.length));
  } catch (e) {
    return null;
  }
}

function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
    return (b < 16 ? "0" : "") + b.toString(16);
  }).join("");
}

// This build's copy of `name` from the server, or null when the server holds
// another version of it. A text is kept as UTF-8 text whatever the server
// called it, so the page's links show it.
function fetchChecked(name, mode) {
  var url = new URL(name, scope).href;
  return fetch(new Request(url, {cache: mode, credentials: "same-origin"}))
    .then(function (response) {
      if (!response.ok) throw new Error(name + " answered " + response.status);
      return response.arrayBuffer().then(function (body) {
        return crypto.subtle.digest("SHA-256", body).then(function (digest) {
          if (hex(digest) !== FILES[name]) return null;
          var headers = new Headers(response.headers);
          DROPPED.forEach(function (h) { headers.delete(h); });
          if (/\.txt$/.test(name)) headers.set("Content-Type", "text/plain; charset=utf-8");
          return new Response(body, {status: 200, headers: headers});
        });
      });
    });
}

// A revalidation first (cheap when the browser has the file already); a
// copy of another version (a server that answers "not modified" by date
// alone) is fetched once more, whole.
function fetchFile(cache, name) {
  var url = new URL(name, scope).href;
  return cache.match(url).then(function (kept) {
    if (kept) return;
    return fetchChecked(name, "no-cache").then(function (copy) {
      return copy || fetchChecked(name, "reload");
    }).then(function (copy) {
      if (!copy) {
        throw new Error(name + " on the server is not the one this sw.js lists (the folder " +
                        "holds files of two versions)");
      }
      return cache.put(url, copy);
    });
  });
}

function tellPages(message) {
  return self.clients.matchAll({includeUncontrolled: true}).then(function (pages) {
    pages.forEach(function (page) { page.postMessage(message); });
  });
}

self.addEventListener("install", function (event) {
  event.waitUntil(Promise.resolve().then(function () {
    if (BUILD === "") {
      throw new Error("this sw.js lists no files: serve the site folder the build makes");
    }
    return caches.open(CACHE);
  }).then(function (cache) {
    return Promise.all(Object.keys(FILES).map(function (name) { return fetchFile(cache, name); }));
  }).catch(function (reason) {
    // The page says why it has no offline copy; the browser tries again on
    // a later visit.
    return tellPages({type: "install-failed", build: BUILD, reason: String(reason.message ||
                                                                            reason)})
      .then(function () { throw reason; });
  }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (key) {
      return (key.indexOf(PREFIX) === 0 && key !== CACHE && key !== BESIDE) ||
             key === "skivora-page-v1";
    }).map(function (key) { return caches.delete(key); }));
  }));
});

self.addEventListener("message", function (event) {
  var data = event.data || {};
  if (data.type === "activate") self.skipWaiting();
  if (data.type === "build" && event.ports[0]) event.ports[0].postMessage({build: BUILD});
});

function fromBuild(name, request) {
  return caches.open(CACHE).then(function (cache) {
    return cache.match(new URL(name, scope).href);
  }).then(function (kept) {
    // Only if the browser dropped the copy: the server's, whichever it is.
    return kept || fetch(request);
  });
}

function besidePage(request) {
  var network = fetch(request).then(function (response) {
    if (response.ok && response.type === "basic") {
      var copy = response.clone();
      caches.open(BESIDE).then(function (cache) { return cache.put(request, copy); });
    }
    return response;
  });
  var kept = caches.open(BESIDE).then(function (cache) { return cache.match(request); });
  return new Promise(function (resolve, reject) {
    var answered = false;
    var answer = function (response) {
      if (answered || !response) return false;
      answered = true;
      resolve(response);
      return true;
    };
    var timer = setTimeout(function () { kept.then(answer); }, NETWORK_WAIT_MS);
    network.then(function (response) {
      clearTimeout(timer);
      answer(response);
    }, function (reason) {
      clearTimeout(timer);
      kept.then(function (copy) {
        if (!answer(copy) && !answered) {
          answered = true;
          reject(reason);
        }
      });
    });
  });
}

self.addEventListener("fetch", function (event) {
  var request = event.request;
  if (request.method !== "GET") return;
  var name = nameOf(request.url);
  // sw.js is the browser's to fetch: it compares it to find an update.
  if (name === null || name === "sw.js") return;
  if (name === "" && request.mode === "navigate") name = "index.html";
  if (own(name)) {
    event.respondWith(fromBuild(name, request));
  } else {
    event.respondWith(besidePage(request));
  }
});
