// The pictures of the page in docs/web.md, taken from the real page in
// Debian's Chromium: a gas run at 1280 x 800, an Ising run with a sweep at
// 1024 x 600, the quench lesson in projector mode, and a 412 x 915 phone.
//   node web/screenshots.cjs [SITE] [OUTPUT FOLDER]   (defaults: build/web/site, docs)
'use strict';
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('./serve.cjs');

const root = path.resolve(__dirname, '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build/web/site'));
const output = path.resolve(process.argv[3] || path.join(root, 'docs'));
const address = 'http://127.0.0.1:8736/';

async function finished(page, id, timeout = 120000) {
  await page.waitForFunction((i) => /^Finished/.test(document.getElementById(i).textContent), id, { timeout });
}

(async () => {
  const server = await serve(site, 8736);
  const browser = await chromium.launch({
    executablePath: process.env.TAMRIX_CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const shot = async (size, name, act) => {
      const page = await browser.newPage({ viewport: size });
      await act(page);
      await page.screenshot({ path: path.join(output, name) });
      await page.close();
    };
    await shot({ width: 1280, height: 800 }, 'web-gas.png', async (page) => {
      await page.goto(address);
      await page.setChecked('#gas-compare', true);
      await page.fill('#gas-average-from', 'auto');
      await page.selectOption('#gas-pace', '0');
      await page.click('#gas-start');
      await finished(page, 'gas-status');
    });
    await shot({ width: 1024, height: 600 }, 'web-ising.png', async (page) => {
      await page.goto(`${address}#page=ising&size=32&sweeps=2000&equilibration=300&pace=0`);
      await page.click('#ising-start-button');
      await finished(page, 'ising-status');
    });
    await shot({ width: 1024, height: 600 }, 'web-sweep.png', async (page) => {
      await page.goto(`${address}#page=ising&size=16&sweeps=1000&equilibration=200&pace=0`);
      await page.click('#sweep-start');
      await finished(page, 'sweep-status', 300000);
      await page.locator('#sweep-c-chart').scrollIntoViewIfNeeded();
    });
    await shot({ width: 1280, height: 800 }, 'web-projector.png', async (page) => {
      await page.goto(`${address}#lesson=quench&projector=1`);
      await page.waitForFunction(() => /sweep [1-9]\d\d/.test(document.getElementById('ising-status').textContent), null, { timeout: 120000 });
      await page.click('#ising-pause');
    });
    await shot({ width: 412, height: 915 }, 'web-phone.png', async (page) => {
      await page.goto(`${address}#page=ising&size=24&sweeps=500&pace=0`);
      await page.click('#ising-start-button');
      await finished(page, 'ising-status');
      await page.evaluate(() => document.getElementById('ising-lattice').scrollIntoView({ block: 'center' }));
    });
  } finally {
    await browser.close();
    server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
