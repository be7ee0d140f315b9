// Long lists skip the layout and paint of what is off the screen, yet stay
// whole for the user: in-page find reaches a line far down and scrolls to it,
// paper gets every line, and scrolling at a normal pace never shows a line
// before its content is drawn.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, expectCount, expectText, expectValue } from './harness.mjs';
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

test('the home screen holds every open task in runs: a far one is found, drawn and scrolled to, and paper gets them all', async () => {
    // Due dates years ahead, so that no reminder comes up; the last one says something no other task says.
    const day = (n) => new Date(Date.UTC(2030, 0, 1 + n)).toISOString().slice(0, 10);
    const tasks = Array.from({ length: 300 }, (_, i) => ({ id: 't' + i, done: false, title: 'تقديم مذكرة رقم ' + (i + 1), caseId: 'k' + (i % 120), date: day(i), time: '', note: '' }));
    tasks[299].title = 'تجديد توكيل الشركة العربية';
    const { page, context, errors } = await openOffice(app, { ...busyOffice(), 'sijilon.tasks.v1': tasks }, { now: false });
    const cards = page.locator('#tk-sec .tk-card');
    await expectCount(cards, 300);
    assert.equal(await cards.last().evaluate(drawn), false, 'a task far down starts undrawn');
    assert.equal(await findShowsLast(page, 'تجديد توكيل الشركة العربية', '#tk-sec .tk-card'), true);

    await page.emulateMedia({ media: 'print' });
    assert.equal(await cards.evaluateAll((els) => els.filter((el) => el.firstElementChild.checkVisibility({ contentVisibilityAuto: true })).length), 300);
    await page.emulateMedia({ media: 'screen' });
    assert.deepEqual(errors, []);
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

test('scrolling up from the end of a long list, past lines never drawn, moves what is in sight only by the scroll', async () => {
    const { page, context } = await open({ viewport: { width: 400, height: 820 } });
    for (const screen of ['hearings', 'cases', 'clients']) {
        await tab(page, screen);
        await page.locator('#view .sj-run').last().waitFor({ state: 'attached' });
        assert.deepEqual(await jumpsWhileScrolling(page, { fromEnd: true }), [], screen);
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

test('a jump of many windows at once finds every run in sight marked in the frame that paints it', async () => {
    // Client runs are shorter than the room a run holds before it is drawn,
    // so the runs drawn on arrival bring the ones below them up into sight.
    const clients = Array.from({ length: 2400 }, (_, i) => client('c' + i, 'موكل رقم ' + (i + 1)));
    const { page, context, errors } = await openOffice(app, { [CLIENTS]: clients }, { now: false, viewport: { width: 390, height: 844 } });
    await tab(page, 'clients');
    await page.locator('#view .sj-run').last().waitFor({ state: 'attached' });
    const unmarked = await page.evaluate(async () => {
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        const found = [];
        for (let i = 1; i <= 40; i++) {
            await frame();
            scrollTo(0, Math.round(document.documentElement.scrollHeight * ((i * 0.37) % 1)));
            // The scroll event of this frame has run: what it marked is drawn in this frame's paint.
            await frame();
            for (const run of document.querySelectorAll('#view .sj-run')) {
                const r = run.getBoundingClientRect();
                if (r.bottom > 0 && r.top < innerHeight && !run.classList.contains('is-near')) found.push(Math.round(scrollY));
            }
        }
        return found;
    });
    assert.deepEqual(unmarked, []);
    assert.deepEqual(errors, []);
    await context.close();
});

test('End takes the window to the end of a long list, though the runs drawn there come out taller than the room they held', async () => {
    // Decisions of three lines make every run of hearings far taller than
    // the room it holds before it is drawn.
    const office = busyOffice();
    const long = 'تأجيل لجلسة قادمة للاطلاع وتقديم المستندات وإعلان الخصوم وضم المفردات وسماع الشهود ورد الخبير على الاعتراضات المقدمة من الطرفين';
    for (const h of office[HEARINGS]) h.decision = long;
    const { page, context, errors } = await openOffice(app, office, { now: false, viewport: { width: 390, height: 844 } });
    for (const screen of ['hearings', 'cases', 'clients']) {
        await tab(page, screen);
        await page.locator('#view .sj-run').last().waitFor({ state: 'attached' });
        await page.evaluate(() => { scrollTo({ top: 0, behavior: 'instant' }); document.activeElement.blur(); });
        await page.keyboard.press('End');
        // Until the page has stood still for half a second.
        const short = await page.evaluate(async () => {
            const frame = () => new Promise((r) => requestAnimationFrame(r));
            let last = '';
            let still = 0;
            for (let t = performance.now(); still < 30 && performance.now() - t < 5000; await frame()) {
                const now = scrollY + '/' + document.documentElement.scrollHeight;
                still = now === last ? still + 1 : 0;
                last = now;
            }
            return document.documentElement.scrollHeight - scrollY - innerHeight;
        });
        assert.ok(short <= 1, `${screen}: ${short} px short of the end`);
        const lastLine = await page.locator('#view .sj-run').last().locator(':scope > *').last().boundingBox();
        assert.ok(lastLine && lastLine.y + lastLine.height <= 844 + 1, `${screen}: the last line is in sight`);
    }
    // Under a cover (here a second window's notice that the office is open
    // elsewhere) End is the cover's, and the page beneath stays where it is.
    const second = await context.newPage();
    await second.goto(page.url());
    await second.locator('#sj-away[open]').waitFor();
    await second.evaluate(() => {
        document.querySelector('#nav [data-tab="hearings"]').click();
        scrollTo({ top: 2000, behavior: 'instant' });
    });
    await second.waitForTimeout(300);
    const y = await second.evaluate(() => scrollY);
    await second.keyboard.press('End');
    await second.waitForTimeout(1200);
    assert.equal(await second.evaluate(() => scrollY), y, 'under the cover');
    assert.deepEqual(errors, []);
    await context.close();
});

// The dialogs of the modules that list every client or case: 250 of each.
function longLists() {
    const clients = Array.from({ length: 250 }, (_, i) => client('c' + i, 'موكل رقم ' + (i + 1)));
    const cases = Array.from({ length: 250 }, (_, i) => kase('k' + i, String(100 + i), '2025', 'c' + i));
    return { [CLIENTS]: clients, [CASES]: cases };
}

// Each dialog: its long list, the option it shows and how many it has in all.
const longSelects = [
    ['the fees ledger', '#ex-client', 'c120', 250],
    ['the fee reminder', '#v5-fee-client', 'c120', 250],
    ['the case documents', '#ex-case', 'k120', 250],
    ['the WhatsApp message', '#ft-wa-client', 'c120', 250],
    ['a new task', '#tk-case', '', 251],
    ['the client file', '#pro-sel', 'c0', 250],
    ['the ready templates', '#pro-tcl', '', 251],
    ['the ready templates', '#pro-tcs', '', 251],
];

test('the long lists of the dialogs open with the option they show, and hold every option right after', async () => {
    const { page, context, errors } = await openOffice(app, longLists());
    await page.evaluate(() => document.getElementById('view').insertAdjacentHTML('beforeend', String(SijilonPro.panel())));
    for (const [k, [dialog, select, value, count]] of longSelects.entries()) {
        const first = await page.evaluate(async ([k, select]) => {
            const click = (at) => /** @type {HTMLElement} */ (document.querySelector(at)).click();
            const openers = [
                () => SijilonExtras.openLedger('c120'),
                () => SijilonV5.feeReminder('c120'),
                () => SijilonExtras.openDocs('k120'),
                () => SijilonFeatures.wa('k120'),
                () => click('[data-tk-add]'),
                () => click('[data-pro-open=client]'),
                () => click('[data-pro-open=tpl]'),
                () => click('[data-pro-open=tpl]'),
            ];
            document.getElementById('dlg').close();
            await openers[k]();
            const sel = /** @type {HTMLSelectElement} */ (document.querySelector(select));
            return [sel.options.length <= 2, sel.value];
        }, [k, select]);
        assert.deepEqual(first, [true, value], dialog + ' ' + select);
        await expectCount(page.locator(select + ' option'), count);
        await expectValue(page.locator(select), value);
        if (select === '#pro-sel') await expectText(page.locator(select + ' option').nth(249), 'موكل رقم 250');
    }
    assert.deepEqual(errors, []);
    await context.close();
});

test('a list refilled before its options came keeps what it was refilled with', async () => {
    const { page, context } = await openOffice(app, longLists());
    await page.evaluate(() => {
        document.getElementById('view').insertAdjacentHTML('beforeend', String(SijilonPro.panel()));
        /** @type {HTMLElement} */ (document.querySelector('[data-pro-open=tpl]')).click();
        // A client picked at once: the case list becomes that client's own.
        const people = /** @type {HTMLSelectElement} */ (document.getElementById('pro-tcl'));
        people.dispatchEvent(new FocusEvent('focus'));
        people.value = 'c7';
        people.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
    await expectText(page.locator('#pro-tcs option'), ['— بدون —', 'رقم 107 لسنة 2025']);
    await expectCount(page.locator('#pro-tcl option'), 251);
    await context.close();
});
