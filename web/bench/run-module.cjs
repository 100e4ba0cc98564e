// Runs a WebAssembly program of the web build (its main, its output on
// standard output) under node: node run-module.cjs MODULE.js ARGS...
'use strict';
const fs = require('fs');
const [script, ...args] = process.argv.slice(2);
const factory = require(require('path').resolve(script));
let code = null;
factory({
  wasmBinary: fs.readFileSync(script.replace(/\.js$/, '.wasm')),
  print: (line) => console.log(line),
  printErr: (line) => console.error(line),
  quit: (status) => { code = status; },
}).then((instance) => {
  try {
    instance.callMain(args);
  } catch (e) {
    if (code === null) throw e;
  }
  process.exitCode = code || 0;
});
