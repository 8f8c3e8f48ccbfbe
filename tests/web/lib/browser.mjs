// Debian's chromium through puppeteer-core: a phone page with touch, the game's
// log read from the console line by line, fingers on the touch screen, and where
// a point of the game's 1280 x 720 picture lies on the page.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const CHROMIUM = process.env.KNOBBY_CHROMIUM || '/usr/bin/chromium';
export const CHROMIUM_FLAGS = ['--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
// The game's own picture: what its interface positions (and the driver's dump) count in.
export const PICTURE = { width: 1280, height: 720 };

// A browser with a profile of its own (so its storage starts empty and lasts
// across reloads of a page). close() also removes the profile.
export async function launchBrowser() {
    if (!fs.existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: install Debian's chromium (apt-get install chromium)`);
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'knobby-chromium-'));
    const browser = await puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        args: [...CHROMIUM_FLAGS, '--autoplay-policy=user-gesture-required'],
        userDataDir: profile,
        protocolTimeout: 120000,
    });
    const close = browser.close.bind(browser);
    browser.close = async () => {
        try {
            await close();
        } finally {
            fs.rmSync(profile, { recursive: true, force: true });
        }
    };
    return browser;
}

export const PHONE = { width: 390, height: 844, deviceScaleFactor: Number(process.env.KNOBBY_WEB_DPR || 3), isMobile: true, hasTouch: true };

// The console as the game's log: every line of every console message, in order.
// waitFor() looks from a given line on (by default from the last line seen by
// the previous waitFor), so a test can wait for what comes after an action.
export class ConsoleLog {
    constructor(page) {
        this.lines = [];
        this.errors = [];
        this.waiters = [];
        this.mark = 0;
        page.on('console', (message) => {
            for (const line of message.text().split('\n')) this.push(line);
        });
        page.on('pageerror', (error) => {
            this.errors.push(String(error && error.message ? error.message : error));
            this.push(`[page error] ${error && error.message ? error.message : error}`);
        });
        page.on('requestfailed', (request) => this.push(`[request failed] ${request.url()} ${request.failure()?.errorText ?? ''}`));
        page.on('response', (response) => {
            if (response.status() >= 400) this.push(`[http ${response.status()}] ${response.url()}`);
        });
    }

    push(line) {
        this.lines.push(line);
        for (const w of [...this.waiters]) w.check();
    }

    // The last `n` lines, for a failure message; the lines the tests' own
    // scripts write over and over (dump, store, sounds) are counted, not shown.
    tail(n = 25) {
        const polling = (l) => / info (dump |store |sounds end$)/.test(l);
        const shown = [];
        let left = 0;
        for (let i = this.lines.length - 1; i >= 0; i--) {
            if (polling(this.lines[i])) left++;
            else if (shown.length < n) shown.unshift(`    | ${this.lines[i]}`);
            else left++;
        }
        if (!shown.length) shown.push(this.lines.length ? '    (only the scripts\' dump, store and sounds lines)' : '    (the console stayed empty)');
        return (left ? `    | ... and ${left} other lines (earlier ones, and the scripts' dump, store and sounds lines)\n` : '') + shown.join('\n');
    }

    find(pattern, from = 0) {
        for (let i = from; i < this.lines.length; i++) {
            const m = this.lines[i].match(pattern);
            if (m) return { line: this.lines[i], index: i, match: m };
        }
        return null;
    }

    // Resolves to { line, index, match } for the first line from `from` that
    // matches; rejects after `timeout` ms with `what` (a text, or a function
    // giving it then) and the console's last lines.
    waitFor(pattern, { timeout = 30000, from = this.mark, what } = {}) {
        const found = this.find(pattern, from);
        if (found) {
            this.mark = found.index + 1;
            return Promise.resolve(found);
        }
        return new Promise((resolve, reject) => {
            const waiter = {
                check: () => {
                    const hit = this.find(pattern, Math.max(from, this.lines.length - 1));
                    if (!hit) return;
                    clearTimeout(timer);
                    this.waiters.splice(this.waiters.indexOf(waiter), 1);
                    this.mark = hit.index + 1;
                    resolve(hit);
                },
            };
            const timer = setTimeout(() => {
                this.waiters.splice(this.waiters.indexOf(waiter), 1);
                reject(new Error(`${(typeof what === 'function' ? what() : what) ?? 'waiting'}: no console line matching ${pattern} within ${timeout / 1000} s. The console's last lines:\n${this.tail()}`));
            }, timeout);
            this.waiters.push(waiter);
        });
    }
}

