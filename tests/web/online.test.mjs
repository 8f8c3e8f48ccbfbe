// The online games service in the browser: the page is given a games server
// of another origin (?games-server=URL, a small fake of the API in
// lib/games_server.mjs that lets the page's origin call it), signs up through
// the account dialog typed into with the keyboard, and a win of level 1 reaches
// the server with its replay. Each test says what failed and leaves a
// screenshot in tests/web/failures/.
//
//   node --test tests/web/online.test.mjs      (KNOBBY_WEB_BUILD: the build folder, default build-web/)
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from './lib/server.mjs';
import { startGamesServer } from './lib/games_server.mjs';
import { Fingers, escapeRegExp, launchBrowser, openPhonePage, parseDump, pictureRect, sleep, toPage } from './lib/browser.mjs';
import { screenshotOnFailure } from './lib/failures.mjs';
import { writeScripts } from './lib/scripts.mjs';

const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
const BUILD = path.resolve(process.env.KNOBBY_WEB_BUILD || path.join(ROOT, 'build-web'));
const LOAD = 60000;
const NAME = 'Web Rider';
const PASSWORD = 'long enough';

async function whereIs(page, log, name, what, from) {
    const hit = await log.waitFor(new RegExp(`dump ${escapeRegExp(name)} shown=1 `), { timeout: LOAD, from, what: `${what} (the script's dump of ${name})` });
    const dump = parseDump(hit.line);
    return toPage(await pictureRect(page), dump.pos[0], dump.pos[1]);
}

// Waits until check() holds, polling; fails saying what.
async function until(check, timeout, what) {
    for (const end = Date.now() + timeout; Date.now() < end; await sleep(100)) if (check()) return;
    assert.fail(typeof what === 'function' ? what() : what);
}

