// The first screen: its first frame shows the home screen whole, the
// modules' parts included, so nothing moves once it is up; and its lines
// below the window, which that frame does not lay out, are all there for
// the user: in-page find, paper and scrolling at a brisk pace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';
import { findShowsLast, undrawnWhileScrolling } from './scrolling.mjs';

const app = useApp();

// Today in the page's zone: these tests run on the real clock, whose frames
// must be the real frames.
const dayFromToday = (n) => {
    const [y, m, d] = new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Cairo' }).format(new Date()).split('-').map(Number);
    return new Date(Date.UTC(y, m - 1, d + n)).toISOString().slice(0, 10);
};

// A full day: 18 hearings today, 18 tomorrow, 8 later, and one of yesterday
// still waiting for its outcome (the hearing memo at the top of the screen).
function busyDay() {
    const clients = Array.from({ length: 30 }, (_, i) => client('c' + i, 'موكل رقم ' + (i + 1)));
    const cases = Array.from({ length: 60 }, (_, i) => kase('k' + i, String(100 + i), '2025', 'c' + (i % 30), { subject: 'دعوى خلع', court: 'محكمة أسرة مدينة نصر' }));
    const at = (i) => `${String(8 + (i % 10)).padStart(2, '0')}:${i % 2 ? '30' : '00'}`;
    const hearings = [
        ...Array.from({ length: 18 }, (_, i) => hearing('t' + i, 'k' + i, dayFromToday(0), at(i), { decision: 'تأجيل للاطلاع' })),
        ...Array.from({ length: 18 }, (_, i) => hearing('m' + i, 'k' + (20 + i), dayFromToday(1), at(i), { decision: 'تأجيل للاطلاع' })),
        ...Array.from({ length: 8 }, (_, i) => hearing('l' + i, 'k' + (40 + i), dayFromToday(2 + i), at(i), { decision: 'تأجيل للاطلاع' })),
        hearing('y0', 'k50', dayFromToday(-1), '09:00'),
    ];
    // The last line of the screen (the fifth of the later ones) says something no other line says.
    hearings[18 + 18 + 4].decision = 'إحالة لمكتب الخبراء بالجيزة';
    return { [CLIENTS]: clients, [CASES]: cases, [HEARINGS]: hearings };
}

const open = (o, more = {}) => openOffice(app, { ...busyDay(), ...more }, { now: false, ...o });

// Three hundred open tasks after the hearings, due from three days on, in this order.
const TASKS = 'sijilon.tasks.v1';
const manyTasks = () => Array.from({ length: 300 }, (_, i) => ({
    id: 'tk' + i, done: false, title: 'مهمة رقم ' + (i + 1), caseId: '', date: dayFromToday(3 + Math.floor(i / 10)), time: '', note: '',
}));
const taskTitles = (page) => page.locator('#tk-sec .tk-card .sj-hl-main > b').evaluateAll((els) => els.map((e) => e.firstChild.textContent));
// The largest difference in any colour channel between two screenshots of one
// size, decoded in a page of the browser: the raster's rounding moves an edge
// by one step now and then, while anything that moved or went differs by far more.
async function shotDifference(page, a, b) {
    return page.evaluate(async ([a, b]) => {
        const pixels = async (png) => {
            const img = new Image();
            img.src = 'data:image/png;base64,' + png;
            await img.decode();
            const c = new OffscreenCanvas(img.width, img.height);
            const g = c.getContext('2d');
            g.drawImage(img, 0, 0);
            return g.getImageData(0, 0, img.width, img.height).data;
        };
        const [x, y] = [await pixels(a), await pixels(b)];
        if (x.length !== y.length) return 255;
        let most = 0;
        for (let i = 0; i < x.length; i++) most = Math.max(most, Math.abs(x[i] - y[i]));
        return most;
    }, [a.toString('base64'), b.toString('base64')]);
}

// What the page leaves for its idle moments waits for ever.
const HOLD_IDLE = () => { window.requestIdleCallback = () => 0; };

// Whether the content of a line is drawn now, not skipped as off the screen.
const drawn = (el) => el.firstElementChild.checkVisibility({ contentVisibilityAuto: true });

test('the first frame shows the home screen whole, with every module part in place, in its typeface', async () => {
    const { page, context, errors } = await open({
        init: () => {
            // The page's first frame callback: what the first frame is about to show.
            requestAnimationFrame(() => {
                const view = document.getElementById('view');
                window.firstFrame = view ? [...view.children].map((e) => e.id || e.className.split(' ').pop()) : [];
                // Just after that frame: a typeface still on its way then was not in it.
                const after = new MessageChannel();
                after.port1.onmessage = () => { window.firstFaces = [...document.fonts].map((f) => f.status); };
                after.port2.postMessage(null);
            });
        },
    });
    await page.waitForFunction(() => window.firstFrame);
    const first = await page.evaluate(() => window.firstFrame);
    const now = await page.locator('#view > *').evaluateAll((els) => els.map((e) => e.id || e.className.split(' ').pop()));
    assert.ok(first.includes('sj-hero') && first.includes('v5-memo') && first.includes('tk-sec') && first.includes('v5-share'), first.join(' '));
    assert.deepEqual(first, now);
    // In the application's typeface already: text laid out in the fallback face would move when it arrives.
    assert.deepEqual(await page.waitForFunction(() => window.firstFaces).then((h) => h.jsonValue()), ['loaded', 'loaded']);
    assert.deepEqual(errors, []);
    await context.close();
});

