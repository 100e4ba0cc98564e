// Where a page run's CPU goes, without a browser: the live interface
// (tamrix-live) under node, first advanced alone to the end, then driven as
// the page's Worker drives it (a turn of about 30 ms, then the particles and
// the trace's new points copied into the bounded chart series). What the
// browser spends beyond the second is the page's drawing and the browser's own.
//   node web/bench/live-cpu.cjs [WASM FOLDER] [runner arguments ...]
// (defaults: build/web/wasm; argon at 100 K in a 200 A box, 500,000 steps,
// traced every step, as web/bench/freeze.cjs's gas case).
'use strict';
const fs = require('fs');
const path = require('path');
const { BoundedSeries } = require('../page/series.js');

const root = path.resolve(__dirname, '..', '..');
const wasmDir = path.resolve(process.argv[2] || path.join(root, 'build/web/wasm'));
const args = process.argv.length > 3 ? process.argv.slice(3)
  : ['--species', 'Ar', '--temperature', '100', '--box', '200', '--configurations', '500000', '--trace', '1',
    '--trace-file', 'tamrix-gas-trace.csv', '--rdf', '--rdf-file', 'tamrix-gas-rdf.csv', '--csv', 'tamrix-gas-runs.csv'];

function cpuSeconds(since) {
  const used = process.cpuUsage(since);
  return (used.user + used.system) / 1e6;
}

async function run(workerLike) {
  const factory = require(path.join(wasmDir, 'tamrix-live.js'));
  const live = await factory({ wasmBinary: fs.readFileSync(path.join(wasmDir, 'tamrix-live.wasm')), print() {}, printErr() {} });
  const began = process.cpuUsage();
  if (!live.ccall('gas_prepare_command', 'number', ['string'], [args.join('\n')])) {
    throw new Error(live.UTF8ToString(live._live_message()));
  }
  const prepared = cpuSeconds(began);
  const series = new BoundedSeries(2, 1024);
  let copied = 0, turns = 0;
  const stretch = live._gas_stretch_steps();
  let copySeconds = 0;
  while (live._gas_steps_done() < live._gas_configurations()) {
    const turnStart = Date.now();
    while (live._gas_steps_done() < live._gas_configurations() && Date.now() - turnStart < 30) live._gas_advance(stretch);
    if (!workerLike) continue;
    const copyStart = process.cpuUsage();
    turns += 1;
    const n = live._gas_particles();
    const at = live._gas_places() / 4;
    Int32Array.from(live.HEAP32.subarray(at, at + 2 * n));
    const points = live._gas_trace_points();
    while (copied < points) {
      const take = Math.min(points - copied, 65536);
      const from = live._gas_trace(copied, take) / 8;
      const trace = live.HEAPF64.subarray(from, from + 3 * take);
      for (let i = 0; i < 3 * take; i += 3) series.push(trace[i], [trace[i + 1], trace[i + 2]]);
      copied += take;
    }
    series.data();
    copySeconds += cpuSeconds(copyStart);
  }
  const stepped = cpuSeconds(began);
  live._gas_finish();
  const finished = cpuSeconds(began);
  // The runner writes its three files; the page makes each only when it is
  // saved, so they are counted apart.
  const filesStart = process.cpuUsage();
  for (const kind of [0, 1, 2]) {
    live._gas_file(kind);
    live._gas_file(-1);
  }
  const files = cpuSeconds(filesStart);
  return { prepared, stepped, finished, copySeconds, turns, files };
}

(async () => {
  const bare = await run(false);
  const worker = await run(true);
  const f = (x) => x.toFixed(2);
  console.log(`advanced alone:      ${f(bare.finished)} s CPU (tables ${f(bare.prepared)}, steps ${f(bare.stepped - bare.prepared)}, ` +
    `finish ${f(bare.finished - bare.stepped)}); its three files, made when saved: ${f(bare.files)} s`);
  console.log(`driven as the Worker: ${f(worker.finished)} s CPU, of which ${f(worker.copySeconds)} s copying particles and ` +
    `trace into the chart series over ${worker.turns} turns`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
