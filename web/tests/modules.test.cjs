// The WebAssembly runners against the native runners of the same sources:
// for every command of the table, the same exit code, standard output,
// standard error and files, byte for byte; and the SIMD pair sums against the
// plain path (pairsums-check). Run by scripts/test's web stage:
//   TAMRIX_NATIVE_BIN=build/clang/bin TAMRIX_WASM_DIR=build/web/wasm node --test web/tests/
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { runMain } = require('../page/runner-host.js');

// Each module instance listens for the process's uncaught errors, as
// emscripten's node support does; a test makes many instances.
process.setMaxListeners(0);

const root = path.resolve(__dirname, '..', '..');
const nativeBin = path.resolve(process.env.TAMRIX_NATIVE_BIN || path.join(root, 'build/clang/bin'));
const wasmDir = path.resolve(process.env.TAMRIX_WASM_DIR || path.join(root, 'build/web/wasm'));

const compiled = {};
function module(program) {
  if (!compiled[program]) {
    compiled[program] = {
      factory: require(path.join(wasmDir, `${program}.js`)),
      wasm: WebAssembly.compile(fs.readFileSync(path.join(wasmDir, `${program}.wasm`))),
    };
  }
  return compiled[program];
}

// Runs a command both ways; "/out/NAME" in an argument names an output file.
async function bothWays(program, args) {
  const outputs = [...new Set(args.filter((a) => a.startsWith('/out/')))];
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tamrix-web-'));
  try {
    const nativeArgs = args.map((a) => (a.startsWith('/out/') ? path.join(folder, a.slice(5)) : a));
    const native = spawnSync(path.join(nativeBin, program), nativeArgs, { maxBuffer: 1 << 28 });
    const nativeFiles = {};
    for (const out of outputs) {
      const file = path.join(folder, out.slice(5));
      nativeFiles[out] = fs.existsSync(file) ? fs.readFileSync(file) : null;
    }
    const { factory, wasm } = module(program);
    const web = await runMain(factory, await wasm, args, outputs);
    return { native, nativeFiles, web };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

function same(label, web, native) {
  assert.strictEqual(Buffer.from(web).toString('latin1'), Buffer.from(native).toString('latin1'), label);
}

async function expectSame(program, args) {
  const { native, nativeFiles, web } = await bothWays(program, args);
  const name = `${program} ${args.join(' ')}`;
  assert.strictEqual(web.code, native.status, `${name}: exit code`);
  same(`${name}: standard output`, web.stdout, native.stdout);
  same(`${name}: standard error`, web.stderr, native.stderr);
  for (const [out, bytes] of Object.entries(nativeFiles)) {
    assert.strictEqual(web.files[out] === null, bytes === null, `${name}: ${out} written by one build only`);
    if (bytes) same(`${name}: ${out}`, web.files[out], bytes);
  }
  return { native, web };
}

const gasCommands = [
  // The start-up run and every species.
  ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '30000'],
  ...['Ar', 'Xe', 'H2', 'N2', 'O2', 'CH4', 'ccl4'].map((s) =>
    ['--species', s, '--temperature', '150', '--box', '45', '--configurations', '6000']),
  ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '3000', '--runs', '3'],
  // Texts read as the window reads them.
  ['--species', 'Ar', '--temperature', '0.05', '--box', '40.5', '--configurations', '12abc'],
  ['--species', 'He', '--temperature', 'abc', '--box', '41.5', '--configurations', '2.5e3'],
  ['--species', 'He', '--temperature', '100', '--box', '10', '--configurations', '500001'],
  // Refusals: the window's messages and the runner's own.
  ['--species', 'He', '--temperature', '100', '--box', '0.5', '--configurations', '100'],
  ['--species', 'He', '--temperature', '100', '--box', '1639', '--configurations', '100'],
  ['--species', 'He', '--temperature', '100', '--box', '99999999999', '--configurations', '100'],
  ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '0'],
  ['--species', 'Xx', '--temperature', '100', '--box', '40', '--configurations', '100'],
  ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '100', '--generator', 'other'],
  ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '100', '--seed', '-1'],
  ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '100', '--rdf', '--rdf-bin', '1e-310'],
  ['--species', 'He', '--temperatures', '50,0x10', '--box', '40', '--configurations', '100'],
  ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '100', '--trace', '0'],
  ['--help'],
  // Experiments: generators, switches, observables, files, sweeps.
  ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '20000', '--generator', 'independent',
    '--seed', '18446744073709551615', '--trace', '500', '--trace-file', '/out/trace.csv', '--rdf', '--rdf-file',
    '/out/rdf.csv', '--csv', '/out/runs.csv'],
  ['--species', 'Ar', '--temperature', '80', '--box', '40', '--configurations', '20000', '--hard-core',
    '--minimum-image', '--trace', '1000', '--rdf', '--rdf-bin', '0.25', '--average-from', '5000', '--csv', '/out/runs.csv'],
  ['--species', 'He,Ar', '--temperatures', '50,100', '--boxes', '20,30', '--configurations', '3000', '--repeat', '2',
    '--generator', 'independent', '--csv', '/out/sweep.csv'],
  ['--species', 'N2', '--temperature', '120', '--box', '60', '--configurations', '4000', '--runs', '2',
    '--trace', '100', '--trace-file', '/out/trace.csv'],
];

