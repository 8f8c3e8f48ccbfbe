// Knobby in Debian's chromium, as a phone (390 x 844, touch): the home screen
// draws, a touch on Play reaches the level menu, level 1 is ridden to the win
// panel with a finger held on the gas, its best time outlasts a reload, and the
// Gunner mode aims by a drag and fires on a tap. Each test says what failed and
// leaves a screenshot in tests/web/failures/.
//
//   node --test tests/web/game.test.mjs      (KNOBBY_WEB_BUILD: the build folder, default build-web/)
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from './lib/server.mjs';
import { Fingers, escapeRegExp, launchBrowser, openPhonePage, parseDump, pictureRect, sleep, toPage } from './lib/browser.mjs';
import { screenshotOnFailure } from './lib/failures.mjs';
import { writeScripts } from './lib/scripts.mjs';
import { homePixelMisses } from './lib/home.mjs';

const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
const BUILD = path.resolve(process.env.KNOBBY_WEB_BUILD || path.join(ROOT, 'build-web'));
// How long the page may take to load and show its first scene (a cold wasm compile under swiftshader).
const LOAD = 60000;

// The page position of a shown object, from the driver's `dump NAME` line.
async function whereIs(page, log, name, what) {
    const hit = await log.waitFor(new RegExp(`dump ${escapeRegExp(name)} shown=1 `), { timeout: LOAD, what: `${what} (the script's dump of ${name})` });
    const dump = parseDump(hit.line);
    return toPage(await pictureRect(page), dump.pos[0], dump.pos[1]);
}

// The signed difference b - a of two angles in degrees, in (-180, 180].
const turn = (a, b) => {
    const d = (((b - a) % 360) + 540) % 360 - 180;
    return d === -180 ? 180 : d;
};

