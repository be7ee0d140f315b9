// Long lists skip the layout and paint of what is off the screen, yet stay
// whole for the user: in-page find reaches a line far down and scrolls to it,
// paper gets every line, and scrolling at a normal pace never shows a line
// before its content is drawn.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';
import { findShowsLast, jumpsWhileScrolling, undrawnWhileScrolling } from './scrolling.mjs';

const app = useApp();

// A busy office: 60 clients, 120 cases, 360 hearings spread over a year back and half a year ahead.
function busyOffice() {
    const clients = Array.from({ length: 60 }, (_, i) => client('c' + i, 'موكل رقم ' + (i + 1)));
    const cases = Array.from({ length: 120 }, (_, i) => kase('k' + i, String(100 + i), '2025', 'c' + (i % 60), { subject: 'دعوى خلع', court: 'محكمة أسرة مدينة نصر' }));
    const day = (n) => new Date(Date.UTC(2026, 11, 16 + n)).toISOString().slice(0, 10);
    const hearings = Array.from({ length: 360 }, (_, i) => hearing('h' + i, 'k' + (i % 120), day(i - 300), '09:30', { decision: 'تأجيل للاطلاع' }));
    // The oldest hearing, last on the hearings screen, says something no other line says.
    hearings[0].decision = 'إحالة لمكتب الخبراء بالجيزة';
    return { [CLIENTS]: clients, [CASES]: cases, [HEARINGS]: hearings };
}

// The real clock: a fixed one would also stand in for the frame callbacks, which must be the real frames here.
const open = (o) => openOffice(app, busyOffice(), { now: false, ...o });
const tab = (page, name) => page.locator(`#nav [data-tab="${name}"]`).click();

// Whether the content of an element (a line or card) is drawn now, not skipped as off the screen.
const drawn = (el) => el.firstElementChild.checkVisibility({ contentVisibilityAuto: true });

test('in-page find reaches the last hearing line, draws it and scrolls it into view', async () => {
    const { page, context, errors } = await open();
    await tab(page, 'hearings');
    const last = page.locator('#view .sj-hline').last();
    await last.getByText('إحالة لمكتب الخبراء بالجيزة').waitFor({ state: 'attached' });
    assert.equal(await last.evaluate(drawn), false, 'a line far down the list starts undrawn');

    assert.equal(await findShowsLast(page, 'إحالة لمكتب الخبراء بالجيزة', '#view .sj-hline'), true);
    assert.equal(await page.evaluate(() => String(getSelection())), 'إحالة لمكتب الخبراء بالجيزة');
    assert.deepEqual(errors, []);
    await context.close();
});

test('on paper every line and card is drawn', async () => {
    const { page, context } = await open();
    for (const [screen, selector, count] of [['hearings', '.sj-hline', 360], ['cases', '.sj-card', 120], ['clients', '.sj-card', 60], ['courts', '.sj-card', 71]]) {
        await tab(page, screen);
        await page.emulateMedia({ media: 'print' });
        const shown = await page.locator('#view ' + selector).evaluateAll((els) =>
            els.filter((el) => el.firstElementChild.checkVisibility({ contentVisibilityAuto: true })).length);
        assert.equal(shown, count, screen);
        await page.emulateMedia({ media: 'screen' });
    }
    await context.close();
});

for (const width of [400, 1180]) {
    test(`scrolling the hearings at a normal pace shows no undrawn line, ${width} px wide`, async () => {
        const { page, context } = await open({ viewport: { width, height: 820 } });
        await tab(page, 'hearings');
        await page.locator('#view .sj-hline').last().waitFor({ state: 'attached' });
        const blank = await undrawnWhileScrolling(page);
        assert.deepEqual(blank, []);
        await context.close();
    });
}

test('scrolling a long list down and back up never moves it by more than the scroll', async () => {
    const { page, context } = await open({ viewport: { width: 400, height: 820 } });
    for (const screen of ['hearings', 'cases', 'clients', 'courts']) {
        await tab(page, screen);
        await page.locator('#view .sj-run').last().waitFor({ state: 'attached' });
        assert.deepEqual(await jumpsWhileScrolling(page), [], screen);
    }
    await context.close();
});

test('opening and closing a card far down a long list keeps its place', async () => {
    const { page, context, errors } = await open({ viewport: { width: 1180, height: 760 } });
    await tab(page, 'cases');
    // Down to a card near the end, as a user scrolls: the runs passed on the
    // way were drawn at their own heights, which a new run does not know.
    const head = page.locator('#view [data-toggle-case]').nth(110);
    await head.evaluate(async (el) => {
        while (el.getBoundingClientRect().top > innerHeight / 2) {
            scrollBy(0, innerHeight / 2);
            await new Promise((r) => requestAnimationFrame(r));
        }
    });
    const place = () => Promise.all([page.evaluate(() => scrollY), head.evaluate((el) => el.getBoundingClientRect().top)]);
    const opened = (o) => page.waitForFunction((want) => document.activeElement?.getAttribute('aria-expanded') === want, o);
    const [y, top] = await place();
    assert.ok(y > 10000, `far down the list (${y})`);

    // Opening: the head stays, or rises only so far as to show the card.
    await head.click();
    await opened('true');
    const [y1, top1] = await place();
    assert.ok(top1 <= top + 1 && top1 > 120, `opened: the head went from ${top} to ${top1}`);

    // Closing: the head and the page stay exactly where they were.
    await head.click();
    await opened('false');
    const [y2, top2] = await place();
    assert.ok(Math.abs(top2 - top1) <= 1 && Math.abs(y2 - y1) <= 1, `closed: from ${y1}/${top1} to ${y2}/${top2}`);
    assert.deepEqual(errors, []);
    await context.close();
});
