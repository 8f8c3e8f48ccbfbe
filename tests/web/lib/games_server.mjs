// A small games server for the browser tests: the API's sign-up, sign-in,
// session, score, board and achievement calls (server/API.md), kept in
// memory, answering pages of the origins it is told with CORS, as
// knobby-server does with --cors-origin. What it was sent is kept for the test.
import http from 'node:http';
import crypto from 'node:crypto';

export function startGamesServer({ origins = [], host = '127.0.0.1' } = {}) {
    const players = new Map();   // name -> { id, name, password }
    const sessions = new Map();  // token -> player
    const signups = [];          // { name }
    const reports = [];          // { player, board, ms, replay, report_id }
    const calls = [];            // "METHOD /path status", every call
    const refusedOrigins = [];   // origins that asked and were not listed

    function send(req, res, status, body, headers = {}) {
        calls.push(`${req.method} ${req.url} ${status}`);
        const origin = req.headers.origin;
        const cors = origin && origins.includes(origin)
            ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin', 'Access-Control-Expose-Headers': 'Retry-After' } : {};
        const text = body === undefined ? '' : JSON.stringify(body);
        res.writeHead(status, { ...cors, ...headers, ...(text ? { 'Content-Type': 'application/json' } : {}) });
        res.end(text);
    }
    const error = (req, res, status, code, what) => send(req, res, status, { error: what, code });
    const who = (req) => sessions.get((req.headers.authorization || '').replace(/^Bearer /, ''));

    const server = http.createServer((req, res) => {
        const origin = req.headers.origin;
        if (origin && !origins.includes(origin)) refusedOrigins.push(origin);
        if (req.method === 'OPTIONS') {
            if (!origin || !origins.includes(origin)) return send(req, res, 404, { error: 'not here', code: 'not_found' });
            return send(req, res, 204, undefined, {
                'Access-Control-Allow-Methods': 'GET, POST',
                'Access-Control-Allow-Headers': 'Authorization, Content-Type',
                'Access-Control-Max-Age': '600',
            });
        }
        let raw = '';
        req.setEncoding('utf8');
        req.on('data', (chunk) => { raw += chunk; });
        req.on('end', () => {
            const url = new URL(req.url, 'http://games');
            let body = {};
            if (req.method === 'POST' && raw) {
                try { body = JSON.parse(raw); } catch { return error(req, res, 400, 'bad_json', 'the body is not JSON'); }
            }
            const session = (player) => {
                const token = crypto.randomBytes(32).toString('hex');
                sessions.set(token, player);
                return { token, expires: Math.floor(Date.now() / 1000) + 3600, player: { id: player.id, name: player.name } };
            };
            const p = url.pathname;
            if (req.method === 'GET' && p === '/health') return send(req, res, 200, { ok: true, postgres: true, redis: true });
            if (req.method === 'POST' && p === '/v1/signup') {
                signups.push({ name: body.name });
                if (typeof body.name !== 'string' || body.name.length < 3) return error(req, res, 400, 'bad_name', 'a name needs 3 to 20 characters');
                if (typeof body.password !== 'string' || body.password.length < 8) return error(req, res, 400, 'bad_password', 'a password needs 8 characters or more');
                if (players.has(body.name.toLowerCase())) return error(req, res, 409, 'name_taken', 'that name is taken');
                const player = { id: String(players.size + 1), name: body.name, password: body.password };
                players.set(body.name.toLowerCase(), player);
                return send(req, res, 201, session(player));
            }
            if (req.method === 'POST' && p === '/v1/signin') {
                const player = players.get(String(body.name || '').toLowerCase());
                if (!player || player.password !== body.password) return error(req, res, 401, 'bad_login', 'wrong name or password');
                return send(req, res, 200, session(player));
            }
            if (req.method === 'POST' && p === '/v1/signout') {
                sessions.delete((req.headers.authorization || '').replace(/^Bearer /, ''));
                return send(req, res, 204);
            }
            if (req.method === 'GET' && p === '/v1/me') {
                const player = who(req);
                return player ? send(req, res, 200, { player: { id: player.id, name: player.name } })
                    : error(req, res, 401, 'bad_session', 'sign in again');
            }
            if (req.method === 'POST' && p === '/v1/scores') {
                const player = who(req);
                if (!player) return error(req, res, 401, 'bad_session', 'sign in again');
                reports.push({ player: player.name, board: body.board, ms: body.ms, replay: body.replay, report_id: body.report_id });
                return send(req, res, 200, { ms: body.ms, step: 0, best: body.ms, rank: 1, new_best: true });
            }
            let m = p.match(/^\/v1\/boards\/([A-Za-z0-9_-]+)(\/top)?$/);
            if (req.method === 'GET' && m) {
                const player = who(req);
                const rows = reports.filter((r) => r.board === m[1]);
                const entries = rows.map((r, i) => ({ rank: i + 1, player: { id: '1', name: r.player }, ms: r.ms, ...(m[2] ? { replay: r.replay } : {}) }));
                const mine = player && rows.find((r) => r.player === player.name);
                return send(req, res, 200, { board: m[1], version: '', entries, me: mine ? { rank: 1, ms: mine.ms } : null, count: entries.length });
            }
            if (req.method === 'GET' && p === '/v1/achievements') {
                return who(req) ? send(req, res, 200, { achievements: [] }) : error(req, res, 401, 'bad_session', 'sign in again');
            }
            m = p.match(/^\/v1\/achievements\/([A-Za-z0-9_.-]+)$/);
            if (req.method === 'POST' && m) {
                return who(req) ? send(req, res, 200, { id: m[1], unlocked: !!body.unlock, steps: body.steps || 0 })
                    : error(req, res, 401, 'bad_session', 'sign in again');
            }
            return error(req, res, 404, 'not_found', 'no such call');
        });
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, host, () => {
            const port = server.address().port;
            resolve({
                url: `http://${host}:${port}`,
                players, signups, reports, calls, refusedOrigins,
                close: () => new Promise((done) => { server.closeAllConnections?.(); server.close(() => done()); }),
            });
        });
    });
}
