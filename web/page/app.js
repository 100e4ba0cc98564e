// Tamrix Lab's page: turns the inputs into the runner's arguments, starts a
// live run in a Worker (picture, charts, and at the end the runner's own
// lines and files from that same run), and shows and saves what it gives
// back. A temperature sweep runs the runner itself. No engine logic lives here.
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

// The runner's arguments for the page's settings: the live run reads them
// with the runner's own reader, and the command shown runs as shown on a
// desktop (its files land in the folder it is run from).
function gasArguments(form, generator, prefix) {
  const args = ['--species', form.species.value, '--temperature', form.temperature.value,
    '--box', form.box.value, '--configurations', form.configurations.value];
  if (generator === 'independent') args.push('--generator', 'independent', '--seed', form.seed.value);
  if (form.hardCore.checked) args.push('--hard-core');
  if (form.minimumImage.checked) args.push('--minimum-image');
  // Averages with their errors only when asked: without, the line is the window's.
  if (form.averageFrom.value !== '') args.push('--average-from', form.averageFrom.value);
  args.push('--trace', form.trace.value, '--trace-file', `tamrix-gas-${prefix}trace.csv`,
    '--rdf', '--rdf-file', `tamrix-gas-${prefix}rdf.csv`, '--csv', `tamrix-gas-${prefix}runs.csv`);
  return args;
}

// Series index 1 for the program generator, 2 for the independent one, so
// that side by side runs keep their colours.
function gasSeries(generator) {
  return generator === 'program' ? 1 : 2;
}

// ---- refusals in the page's words, under their field ------------------------

// A refusal names an option (--trace: ...) or a box of the window (Box Size:
// ...); either way it is shown under the field it is about, in the field's name.
const fieldNames = {
  gas: [['--species', 'species', 'System'], ['--temperature', 'temperature', 'Temperature'],
    ['Temperature', 'temperature', 'Temperature'], ['--box', 'box', 'Box Size'], ['Box Size', 'box', 'Box Size'],
    ['--configurations', 'configurations', 'Number of Configurations'],
    ['Number of Configurations', 'configurations', 'Number of Configurations'],
    ['--seed', 'seed', 'Seed'], ['Seed', 'seed', 'Seed'], ['--trace', 'trace', 'Trace every'],
    ['Trace every', 'trace', 'Trace every'], ['--average-from', 'average-from', 'Average from step'],
    ['Average from step', 'average-from', 'Average from step']],
  ising: [['--temperature', 'temperature', 'Temperature'], ['--size', 'size', 'Size'], ['Size', 'size', 'Size'],
    ['--sweeps', 'sweeps', 'Sweeps'], ['Sweeps', 'sweeps', 'Sweeps'], ['--equilibration', 'equilibration', 'Discard first sweeps'],
    ['Discard first sweeps', 'equilibration', 'Discard first sweeps'], ['--seed', 'seed', 'Seed'], ['--field', 'field', 'Field']],
};

function clearFieldErrors(form) {
  for (const note of form.querySelectorAll('.field-error')) note.remove();
  for (const field of form.querySelectorAll('[aria-invalid]')) {
    field.removeAttribute('aria-invalid');
    field.removeAttribute('aria-describedby');
  }
}

// Shows a refusal under its field (or under the form when it names none);
// returns the text shown.
function showRefusal(page, form, message) {
  let text = message.replace(/^tamrix-(gas|ising): /, '');
  let field = null;
  for (const [name, id, label] of fieldNames[page]) {
    if (text.startsWith(name + ':') || text.startsWith(name + ' ')) {
      text = label + text.slice(name.length);
      field = $(`${page}-${id}`);
      break;
    }
  }
  text = text.replace(/(^|[^\w])--(\w[\w-]*)/g, (all, before, option) => {
    const known = fieldNames[page].find(([name]) => name === `--${option}`);
    return before + (known ? `"${known[2]}"` : option.replace(/-/g, ' '));
  });
  text = text.charAt(0).toUpperCase() + text.slice(1);
  if (!/[.!?]$/.test(text)) text += '.';
  const note = document.createElement('p');
  note.className = 'field-error';
  note.id = `${page}-refusal`;
  note.textContent = text;
  if (field && field.closest('fieldset')) {
    field.after(note);
    field.setAttribute('aria-invalid', 'true');
    field.setAttribute('aria-describedby', note.id);
  } else {
    form.querySelector('.buttons').after(note);
  }
  return text;
}

