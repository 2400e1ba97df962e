// The browser build in Debian's headless Chromium, driven over the DevTools protocol: the title,
// PLAY tapped, the aim pad dragged with touches, a volley that hits blocks, a reload that resumes
// the game, tabs closed at random moments of a board advance that reopen on the previous board
// or the new one, and the app on a phone: installable, a cancelled touch, Back, a page hidden and
// frozen, a second visit, one without the network and a new build.
// Usage: node web/test/test.mjs [BUILD FOLDER] [SCREENSHOT FOLDER]
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { startServer } from '../serve.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(process.argv[2] || path.join(repo, 'build-web'));
const shotDir = process.argv[3] ? path.resolve(process.argv[3]) : null;
const rounds = Number(process.env.SALVO_WEB_ROUNDS || 6);
const executablePath = ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find((p) => fs.existsSync(p));

let browser, server, userDataDir, page;
let failed = false;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failed = true;
  return ok;
}
async function cleanUp() {
  if (browser) {
    const child = browser.process();
    await Promise.race([browser.close().catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
    if (child && child.exitCode === null) child.kill('SIGKILL');
  }
  if (server) await server.close();
  if (userDataDir) fs.rmSync(userDataDir, { recursive: true, force: true });
}
// The whole run is bounded: whatever hangs, the browser and the server are stopped.
const watchdog = setTimeout(async () => {
  console.log('FAILED: the browser test took longer than 8 minutes');
  await cleanUp();
  process.exit(1);
}, 8 * 60 * 1000);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// In the page, before the game: a record of when the title was first shown.
function watchTitle() {
  const step = () => {
    const M = window.Module;
    if (M && M.calledRun && M._salvo_frames() > 0) {
      const play = JSON.parse(M.UTF8ToString(M.ccall('salvo_control', 'number', ['string'], ['Play4L'])));
      if (play && play.shown && window.salvoTitleAt === undefined) window.salvoTitleAt = performance.now();
    }
    if (window.salvoTitleAt === undefined) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

const landscape = { width: 1280, height: 720, deviceScaleFactor: 2, hasTouch: true };
async function openGame(url, viewport = landscape, before = null) {
  const page = await browser.newPage();
  page.setDefaultTimeout(30000);
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('page error: ' + e.message));
  page.lines = lines;
  // A phone-like page: touches, and two device pixels to a CSS pixel.
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(watchTitle);
  // A tab opened in the background is out of the player's sight, and the game waits paused there.
  await page.bringToFront();
  if (before) await page.goto(before);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.calledRun && Module._salvo_frames() > 2);
  return page;
}

const dump = (page) => page.evaluate(() => Module.salvoDump());
const control = (page, name) =>
  page.evaluate((n) => JSON.parse(Module.UTF8ToString(Module.ccall('salvo_control', 'number', ['string'], [n]))), name);
const worldToCanvas = (page, x, y) =>
  page.evaluate((a, b) => JSON.parse(Module.UTF8ToString(Module._salvo_world_to_canvas(a, b))), x, y);
const frames = (page) => page.evaluate(() => Module._salvo_frames());
async function waitFrames(page, n) {
  const start = await frames(page);
  await page.waitForFunction((s, k) => Module._salvo_frames() >= s + k, {}, start, n);
}
const canvasShape = (page) => page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._salvo_canvas())));
// Canvas units (origin at the centre, y up, letter-boxed) to CSS pixels of the page.
async function toPage(page, at) {
  const { w, h } = await page.evaluate(() => ({ w: innerWidth, h: innerHeight }));
  const { width: cw, height: ch } = await canvasShape(page);
  const k = Math.min(w / cw, h / ch);
  return { x: w / 2 + at.x * k, y: h / 2 - at.y * k };
}
async function waitShown(page, name, timeout = 20000) {
  await page.waitForFunction(
    (n) => { const c = JSON.parse(Module.UTF8ToString(Module.ccall('salvo_control', 'number', ['string'], [n]))); return c && c.shown; },
    { timeout }, name);
}
async function tap(page, name) {
  const c = await control(page, name);
  const p = await toPage(page, c);
  await page.touchscreen.tap(p.x, p.y);
}

