// Serves the browser build on 127.0.0.1 only, gzip-compressed (compressed once, kept in memory),
// with a validator (an ETag of the content) that turns an unchanged file into a 304, and counts
// the bytes it sends. `node web/serve.mjs [DIR] [PORT] [SCORE SERVER]`; port 0 (the default)
// is any free one. With a score server (http://127.0.0.1:PORT of a salvo-server), /v1/ is passed on
// to it and the page's settings.json points the game there: the page and the scores share one origin,
// as behind the reverse proxy of a deployment, so the browser needs no cross-origin grants.
import http from 'node:http';
import fs from 'node:fs';
import crypto from 'node:crypto';
import path from 'node:path';
import zlib from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
};

function entryOf(file) {
  const body = fs.readFileSync(file);
  const tag = crypto.createHash('sha256').update(body).digest('base64url').slice(0, 22);
  return { mtimeMs: fs.statSync(file).mtimeMs, body, gzip: zlib.gzipSync(body, { level: 9 }), tag };
}

// Passes a request on to the score server, body and answer untouched.
function forward(req, res, scoreServer) {
  const target = new URL(req.url, scoreServer);
  const headers = { ...req.headers, host: target.host, 'x-real-ip': req.socket.remoteAddress };
  const upstream = http.request(target, { method: req.method, headers }, (answer) => {
    res.writeHead(answer.statusCode, answer.headers);
    answer.pipe(res);
  });
  upstream.setTimeout(30000, () => upstream.destroy(new Error('the score server did not answer')));
  upstream.on('error', () => {
    if (!res.headersSent) res.writeHead(502, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ error: 'unavailable', message: 'The score server cannot be reached.' }));
  });
  req.pipe(upstream);
}

export async function startServer(root, port = 0, scoreServer = null) {
  root = path.resolve(root);
  const cache = new Map();  // file -> { mtimeMs, body, gzip, tag }
  const stats = { bytesSent: 0, requests: [] };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (scoreServer && url.pathname.startsWith('/v1/')) return forward(req, res, scoreServer);
    if (scoreServer && url.pathname === '/settings.json') {
      const origin = `http://127.0.0.1:${server.address().port}`;
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-cache' });
      res.end(JSON.stringify({ online: { server: origin } }));
      return;
    }
    let rel;
    try {
      rel = decodeURIComponent(url.pathname);
    } catch {
      res.writeHead(400, { 'Content-Type': 'text/plain' });
      res.end('bad address');
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel));
    // Nothing outside the folder, whatever the address says.
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      stats.requests.push({ path: rel, bytes: 0, status: 404 });
      return;
    }
    const mtimeMs = fs.statSync(file).mtimeMs;
    let entry = cache.get(file);
    if (!entry || entry.mtimeMs !== mtimeMs) {
      entry = entryOf(file);
      cache.set(file, entry);
    }
    const gzip = /\bgzip\b/.test(req.headers['accept-encoding'] || '');
    const body = gzip ? entry.gzip : entry.body;
    const etag = `"${entry.tag}${gzip ? '-gz' : ''}"`;
    // Kept by the browser, and asked about again before each use: a new build is seen at once.
    const cacheHeaders = { 'Cache-Control': 'no-cache', 'ETag': etag, 'Vary': 'Accept-Encoding' };
    const match = (req.headers['if-none-match'] || '').split(',').map((t) => t.trim().replace(/^W\//, ''));
    if (match.includes(etag) || match.includes('*')) {
      res.writeHead(304, cacheHeaders);
      res.end();
      stats.requests.push({ path: rel, bytes: 0, raw: entry.body.length, status: 304 });
      return;
    }
    const headers = {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length,
      ...cacheHeaders,
      // Cross-origin isolation: the page's clock then reads in microseconds, not tenths of milliseconds.
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    };
    if (gzip) headers['Content-Encoding'] = 'gzip';
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
    if (req.method !== 'HEAD') {
      stats.bytesSent += body.length;
      stats.requests.push({ path: rel, bytes: body.length, raw: entry.body.length, status: 200 });
    }
  });
  // Warm the cache, so compressing is not part of any load that is measured.
  for (const name of fs.readdirSync(root)) {
    const file = path.join(root, name);
    if (fs.statSync(file).isFile() && types[path.extname(name)]) cache.set(file, entryOf(file));
  }
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    port: server.address().port,
    stats,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); }),
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const root = process.argv[2] || 'build-web';
  const server = await startServer(root, Number(process.argv[3] || 0), process.argv[4] || null);
  console.log(`Salvo: http://127.0.0.1:${server.port}/ (Ctrl-C stops)` +
              (process.argv[4] ? `, scores on ${process.argv[4]}` : ''));
  const stop = async () => { await server.close(); process.exit(0); };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
