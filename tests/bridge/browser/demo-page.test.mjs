// The demo page in headless Chromium against the real bridge on the software
// key: approved once at the service's console, it adds a seal, lists it and
// exports it; a page of another origin and a foreign Host are refused.
//
//   STAMPWELL_PROGRAM=build/bin/stampwell STAMPWELL_LIBRARY_PATH=build/lib \
//   CHROMIUM=/usr/bin/chromium SCREENSHOT=demo.png node --test demo-page.test.mjs
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, '../../..');
const program = process.env.STAMPWELL_PROGRAM;
const pin = '5731902468';

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'stampwell-browser-'));
const exports = path.join(home, 'exports');
const env = {
  ...process.env,
  STAMPWELL_HOME: home,
  STAMPWELL_REGISTRY_DIR: path.join(home, 'registry'),
  STAMPWELL_SO_PIN: '12345678',
  STAMPWELL_PIN: pin,
};
for (const name of ['STAMPWELL_LIBRARIES', 'SOFTHSM2_CONF', 'STAMPWELL_VKEY_DIR', 'XDG_RUNTIME_DIR']) {
  delete env[name];
}

// Serves bridge/ as a web site on 127.0.0.1, reached by the page as localhost.
function staticSite() {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript' };
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://x').pathname);
    const file = path.join(source, 'bridge', name);
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let site, otherSite, service, bridgePort, browser, log = '';

function waitForLog(text) {
  return new Promise((resolve, reject) => {
    const check = () => {
      if (log.includes(text)) resolve();
      else if (service.exitCode !== null) reject(new Error(`the service ended:\n${log}`));
      else service.stderr.once('data', check);
    };
    check();
  });
}

before(async () => {
  const init = spawnSync(program, ['key', 'init'], { env, encoding: 'utf8' });
  assert.equal(init.status, 0, init.stderr);
  site = await staticSite();
  otherSite = await staticSite();
  fs.mkdirSync(exports);
  fs.writeFileSync(path.join(home, 'bridge.conf'),
    `allow = http://localhost:${site.address().port}\nexport-folder = ${exports}\n`);
  service = spawn(program, ['serve', '--port', '0'], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  service.stderr.on('data', (chunk) => { log += chunk; });
  service.stdout.on('data', (chunk) => { log += chunk; });
  await waitForLog('listening on port ');
  bridgePort = Number(/listening on port (\d+)/.exec(log)[1]);
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
});

after(async () => {
  await browser?.close();
  service?.kill('SIGTERM');
  site?.close();
  otherSite?.close();
  fs.rmSync(home, { recursive: true, force: true });
});

test('the approved demo page adds a seal, lists it and exports it', async () => {
  const page = await browser.newPage();
  // The user approves the page at the service's console when it first connects.
  service.stdin.write('y\n');
  await page.goto(`http://localhost:${site.address().port}/demo.html?port=${bridgePort}`);
  await page.getByText('Connected.').waitFor();
  assert.match(log, new RegExp(`the page http://localhost:${site.address().port} asks`));

  await page.fill('#pin', pin);
  await page.click('#connect');
  await page.getByText('0 seal(s) on the key.').waitFor();
  await page.setInputFiles('#image', path.join(source, 'samples', 'red-round-seal.png'));
  await page.fill('#kind', '合同专用章');
  await page.click('#add');
  await page.getByText('1 seal(s) on the key.').waitFor();
  const row = await page.locator('#seals tbody tr').first().innerText();
  assert.match(row, /合同专用章\s+2025-01-01\s+2027-12-31/);
  // The seal's image came back through exportImgData and decodes as a picture.
  await page.waitForFunction(() => document.querySelector('#seals img')?.naturalWidth > 0);
  if (process.env.SCREENSHOT) await page.screenshot({ path: process.env.SCREENSHOT, fullPage: true });

  // The page's own script exports into the configured folder, and no further.
  const results = await page.evaluate(async (port) => {
    const { Stampwell } = await import('./stampwell.js');
    const ctl = await Stampwell.connect(`ws://127.0.0.1:${port}/stampwell`);
    await ctl.setLoginPassword(document.querySelector('#pin').value);
    await ctl.connectUSB();
    await ctl.readDateOfUSB();
    const info = await ctl.imageInfo(1);
    const inside = await ctl.exportImg(1, 'from-the-page.bmp');
    const outside = await ctl.exportImg(1, '../escaped.bmp').catch((error) => error.code);
    return { info, inside, outside };
  }, bridgePort);
  assert.equal(results.info.result, '合同专用章');
  assert.equal(results.info.startYear, 2025);
  assert.equal(results.inside, 1);
  assert.equal(results.outside, 'refused');
  assert.equal(fs.readFileSync(path.join(exports, 'from-the-page.bmp')).subarray(0, 2).toString(), 'BM');
  assert.equal(fs.existsSync(path.join(home, 'escaped.bmp')), false);
  assert.doesNotMatch(log, new RegExp(pin));
  await page.close();
});

test('a page of an origin the bridge does not allow is refused', async () => {
  const page = await browser.newPage();
  await page.goto(`http://localhost:${otherSite.address().port}/demo.html?port=${bridgePort}`);
  await page.getByText('not running, or refused this page').waitFor();
  await waitForLog(`origin=http://localhost:${otherSite.address().port} refused=origin`);
  await page.close();
});

test('a request naming a foreign Host is refused', async () => {
  const status = await new Promise((resolve, reject) => {
    const request = http.request({
      host: '127.0.0.1', port: bridgePort, path: '/stampwell',
      headers: {
        Host: `rebound.example.com:${bridgePort}`,
        Origin: `http://localhost:${site.address().port}`,
        Connection: 'Upgrade', Upgrade: 'websocket',
        'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==',
      },
    });
    request.on('response', (response) => resolve(response.statusCode));
    request.on('upgrade', () => resolve(101));
    request.on('error', reject);
    request.end();
  });
  assert.equal(status, 403);
});
