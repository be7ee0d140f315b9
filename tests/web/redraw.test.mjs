// A redraw keeps the elements of list items whose markup did not change, and
// a new record is saved by adding to the stored text: what the user and the
// modules get must be exactly what a drawing from scratch and a whole write
// would give.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, readStorage } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();

function office() {
    const clients = Array.from({ length: 30 }, (_, i) => client('c' + i, 'موكل رقم ' + (i + 1)));
    const cases = Array.from({ length: 90 }, (_, i) => kase('k' + i, String(100 + i), '2025', 'c' + (i % 30),
        { subject: 'دعوى خلع', court: 'محكمة أسرة مدينة نصر', status: i % 4 ? 'جارية' : 'محجوزة للحكم' }));
    const day = (n) => new Date(Date.UTC(2026, 11, 16 + n)).toISOString().slice(0, 10);
    const hearings = Array.from({ length: 200 }, (_, i) => hearing('h' + i, 'k' + (i % 90), day(i - 140), '09:30', { decision: 'تأجيل للاطلاع' }));
    return { [CLIENTS]: clients, [CASES]: cases, [HEARINGS]: hearings };
}

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
// The view as drawn, without what depends on where the window is (runs near it, remembered heights).
const drawnView = async (page) => {
    await frames(page);
    return page.evaluate(() => {
        const copy = /** @type {Element} */ (document.getElementById('view').cloneNode(true));
        copy.querySelectorAll('.sj-run').forEach((r) => { r.classList.remove('is-near'); r.removeAttribute('style'); });
        return copy.outerHTML;
    });
};
// The same screen drawn with nothing kept from before, as after a reload:
// no elements, no markup and no parse of the collections.
const drawnAfresh = async (page) => {
    await page.evaluate(() => {
        drawnLists.clear();
        keptMarkup.clear();
        memo.clear();
        render();
    });
    return drawnView(page);
};
const tab = (page, name) => page.locator(`#nav [data-tab="${name}"]`).click();
const head = (page, id) => page.locator(`#view [data-toggle-case="${id}"]`);
// A hearing on 30 December added from the hearings screen's bar, with the form's other fields as given.
async function addHearing(page, fields = {}) {
    await tab(page, 'hearings');
    await page.locator('#view .sj-bar [data-add-hearing]').click();
    await page.locator('#f-date').fill('2026-12-30');
    if (fields.caseId) await page.locator('#f-case').selectOption(fields.caseId);
    if (fields.decision) await page.locator('#f-decision').fill(fields.decision);
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.locator('#view .sj-hline').nth(200).waitFor();
}

const steps = [
    ['opening a case card far down the list', async (page) => {
        await tab(page, 'cases');
        await head(page, 'k5').click();
        await page.getByRole('button', { name: 'تعديل القضية' }).waitFor();
    }],
    ['closing it again, and opening another', async (page) => {
        await tab(page, 'cases');
        await head(page, 'k5').click();
        await page.getByRole('button', { name: 'تعديل القضية' }).waitFor();
        await head(page, 'k5').click();
        await page.getByRole('button', { name: 'تعديل القضية' }).waitFor({ state: 'detached' });
        await head(page, 'k80').click();
        await page.getByRole('button', { name: 'تعديل القضية' }).waitFor();
    }],
    ['a filter chip and back', async (page) => {
        await tab(page, 'cases');
        await page.getByRole('button', { name: 'محجوزة للحكم', exact: true }).click();
        await page.getByRole('button', { name: 'الكل', exact: true }).click();
        await page.locator('#view .sj-card').nth(60).waitFor();
    }],
    ['saving a new hearing from the hearings screen', (page) => addHearing(page, { caseId: 'k7' })],
    ['leaving the hearings and coming back', async (page) => {
        await tab(page, 'hearings');
        await tab(page, 'home');
        await tab(page, 'clients');
        await tab(page, 'hearings');
        await page.locator('#view .sj-hline').nth(199).waitFor();
    }],
    ['renaming a client and changing a case, then going back to the hearings', async (page) => {
        await tab(page, 'hearings');
        await tab(page, 'cases');
        await head(page, 'k5').click();
        await page.getByRole('button', { name: 'تعديل القضية' }).click();
        await page.getByLabel('الموضوع').fill('دعوى نفقة');
        await page.getByRole('button', { name: 'حفظ' }).click();
        await tab(page, 'clients');
        await page.locator('#view [data-toggle-client="c6"]').click();
        await page.getByRole('button', { name: 'تعديل', exact: true }).click();
        await page.getByLabel('الاسم').fill('موكل باسم جديد');
        await page.getByRole('button', { name: 'حفظ' }).click();
        await tab(page, 'hearings');
        await page.locator('#view [data-edit-hearing="h5"]').getByText('دعوى نفقة').waitFor();
        await page.locator('#view [data-edit-hearing="h6"]').getByText('موكل باسم جديد').waitFor();
    }],
];

