// The page in a real browser (Debian's Chromium, driven by playwright-core),
// served by a plain static server: it loads with no console error and no
// failed request, runs started from its controls print the native runners'
// lines byte for byte, a download equals the native runner's file, Stop stops
// at once, and the page reads well at 1024 pixels and from the keyboard.
//   TAMRIX_SITE=build/web/site TAMRIX_NATIVE_BIN=build/clang/bin node --test web/tests/
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { chromium } = require('playwright-core');
const { serve } = require('../serve.cjs');

const root = path.resolve(__dirname, '..', '..');
const site = path.resolve(process.env.TAMRIX_SITE || path.join(root, 'build/web/site'));
const nativeBin = path.resolve(process.env.TAMRIX_NATIVE_BIN || path.join(root, 'build/clang/bin'));
const port = Number(process.env.TAMRIX_TEST_PORT || 8734);
const chromiumPath = process.env.TAMRIX_CHROMIUM || '/usr/bin/chromium';

// The native runner's output for a command, run in a folder of its own as a
// person would paste it; files it names (*.csv) are read back from there.
function native(program, args) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tamrix-browser-'));
  try {
    const run = spawnSync(path.join(nativeBin, program), args, { cwd: folder });
    const files = {};
    for (const a of args.filter((x) => x.endsWith('.csv'))) {
      const file = path.join(folder, a);
      if (fs.existsSync(file)) files[a] = fs.readFileSync(file);
    }
    return { code: run.status, stdout: run.stdout.toString(), stderr: run.stderr.toString(), files };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The page's command line, as shown under the output, split into arguments.
async function shownArguments(page, id) {
  const text = await page.textContent(id);
  // Words split at blanks outside single quotes, as a shell splits them.
  const words = [];
  for (const match of text.matchAll(/'((?:[^']|'\\'')*)'|(\S+)/g)) {
    words.push(match[1] !== undefined ? match[1].replace(/'\\''/g, "'") : match[2]);
  }
  return words.slice(1);
}

let server, browser, context, page;
const problems = [];

test.before(async () => {
  server = await serve(site, port);
  browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  context = await browser.newContext({ viewport: { width: 1366, height: 768 }, acceptDownloads: true });
  page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => {
    // The tab icon is fetched by the browser itself, past the service worker:
    // offline, or when the page reloads under it, that fetch fails or is
    // dropped, which is the browser's doing and not the page's.
    const why = r.failure() ? r.failure().errorText : '';
    const iconFetch = new URL(r.url()).pathname === '/icon.svg';
    if (iconFetch && (why === 'net::ERR_ABORTED' || why === 'net::ERR_INTERNET_DISCONNECTED')) return;
    problems.push(`failed request: ${r.url()} (${why})`);
  });
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.goto(`http://127.0.0.1:${port}/`);
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function fillGas(inputs) {
  const defaults = { species: 'He', temperature: '100', box: '40', configurations: '30000', generator: 'program',
    seed: '20261215', trace: '250', hardCore: false, minimumImage: false, compare: false };
  const v = { ...defaults, ...inputs };
  await page.click('#tab-gas');
  await page.selectOption('#gas-species', v.species);
  for (const field of ['temperature', 'box', 'configurations', 'seed', 'trace']) await page.fill(`#gas-${field}`, v[field]);
  await page.selectOption('#gas-generator', v.generator);
  await page.setChecked('#gas-hard-core', v.hardCore);
  await page.setChecked('#gas-minimum-image', v.minimumImage);
  await page.setChecked('#gas-compare', v.compare);
  await page.selectOption('#gas-pace', '0');
}

async function runGas(inputs) {
  await fillGas(inputs);
  await page.click('#gas-start');
  await page.waitForFunction(() => /^(Finished|Not run)/.test(document.getElementById('gas-status').textContent),
    null, { timeout: 120000 });
  return { output: await page.textContent('#gas-result'), errors: await page.textContent('#gas-errors') };
}

test('the page loads with its controls labelled and no console error', async () => {
  assert.strictEqual(await page.title(), 'Tamrix Lab');
  // Every input and select has a label a screen reader reads.
  const unlabelled = await page.$$eval('input, select', (fields) => fields
    .filter((f) => !(f.labels && f.labels.length) && !f.getAttribute('aria-label')).map((f) => f.id));
  assert.deepStrictEqual(unlabelled, []);
  assert.strictEqual(await page.getAttribute('#gas-announce', 'role'), 'status');
  assert.deepStrictEqual(problems, []);
});

// Runs started from the page's controls: the line equals the native runner's
// for the same inputs with the window's own command (no experiment options
// where the page's run is the window's).
const gasCases = [
  { name: 'the start-up run', inputs: {}, command: ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '30000'],
    line: 'Energy =  726.425870926216 Fraction Rejected =  0.819466666666667\n' },
  { name: 'argon, warmer, smaller box', inputs: { species: 'Ar', temperature: '150', box: '30', configurations: '8000' },
    command: ['--species', 'Ar', '--temperature', '150', '--box', '30', '--configurations', '8000'] },
  { name: 'carbon tetrachloride, texts read as the window reads them', inputs: { species: 'CCl4', temperature: '300', box: '60.5', configurations: '4e3' },
    command: ['--species', 'CCl4', '--temperature', '300', '--box', '60.5', '--configurations', '4e3'] },
  { name: 'the independent generator', inputs: { generator: 'independent', seed: '42', configurations: '10000' },
    command: ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '10000', '--generator', 'independent', '--seed', '42'] },
  { name: 'hard core and minimum image', inputs: { species: 'Xe', temperature: '200', hardCore: true, minimumImage: true, configurations: '8000' },
    command: ['--species', 'Xe', '--temperature', '200', '--box', '40', '--configurations', '8000', '--hard-core', '--minimum-image'] },
];

for (const c of gasCases) {
  test(`gas: ${c.name} prints the native runner's line`, async () => {
    const { output } = await runGas(c.inputs);
    const expected = native('tamrix-gas', c.command);
    assert.strictEqual(expected.code, 0, expected.stderr);
    assert.strictEqual(output, expected.stdout);
    if (c.line) assert.strictEqual(output, c.line);
  });
}

test('gas: both generators side by side print both runners\' lines', async () => {
  const { output } = await runGas({ compare: true, configurations: '5000' });
  const base = ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '5000'];
  assert.strictEqual(output, native('tamrix-gas', base).stdout +
    native('tamrix-gas', base.concat(['--generator', 'independent', '--seed', '20261215'])).stdout);
  assert.strictEqual(await page.locator('#gas-pictures canvas').count(), 2);
});

