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