for (const [name, act] of steps) {
    test(`the screen after ${name} is the one a drawing from scratch gives`, async () => {
        const { page, context, errors } = await openOffice(app, office());
        await act(page);
        const kept = await drawnView(page);
        assert.equal(kept, await drawnAfresh(page));
        assert.deepEqual(errors, []);
        await context.close();
    });
}

// Changes that reach the cards of the cases and clients screens without the
// screen knowing: a write of another window or module, or midnight passing.
const renameClient = (id, name) => (page) => page.evaluate(([key, i, n]) => {
    const list = JSON.parse(localStorage.getItem(key));
    list.find((c) => c.id === i).name = n;
    localStorage.setItem(key, JSON.stringify(list));
}, [CLIENTS, id, name]);
const addInStorage = (key, record) => (page) => page.evaluate(([k, r]) => {
    const list = JSON.parse(localStorage.getItem(k));
    list.push(r);
    localStorage.setItem(k, JSON.stringify(list));
}, [key, record]);
const underneath = [
    ['a client renamed in storage', renameClient('c20', 'أ موكل باسم جديد'), 'cases', 'data-toggle-case', 'k50', 'أ موكل باسم جديد'],
    ['a hearing added in storage', addInStorage(HEARINGS, hearing('hx', 'k3', '2026-12-17')), 'cases', 'data-toggle-case', 'k3', 'الجلسة القادمة'],
    ['the day changing', (page) => page.clock.setFixedTime(new Date('2026-12-17T10:00:00+02:00')), 'cases', 'data-toggle-case', 'k50', 'لا جلسة قادمة'],
    ['a client renamed in storage', renameClient('c20', 'أ موكل باسم جديد'), 'clients', 'data-toggle-client', 'c20', 'أ موكل باسم جديد'],
    ['a case added in storage', addInStorage(CASES, kase('kx', '900', '2026', 'c4')), 'clients', 'data-toggle-client', 'c4', '٤ قضايا'],
];

for (const [name, change, screen, attr, id, text] of underneath) {
    test(`the ${screen} screen's cards show ${name}`, async () => {
        const { page, context, errors } = await openOffice(app, office());
        await tab(page, screen);
        await page.locator(`#view [${attr}]`).nth(29).waitFor();
        await change(page);
        await tab(page, 'home');
        await tab(page, screen);
        await page.locator(`#view [${attr}="${id}"]`).getByText(text).waitFor();
        const kept = await drawnView(page);
        assert.equal(kept, await drawnAfresh(page));
        assert.deepEqual(errors, []);
        await context.close();
    });
}

