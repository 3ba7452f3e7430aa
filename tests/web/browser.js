// What the browser tests share: the page served from build-web on 127.0.0.1 only, the system's
// Chromium driven headless through puppeteer-core, and the emulated screen read back from it.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const CHROMIUM = process.env.ZEPHYRA_CHROMIUM || '/usr/bin/chromium';
const TYPES = {
  'zephyra.html': 'text/html; charset=utf-8',
  'zephyra.js': 'text/javascript',
  'zephyra.wasm': 'application/wasm',
  'zephyra.data': 'application/octet-stream',
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Serves the page's four files from `dir` and nothing else; resolves to the page's address.
function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://127.0.0.1').pathname.slice(1);
    if (!Object.prototype.hasOwnProperty.call(TYPES, name)) {
      res.writeHead(404).end();
      return;
    }
    fs.readFile(path.join(dir, name), (err, body) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[name], 'Cache-Control': 'no-store' }).end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () =>
      resolve({ url: `http://127.0.0.1:${server.address().port}/zephyra.html`, close: () => server.close() }));
  });
}

// A fresh headless Chromium with its own profile, removed when it closes.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zephyra-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, userDataDir: profile, args });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The emulated screen as the page shows it, sampled at 320 x 200 points of the canvas:
// { at(x, y) -> [r, g, b] } (the nearest-pixel scaling keeps the colours exact).
async function grabScreen(page) {
  const box = await (await page.$('#canvas')).boundingBox();
  const png = await page.screenshot({ clip: box, encoding: 'base64' });
  const rgb = await page.evaluate(async (data) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const pixels = ctx.getImageData(0, 0, c.width, c.height).data;
    // The picture is the canvas's largest centred 4:3 box (a pixel or so of bars at most).
    let w = c.width, h = c.height;
    if (w * 3 > h * 4) w = Math.floor(h * 4 / 3); else h = Math.floor(w * 3 / 4);
    const x0 = Math.floor((c.width - w) / 2), y0 = Math.floor((c.height - h) / 2);
    const out = [];
    for (let y = 0; y < 200; ++y)
      for (let x = 0; x < 320; ++x) {
        const i = ((y0 + Math.floor((y + 0.5) * h / 200)) * c.width + x0 + Math.floor((x + 0.5) * w / 320)) * 4;
        out.push(pixels[i], pixels[i + 1], pixels[i + 2]);
      }
    return out;
  }, png);
  return { rgb, at: (x, y) => rgb.slice((y * 320 + x) * 3, (y * 320 + x) * 3 + 3) };
}

module.exports = { serve, launch, grabScreen, sleep };
