// Runs one of the runner modules (tamrix-gas, tamrix-ising) as its command
// line does: a fresh instance per run, main called with the arguments, files
// in the instance's own memory file system, standard output and error kept
// byte for byte. Shared by the page's Worker and the node tests.
(function (root) {
  'use strict';

  // factory: the module's create function; wasmModule: its compiled
  // WebAssembly.Module; files: paths under /out to read back after the run.
  async function runMain(factory, wasmModule, args, files) {
    const stdout = [];
    const stderr = [];
    let exitCode = null;
    const instance = await factory({
      noInitialRun: true,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmModule, imports).then((made) => receive(made, wasmModule));
        return {};
      },
      preRun: [
        (m) => {
          m.FS.init(null, (byte) => { if (byte !== null) stdout.push(byte); },
                    (byte) => { if (byte !== null) stderr.push(byte); });
          m.FS.mkdir('/out');
        },
      ],
      quit(status) { exitCode = status; },
      print() {},
      printErr() {},
    });
    let returned;
    try {
      returned = instance.callMain(args);
    } catch (e) {
      if (exitCode === null) throw e;
    }
    const read = {};
    for (const path of files || []) {
      try {
        read[path] = instance.FS.readFile(path);
      } catch (e) {
        read[path] = null;
      }
    }
    return {
      code: exitCode !== null ? exitCode : returned,
      stdout: Uint8Array.from(stdout),
      stderr: Uint8Array.from(stderr),
      files: read,
    };
  }

  const api = { runMain };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.TamrixRunnerHost = api;
})(typeof self !== 'undefined' ? self : this);
