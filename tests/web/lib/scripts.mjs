// The driver scripts the browser tests serve beside the page (the page reads a
// script by its plain name from its own folder), written into a folder of their own.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

function every(from, to, step, lines) {
    const out = [];
    for (let t = from; t <= to + 1e-9; t += step) for (const l of lines) out.push(`${t.toFixed(2)} ${l}`);
    return out;
}

export const SCRIPTS = {
    // Where the home screen's buttons are; the touches are the test's own.
    'web_home.play': ['# where the home screen buttons are', ...every(0.1, 3, 0.5, ['dump Play', 'dump Gunner'])],
    // Where the gas button is, then the result panels and the run time until either shows.
    'web_level1.play': [
        '# where the gas button is; then whether a result panel shows, and the run time',
        ...every(0.1, 3, 0.5, ['dump Gas']),
        ...every(1, 120, 0.5, ['dump Panels/WinPanel', 'dump Panels/LosePanel', 'dump Panels/WinPanel/RunTime']),
        ...every(1, 120, 1, ['dump Vehicle']),
        '120 store',
    ],
    // Where the speaker button is, and what the store holds.
    'web_settings.play': ['# the speaker button and the settings', ...every(0.1, 3, 0.5, ['dump Sound']), ...every(0.5, 15, 0.5, ['store'])],
    // The level menu's card for level 1 and what the store holds.
    // The store first: once the card's line is in, so are the settings of that moment.
    'web_levelmenu.play': ['# the settings, and the best time on level 1 card', ...every(0.5, 10, 0.5, ['store', 'dump Buttons/Content/Level1/TimeBox/Time'])],
    // Where the home screen's Sign in is, then the account dialog's boxes and
    // buttons, the typed name, once it opens (the touches and keys are the test's own).
    'web_account.play': [
        '# Sign in, then the account dialog',
        ...every(0.1, 60, 0.5, ['dump Menu/SignIn', 'dump AccountOverlay/Panel/NameBox', 'dump AccountOverlay/Panel/PasswordBox',
            'dump AccountOverlay/Panel/Create', 'dump AccountOverlay/Panel/NameBox/Name']),
    ],
    // Level 1 on full gas from the start (as assets/scripts/level1.win), the
    // result panels until either shows, and the game kept running after the win
    // so its report can go out.
    'web_level1_gas.play': [
        '# level 1 on full gas; the result panels',
        '0 press Gas',
        ...every(1, 90, 0.5, ['dump Panels/WinPanel', 'dump Panels/LosePanel', 'dump Panels/WinPanel/RunTime']),
    ],
    // The aim (the camera's turn) and the sounds started, four times a second.
    'web_gunner.play': ['# the aim and the shots', ...every(0.25, 60, 0.25, ['dump Player/PlayerCamera', 'sounds'])],
};

// A script's lines by their times (a script must not go back in time); the
// comments first, lines of one time in the order given.
export function inTimeOrder(lines) {
    const comments = lines.filter((l) => l.startsWith('#'));
    const timed = lines.filter((l) => !l.startsWith('#')).map((l, i) => ({ l, i, t: Number(l.split(' ')[0]) }));
    timed.sort((a, b) => a.t - b.t || a.i - b.i);
    return [...comments, ...timed.map((x) => x.l)];
}

// Writes every script into a new temporary folder and returns the folder.
export function writeScripts() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'knobby-web-scripts-'));
    for (const [name, lines] of Object.entries(SCRIPTS)) fs.writeFileSync(path.join(dir, name), inTimeOrder(lines).join('\n') + '\n');
    return dir;
}
