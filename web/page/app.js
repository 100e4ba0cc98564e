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

// PNG (2000 pixels wide), SVG and CSV buttons under a chart, each with the
// chart's legend or column names.
function addChartSaving(chart, element, name) {
  const figure = element.closest('figure');
  const title = () => figure.querySelector('figcaption').textContent;
  const row = document.createElement('div');
  row.className = 'chart-saving';
  for (const kind of ['PNG', 'SVG', 'CSV']) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = kind;
    button.setAttribute('aria-label', `Save the chart "${title()}" as ${kind}`);
    button.addEventListener('click', async () => {
      const blob = kind === 'PNG' ? await TamrixCharts.pngOf(chart, title())
        : kind === 'SVG' ? TamrixCharts.svgOf(chart, title()) : TamrixCharts.csvOf(chart);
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
// Shown when the temperature changes during the run (a lesson's ramp).
const gasTemperatureChart = TamrixCharts.create($('gas-temperature-chart'), 'step', 'T (K)', [
  { label: 'program generator' }, { label: 'independent generator' }]);
addChartSaving(gasTemperatureChart, $('gas-temperature-chart'), 'gas-temperature');
addChartSaving(gasEnergyChart, $('gas-energy-chart'), 'gas-energy');
addChartSaving(gasAcceptanceChart, $('gas-acceptance-chart'), 'gas-acceptance');
addChartSaving(gasRdfChart, $('gas-rdf-chart'), 'gas-pair-correlation');

let gasSession = null;
let gasRamp = null;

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
  // The cycle's own boxes first: "Sweeps a leg" would otherwise be taken for "Sweeps".
  ising: [['Cycle the field', 'cycle', 'Cycle the field'], ['Sweeps a leg', 'cycle-leg', 'Sweeps a leg'],
    ['--temperature', 'temperature', 'Temperature'], ['--size', 'size', 'Size'], ['Size', 'size', 'Size'],
    ['--sweeps', 'sweeps', 'Sweeps'], ['Sweeps', 'sweeps', 'Sweeps'], ['--equilibration', 'equilibration', 'Discard first sweeps'],
    ['Discard first sweeps', 'equilibration', 'Discard first sweeps'], ['--seed', 'seed', 'Seed'], ['--field', 'field', 'Field'],
    ['--algorithm', 'algorithm', 'Update'], ['--generator', 'generator', 'Generator']],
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
  const energy = [xs, [], []], acceptance = [xs, [], []], temperature = [xs, [], []];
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
    temperature[gasSeries(generator)] = pick(3);
  }
  gasEnergyChart.setData(energy);
  gasAcceptanceChart.setData(acceptance);
  if (session.ramp) gasTemperatureChart.setData(temperature);
}

// Whatever arrived since the last frame is drawn once, in the next frame:
// the Worker may report faster than the page can draw, and only the latest
// report matters.
// At full speed nobody follows every frame, and drawing each one would cost
// as much as the run: the page draws at most every kFullSpeedDrawMs then.
const kFullSpeedDrawMs = 100;
function drawSoon(session, draw) {
  if (session.frame || session.later) return;
  const fullSpeed = $(`${session.page}-pace`).value === '0';
  const wait = fullSpeed ? (session.drawnAt || 0) + kFullSpeedDrawMs - performance.now() : 0;
  const frame = () => {
    session.later = 0;
    session.frame = requestAnimationFrame(() => {
      session.frame = 0;
      session.drawnAt = performance.now();
      if (!session.halted) draw(session);
    });
  };
  if (wait > 0) session.later = setTimeout(frame, wait);
  else frame();
}

// At the end: the last report drawn now (unless Stop froze the picture),
// and no frame after it, so the final status stays.
function settle(session, draw) {
  if (session.clock) clearInterval(session.clock);
  if (session.frame) cancelAnimationFrame(session.frame);
  if (session.later) clearTimeout(session.later);
  session.frame = 0;
  session.later = 0;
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
    ? `${session.runs.length > 1 ? run.generator + ': ' : ''}step ${count(run.steps)} of ${count(run.configurations)}, ${count(run.rejected)} rejected` +
      (session.ramp ? `, T = ${run.temperature.toFixed(1)} K` : '')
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
  for (const chart of [gasEnergyChart, gasAcceptanceChart, gasRdfChart, gasTemperatureChart]) chart.setData([[], [], []]);
  $('gas-temperature-figure').hidden = true;
}

function startGas(event) {
  event.preventDefault();
  abandonGas();
  const form = $('gas-form');
  clearFieldErrors(form);
  const generators = form.compare.checked ? ['program', 'independent'] : [form.generator.value];
  // A lesson's heating or cooling, asked for by the lesson that started this run.
  const session = { page: 'gas', runs: [], over: false, paused: false, ramp: gasRamp };
  gasRamp = null;
  gasSession = session;
  clearGasResults();
  $('gas-temperature-figure').hidden = !session.ramp;
  for (const chart of [gasEnergyChart, gasAcceptanceChart, gasRdfChart, gasTemperatureChart]) {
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
    run.live.postMessage({ type: 'gas', args, pace: Number(form.pace.value), ramp: session.ramp });
    session.runs.push(run);
  }
  $('gas-command').textContent = commands.join('  ;  ');
  $('gas-command-note').textContent = session.ramp
    ? `(without the lesson's ${session.ramp.to > Number(form.temperature.value) ? 'heating' : 'cooling'} to ` +
      `${session.ramp.to} K over ${count(session.ramp.steps)} steps, which no option of the runner gives)` : '';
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
      places: data.places, series: data.series, temperature: data.temperature, drawn: false });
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
  if (session.ramp) {
    $('gas-status').textContent += ' The temperature changed during the run: the averages and g(r) below mix temperatures.';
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
  // Metropolis is the runner's own default: its lines stay those without
  // the option. The cluster updates also print the moments.
  if (form.algorithm.value !== 'metropolis') args.push('--algorithm', form.algorithm.value);
  if (form.moments.checked) args.push('--moments');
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

// The field cycle the form asks for (none when its box is empty), or the
// reason it cannot run; no runner option makes one, so it is read here.
function isingCycle(form) {
  const text = form.cycle.value.trim();
  if (text === '') return {};
  const amplitude = Number(text);
  const leg = Number(form.cycleLeg.value.trim());
  if (!Number.isFinite(amplitude) || amplitude <= 0 || amplitude > 100) {
    return { refusal: `Cycle the field: enter a field above 0 and at most 100 J, not "${form.cycle.value}"` };
  }
  if (!Number.isInteger(leg) || leg < 1 || leg > 10000000) {
    return { refusal: `Sweeps a leg: enter a whole number of sweeps from 1 to 10,000,000, not "${form.cycleLeg.value}"` };
  }
  return { cycle: { amplitude, leg } };
}

// M(h)/N of the cycle so far: the path, the present point in red, and the
// loop's area from the engine.
function drawLoop(session) {
  const { h, m } = session.loop;
  const amplitude = session.cycle.amplitude;
  const thick = document.body.classList.contains('projector');
  paintCanvas($('ising-loop'), (ctx, size) => {
    const left = 44, bottom = 36, top = 10, right = 12;
    const X = (v) => left + (v + amplitude) / (2 * amplitude) * (size - left - right);
    const Y = (v) => top + (1 - v) / 2 * (size - top - bottom);
    ctx.fillStyle = 'white';
    ctx.fillRect(0, 0, size, size);
    ctx.strokeStyle = '#bbb';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(X(0), Y(1)); ctx.lineTo(X(0), Y(-1));
    ctx.moveTo(X(-amplitude), Y(0)); ctx.lineTo(X(amplitude), Y(0));
    ctx.stroke();
    ctx.strokeStyle = '#444';
    ctx.strokeRect(X(-amplitude), Y(1), X(amplitude) - X(-amplitude), Y(-1) - Y(1));
    ctx.fillStyle = '#111';
    ctx.font = `${thick ? 17 : 13}px system-ui, sans-serif`;
    ctx.textAlign = 'center';
    for (const v of [-amplitude, 0, amplitude]) ctx.fillText(String(v), X(v), Y(-1) + 16);
    ctx.fillText('h (J)', X(0), size - 4);
    ctx.textAlign = 'right';
    for (const v of [-1, 0, 1]) ctx.fillText(String(v), left - 6, Y(v) + 4);
    ctx.save();
    ctx.translate(12, Y(0));
    ctx.rotate(-Math.PI / 2);
    ctx.textAlign = 'center';
    ctx.fillText('M/N', 0, 0);
    ctx.restore();
    ctx.strokeStyle = '#1d4f73';
    ctx.lineWidth = thick ? 4 : 2;
    ctx.beginPath();
    for (let i = 0; i < h.length; ++i) (i ? ctx.lineTo : ctx.moveTo).call(ctx, X(h[i]), Y(m[i]));
    ctx.stroke();
    if (h.length) {
      ctx.fillStyle = '#c0392b';
      ctx.beginPath();
      ctx.arc(X(h[h.length - 1]), Y(m[m.length - 1]), thick ? 7 : 5, 0, 2 * Math.PI);
      ctx.fill();
    }
  });
  $('ising-loop').setAttribute('aria-label', `M(h) loop of ${count(h.length)} points; the field now ${session.field.toFixed(3)} J`);
  $('ising-loop-area').textContent = `Area of the loop: ${session.loopArea.toFixed(3)} (near 0 when m follows h; ` +
    'about 4 m hc for an open loop of coercive field hc).';
}

$('ising-loop-csv').addEventListener('click', () => {
  const session = isingSession;
  if (!session || !session.loop) return;
  const rows = ['h (J),M/N'].concat(session.loop.h.map((h, i) => `${h},${session.loop.m[i]}`));
  saveBlob(new Blob([rows.join('\n') + '\n'], { type: 'text/csv' }), 'ising-field-loop.csv');
});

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
  $('ising-loop-figure').hidden = true;
  $('ising-loop-area').textContent = '';
  paintCanvas($('ising-lattice'), (ctx, size) => ctx.clearRect(0, 0, size, size));
  $('ising-lattice').setAttribute('aria-label', 'Spin lattice: no run yet');
}

