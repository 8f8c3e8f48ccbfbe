// What a failed browser test leaves behind: a screenshot of the page as it was,
// named after the test, its path added to the failure's message.
import fs from 'node:fs';
import path from 'node:path';

export const FAILURES = process.env.KNOBBY_WEB_FAILURES || path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', 'failures');

export function shotName(title) {
    return title.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') + '.png';
}

// Runs body(); if it throws, saves a screenshot of `page()` (a function, as the
// page may be made inside the body) and throws the error again with where it is.
export async function screenshotOnFailure(title, page, body, dir = FAILURES) {
    try {
        return await body();
    } catch (error) {
        let where = '';
        const p = typeof page === 'function' ? page() : page;
        if (p) {
            try {
                fs.mkdirSync(dir, { recursive: true });
                const file = path.join(dir, shotName(title));
                await p.screenshot({ path: file });
                where = `\n  screenshot of the page: ${file}`;
            } catch (shotError) {
                where = `\n  (no screenshot: ${shotError.message})`;
            }
        }
        error.message = `${title}: ${error.message}${where}`;
        throw error;
    }
}
