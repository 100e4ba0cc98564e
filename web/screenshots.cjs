// The README's pictures of the page, taken from the real page in Debian's
// Chromium at 1366 x 768: a finished gas run, and an Ising run with a sweep.
//   node web/screenshots.cjs [SITE] [OUTPUT FOLDER]   (defaults: build/web/site, docs)
'use strict';
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('./serve.cjs');

const root = path.resolve(__dirname, '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build/web/site'));
const output = path.resolve(process.argv[3] || path.join(root, 'docs'));

(async () => {
  const server = await serve(site, 8736);
  const browser = await chromium.launch({
    executablePath: process.env.TAMRIX_CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
    await page.goto('http://127.0.0.1:8736/');
    await page.setChecked('#gas-compare', true);
    await page.selectOption('#gas-pace', '0');
    await page.click('#gas-start');
    await page.waitForFunction(() => /^Finished/.test(document.getElementById('gas-status').textContent), null, { timeout: 120000 });
    await page.screenshot({ path: path.join(output, 'web-gas.png') });
    await page.click('#tab-ising');
    await page.selectOption('#ising-pace', '0');
    await page.click('#ising-start-button');
    await page.waitForFunction(() => /^Finished/.test(document.getElementById('ising-status').textContent), null, { timeout: 120000 });
    await page.click('#sweep-start');
    await page.waitForFunction(() => /^Finished/.test(document.getElementById('sweep-status').textContent), null, { timeout: 300000 });
    await page.screenshot({ path: path.join(output, 'web-ising.png'), fullPage: true });
  } finally {
    await browser.close();
    server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
