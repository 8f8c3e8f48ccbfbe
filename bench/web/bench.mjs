// What the browser version costs in Debian's chromium, headless, on swiftshader,
// at 1280 x 720: frames per second and the main thread's time per frame in
// level 1 (its winning script, the gas held) and in the Gunner mode's GameScene;
// the download (each file of the build, and gzip -9 of it); the time from
// navigation to the first frame the game draws (a fresh browser: nothing cached,
// the wasm compiled anew). Beside them the desktop build's figures from
// build/render_bench when they are given (bench/web/run measures them).
//
//   node bench/web/bench.mjs [--build DIR] [--seconds S] [--warmup W] [--desktop FILE] [--check]
//
// Frames are the page's requestAnimationFrame callbacks that drew with WebGL;
// "game ms" is the time spent inside those callbacks (the game's frame), "main
// ms" all the main thread's work (DevTools' TaskDuration) shared out per frame.
// --check: exit 1 when a target is missed (>= 30 fps, < 8 MB, first frame < 3 s).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchBrowser, sleep, ConsoleLog, CHROMIUM } from '../../tests/web/lib/browser.mjs';
import { startServer } from '../../tests/web/lib/server.mjs';

const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
const args = process.argv.slice(2);
const opt = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const BUILD = path.resolve(opt('--build', process.env.KNOBBY_WEB_BUILD || path.join(ROOT, 'build-web')));
const SECONDS = Number(opt('--seconds', 10));
const WARMUP = Number(opt('--warmup', 3));
const DESKTOP = opt('--desktop', null);
const CHECK = args.includes('--check');
const TARGET = { fps: 30, downloadMB: 8, firstFrameS: 3 };

// Counts the frames the page draws and the time spent in them, and notes the
// first one that drew anything: set up before any of the page's own scripts.
function instrument() {
    const kb = (window.__knobbyBench = { frames: 0, callbacks: 0, busy: 0, drew: false, firstFrame: null, firstScene: null });
    // When the game's log first says a scene is in (its first scene loaded).
    const say = console.log.bind(console);
    console.log = (...a) => {
        if (kb.firstScene === null && / info scene /.test(String(a[0]))) kb.firstScene = performance.now();
        return say(...a);
    };
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) =>
        raf((t) => {
            const start = performance.now();
            try {
                callback(t);
            } finally {
                const end = performance.now();
                kb.callbacks++;
                if (kb.drew) {
                    kb.frames++;
                    kb.busy += end - start;
                    if (kb.firstFrame === null) kb.firstFrame = end;
                }
                kb.drew = false;
            }
        });
    for (const proto of [window.WebGL2RenderingContext?.prototype, window.WebGLRenderingContext?.prototype])
        for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced', 'drawRangeElements']) {
            const draw = proto?.[name];
            if (!draw) continue;
            proto[name] = function (...a) {
                kb.drew = true;
                return draw.apply(this, a);
            };
        }
}

async function openPage(browser) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720, deviceScaleFactor: 1 });
    await page.evaluateOnNewDocument(instrument);
    const log = new ConsoleLog(page);
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    return { page, log, cdp };
}

const taskSeconds = async (cdp) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
const counters = (page) => page.evaluate(() => ({ frames: window.__knobbyBench.frames, callbacks: window.__knobbyBench.callbacks, busy: window.__knobbyBench.busy, now: performance.now() }));

async function measureScene(browser, url, scene, script) {
    const { page, log, cdp } = await openPage(browser);
    try {
        await page.goto(`${url}index.html?scene=${scene}${script ? `&script=${script}` : ''}`);
        await log.waitFor(new RegExp(` info scene ${scene} `), { timeout: 60000, from: 0, what: `${scene} never loaded` });
        await sleep(WARMUP * 1000);
        const a = await counters(page), ta = await taskSeconds(cdp);
        await sleep(SECONDS * 1000);
        const b = await counters(page), tb = await taskSeconds(cdp);
        const frames = b.frames - a.frames, wall = (b.now - a.now) / 1000;
        if (frames < 1) return { why: 'no frame drew with WebGL while measuring (does the page loop through requestAnimationFrame?)' };
        return { fps: frames / wall, callbacksPerSecond: (b.callbacks - a.callbacks) / wall, gameMs: (b.busy - a.busy) / frames, mainMs: ((tb - ta) * 1000) / frames, errors: log.errors };
    } finally {
        await page.close();
    }
}

async function firstFrame(url) {
    const browser = await launchBrowser();
    try {
        const { page, log } = await openPage(browser);
        await page.goto(`${url}index.html`);
        const until = Date.now() + 60000;
        for (;;) {
            const at = await page.evaluate(() => window.__knobbyBench);
            if (at.firstFrame !== null) {
                // The page's own word for it, when it says: "knobby: first frame N ms after the page began loading".
                await sleep(200);
                const own = log.find(/knobby: first frame (\d+(?:\.\d+)?) ms/);
                return { frame: at.firstFrame / 1000, scene: at.firstScene === null ? null : at.firstScene / 1000, page: own ? Number(own.match[1]) / 1000 : null };
            }
            if (Date.now() > until) throw new Error(`no frame drawn within 60 s of loading the page. The console's last lines:\n${log.tail()}`);
            await sleep(20);
        }
    } finally {
        await browser.close();
    }
}