test('gas: a refused box shows the runner\'s verdict under its field, and no line or chart', async () => {
  await runGas({ configurations: '3000' });
  assert.ok((await page.evaluate(() => document.querySelector('#gas-energy-chart canvas') !== null)));
  const { output } = await runGas({ box: '0.5' });
  const expected = native('tamrix-gas', ['--species', 'He', '--temperature', '100', '--box', '0.5', '--configurations', '30000']);
  assert.strictEqual(expected.code, 2);
  assert.strictEqual(output, '');
  const refusal = expected.stderr.replace(/^tamrix-gas: /, '').trim();
  assert.strictEqual(await page.textContent('#gas-box + .field-error'), refusal);
  assert.strictEqual(await page.getAttribute('#gas-box', 'aria-invalid'), 'true');
  assert.strictEqual(await page.textContent('#gas-status'), `Not run: ${refusal}`);
  // Nothing of the previous run is left as if it were this one's.
  assert.strictEqual(await page.locator('#gas-pictures canvas').count(), 0);
  assert.strictEqual(await page.locator('#gas-downloads button').count(), 0);
});

// Values the runners read in their own way: the page's run reads them with
// the runner's reader, so it runs (or refuses) exactly as the runner does.
const hostileGas = [
  { name: 'a trace interval with a plus sign', inputs: { trace: '+250', configurations: '3000' } },
  { name: 'a trace interval with a leading blank', inputs: { trace: ' 250', configurations: '3000' } },
  { name: 'a temperature below the floor', inputs: { temperature: '0.01', configurations: '3000' } },
];
for (const c of hostileGas) {
  test(`gas: ${c.name} runs as the runner runs it`, async () => {
    const { output, errors } = await runGas(c.inputs);
    const expected = native('tamrix-gas', await shownArguments(page, '#gas-command'));
    assert.strictEqual(expected.code, 0, expected.stderr);
    assert.strictEqual(output, expected.stdout);
    assert.strictEqual(errors, expected.stderr);
    assert.match(await page.textContent('#gas-status'), /^Finished/);
  });
}

test('gas: averages with their errors, as tamrix-gas --average-from prints them', async () => {
  for (const averageFrom of ['auto', '2001']) {
    await fillGas({ configurations: '4000' });
    await page.fill('#gas-average-from', averageFrom);
    await page.click('#gas-start');
    await page.waitForFunction(() => /^(Finished|Not run)/.test(document.getElementById('gas-status').textContent), null, { timeout: 60000 });
    const expected = native('tamrix-gas', await shownArguments(page, '#gas-command'));
    assert.strictEqual(expected.code, 0, expected.stderr);
    assert.match(expected.stdout, /mean over steps/);
    assert.strictEqual(await page.textContent('#gas-result'), expected.stdout);
  }
  await page.fill('#gas-average-from', '99999');
  await page.click('#gas-start');
  await page.waitForFunction(() => /^Not run/.test(document.getElementById('gas-status').textContent), null, { timeout: 60000 });
  assert.match(await page.textContent('#gas-average-from + .field-error'), /^Average from step/);
  await page.fill('#gas-average-from', '');
});

test('gas: refused values are shown under their field in the page\'s words', async () => {
  for (const [field, value, words] of [['trace', 'x', /^Trace every: enter a whole number/], ['trace', '0', /^Trace every/],
    ['seed', '-1', /^Seed/], ['configurations', 'many', /\S/]]) {
    await runGas({ [field]: value, generator: field === 'seed' ? 'independent' : 'program' });
    const note = await page.textContent('.field-error');
    assert.match(note, words, `${field} = ${value}`);
    assert.doesNotMatch(note, /--|tamrix-/, 'a refusal in command-line words');
    assert.match(await page.textContent('#gas-status'), /^Not run/);
  }
});