const blocks = (d) => d.objects.filter((o) => o.active && o.behaviours && o.behaviours.HP && o.tag === 'RacketRight');
const hitPoints = (d) => blocks(d).reduce((sum, o) => sum + o.behaviours.HP.Hp, 0);
// The controller's level (the store has none before the first board advance).
const level = (d) => d.objects.find((o) => o.behaviours && o.behaviours.create).behaviours.create.LV;
// The saved game: the cell keys, the level and the ball count.
function savedGame(store) {
  const out = {};
  for (const [k, v] of Object.entries(store)) if (/^X-?\d+Y-?\d+$/.test(k) || k === 'LV' || k === 'Balls') out[k] = v;
  return out;
}
// A resumed game opens under the title once the splash is over: PLAY goes back to it.
async function backToGame(page) {
  await page.waitForFunction(() => Module._salvo_frames() > 45, { timeout: 20000 });  // the splash is over
  const play = await control(page, 'Play4L');
  if (play && play.shown) await tap(page, 'Play4L');
  // A game that lost the player's sight (a tab opened behind another) waits on the pause screen.
  await waitFrames(page, 10);
  const resume = await control(page, 'Play');
  if (resume && resume.shown) await tap(page, 'Play');
  await waitShown(page, 'Button1', 30000);
  await waitFrames(page, 5);
}
async function waitLevelAbove(page, lv) {
  await page.waitForFunction(
    (l) => Module.salvoDump().objects.find((o) => o.behaviours && o.behaviours.create).behaviours.create.LV > l,
    { timeout: 60000, polling: 20 }, lv);
}
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// A phone's Back, as its button does it: the browser goes to the previous entry of the tab's history.
async function phoneBack(page) {
  const session = await page.target().createCDPSession();
  try {
    const { currentIndex, entries } = await session.send('Page.getNavigationHistory');
    if (currentIndex > 0) await session.send('Page.navigateToHistoryEntry', { entryId: entries[currentIndex - 1].id });
  } finally {
    await session.detach();
  }
}
const shown = async (page, name) => Boolean((await control(page, name))?.shown);
// The board advance is over once the new column's cells are written and the controller has left
// the advance, and once the copies to IndexedDB have caught up with the commits.
async function waitSaved(page) {
  await page.waitForFunction(() => {
    const d = Module.salvoDump();
    const controller = d.objects.find((o) => o.behaviours && o.behaviours.create).behaviours.create;
    return controller.YI === 0 && Object.entries(d.store).some(([k, v]) => /^X40Y/.test(k) && v !== 0);
  }, { timeout: 30000 });
  await waitFrames(page, 10);
  await page.waitForFunction(() => Module.salvoSaveIdle(), { timeout: 20000 });
}
// Two copies between the store's folder and IndexedDB at once: Emscripten says so on the console.
const overlapping = (page) => page.lines.filter((l) => /syncfs operations in flight/i.test(l));

// Drags the aim pad with one finger, down and to the left (a shot up and to the right), in steps
// a few frames apart, and lets go.
async function fire(page, shot = 0) {
  await waitShown(page, 'Button1');
  const pad = await control(page, 'Button1');
  const start = await toPage(page, pad);
  await page.touchscreen.touchStart(start.x, start.y);
  await waitFrames(page, 2);
  let world = { x: pad.worldX, y: pad.worldY };
  const lower = [0, 1.5, -1, 3, -2][shot % 5];  // later shots aim a little lower or higher
  for (const [dx, dy] of [[-8, -4 + lower / 3], [-8, -4 + lower / 3], [-6, -3 + lower / 3]]) {
    world = { x: world.x + dx, y: world.y + dy };
    const p = await toPage(page, await worldToCanvas(page, world.x, world.y));
    await page.touchscreen.touchMove(p.x, p.y);
    await waitFrames(page, 2);
  }
  await page.touchscreen.touchEnd();
}

// The pieces left on the board when the volley is over, by cell: hit points, or -1 for a pickup.
function piecesLeft(d) {
  const out = {};
  for (const o of d.objects) {
    if (!o.active || !o.behaviours) continue;
    const hp = o.behaviours.HP, pickup = o.behaviours.RacketRightadd;
    const [x, y] = o.position.map(Math.round);
    if (x > 40) continue;  // the new column, on its way in
    if (hp && hp.Hp > 0) out[`X${x}Y${y}`] = hp.Hp;
    if (pickup && !pickup.eat) out[`X${x}Y${y}`] = -1;
  }
  return out;
}
const cell = (k) => { const m = /^X(-?\d+)Y(-?\d+)$/.exec(k); return m && { x: Number(m[1]), y: Number(m[2]) }; };

