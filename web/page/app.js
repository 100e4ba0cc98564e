// Tamrix Lab's page: reads the inputs, starts a live run (picture and charts)
// and the runner's own run (its printed lines and files) in Workers, and shows
// and saves what they give back. No engine logic lives here.
'use strict';

const $ = (id) => document.getElementById(id);

// ---- tabs ---------------------------------------------------------------

function selectTab(tab) {
  for (const other of document.querySelectorAll('[role="tab"]')) {
    const selected = other === tab;
    other.setAttribute('aria-selected', String(selected));
    other.tabIndex = selected ? 0 : -1;
    $(other.getAttribute('aria-controls')).hidden = !selected;
  }
  window.dispatchEvent(new Event('resize'));
}

for (const tab of document.querySelectorAll('[role="tab"]')) {
  tab.addEventListener('click', () => selectTab(tab));
  tab.addEventListener('keydown', (event) => {
    const tabs = [...document.querySelectorAll('[role="tab"]')];
    const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
    if (!step) return;
    const next = tabs[(tabs.indexOf(tab) + step + tabs.length) % tabs.length];
    next.focus();
    selectTab(next);
  });
}

// ---- shared pieces --------------------------------------------------------

const decoder = new TextDecoder();

function saveBlob(blob, filename) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = filename;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// Download buttons for the runner's files, their bytes as the runner wrote them.
function showDownloads(container, files) {
  container.replaceChildren();
  for (const { label, filename, bytes } of files) {
    if (!bytes) continue;
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `Save ${label} (${filename})`;
    button.dataset.filename = filename;
    button.addEventListener('click', () => saveBlob(new Blob([bytes], { type: 'text/csv' }), filename));
    container.appendChild(button);
  }
}

// PNG and SVG buttons under a chart.
function addChartSaving(chart, element, name) {
  const figure = element.closest('figure');
  const title = figure.querySelector('figcaption').textContent;
  const row = document.createElement('div');
  row.className = 'chart-saving';
  for (const kind of ['PNG', 'SVG']) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = kind;
    button.setAttribute('aria-label', `Save the chart "${title}" as ${kind}`);
    button.addEventListener('click', async () => {
      const blob = kind === 'PNG' ? await TamrixCharts.pngOf(chart, title) : TamrixCharts.svgOf(chart, title);
      saveBlob(blob, `${name}.${kind.toLowerCase()}`);
    });
    row.appendChild(button);
  }
  figure.appendChild(row);
}

// A runner module's run in a Worker of its own: resolves with its exit code,
// output and files; the Worker is returned so that Stop can end it at once.
function startRunner(program, args, files) {
  const worker = new Worker('runner-worker.js');
  const done = new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      worker.terminate();
      if (event.data.type === 'done') resolve(event.data.result);
      else reject(new Error(event.data.message));
    };
    worker.onerror = (event) => { worker.terminate(); reject(new Error(event.message)); };
  });
  worker.postMessage({ program, args, files });
  return { worker, done };
}