test('gas: the saved tables equal the native runner\'s files', async () => {
  await runGas({ species: 'N2', temperature: '120', configurations: '6000', trace: '500' });
  const args = await shownArguments(page, '#gas-command');
  const expected = native('tamrix-gas', args);
  assert.doesNotMatch(await page.textContent('#gas-command'), /\/out\//);
  assert.strictEqual(expected.code, 0, expected.stderr);
  for (const [button, file] of [['tamrix-gas-runs.csv', 'tamrix-gas-runs.csv'], ['tamrix-gas-trace.csv', 'tamrix-gas-trace.csv'], ['tamrix-gas-rdf.csv', 'tamrix-gas-rdf.csv']]) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(`button[data-filename="${button}"]`)]);
    const saved = fs.readFileSync(await download.path());
    assert.ok(expected.files[file], `the native runner wrote ${file}`);
    assert.ok(saved.equals(expected.files[file]), `${button} differs from the native ${file}`);
  }
  // The charts save as pictures: a PNG, and an SVG with the run's curve in it.
  const chart = page.locator('#gas-energy-chart').locator('xpath=..');
  const [png] = await Promise.all([page.waitForEvent('download'), chart.getByRole('button', { name: /as PNG/ }).click()]);
  assert.ok(fs.readFileSync(await png.path()).subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])));
  const [svg] = await Promise.all([page.waitForEvent('download'), chart.getByRole('button', { name: /as SVG/ }).click()]);
  const text = fs.readFileSync(await svg.path(), 'utf8');
  assert.match(text, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/);
  assert.match(text, /<polyline [^>]*points="[-\d., ]{100,}"/);
});

test('gas: Stop stops a long run within a fraction of a second', async () => {
  await fillGas({ box: '200', configurations: '500000' });
  await page.selectOption('#gas-pace', '100');
  await page.click('#gas-start');
  await page.waitForFunction(() => /step [1-9]/.test(document.getElementById('gas-status').textContent), null, { timeout: 60000 });
  const elapsed = await page.evaluate(() => new Promise((resolve) => {
    const started = performance.now();
    document.getElementById('gas-stop').click();
    // Stopped means: Start usable again and no further picture update.
    const canvas = document.querySelector('#gas-pictures canvas');
    const label = canvas.getAttribute('aria-label');
    setTimeout(() => resolve({ ms: performance.now() - started, label, after: canvas.getAttribute('aria-label'),
      start: document.getElementById('gas-start').disabled, status: document.getElementById('gas-status').textContent }), 300);
  }));
  assert.strictEqual(elapsed.start, false);
  assert.match(elapsed.status, /^Stopped at step/);
  assert.strictEqual(elapsed.after, elapsed.label, 'the picture went on changing after Stop');
  // What was measured stays: the runner's line for the steps made, and a trace up to them.
  await page.waitForFunction(() => /cover the steps made/.test(document.getElementById('gas-status').textContent), null, { timeout: 60000 });
  assert.match(await page.textContent('#gas-result'), /^Energy = +-?[\d.]+(e[-+]\d+)? Fraction Rejected = +[\d.]+\n$/);
  const stoppedAt = Number((await page.textContent('#gas-status')).match(/step ([\d,]+)/)[1].replace(/,/g, ''));
  assert.ok(stoppedAt > 0 && stoppedAt < 500000, String(stoppedAt));
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('button[data-filename="tamrix-gas-trace.csv"]')]);
  const rows = fs.readFileSync(await download.path(), 'utf8').trim().split('\n');
  assert.ok(rows.length >= 2, 'the trace of a stopped run has its rows');
  assert.ok(Number(rows[rows.length - 1].split(',')[1]) <= stoppedAt);
});

test('gas: Stop while a large box\'s tables are prepared ends at once and says nothing was measured', async () => {
  await fillGas({ box: '900', configurations: '30000' });
  await page.click('#gas-start');
  await page.waitForTimeout(300);
  assert.match(await page.textContent('#gas-status'), /^Preparing the tables/);
  await page.click('#gas-stop');
  await page.waitForFunction(() => /^Stopped while the tables were prepared/.test(document.getElementById('gas-status').textContent), null, { timeout: 5000 });
  assert.strictEqual(await page.isEnabled('#gas-start'), true);
  assert.strictEqual(await page.textContent('#gas-result'), '');
});

test('gas: Pause holds the run and Resume finishes it with the runner\'s line', async () => {
  await fillGas({ configurations: '20000' });
  await page.selectOption('#gas-pace', '100');
  await page.click('#gas-start');
  await page.waitForFunction(() => /step [1-9]/.test(document.getElementById('gas-status').textContent));
  await page.click('#gas-pause');
  assert.strictEqual(await page.getAttribute('#gas-pause', 'aria-pressed'), 'true');
  const held = await page.getAttribute('#gas-pictures canvas', 'aria-label');
  await page.waitForTimeout(400);
  assert.strictEqual(await page.getAttribute('#gas-pictures canvas', 'aria-label'), held);
  await page.click('#gas-pause');
  await page.waitForFunction(() => /^Finished/.test(document.getElementById('gas-status').textContent), null, { timeout: 60000 });
  assert.strictEqual(await page.textContent('#gas-result'),
    native('tamrix-gas', ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '20000']).stdout);
});