// A page in the phone's viewport, its console read as the game's log.
export async function openPhonePage(browser, viewport = PHONE) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const log = new ConsoleLog(page);
    return { page, log };
}

// Fingers on the touch screen through the DevTools protocol's touch events,
// several at once: each touch event carries every finger still down.
export class Fingers {
    constructor(cdp) {
        this.cdp = cdp;
        this.down = new Map();
    }
    static async of(page) {
        return new Fingers(await page.createCDPSession());
    }
    points() {
        return [...this.down].map(([id, p]) => ({ id, x: p.x, y: p.y, radiusX: 4, radiusY: 4, force: 1 }));
    }
    async start(id, x, y) {
        this.down.set(id, { x, y });
        await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: this.points() });
    }
    async move(id, x, y) {
        this.down.set(id, { x, y });
        await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: this.points() });
    }
    async end(id) {
        const lifted = this.points().filter((p) => p.id === id);
        this.down.delete(id);
        // Chromium lifts the fingers a touchEnd names (and keeps the others down).
        await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: lifted });
    }
    async tap(x, y, { id = 9, hold = 80 } = {}) {
        await this.start(id, x, y);
        await sleep(hold);
        await this.end(id);
    }
    // A finger from (x0, y0) to (x1, y1) in `steps` moves, `every` ms apart.
    async drag(x0, y0, x1, y1, { id = 8, steps = 12, every = 30, release = true } = {}) {
        await this.start(id, x0, y0);
        await sleep(every);
        for (let i = 1; i <= steps; i++) {
            await this.move(id, x0 + ((x1 - x0) * i) / steps, y0 + ((y1 - y0) * i) / steps);
            await sleep(every);
        }
        if (release) await this.end(id);
    }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Where the game's picture lies on the page, in CSS pixels: the largest
// 1280:720 rectangle centred in the page's largest canvas (the canvas may be the
// picture itself, or fill the page and letterbox the picture inside).
export async function pictureRect(page) {
    const canvas = await page.evaluate(() => {
        let best = null;
        for (const c of document.querySelectorAll('canvas')) {
            const r = c.getBoundingClientRect();
            if (r.width * r.height > (best ? best.width * best.height : 0)) best = { x: r.x, y: r.y, width: r.width, height: r.height };
        }
        return best;
    });
    if (!canvas || canvas.width < 1 || canvas.height < 1) throw new Error('the page has no canvas that shows');
    const scale = Math.min(canvas.width / PICTURE.width, canvas.height / PICTURE.height);
    const width = PICTURE.width * scale, height = PICTURE.height * scale;
    return { x: canvas.x + (canvas.width - width) / 2, y: canvas.y + (canvas.height - height) / 2, width, height, canvas };
}

// A point of the picture, x right and y up from its bottom left as the game's
// interface counts them, on the page.
export function toPage(rect, x, yUp) {
    return { x: rect.x + (x / PICTURE.width) * rect.width, y: rect.y + ((PICTURE.height - yUp) / PICTURE.height) * rect.height };
}

// The driver's `dump NAME ...` line, read: { name, shown, pos: [x,y,z], rot: [x,y,z], alpha, text }.
export function parseDump(line) {
    const m = line.match(/dump (\S+|"(?:[^"\\]|\\.)*") (missing|shown=([01]) pos=(\S+) rot=(\S+)(?: alpha=(\S+))?(?: text="((?:[^"\\]|\\.)*)")?)/);
    if (!m) return null;
    if (m[2] === 'missing') return { name: m[1], missing: true };
    const nums = (s) => s.split(',').map(Number);
    return { name: m[1], shown: m[3] === '1', pos: nums(m[4]), rot: nums(m[5]), alpha: m[6] === undefined ? undefined : Number(m[6]), text: m[7] };
}

export function escapeRegExp(s) {
    return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