// The command as a person would type it; values with blanks or quotes are quoted.
function commandText(program, args) {
  const quote = (a) => (/^[\w.,:+\-/=]+$/.test(a) ? a : `'${a.replace(/'/g, `'\\''`)}'`);
  return [program].concat(args.map(quote)).join(' ');
}

function count(n) {
  return Number(n).toLocaleString('en-GB');
}

function paintCanvas(canvas, draw) {
  const ratio = window.devicePixelRatio || 1;
  const size = canvas.clientWidth || 360;
  if (canvas.width !== Math.round(size * ratio)) {
    canvas.width = Math.round(size * ratio);
    canvas.height = Math.round(size * ratio);
  }
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  draw(ctx, size);
}

// ---- gas page -------------------------------------------------------------

const gasEnergyChart = TamrixCharts.create($('gas-energy-chart'), 'step', 'E (K)', [
  { label: 'program generator' }, { label: 'independent generator' }]);
const gasAcceptanceChart = TamrixCharts.create($('gas-acceptance-chart'), 'step', 'accepted fraction', [
  { label: 'program generator' }, { label: 'independent generator' }]);
let gasRdfErrors = {};
const gasRdfChart = TamrixCharts.create($('gas-rdf-chart'), 'r (Å)', 'g(r)', [
  { label: 'program generator', points: true }, { label: 'independent generator', points: true }],
  { errors: () => gasRdfErrors });
addChartSaving(gasEnergyChart, $('gas-energy-chart'), 'gas-energy');
addChartSaving(gasAcceptanceChart, $('gas-acceptance-chart'), 'gas-acceptance');
addChartSaving(gasRdfChart, $('gas-rdf-chart'), 'gas-pair-correlation');

let gasSession = null;

function gasArguments(form, generator, prefix) {
  const args = ['--species', form.species.value, '--temperature', form.temperature.value,
    '--box', form.box.value, '--configurations', form.configurations.value];
  if (generator === 'independent') args.push('--generator', 'independent', '--seed', form.seed.value);
  if (form.hardCore.checked) args.push('--hard-core');
  if (form.minimumImage.checked) args.push('--minimum-image');
  args.push('--trace', form.trace.value, '--trace-file', `/out/${prefix}trace.csv`,
    '--rdf', '--rdf-file', `/out/${prefix}rdf.csv`, '--csv', `/out/${prefix}runs.csv`);
  return args;
}

// Series index 1 for the program generator, 2 for the independent one, so
// that side by side runs keep their colours.
function gasSeries(generator) {
  return generator === 'program' ? 1 : 2;
}

// Each run's series is the Worker's bounded copy ([steps, energy,
// acceptance]); side by side runs share one step axis.
function redrawGasCharts(session) {
  const steps = new Set();
  for (const run of session.runs) if (run.series) for (const x of run.series[0]) steps.add(x);
  const xs = [...steps].sort((a, b) => a - b);
  const energy = [xs, [], []], acceptance = [xs, [], []];
  for (const generator of ['program', 'independent']) {
    const run = session.runs.find((r) => r.generator === generator);
    const at = new Map();
    if (run && run.series) run.series[0].forEach((x, i) => at.set(x, i));
    const pick = (column) => xs.map((x) => {
      const v = at.has(x) ? run.series[column][at.get(x)] : null;
      return v != null && isFinite(v) ? v : null;
    });
    energy[gasSeries(generator)] = pick(1);
    acceptance[gasSeries(generator)] = pick(2);
  }
  gasEnergyChart.setData(energy);
  gasAcceptanceChart.setData(acceptance);
}

// Whatever arrived since the last frame is drawn once, in the next frame:
// the Worker may report faster than the page can draw, and only the latest
// report matters.
function drawSoon(session, draw) {
  if (session.frame) return;
  session.frame = requestAnimationFrame(() => {
    session.frame = 0;
    if (!session.halted) draw(session);
  });
}

function drawParticles(run) {
  const { canvas, boxLength, radius, places } = run;
  if (!places) return;
  const n = places.length / 2;
  paintCanvas(canvas, (ctx, size) => {
    ctx.fillStyle = '#fbfbf8';
    ctx.fillRect(0, 0, size, size);
    const scale = size / boxLength;
    const colour = run.generator === 'program' ? '#1d4f73' : '#c0392b';
    const r = radius * scale;
    if (r < 1.5) {
      // Particles smaller than a few pixels: a dot each, one fill for all.
      ctx.fillStyle = colour;
      ctx.beginPath();
      const dot = Math.max(1, 2 * r);
      for (let p = 0; p < n; ++p) ctx.rect(places[p] * scale - dot / 2, size - places[n + p] * scale - dot / 2, dot, dot);
      ctx.fill();
      return;
    }
    ctx.strokeStyle = colour;
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (let p = 0; p < n; ++p) {
      const x = places[p] * scale;
      const y = size - places[n + p] * scale;
      ctx.moveTo(x + r, y);
      ctx.arc(x, y, r, 0, 2 * Math.PI);
    }
    ctx.stroke();
  });
  canvas.setAttribute('aria-label', `${run.generator} generator: ${count(n)} particles in a ${count(boxLength / 10)} ångström box, step ${count(run.steps)} of ${count(run.configurations)}`);
}

function setGasButtons(running) {
  $('gas-start').disabled = running;
  $('gas-pause').disabled = !running;
  $('gas-stop').disabled = !running;
  $('gas-pause').textContent = 'Pause';
  $('gas-pause').setAttribute('aria-pressed', 'false');
}

function gasStatus(session) {
  const parts = session.runs.map((run) => (run.configurations
    ? `${session.runs.length > 1 ? run.generator + ': ' : ''}step ${count(run.steps)} of ${count(run.configurations)}, ${count(run.rejected)} rejected`
    : 'preparing'));
  $('gas-status').textContent = (session.paused ? 'Paused: ' : 'Running: ') + parts.join('; ') + '.';
}

function stopGas(reason) {
  const session = gasSession;
  if (!session || session.over) return;
  session.over = true;
  session.halted = true;
  for (const run of session.runs) {
    run.live.terminate();
    run.runner.worker.terminate();
  }
  setGasButtons(false);
  if (reason) $('gas-status').textContent = reason;
}

function startGas(event) {
  event.preventDefault();
  stopGas();
  const form = $('gas-form');
  const generators = form.compare.checked ? ['program', 'independent'] : [form.generator.value];
  const session = { runs: [], over: false, paused: false };
  gasSession = session;
  $('gas-result').textContent = '';
  $('gas-errors').textContent = '';
  $('gas-downloads').replaceChildren();
  $('gas-pictures').replaceChildren();
  gasRdfErrors = {};
  gasRdfChart.setData([[], [], []]);
  for (const chart of [gasEnergyChart, gasAcceptanceChart, gasRdfChart]) {
    for (const generator of ['program', 'independent']) {
      chart.setSeries(gasSeries(generator), { show: generators.includes(generator) });
    }
  }
  const commands = [];
  for (const generator of generators) {
    const prefix = generators.length > 1 ? `${generator}-` : '';
    const args = gasArguments(form, generator, prefix);
    commands.push(commandText('tamrix-gas', args));
    const figure = document.createElement('figure');
    const canvas = document.createElement('canvas');
    canvas.className = 'particles';
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', `${generator} generator: preparing`);
    const caption = document.createElement('figcaption');
    caption.textContent = `Particles, ${generator} generator`;
    figure.append(caption, canvas);
    $('gas-pictures').appendChild(figure);
    const run = {
      generator, prefix, canvas, series: null, steps: 0, configurations: 0, rejected: 0,
      live: new Worker('live-worker.js'),
      runner: startRunner('tamrix-gas', args,
        [`/out/${prefix}trace.csv`, `/out/${prefix}rdf.csv`, `/out/${prefix}runs.csv`]),
    };
    run.finished = new Promise((resolve) => { run.finish = resolve; });
    run.live.onmessage = (message) => gasMessage(session, run, message.data);
    run.live.onerror = (error) => { $('gas-errors').textContent = `The live run failed: ${error.message}`; };
    run.live.postMessage({
      type: 'gas', species: form.species.selectedIndex, temperature: form.temperature.value,
      box: form.box.value, configurations: form.configurations.value,
      independent: generator === 'independent', seed: form.seed.value,
      hardCore: form.hardCore.checked, minimumImage: form.minimumImage.checked,
      traceEvery: form.trace.value, pace: Number(form.pace.value),
    });
    session.runs.push(run);
  }
  $('gas-command').textContent = commands.join('  ;  ');
  setGasButtons(true);
  $('gas-status').textContent = 'Preparing the tables ...';
  finishGas(session);
}

function gasMessage(session, run, data) {
  if (session.over) return;
  if (data.type === 'refused') {
    run.refused = data.message;
    run.finish();
  } else if (data.type === 'busy') {
    if (!run.configurations) $('gas-status').textContent = `Preparing the tables for this box: ${Math.round(data.seconds)} s so far ...`;
  } else if (data.type === 'prepared') {
    Object.assign(run, { boxLength: data.boxLength, radius: data.radius });
    if (data.notice) $('gas-errors').textContent = data.notice;
  } else if (data.type === 'state') {
    Object.assign(run, { steps: data.steps, configurations: data.configurations, rejected: data.rejected,
      places: data.places, series: data.series, drawn: false });
    drawSoon(session, drawGas);
  } else if (data.type === 'finished') {
    run.liveLine = data.line;
    run.pairCorrelation = data.pairCorrelation;
    run.finish();
  }
}

function drawGas(session) {
  for (const run of session.runs) {
    if (run.drawn) continue;
    drawParticles(run);
    run.drawn = true;
  }
  redrawGasCharts(session);
  gasStatus(session);
}

// When every live run has ended: the runners' output, files and g(r).
async function finishGas(session) {
  await Promise.all(session.runs.map((run) => run.finished));
  if (session.over) return;
  $('gas-status').textContent = 'Finishing: the runner writes its files ...';
  let results;
  try {
    results = await Promise.all(session.runs.map((run) => run.runner.done));
  } catch (error) {
    if (!session.over) stopGas(`The runner failed: ${error.message}`);
    return;
  }
  if (session.over) return;
  session.over = true;
  setGasButtons(false);
  let output = '', errors = '';
  const files = [];
  session.runs.forEach((run, i) => {
    const result = results[i];
    output += decoder.decode(result.stdout);
    errors += decoder.decode(result.stderr);
    if (result.code === 0 && run.liveLine !== undefined && !decoder.decode(result.stdout).includes(run.liveLine)) {
      errors += `The live run's line differs from the runner's: ${run.liveLine}\n`;
    }
    const name = `tamrix-gas-${run.prefix}`;
    files.push({ label: `${run.prefix}trace`, filename: `${name}trace.csv`, bytes: result.files[`/out/${run.prefix}trace.csv`] },
      { label: `${run.prefix}g(r)`, filename: `${name}rdf.csv`, bytes: result.files[`/out/${run.prefix}rdf.csv`] },
      { label: `${run.prefix}runs table`, filename: `${name}runs.csv`, bytes: result.files[`/out/${run.prefix}runs.csv`] });
  });
  $('gas-result').textContent = output;
  $('gas-errors').textContent = errors;
  if (results.every((r) => r.code === 0)) {
    showDownloads($('gas-downloads'), files);
    drawPairCorrelation(session);
    $('gas-status').textContent = 'Finished.';
  } else {
    $('gas-status').textContent = 'Refused: see the message below.';
  }
}

function drawPairCorrelation(session) {
  const radii = new Set();
  for (const run of session.runs) for (let i = 0; i < run.pairCorrelation.length; i += 3) radii.add(run.pairCorrelation[i]);
  const xs = [...radii].sort((a, b) => a - b);
  const data = [xs, [], []];
  gasRdfErrors = {};
  for (const run of session.runs) {
    const s = gasSeries(run.generator);
    const byR = new Map();
    for (let i = 0; i < run.pairCorrelation.length; i += 3) byR.set(run.pairCorrelation[i], [run.pairCorrelation[i + 1], run.pairCorrelation[i + 2]]);
    data[s] = xs.map((x) => (byR.has(x) ? byR.get(x)[0] : null));
    gasRdfErrors[s] = xs.map((x) => (byR.has(x) ? byR.get(x)[1] : null));
  }
  for (const s of [1, 2]) if (!data[s].length) data[s] = xs.map(() => null);
  gasRdfChart.setData(data);
}

$('gas-form').addEventListener('submit', startGas);
$('gas-stop').addEventListener('click', () => {
  const steps = gasSession ? gasSession.runs.map((r) => count(r.steps)).join(' and ') : '0';
  stopGas(`Stopped at step ${steps}.`);
});
$('gas-pause').addEventListener('click', () => {
  const session = gasSession;
  if (!session || session.over) return;
  session.paused = !session.paused;
  for (const run of session.runs) run.live.postMessage({ type: 'pause', paused: session.paused });
  $('gas-pause').textContent = session.paused ? 'Resume' : 'Pause';
  $('gas-pause').setAttribute('aria-pressed', String(session.paused));
  gasStatus(session);
});

// ---- Ising page -------------------------------------------------------------

const isingMChart = TamrixCharts.create($('ising-m-chart'), 'sweep', 'M/N', [{ label: 'M/N' }]);
const isingEChart = TamrixCharts.create($('ising-e-chart'), 'sweep', 'E/N', [{ label: 'E/N', colour: '#c0392b' }]);
addChartSaving(isingMChart, $('ising-m-chart'), 'ising-magnetisation');
addChartSaving(isingEChart, $('ising-e-chart'), 'ising-energy');

let isingSession = null;
const startIndex = { half: 0, up: 1, random: 2 };

function isingArguments(form) {
  const args = ['--temperature', form.temperature.value, '--size', form.size.value, '--sweeps', form.sweeps.value,
    '--equilibration', form.equilibration.value, '--start', form.start.value, '--generator', form.generator.value];
  if (form.generator.value === 'independent') args.push('--seed', form.seed.value);
  return args;
}

function setIsingButtons(running) {
  $('ising-start-button').disabled = running;
  $('ising-pause').disabled = !running;
  $('ising-stop').disabled = !running;
  $('ising-pause').textContent = 'Pause';
  $('ising-pause').setAttribute('aria-pressed', 'false');
}

// The Worker sends the spins as a picture of a pixel a spin; one scaled
// draw puts it on the canvas, whatever the lattice.
function drawSpins(session) {
  const { edge, picture } = session;
  if (!picture) return;
  paintCanvas($('ising-lattice'), (ctx, size) => {
    ctx.imageSmoothingEnabled = edge > size;
    ctx.drawImage(picture, 0, 0, size, size);
  });
}

function stopIsing(reason) {
  const session = isingSession;
  if (!session || session.over) return;
  session.over = true;
  session.halted = true;
  session.live.terminate();
  session.runner.worker.terminate();
  setIsingButtons(false);
  if (reason) $('ising-status').textContent = reason;
}

function startIsing(event) {
  event.preventDefault();
  stopIsing();
  const form = $('ising-form');
  const args = isingArguments(form).concat(['--trace', '/out/trace.csv', '--csv', '/out/runs.csv']);
  const session = {
    over: false, paused: false, steps: 0, total: 0, sweeps: 0, series: null,
    live: new Worker('live-worker.js'),
    runner: startRunner('tamrix-ising', args, ['/out/trace.csv', '/out/runs.csv']),
  };
  isingSession = session;
  $('ising-command').textContent = commandText('tamrix-ising', args);
  $('ising-result').textContent = '';
  $('ising-errors').textContent = '';
  $('ising-downloads').replaceChildren();
  isingMChart.setData([[], []]);
  isingEChart.setData([[], []]);
  session.finished = new Promise((resolve) => { session.finish = resolve; });
  session.live.onmessage = (message) => isingMessage(session, message.data);
  session.live.postMessage({
    type: 'ising', temperature: form.temperature.value, size: form.size.value, start: startIndex[form.start.value],
    sweeps: form.sweeps.value, equilibration: form.equilibration.value,
    independent: form.generator.value === 'independent', seed: form.seed.value, pace: Number(form.pace.value),
  });
  setIsingButtons(true);
  $('ising-status').textContent = 'Starting ...';
  finishIsing(session);
}

function isingMessage(session, data) {
  if (session.over) return;
  if (data.type === 'refused') {
    session.refused = data.message;
    session.finish();
  } else if (data.type === 'prepared') {
    session.edge = data.edge;
  } else if (data.type === 'state') {
    if (session.picture) session.picture.close();
    Object.assign(session, { steps: data.steps, total: data.total, picture: data.picture, series: data.series, sweeps: data.sweeps });
    drawSoon(session, drawIsing);
  } else if (data.type === 'finished') {
    session.finish();
  }
}

function drawIsing(session) {
  drawSpins(session);
  const [xs, m, e] = session.series;
  isingMChart.setData([xs, m]);
  isingEChart.setData([xs, e]);
  $('ising-lattice').setAttribute('aria-label', `Spin lattice ${session.edge} by ${session.edge} after ${count(session.sweeps)} sweeps: up spins light, down spins dark`);
  $('ising-status').textContent = `${session.paused ? 'Paused' : 'Running'}: step ${count(session.steps)} of ${count(session.total)}.`;
}

async function finishIsing(session) {
  await session.finished;
  if (session.over) return;
  let result;
  try {
    result = await session.runner.done;
  } catch (error) {
    if (!session.over) stopIsing(`The runner failed: ${error.message}`);
    return;
  }
  if (session.over) return;
  session.over = true;
  setIsingButtons(false);
  $('ising-result').textContent = decoder.decode(result.stdout);
  $('ising-errors').textContent = decoder.decode(result.stderr);
  if (result.code === 0) {
    showDownloads($('ising-downloads'), [
      { label: 'trace', filename: 'tamrix-ising-trace.csv', bytes: result.files['/out/trace.csv'] },
      { label: 'runs table', filename: 'tamrix-ising-runs.csv', bytes: result.files['/out/runs.csv'] }]);
    $('ising-status').textContent = 'Finished.';
  } else {
    $('ising-status').textContent = 'Refused: see the message below.';
  }
}

$('ising-form').addEventListener('submit', startIsing);
$('ising-stop').addEventListener('click', () => stopIsing(`Stopped at step ${count(isingSession ? isingSession.steps : 0)}.`));
$('ising-pause').addEventListener('click', () => {
  const session = isingSession;
  if (!session || session.over) return;
  session.paused = !session.paused;
  session.live.postMessage({ type: 'pause', paused: session.paused });
  $('ising-pause').textContent = session.paused ? 'Resume' : 'Pause';
  $('ising-pause').setAttribute('aria-pressed', String(session.paused));
});

// ---- Ising temperature sweep ----------------------------------------------

let sweepMErrors = {}, sweepEErrors = {};
const sweepMChart = TamrixCharts.create($('sweep-m-chart'), 'T', '<|m|>', [
  { label: 'runs', points: true }, { label: 'exact, infinite lattice', colour: '#555', dash: [6, 4] }],
  { errors: () => sweepMErrors, height: 240 });
const sweepEChart = TamrixCharts.create($('sweep-e-chart'), 'T', '<E>/N', [
  { label: 'runs', points: true, colour: '#c0392b' }, { label: 'exact, infinite lattice', colour: '#555', dash: [6, 4] },
  { label: 'exact, this L x L torus', colour: '#2e7d32' }],
  { errors: () => sweepEErrors, height: 240 });
addChartSaving(sweepMChart, $('sweep-m-chart'), 'ising-sweep-magnetisation');
addChartSaving(sweepEChart, $('sweep-e-chart'), 'ising-sweep-energy');

let sweepRunner = null;

// The rows of the runner's table: T, <|m|>, its error or spread, <E>/N, ...
function tableRows(text) {
  return text.split('\n').filter((line) => line && !line.startsWith('#') && !line.startsWith('T '))
    .map((line) => line.trim().split(/\s+/).map(Number));
}

// The exact curves, from the engine in a Worker of their own.
function exactCurves(low, high, edge) {
  const temperatures = [];
  for (let i = 0; i <= 240; ++i) temperatures.push(low + (high - low) * i / 240);
  const worker = new Worker('live-worker.js');
  return new Promise((resolve) => {
    worker.onmessage = (event) => { worker.terminate(); resolve({ temperatures, ...event.data }); };
    worker.postMessage({ type: 'exact', temperatures, edge });
  });
}

async function runSweep(event) {
  event.preventDefault();
  const form = $('ising-form');
  const sweep = $('sweep-form');
  const args = ['--temperatures', sweep.temperatures.value, '--repeat', sweep.repeat.value]
    .concat(isingArguments(form).slice(2), ['--csv', '/out/sweep.csv']);
  $('sweep-command').textContent = commandText('tamrix-ising', args);
  $('sweep-result').textContent = '';
  $('sweep-errors').textContent = '';
  $('sweep-downloads').replaceChildren();
  $('sweep-status').textContent = 'Running the sweep ...';
  $('sweep-start').disabled = true;
  $('sweep-stop').disabled = false;
  const runner = startRunner('tamrix-ising', args, ['/out/sweep.csv']);
  sweepRunner = runner;
  let result;
  try {
    result = await runner.done;
  } catch (error) {
    if (sweepRunner === runner) $('sweep-status').textContent = `The runner failed: ${error.message}`;
    return;
  } finally {
    if (sweepRunner === runner) {
      $('sweep-start').disabled = false;
      $('sweep-stop').disabled = true;
    }
  }
  if (sweepRunner !== runner) return;
  const table = decoder.decode(result.stdout);
  $('sweep-result').textContent = table;
  $('sweep-errors').textContent = decoder.decode(result.stderr);
  if (result.code !== 0) {
    $('sweep-status').textContent = 'Refused: see the message below.';
    return;
  }
  showDownloads($('sweep-downloads'), [{ label: 'sweep table', filename: 'tamrix-ising-sweep.csv', bytes: result.files['/out/sweep.csv'] }]);
  const rows = tableRows(table);
  const low = Math.max(0.1, Math.min(...rows.map((r) => r[0])) - 0.2);
  const high = Math.max(...rows.map((r) => r[0])) + 0.2;
  // The size the runner took (it refuses any other text).
  const exact = await exactCurves(low, high, Number(form.size.value));
  const xs = [...new Set(rows.map((r) => r[0]).concat(exact.temperatures))].sort((a, b) => a - b);
  const row = new Map(rows.map((r) => [r[0], r]));
  const curve = new Map(exact.temperatures.map((t, i) => [t, exact.values[i]]));
  const pick = (map, x, column) => (map.has(x) ? map.get(x)[column] : null);
  sweepMErrors = { 1: xs.map((x) => pick(row, x, 2)) };
  sweepEErrors = { 1: xs.map((x) => pick(row, x, 4)) };
  sweepMChart.setData([xs, xs.map((x) => pick(row, x, 1)), xs.map((x) => pick(curve, x, 0))]);
  sweepEChart.setData([xs, xs.map((x) => pick(row, x, 3)), xs.map((x) => pick(curve, x, 1)),
    xs.map((x) => pick(curve, x, 2))]);
  $('sweep-status').textContent = `Finished: ${rows.length} temperatures. Bars: ${Number(sweep.repeat.value) > 1 ? 'the standard deviation of the runs' : 'the block-averaged standard error'}, as the table gives them.`;
}

$('sweep-form').addEventListener('submit', runSweep);
$('sweep-stop').addEventListener('click', () => {
  if (!sweepRunner) return;
  sweepRunner.worker.terminate();
  sweepRunner = null;
  $('sweep-start').disabled = false;
  $('sweep-stop').disabled = true;
  $('sweep-status').textContent = 'Stopped.';
});

// ---- what the browser must have ---------------------------------------------

// A tiny module using one SIMD instruction (i8x16.splat): browsers without
// WebAssembly SIMD cannot run the engines, and are told so before any run.
const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1,
  8, 0, 65, 0, 253, 15, 253, 98, 11]);
if (typeof WebAssembly !== 'object' || !WebAssembly.validate(simdProbe)) {
  for (const id of ['gas-status', 'ising-status']) {
    $(id).textContent = 'This browser cannot run Tamrix Lab: it needs WebAssembly with SIMD ' +
      '(Chrome or Edge 91, Firefox 89, Safari 16.4 or later).';
  }
  for (const button of document.querySelectorAll('button[type="submit"]')) button.disabled = true;
}

// ---- offline -----------------------------------------------------------------

if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