describe('Knobby on a phone in the browser', () => {
    let server, browser, scripts;
    before(async () => {
        assert.ok(fs.existsSync(path.join(BUILD, 'index.html')), `${BUILD}/index.html is missing: build the browser version first (./test --web)`);
        scripts = writeScripts();
        server = await startServer([BUILD, scripts]);
        browser = await launchBrowser();
    });
    after(async () => {
        await browser?.close();
        await server?.close();
        if (scripts) fs.rmSync(scripts, { recursive: true, force: true });
    });

    describe('the home screen', () => {
        let page, log;
        before(async () => {
            ({ page, log } = await openPhonePage(browser));
            await page.goto(`${server.url}index.html?script=web_home.play`);
        });
        after(() => page?.close());

        it('draws its buttons in their colours', () =>
            screenshotOnFailure('the home screen draws', page, async () => {
                await log.waitFor(/ info scene home index 0$/, { timeout: LOAD, what: 'the home scene never loaded', from: 0 });
                // The scene fades in: look again until it has, for a few seconds.
                let misses = [];
                for (const until = Date.now() + 8000; Date.now() < until; await sleep(500)) {
                    misses = await homePixelMisses(page);
                    if (!misses.length) break;
                }
                assert.deepEqual(misses, [], `the home screen's pixels are not the game's:\n  ${misses.join('\n  ')}`);
            }));

        it('a touch on Play opens the level menu', () =>
            screenshotOnFailure('a touch on Play opens the level menu', page, async () => {
                const play = await whereIs(page, log, 'Play', 'where Play is');
                const fingers = await Fingers.of(page);
                const from = log.lines.length;
                await fingers.tap(play.x, play.y);
                await log.waitFor(/ info scene levelmenu index 1$/, { timeout: 15000, from, what: `a tap on Play at page (${play.x.toFixed(0)}, ${play.y.toFixed(0)}) did not open the level menu` });
            }));
    });

    describe('a best time', () => {
        let page, log, runTime;
        before(async () => {
            ({ page, log } = await openPhonePage(browser));
        });
        after(() => page?.close());

        // The level 1 card's time and the stored best, as the level menu shows them on a fresh load.
        async function levelMenuBest() {
            const from = log.lines.length;
            await page.goto(`${server.url}index.html?scene=levelmenu&script=web_levelmenu.play`);
            const card = parseDump((await log.waitFor(/dump Buttons\/Content\/Level1\/TimeBox\/Time shown=1 /, { timeout: LOAD, from, what: 'the level menu never showed level 1 card' })).line);
            const stored = log.find(/ store Timelevel1 float (\S+)$/, from);
            return { card: card.text, stored: stored ? Number(stored.match[1]) : undefined };
        }

        it('level 1 is won with a finger held on the gas', () =>
            screenshotOnFailure('level 1 is won with a finger held on the gas', page, async () => {
                const fresh = await levelMenuBest();
                assert.equal(fresh.stored, undefined, `a fresh browser profile already has a best time for level 1 (${fresh.stored})`);
                const from = log.lines.length;
                await page.goto(`${server.url}index.html?scene=level1&script=web_level1.play`);
                await log.waitFor(/ info scene level1 index 3$/, { timeout: LOAD, from, what: 'level 1 never loaded' });
                const gas = await whereIs(page, log, 'Gas', 'where the gas button is');
                const fingers = await Fingers.of(page);
                await fingers.start(1, gas.x, gas.y);
                // Where the bike got to, for a failure's message (the desktop wins in about 22 s, 1.2 m/s at 10 s in).
                const bike = () => {
                    let last;
                    for (let i = from; i < log.lines.length; i++) if (/dump Vehicle shown=/.test(log.lines[i])) last = log.lines[i];
                    return last ? `the bike's last dump: "${last}"` : 'the script never dumped the bike';
                };
                try {
                    const ended = await log.waitFor(/dump Panels\/(WinPanel|LosePanel) shown=1 /, { timeout: 150000, from, what: () => `level 1 with a finger held on the gas at page (${gas.x.toFixed(0)}, ${gas.y.toFixed(0)}) showed no result panel; ${bike()}` });
                    assert.equal(ended.match[1], 'WinPanel', `level 1 was lost with the gas held, where the desktop wins it; ${bike()}. The console's last lines:\n${log.tail()}`);
                } finally {
                    await fingers.end(1);
                }
                const time = await log.waitFor(/dump Panels\/WinPanel\/RunTime shown=1 .* text="([^"]*)"/, { timeout: 5000, from, what: 'the win panel shows no run time' });
                runTime = time.match[1];
                assert.match(runTime, /^\d+:\d\d\.\d\d$/, `the win panel's run time "${runTime}" is not a time`);
            }));

        it('outlasts a reload of the page', (t) => {
            if (!runTime) return t.skip('level 1 was not won above');
            return screenshotOnFailure('a best time outlasts a reload', page, async () => {
                // The level's best is written when the win panel shows; give the storage a moment.
                await sleep(1500);
                const best = await levelMenuBest();
                assert.equal(best.card, runTime, `after a reload the level menu's level 1 card shows "${best.card}", not the time just won (${runTime})`);
                assert.ok(best.stored > 0, `after a reload the store holds no Timelevel1 (the card shows "${best.card}")`);
            });
        });
    });

    describe('the settings', () => {
        let own, page, log;
        before(async () => {
            // A browser of its own: the sound stays on for the other tests.
            own = await launchBrowser();
            ({ page, log } = await openPhonePage(own));
        });
        after(() => own?.close());

        it('the sound switched off by a tap is still off after a reload', () =>
            screenshotOnFailure('the sound switched off outlasts a reload', page, async () => {
                await page.goto(`${server.url}index.html?script=web_settings.play`);
                const sound = await whereIs(page, log, 'Sound', 'where the speaker button is');
                assert.equal(log.find(/ info store Music string no$/), null, 'a fresh browser profile already has the sound off');
                const fingers = await Fingers.of(page);
                await fingers.tap(sound.x, sound.y);
                await log.waitFor(/ info store Music string no$/, { timeout: 5000, what: `a tap on the speaker button at page (${sound.x.toFixed(0)}, ${sound.y.toFixed(0)}) did not switch the sound off` });
                await sleep(1000);
                const from = log.lines.length;
                await page.reload();
                await log.waitFor(/ info scene home index 0$/, { timeout: LOAD, from, what: 'the home scene did not load again after the reload' });
                const stored = () => [...new Set(log.lines.slice(from).filter((l) => / info store /.test(l)).map((l) => l.replace(/^\S+ /, '')))];
                await log.waitFor(/ info store Music string no$/, { timeout: 5000, from, what: () => `after a reload the store no longer has the sound off; it holds: ${stored().join('; ') || 'nothing'}` });
            }));
    });

    describe('the Gunner mode', () => {
        let page, log, fingers, centre;
        before(async () => {
            ({ page, log } = await openPhonePage(browser));
            await page.goto(`${server.url}index.html?scene=GameScene&script=web_gunner.play`);
            fingers = await Fingers.of(page);
        });
        after(() => page?.close());

        const AIM = /dump Player\/PlayerCamera shown=1 pos=\S+ rot=([-\d.]+),([-\d.]+),/;
        // The aim (pitch, yaw) in the first dump from `from` on.
        async function aim(from, what) {
            const hit = await log.waitFor(AIM, { timeout: 10000, from, what });
            return { pitch: Number(hit.match[1]), yaw: Number(hit.match[2]), index: hit.index };
        }
        const shots = (from = 0) => log.lines.slice(from).filter((l) => / info sound shot /.test(l)).length;

        it('a drag to the left and up turns the aim left and up', () =>
            screenshotOnFailure('the Gunner mode aims by a drag', page, async () => {
                await log.waitFor(/ info scene GameScene index 16$/, { timeout: LOAD, from: 0, what: 'the Gunner mode never loaded' });
                await aim(0, 'the script never told where the aim is');
                await sleep(1000);
                const rect = await pictureRect(page);
                centre = toPage(rect, 640, 360);
                const before = await aim(log.lines.length, 'no aim before the drag');
                await fingers.drag(centre.x, centre.y, centre.x - rect.width * 0.2, centre.y - rect.height * 0.1, { release: false });
                await sleep(600);
                const after = await aim(log.lines.length, 'no aim after the drag');
                await fingers.end(8);
                const yaw = turn(before.yaw, after.yaw), pitch = turn(before.pitch, after.pitch);
                assert.ok(yaw < -2, `a drag of a fifth of the picture to the left turned the aim by ${yaw.toFixed(2)} degrees (yaw ${before.yaw} to ${after.yaw}); it should turn left (negative), as the mouse does`);
                assert.ok(pitch < -0.5, `a drag up turned the aim's pitch by ${pitch.toFixed(2)} degrees (${before.pitch} to ${after.pitch}); it should look up (negative), as the mouse does`);
            }));

        it('a tap fires a shot and leaves the aim where it was', (t) => {
            if (!centre) return t.skip('the Gunner mode did not load above');
            return screenshotOnFailure('a tap in the Gunner mode fires', page, async () => {
                await sleep(700); // at most two shots a second
                const rect = await pictureRect(page);
                const before = await aim(log.lines.length, 'no aim before the tap');
                const from = log.lines.length;
                // Far from where the drag ended: a tap must not move the aim to the finger.
                const at = toPage(rect, 1000, 200);
                await fingers.tap(at.x, at.y, { id: 3 });
                await log.waitFor(/ info sound shot /, { timeout: 3000, from, what: `a tap at page (${at.x.toFixed(0)}, ${at.y.toFixed(0)}) fired no shot (no "sound shot" from the script's sounds)` });
                assert.equal(shots(from), 1, `one tap fired ${shots(from)} shots`);
                await sleep(300);
                const after = await aim(log.lines.length, 'no aim after the tap');
                const yaw = turn(before.yaw, after.yaw), pitch = turn(before.pitch, after.pitch);
                assert.ok(Math.abs(yaw) < 1 && Math.abs(pitch) < 1, `a tap moved the aim by ${yaw.toFixed(2)} degrees of yaw and ${pitch.toFixed(2)} of pitch (from ${before.pitch},${before.yaw} to ${after.pitch},${after.yaw}); only a drag may turn it`);
            });
        });
    });
});