test('Ising: a run and a sweep print the native runner\'s lines, and the saved table equals its file', async () => {
  await page.click('#tab-ising');
  await page.fill('#ising-temperature', '2.269');
  await page.fill('#ising-sweeps', '300');
  await page.fill('#ising-equilibration', '60');
  await page.selectOption('#ising-pace', '0');
  await page.click('#ising-start-button');
  await page.waitForFunction(() => /^(Finished|Not run)/.test(document.getElementById('ising-status').textContent), null, { timeout: 60000 });
  const args = await shownArguments(page, '#ising-command');
  const expected = native('tamrix-ising', args);
  assert.strictEqual(await page.textContent('#ising-result'), expected.stdout);
  for (const file of ['tamrix-ising-runs.csv', 'tamrix-ising-trace.csv']) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(`button[data-filename="${file}"]`)]);
    assert.ok(fs.readFileSync(await download.path()).equals(expected.files[file]), file);
  }

  await page.fill('#sweep-temperatures', '1.5,2.27,3');
  await page.fill('#ising-sweeps', '120');
  await page.fill('#ising-equilibration', '20');
  await page.click('#sweep-start');
  await page.waitForFunction(() => /^(Finished|Refused)/.test(document.getElementById('sweep-status').textContent), null, { timeout: 60000 });
  const sweep = native('tamrix-ising', await shownArguments(page, '#sweep-command'));
  assert.strictEqual(await page.textContent('#sweep-result'), sweep.stdout);
});

async function runIsing(inputs) {
  const v = { temperature: '2.0', size: '10', sweeps: '200', equilibration: '40', field: '0', ...inputs };
  await page.click('#tab-ising');
  for (const [field, value] of Object.entries(v)) await page.fill(`#ising-${field}`, value);
  await page.selectOption('#ising-pace', '0');
  await page.click('#ising-start-button');
  await page.waitForFunction(() => /^(Finished|Not run)/.test(document.getElementById('ising-status').textContent), null, { timeout: 60000 });
}

test('Ising: temperatures below the floor and auto equilibration run as the runner runs them, with a picture', async () => {
  for (const inputs of [{ temperature: '0.05' }, { temperature: '0' }, { temperature: '-5' }, { equilibration: 'auto' },
    { field: '0.5', temperature: '1.5' }]) {
    await runIsing(inputs);
    const expected = native('tamrix-ising', await shownArguments(page, '#ising-command'));
    assert.strictEqual(expected.code, 0, expected.stderr);
    assert.strictEqual(await page.textContent('#ising-result'), expected.stdout, JSON.stringify(inputs));
    assert.strictEqual(await page.textContent('#ising-errors'), expected.stderr, JSON.stringify(inputs));
    assert.match(await page.getAttribute('#ising-lattice', 'aria-label'), /after 200 sweeps/);
  }
  // A refused value: its verdict under the field, and the charts of the run before gone.
  await runIsing({ size: '1', field: '0' });
  assert.match(await page.textContent('#ising-size + .field-error'), /^Size: "1" is not a whole number from 2 to 1000/);
  assert.strictEqual(await page.getAttribute('#ising-lattice', 'aria-label'), 'Spin lattice: no run yet');
  assert.strictEqual(await page.evaluate(() => document.querySelectorAll('#ising-downloads button').length), 0);
  await page.click('#tab-gas');
});

test('Ising: a long run keeps the charts bounded, and the largest lattice draws and stops with its lines', async () => {
  await runIsing({ size: '2', sweeps: '200000', equilibration: '100' });
  assert.match(await page.textContent('#ising-status'), /^Finished/);
  assert.strictEqual(await page.textContent('#ising-result'),
    native('tamrix-ising', await shownArguments(page, '#ising-command')).stdout);
  const drawn = await page.evaluate(() => [isingMChart.data[0].length, isingEChart.data[0].length]);
  assert.ok(drawn.every((n) => n > 100 && n <= 2048), `chart points ${drawn}`);

  await page.fill('#ising-size', '1000');
  await page.fill('#ising-sweeps', '1000');
  await page.click('#ising-start-button');
  await page.waitForFunction(() => /after [1-9]/.test(document.getElementById('ising-lattice').getAttribute('aria-label')), null, { timeout: 60000 });
  await page.click('#ising-stop');
  await page.waitForFunction(() => /cover the sweeps made/.test(document.getElementById('ising-status').textContent), null, { timeout: 60000 });
  assert.match(await page.textContent('#ising-result'), /^n\+\/n = +[\d.]+\n<\|m\|> = /);
  assert.match(await page.textContent('#ising-result'), /L = 1000, T = 2, start half/);
  await page.click('#tab-gas');
});