test('every home line is in the document; those far below the window start undrawn; find reaches the last', async () => {
    const { page, context, errors } = await open();
    const lines = page.locator('#view .sj-section .sj-hline');
    await page.locator('#tk-sec').waitFor();
    assert.equal(await lines.count(), 18 + 18 + 5);
    assert.equal(await lines.first().evaluate(drawn), true, 'the first line is drawn');
    const last = lines.last();
    assert.equal(await last.evaluate(drawn), false, 'a line far down the screen starts undrawn');

    assert.equal(await findShowsLast(page, 'إحالة لمكتب الخبراء بالجيزة', '#view .sj-section .sj-hline'), true);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await lines.evaluateAll((els) => els.filter((el) => el.firstElementChild.checkVisibility({ contentVisibilityAuto: true })).length), 41);
    assert.deepEqual(errors, []);
    await context.close();
});

for (const width of [400, 1180]) {
    test(`scrolling the home screen at a brisk pace shows no undrawn line, ${width} px wide`, async () => {
        const { page, context } = await open({ viewport: { width, height: 820 } });
        await page.locator('#tk-sec').waitFor();
        const blank = await undrawnWhileScrolling(page);
        assert.deepEqual(blank, []);
        await context.close();
    });
}

test('a long task list: its lines far below the first screen come right after it, in their places; find reaches the last', async () => {
    // On the real clock, and on the tests' fixed one, whose idle moments say no time is left.
    for (const now of [false, undefined]) {
        const { page, context, errors } = await open({ now }, { [TASKS]: manyTasks() });
        await page.waitForFunction(() => document.querySelectorAll('#tk-sec .tk-card').length >= 300);
        assert.deepEqual(await taskTitles(page), manyTasks().map((t) => t.title));
        assert.equal(await findShowsLast(page, 'مهمة رقم 300', '#tk-sec .tk-card'), true);
        assert.deepEqual(errors, []);
        await context.close();
    }
});

test('a long task list: the page used before its idle moment has every line at once, and looks the same without them', async () => {
    // [what the user does first, how]
    const uses = [
        ['a key (find, a shortcut, Tab)', (page) => page.keyboard.press('Shift')],
        ['a click', (page) => page.mouse.click(5, 5)],
        ['a print', (page) => page.evaluate(() => window.dispatchEvent(new Event('beforeprint')))],
    ];
    // The print, which changes nothing else on the screen, also on a phone in
    // the dark theme, and in a very tall window (a portrait screen, or the
    // page zoomed out) with no hearings above the tasks, whose first frame
    // reaches far into the list.
    const desk = { viewport: { width: 1180, height: 820 } };
    const print = uses[2];
    const runs = [
        ...uses.map(([n, u]) => [n, u, desk, {}]),
        [...print, { viewport: { width: 390, height: 844 }, colorScheme: 'dark' }, {}],
        [...print, { viewport: { width: 1180, height: 8000 } }, { [HEARINGS]: [] }],
    ];
    // The account hint, which comes by itself after a moment, is taken as seen.
    const seen = { 'sijilon.avatarHint.v1': '1' };
    for (const [name, use, look, more] of runs) {
        const { page, context, errors } = await open({ init: HOLD_IDLE, ...look }, { [TASKS]: manyTasks(), ...seen, ...more });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const shown = await taskTitles(page);
        assert.ok(shown.length > 20 && shown.length < 300, `${name}: the first runs only (${shown.length})`);
        const pageHeight = await page.evaluate(() => document.documentElement.scrollHeight);
        const before = await page.screenshot();
        await use(page);
        assert.deepEqual(await taskTitles(page), manyTasks().map((t) => t.title), name);
        if (use === print[1]) {
            // The lines below hold their room until then: nothing on the screen, nor its height, changes.
            assert.equal(await page.evaluate(() => document.documentElement.scrollHeight), pageHeight);
            assert.ok(await shotDifference(page, before, await page.screenshot()) <= 2, `${JSON.stringify(look)}: the same screen`);
        }
        assert.deepEqual(errors, []);
        await context.close();
    }
});

test('a long task list: scrolled to before its idle moment, the lines in reach are there in the frame that shows them', async () => {
    const { page, context, errors } = await open({ init: HOLD_IDLE }, { [TASKS]: manyTasks() });
    const empty = await page.evaluate(async () => {
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        const found = [];
        for (const y of [8000, 20000, 35000, 12000]) {
            scrollTo(0, y);
            await frame();
            // Every run in reach is drawn in this frame, and has its lines.
            for (const run of document.querySelectorAll('#tk-sec > .sj-run')) {
                const r = run.getBoundingClientRect();
                if (r.bottom > 0 && r.top < innerHeight && (!run.firstElementChild || !run.classList.contains('is-near'))) found.push(y + ': ' + Math.round(r.top));
            }
        }
        return found;
    });
    assert.deepEqual(empty, []);
    assert.ok((await taskTitles(page)).length < 300, 'only the runs scrolled to');
    assert.deepEqual(errors, []);
    await context.close();
});

test('a long task list: a done task deleted by a bare click before the idle moment hands the focus to the next done line', async () => {
    const tasks = [...manyTasks().slice(0, 200), ...['dn0', 'dn1', 'dn2'].map((id, i) => ({
        id, done: true, title: 'منجزة ' + (i + 1), caseId: '', date: dayFromToday(-1 - i), time: '', note: '',
    }))];
    const { page, context, errors } = await open({ init: HOLD_IDLE }, { [TASKS]: tasks });
    page.once('dialog', (d) => d.accept());
    // A click with no pointer or key before it (voice control, an assistive tool).
    await page.evaluate(() => document.querySelector('[data-tk-del="dn0"]').click());
    await page.waitForFunction(() => !document.querySelector('[data-tk-del="dn0"]'));
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-tk-del')), 'dn1');
    assert.deepEqual(errors, []);
    await context.close();
});