function startIsing(event) {
  event.preventDefault();
  abandonIsing();
  const form = $('ising-form');
  clearFieldErrors(form);
  const args = isingArguments(form).concat(['--trace', 'tamrix-ising-trace.csv', '--csv', 'tamrix-ising-runs.csv']);
  const { cycle, refusal } = isingCycle(form);
  if (refusal) {
    isingSession = null;
    clearIsingResults();
    $('ising-command').textContent = '';
    $('ising-command-note').textContent = '';
    setStatus('ising', `Not run: ${showRefusal('ising', form, refusal)}`, true);
    return;
  }
  const session = { page: 'ising', over: false, paused: false, steps: 0, total: 0, sweeps: 0, series: null, cycle,
    live: new Worker('live-worker.js') };
  isingSession = session;
  $('ising-command').textContent = commandText('tamrix-ising', args);
  $('ising-command-note').textContent = cycle
    ? `(without the field cycle to \u00b1${cycle.amplitude} J over ${count(cycle.leg)} sweeps a leg, which no option of the runner gives)` : '';
  clearIsingResults();
  $('ising-loop-figure').hidden = !cycle;
  session.finished = new Promise((resolve) => { session.finish = resolve; });
  session.live.onmessage = (message) => isingMessage(session, message.data);
  session.live.onerror = (error) => {
    $('ising-errors').textContent = `The run failed: ${error.message}`;
    session.finish();
  };
  session.live.postMessage({ type: 'ising', args, pace: Number(form.pace.value), cycle });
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
    Object.assign(session, { steps: data.steps, total: data.total, picture: data.picture, series: data.series, sweeps: data.sweeps,
      field: data.field, loop: data.loop, loopArea: data.loopArea });
    drawSoon(session, drawIsing);
  }
}

