// The browser build's budgets, measured in Debian's headless Chromium: the bytes of a first load,
// the time from the start of loading to the title shown (median of fresh loads), and the frame of
// the worst board run headless in the page next to the same run of the native build.
// Usage: node web/test/budgets.mjs BUILD-WEB NATIVE-SALVO STORE SCRIPT FRAMES
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { startServer } from '../serve.mjs';

const [buildDir, native, storeFile, scriptFile, framesText] = process.argv.slice(2);
const frames = Number(framesText || 900);
const executablePath = ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find((p) => fs.existsSync(p));
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'salvo-budgets-'));
const server = await startServer(buildDir);
const url = `http://127.0.0.1:${server.port}/`;
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
let browser;
const watchdog = setTimeout(() => { console.log('budgets: timed out'); process.exit(1); }, 10 * 60 * 1000);
try {
  // First loads on fresh profiles: the bytes sent and the moment the title was shown.
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const profile = fs.mkdtempSync(path.join(work, 'profile-'));
    browser = await puppeteer.launch({ executablePath, headless: true, args, userDataDir: profile, timeout: 60000 });
    const page = (await browser.pages())[0] || (await browser.newPage());
    await page.setViewport({ width: 1280, height: 720, deviceScaleFactor: 2, hasTouch: true });
    await page.evaluateOnNewDocument(() => {
      const step = () => {
        const M = window.Module;
        if (M && M.calledRun && M._salvo_frames() > 0) {
          const play = JSON.parse(M.UTF8ToString(M.ccall('salvo_control', 'number', ['string'], ['Play4L'])));
          if (play && play.shown) { window.salvoTitleAt = performance.now(); return; }
          if (window.salvoFirstFrameAt === undefined) window.salvoFirstFrameAt = performance.now();
        }
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    const sentBefore = server.stats.bytesSent;
    await page.goto(url);
    await page.waitForFunction(() => window.salvoTitleAt !== undefined, { timeout: 30000 });
    const t = await page.evaluate(() => [window.salvoFirstFrameAt, window.salvoTitleAt]);
    loads.push({ bytes: server.stats.bytesSent - sentBefore, firstFrame: t[0], title: t[1] });
    await browser.close();
    browser = null;
  }
  const files = {};
  for (const r of server.stats.requests) files[r.path] = r;
  console.log(`first load: ${(median(loads.map((l) => l.bytes)) / 1e6).toFixed(2)} MB transferred (gzip): ` +
    Object.values(files).map((r) => `${r.path} ${(r.bytes / 1e3).toFixed(0)} KB of ${(r.raw / 1e3).toFixed(0)} KB`).join(', '));
  console.log(`title shown after ${Math.round(median(loads.map((l) => l.title)))} ms (median of ${loads.length} fresh loads; ` +
    `first frame after ${Math.round(median(loads.map((l) => l.firstFrame)))} ms; all: ${loads.map((l) => Math.round(l.title)).join(', ')})`);

  // The worst board, headless: the same store, script and seed natively and in the page.
  const runArgs = ['--headless', '--seed', '7', '--frames', String(frames), '--script', '/script.txt', '--store',
    '/store.sqlite', '--dump', '/dump.json'];
  const nativeStore = path.join(work, 'store.sqlite');
  fs.copyFileSync(storeFile, nativeStore);
  execFileSync(native, runArgs.map((a) => a === '/script.txt' ? scriptFile : a === '/store.sqlite' ? nativeStore :
    a === '/dump.json' ? path.join(work, 'native.json') : a));
  const nativeProfile = JSON.parse(fs.readFileSync(path.join(work, 'native.json'), 'utf8')).profile;

  browser = await puppeteer.launch({ executablePath, headless: true, args, userDataDir: fs.mkdtempSync(path.join(work, 'profile-')) });
  const page = await browser.newPage();
  const said = [];
  page.on('console', (m) => said.push(m.text()));
  const store = [...fs.readFileSync(storeFile)], script = fs.readFileSync(scriptFile, 'utf8');
  await page.evaluateOnNewDocument((bytes, text) => {
    window.salvoBeforeStart = (FS) => {
      FS.writeFile('/store.sqlite', new Uint8Array(bytes));
      FS.writeFile('/script.txt', text);
    };
  }, store, script);
  await page.goto(`${url}?args=${encodeURIComponent(runArgs.join(' '))}`);
  await page.waitForFunction(() => window.Module && Module.salvoRunEnded, { timeout: 300000 });
  const webDump = await page.evaluate(() => {
    try { return JSON.parse(new TextDecoder().decode(Module.FS.readFile('/dump.json'))); } catch (e) { return null; }
  });
  if (!webDump) throw new Error('the page wrote no dump; it said:\n' + said.join('\n'));
  const webProfile = JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._salvo_profile())));
  const balls = webDump.objects.filter((o) => o.name === 'Ball').length;
  const line = (p) => `median ${(p.total.median_us / 1e3).toFixed(3)} ms, p99 ${(p.total.p99_us / 1e3).toFixed(3)} ms, physics median ${(p.physics.median_us / 1e3).toFixed(3)} ms`;
  console.log(`worst board, ${frames} frames without drawing (${balls} balls in flight at the end):`);
  console.log(`  native headless: ${line(nativeProfile)}`);
  console.log(`  browser:         ${line(webProfile)}`);
  const phases = (p) => ['input', 'start', 'physics', 'frame', 'removal', 'commit'].map((k) => `${k} ${(p[k].p99_us / 1e3).toFixed(3)}`).join(', ');
  console.log(`  p99 by phase, native: ${phases(nativeProfile)}; browser: ${phases(webProfile)} (ms)`);
  console.log(`  browser / native: median ${(webProfile.total.median_us / nativeProfile.total.median_us).toFixed(2)}, ` +
    `p99 ${(webProfile.total.p99_us / nativeProfile.total.p99_us).toFixed(2)}`);
} finally {
  clearTimeout(watchdog);
  if (browser) await browser.close();
  await server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
