// The browser tests' own tools, against a stand-in page (fixture/index.html)
// served from a temporary folder: the server, the console log, the home screen's
// pixel check, the fingers and the screenshot left by a failure.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { EventEmitter } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer } from './lib/server.mjs';
import { ConsoleLog, Fingers, launchBrowser, openPhonePage, parseDump, pictureRect, sleep, toPage } from './lib/browser.mjs';
import { screenshotOnFailure } from './lib/failures.mjs';
import { homePixelMisses } from './lib/home.mjs';

const FIXTURE = path.join(path.dirname(new URL(import.meta.url).pathname), 'fixture');

describe('the static server', () => {
    let server, roots;
    before(async () => {
        roots = [fs.mkdtempSync(path.join(os.tmpdir(), 'knobby-web-a-')), fs.mkdtempSync(path.join(os.tmpdir(), 'knobby-web-b-'))];
        fs.writeFileSync(path.join(roots[0], 'index.html'), '<p>page</p>');
        fs.writeFileSync(path.join(roots[0], 'knobby.wasm'), Buffer.from([0, 97, 115, 109]));
        fs.writeFileSync(path.join(roots[1], 'run.play'), '0 quit\n');
        fs.writeFileSync(path.join(roots[1], 'index.html'), 'the second folder must not hide the first');
        fs.writeFileSync(path.join(os.tmpdir(), 'knobby-web-secret.txt'), 'secret');
        server = await startServer(roots);
    });
    after(async () => {
        await server.close();
        for (const r of roots) fs.rmSync(r, { recursive: true, force: true });
    });
    const cases = [
        { path: '/', status: 200, type: 'text/html', body: '<p>page</p>' },
        { path: '/index.html?scene=level1&script=run.play', status: 200, type: 'text/html', body: '<p>page</p>' },
        { path: '/knobby.wasm', status: 200, type: 'application/wasm' },
        { path: '/run.play', status: 200, body: '0 quit\n' },
        { path: '/nothing.js', status: 404 },
        { path: '/../knobby-web-secret.txt', status: 404 },
        { path: '/%2e%2e/knobby-web-secret.txt', status: 404 },
        { path: '/%E0%A4%A', status: 404 },
    ];
    for (const c of cases)
        it(`GET ${c.path} gives ${c.status}`, async () => {
            // fetch() would tidy the "..": send the path as it is.
            const res = await new Promise((resolve, reject) => {
                import('node:http').then(({ request }) => {
                    const req = request({ host: '127.0.0.1', port: server.port, path: c.path }, (r) => {
                        let body = '';
                        r.on('data', (d) => (body += d));
                        r.on('end', () => resolve({ status: r.statusCode, type: r.headers['content-type'], body }));
                    });
                    req.on('error', reject);
                    req.end();
                });
            });
            assert.equal(res.status, c.status);
            if (c.type) assert.ok(res.type.startsWith(c.type), `type ${res.type}`);
            if (c.body !== undefined) assert.equal(res.body, c.body);
        });
});

