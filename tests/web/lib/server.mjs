// A static file server for the browser build: serves each request from the
// first of its folders that has the file (build-web/ first, then the tests' own
// driver scripts), on 127.0.0.1 only. A name that leaves its folder is refused.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.json': 'application/json',
    '.css': 'text/css',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.ico': 'image/x-icon',
    '.ttf': 'font/ttf',
    '.txt': 'text/plain; charset=utf-8',
};

export function contentType(name) {
    return TYPES[path.extname(name).toLowerCase()] ?? 'text/plain; charset=utf-8';
}

// The file a URL path names in one of `roots`, or null. Only plain names below a
// root: no "..", no NUL, nothing outside it after the links are followed.
export function resolveFile(roots, urlPath) {
    let rel;
    try {
        rel = decodeURIComponent(urlPath.split('?')[0].split('#')[0]);
    } catch {
        return null;
    }
    if (rel.includes('\0') || rel.split('/').some((part) => part === '..')) return null;
    if (rel.endsWith('/')) rel += 'index.html';
    for (const root of roots) {
        const base = fs.realpathSync(root);
        const file = path.join(base, rel);
        let real;
        try {
            real = fs.realpathSync(file);
        } catch {
            continue;
        }
        if (real !== base && !real.startsWith(base + path.sep)) continue;
        if (fs.statSync(real).isFile()) return real;
    }
    return null;
}

// Starts serving; resolves to { url, port, close(), requests } once listening.
// `requests` lists every path asked for with its status, for failure messages.
export function startServer(roots, { port = 0, host = '127.0.0.1' } = {}) {
    for (const root of roots)
        if (!fs.existsSync(root)) throw new Error(`server: the folder ${root} does not exist`);
    const requests = [];
    const server = http.createServer((req, res) => {
        const file = req.method === 'GET' || req.method === 'HEAD' ? resolveFile(roots, req.url) : null;
        if (!file) {
            requests.push({ path: req.url, status: 404 });
            res.writeHead(404, { 'Content-Type': 'text/plain' });
            res.end('not found\n');
            return;
        }
        requests.push({ path: req.url, status: 200 });
        const size = fs.statSync(file).size;
        res.writeHead(200, { 'Content-Type': contentType(file), 'Content-Length': size, 'Cache-Control': 'no-cache' });
        if (req.method === 'HEAD') return res.end();
        fs.createReadStream(file).pipe(res);
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, () => {
            const actual = server.address().port;
            resolve({
                url: `http://${host}:${actual}/`,
                port: actual,
                requests,
                close: () => new Promise((done) => server.close(() => done())),
            });
        });
    });
}