// ---- gas runs -------------------------------------------------------------------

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
      // Particles smaller than a few pixels: a pixel each, set in one image
      // (a large box holds tens of thousands; shapes would take seconds).
      const side = canvas.width;
      if (!run.image || run.image.width !== side) run.image = new ImageData(side, side);
      const pixels = new Uint32Array(run.image.data.buffer);
      pixels.fill(0xfff8fbfb);
      const ink = run.generator === 'program' ? 0xff734f1d : 0xff2b39c0;  // little-endian RGBA
      const k = side / boxLength;
      for (let p = 0; p < n; ++p) {
        const x = Math.min(side - 1, Math.floor(places[p] * k));
        const y = Math.min(side - 1, Math.max(0, side - 1 - Math.floor(places[n + p] * k)));
        pixels[y * side + x] = ink;
      }
      ctx.putImageData(run.image, 0, 0);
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

// At the end: the last report drawn now (unless Stop froze the picture),
// and no frame after it, so the final status stays.
function settle(session, draw) {
  if (session.clock) clearInterval(session.clock);
  if (session.frame) cancelAnimationFrame(session.frame);
  session.frame = 0;
  const ready = session.runs ? session.runs.every((r) => r.series) : Boolean(session.series);
  if (!session.halted && ready) draw(session);
  session.halted = true;
}

// The status line changes every frame; a screen reader hears it only now
// and then (the live region is a quieter copy, at most every few seconds).
function setStatus(page, text, announce = false) {
  $(`${page}-status`).textContent = text;
  const region = $(`${page}-announce`);
  const now = performance.now();
  if (announce || !region.said || now - region.said > 5000) {
    region.said = now;
    region.textContent = text;
  }
}

function setRunButtons(page, running) {
  const start = page === 'gas' ? $('gas-start') : $('ising-start-button');
  const wasFocused = document.activeElement;
  start.disabled = running;
  $(`${page}-pause`).disabled = !running;
  $(`${page}-stop`).disabled = !running;
  $(`${page}-pause`).textContent = 'Pause';
  $(`${page}-pause`).setAttribute('aria-pressed', 'false');
  // A button that was just pressed and is now disabled would drop the focus
  // to the page: it moves to the button that now does the next thing.
  if (wasFocused && wasFocused.disabled) (running ? $(`${page}-stop`) : start).focus();
}

function gasStatus(session) {
  const parts = session.runs.map((run) => (run.configurations
    ? `${session.runs.length > 1 ? run.generator + ': ' : ''}step ${count(run.steps)} of ${count(run.configurations)}, ${count(run.rejected)} rejected`
    : 'preparing'));
  const done = session.runs.every((run) => run.configurations && run.steps >= run.configurations);
  if (done) setStatus('gas', 'Finishing: summing the energy and g(r) of the last configuration ...');
  else setStatus('gas', (session.paused ? 'Paused: ' : 'Running: ') + parts.join('; ') + '.');
}

// Ends a session at once (a new run, or a refusal): its Workers go.
function abandonGas() {
  const session = gasSession;
  if (!session || session.over) return;
  session.over = true;
  session.halted = true;
  if (session.clock) clearInterval(session.clock);
  for (const run of session.runs) run.live.terminate();
}

function clearGasResults() {
  $('gas-result').textContent = '';
  $('gas-errors').textContent = '';
  $('gas-downloads').replaceChildren();
  $('gas-pictures').replaceChildren();
  gasRdfErrors = {};
  for (const chart of [gasEnergyChart, gasAcceptanceChart, gasRdfChart]) chart.setData([[], [], []]);
}