test('Start and Stop keep the focus on a control, and the live region speaks seldom', async () => {
  await fillGas({ box: '200', configurations: '500000' });
  await page.selectOption('#gas-pace', '100');
  const spoken = [];
  await page.exposeFunction('tamrixSpoken', (text) => spoken.push(text));
  await page.evaluate(() => new MutationObserver(() => window.tamrixSpoken(document.getElementById('gas-announce').textContent))
    .observe(document.getElementById('gas-announce'), { childList: true, characterData: true, subtree: true }));
  await page.focus('#gas-start');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /step [1-9]/.test(document.getElementById('gas-status').textContent), null, { timeout: 60000 });
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'gas-stop');
  await page.waitForTimeout(1500);
  await page.keyboard.press('Enter');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'gas-start');
  await page.waitForFunction(() => /cover the steps made/.test(document.getElementById('gas-status').textContent), null, { timeout: 60000 });
  assert.ok(spoken.length <= 6, `the live region spoke ${spoken.length} times`);
});

test('the page fits a 1024-pixel projector and works from the keyboard', async () => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.click('#tab-gas');
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 1024), 'the page scrolls sideways at 1024 pixels');
  await page.focus('#tab-gas');
  await page.keyboard.press('ArrowRight');
  assert.strictEqual(await page.getAttribute('#tab-ising', 'aria-selected'), 'true');
  assert.ok(await page.isVisible('#ising-temperature'));
  await page.keyboard.press('ArrowLeft');
  await fillGas({ configurations: '2000' });
  await page.focus('#gas-configurations');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /^Finished/.test(document.getElementById('gas-status').textContent), null, { timeout: 60000 });
  assert.strictEqual(await page.textContent('#gas-result'),
    native('tamrix-gas', ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '2000']).stdout);
  await page.setViewportSize({ width: 1366, height: 768 });
});

test('a link opens the page set up, and the page gives its settings as a link', async () => {
  const other = await context.newPage();
  await other.goto(`http://127.0.0.1:${port}/#page=ising&temperature=2.27&size=32&start=random&pace=0&nonsense=1`);
  assert.strictEqual(await other.getAttribute('#tab-ising', 'aria-selected'), 'true');
  assert.deepStrictEqual(await other.evaluate(() => ['temperature', 'size', 'start', 'pace', 'sweeps']
    .map((n) => document.getElementById('ising-form').elements.namedItem(n).value)), ['2.27', '32', 'random', '0', '1000']);
  await other.fill('#ising-sweeps', '777');
  const link = await other.getAttribute('#ising-link', 'href');
  assert.match(link, /sweeps=777/);
  await other.goto(`http://127.0.0.1:${port}/${link}`);
  await other.reload();
  assert.strictEqual(await other.inputValue('#ising-sweeps'), '777');
  assert.strictEqual(await other.inputValue('#ising-size'), '32');
  await other.close();
});

test('the help topics open as pages', async () => {
  const help = await context.newPage();
  const response = await help.goto(`http://127.0.0.1:${port}/help/lab.htm`);
  assert.strictEqual(response.status(), 200);
  assert.match(await help.title(), /\S/);
  // The page's own help: its controls in its words, and a way on to the topics.
  const own = await help.goto(`http://127.0.0.1:${port}/help.html`);
  assert.strictEqual(own.status(), 200);
  assert.match(await help.textContent('main'), /Stop ends it and keeps what was measured/);
  assert.strictEqual(await help.getAttribute('a[href="help/welcome.htm"]', 'href'), 'help/welcome.htm');
  await help.close();
  assert.strictEqual(await page.getAttribute('a.help', 'href'), 'help.html');
});

// ---- lessons, the sweep's charts, saving, projector, small screens, the report ----

