// A Worker that runs one runner module (tamrix-gas or tamrix-ising) as its
// command line would and hands back its standard output, standard error and
// the files it wrote, byte for byte.
'use strict';
importScripts('runner-host.js', 'tamrix-gas.js', 'tamrix-ising.js');

const factories = { 'tamrix-gas': createTamrixGas, 'tamrix-ising': createTamrixIsing };
const compiled = {};

function compile(program) {
  if (!compiled[program]) {
    compiled[program] = fetch(program + '.wasm')
      .then((response) => response.arrayBuffer())
      .then((bytes) => WebAssembly.compile(bytes));
  }
  return compiled[program];
}

self.onmessage = async (event) => {
  const { program, args, files } = event.data;
  try {
    const result = await TamrixRunnerHost.runMain(factories[program], await compile(program), args, files);
    const transfer = [result.stdout.buffer, result.stderr.buffer];
    for (const bytes of Object.values(result.files)) if (bytes) transfer.push(bytes.buffer);
    self.postMessage({ type: 'done', result }, transfer);
  } catch (error) {
    self.postMessage({ type: 'failed', message: String(error && error.message ? error.message : error) });
  }
};