function startGas(event) {
  event.preventDefault();
  abandonGas();
  const form = $('gas-form');
  clearFieldErrors(form);
  const generators = form.compare.checked ? ['program', 'independent'] : [form.generator.value];
  const session = { runs: [], over: false, paused: false };
  gasSession = session;
  clearGasResults();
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
    const run = { generator, prefix, canvas, series: null, steps: 0, configurations: 0, rejected: 0,
      live: new Worker('live-worker.js') };
    run.finished = new Promise((resolve) => { run.finish = resolve; });
    run.live.onmessage = (message) => gasMessage(session, run, message.data);
    run.live.onerror = (error) => {
      $('gas-errors').textContent = `The run failed: ${error.message}`;
      run.finish();
    };
    run.live.postMessage({ type: 'gas', args, pace: Number(form.pace.value) });
    session.runs.push(run);
  }
  $('gas-command').textContent = commands.join('  ;  ');
  setRunButtons('gas', true);
  setStatus('gas', 'Preparing the tables ...', true);
  // A large box's tables take a while: the page counts the time itself, since
  // the Worker is busy inside one long call.
  const began = performance.now();
  session.clock = setInterval(() => {
    if (session.halted || session.runs.every((run) => run.configurations)) {
      clearInterval(session.clock);
      return;
    }
    setStatus('gas', `Preparing the tables for this box: ${Math.round((performance.now() - began) / 1000)} s so far ...`);
  }, 1000);
  finishGas(session);
}