// A lesson's link sets the page up as the desktop Lab's lesson does, starts
// the run and says what to look for, with its help topic.
test('each lesson opens from its link, set up and running, with its help topic', async () => {
  for (const name of ['melt', 'random', 'condense', 'quench', 'critical', 'hysteresis']) {
    const other = await context.newPage();
    other.on('pageerror', (e) => problems.push(`page error (lesson ${name}): ${e.message}`));
    await other.goto(`http://127.0.0.1:${port}/#lesson=${name}`);
    const lesson = await other.evaluate((n) => lessons[n], name);
    assert.strictEqual(await other.getAttribute(`#tab-${lesson.page}`, 'aria-selected'), 'true', name);
    const form = await other.evaluate((page) => Object.fromEntries([...document.getElementById(`${page}-form`).elements]
      .filter((f) => f.name).map((f) => [f.name, f.type === 'checkbox' ? f.checked : f.value])), lesson.page);
    for (const [field, value] of Object.entries(lesson.fields)) assert.strictEqual(form[field], value, `${name}: ${field}`);
    assert.strictEqual(Number(form.pace), Number((lesson.rate / 60).toPrecision(6)), `${name}: pace`);
    assert.strictEqual(await other.isVisible('#lesson-panel'), true);
    assert.match(await other.textContent('#lesson-title'), new RegExp(lesson.title));
    const help = await other.getAttribute('#lesson-help', 'href');
    assert.strictEqual(help, `help/lesson${name}.htm`);
    assert.strictEqual((await context.request.get(`http://127.0.0.1:${port}/${help}`)).status(), 200);
    // Running: the picture moves on its own, and Stop keeps what was measured.
    const status = `#${lesson.page}-status`;
    await other.waitForFunction((id) => /^Running: .*(step|sweep) [1-9]/.test(document.querySelector(id).textContent), status, { timeout: 60000 });
    if (lesson.ramp) {
      // Heated or cooled from the first step: the temperature now moves toward the ramp's end.
      await other.waitForFunction((id) => /, T = [\d.]+ K/.test(document.querySelector(id).textContent), status);
      const start = Number(lesson.fields.temperature);
      await other.waitForFunction(([id, from, to]) => {
        const t = Number(document.querySelector(id).textContent.match(/T = ([\d.]+) K/)[1]);
        return to > from ? t > from : t < from;
      }, [status, start, lesson.ramp.to], { timeout: 60000 });
      assert.match(await other.textContent('#gas-command-note'), new RegExp(`${lesson.ramp.to} K over`));
      // T(t) drawn from the run's own trace: from the start toward the ramp's end.
      assert.strictEqual(await other.isVisible('#gas-temperature-chart'), true);
      const drawn = await other.evaluate(() => gasTemperatureChart.data[2].filter((v) => v != null));
      assert.ok(drawn.length > 0 && drawn.every((t) => (t - start) * (lesson.ramp.to - start) >= 0), String(drawn.slice(0, 5)));
    }
    if (lesson.fields.cycle) {
      // The field goes up from 0 from the first sweep, and M(h) is drawn with the loop's area.
      await other.waitForFunction((id) => /h = 0\.[0-9]*[1-9]/.test(document.querySelector(id).textContent), status, { timeout: 60000 });
      assert.strictEqual(await other.isVisible('#ising-loop'), true);
      assert.match(await other.textContent('#ising-loop-area'), /^Area of the loop: -?\d/);
      assert.match(await other.textContent('#ising-command-note'), /field cycle to \u00b11\.5 J over 300 sweeps a leg/);
    }
    await other.click(`#${lesson.page}-stop`);
    await other.waitForFunction((id) => /cover the (steps|sweeps) made/.test(document.querySelector(id).textContent), status, { timeout: 60000 });
    await other.close();
  }
  // An unknown name is named, and nothing starts.
  const other = await context.newPage();
  await other.goto(`http://127.0.0.1:${port}/#lesson=nonsense`);
  assert.match(await other.textContent('#lesson-text'), /no lesson "nonsense"/);
  assert.strictEqual(await other.textContent('#gas-status'), 'Ready.');
  assert.strictEqual(await other.textContent('#ising-status'), 'Ready.');
  await other.close();
});

test('Ising: the cluster updates and the moments run as the runner runs them, files too', async () => {
  await page.click('#tab-ising');
  for (const [algorithm, moments] of [['wolff', false], ['swendsen-wang', true], ['metropolis', true]]) {
    await page.selectOption('#ising-generator', 'independent');
    await page.selectOption('#ising-algorithm', algorithm);
    await page.setChecked('#ising-moments', moments);
    await runIsing({ temperature: '2.3', size: '12', sweeps: '300', equilibration: '50' });
    const args = await shownArguments(page, '#ising-command');
    const expected = native('tamrix-ising', args);
    assert.strictEqual(expected.code, 0, expected.stderr);
    assert.match(expected.stdout, /U4 = /, algorithm);
    assert.strictEqual(await page.textContent('#ising-result'), expected.stdout, algorithm);
    for (const file of ['tamrix-ising-runs.csv', 'tamrix-ising-trace.csv']) {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(`button[data-filename="${file}"]`)]);
      assert.ok(fs.readFileSync(await download.path()).equals(expected.files[file]), `${algorithm}: ${file}`);
    }
  }
  // A field cycle the page cannot take is refused under its box, in the page's words.
  for (const [box, value] of [['cycle', 'abc'], ['cycle', '101'], ['cycle-leg', '0']]) {
    await page.fill('#ising-cycle', box === 'cycle' ? value : '1');
    await page.fill('#ising-cycle-leg', box === 'cycle-leg' ? value : '300');
    await page.click('#ising-start-button');
    assert.match(await page.textContent(`#ising-${box} + .field-error`), new RegExp(`not "${value}"`));
    assert.match(await page.textContent('#ising-status'), /^Not run/);
    assert.strictEqual(await page.textContent('#ising-result'), '');
  }
  await page.fill('#ising-cycle', '');
  await page.fill('#ising-cycle-leg', '300');
  // A cluster update in a field is refused, as the runner refuses it, and nothing runs.
  await page.selectOption('#ising-algorithm', 'wolff');
  await runIsing({ field: '0.5' });
  assert.match(await page.textContent('#ising-status'), /^Not run: .*zero field/);
  assert.strictEqual(await page.textContent('#ising-result'), '');
  await page.fill('#ising-field', '0');
  await page.selectOption('#ising-algorithm', 'metropolis');
  await page.setChecked('#ising-moments', false);
  await page.selectOption('#ising-generator', 'program');
  await page.click('#tab-gas');
});