describe('the online games service in the browser', () => {
    let server, games, browser, scripts, page, log;
    before(async () => {
        assert.ok(fs.existsSync(path.join(BUILD, 'index.html')), `${BUILD}/index.html is missing: build the browser version first (./test --web)`);
        scripts = writeScripts();
        server = await startServer([BUILD, scripts]);
        // The page's origin, as the browser sends it: the games server is another.
        games = await startGamesServer({ origins: [server.url.replace(/\/$/, '')] });
        browser = await launchBrowser();
        ({ page, log } = await openPhonePage(browser));
    });
    after(async () => {
        await page?.close();
        await browser?.close();
        await games?.close();
        await server?.close();
        if (scripts) fs.rmSync(scripts, { recursive: true, force: true });
    });
    const calls = () => `the games server heard: ${games.calls.join(', ') || 'nothing'}${games.refusedOrigins.length ? `; origins it does not list: ${games.refusedOrigins.join(', ')}` : ''}.\nThe console's last lines:\n${log.tail()}`;

    it('refuses a games server that is not an address', () =>
        screenshotOnFailure('a bad games server is refused', page, async () => {
            for (const bad of ['ftp://127.0.0.1:1', `${games.url}/v1`, 'http://', 'javascript:alert(1)']) {
                const from = log.lines.length;
                await page.goto(`${server.url}index.html?games-server=${encodeURIComponent(bad)}`);
                await log.waitFor(new RegExp(`games-server '${escapeRegExp(bad)}' is not a games server's address`), { timeout: 15000, from, what: `the page took games-server=${bad}` });
                assert.equal(log.find(/ info scene home index 0$/, from), null, `the game started with games-server=${bad}`);
            }
        }));

    it('signs up through the account dialog', () =>
        screenshotOnFailure('signs up through the account dialog', page, async () => {
            const from = log.lines.length;
            await page.goto(`${server.url}index.html?games-server=${encodeURIComponent(games.url)}&script=web_account.play`);
            await log.waitFor(new RegExp(`games: online at ${escapeRegExp(games.url)}, signed out`), { timeout: LOAD, from, what: 'the page did not use the online games service' });
            const signIn = await whereIs(page, log, 'Menu/SignIn', 'where Sign in is', from);
            const fingers = await Fingers.of(page);
            // The home screen's own silent sign-in goes first (it finds no session).
            await sleep(1500);
            await fingers.tap(signIn.x, signIn.y);
            const nameBox = await whereIs(page, log, 'AccountOverlay/Panel/NameBox', 'the account dialog never opened', from);
            await fingers.tap(nameBox.x, nameBox.y);
            await page.keyboard.type(NAME, { delay: 30 });
            const typed = await log.waitFor(new RegExp(`dump AccountOverlay/Panel/NameBox/Name shown=1 .* text="${escapeRegExp(NAME)}[|]?"`), {
                timeout: 10000, what: 'the name box does not show the name typed',
            });
            await page.keyboard.press('Tab');
            await page.keyboard.type(PASSWORD, { delay: 30 });
            const create = await whereIs(page, log, 'AccountOverlay/Panel/Create', 'where New account is', from);
            await sleep(300);
            await fingers.tap(create.x, create.y);
            await until(() => games.players.has(NAME.toLowerCase()), 20000,
                () => `no account was made on the games server (after "${typed.line}"); ${calls()}`);
            assert.deepEqual(games.signups.map((s) => s.name), [NAME]);
            assert.equal(games.players.get(NAME.toLowerCase()).password, PASSWORD, 'the password typed is the one sent');
            await log.waitFor(new RegExp(`games: signed in to ${escapeRegExp(games.url)} as ${NAME}$`), { timeout: 15000, from, what: () => `the game did not say it signed in; ${calls()}` });
            // The session is kept in the browser's storage (copied out at the next frame).
            await sleep(2000);
        }));

    it('a win of level 1 reaches the server with its replay', () =>
        screenshotOnFailure('a win of level 1 reaches the server', page, async () => {
            const from = log.lines.length;
            await page.goto(`${server.url}index.html?scene=level1&games-server=${encodeURIComponent(games.url)}&script=web_level1_gas.play`);
            await log.waitFor(new RegExp(`games: online at ${escapeRegExp(games.url)} as ${NAME}`), { timeout: LOAD, from, what: 'the next load of the page did not find the session it signed up with' });
            const ended = await log.waitFor(/dump Panels\/(WinPanel|LosePanel) shown=1 /, { timeout: 150000, from, what: 'level 1 showed no result panel' });
            assert.equal(ended.match[1], 'WinPanel', 'level 1 on full gas was lost');
            const time = await log.waitFor(/dump Panels\/WinPanel\/RunTime shown=1 .* text="(\d+):(\d\d\.\d\d)"/, { timeout: 5000, from, what: 'the win panel shows no run time' });
            const shownMs = (Number(time.match[1]) * 60 + Number(time.match[2])) * 1000;
            await until(() => games.reports.length > 0, 30000, () => `the win never reached the games server; ${calls()}`);
            assert.equal(games.reports.length, 1, `one win, one report: ${JSON.stringify(games.reports.map((r) => r.ms))}`);
            const r = games.reports[0];
            assert.equal(r.player, NAME);
            assert.ok(Number.isInteger(r.ms) && Math.abs(r.ms - shownMs) < 20, `the report claims ${r.ms} ms; the win panel shows ${time.match[1]}:${time.match[2]}`);
            assert.match(r.report_id ?? '', /^[0-9a-f]{32}$/);
            const replay = Buffer.from(r.replay ?? '', 'base64');
            assert.equal(replay.subarray(0, 8).toString('latin1'), 'KNOBBYRP', `the report's replay is not a replay file (${replay.length} bytes)`);
            assert.ok(replay.includes(Buffer.from('level1')), 'the replay is not a run of level1');
            await log.waitFor(new RegExp(`games: ${escapeRegExp(r.board)} ${r.ms} ms taken, best ${r.ms} ms, rank 1 \\(a new best\\)`), { timeout: 15000, from, what: () => `the game did not hear the server's answer; ${calls()}` });
        }));
});