function gasMessage(session, run, data) {
  if (data.type === 'finished') {
    run.result = data;
    run.finish();
    return;
  }
  if (data.type === 'file') {
    if (run.fileWanted) run.fileWanted(data.bytes);
    return;
  }
  if (session.halted) return;
  if (data.type === 'refused') {
    run.refused = data.message;
    run.finish();
  } else if (data.type === 'prepared') {
    Object.assign(run, { boxLength: data.boxLength, radius: data.radius });
    if (data.notice) $('gas-errors').textContent = data.notice;
  } else if (data.type === 'state') {
    Object.assign(run, { steps: data.steps, configurations: data.configurations, rejected: data.rejected,
      places: data.places, series: data.series, drawn: false });
    drawSoon(session, drawGas);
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

// A file of a finished or stopped run, made by its Worker when asked.
function runFile(run, kind) {
  return new Promise((resolve) => {
    run.fileWanted = (bytes) => { run.fileWanted = null; resolve(bytes); };
    run.live.postMessage({ type: 'file', kind });
  });
}

// Download buttons for a run's files, each made when pressed.
function addFileButtons(container, run, files) {
  for (const { label, filename, kind } of files) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `Save ${label} (${filename})`;
    button.dataset.filename = filename;
    button.addEventListener('click', async () => {
      saveBlob(new Blob([await runFile(run, kind)], { type: 'text/csv' }), filename);
    });
    container.appendChild(button);
  }
}

// When every run has ended (or been stopped): the runner's output from the
// run itself, its files and g(r).
async function finishGas(session) {
  await Promise.all(session.runs.map((run) => run.finished));
  if (gasSession !== session || (session.over && !session.stopping)) return;
  session.over = true;
  settle(session, drawGas);
  setRunButtons('gas', false);
  const refusal = session.runs.find((run) => run.refused);
  if (refusal) {
    for (const run of session.runs) run.live.terminate();
    clearGasResults();
    $('gas-command').textContent = '';
    const text = showRefusal('gas', $('gas-form'), refusal.refused);
    setStatus('gas', `Not run: ${text}`, true);
    return;
  }
  if (session.runs.some((run) => !run.result)) {
    for (const run of session.runs) run.live.terminate();
    setStatus('gas', session.stopping ? 'Stopped while the tables were prepared: nothing was measured.'
      : 'The run failed: see the message below.', true);
    return;
  }
  let output = '', errors = '';
  for (const run of session.runs) {
    output += run.result.stdout;
    errors += run.result.stderr;
    const name = `tamrix-gas-${run.prefix}`;
    addFileButtons($('gas-downloads'), run, [
      { label: `${run.prefix}trace`, filename: `${name}trace.csv`, kind: 0 },
      { label: `${run.prefix}g(r)`, filename: `${name}rdf.csv`, kind: 1 },
      { label: `${run.prefix}runs table`, filename: `${name}runs.csv`, kind: 2 }]);
  }
  $('gas-result').textContent = output;
  $('gas-errors').textContent = errors;
  drawPairCorrelation(session);
  if (session.stopping) {
    const steps = session.runs.map((r) => count(r.result.steps)).join(' and ');
    setStatus('gas', `Stopped at step ${steps}: the line, g(r) and files below cover the steps made.`, true);
  } else {
    setStatus('gas', 'Finished.', true);
  }
}

function drawPairCorrelation(session) {
  const radii = new Set();
  for (const run of session.runs) for (let i = 0; i < run.result.pairCorrelation.length; i += 3) radii.add(run.result.pairCorrelation[i]);
  const xs = [...radii].sort((a, b) => a - b);
  const data = [xs, [], []];
  gasRdfErrors = {};
  for (const run of session.runs) {
    const s = gasSeries(run.generator);
    const g = run.result.pairCorrelation;
    const byR = new Map();
    for (let i = 0; i < g.length; i += 3) byR.set(g[i], [g[i + 1], g[i + 2]]);
    data[s] = xs.map((x) => (byR.has(x) ? byR.get(x)[0] : null));
    gasRdfErrors[s] = xs.map((x) => (byR.has(x) ? byR.get(x)[1] : null));
  }
  for (const s of [1, 2]) if (!data[s].length) data[s] = xs.map(() => null);
  gasRdfChart.setData(data);
}

$('gas-form').addEventListener('submit', startGas);
// Stop keeps what was measured: each run prints its line and makes its files
// for the steps made. A run still preparing its tables simply ends.
$('gas-stop').addEventListener('click', () => {
  const session = gasSession;
  if (!session || session.over || session.stopping) return;
  session.stopping = true;
  session.halted = true;
  const steps = session.runs.map((r) => count(r.steps)).join(' and ');
  setStatus('gas', `Stopped at step ${steps}; the measured part is being summed ...`, true);
  setRunButtons('gas', false);
  for (const run of session.runs) {
    if (run.configurations) {
      run.live.postMessage({ type: 'stop' });
    } else {
      run.live.terminate();
      run.finish();
    }
  }
});
$('gas-pause').addEventListener('click', () => {
  const session = gasSession;
  if (!session || session.over || session.stopping) return;
  session.paused = !session.paused;
  for (const run of session.runs) run.live.postMessage({ type: 'pause', paused: session.paused });
  $('gas-pause').textContent = session.paused ? 'Resume' : 'Pause';
  $('gas-pause').setAttribute('aria-pressed', String(session.paused));
  gasStatus(session);
});
$('gas-pace').addEventListener('change', () => {
  if (!gasSession || gasSession.over) return;
  for (const run of gasSession.runs) run.live.postMessage({ type: 'pace', pace: Number($('gas-pace').value) });
});

// ---- Ising page -------------------------------------------------------------

const isingMChart = TamrixCharts.create($('ising-m-chart'), 'sweep', 'M/N', [{ label: 'M/N' }]);
const isingEChart = TamrixCharts.create($('ising-e-chart'), 'sweep', 'E/N', [{ label: 'E/N', colour: '#c0392b' }]);
addChartSaving(isingMChart, $('ising-m-chart'), 'ising-magnetisation');
addChartSaving(isingEChart, $('ising-e-chart'), 'ising-energy');

let isingSession = null;

function isingArguments(form) {
  const args = ['--temperature', form.temperature.value, '--size', form.size.value, '--sweeps', form.sweeps.value,
    '--equilibration', form.equilibration.value, '--start', form.start.value, '--generator', form.generator.value];
  if (form.generator.value === 'independent') args.push('--seed', form.seed.value);
  // In no field the lines are the runner's without one.
  if (form.field.value !== '0') args.push('--field', form.field.value);
  return args;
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

function abandonIsing() {
  const session = isingSession;
  if (!session || session.over) return;
  session.over = true;
  session.halted = true;
  session.live.terminate();
}

function clearIsingResults() {
  $('ising-result').textContent = '';
  $('ising-errors').textContent = '';
  $('ising-downloads').replaceChildren();
  isingMChart.setData([[], []]);
  isingEChart.setData([[], []]);
  paintCanvas($('ising-lattice'), (ctx, size) => ctx.clearRect(0, 0, size, size));
  $('ising-lattice').setAttribute('aria-label', 'Spin lattice: no run yet');
}

function startIsing(event) {
  event.preventDefault();
  abandonIsing();
  const form = $('ising-form');
  clearFieldErrors(form);
  const args = isingArguments(form).concat(['--trace', 'tamrix-ising-trace.csv', '--csv', 'tamrix-ising-runs.csv']);
  const session = { over: false, paused: false, steps: 0, total: 0, sweeps: 0, series: null, live: new Worker('live-worker.js') };
  isingSession = session;
  $('ising-command').textContent = commandText('tamrix-ising', args);
  clearIsingResults();
  session.finished = new Promise((resolve) => { session.finish = resolve; });
  session.live.onmessage = (message) => isingMessage(session, message.data);
  session.live.onerror = (error) => {
    $('ising-errors').textContent = `The run failed: ${error.message}`;
    session.finish();
  };
  session.live.postMessage({ type: 'ising', args, pace: Number(form.pace.value) });
  setRunButtons('ising', true);
  setStatus('ising', 'Starting ...', true);
  finishIsing(session);
}

function isingMessage(session, data) {
  if (data.type === 'finished') {
    session.result = data;
    session.finish();
    return;
  }
  if (data.type === 'file') {
    if (session.fileWanted) session.fileWanted(data.bytes);
    return;
  }
  if (session.halted) return;
  if (data.type === 'refused') {
    session.refused = data.message;
    session.finish();
  } else if (data.type === 'prepared') {
    session.edge = data.edge;
  } else if (data.type === 'state') {
    if (session.picture) session.picture.close();
    Object.assign(session, { steps: data.steps, total: data.total, picture: data.picture, series: data.series, sweeps: data.sweeps });
    drawSoon(session, drawIsing);
  }
}

function drawIsing(session) {
  drawSpins(session);
  const [xs, m, e] = session.series;
  isingMChart.setData([xs, m]);
  isingEChart.setData([xs, e]);
  $('ising-lattice').setAttribute('aria-label', `Spin lattice ${session.edge} by ${session.edge} after ${count(session.sweeps)} sweeps: up spins light, down spins dark`);
  if (session.total && session.steps >= session.total) {
    setStatus('ising', `Finishing: working out the averages and their errors over ${count(session.sweeps)} sweeps ...`);
  } else {
    setStatus('ising', `${session.paused ? 'Paused' : 'Running'}: sweep ${count(session.sweeps)}, step ${count(session.steps)} of ${count(session.total)}.`);
  }
}

async function finishIsing(session) {
  await session.finished;
  if (isingSession !== session || (session.over && !session.stopping)) return;
  session.over = true;
  settle(session, drawIsing);
  setRunButtons('ising', false);
  if (session.refused) {
    session.live.terminate();
    clearIsingResults();
    $('ising-command').textContent = '';
    const text = showRefusal('ising', $('ising-form'), session.refused);
    setStatus('ising', `Not run: ${text}`, true);
    return;
  }
  if (!session.result) {
    setStatus('ising', 'The run failed: see the message below.', true);
    return;
  }
  $('ising-result').textContent = session.result.stdout;
  $('ising-errors').textContent = session.result.stderr;
  addFileButtons($('ising-downloads'), session, [
    { label: 'trace', filename: 'tamrix-ising-trace.csv', kind: 0 },
    { label: 'runs table', filename: 'tamrix-ising-runs.csv', kind: 1 }]);
  if (session.stopping) {
    setStatus('ising', `Stopped at step ${count(session.result.steps)}: the lines and files below cover the sweeps made.`, true);
  } else {
    setStatus('ising', 'Finished.', true);
  }
}

$('ising-form').addEventListener('submit', startIsing);
$('ising-stop').addEventListener('click', () => {
  const session = isingSession;
  if (!session || session.over || session.stopping) return;
  session.stopping = true;
  session.halted = true;
  setStatus('ising', `Stopped at step ${count(session.steps)}; the measured part is being summed ...`, true);
  setRunButtons('ising', false);
  session.live.postMessage({ type: 'stop' });
});
$('ising-pause').addEventListener('click', () => {
  const session = isingSession;
  if (!session || session.over || session.stopping) return;
  session.paused = !session.paused;
  session.live.postMessage({ type: 'pause', paused: session.paused });
  $('ising-pause').textContent = session.paused ? 'Resume' : 'Pause';
  $('ising-pause').setAttribute('aria-pressed', String(session.paused));
});
$('ising-pace').addEventListener('change', () => {
  if (isingSession && !isingSession.over) isingSession.live.postMessage({ type: 'pace', pace: Number($('ising-pace').value) });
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
    .concat(isingArguments(form).slice(2), ['--csv', 'tamrix-ising-sweep.csv']);
  $('sweep-command').textContent = commandText('tamrix-ising', args);
  $('sweep-result').textContent = '';
  $('sweep-errors').textContent = '';
  $('sweep-downloads').replaceChildren();
  $('sweep-status').textContent = 'Running the sweep ...';
  $('sweep-start').disabled = true;
  $('sweep-stop').disabled = false;
  const runner = startRunner('tamrix-ising', args, ['tamrix-ising-sweep.csv']);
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
  showDownloads($('sweep-downloads'), [{ label: 'sweep table', filename: 'tamrix-ising-sweep.csv', bytes: result.files['tamrix-ising-sweep.csv'] }]);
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

// ---- settings as a link ---------------------------------------------------------

// A page's settings as a link (#page=ising&temperature=2.27&size=32...): a
// teacher hands a class the same experiment, and a link opens the page set up.
function settingsLink(page) {
  const params = new URLSearchParams({ page });
  for (const field of $(`${page}-form`).elements) {
    if (!field.name || field.type === 'submit' || field.type === 'button' || field.tagName === 'FIELDSET') continue;
    params.set(field.name, field.type === 'checkbox' ? (field.checked ? '1' : '0') : field.value);
  }
  return `#${params.toString()}`;
}

function applyLink(hash) {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  const page = params.get('page');
  if (page !== 'gas' && page !== 'ising') return;
  const form = $(`${page}-form`);
  for (const [name, value] of params) {
    const field = form.elements.namedItem(name);
    if (!field || name === 'page' || field.tagName === 'FIELDSET') continue;
    if (field.type === 'checkbox') field.checked = value === '1';
    else if (field.tagName === 'SELECT') {
      if ([...field.options].some((o) => o.value === value)) field.value = value;
    } else field.value = value;
  }
  selectTab($(`tab-${page}`));
}

for (const page of ['gas', 'ising']) {
  const update = () => { $(`${page}-link`).href = settingsLink(page); };
  $(`${page}-form`).addEventListener('input', update);
  $(`${page}-form`).addEventListener('change', update);
  update();
}
if (location.hash) applyLink(location.hash);
window.addEventListener('hashchange', () => applyLink(location.hash));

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
