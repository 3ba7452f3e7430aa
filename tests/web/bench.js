// The page's frame rate in headless Chromium at the delays 15, 1 and 0 (a figure, not a test):
//   node tests/web/bench.js [BUILD-WEB-DIR] [SECONDS-OF-PLAY]
// Each run answers 2 players and no clouds, plays for the given time (10 s) with nobody
// flying, ends the play with Esc and the program with E, and reads the game's own frame-rate
// line (zephyra.html?fps) from the page. That the keys are answered at delay 0 is part of it.
'use strict';
const path = require('path');
const { serve, launch, sleep } = require('./browser');

const dir = path.resolve(process.argv[2] || 'build-web');
const seconds = Number(process.argv[3] || 10);

async function run(browser, url, delay) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 800 });
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  const press = async (code, holdMs = 60) => {
    await page.keyboard.down(code);
    await sleep(holdMs);
    await page.keyboard.up(code);
    await sleep(60);
  };
  await page.goto(url + '?fps');
  await page.waitForFunction(() => document.getElementById('status').hidden, { timeout: 20000 });
  if (await page.$eval('#start', (b) => !b.hidden)) await page.click('#start');
  await sleep(1000);
  for (const code of ['Digit2', 'Enter', 'Digit0', 'Enter', ...String(delay).split('').map((d) => 'Digit' + d), 'Enter'])
    await press(code);
  await sleep(1000);
  await press('Enter');  // the title
  await sleep(seconds * 1000);
  await press('Escape', 250);
  await sleep(1000);
  await press('KeyE', 100);
  await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 10000 })
    .catch(() => { throw new Error(`delay ${delay}: the page did not answer Esc and E`); });
  const line = lines.find((l) => /frames per second/.test(l)) || '';
  await page.close();
  const m = /(\d+) frames in ([\d.]+) s, ([\d.]+) frames per second/.exec(line);
  if (!m) throw new Error(`delay ${delay}: no frame-rate line in ${lines.join(' | ')}`);
  return { delay, frames: +m[1], seconds: +m[2], fps: +m[3] };
}

(async () => {
  const server = await serve(dir);
  const browser = await launch();
  try {
    console.log('delay  target fps  measured fps  frames   seconds');
    for (const delay of [15, 1, 0]) {
      const r = await run(browser, server.url, delay);
      const target = delay ? (1000 / delay).toFixed(1) : 'as fast';
      console.log(`${String(delay).padStart(5)}  ${target.padStart(10)}  ${r.fps.toFixed(1).padStart(12)}  ` +
        `${String(r.frames).padStart(7)}  ${r.seconds.toFixed(2).padStart(8)}`);
    }
  } catch (e) {
    console.error('web bench: ' + e.message);
    process.exitCode = 1;
  } finally {
    await browser.close();
    server.close();
  }
})();
