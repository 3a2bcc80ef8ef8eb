// Linked in front of skivora.js's own code (--pre-js), inside its scope:
// the page compiles the WebAssembly itself, so that the embedded module is
// decoded without fetching a data: address (a Content-Security-Policy
// refuses that), a separate skivora.wasm is fetched once with every failure
// told as it happened, and a restart instantiates the module already
// compiled (Module.skivoraCompiled) without loading anything again.
Module["instantiateWasm"] = function (imports, receive) {
  var report = Module["onLoadFailure"] || function () {};
  var compiled = Module["skivoraCompiled"];
  var stage = "compiling the WebAssembly";
  var loading;
  if (compiled) {
    loading = Promise.resolve(compiled);
  } else if (isDataURI(wasmBinaryFile)) {
    loading = WebAssembly.compile(tryParseAsDataURI(wasmBinaryFile));
  } else {
    stage = "fetching " + wasmBinaryFile;
    loading = fetch(wasmBinaryFile, {credentials: "same-origin"}).then(function (response) {
      if (!response.ok) {
        throw new Error(wasmBinaryFile + " answered " + response.status + " " +
                        response.statusText);
      }
      stage = "reading " + wasmBinaryFile;
      return response.arrayBuffer();
    }).then(function (bytes) {
      stage = "compiling the WebAssembly";
      return WebAssembly.compile(bytes);
    });
  }
  loading.then(function (module) {
    if (Module["onCompiled"]) Module["onCompiled"](module);
    stage = "starting the WebAssembly";
    return WebAssembly.instantiate(module, imports).then(function (instance) {
      receive(instance, module);
    });
  }).catch(function (reason) {
    report(stage, reason);
  });
  return {};
};
