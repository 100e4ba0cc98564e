// A Worker that drives one live run through the engines' live interface
// (tamrix-live): a stretch of steps or sweeps, then the particles or spins and
// the new trace points for the picture and charts. Pause and Stop are heard
// between stretches; Stop may also simply end the Worker.
'use strict';
importScripts('tamrix-live.js');

let live = null;
let paused = false;
let stopped = false;
let job = null;
let timer = null;

// One pending turn at most, whatever the order of pauses and resumes.
function schedule(delay) {
  if (timer !== null || !job) return;
  timer = setTimeout(() => {
    timer = null;
    (job.type === 'gas' ? gasTurn : isingTurn)();
  }, delay);
}

const ready = fetch('tamrix-live.wasm')
  .then((response) => response.arrayBuffer())
  .then((bytes) => WebAssembly.compile(bytes))
  .then((wasm) => createTamrixLive({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasm, imports).then((made) => receive(made, wasm));
      return {};
    },
    print() {},
    printErr() {},
  }))
  .then((module) => { live = module; });

function doubles(pointer, count) {
  return Float64Array.from(live.HEAPF64.subarray(pointer / 8, pointer / 8 + count));
}

// How long one turn may compute before it reports: short enough that the
// picture moves and a pause is heard at once.
const kTurnMilliseconds = 40;

function gasTurn() {
  if (stopped || paused) return;
  const started = performance.now();
  const stretch = live._gas_stretch_steps();
  const perFrame = job.pace > 0 ? job.pace : Infinity;
  let done = 0;
  while (done < perFrame && live._gas_steps_done() < live._gas_configurations() &&
         performance.now() - started < kTurnMilliseconds) {
    done += live._gas_advance(Math.min(stretch, perFrame - done));
  }
  postGasState();
  if (live._gas_steps_done() >= live._gas_configurations()) {
    const line = live.UTF8ToString(live._gas_finish());
    const bins = live._gas_pair_bins();
    self.postMessage({ type: 'finished', line, pairCorrelation: doubles(live._gas_pair_correlation(), 3 * bins) });
    return;
  }
  schedule(job.pace > 0 ? 16 : 0);
}

let tracePoints = 0;
function postGasState() {
  const n = live._gas_particles();
  const places = Int32Array.from(live.HEAP32.subarray(live._gas_places() / 4, live._gas_places() / 4 + 2 * n));
  const points = live._gas_trace_points();
  const trace = doubles(live._gas_trace(tracePoints), 3 * (points - tracePoints));
  tracePoints = points;
  self.postMessage({
    type: 'state', steps: live._gas_steps_done(), configurations: live._gas_configurations(),
    rejected: live._gas_rejected(), places, trace,
  }, [places.buffer, trace.buffer]);
}

function isingTurn() {
  if (stopped || paused) return;
  const started = performance.now();
  let finished = false;
  let sweeps = 0;
  const perFrame = job.pace > 0 ? job.pace : Infinity;
  while (!finished && sweeps < perFrame && performance.now() - started < kTurnMilliseconds) {
    finished = live._ising_advance(1) === 1;
    ++sweeps;
  }
  postIsingState();
  if (finished) {
    self.postMessage({ type: 'finished' });
    return;
  }
  schedule(job.pace > 0 ? 16 : 0);
}

function postIsingState() {
  const edge = job.edge;
  const pointer = live._ising_spins();
  const spins = Int8Array.from(live.HEAP8.subarray(pointer, pointer + edge * edge));
  const points = live._ising_trace_points();
  const trace = doubles(live._ising_trace(tracePoints), 3 * (points - tracePoints));
  tracePoints = points;
  self.postMessage({ type: 'state', steps: live._ising_steps_done(), total: live._ising_steps(), spins, trace },
                   [spins.buffer, trace.buffer]);
}

self.onmessage = async (event) => {
  const message = event.data;
  await ready;
  if (message.type === 'pause') {
    paused = message.paused;
    if (!paused) schedule(0);
    return;
  }
  if (message.type === 'stop') {
    stopped = true;
    return;
  }
  if (message.type === 'exact') {
    const values = message.temperatures.map((t) => [live._ising_exact_magnetisation(t), live._ising_exact_energy(t),
      live._ising_exact_lattice_energy(message.edge, t)]);
    self.postMessage({ type: 'exact', values, critical: live._ising_critical_temperature() });
    return;
  }
  job = message;
  tracePoints = 0;
  if (message.type === 'gas') {
    const ok = live.ccall('gas_prepare', 'number',
      ['number', 'string', 'string', 'string', 'number', 'string', 'number', 'number', 'string'],
      [message.species, message.temperature, message.box, message.configurations, message.independent ? 1 : 0,
       message.seed, message.hardCore ? 1 : 0, message.minimumImage ? 1 : 0, message.traceEvery]);
    const note = live.UTF8ToString(live._live_message());
    if (!ok) {
      self.postMessage({ type: 'refused', message: note });
      return;
    }
    self.postMessage({ type: 'prepared', notice: note, particles: live._gas_particles(),
                       boxLength: live._gas_box_length(), radius: live._gas_radius() });
    postGasState();
    schedule(0);
  } else if (message.type === 'ising') {
    const ok = live.ccall('ising_start', 'number',
      ['string', 'string', 'number', 'string', 'string', 'number', 'string'],
      [message.temperature, message.size, message.start, message.sweeps, message.equilibration,
       message.independent ? 1 : 0, message.seed]);
    if (!ok) {
      self.postMessage({ type: 'refused', message: live.UTF8ToString(live._live_message()) });
      return;
    }
    job.edge = Math.round(Math.sqrt(live._ising_spin_count()));
    self.postMessage({ type: 'prepared', edge: job.edge });
    postIsingState();
    schedule(0);
  }
};
