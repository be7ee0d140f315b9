// Scrolling a long screen as a user flicks the wheel, for the tests of lists
// whose lines off the screen skip their layout and paint.

/**
 * Scrolls the page from where it is to its end, a quarter of the window per
 * frame (some 12,000 px a second: a brisk flick of the wheel), and returns
 * the hearing lines that were in sight undrawn, each as "id at scrollY".
 * @param {import('playwright-core').Page} page
 * @returns {Promise<string[]>}
 */
export function undrawnWhileScrolling(page) {
    return page.evaluate(async () => {
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        const lines = [...document.querySelectorAll('#view .sj-hline')];
        const found = [];
        while (scrollY + innerHeight < document.documentElement.scrollHeight - 1) {
            await frame();
            scrollBy(0, Math.round(innerHeight / 4));
            // The next frame paints what the last one chose to draw: every line now in sight must be drawn already.
            for (const l of lines) {
                const r = l.getBoundingClientRect();
                if (r.bottom > 0 && r.top < innerHeight && !l.firstElementChild.checkVisibility({ contentVisibilityAuto: true })) {
                    found.push(l.getAttribute('data-edit-hearing') + ' at ' + scrollY);
                }
            }
        }
        return found;
    });
}

/**
 * Scrolls the page down to its end and back to the top, a quarter of the
 * window at a time, and returns every step where what was at the middle of
 * the window did not move on the screen by exactly the distance scrolled,
 * each as "down@scrollY:px" (a line or card drawn, or let go, at another
 * height moves everything after it). With `fromEnd` it starts at the end of
 * the page and only goes up, past lines never drawn before: those above the
 * window take their real height as they come near, and the browser's scroll
 * anchoring must keep what is in sight where it was.
 * @param {import('playwright-core').Page} page
 * @param {{fromEnd?: boolean}} [o]
 * @returns {Promise<string[]>}
 */
export function jumpsWhileScrolling(page, { fromEnd = false } = {}) {
    return page.evaluate(async (fromEnd) => {
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        const bottom = () => document.documentElement.scrollHeight - innerHeight;
        const jumps = [];
        if (fromEnd) {
            scrollTo(0, bottom());
            await frame();
            await frame();
        }
        for (const dir of fromEnd ? [-1] : [1, -1]) {
            for (;;) {
                const el = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
                const top = el.getBoundingClientRect().top;
                const y = scrollY;
                const step = dir * Math.round(innerHeight / 4);
                scrollBy(0, step);
                await frame();
                await frame();
                // A step cut short at either end of the page moves by what it could.
                const edge = scrollY <= 0 || scrollY >= bottom() - 1;
                const off = top - el.getBoundingClientRect().top - (edge ? scrollY - y : step);
                if (Math.abs(off) > 1) jumps.push(`${dir > 0 ? 'down' : 'up'}@${Math.round(y)}:${off.toFixed(1)}`);
                if (dir > 0 ? scrollY >= bottom() - 1 : scrollY <= 0) break;
            }
        }
        return jumps;
    }, fromEnd);
}

/**
 * Looks for `text` with the browser's in-page find and, when it is found,
 * waits until the last element matching `selector` is in the window and drawn.
 * @param {import('playwright-core').Page} page
 * @returns {Promise<boolean>} whether the text was found
 */
export async function findShowsLast(page, text, selector) {
    if (!(await page.evaluate((t) => window.find(t), text))) return false;
    await page.waitForFunction((sel) => {
        const line = [...document.querySelectorAll(sel)].pop();
        const r = line.getBoundingClientRect();
        return r.top >= 0 && r.bottom <= innerHeight && line.firstElementChild.checkVisibility({ contentVisibilityAuto: true });
    }, selector);
    return true;
}
