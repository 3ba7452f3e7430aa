// The page in headless Chromium, played as a person would: node smoke.js BUILD-WEB-DIR.
// The three questions, the title, fullscreen and back, player 1 and player 2 taking off, every
// other player's keys, the pause, Esc, the results, "(E)nough", and the page offering another game;
// then a missing sprite file, and a game at delay 0.
// The page records its run (the window's --record and --trace): every key must arrive as the bytes
// a PC keyboard sends, and the native runner replaying the recording must write the same trace.
// A screenshot of each stage goes to BUILD-WEB-DIR/smoke.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { serve, launch, grabScreen, sleep } = require('./browser');

const dir = path.resolve(process.argv[2] || 'build-web');
const shotDir = path.join(dir, 'smoke');

const TEXT_GREY = [170, 170, 170];
const GROUND = [40, 121, 40];
const SKY_RED_GREEN = 61;  // 15 of 63
// Default-palette entries the title screen uses: 2, 3, 4, 12, 70 and 82.
const TITLE_COLOURS = [[0, 170, 0], [0, 170, 170], [170, 0, 0], [255, 85, 85], [190, 255, 126], [219, 182, 255]];

const same = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
const lit = (c) => c[0] > 0 || c[1] > 0 || c[2] > 0;
const isGrey = (c) => lit(c) && c[0] === c[1] && c[1] === c[2];  // player 1's ramp
const isRed = (c) => c[0] > 0 && c[1] === 0 && c[2] === 0;      // player 2's ramp

function litTextRows(s) {
  const rows = new Array(25).fill(0);
  for (let y = 0; y < 200; ++y)
    for (let x = 0; x < 320; ++x)
      if (lit(s.at(x, y))) ++rows[Math.floor(y / 8)];
  return rows;
}
// Text mode: light grey on black and nothing else, but for the greys between the two where the
// picture is scaled smoothly; the dots' own grey is there.
function isText(s, columns = 320) {
  let textGrey = false, anyLit = false;
  for (let y = 0; y < 200; ++y)
    for (let x = 0; x < columns; ++x) {
      const c = s.at(x, y);
      if (!lit(c)) continue;
      if (c[0] !== c[1] || c[1] !== c[2] || c[0] > TEXT_GREY[0]) return false;
      anyLit = true;
      textGrey = textGrey || same(c, TEXT_GREY);
    }
  return textGrey || !anyLit;
}
const isFirstQuestion = (s) => {
  const rows = litTextRows(s);
  return isText(s) && rows[0] >= 20 && rows.slice(1).every((n) => n === 0);
};
const isResults = (s) => isText(s) && litTextRows(s).filter((n) => n > 0).length >= 5;
// The results with the window's note of the evening's score on the right (from column 42 of 80):
// the game's text on the left, and player 2's red among the note's colours.
const isResultsWithScore = (s) => {
  if (!isText(s, 160) || litTextRows(s).filter((n) => n > 0).length < 5) return false;
  for (let y = 0; y < 100; ++y)
    for (let x = 170; x < 320; ++x) {
      const c = s.at(x, y);
      if (c[0] > 100 && c[1] < 60 && c[2] < 60) return true;
    }
  return false;
};
function isTitle(s) {
  let present = 0;
  for (const colour of TITLE_COLOURS) {
    let n = 0;
    for (let y = 0; y < 200; ++y)
      for (let x = 0; x < 320; ++x) n += same(s.at(x, y), colour);
    present += n >= 10;
  }
  return present >= 2;
}
function isPlay(s) {
  let sky = 0, ground = 0;
  const blues = new Set();
  for (let y = 0; y < 200; ++y)
    for (let x = 0; x < 320; ++x) {
      const c = s.at(x, y);
      if (c[0] === SKY_RED_GREEN && c[1] === SKY_RED_GREEN) {
        ++sky;
        blues.add(c[2]);
      }
      ground += same(c, GROUND);
    }
  return sky > 320 * 120 && blues.size >= 30 && ground > 320 * 4;
}
function movedPixels(a, b, ofPlayer) {
  let n = 0;
  for (let y = 0; y < 200; ++y)
    for (let x = 0; x < 320; ++x) n += ofPlayer(a.at(x, y)) !== ofPlayer(b.at(x, y));
  return n;
}
const samePicture = (a, b) => a.rgb.every((v, i) => v === b.rgb[i]);