// The saved game after the board advance that followed `before`: one level more, the pieces the
// volley left one column further left with the same hit points, and the new column, which has
// come in from x = 48 and rests at x = 40 after its first sweep.
function advancedFrom(before, left, after) {
  if (after.LV !== before.LV + 1 || after.Balls === undefined) return false;
  const expected = {};
  for (const [k, v] of Object.entries(left)) {
    const c = cell(k);
    if (c) expected[`X${c.x - 4}Y${c.y}`] = v;
  }
  const keys = new Set([...Object.keys(expected), ...Object.keys(after).filter((k) => cell(k))]);
  for (const k of keys) if (cell(k).x !== 40 && (after[k] || 0) !== (expected[k] || 0)) return false;
  return Object.keys(after).some((k) => cell(k) && cell(k).x === 40 && after[k] !== 0);
}

try {
  check(Boolean(executablePath), `Debian's chromium is installed (${executablePath})`);
  server = await startServer(buildDir);
  const url = `http://127.0.0.1:${server.port}/`;
  userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'salvo-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath, headless: true, args, userDataDir, timeout: 60000,
    protocolTimeout: 60000 });
  console.log(`chromium ${await browser.version()}, page at ${url}`);

  // First load: the title, on a fresh profile.
  page = await openGame(url);
  await page.waitForFunction(() => window.salvoTitleAt !== undefined, { timeout: 20000 });
  const loaded = server.stats.requests.reduce((s, r) => s + r.bytes, 0);
  const titleAt = await page.evaluate(() => window.salvoTitleAt);
  console.log(`first load: ${(loaded / 1e6).toFixed(2)} MB transferred in ${server.stats.requests.length} requests; ` +
    `title shown ${Math.round(titleAt)} ms after the page started loading`);
  check(loaded <= 3e6, 'the first load transfers at most 3 MB');
  const canvas = await page.evaluate(() => ({ w: Module.canvas.width, h: Module.canvas.height }));
  check(canvas.w === 2560 && canvas.h === 1440, `the canvas draws at the device's pixel ratio (${canvas.w}x${canvas.h})`);
  if (shotDir) await page.screenshot({ path: path.join(shotDir, 'web-title.png') });

  // PLAY, then a volley that hits blocks.
  await tap(page, 'Play4L');
  await waitShown(page, 'Button1');
  // Volleys until one hits a block (the first game has a single ball, which may miss).
  let d, hit = false;
  for (let shot = 0; shot < 5 && !hit; ++shot) {
    await backToGame(page);
    d = await dump(page);
    const hpBefore = new Map(blocks(d).map((o) => [o.id, o.behaviours.HP.Hp]));
    if (shot === 0) check(hpBefore.size > 0, `a new game shows blocks (${hpBefore.size})`);
    const levelBefore = level(d);
    await fire(page, shot);
    await page.waitForFunction(() => Module.salvoDump().objects.some((o) => o.name === 'Ball' && o.active), { timeout: 10000 });
    if (shotDir && shot === 0) { await waitFrames(page, 40); await page.screenshot({ path: path.join(shotDir, 'web-volley.png') }); }
    await waitLevelAbove(page, levelBefore);
    // The blocks that were there before the volley have fewer hit points now (a broken one has none).
    d = await dump(page);
    const hpNow = new Map(blocks(d).map((o) => [o.id, o.behaviours.HP.Hp]));
    const sum = (hp) => [...hpBefore.keys()].reduce((s, id) => s + (hp.get(id) || 0), 0);
    hit = sum(hpNow) < sum(hpBefore);
    console.log(`volley ${shot + 1}: level ${levelBefore} to ${level(d)}, hit points of the blocks ${sum(hpBefore)} to ${sum(hpNow)}`);
    check(level(d) === levelBefore + 1, 'the volley ended and the level rose by one');
  }
  check(hit, 'a volley hit blocks');
  await waitShown(page, 'Button1', 30000);
  // Until the advance is over its writes are held back from the file (the pads may show before
  // that), and a reload rightly reopens the board before it. Once the copies to IndexedDB have
  // caught up with the commits, a reload loses nothing.
  await waitSaved(page);
  d = await dump(page);
  const saved = savedGame(d.store);

  // Reload: the game is back where the board advance left it.
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.calledRun && Module._salvo_frames() > 5);
  d = await dump(page);
  const resumed = savedGame(d.store);
  const differ = [...new Set([...Object.keys(saved), ...Object.keys(resumed)])].filter((k) => saved[k] !== resumed[k]);
  check(differ.length === 0, `a reload resumes the saved game (level ${d.store.LV}, ${Object.keys(saved).length - 2} cells` +
    `${differ.length ? '; differ: ' + differ.map((k) => `${k} ${saved[k]} -> ${resumed[k]}`).join(', ') : ''})`);
  await backToGame(page);
  check(blocks(await dump(page)).length > 0, 'the resumed board shows its blocks');

  // Tabs closed at random moments of a board advance.
  let previous = 0, advanced = 0;
  for (let round = 0; round < rounds; ++round) {
    await backToGame(page);
    const shown = await dump(page);
    const before = savedGame(shown.store);
    await fire(page, round);
    await waitLevelAbove(page, level(shown));
    const left = piecesLeft(await dump(page));
    // The advance commits some 1.5 s of game time after the level rises: moments before and after it.
    const delay = Math.floor(Math.random() * 3500);
    await sleep(delay);
    await page.close();
    page = await openGame(url);
    const after = savedGame((await dump(page)).store);
    const wasPrevious = same(after, before), wasNew = !wasPrevious && advancedFrom(before, left, after);
    if (wasPrevious) previous++;
    if (wasNew) advanced++;
    check(wasPrevious || wasNew, `tab closed ${delay} ms into a board advance reopens on the ` +
      `${wasPrevious ? 'previous' : wasNew ? 'new' : 'WRONG'} board (level ${after.LV})`);
    if (!wasPrevious && !wasNew) console.log(JSON.stringify({ before, left, after }));
  }
  console.log(`board advances cut short: ${previous} reopened on the previous board, ${advanced} on the new one`);
  if (shotDir) await page.screenshot({ path: path.join(shotDir, 'web-resumed.png') });

  // A replay recorded by the desktop build plays back in the page to the same digests.
  const replayFile = process.env.SALVO_DESKTOP_REPLAY;
  if (replayFile) {
    const replay = await browser.newPage();
    const said = [];
    replay.on('console', (m) => said.push(m.text()));
    await replay.evaluateOnNewDocument((bytes) => {
      window.salvoBeforeStart = (FS) => FS.writeFile('/desktop.replay', new Uint8Array(bytes));
    }, [...fs.readFileSync(replayFile)]);
    await replay.goto(`${url}?args=${encodeURIComponent('--headless --replay /desktop.replay')}`);
    await replay.waitForFunction(() => window.Module && Module.salvoRunEnded, { timeout: 120000 });
    const status = await replay.evaluate(() => EXITSTATUS);
    const verdict = said.find((l) => l.startsWith('replay:')) || said.join(' | ');
    check(status === 0 && /digests matched/.test(verdict), `a desktop replay plays back in the browser (${verdict}; exit ${status})`);
    await replay.close();
  }
  // A phone held upright: the game is laid out on the tall canvas, and a touch on PLAY starts it.
  {
    const upright = await openGame(url, { width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
    const size = await upright.evaluate(() => ({ w: Module.canvas.width, h: Module.canvas.height }));
    check(size.w === 1170 && size.h === 2532, `an upright page draws at its pixel ratio (${size.w}x${size.h})`);
    const shape = await canvasShape(upright);
    check(shape.width === 720 && shape.height === 1280, `the game is laid out on the tall canvas (${shape.width}x${shape.height})`);
    await backToGame(upright);
    check(Boolean((await control(upright, 'Button1')).shown), 'a touch on PLAY in an upright page starts the game');
    if (shotDir) await upright.screenshot({ path: path.join(shotDir, 'web-portrait.png') });
    await upright.close();
  }

  // The app on a phone held upright, from its own copy of the build on its own origin (the service
  // worker and the history are the origin's and the tab's): installable, touches the browser takes
  // back, Back, one copy to IndexedDB at a time, a second visit and one without the network, and a
  // new build used from the next start.
  {
    const phone = { width: 360, height: 740, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
    const appDir = fs.mkdtempSync(path.join(os.tmpdir(), 'salvo-app-'));
    for (const name of fs.readdirSync(buildDir))
      if (fs.statSync(path.join(buildDir, name)).isFile()) fs.copyFileSync(path.join(buildDir, name), path.join(appDir, name));
    let app = await startServer(appDir);
    const appUrl = `http://127.0.0.1:${app.port}/`;
    const before = 'data:text/html,before';
    try {
      let phonePage = await openGame(appUrl, phone, before);
      await phonePage.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      const session = await phonePage.target().createCDPSession();
      const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
      check(installabilityErrors.length === 0,
        `Chromium finds the app installable (${installabilityErrors.map((e) => e.errorId).join(', ')})`);
      const { errors: manifestErrors } = await session.send('Page.getAppManifest');
      check(manifestErrors.length === 0, `its manifest reads without errors (${manifestErrors.map((e) => e.message).join(' | ')})`);
      // settings.json is a deployment's, and there is none here.
      const missing = app.stats.requests.filter((r) => r.status === 404 && r.path !== '/settings.json').map((r) => r.path);
      check(missing.length === 0, `the page asks for nothing that is not there (${missing.join(', ')})`);

      // A touch on the aim pad that the browser takes back (a call, the notification shade) fires
      // nothing: the press is let go as when the window loses the focus, and the game pauses.
      await backToGame(phonePage);
      const startLevel = level(await dump(phonePage));
      const pad = await toPage(phonePage, await control(phonePage, 'Button1'));
      const touch = (type, x, y) => session.send('Input.dispatchTouchEvent',
        { type, touchPoints: type === 'touchCancel' ? [] : [{ x, y, id: 1 }] });
      await touch('touchStart', pad.x, pad.y);
      await waitFrames(phonePage, 2);
      await touch('touchMove', pad.x - 40, pad.y + 30);
      await waitFrames(phonePage, 2);
      await touch('touchCancel');
      await waitFrames(phonePage, 90);
      const afterCancel = await dump(phonePage);
      const balls = afterCancel.objects.filter((o) => o.name === 'Ball' && o.active).length;
      check(balls === 0 && level(afterCancel) === startLevel && await shown(phonePage, 'Play'),
        `a cancelled touch fires no volley and pauses (${balls} balls in flight, level ${startLevel} to ` +
        `${level(afterCancel)}, pause card ${await shown(phonePage, 'Play') ? 'shown' : 'not shown'})`);

      // Back closes the topmost screen or pauses, and leaves the page only from the title.
      const backs = [
        ['on the pause card resumes', async () => {}, async () => !(await shown(phonePage, 'Play')) && shown(phonePage, 'Button1')],
        ['in the game pauses', async () => {}, () => shown(phonePage, 'Play')],
        ['on the title over the skins closes them', async () => {
          await tap(phonePage, 'Home5L');
          await waitShown(phonePage, 'Skins');
          await tap(phonePage, 'Skins');
          await waitShown(phonePage, 'SkinsClose');
        }, async () => !(await shown(phonePage, 'SkinsClose')) && shown(phonePage, 'Play4L')],
      ];
      for (const [what, setUp, expected] of backs) {
        await setUp();
        await waitFrames(phonePage, 5);
        await phoneBack(phonePage);
        await waitFrames(phonePage, 10);
        check(phonePage.url() === appUrl && await expected(), `Back ${what} (page at ${phonePage.url()})`);
      }
      await phoneBack(phonePage);
      await phonePage.waitForFunction((u) => location.href !== u, { timeout: 10000 }, appUrl).catch(() => {});
      check(phonePage.url() === before, `Back on the title leaves the page (page at ${phonePage.url().slice(0, 40)})`);
      await phonePage.goForward({ waitUntil: 'load' }).catch(() => {});
      await phonePage.close();

      // A board to keep: a volley and its board advance.
      phonePage = await openGame(appUrl, phone);
      await backToGame(phonePage);
      const played = level(await dump(phonePage));
      await fire(phonePage);
      await waitLevelAbove(phonePage, played);
      await waitSaved(phonePage);
      const kept = savedGame((await dump(phonePage)).store);
      // Hidden behind another tab, frozen, resumed and left: every copy waits for the one before it,
      // and the page opens again on the board it had.
      const other = await browser.newPage();
      await other.bringToFront();
      const lifecycle = await phonePage.target().createCDPSession();
      await lifecycle.send('Page.setWebLifecycleState', { state: 'frozen' });
      await sleep(300);
      await lifecycle.send('Page.setWebLifecycleState', { state: 'active' });
      await lifecycle.detach();
      await phonePage.bringToFront();
      await waitFrames(phonePage, 10);
      await phonePage.goto(before);
      await other.close();
      await phonePage.goto(appUrl, { waitUntil: 'load' });
      await phonePage.waitForFunction(() => window.Module && Module.calledRun && Module._salvo_frames() > 5);
      check(same(savedGame((await dump(phonePage)).store), kept) && overlapping(phonePage).length === 0,
        `a page hidden, frozen, resumed and left reopens on its board (level ${kept.LV}; ` +
        `${overlapping(phonePage).length} overlapping copies)`);
      await phonePage.close();

      // A second visit: the files come from the service worker's cache; the server is asked only
      // whether the service worker changed.
      app.stats.requests.length = 0;
      phonePage = await openGame(appUrl, phone);
      await phonePage.waitForFunction(() => window.salvoTitleAt !== undefined, { timeout: 20000 });
      const secondBytes = app.stats.requests.reduce((sum, r) => sum + r.bytes, 0);
      const controlled = await phonePage.evaluate(() => Boolean(navigator.serviceWorker.controller));
      check(controlled && secondBytes < 10000, `a second visit transfers ${secondBytes} bytes ` +
        `(${app.stats.requests.map((r) => `${r.path} ${r.status}`).join(', ')}); title after ` +
        `${Math.round(await phonePage.evaluate(() => window.salvoTitleAt))} ms`);
      await phonePage.close();

      // The network gone: the app opens from its cache on the saved board.
      const port = app.port;
      await app.close();
      app = null;
      phonePage = await openGame(appUrl, phone);
      const offline = savedGame((await dump(phonePage)).store);
      check(same(offline, kept), `with the network gone the app opens on its saved board (level ${offline.LV})`);
      await phonePage.close();

      // A new build on the server: fetched in the background while the old one plays, and used from
      // the next start.
      const html = path.join(appDir, 'index.html'), sw = path.join(appDir, 'sw.js');
      fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('<title>Salvo</title>', '<title>Salvo</title><meta name="build" content="new">'));
      fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(/const version = '([^']*)'/, "const version = '$1-new'"));
      app = await startServer(appDir, port);
      phonePage = await openGame(appUrl, phone);
      // The game names its window, and the page's title follows: the page's own source tells builds apart.
      const build = (p) => p.evaluate(() => document.querySelector('meta[name="build"]')?.content || 'old');
      const firstBuild = await build(phonePage);
      // The page asks at its start and the browser at its own pace (after a visit without the
      // network Chromium may wait for the worker to idle first): asked here, as they would, the new
      // build installs and waits.
      await phonePage.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()).catch(() => {}));
      await phonePage.waitForFunction(() => navigator.serviceWorker.getRegistration().then((r) => Boolean(r && r.waiting)),
        { timeout: 20000, polling: 200 });
      const foundBuild = await build(phonePage);
      // The last page of the old build is gone: the new one takes over (the old worker retires).
      const workers = await page.target().createCDPSession();
      const versions = new Map();
      workers.on('ServiceWorker.workerVersionUpdated', ({ versions: vs }) => {
        for (const v of vs) if (v.scriptURL === `${appUrl}sw.js`) versions.set(v.versionId, v.status);
      });
      await workers.send('ServiceWorker.enable');
      await phonePage.close();
      for (let i = 0; i < 100 && ![...versions.values()].includes('redundant'); ++i) await sleep(100);
      await workers.detach();
      phonePage = await openGame(appUrl, phone);
      const nextBuild = await build(phonePage);
      check(firstBuild === 'old' && foundBuild === 'old' && nextBuild === 'new',
        `a new build is used from the next start, not the visit that found it (${firstBuild}, ${foundBuild} once found, then ${nextBuild})`);
      const said = phonePage.lines.filter((l) => /page error|abort|exception/i.test(l));
      check(said.length === 0, `and runs without errors (${said.join(' | ')})`);
      await phonePage.close();
    } finally {
      if (app) await app.close();
      fs.rmSync(appDir, { recursive: true, force: true });
    }
  }

  // Online: a page whose settings name the score server (on the page's own origin, through the
  // serving proxy) makes an account there before its first frame, and keeps it beside its store.
  const scoreServer = process.env.SALVO_SCORE_SERVER;
  if (scoreServer) {
    const online = await startServer(buildDir, 0, scoreServer);
    try {
      const onlinePage = await openGame(`http://127.0.0.1:${online.port}/`);
      const account = await onlinePage.evaluate(() => {
        const find = (dir) => {
          for (const name of FS.readdir(dir)) {
            if (name === '.' || name === '..') continue;
            const p = `${dir}/${name}`;
            if (FS.isDir(FS.stat(p).mode)) { const f = find(p); if (f) return f; }
            else if (name.endsWith('.account.json')) return JSON.parse(FS.readFile(p, { encoding: 'utf8' }));
          }
          return null;
        };
        return find('/libsdl');
      });
      check(Boolean(account && account.player_id && account.secret), 'the page made an account on the score server');
      if (account) {
        const me = await fetch(`${scoreServer}/v1/me`, { headers: { Authorization: `Bearer ${account.player_id}:${account.secret}` } });
        const body = await me.json().catch(() => ({}));
        check(me.status === 200 && body.player_id === account.player_id, `the score server knows the page's account (${me.status})`);
      }
      // A volley raises the level: the page sends the score with the replay of the game so far; the
      // server plays that browser-made replay with the desktop's simulation and keeps the score (a
      // page that has played no game sends nothing).
      await backToGame(onlinePage);
      const played = level(await dump(onlinePage));
      await fire(onlinePage);
      await waitLevelAbove(onlinePage, played);
      let entry = 404;
      for (let i = 0; account && i < 100 && entry !== 200; ++i) {
        const r = await fetch(`${scoreServer}/v1/leaderboards/CgkIsalvo0000EAIQAQ/players/${account.player_id}?span=AllTime`);
        entry = r.status;
        if (entry !== 200) await sleep(200);
      }
      check(entry === 200, `the score server checked the page's replay and kept its score (${entry})`);
      // And it plays as the offline page does.
      await backToGame(onlinePage);
      const errors = onlinePage.lines.filter((l) => /page error|abort|exception|online:/i.test(l));
      check(errors.length === 0, `the online page plays without errors (${errors.join(' | ')})`);
      await onlinePage.close();
    } finally {
      await online.close();
    }
  }
  // A score server that takes the connection and never answers: the page waits no longer than its
  // request timeout before its first frame, then plays offline.
  const held = new Set();
  const silent = net.createServer((socket) => { held.add(socket); socket.on('close', () => held.delete(socket)); });
  await new Promise((r) => silent.listen(0, '127.0.0.1', r));
  const stalled = await startServer(buildDir, 0, `http://127.0.0.1:${silent.address().port}`);
  try {
    const started = Date.now();
    const stalledPage = await openGame(`http://127.0.0.1:${stalled.port}/`);
    const seconds = (Date.now() - started) / 1000;
    check(seconds < 20, `a page whose score server never answers starts within its timeout (${seconds.toFixed(1)} s)`);
    const said = stalledPage.lines.filter((l) => /online:/.test(l));
    check(said.some((l) => /cannot be reached/.test(l)), `and says the server cannot be reached (${said.join(' | ')})`);
    await backToGame(stalledPage);
    check(Boolean((await control(stalledPage, 'Button1')).shown), 'and plays offline');
    await stalledPage.close();
  } finally {
    await stalled.close();
    for (const socket of held) socket.destroy();
    await new Promise((r) => silent.close(r));
  }
  const errors = page.lines.filter((l) => /page error|abort|exception/i.test(l));
  check(errors.length === 0, `no script errors (${errors.join(' | ')})`);
} catch (e) {
  check(false, `the browser test ran to its end: ${e && e.stack ? e.stack : e}`);
  if (page && process.env.SALVO_WEB_FAILSHOT) await page.screenshot({ path: process.env.SALVO_WEB_FAILSHOT }).catch(() => {});
  if (page && page.lines) console.log('the page said:\n  ' + page.lines.slice(-30).join('\n  '));
} finally {
  clearTimeout(watchdog);
  await cleanUp();
}
process.exit(failed ? 1 : 0);