test('the sweep draws C/N and chi/N with the engine\'s exact curves and Tc marked, and charts save with legends', async () => {
  await page.click('#tab-ising');
  await page.fill('#ising-size', '8');
  await page.fill('#ising-sweeps', '3000');
  await page.fill('#ising-equilibration', '500');
  await page.fill('#ising-field', '0');
  await page.fill('#sweep-temperatures', '1.8,2.1,2.27,2.5,3');
  await page.click('#sweep-start');
  await page.waitForFunction(() => /^(Finished|Refused)/.test(document.getElementById('sweep-status').textContent), null, { timeout: 120000 });
  assert.match(await page.textContent('#sweep-status'), /^Finished/);
  const table = (await page.textContent('#sweep-result')).split('\n').filter((l) => l && !l.startsWith('#'));
  const header = table[0].split(/\s+/);
  assert.deepStrictEqual(header.slice(0, 3), ['T', '<|m|>', 'err']);
  // A cell "too short" has no error; "drifts" closes a row.
  const rows = table.slice(1).map((l) => l.replace(/too short/g, 'NaN').replace(/drifts$/, '').trim().split(/\s+/).map(Number));
  assert.ok(rows.every((row) => row.length === header.length), table.join('\n'));
  const drawn = await page.evaluate(() => {
    const pick = (chart) => chart.data.map((column) => Array.from(column));
    return { c: pick(sweepCharts.c), chi: pick(sweepCharts.chi), tc: criticalTemperature, cErrors: sweepErrors.c[1] };
  });
  // The runs' points are the table's C and chi columns.
  const at = (data, t, s) => data[s][data[0].indexOf(t)];
  for (const row of rows) {
    assert.strictEqual(at(drawn.c, row[0], 1), row[header.indexOf('C')], `C at T = ${row[0]}`);
    assert.strictEqual(at(drawn.chi, row[0], 1), row[header.indexOf('chi')], `chi at T = ${row[0]}`);
    const error = row[header.indexOf('C') + 1];
    assert.strictEqual(drawn.cErrors[drawn.c[0].indexOf(row[0])], Number.isNaN(error) ? null : error, `C's error at T = ${row[0]}`);
  }
  // Onsager's C/N peaks at Tc; the 8 x 8 torus's peak is lower and rounded.
  assert.ok(Math.abs(drawn.tc - 2 / Math.log(1 + Math.SQRT2)) < 1e-12);
  const peak = (s) => drawn.c[0][drawn.c[s].reduce((best, v, i, all) => (v != null && (all[best] == null || v > all[best]) ? i : best), 0)];
  assert.ok(Math.abs(peak(2) - drawn.tc) < 0.01 * drawn.tc, `Onsager's peak at ${peak(2)}`);
  assert.ok(Math.max(...drawn.c[3].filter((v) => v != null)) < Math.max(...drawn.c[2].filter((v) => v != null)));

  const chart = page.locator('#sweep-c-chart').locator('xpath=..');
  const [png] = await Promise.all([page.waitForEvent('download'), chart.getByRole('button', { name: /as PNG/ }).click()]);
  const bytes = fs.readFileSync(await png.path());
  assert.ok(bytes.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])));
  assert.strictEqual(bytes.readUInt32BE(16), 2000, 'the PNG is 2000 pixels wide');
  const [svg] = await Promise.all([page.waitForEvent('download'), chart.getByRole('button', { name: /as SVG/ }).click()]);
  const text = fs.readFileSync(await svg.path(), 'utf8');
  // The legend names every curve and lies below the plot's frame.
  const frame = text.match(/<rect x="[\d.]+" y="([\d.]+)" width="[\d.]+" height="([\d.]+)" fill="none"/);
  const plotBottom = Number(frame[1]) + Number(frame[2]);
  for (const label of ['runs', 'exact, infinite lattice', 'exact, this L x L torus']) {
    const y = Number(text.match(new RegExp(`<text x="[\\d.]+" y="([\\d.]+)">${label}</text>`))[1]);
    assert.ok(y > plotBottom + 20, `legend "${label}" at y = ${y}, plot ends at ${plotBottom}`);
  }
  assert.match(text, />Tc = 2\.2692</);
  const [csv] = await Promise.all([page.waitForEvent('download'), chart.getByRole('button', { name: /as CSV/ }).click()]);
  const lines = fs.readFileSync(await csv.path(), 'utf8').trim().split('\n');
  assert.strictEqual(lines[0], 'T,runs,runs error,"exact, infinite lattice","exact, this L x L torus"');
  assert.strictEqual(lines.length - 1, drawn.c[0].length);
  await page.fill('#ising-size', '20');
  await page.fill('#ising-sweeps', '1000');
  await page.fill('#ising-equilibration', '200');
  await page.click('#tab-gas');
});

// Text cut short in a field or a list: the text's width against the room inside the box.
function cutTexts() {
  const canvas = document.createElement('canvas').getContext('2d');
  const cut = [];
  for (const field of document.querySelectorAll('main input:not([type="checkbox"]), main select')) {
    if (!field.offsetParent) continue;
    const style = getComputedStyle(field);
    canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const text = field.tagName === 'SELECT' ? field.selectedOptions[0].textContent : field.value || field.placeholder;
    const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - (field.tagName === 'SELECT' ? 20 : 0);
    if (canvas.measureText(text).width > room) cut.push(`${field.id}: "${text}"`);
  }
  return cut;
}

