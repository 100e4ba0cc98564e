// How the page holds up under the runs that froze it: for each case, started
// from the page's own controls in Debian's chromium, the longest the page's
// main thread was busy at a stretch (long tasks), the slowest answer to a
// probe sent every 100 ms, the browser's peak memory (all its processes), how
// long the run took (or that it was stopped at the time limit), and how long
// Stop took to show. A benchmark, not a test: numbers depend on the machine.
//   node web/bench/freeze.cjs [seconds per case] [case name ...]
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('../serve.cjs');

const root = path.resolve(__dirname, '..', '..');
const site = path.resolve(process.env.TAMRIX_SITE || path.join(root, 'build/web/site'));
const port = Number(process.env.TAMRIX_BENCH_PORT || 8739);
const limit = Number(process.argv[2] || 30) * 1000;
const only = process.argv.slice(3);

const cases = [
  { name: 'ising-L20-1e6-full', tab: 'ising', fields: { temperature: '2.0', size: '20', sweeps: '1000000', equilibration: '200' }, pace: '0' },
  { name: 'ising-L20-1e5-default', tab: 'ising', fields: { temperature: '2.0', size: '20', sweeps: '100000', equilibration: '200' } },
  { name: 'ising-L1000', tab: 'ising', fields: { temperature: '2.0', size: '1000', sweeps: '1000', equilibration: '200' }, pace: '0' },
  { name: 'ising-L2-1e7-full', tab: 'ising', fields: { temperature: '2.0', size: '2', sweeps: '10000000', equilibration: '200' }, pace: '0' },
  { name: 'gas-500000-trace1', tab: 'gas', fields: { species: 'Ar', temperature: '100', box: '200', configurations: '500000', trace: '1' }, pace: '0' },
  { name: 'gas-largest-box', tab: 'gas', fields: { box: '1638', configurations: '30000' }, pace: '0' },
];

// The browser's processes: the one started with this marker and all below it.
function browserTree(marker) {
  const parents = new Map();
  let top = null;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!top && fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(marker)) top = pid;
    } catch (e) { /* gone */ }
  }
  if (!top) return null;
  const tree = new Set([top]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, parent] of parents) if (!tree.has(pid) && tree.has(parent)) { tree.add(pid); grew = true; }
  }
  return tree;
}

function browserMegabytes(marker) {
  const tree = browserTree(marker);
  if (!tree) return 0;
  let kb = 0;
  for (const pid of tree) {
    try {
      const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch (e) { /* gone */ }
  }
  return Math.round(kb / 1024);
}

// User and system CPU seconds of the browser's processes so far.
function browserCpuSeconds(marker) {
  const tree = browserTree(marker);
  if (!tree) return 0;
  const tick = 100;  // USER_HZ on Linux
  let ticks = 0;
  for (const pid of tree) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch (e) { /* gone */ }
  }
  return ticks / tick;
}

async function measure(browser, marker, c) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('crash', () => errors.push('the page crashed'));
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.evaluate(() => {
    window.longest = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longest = Math.max(window.longest, entry.duration);
    }).observe({ type: 'longtask', buffered: false });
  });
  await page.click(`#tab-${c.tab}`);
  for (const [field, value] of Object.entries(c.fields)) {
    const selector = `#${c.tab}-${field}`;
    if (field === 'species') await page.selectOption(selector, value);
    else await page.fill(selector, value);
  }
  if (c.pace) await page.selectOption(`#${c.tab}-pace`, c.pace);
  const status = `#${c.tab}-status`;
  const start = c.tab === 'gas' ? '#gas-start' : '#ising-start-button';
  const stop = `#${c.tab}-stop`;
  const began = Date.now();
  const cpuBefore = browserCpuSeconds(marker);
  await page.click(start);
  let slowest = 0, peak = 0, finished = false;
  while (Date.now() - began < limit) {
    const sent = Date.now();
    const text = await page.evaluate((s) => document.querySelector(s).textContent, status);
    slowest = Math.max(slowest, Date.now() - sent);
    peak = Math.max(peak, browserMegabytes(marker));
    if (/^(Finished|Not run|Stopped|The run failed)/.test(text)) { finished = true; break; }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const seconds = (Date.now() - began) / 1000;
  const cpuSeconds = Math.round((browserCpuSeconds(marker) - cpuBefore) * 10) / 10;
  let stopMs = null;
  if (!finished) {
    const sent = Date.now();
    await page.click(stop, { timeout: 600000 });
    await page.waitForFunction((s) => /^Stopped/.test(document.querySelector(s).textContent), status, { timeout: 600000 });
    stopMs = Date.now() - sent;
  }
  const longest = await page.evaluate(() => window.longest);
  const result = { case: c.name, finished, seconds, cpuSeconds, longestTaskMs: Math.round(longest), slowestProbeMs: slowest,
    peakMB: peak, stopMs, status: (await page.textContent(status)).slice(0, 90), errors };
  await page.close();
  return result;
}

(async () => {
  const server = await serve(site, port);
  try {
    for (const c of cases) {
      if (only.length && !only.includes(c.name)) continue;
      // A browser of its own for each case: one that crashes takes no other case with it.
      const marker = `--tamrix-bench-${process.pid}-${c.name}`;
      const browser = await chromium.launch({
        executablePath: process.env.TAMRIX_CHROMIUM || '/usr/bin/chromium',
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', marker],
      });
      let result;
      try {
        result = await measure(browser, marker, c);
      } catch (error) {
        result = { case: c.name, failed: error.message.split('\n')[0] };
      }
      console.log(JSON.stringify(result));
      await browser.close().catch(() => {});
    }
  } finally {
    server.close();
  }
})();