function drawIsing(session) {
  drawSpins(session);
  const [xs, m, e] = session.series;
  isingMChart.setData([xs, m]);
  isingEChart.setData([xs, e]);
  if (session.loop) drawLoop(session);
  $('ising-lattice').setAttribute('aria-label', `Spin lattice ${session.edge} by ${session.edge} after ${count(session.sweeps)} sweeps: up spins light, down spins dark`);
  if (session.total && session.steps >= session.total) {
    setStatus('ising', `Finishing: working out the averages and their errors over ${count(session.sweeps)} sweeps ...`);
  } else {
    setStatus('ising', `${session.paused ? 'Paused' : 'Running'}: sweep ${count(session.sweeps)}, step ${count(session.steps)} of ${count(session.total)}` +
      `${session.cycle ? `, h = ${session.field.toFixed(3)} J` : ''}.`);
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
  // The runner's averages know one field; a cycle's sweeps had many.
  if (session.cycle) {
    $('ising-status').textContent += ' The averages below mix the sweeps of every field of the cycle; the M(h) loop is this run\'s result.';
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

// The exact curves and Tc come from the engine (the Worker's exact message);
// Tc is marked on every sweep chart once known.
let sweepErrors = {};
let criticalTemperature = null;
const tcMark = () => (criticalTemperature ? [{ x: criticalTemperature, label: `Tc = ${criticalTemperature.toFixed(4)}` }] : []);
const exactInfinite = { label: 'exact, infinite lattice', colour: '#555', dash: [6, 4] };
const exactTorus = { label: 'exact, this L x L torus', colour: '#2e7d32' };
const sweepCharts = {
  m: TamrixCharts.create($('sweep-m-chart'), 'T', '<|m|>', [{ label: 'runs', points: true }, exactInfinite],
    { errors: () => sweepErrors.m || {}, marks: tcMark, height: 240 }),
  e: TamrixCharts.create($('sweep-e-chart'), 'T', '<E>/N', [{ label: 'runs', points: true, colour: '#c0392b' },
    exactInfinite, exactTorus], { errors: () => sweepErrors.e || {}, marks: tcMark, height: 240 }),
  c: TamrixCharts.create($('sweep-c-chart'), 'T', 'C/N', [{ label: 'runs', points: true, colour: '#8e44ad' },
    exactInfinite, exactTorus], { errors: () => sweepErrors.c || {}, marks: tcMark, height: 240 }),
  chi: TamrixCharts.create($('sweep-chi-chart'), 'T', 'chi/N', [{ label: 'runs', points: true, colour: '#b9770e' }],
    { errors: () => sweepErrors.chi || {}, marks: tcMark, height: 240 }),
};
addChartSaving(sweepCharts.m, $('sweep-m-chart'), 'ising-sweep-magnetisation');
addChartSaving(sweepCharts.e, $('sweep-e-chart'), 'ising-sweep-energy');
addChartSaving(sweepCharts.c, $('sweep-c-chart'), 'ising-sweep-heat-capacity');
addChartSaving(sweepCharts.chi, $('sweep-chi-chart'), 'ising-sweep-susceptibility');

let sweepRunner = null;

// The runner's table as {column name: [values]} by its header (T, <|m|>,
// err or sd, ...): a cell "too short" has no number, and a row's closing
// "drifts" is a remark, not a column.
function tableColumns(text) {
  const lines = text.split('\n').filter((line) => line.trim() && !line.startsWith('#'));
  if (!lines.length) return null;
  const names = lines[0].trim().split(/\s+/);
  const columns = {};
  names.forEach((name, i) => {
    // An error column is named after the value before it.
    const key = name === 'err' || name === 'sd' ? `${names[i - 1]} ${name}` : name;
    columns[key] = [];
    names[i] = key;
  });
  for (const line of lines.slice(1)) {
    const cells = line.replace(/too short/g, 'NaN').trim().split(/\s+/).filter((cell) => cell !== 'drifts');
    names.forEach((name, i) => columns[name].push(Number(cells[i])));
  }
  columns.spread = names.includes('<|m|> sd') ? 'sd' : 'err';
  return columns;
}

// The exact curves, from the engine in a Worker of their own.
function exactCurves(low, high, edge) {
  const temperatures = [];
  for (let i = 0; i <= 240; ++i) temperatures.push(low + (high - low) * i / 240);
  const worker = new Worker('live-worker.js');
  return new Promise((resolve) => {
    worker.onmessage = (event) => { worker.terminate(); resolve(event.data); };
    worker.postMessage({ type: 'exact', temperatures, edge });
  });
}

function clearSweepCharts() {
  sweepErrors = {};
  for (const chart of Object.values(sweepCharts)) chart.setData([[]].concat(chart.series.slice(1).map(() => [])));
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
  clearSweepCharts();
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
  const columns = tableColumns(table);
  const measured = columns.T;
  const low = Math.max(0.1, Math.min(...measured) - 0.2);
  const high = Math.max(...measured) + 0.2;
  // The size the runner took (it refuses any other text).
  const exact = await exactCurves(low, high, Number(form.size.value));
  if (sweepRunner !== runner) return;
  criticalTemperature = exact.critical;
  const xs = [...new Set(measured.concat(exact.temperatures))].sort((a, b) => a - b);
  const row = new Map(measured.map((t, i) => [t, i]));
  const curve = new Map(exact.temperatures.map((t, i) => [t, exact.values[i]]));
  const column = (name) => xs.map((x) => (row.has(x) && isFinite(columns[name][row.get(x)]) ? columns[name][row.get(x)] : null));
  // Onsager's C is infinite at Tc: no point there, the line goes up to it.
  const exactColumn = (k) => xs.map((x) => (curve.has(x) && isFinite(curve.get(x)[k]) ? curve.get(x)[k] : null));
  const spread = columns.spread;
  sweepErrors = {
    m: { 1: column(`<|m|> ${spread}`) }, e: { 1: column(`<E>/N ${spread}`) },
    c: { 1: column(`C ${spread}`) }, chi: { 1: column(`chi ${spread}`) },
  };
  sweepCharts.m.setData([xs, column('<|m|>'), exactColumn(0)]);
  sweepCharts.e.setData([xs, column('<E>/N'), exactColumn(1), exactColumn(2)]);
  sweepCharts.c.setData([xs, column('C'), exactColumn(3), exactColumn(4)]);
  sweepCharts.chi.setData([xs, column('chi')]);
  $('sweep-status').textContent = `Finished: ${measured.length} temperatures. Bars: ${spread === 'sd' ? 'the standard deviation of the runs' : 'the standard error from the autocorrelation time'}, as the table gives them.`;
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

// The fields of a page set from a list of (name, value) pairs; names the
// form does not have, and values its lists do not offer, are passed over.
function setFields(page, entries) {
  const form = $(`${page}-form`);
  for (const [name, value] of entries) {
    const field = form.elements.namedItem(name);
    if (!field || name === 'page' || field.tagName === 'FIELDSET') continue;
    if (field.type === 'checkbox') field.checked = value === '1' || value === true;
    else if (field.tagName === 'SELECT') {
      if ([...field.options].some((o) => o.value === String(value))) field.value = String(value);
    } else field.value = String(value);
  }
  form.dispatchEvent(new Event('change'));
}

function applyLink(hash) {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  if (params.has('projector')) setProjector(params.get('projector') === '1');
  if (params.has('lesson')) {
    openLesson(params.get('lesson'));
    return;
  }
  const page = params.get('page');
  if (page !== 'gas' && page !== 'ising') return;
  setFields(page, params);
  selectTab($(`tab-${page}`));
}

for (const page of ['gas', 'ising']) {
  const update = () => { $(`${page}-link`).href = settingsLink(page); };
  $(`${page}-form`).addEventListener('input', update);
  $(`${page}-form`).addEventListener('change', update);
  update();
}

// ---- lessons -------------------------------------------------------------------

// The desktop Lab's six lessons, with the Lab's settings
// (independent generator, seed 20261215), each opened from a link such as
// #lesson=quench: the page is set up, the run starts, and a panel says
// what to look for. The Lab's pace is in steps or sweeps a second.
const lessons = {
  random: {
    title: 'Random numbers, good and bad', page: 'gas', rate: 50000, unit: 'steps',
    fields: { species: 'He', temperature: '100', box: '40', configurations: '300000', generator: 'independent',
      seed: '20261215', trace: '5000', averageFrom: '', hardCore: false, minimumImage: false, compare: true },
    lookFor: 'The same helium run twice: with the program\'s own generator (first picture, blue) and with ' +
      'independent random numbers (second picture, red). Watch the first gas gather into an upright band with ' +
      'particles stacked on one another, while the second stays a uniform fluid; compare the energy curves and ' +
      'the fractions rejected.',
  },
  quench: {
    title: 'Quench a magnet below Tc', page: 'ising', rate: 10, unit: 'sweeps',
    fields: { size: '100', temperature: '1.5', start: 'random', sweeps: '2000', equilibration: '1000',
      generator: 'independent', seed: '20261215', field: '0', algorithm: 'metropolis', moments: false, cycle: '' },
    lookFor: 'A random lattice, as if infinitely hot, is dropped to T = 1.5, well below Tc = 2.27. Watch domains ' +
      'of up and down spins form at once and then coarsen: small ones vanish, walls straighten, until one domain ' +
      'wins or two stripes remain. |m| grows in steps as domains disappear.',
  },
  critical: {
    title: 'Critical slowing down', page: 'ising', rate: 100, unit: 'sweeps',
    fields: { size: '32', temperature: '2.27', start: 'up', sweeps: '3000', equilibration: '300',
      generator: 'independent', seed: '20261215', field: '0', algorithm: 'metropolis', moments: false, cycle: '' },
    lookFor: 'A 32 x 32 magnet at T = 2.27, right at Tc. Watch M(t) wander in long, slow swings and the spins ' +
      'form clusters of every size. Then run it again at T = 3: m flickers about 0 and forgets its past within a ' +
      'few sweeps. Near Tc the magnet needs far more sweeps to give independent samples.',
  },
  melt: {
    title: 'Melt a crystal', page: 'gas', rate: 20000, unit: 'steps', ramp: { to: 150, steps: 250000 },
    fields: { species: 'Ar', temperature: '10', box: '40', configurations: '300000', generator: 'independent',
      seed: '20261215', trace: '5000', averageFrom: '', hardCore: true, minimumImage: false, compare: false },
    lookFor: 'Argon starts as a crystal at 10 K and is heated evenly to 150 K over 250,000 steps. Watch the ' +
      'lattice hold, then shake, then break up; on the energy chart E climbs slowly while the crystal holds and ' +
      'quickly when it melts, and the acceptance rises with the temperature.',
  },
  condense: {
    title: 'Condense a gas', page: 'gas', rate: 10000, unit: 'steps', ramp: { to: 30, steps: 150000 },
    fields: { species: 'Ar', temperature: '150', box: '60', configurations: '200000', generator: 'independent',
      seed: '20261215', trace: '2000', averageFrom: '', hardCore: true, minimumImage: true, compare: false },
    lookFor: 'Argon gas at 150 K is cooled slowly to 30 K over 150,000 steps. Watch the particles meet in small ' +
      'droplets that grow and merge; E falls as they form, and fewer and fewer moves are accepted in the cold.',
  },
  hysteresis: {
    title: 'Hysteresis', page: 'ising', rate: 50, unit: 'sweeps',
    fields: { size: '20', temperature: '1.5', start: 'up', sweeps: '800', equilibration: '100',
      generator: 'independent', seed: '20261215', field: '0', algorithm: 'metropolis', moments: false,
      cycle: '1.5', cycleLeg: '300' },
    lookFor: 'Below Tc (T = 1.5) the field h is taken up to +1.5, down to -1.5 and up again. Watch the M(h) ' +
      'chart: the magnet keeps its direction against the field until a reversed domain appears and sweeps the ' +
      'lattice, so the way down and the way up differ: an open loop. Start it again at T = 3.5 and the loop closes.',
  },
};

// A pace option for a lesson's rate (a frame is 1/60 s), made once.
function lessonPace(page, rate, unit) {
  const select = $(`${page}-pace`);
  const value = String(Number((rate / 60).toPrecision(6)));
  if (![...select.options].some((o) => o.value === value)) {
    const option = document.createElement('option');
    option.value = value;
    option.textContent = `${count(rate)} ${unit} a second`;
    option.title = `the lesson's pace: ${option.textContent}`;
    select.appendChild(option);
  }
  return value;
}

function openLesson(name) {
  const lesson = Object.prototype.hasOwnProperty.call(lessons, name) ? lessons[name] : null;
  const panel = $('lesson-panel');
  panel.hidden = false;
  $('lesson-help').href = lesson ? `help/lesson${name}.htm` : 'help/lessons.htm';
  if (!lesson) {
    $('lesson-title').textContent = 'No such lesson';
    $('lesson-text').textContent = `The page has no lesson "${name}". The lessons: ` +
      Object.values(lessons).map((l) => l.title).join(', ') + '.';
    return;
  }
  $('lesson-title').textContent = `Lesson: ${lesson.title}`;
  $('lesson-text').textContent = lesson.lookFor;
  const page = lesson.page;
  setFields(page, Object.entries({ ...lesson.fields, pace: lessonPace(page, lesson.rate, lesson.unit) }));
  selectTab($(`tab-${page}`));
  if (lesson.ramp) gasRamp = lesson.ramp;
  $(`${page}-form`).requestSubmit();
}

$('lesson-close').addEventListener('click', () => { $('lesson-panel').hidden = true; });
// A lesson's link followed again (the same hash) starts it again.
for (const link of document.querySelectorAll('.lessons-menu a')) {
  link.addEventListener('click', (event) => {
    event.preventDefault();
    link.closest('details').open = false;
    if (location.hash === link.getAttribute('href')) applyLink(location.hash);
    else location.hash = link.getAttribute('href');
  });
}

// ---- projector and full screen ---------------------------------------------------

// Large text, thick lines and strong contrast for a room; kept for the next visit.
function setProjector(on) {
  document.body.classList.toggle('projector', on);
  $('projector').setAttribute('aria-pressed', String(on));
  TamrixCharts.setStyle(on ? 'projector' : 'normal');
  try { localStorage.setItem('tamrix-projector', on ? '1' : '0'); } catch (e) { /* private mode */ }
  window.dispatchEvent(new Event('resize'));
}
$('projector').addEventListener('click', () => setProjector(!document.body.classList.contains('projector')));
try { if (localStorage.getItem('tamrix-projector') === '1') setProjector(true); } catch (e) { /* private mode */ }

if (!document.fullscreenEnabled) $('fullscreen').hidden = true;
$('fullscreen').addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
});
document.addEventListener('fullscreenchange', () => {
  const on = Boolean(document.fullscreenElement);
  $('fullscreen').setAttribute('aria-pressed', String(on));
  $('fullscreen').textContent = on ? 'Leave full screen' : 'Full screen';
  window.dispatchEvent(new Event('resize'));
});

// ---- the printable report ---------------------------------------------------------

// One printed page of a page's run: its settings, the command, the results,
// the pictures and every chart that has something on it.
const reportCharts = {
  gas: () => [[gasEnergyChart, 'gas-energy-chart'], [gasAcceptanceChart, 'gas-acceptance-chart'],
    [gasTemperatureChart, 'gas-temperature-chart'], [gasRdfChart, 'gas-rdf-chart']],
  ising: () => [[isingMChart, 'ising-m-chart'], [isingEChart, 'ising-e-chart'], [sweepCharts.m, 'sweep-m-chart'],
    [sweepCharts.e, 'sweep-e-chart'], [sweepCharts.c, 'sweep-c-chart'], [sweepCharts.chi, 'sweep-chi-chart']],
};

function fieldText(field) {
  if (field.type === 'checkbox') return field.checked ? 'yes' : 'no';
  if (field.tagName === 'SELECT') return field.selectedOptions[0] ? field.selectedOptions[0].textContent : field.value;
  return field.value === '' ? '(empty)' : field.value;
}

// Built at once (the browser's own Print calls it and prints straight
// after); the charts go in as SVG, sharp at any printer's resolution.
function buildReport(page) {
  const report = $('report');
  report.replaceChildren();
  const add = (tag, text, className) => {
    const element = document.createElement(tag);
    if (text !== undefined) element.textContent = text;
    if (className) element.className = className;
    report.appendChild(element);
    return element;
  };
  add('h1', `Tamrix Lab: ${page === 'gas' ? 'Lennard-Jones gas' : 'Ising magnet'}`);
  add('p', `Printed ${new Date().toLocaleString('en-GB')}. ${$(`${page}-status`).textContent}`, 'report-status');
  const settings = add('p', undefined, 'report-settings');
  for (const field of $(`${page}-form`).elements) {
    if (!field.name || !field.labels || !field.labels.length || field.id.endsWith('-pace')) continue;
    const item = document.createElement('span');
    const name = document.createElement('b');
    name.textContent = `${field.labels[0].textContent.trim()}: `;
    item.append(name, fieldText(field));
    settings.appendChild(item);
  }
  add('p', `The same run on a desktop: ${$(`${page}-command`).textContent}`, 'report-command');
  const results = add('div', undefined, 'report-results');
  const text = document.createElement('pre');
  text.textContent = $(`${page}-result`).textContent + $(`${page}-errors`).textContent;
  results.appendChild(text);
  const pictures = page === 'gas' ? [...document.querySelectorAll('#gas-pictures canvas')]
    : [$('ising-lattice')].concat($('ising-loop-figure').hidden ? [] : [$('ising-loop')]);
  for (const canvas of pictures) {
    if (!canvas.width) continue;
    const image = document.createElement('img');
    image.src = canvas.toDataURL('image/png');
    image.alt = canvas.getAttribute('aria-label') || '';
    image.className = 'report-picture';
    results.appendChild(image);
  }
  if (page === 'ising' && $('sweep-result').textContent) {
    add('p', `Temperature sweep: ${$('sweep-command').textContent}`, 'report-command');
    add('pre', $('sweep-result').textContent, 'report-table');
  }
  const charts = add('div', undefined, 'report-charts');
  for (const [chart, id] of reportCharts[page]()) {
    if (!chart.data[0] || !chart.data[0].length) continue;
    const title = $(id).closest('figure').querySelector('figcaption').textContent;
    const image = document.createElement('img');
    // Laid out small: the text stays readable at half a page's width.
    const svg = TamrixCharts.svgText(chart, title, 1, { width: 520, height: 220 });
    image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
    image.alt = title;
    charts.appendChild(image);
  }
  report.dataset.page = page;
  return report;
}

for (const page of ['gas', 'ising']) {
  $(`${page}-report`).addEventListener('click', async () => {
    const report = buildReport(page);
    await Promise.all([...report.querySelectorAll('img')].map((image) => image.decode().catch(() => {})));
    window.print();
  });
}
// Printed from the browser's menu: the report of the page shown.
window.addEventListener('beforeprint', () => {
  if (!$('report').dataset.page) buildReport($('tab-gas').getAttribute('aria-selected') === 'true' ? 'gas' : 'ising');
});
window.addEventListener('afterprint', () => { delete $('report').dataset.page; });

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