// The keys of players 3 to 8, and the other keys of players 2, 5 and 8, with their make codes in
// scan code set 1 (E0 first for the grey keys).
const OTHER_KEYS = [
  ['BracketRight', '1b'], ['KeyP', '19'], ['BracketLeft', '1a'], ['KeyU', '16'], ['KeyT', '14'], ['KeyY', '15'],
  ['NumpadSubtract', '4a'], ['Numpad5', '4c'], ['Numpad9', '49'], ['PageUp', 'e0 49'], ['KeyX', '2d'],
  ['IntlBackslash', '56'], ['KeyZ', '2c'], ['KeyN', '31'], ['KeyV', '2f'], ['KeyB', '30'], ['Slash', '35'],
  ['NumpadDivide', 'e0 35'], ['Comma', '33'], ['Period', '34'], ['Enter', '1c'], ['Numpad0', '52'],
  ['Insert', 'e0 52'], ['NumpadDecimal', '53'],
];
const PLAYED_KEYS = [['KeyE', '12'], ['KeyW', '11'], ['NumpadEnter', 'e0 1c'], ['Delete', 'e0 53']];

// The keys (make and break codes) in the byte steps of a recorded tape.
function recordedKeys(tape) {
  const bytes = [];
  for (const line of tape.split('\n')) {
    const m = /^(?:@\S+ )?byte ((?:[0-9a-fA-F]{2} ?)+)$/.exec(line.trim());
    if (m) bytes.push(...m[1].trim().split(' ').map((b) => b.toLowerCase()));
  }
  const keys = new Set();
  for (let i = 0; i < bytes.length; ++i)
    keys.add(bytes[i] === 'e0' && i + 1 < bytes.length ? 'e0 ' + bytes[++i] : bytes[i]);
  return keys;
}
const breakOf = (make) => make.replace(/[0-9a-f]{2}$/, (b) => (parseInt(b, 16) | 0x80).toString(16));