test('a line that something changed after it was drawn is drawn again from its record', async () => {
    const { page, context } = await openOffice(app, office());
    await tab(page, 'hearings');
    await page.locator('#view .sj-hline').nth(199).waitFor();
    // What another script might do to lines: a child added, a text changed, an attribute set.
    await page.evaluate(() => {
        const lines = document.querySelectorAll('#view .sj-hline');
        lines[3].appendChild(document.createElement('i')).className = 'x-mark';
        lines[60].querySelector('.sj-date').firstChild.data = 'غيره';
        lines[150].setAttribute('data-x', '1');
    });
    await tab(page, 'home');
    await tab(page, 'hearings');
    const kept = await drawnView(page);
    assert.ok(!kept.includes('x-mark') && !kept.includes('غيره') && !kept.includes('data-x'), 'the changes are gone');
    assert.equal(kept, await drawnAfresh(page));
    await context.close();
});

// A stored list written by another tool: indented, with escaped letters.
const pretty = (list) => JSON.stringify(list, null, 1).replace(/ت/g, '\\u062a');

test('a new hearing is added to the stored text as it stands, and reads back whole', async () => {
    const data = office();
    const { page, context } = await openOffice(app, { ...data, [HEARINGS]: pretty(data[HEARINGS]) });
    const before = await page.evaluate((k) => localStorage.getItem(k), HEARINGS);
    await addHearing(page, { decision: 'تأجيل' });
    const text = await page.evaluate((k) => localStorage.getItem(k), HEARINGS);
    assert.ok(text.startsWith(before.slice(0, before.lastIndexOf(']'))), 'the stored text is kept as it was');
    const saved = JSON.parse(text);
    assert.deepEqual(saved.slice(0, 200), data[HEARINGS]);
    assert.equal(saved.length, 201);
    assert.deepEqual({ ...saved[200], id: '' }, { id: '', caseId: 'k0', date: '2026-12-30', time: '', decision: 'تأجيل', notes: '' });
    await context.close();
});

test('a stored text that would outgrow the limit only by its spacing is written out plainly', async () => {
    const data = office();
    // Notes that bring the plain JSON near the limit; the indented text is over it.
    const hearings = data[HEARINGS].map((h) => ({ ...h, notes: 'م'.repeat(1890) }));
    const plain = JSON.stringify(hearings).length;
    assert.ok(plain < 399000 && pretty(hearings).length > 400000, `plain ${plain}, indented ${pretty(hearings).length}`);
    const { page, context } = await openOffice(app, { ...data, [HEARINGS]: pretty(hearings) });
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); d.dismiss(); });
    await addHearing(page);
    const saved = await readStorage(page, HEARINGS);
    assert.deepEqual(alerts, []);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), HEARINGS), JSON.stringify(saved));
    assert.deepEqual(saved.slice(0, 200), hearings);
    await context.close();
});

test('the lists made ready while the page idles serve the first visit, changes made meanwhile included', async () => {
    const { page, context, errors } = await openOffice(app, office());
    await page.waitForFunction(() => drawnLists.has('hearings/1') && drawnLists.has('cases/0') && drawnLists.has('clients/0'));
    const ready = await page.evaluate(() => {
        // @ts-ignore a line made ready, to find again, in the run made for it
        window.readyLine = drawnLists.get('hearings/1').nodes[50];
        // @ts-ignore
        window.readyRun = window.readyLine.parentNode;
        return { lines: drawnLists.get('hearings/0').nodes.length + drawnLists.get('hearings/1').nodes.length, shown: document.querySelectorAll('#view .sj-hline[data-edit-hearing]').length };
    });
    assert.equal(ready.lines, 200);
    // Meanwhile a client is renamed in storage.
    await renameClient('c6', 'موكل باسم جديد')(page);
    await tab(page, 'hearings');
    await page.locator('#view [data-edit-hearing="h6"]').getByText('موكل باسم جديد').waitFor();
    // @ts-ignore
    assert.deepEqual(await page.evaluate(() => [window.readyLine.isConnected, window.readyLine.parentNode === window.readyRun]), [true, true],
        'a line made ready is the one shown, in the run made ready');
    const kept = await drawnView(page);
    assert.equal(kept, await drawnAfresh(page));
    assert.deepEqual(errors, []);
    await context.close();
});