function download() {
    const files = fs.readdirSync(BUILD).filter((f) => /\.(wasm|data|js|html)$/.test(f) && fs.statSync(path.join(BUILD, f)).isFile());
    const rows = files.map((f) => {
        const raw = fs.readFileSync(path.join(BUILD, f));
        return { file: f, raw: raw.length, gzip: zlib.gzipSync(raw, { level: 9 }).length };
    });
    return rows.sort((a, b) => b.gzip - a.gzip);
}

// The desktop figures from render_bench's table: "  knobby level1, gas   60.0   3.21 ...".
function desktopFigures(file) {
    const out = {};
    if (!file || !fs.existsSync(file)) return out;
    for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
        const m = line.match(/^\s+knobby (level1, gas|GameScene|home, still)\s+([\d.]+)\s+([\d.]+)/);
        if (m) out[m[1]] = { fps: Number(m[2]), cpuMs: Number(m[3]) };
    }
    return out;
}

const MB = (n) => (n / 1e6).toFixed(2);
const fmt = (v, d = 1) => (v === undefined || Number.isNaN(v) ? '-' : v.toFixed(d));

if (!fs.existsSync(path.join(BUILD, 'index.html'))) {
    console.error(`bench/web: ${BUILD}/index.html is missing: build the browser version first (./play --web or ./test --web)`);
    process.exit(1);
}
const server = await startServer([BUILD, path.join(ROOT, 'assets', 'scripts')]);
let failed = false;
try {
    const version = await (async () => {
        const b = await launchBrowser();
        try {
            return await b.version();
        } finally {
            await b.close();
        }
    })();
    const desktop = desktopFigures(DESKTOP);
    console.log(`Browser version in ${version} (${CHROMIUM}, headless, swiftshader), 1280 x 720; ${SECONDS} s measured after ${WARMUP} s of settling; per frame:`);
    console.log(`  ${''.padEnd(20)} ${'browser'.padEnd(26)} desktop (build/render_bench: llvmpipe, 1 thread, capped at 60)`);
    console.log(`  ${''.padEnd(20)} ${'fps'.padStart(6)} ${'game ms'.padStart(8)} ${'main ms'.padStart(8)}   ${'fps'.padStart(6)} ${'main CPU ms'.padStart(11)}`);
    const browser = await launchBrowser();
    try {
        for (const [name, scene, script, key] of [
            ['level1, gas', 'level1', 'level1.win', 'level1, gas'],
            ['GameScene', 'GameScene', null, 'GameScene'],
        ]) {
            const f = await measureScene(browser, server.url, scene, script);
            const d = desktop[key] ?? {};
            if (f.why) {
                console.log(`  ${name.padEnd(20)} not measured: ${f.why}`);
                failed = true;
                continue;
            }
            const miss = f.fps < TARGET.fps ? `  below ${TARGET.fps} fps` : '';
            if (miss) failed = true;
            console.log(`  ${name.padEnd(20)} ${fmt(f.fps).padStart(6)} ${fmt(f.gameMs, 2).padStart(8)} ${fmt(f.mainMs, 2).padStart(8)}   ${fmt(d.fps).padStart(6)} ${fmt(d.cpuMs, 2).padStart(11)}${miss}`);
            if (Math.abs(f.callbacksPerSecond - f.fps) > 1) console.log(`    (${fmt(f.callbacksPerSecond)} animation frame callbacks a second, of which ${fmt(f.fps)} drew)`);
            if (f.errors.length) console.log(`    page errors: ${f.errors.join('; ')}`);
        }
    } finally {
        await browser.close();
    }
    const rows = download();
    console.log('Download (each file as served, and gzip -9):');
    for (const r of rows) console.log(`  ${r.file.padEnd(24)} ${MB(r.raw).padStart(7)} MB  gzip ${MB(r.gzip).padStart(6)} MB`);
    const core = rows.filter((r) => /\.(wasm|data)$/.test(r.file)).reduce((s, r) => s + r.gzip, 0);
    const all = rows.reduce((s, r) => s + r.gzip, 0);
    const over = core >= TARGET.downloadMB * 1e6;
    if (over) failed = true;
    console.log(`  wasm + data, gzip: ${MB(core)} MB (target under ${TARGET.downloadMB} MB${over ? ': MISSED' : ''}); everything, gzip: ${MB(all)} MB`);
    const first = await firstFrame(server.url);
    const late = first.frame >= TARGET.firstFrameS;
    if (late) failed = true;
    console.log(`First frame: ${first.frame.toFixed(2)} s from navigation (a fresh browser, served from 127.0.0.1; target under ${TARGET.firstFrameS} s${late ? ': MISSED' : ''}); the log's first scene line at ${first.scene === null ? '-' : first.scene.toFixed(2) + ' s'}${first.page === null ? '' : `; the page says ${first.page.toFixed(2)} s`}`);
} finally {
    await server.close();
}
process.exit(CHECK && failed ? 1 : 0);