describe('the console log', () => {
    const fakePage = () => new EventEmitter();
    const say = (page, text) => page.emit('console', { text: () => text });

    it('waits for a line that comes later, from after the last one found', async () => {
        const page = fakePage();
        const log = new ConsoleLog(page);
        say(page, '0.000 info scene home index 0\n0.100 info dump Play shown=1 pos=640.000,330.000,0.000 rot=0.000,0.000,0.000');
        assert.equal((await log.waitFor(/scene (\w+)/)).match[1], 'home');
        const later = log.waitFor(/scene (\w+)/, { timeout: 1000 });
        setTimeout(() => say(page, '1.000 info scene levelmenu index 1'), 50);
        assert.equal((await later).match[1], 'levelmenu');
    });

    it('gives up with what it waited for and the last lines', async () => {
        const page = fakePage();
        const log = new ConsoleLog(page);
        say(page, '0.000 info scene home index 0');
        page.emit('pageerror', new Error('wasm trap'));
        await assert.rejects(log.waitFor(/scene level1/, { timeout: 100, what: 'level 1 never loaded' }), (e) => {
            assert.match(e.message, /^level 1 never loaded: no console line matching \/scene level1\/ within 0.1 s/);
            assert.match(e.message, /\| 0.000 info scene home index 0\n +\| \[page error\] wasm trap/);
            return true;
        });
    });

    it("leaves the scripts' dump, store and sounds lines out of a failure's last lines", async () => {
        const page = fakePage();
        const log = new ConsoleLog(page);
        say(page, '0.000 info scene level1 index 3');
        for (let i = 0; i < 40; i++) say(page, `${i}.000 info dump Panels/WinPanel shown=0 pos=640.000,360.000,0.000 rot=0.000,0.000,0.000`);
        say(page, '5.017 error 0\n6.000 info store Timelevel1 float 21.7\n6.000 info sounds end');
        let bike = 'nowhere';
        const waiting = log.waitFor(/WinPanel shown=1/, { timeout: 100, what: () => `no win; the bike is ${bike}` });
        bike = 'at x=12';
        await assert.rejects(waiting, (e) => {
            assert.match(e.message, /^no win; the bike is at x=12: /);
            assert.match(e.message, /\| \.\.\. and 42 other lines .*\n +\| 0.000 info scene level1 index 3\n +\| 5.017 error 0$/);
            return true;
        });
    });

    it('reads the driver dump lines', () => {
        const table = [
            ['0.5 info dump Play shown=1 pos=640.000,330.000,0.000 rot=0.000,0.000,0.000 alpha=1.000', { name: 'Play', shown: true, pos: [640, 330, 0], rot: [0, 0, 0], alpha: 1, text: undefined }],
            ['3 info dump Buttons/Content/Level1/TimeBox/Time shown=1 pos=640.000,237.036,0.000 rot=0.000,0.000,0.000 alpha=1.000 text="0:21.73"', { name: 'Buttons/Content/Level1/TimeBox/Time', shown: true, pos: [640, 237.036, 0], rot: [0, 0, 0], alpha: 1, text: '0:21.73' }],
            ['1 info dump Player/PlayerCamera shown=1 pos=92.000,2.525,9.319 rot=5.000,350.000,0.000', { name: 'Player/PlayerCamera', shown: true, pos: [92, 2.525, 9.319], rot: [5, 350, 0], alpha: undefined, text: undefined }],
            ['40 info dump WinPanel/RunTime missing', { name: 'WinPanel/RunTime', missing: true }],
        ];
        for (const [line, want] of table) assert.deepEqual(parseDump(line), want, line);
    });
});

describe('the stand-in page in chromium', () => {
    let server, browser;
    before(async () => {
        server = await startServer([FIXTURE]);
        browser = await launchBrowser();
    });
    after(async () => {
        await browser?.close();
        await server?.close();
    });

    it('matches the home pixels where they are drawn, and names the one drawn wrong', async () => {
        const { page, log } = await openPhonePage(browser);
        await page.goto(`${server.url}index.html`);
        await log.waitFor(/scene home/);
        await sleep(200);
        assert.deepEqual(await homePixelMisses(page), []);
        await page.goto(`${server.url}index.html?wrong=1`);
        await sleep(300);
        const misses = await homePixelMisses(page);
        assert.equal(misses.length, 1, misses.join('\n'));
        assert.match(misses[0], /^the Controls button \(purple\) at picture \(860, 390\).*rgb\(0,0,255\)/);
        await page.close();
    });

    it('puts the picture letterboxed in a portrait canvas', async () => {
        const { page } = await openPhonePage(browser);
        await page.goto(`${server.url}index.html`);
        const rect = await pictureRect(page);
        assert.equal(rect.width, 390);
        assert.ok(Math.abs(rect.height - 219.375) < 0.01 && Math.abs(rect.y - (844 - 219.375) / 2) < 0.01, JSON.stringify(rect));
        assert.deepEqual(toPage(rect, 0, 720), { x: 0, y: rect.y });
        await page.close();
    });

    it('holds two fingers at once and lets go of one', async () => {
        const { page, log } = await openPhonePage(browser);
        await page.goto(`${server.url}index.html`);
        await log.waitFor(/scene home/);
        const fingers = await Fingers.of(page);
        await fingers.start(1, 300, 600);
        await fingers.start(2, 40, 600);
        await log.waitFor(/touchstart touches=2 1@300,600 2@40,600$/, { timeout: 2000 });
        await fingers.move(2, 60, 590);
        await log.waitFor(/touchmove touches=2 1@300,600 2@60,590$/, { timeout: 2000 });
        await fingers.end(1);
        await log.waitFor(/touchend touches=1 2@60,590$/, { timeout: 2000 });
        await fingers.end(2);
        await log.waitFor(/touchend touches=0 $/, { timeout: 2000 });
        await page.close();
    });

    it('leaves a screenshot when a test fails, and says where', async () => {
        const { page } = await openPhonePage(browser);
        await page.goto(`${server.url}index.html`);
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'knobby-web-shots-'));
        await assert.rejects(screenshotOnFailure('A failing check', page, async () => assert.fail('it broke'), dir), (e) => {
            assert.match(e.message, /^A failing check: it broke\n  screenshot of the page: .*a-failing-check\.png$/);
            return true;
        });
        assert.deepEqual([...fs.readFileSync(path.join(dir, 'a-failing-check.png')).subarray(1, 4)], [80, 78, 71]);
        fs.rmSync(dir, { recursive: true, force: true });
        await page.close();
    });
});