(async () => {
  const server = await serve(dir);
  const browser = await launch();
  let page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    // The game's picture alone (the window's notes are looked at in the page at delay 0).
    window.Module = { arguments: ['--record', '/smoke.tape', '--trace', '/smoke.json', '--no-overlay'] };
  });
  const cdp = await page.createCDPSession();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('pageerror: ' + e.message));
  let shots = 0;
  let shown = page;  // the page the screenshots are of
  const keep = (name) => shown.screenshot({ path: path.join(shotDir, name + '.png') }).catch(() => {});
  const fail = async (what) => {
    await keep('failed');
    throw new Error(what + ' (page at ' + path.join(shotDir, 'failed.png') + ')');
  };
  const waitFor = async (stage, ok, seconds = 15) => {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      const s = await grabScreen(page);
      ++shots;
      if (ok(s)) return s;
      await sleep(100);
    }
    return fail('the page never showed ' + stage);
  };
  const press = async (code, holdMs = 60) => {
    if (code === 'IntlBackslash') {  // not on the US layout puppeteer knows: sent by its code alone
      const key = { code, key: '\\', windowsVirtualKeyCode: 226 };
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...key });
      await sleep(holdMs);
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
    } else {
      await page.keyboard.down(code);
      await sleep(holdMs);
      await page.keyboard.up(code);
    }
    await sleep(60);
  };
  const fullscreen = () => page.evaluate(() => (document.fullscreenElement || {}).id || '');
  const waitFullscreen = async (want, how) => {
    for (let tries = 0; tries < 30 && (await fullscreen()) !== want; ++tries) await sleep(100);
    if ((await fullscreen()) !== want) await fail(how + (want ? ' did not make the picture fullscreen' : ' did not leave fullscreen'));
  };
  const type = async (codes) => { for (const c of codes) await press(c); };

  try {
    await page.setViewport({ width: 960, height: 800 });
    await page.goto(server.url);
    await page.waitForFunction(() => document.getElementById('status').hidden, { timeout: 20000 });
    // Without the focus the page covers the picture and asks for a click.
    if (await page.$eval('#start', (b) => !b.hidden)) await page.click('#start');
    const covered = (want) => page.waitForFunction((w) => w === (!document.getElementById('cover').hidden &&
      !document.getElementById('start').hidden), { polling: 100, timeout: 5000 }, want).then(() => true, () => false);
    const other = await browser.newPage();
    await other.bringToFront();
    if (!(await covered(true))) await fail('no click-to-play cover while another tab has the focus');
    await other.close();
    await page.bringToFront();
    if (!(await covered(false))) await fail('the cover stays once the page has the focus again');

    fs.rmSync(shotDir, { recursive: true, force: true });
    fs.mkdirSync(shotDir, { recursive: true });
    await waitFor('the first question', isFirstQuestion);
    await keep('1-questions');
    await type(['Digit8', 'Enter', 'Digit3', 'Enter', 'Digit1', 'Digit5', 'Enter']);
    await waitFor('the title screen', isTitle);
    await keep('2-title');
    // Alt+Enter and the button both take the picture into fullscreen, Alt+Enter out (the game sees none).
    await page.keyboard.down('AltLeft');
    await press('Enter');
    await page.keyboard.up('AltLeft');
    await waitFullscreen('stage', 'Alt+Enter');
    await waitFor('the title in fullscreen', isTitle);
    await page.keyboard.down('AltLeft');
    await press('Enter');
    await page.keyboard.up('AltLeft');
    await waitFullscreen('', 'Alt+Enter again');
    await page.click('#fullscreen');
    await waitFullscreen('stage', 'the fullscreen button');
    await page.keyboard.down('AltLeft');  // the button is out of sight now
    await press('Enter');
    await page.keyboard.up('AltLeft');
    await waitFullscreen('', 'Alt+Enter after the button');
    await press('Enter');
    const start = await waitFor('the play screen', isPlay);

    // Player 1 rolls with E held and takes off with its first right turn, W.
    await page.keyboard.down('KeyE');
    await sleep(300);
    await press('KeyW', 120);
    const flying1 = await waitFor("player 1's plane moving", (s) => movedPixels(start, s, isGrey) > 20);
    // Player 2 flies with keypad Enter and turns right with the grey Delete key (both E0 keys).
    await page.keyboard.down('NumpadEnter');
    await sleep(300);
    await press('Delete', 120);
    await waitFor("player 2's plane moving", (s) => movedPixels(flying1, s, isRed) > 20);
    await page.keyboard.up('NumpadEnter');
    for (const [code] of OTHER_KEYS) await press(code, 40);
    await sleep(500);  // a few seconds of play in all
    await keep('3-play');

    // Tab held over a few frames pauses the play: the picture stands still.
    await press('Tab', 250);
    let still = false;
    for (let tries = 0; tries < 6 && !still; ++tries) {
      const a = await grabScreen(page);
      await sleep(400);
      still = samePicture(a, await grabScreen(page));
    }
    if (!still) await fail('Tab did not pause the play');
    await press('Escape', 250);
    await waitFor('the results', isResults);
    await keep('4-results');
    for (const text of ['Player 1 (white) killed', 'Player 8 (black) killed', '(A)gain or (E)nough'])
      if (!log.some((l) => l.includes(text))) await fail(`the results' text (on the console) lacks "${text}"`);
    await page.keyboard.up('KeyE');

    await sleep(900);  // the again question takes a fresh press only after its grace
    await press('KeyE', 100);
    await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 10000 })
      .catch(() => fail('no page offering another game after "(E)nough"'));
    await keep('5-ended');
    const ended = await page.$eval('#ended', (e) => e.innerText);
    if (!/play again/i.test(ended)) await fail('the end page does not offer another game: ' + ended);
    for (const text of ['Player 8 (black) killed', "The evening's score, 1 game:"])
      if (!ended.includes(text)) await fail(`the end page lacks the last results' "${text}": ` + ended);
    if (!log.some((l) => /exited with status 0/.test(l))) await fail('the game did not end with status 0');
    const report = await page.$eval('#report', (e) => e.textContent);

    const tape = await page.evaluate(() => FS.readFile('/smoke.tape', { encoding: 'utf8' }));
    const trace = await page.evaluate(() => FS.readFile('/smoke.json', { encoding: 'utf8' }));
    const keys = recordedKeys(tape);
    const lost = [...PLAYED_KEYS, ...OTHER_KEYS].filter(([, make]) => !keys.has(make) || !keys.has(breakOf(make)));
    if (lost.length) await fail('keys that did not arrive as their scan codes: ' + lost.map(([c]) => c).join(' '));
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zephyra-smoke-'));
    try {
      fs.writeFileSync(path.join(tmp, 'page.tape'), tape);
      execFileSync(path.join(dir, 'native', 'zephyra-headless'),
        ['--tape', path.join(tmp, 'page.tape'), '--trace', path.join(tmp, 'native.json')],
        { cwd: path.join(dir, 'native', 'data'), stdio: ['ignore', 'ignore', 'inherit'] });
      if (fs.readFileSync(path.join(tmp, 'native.json'), 'utf8') !== trace) {
        fs.copyFileSync(path.join(tmp, 'page.tape'), path.join(shotDir, 'page.tape'));
        fs.writeFileSync(path.join(shotDir, 'page.json'), trace);
        await fail('the native runner replaying the page\'s recording wrote another trace (both in ' + shotDir + ')');
      }
    } finally {
      fs.rmSync(tmp, { recursive: true, force: true });
    }
    const errors = log.filter((l) => /pageerror|Aborted|exception/i.test(l));
    if (report || errors.length) await fail('errors on the page: ' + report + errors.join('\n'));
    await page.close();

    // A sprite file missing, on a display of two device pixels a CSS pixel: the picture fills the
    // canvas still, the run-time error report is on the screen and, readable, on the page until a
    // key; then the end page names the error.
    const broken = shown = await browser.newPage();
    await broken.setViewport({ width: 800, height: 700, deviceScaleFactor: 2 });
    broken.on('pageerror', (e) => log.push('pageerror: ' + e.message));
    await broken.evaluateOnNewDocument(() => {
      let module;  // the page's Module, with sprite file "e" taken away before the game starts
      Object.defineProperty(window, 'Module', { configurable: true, get: () => module, set: (m) => {
        if (m === module) return;
        const started = m.onRuntimeInitialized;
        m.onRuntimeInitialized = function () { FS.unlink('/e'); if (started) started(); };
        module = m;
      } });
    });
    await broken.goto(server.url);
    await broken.waitForFunction(() => document.getElementById('status').hidden, { timeout: 20000 });
    page = broken;
    // "Number of players (2 to 8)->" spans over a third of the picture's width.
    await waitFor('the first question across the canvas', (s) => {
      let right = 0;
      for (let y = 0; y < 8; ++y) for (let x = 0; x < 320; ++x) if (lit(s.at(x, y))) right = Math.max(right, x);
      return isFirstQuestion(s) && right > 90;
    });
    for (const code of ['Digit2', 'Enter', 'Digit0', 'Enter', 'Digit9', 'Enter', 'Enter']) {
      await broken.keyboard.press(code, { delay: 60 });
      await sleep(60);
    }
    await broken.waitForFunction(() => /Runtime error 002/.test(document.getElementById('report').textContent),
      { timeout: 20000 }).catch(() => fail('no run-time error report on the page'));
    if (await broken.$eval('#report', (e) => e.hidden)) await fail('the report is hidden');
    await keep('6-error');
    await sleep(300);
    await broken.keyboard.press('Space');
    await broken.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 10000 })
      .catch(() => fail('a key did not end the report'));
    const endText = await broken.$eval('#endtext', (e) => e.textContent);
    if (!/error 2\b/.test(endText)) await fail('the end page does not name error 2: ' + endText);
    await keep('7-error-ended');
    await broken.close();

    // At a delay of 0 the page still draws and answers keys: the play shows, a plane takes off, Esc
    // ends the play and E the program.
    page = shown = await browser.newPage();
    page.on('pageerror', (e) => log.push('pageerror: ' + e.message));
    await page.setViewport({ width: 640, height: 560 });
    await page.goto(server.url);
    await page.waitForFunction(() => document.getElementById('status').hidden, { timeout: 20000 });
    await waitFor('the first question (delay 0)', isFirstQuestion);
    await type(['Digit2', 'Enter', 'Digit0', 'Enter', 'Digit0', 'Enter']);
    await waitFor('the title screen (delay 0)', isTitle);
    await press('Enter');
    const fast = await waitFor('the play screen at delay 0', isPlay);
    await page.keyboard.down('KeyE');
    await sleep(200);
    await press('KeyW', 100);
    await waitFor("player 1's plane moving at delay 0", (s) => movedPixels(fast, s, isGrey) > 20);
    await page.keyboard.up('KeyE');
    await press('Escape', 250);
    await waitFor('the results after Esc at delay 0, with the score beside them', isResultsWithScore);
    await sleep(900);
    await press('KeyE', 100);
    await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 10000 })
      .catch(() => fail('no end page after "(E)nough" at delay 0'));
    if (log.some((l) => /pageerror/.test(l))) await fail('errors on the page: ' + log.join('\n'));
    console.log(`web smoke: passed (${shots} screenshots; the recording replays natively to the same ` +
      `${trace.split('\n').length - 1} frames; a missing sprite file reported on the page; keys answered at delay 0)`);
  } catch (e) {
    console.error('web smoke: FAILED: ' + e.message + '\nthe page said:\n' + log.join('\n'));
    process.exitCode = 1;
  } finally {
    await browser.close();
    server.close();
  }
})();