const isingCommands = [
  ['--temperature', '2.269'],
  ['--temperature', '1'], ['--temperature', '0.1'], ['--temperature', '1e3'],
  // The strict reader: what from_chars refuses natively is refused here too.
  ...['0.05', '1e-310', '1e-400', '1e400', 'inf', 'nan', '+2', ' 2', '2.', '.5e1', '2e', '0x2', '2,5', ''].map(
    (t) => ['--temperature', t]),
  ['--temperatures', '1.5,,2'],
  ['--temperature', '2', '--size', '1'], ['--temperature', '2', '--size', '1001'],
  ['--temperature', '2', '--steps', '10', '--sweeps', '10'],
  ['--temperature', '2', '--seed', '5'],
  ['--help'],
  ['--temperature', '2.3', '--size', '32', '--sweeps', '300', '--equilibration', '50', '--start', 'random',
    '--generator', 'independent', '--seed', '7', '--trace', '/out/trace.csv', '--csv', '/out/runs.csv'],
  ['--temperature', '1.8', '--size', '16', '--sweeps', '200', '--start', 'up', '--trace', '-'],
  ['--temperatures', '1.5,2.27,3.5', '--repeat', '3', '--sweeps', '150', '--size', '12', '--csv', '/out/sweep.csv'],
  ['--temperatures', '2,2.5', '--sweeps', '100', '--generator', 'independent', '--csv', '-'],
  // The cluster updates and the moments, as the page's live run gives them too.
  ['--temperature', '2.3', '--size', '16', '--sweeps', '300', '--algorithm', 'wolff', '--generator', 'independent',
    '--trace', '/out/trace.csv', '--csv', '/out/runs.csv'],
  ['--temperatures', '2,2.3', '--size', '8', '--sweeps', '100', '--algorithm', 'swendsen-wang',
    '--generator', 'independent', '--equilibration', 'auto', '--csv', '/out/sweep.csv'],
  ['--temperature', '2', '--size', '10', '--sweeps', '200', '--moments', '--csv', '/out/runs.csv'],
  ['--temperature', '2.3', '--algorithm', 'wolff', '--generator', 'independent', '--field', '0.5'],
  ['--temperature', '2.3', '--algorithm', 'heat-bath'],
];

test('tamrix-gas: the WebAssembly runner prints and writes what the native one does', async () => {
  for (const args of gasCommands) await expectSame('tamrix-gas', args);
});

test('tamrix-gas: the start-up run gives the window\'s line', async () => {
  const { web } = await expectSame('tamrix-gas', gasCommands[0]);
  assert.strictEqual(Buffer.from(web.stdout).toString(),
    'Energy =  726.425870926216 Fraction Rejected =  0.819466666666667\n');
});

test('tamrix-ising: the WebAssembly runner prints and writes what the native one does', async () => {
  for (const args of isingCommands) await expectSame('tamrix-ising', args);
});

test('pair sums: the WebAssembly SIMD path equals the plain path bit for bit', async () => {
  const lines = [];
  const factory = require(path.join(wasmDir, 'pairsums-check.js'));
  let code = null;
  const instance = await factory({
    wasmBinary: fs.readFileSync(path.join(wasmDir, 'pairsums-check.wasm')),
    print: (line) => lines.push(line), printErr: (line) => lines.push(line), quit: (status) => { code = status; },
  });
  try {
    instance.callMain([]);
  } catch (e) {
    if (code === null) throw e;
  }
  const summary = lines[lines.length - 1];
  assert.match(summary, /^\d+ passed, 0 failed$/, lines.join('\n'));
  assert.ok(Number(summary.split(' ')[0]) >= 40, summary);
  assert.strictEqual(code, 0);
});