test('the page reads at 1280 x 800 and on a 412 x 915 phone, and in projector mode', async () => {
  const viewer = await context.newPage();
  for (const [width, height] of [[1280, 800], [1024, 600], [412, 915]]) {
    await viewer.setViewportSize({ width, height });
    await viewer.goto(`http://127.0.0.1:${port}/`);
    for (const tab of ['gas', 'ising']) {
      await viewer.click(`#tab-${tab}`);
      assert.deepStrictEqual(await viewer.evaluate(cutTexts), [], `${width} x ${height}, ${tab}`);
      assert.ok(await viewer.evaluate(() => document.documentElement.scrollWidth <= innerWidth), `${width} x ${height} scrolls sideways`);
      const start = await viewer.locator(tab === 'gas' ? '#gas-start' : '#ising-start-button').boundingBox();
      assert.ok(start.height >= 44 && start.x + start.width <= width, `${width} x ${height}: Start`);
    }
  }
  await viewer.setViewportSize({ width: 1280, height: 800 });
  await viewer.goto(`http://127.0.0.1:${port}/`);
  await viewer.selectOption('#gas-pace', '0');
  await viewer.fill('#gas-configurations', '3000');
  await viewer.click('#gas-start');
  await viewer.waitForFunction(() => /^Finished/.test(document.getElementById('gas-status').textContent), null, { timeout: 60000 });
  const before = await viewer.evaluate(() => ({ points: gasEnergyChart.data[0].length, font: getComputedStyle(document.body).fontSize }));
  await viewer.click('#projector');
  const after = await viewer.evaluate(() => ({ points: gasEnergyChart.data[0].length, font: getComputedStyle(document.body).fontSize,
    line: gasEnergyChart.series[1].width, pressed: document.getElementById('projector').getAttribute('aria-pressed') }));
  assert.strictEqual(after.points, before.points, 'the charts keep their data in projector mode');
  assert.ok(parseFloat(after.font) >= 20 && parseFloat(before.font) < 20, `${before.font} -> ${after.font}`);
  assert.ok(after.line >= 4);
  assert.strictEqual(after.pressed, 'true');
  assert.deepStrictEqual(await viewer.evaluate(cutTexts), []);
  assert.ok(await viewer.evaluate(() => document.documentElement.scrollWidth <= innerWidth));
  // Kept for the next visit, and off again with one press.
  await viewer.reload();
  assert.strictEqual(await viewer.evaluate(() => document.body.classList.contains('projector')), true);
  await viewer.click('#projector');
  assert.strictEqual(await viewer.evaluate(() => document.body.classList.contains('projector')), false);
  await viewer.close();
});

test('the printed report is one page with the settings, the results and every chart', async () => {
  const viewer = await context.newPage();
  await viewer.setViewportSize({ width: 1280, height: 800 });
  await viewer.goto(`http://127.0.0.1:${port}/#page=ising&size=16&sweeps=300&equilibration=50&pace=0`);
  await viewer.click('#ising-start-button');
  await viewer.waitForFunction(() => /^Finished/.test(document.getElementById('ising-status').textContent), null, { timeout: 60000 });
  await viewer.fill('#sweep-temperatures', '2,2.27,2.6');
  await viewer.click('#sweep-start');
  await viewer.waitForFunction(() => /^Finished/.test(document.getElementById('sweep-status').textContent), null, { timeout: 120000 });
  await viewer.evaluate(() => { window.printed = 0; window.print = () => { window.printed += 1; }; });
  await viewer.click('#ising-report');
  await viewer.waitForFunction(() => window.printed === 1);
  const report = await viewer.evaluate(() => ({
    charts: document.querySelectorAll('#report .report-charts img').length,
    pictures: document.querySelectorAll('#report .report-picture').length,
    text: document.getElementById('report').textContent,
  }));
  assert.strictEqual(report.charts, 6);
  assert.strictEqual(report.pictures, 1);
  assert.match(report.text, /Size \(spins per side\): 16/);
  assert.ok(report.text.includes(await viewer.textContent('#ising-result')));
  assert.match(report.text, /tamrix-ising --temperatures/);
  const pdf = await viewer.pdf({ format: 'A4' });
  if (process.env.TAMRIX_REPORT_PDF) fs.writeFileSync(process.env.TAMRIX_REPORT_PDF, pdf);
  const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
  assert.strictEqual(pages, 1, `the report printed on ${pages} pages`);
  await viewer.close();
});

test('once loaded, the page opens and runs offline', async () => {
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await page.evaluate(() => navigator.serviceWorker.ready);
  await context.setOffline(true);
  try {
    await page.reload();
    assert.strictEqual(await page.title(), 'Tamrix Lab');
    const { output } = await runGas({ configurations: '1000' });
    assert.strictEqual(output,
      native('tamrix-gas', ['--species', 'He', '--temperature', '100', '--box', '40', '--configurations', '1000']).stdout);
  } finally {
    await context.setOffline(false);
  }
});

test('no console error and no failed request in all of the above', () => {
  assert.deepStrictEqual(problems, []);
});
