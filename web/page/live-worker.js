// A Worker that drives one live run through the engines' live interface
// (tamrix-live): a stretch of steps or sweeps, then the particles or spins and
// the charts' series for the page. The series are kept here at a bounded
// size (the full trace stays in the run, for its file), so a message never
// carries more than a frame can draw. Pause and Stop are heard between
// stretches, which are kept short whatever the lattice or box.
'use strict';
importScripts('series.js', 'tamrix-live.js');

let live = null;
let paused = false;
let stopped = false;
let job = null;
let timer = null;

// One pending turn at most, whatever the order of pauses and resumes.
function schedule(delay) {
  if (timer !== null || !job || job.over) return;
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
// picture moves and a pause or stop is heard at once.
const kTurnMilliseconds = 30;
// The most points a chart series keeps (twice as many drawn): about one a
// pixel column of the widest chart.
const kSeriesBuckets = 1024;

// Steps or sweeps per call into the run, grown or shrunk so that one call
// takes a few milliseconds: few calls for a tiny lattice, and never a call
// so long that a turn overruns.
class Stride {
  constructor(largest) { this.size = 1; this.largest = largest; }
  took(ms) {
    if (ms < 2 && this.size < this.largest) this.size *= 2;
    else if (ms > 8 && this.size > 1) this.size = Math.max(1, Math.floor(this.size / 2));
  }
}

// What a turn may run at the chosen pace (steps or sweeps a frame of 1/60 s),
// from the time since the last turn: a pace below one a frame (a slow
// lesson) runs one every few frames, and a late turn catches up a little.
function allowance() {
  const now = performance.now();
  const frames = job.lastTurn === undefined ? 1 : Math.min(4, (now - job.lastTurn) / (1000 / 60));
  job.lastTurn = now;
  if (!(job.pace > 0)) return Infinity;
  job.credit = Math.min((job.credit || 0) + job.pace * frames, Math.max(1, job.pace * 4));
  return Math.floor(job.credit);
}

function spent(amount) {
  if (job.pace > 0) job.credit = Math.max(0, job.credit - amount);
}

function gasTurn() {
  if (stopped || paused) return;
  const started = performance.now();
  const perTurn = allowance();
  let done = 0;
  while (done < perTurn && live._gas_steps_done() < live._gas_configurations() &&
         performance.now() - started < kTurnMilliseconds) {
    const before = performance.now();
    done += live._gas_advance(Math.min(job.stride.size, perTurn - done));
    job.stride.took(performance.now() - before);
  }
  spent(done);
  postGasState();
  if (live._gas_steps_done() >= live._gas_configurations()) {
    finish(false);
    return;
  }
  schedule(job.pace > 0 ? 16 : 0);
}

// The run's end, or a stop: the runner's output for the steps made, from
// this very run.
function finish(stopped) {
  job.over = true;
  if (timer !== null) clearTimeout(timer);
  timer = null;
  const result = { type: 'finished', stopped, steps: 0 };
  if (job.type === 'gas') {
    result.line = live.UTF8ToString(live._gas_finish());
    result.pairCorrelation = doubles(live._gas_pair_correlation(), 3 * live._gas_pair_bins());
    result.steps = live._gas_steps_done();
  } else {
    live._ising_finish();
    result.steps = live._ising_steps_done();
  }
  result.stdout = live.UTF8ToString(live._standard_output());
  result.stderr = live.UTF8ToString(live._standard_error());
  self.postMessage(result);
}

// A finished run's file, as bytes.
function file(kind) {
  const pointer = job.type === 'gas' ? live._gas_file(kind) : live._ising_file(kind);
  const length = job.type === 'gas' ? live._gas_file_length() : live._ising_file_length();
  const bytes = live.HEAPU8.slice(pointer, pointer + length);
  // The text is not kept: a long trace is held only while it is saved.
  if (job.type === 'gas') live._gas_file(-1); else live._ising_file(-1);
  return bytes;
}

function postGasState() {
  const n = live._gas_particles();
  // Each call may grow the module's memory, which replaces its views: a view
  // is taken only after the call.
  const at = live._gas_places() / 4;
  const places = Int32Array.from(live.HEAP32.subarray(at, at + 2 * n));
  const points = live._gas_trace_points();
  // The new trace points, a bounded number at a time so that one copy stays small.
  while (job.tracePoints < points) {
    const take = Math.min(points - job.tracePoints, 65536);
    // Copied before the next call, which may grow the module's memory.
    const temperatures = doubles(live._gas_trace_temperatures(job.tracePoints, take), take);
    const from = live._gas_trace(job.tracePoints, take) / 8;
    const trace = live.HEAPF64.subarray(from, from + 3 * take);
    for (let i = 0; i < 3 * take; i += 3) job.series.push(trace[i], [trace[i + 1], trace[i + 2], temperatures[i / 3]]);
    job.tracePoints += take;
  }
  self.postMessage({
    type: 'state', steps: live._gas_steps_done(), configurations: live._gas_configurations(),
    rejected: live._gas_rejected(), places, series: job.series.data(), tracePoints: points,
    temperature: live._gas_temperature(),
  }, [places.buffer]);
}

async function isingTurn() {
  if (stopped || paused) return;
  const started = performance.now();
  let finished = false;
  let sweeps = 0;
  const perTurn = allowance();
  while (!finished && sweeps < perTurn && performance.now() - started < kTurnMilliseconds) {
    const take = Math.min(job.stride.size, perTurn - sweeps);
    const before = performance.now();
    finished = live._ising_advance(take) === 1;
    job.stride.took(performance.now() - before);
    sweeps += take;
  }
  spent(sweeps);
  await postIsingState();
  if (finished) {
    finish(false);
    return;
  }
  schedule(job.pace > 0 ? 16 : 0);
}

// The spins as a picture of edge x edge pixels, made here so that the page
// only scales it onto its canvas: up spins #f3c64a, down spins #1d2b36, the
// bottom row first in the run and last in the picture.
function latticePicture(pointer, edge) {
  if (!job.image) job.image = new ImageData(edge, edge);
  const pixels = new Uint32Array(job.image.data.buffer);
  const spins = live.HEAP8;
  const up = 0xff4ac6f3, down = 0xff362b1d;  // little-endian RGBA
  for (let row = 0; row < edge; ++row) {
    const from = pointer + row * edge, to = (edge - 1 - row) * edge;
    for (let x = 0; x < edge; ++x) pixels[to + x] = spins[from + x] > 0 ? up : down;
  }
  return createImageBitmap(job.image);
}

async function postIsingState() {
  const edge = job.edge;
  const sites = edge * edge;
  const picture = await latticePicture(live._ising_spins(), edge);
  const points = live._ising_trace_points();
  while (job.tracePoints < points) {
    const take = Math.min(points - job.tracePoints, 65536);
    const from = live._ising_trace(job.tracePoints, take) / 8;
    const trace = live.HEAPF64.subarray(from, from + 3 * take);
    const m = job.loop ? new Float64Array(take) : null;
    for (let i = 0; i < 3 * take; i += 3) {
      job.sweep += 1;
      job.series.push(job.sweep, [trace[i + 1] / sites, trace[i + 2] / sites]);
      if (m) m[i / 3] = trace[i + 1] / sites;
    }
    if (m) {
      // The fields come in the same buffer the trace did: read after it.
      const at = live._ising_trace_fields(job.tracePoints, take) / 8;
      const fields = live.HEAPF64.subarray(at, at + take);
      for (let i = 0; i < take; ++i) addLoopPoint(fields[i], m[i]);
    }
    job.tracePoints += take;
  }
  const state = { type: 'state', steps: live._ising_steps_done(), total: live._ising_steps(), picture,
    series: job.series.data(), sweeps: job.sweep, field: live._ising_field() };
  if (job.loop) {
    state.loop = { h: job.loop.h.slice(), m: job.loop.m.slice() };
    state.loopArea = points > 1 ? live._ising_loop_area(0, points - 1) : 0;
  }
  self.postMessage(state, [picture]);
}

// The M(h) loop's points, at most kLoopPoints: when full, every other one
// goes and only every second new one is kept, so the whole loop stays drawn.
const kLoopPoints = 8192;
function addLoopPoint(h, m) {
  const loop = job.loop;
  loop.seen += 1;
  if (loop.seen % loop.every !== 0) return;
  loop.h.push(h);
  loop.m.push(m);
  if (loop.h.length >= kLoopPoints) {
    loop.h = loop.h.filter((v, i) => i % 2 === 0);
    loop.m = loop.m.filter((v, i) => i % 2 === 0);
    loop.every *= 2;
  }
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
    // What was measured stays: the output and files of the steps made.
    stopped = true;
    if (job && job.prepared && !job.over) finish(true);
    return;
  }
  if (message.type === 'pace') {
    if (job) job.pace = message.pace;
    return;
  }
  if (message.type === 'file') {
    const bytes = file(message.kind);
    self.postMessage({ type: 'file', kind: message.kind, bytes }, [bytes.buffer]);
    return;
  }
  if (message.type === 'exact') {
    // Onsager's C/N grows without bound at Tc: temperatures close to it on
    // either side show its peak.
    const critical = live._ising_critical_temperature();
    const temperatures = message.temperatures.slice();
    const low = temperatures[0], high = temperatures[temperatures.length - 1];
    for (const f of [0.98, 0.995, 0.999, 1.001, 1.005, 1.02]) {
      if (critical * f > low && critical * f < high) temperatures.push(critical * f);
    }
    temperatures.sort((a, b) => a - b);
    const values = temperatures.map((t) => [live._ising_exact_magnetisation(t), live._ising_exact_energy(t),
      live._ising_exact_lattice_energy(message.edge, t), live._ising_exact_heat_capacity(t),
      live._ising_exact_lattice_heat_capacity(message.edge, t)]);
    self.postMessage({ type: 'exact', temperatures, values, critical });
    return;
  }
  // A gas run's series: energy, acceptance and temperature; an Ising run's: m and E per spin.
  job = { ...message, tracePoints: 0, sweep: 0, over: false,
    series: new TamrixSeries.BoundedSeries(message.type === 'gas' ? 3 : 2, kSeriesBuckets) };
  if (message.type === 'gas') {
    const ok = live.ccall('gas_prepare_command', 'number', ['string'], [message.args.join('\n')]);
    const note = live.UTF8ToString(live._live_message());
    if (!ok) {
      self.postMessage({ type: 'refused', message: note });
      return;
    }
    job.stride = new Stride(live._gas_stretch_steps());
    job.prepared = true;
    // A lesson's heating or cooling begins with the first step.
    if (message.ramp && !live._gas_start_ramp(message.ramp.to, message.ramp.steps)) {
      self.postMessage({ type: 'refused', message: `the ramp to ${message.ramp.to} K over ${message.ramp.steps} steps cannot run` });
      return;
    }
    self.postMessage({ type: 'prepared', notice: note, particles: live._gas_particles(),
                       boxLength: live._gas_box_length(), radius: live._gas_radius() });
    postGasState();
    schedule(0);
  } else if (message.type === 'ising') {
    const ok = live.ccall('ising_prepare_command', 'number', ['string'], [message.args.join('\n')]);
    if (!ok) {
      self.postMessage({ type: 'refused', message: live.UTF8ToString(live._live_message()) });
      return;
    }
    job.edge = Math.round(Math.sqrt(live._ising_spin_count()));
    // A field cycle begins with the first sweep.
    if (message.cycle) {
      if (!live._ising_field_cycle(message.cycle.amplitude, message.cycle.leg)) {
        self.postMessage({ type: 'refused', message: 'Cycle the field: enter a field from -100 to 100 J other than the field now' });
        return;
      }
      job.loop = { h: [], m: [], seen: 0, every: 1 };
    }
    job.stride = new Stride(1 << 20);
    job.prepared = true;
    self.postMessage({ type: 'prepared', edge: job.edge });
    await postIsingState();
    schedule(0);
  }
};
