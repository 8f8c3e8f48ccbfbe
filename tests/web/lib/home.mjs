// The home screen as a screenshot should have it: a few pixels of its buttons.
import { pictureRect, toPage } from './browser.mjs';
import { decodePng } from './png.mjs';

// Pixels of the home screen in the game's picture (x right, y down from the top
// left, 1280 x 720), taken from the desktop game: flat parts of its buttons.
export const HOME_PIXELS = [
    { what: 'the Play button (green)', x: 500, y: 390, rgb: [46, 204, 113] },
    { what: 'the Gunner button (orange)', x: 200, y: 390, rgb: [230, 126, 34] },
    { what: 'the Controls button (purple)', x: 860, y: 390, rgb: [142, 68, 173] },
    { what: 'the Exit button (red)', x: 540, y: 535, rgb: [231, 76, 60] },
    { what: 'the Sign in button (slate)', x: 1000, y: 60, rgb: [62, 90, 110] },
];
const TOLERANCE = 24;

// The home pixels as a screenshot of `page` has them: a list of misses (empty when all match).
export async function homePixelMisses(page, pixels = HOME_PIXELS) {
    const rect = await pictureRect(page);
    const dpr = await page.evaluate(() => window.devicePixelRatio);
    const png = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
    const misses = [];
    for (const p of pixels) {
        const at = toPage(rect, p.x, 720 - p.y);
        const got = png.pixel(at.x * dpr, at.y * dpr);
        if (got.some((v, i) => Math.abs(v - p.rgb[i]) > TOLERANCE))
            misses.push(`${p.what} at picture (${p.x}, ${p.y}), page (${at.x.toFixed(0)}, ${at.y.toFixed(0)}): rgb(${got}) where rgb(${p.rgb}) was expected`);
    }
    return misses;
}

