// The page's frame rate in headless Chromium at the delays 15, 1 and 0, and at delay 15 what the
// play costs on the CPU against the native window (a figure, not a test):
//   node tests/web/bench.js [BUILD-WEB-DIR] [SECONDS-OF-PLAY] [ZEPHYRA]
// Each run answers 2 players and no clouds, plays for the given time (10 s) with nobody
// flying, ends the play with Esc and the program with E, and reads the game's own frame-rate
// line (zephyra.html?fps) from the page. That the keys are answered at delay 0 is part of it.
// At delay 15 the CPU seconds per second of all the browser's processes are taken over the play
// (and of the busiest thread alone: the page's main thread), then the same game in the native window ZEPHYRA
// (default build/zephyra) under a private Xvfb, by xdotool; left out when either is missing.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const { serve, launch, sleep } = require('./browser');

const dir = path.resolve(process.argv[2] || 'build-web');
const seconds = Number(process.argv[3] || 10);
const native = path.resolve(process.argv[4] || 'build/zephyra');
const TICKS = Number(childProcess.execSync('getconf CLK_TCK').toString()) || 100;

// CPU seconds of process `root` and every process under it, and of each of their threads by id.
function cpuOf(root) {
  const parent = new Map();
  const procs = fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n));
  const stat = (file) => {
    try {
      const text = fs.readFileSync(file, 'utf8');
      const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
      return { ppid: +f[1], cpu: (+f[11] + +f[12]) / TICKS, name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')) };
    } catch (e) {
      return null;
    }
  };
  const all = new Map();
  for (const p of procs) {
    const s = stat(`/proc/${p}/stat`);
    if (s) all.set(+p, s), parent.set(+p, s.ppid);
  }
  const under = (p) => { for (let q = p; q > 1; q = parent.get(q) || 0) if (q === root) return true; return false; };
  let total = 0;
  const threads = new Map();
  for (const [p, s] of all) {
    if (!under(p)) continue;
    total += s.cpu;
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${p}/task`); } catch (e) { continue; }
    for (const t of tasks) {
      const ts = stat(`/proc/${p}/task/${t}/stat`);
      if (ts) threads.set(+t, ts.cpu);
    }
  }
  return { total, threads };
}

// The thread that took the most CPU between two looks (the page's main thread, in play).
function busiestThread(before, after) {
  let most = 0;
  for (const [t, cpu] of after.threads) most = Math.max(most, cpu - (before.threads.get(t) || 0));
  return most;
}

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
  const before = cpuOf(browser.process().pid);
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const after = cpuOf(browser.process().pid);
  const wall = (Date.now() - t0) / 1000;
  await press('Escape', 250);
  await sleep(1000);
  await press('KeyE', 100);
  await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 10000 })
    .catch(() => { throw new Error(`delay ${delay}: the page did not answer Esc and E`); });
  const line = lines.find((l) => /frames per second/.test(l)) || '';
  await page.close();
  const m = /(\d+) frames in ([\d.]+) s, ([\d.]+) frames per second(?:, median frame ([\d.]+) ms)?/.exec(line);
  if (!m) throw new Error(`delay ${delay}: no frame-rate line in ${lines.join(' | ')}`);
  return { delay, frames: +m[1], seconds: +m[2], fps: +m[3], median: m[4] ? +m[4] : NaN,
    cpu: (after.total - before.total) / wall, mainThread: busiestThread(before, after) / wall };
}

// The same game in the native window: its CPU seconds per second over the play at delay 15.
async function nativeRun() {
  const have = (tool) => childProcess.spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
  if (!fs.existsSync(native) || !have('Xvfb') || !have('xdotool')) return null;
  const xvfb = childProcess.spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  let display = '';
  xvfb.stdio[3].on('data', (d) => { display += d.toString(); });
  for (let i = 0; i < 100 && !/\n/.test(display); ++i) await sleep(50);
  const env = { ...process.env, DISPLAY: ':' + display.trim(), WAYLAND_DISPLAY: '' };
  const game = childProcess.spawn(native, [], { env, stdio: 'ignore', cwd: path.dirname(native) });
  const tool = (...args) => childProcess.spawnSync('xdotool', args, { env });
  try {
    await sleep(1500);
    const window = tool('search', '--pid', String(game.pid)).stdout.toString().split('\n')[0];
    if (window) tool('windowfocus', window);
    for (const answer of ['2', '0', '15']) {
      tool('type', '--delay', '40', answer);
      tool('key', 'Return');
    }
    await sleep(1000);
    tool('key', 'Return');  // the title
    await sleep(500);
    const before = cpuOf(game.pid).total;
    const t0 = Date.now();
    await sleep(seconds * 1000);
    return (cpuOf(game.pid).total - before) / ((Date.now() - t0) / 1000);
  } finally {
    game.kill();
    xvfb.kill();
  }
}

(async () => {
  const server = await serve(dir);
  const browser = await launch();
  try {
    console.log('delay  target fps  measured fps  median frame ms  frames   seconds  CPU s/s (busiest thread)');
    let page15 = 0;
    for (const delay of [15, 1, 0]) {
      const r = await run(browser, server.url, delay);
      const target = delay ? (1000 / delay).toFixed(1) : 'as fast';
      if (delay === 15) page15 = r.cpu;
      console.log(`${String(delay).padStart(5)}  ${target.padStart(10)}  ${r.fps.toFixed(1).padStart(12)}  ` +
        `${r.median.toFixed(3).padStart(15)}  ${String(r.frames).padStart(7)}  ${r.seconds.toFixed(2).padStart(8)}  ` +
        `${r.cpu.toFixed(3)} (${r.mainThread.toFixed(3)})`);
    }
    const windowCpu = await nativeRun();
    if (windowCpu === null) {
      console.log(`native window: not measured (${native}, Xvfb and xdotool are needed)`);
    } else {
      console.log(`native window at delay 15: ${windowCpu.toFixed(4)} CPU s/s; the page at delay 15: ` +
        `${windowCpu > 0 ? (page15 / windowCpu).toFixed(1) : '-'} times that`);
    }
  } catch (e) {
    console.error('web bench: ' + e.message);
    process.exitCode = 1;
  } finally {
    await browser.close();
    server.close();
  }
})();
