// Serves the browser build on 127.0.0.1 only, gzip-compressed (compressed once, kept in memory),
// and counts the bytes it sends. `node web/serve.mjs [DIR] [PORT]`; port 0 (the default) is any free one.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.json': 'application/json',
};

export async function startServer(root, port = 0) {
  root = path.resolve(root);
  const cache = new Map();  // file -> { mtimeMs, body, gzip }
  const stats = { bytesSent: 0, requests: [] };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let rel = decodeURIComponent(url.pathname);
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel));
    // Nothing outside the folder, whatever the address says.
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    const mtimeMs = fs.statSync(file).mtimeMs;
    let entry = cache.get(file);
    if (!entry || entry.mtimeMs !== mtimeMs) {
      const body = fs.readFileSync(file);
      entry = { mtimeMs, body, gzip: zlib.gzipSync(body, { level: 9 }) };
      cache.set(file, entry);
    }
    const gzip = /\bgzip\b/.test(req.headers['accept-encoding'] || '');
    const body = gzip ? entry.gzip : entry.body;
    const headers = {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length,
      'Cache-Control': 'no-cache',
      'Vary': 'Accept-Encoding',
      // Cross-origin isolation: the page's clock then reads in microseconds, not tenths of milliseconds.
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    };
    if (gzip) headers['Content-Encoding'] = 'gzip';
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
    if (req.method !== 'HEAD') {
      stats.bytesSent += body.length;
      stats.requests.push({ path: rel, bytes: body.length, raw: entry.body.length });
    }
  });
  // Warm the cache, so compressing is not part of any load that is measured.
  for (const name of fs.readdirSync(root)) {
    const file = path.join(root, name);
    if (fs.statSync(file).isFile() && types[path.extname(name)]) {
      const body = fs.readFileSync(file);
      cache.set(file, { mtimeMs: fs.statSync(file).mtimeMs, body, gzip: zlib.gzipSync(body, { level: 9 }) });
    }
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
  const server = await startServer(root, Number(process.argv[3] || 0));
  console.log(`Salvo: http://127.0.0.1:${server.port}/ (Ctrl-C stops)`);
  const stop = async () => { await server.close(); process.exit(0); };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
