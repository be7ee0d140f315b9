// The hearing memo: which hearings wait for their outcome, the card on the
// home and hearings screens, saving an outcome with or without the next
// hearing, putting a hearing aside for good, and what was typed surviving a
// redraw and a reload. Then the morning switch inside the alarm settings card.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectAttribute, expectCount, expectPoll, expectText, expectValue, readStorage, useApp } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice as openPage } from './records.mjs';

const app = useApp();
const openOffice = (a, storage, o = {}) => openPage(a, storage, { ...o, init: TOASTS });

const STATE = 'sijilon.v5.v1';
const SETTINGS = 'sijilon.features.v1';
const people = { [CLIENTS]: [client('c1', 'سعاد حسن')], [CASES]: [kase('k1', '15', '2026', 'c1'), kase('k2', '7', '2025', 'gone')] };

const card = (page) => page.locator('#view .v5-memo');
const rows = (page) => card(page).locator('.v5-row');
const rowIds = (page) => rows(page).evaluateAll((els) => els.map((e) => e.getAttribute('data-v5h')));
const row = (page, id) => card(page).locator(`.v5-row[data-v5h="${id}"]`);
const stored = (page) => readStorage(page, HEARINGS);

// Every toast shown since the last look, read from a record the page keeps:
// a toast lasts 2.6 s, less than a look may take on a loaded machine.
const TOASTS = () => {
    window.__toasts = [];
    new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) if (n.classList && n.classList.contains('fm-toast')) window.__toasts.push(n.textContent);
    }).observe(document, { childList: true, subtree: true });
};
const toasts = (page) => page.evaluate(() => window.__toasts.splice(0));
const expectToast = (page, text) => expectPoll(() => toasts(page), [text]);

// The clock stands at Wednesday 16 December 2026, 10:00; 30 days back is 16 November.
// [case, hearings, state, the rows shown, newest first]
const pending = [
    ['yesterday without a decision is listed; today and tomorrow are not',
        [hearing('y', 'k1', '2026-12-15'), hearing('t', 'k1', '2026-12-16'), hearing('n', 'k1', '2026-12-17')], {}, ['y']],
    ['30 days back is still listed, 31 days back is not',
        [hearing('d31', 'k1', '2026-11-15'), hearing('d30', 'k1', '2026-11-16', '09:00')], {}, ['d30']],
    ['a decision of spaces counts as empty; a written one, no date or a hearing put aside do not show',
        [hearing('sp', 'k1', '2026-12-10', '', { decision: '   ' }), hearing('dec', 'k1', '2026-12-11', '', { decision: 'تأجيل' }),
            hearing('nod', 'k1', ''), hearing('skip', 'k1', '2026-12-12')], { skip: ['skip'] }, ['sp']],
    ['five pending show the four newest; one day\'s hearings keep their stored order',
        [hearing('a', 'k1', '2026-12-01'), hearing('b', 'k1', '2026-12-14', '12:00'), hearing('c', 'k2', '2026-12-10'),
            hearing('d', 'k1', '2026-12-14', '09:00'), hearing('e', 'k1', '2026-12-12')], {}, ['b', 'd', 'e', 'c']],
    ['nothing pending: no card', [hearing('old', 'k1', '2026-10-01')], {}, []],
    ['an unreadable state counts as empty', [hearing('y', 'k1', '2026-12-15')], '{not json', ['y']],
];
for (const [name, list, state, want] of pending) {
    test(`memo: ${name}`, async () => {
        const { page, context, errors } = await openOffice(app, { ...people, [HEARINGS]: list, [STATE]: state });
        await page.locator('.sj-hero').waitFor();
        await expectPoll(() => rowIds(page), want);
        assert.deepEqual(errors, []);
        await context.close();
    });
}

test('the card heads the home and hearings screens and no other; each row names its case, its date and time, and its fields', async () => {
    const list = [hearing('h1', 'k1', '2026-12-15', '10:30'), hearing('h2', 'k2', '2026-12-14'), hearing('h3', 'lost', '2026-12-13', '', { notes: 'x' })];
    const { page, context, errors } = await openOffice(app, { ...people, [HEARINGS]: list });
    await expectAttribute(page.locator('#view > :first-child'), 'class', 'sj-bkcard v5-memo');
    await expectText(card(page).getByRole('heading'), 'مذكرة الجلسة');
    await expectText(card(page).locator('.sj-hint'), 'سجّل نتيجة الجلسة في سطر، ولو حددت الجلسة القادمة هتتضاف وتتنبّه ليها تلقائيًا.');
    await expectText(rows(page).locator('b'), ['قضية 15 لسنة 2026 — سعاد حسن', 'قضية 7 لسنة 2025', 'جلسة']);
    await expectText(rows(page).locator('> small'), ['2026-12-15 · 10:30', '2026-12-14', '2026-12-13']);
    const first = row(page, 'h1');
    assert.equal(await first.getByRole('textbox', { name: 'نتيجة الجلسة' }).getAttribute('placeholder'), 'نتيجة الجلسة، مثال: تأجيل للمرافعة');
    await expectAttribute(first.getByLabel('الجلسة القادمة'), 'dir', 'ltr');
    await expectAttribute(first.getByLabel('الساعة'), 'dir', 'ltr');
    await expectText(first.locator('button'), ['حفظ', 'مش دلوقتي']);
    await expectAttribute(first.getByRole('button', { name: 'حفظ' }), 'data-id', 'h1');
    await page.locator('#nav').getByRole('button', { name: 'الجلسات' }).click();
    await expectAttribute(page.locator('#view > :first-child'), 'class', 'sj-bkcard v5-memo');
    for (const tab of ['القضايا', 'الموكلون', 'المحاكم', 'بحث']) {
        await page.locator('#nav').getByRole('button', { name: tab, exact: true }).click();
        await expectCount(card(page), 0);
    }
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await expectCount(card(page), 0);
    await page.locator('#nav').getByRole('button', { name: 'الرئيسية' }).click();
    await expectCount(card(page), 1);
    assert.deepEqual(errors, []);
    await context.close();
});

test('the weekly backup banner stands above the memo card', async () => {
    const now = Date.parse('2026-12-16T10:00:00+02:00');
    const { page, context, errors } = await openOffice(app, { ...people, [HEARINGS]: [hearing('h1', 'k1', '2026-12-15')], [STATE]: { first: now - 30 * 86400000 } });
    await expectPoll(() => page.locator('#view > section').evaluateAll((els) => els.slice(0, 2).map((e) => e.className)), ['sj-bkcard v5-bk', 'sj-bkcard v5-memo']);
    assert.deepEqual(errors, []);
    await context.close();
});

// [case, outcome typed, next date, next time, toast, the hearings stored after (ids of new ones as "new")]
const saves = [
    ['an outcome only records the decision', '  تأجيل للمرافعة  ', '', '', 'اتسجلت نتيجة الجلسة',
        [hearing('h1', 'k1', '2026-12-15', '10:30', { decision: 'تأجيل للمرافعة' }), hearing('h2', 'k1', '2026-12-14')]],
    ['an outcome and the next date and time add that hearing once, for the same case', 'تأجيل للاطلاع', '2027-01-20', '11:00', 'اتسجلت النتيجة واتضافت الجلسة القادمة',
        [hearing('h1', 'k1', '2026-12-15', '10:30', { decision: 'تأجيل للاطلاع' }), hearing('h2', 'k1', '2026-12-14'), hearing('new', 'k1', '2027-01-20', '11:00')]],
    ['a next date without a time adds it untimed', 'حجز للحكم', '2027-01-20', '', 'اتسجلت النتيجة واتضافت الجلسة القادمة',
        [hearing('h1', 'k1', '2026-12-15', '10:30', { decision: 'حجز للحكم' }), hearing('h2', 'k1', '2026-12-14'), hearing('new', 'k1', '2027-01-20')]],
    ['a next time without a date is ignored', 'تأجيل', '', '11:00', 'اتسجلت نتيجة الجلسة',
        [hearing('h1', 'k1', '2026-12-15', '10:30', { decision: 'تأجيل' }), hearing('h2', 'k1', '2026-12-14')]],
];
for (const [name, outcome, nextDate, nextTime, message, after] of saves) {
    test(`memo save: ${name}; the row leaves${nextDate && nextTime ? ', also after a double click' : ' and the next one takes the focus'}`, async () => {
        const { page, context, errors } = await openOffice(app, { ...people, [HEARINGS]: [hearing('h1', 'k1', '2026-12-15', '10:30'), hearing('h2', 'k1', '2026-12-14')] });
        const r = row(page, 'h1');
        await r.getByRole('textbox', { name: 'نتيجة الجلسة' }).fill(outcome);
        if (nextDate) await r.getByLabel('الجلسة القادمة').fill(nextDate);
        if (nextTime) await r.getByLabel('الساعة').fill(nextTime);
        // A double click saves once: its second click lands on the row that moved up.
        if (nextDate && nextTime) await r.getByRole('button', { name: 'حفظ' }).dblclick();
        else await r.getByRole('button', { name: 'حفظ' }).click();
        await expectToast(page, message);
        await expectPoll(() => rowIds(page), ['h2']);
        const list = await stored(page);
        assert.deepEqual(list.map((h) => (h.id.startsWith('h') ? h : { ...h, id: 'new' })), after);
        for (const h of list) assert.deepEqual(Object.keys(h), ['id', 'caseId', 'date', 'time', 'decision', 'notes']);
        if (!(nextDate && nextTime)) assert.equal(await page.evaluate(() => document.activeElement.closest('.v5-row')?.getAttribute('data-v5h') + ' ' + document.activeElement.className), 'h2 v5-dec');
        assert.deepEqual(errors, []);
        await context.close();
    });
}

test('memo save: an empty or blank outcome is refused with a toast and nothing is written', async () => {
    const { page, context } = await openOffice(app, { ...people, [HEARINGS]: [hearing('h1', 'k1', '2026-12-15')] });
    const before = await page.evaluate((k) => localStorage.getItem(k), HEARINGS);
    for (const outcome of ['', '    ']) {
        await row(page, 'h1').getByRole('textbox', { name: 'نتيجة الجلسة' }).fill(outcome);
        await row(page, 'h1').getByLabel('الجلسة القادمة').fill('2027-01-20');
        await row(page, 'h1').getByRole('button', { name: 'حفظ' }).click();
        await expectToast(page, 'اكتب نتيجة الجلسة الأول');
        assert.equal(await page.evaluate((k) => localStorage.getItem(k), HEARINGS), before);
        await expectPoll(() => rowIds(page), ['h1']);
    }
    await context.close();
});

test('memo save: Enter in the outcome saves the row; a next hearing already entered for that day is not entered again', async () => {
    const list = [hearing('h1', 'k1', '2026-12-15'), hearing('h9', 'k1', '2027-01-20', '09:00')];
    const { page, context, errors } = await openOffice(app, { ...people, [HEARINGS]: list });
    await row(page, 'h1').getByLabel('الجلسة القادمة').fill('2027-01-20');
    await row(page, 'h1').getByRole('textbox', { name: 'نتيجة الجلسة' }).fill('تأجيل');
    await row(page, 'h1').getByRole('textbox', { name: 'نتيجة الجلسة' }).press('Enter');
    await expectToast(page, 'اتسجلت النتيجة، والجلسة القادمة متسجلة من قبل');
    assert.deepEqual(await stored(page), [hearing('h1', 'k1', '2026-12-15', '', { decision: 'تأجيل' }), list[1]]);
    await expectCount(card(page), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

test('memo save among namesakes (a shared identifier, or none): the outcome and the next hearing go to the row\'s own hearing and case', async () => {
    const none = (h) => { delete h.id; return h; };
    const list = [
        hearing('h1', 'k1', '2026-12-10', '', { decision: 'تأجيل للمرافعة' }), hearing('h1', 'k2', '2026-12-15'),
        none(hearing('', 'k1', '2026-12-11', '', { decision: 'تأجيل' })), none(hearing('', 'k2', '2026-12-14')),
    ];
    const { page, context, errors } = await openOffice(app, { ...people, [HEARINGS]: list });
    await expectCount(rows(page), 2);
    const first = rows(page).first();
    await first.getByRole('textbox', { name: 'نتيجة الجلسة' }).fill('حجز للحكم');
    await first.getByLabel('الجلسة القادمة').fill('2027-01-20');
    await first.getByLabel('الساعة').fill('09:00');
    await first.getByRole('button', { name: 'حفظ' }).click();
    await expectToast(page, 'اتسجلت النتيجة واتضافت الجلسة القادمة');
    await expectCount(rows(page), 1);
    await rows(page).first().getByRole('textbox', { name: 'نتيجة الجلسة' }).fill('تأجيل للاطلاع');
    await rows(page).first().getByRole('button', { name: 'حفظ' }).click();
    await expectCount(card(page), 0);
    const saved = await stored(page);
    assert.deepEqual(saved.slice(0, 4), [list[0], { ...list[1], decision: 'حجز للحكم' }, list[2], { ...list[3], decision: 'تأجيل للاطلاع' }]);
    assert.deepEqual({ ...saved[4], id: undefined }, { ...hearing('', 'k2', '2027-01-20', '09:00'), id: undefined });
    assert.deepEqual(errors, []);
    await context.close();
});

test('memo save keeps the page where it was on a long hearings screen', async () => {
    const many = Array.from({ length: 60 }, (_, i) => hearing('f' + i, 'k1', '2027-02-' + String(1 + (i % 28)).padStart(2, '0'), '09:00'));
    const { page, context, errors } = await openOffice(app, { ...people, [HEARINGS]: [hearing('h1', 'k1', '2026-12-15'), hearing('h2', 'k1', '2026-12-14'), ...many] }, { viewport: { width: 400, height: 700 } });
    await page.locator('#nav').getByRole('button', { name: 'الجلسات' }).click();
    await expectCount(rows(page), 2);
    await row(page, 'h1').getByRole('textbox', { name: 'نتيجة الجلسة' }).fill('تأجيل');
    await page.evaluate(() => window.scrollTo(0, 120));
    const top = () => page.evaluate(() => [window.scrollY, Math.round(document.querySelector('.v5-memo').getBoundingClientRect().top)]);
    const before = await top();
    await row(page, 'h1').getByRole('button', { name: 'حفظ' }).click();
    await expectPoll(() => rowIds(page), ['h2']);
    assert.deepEqual(await top(), before);
    assert.deepEqual(errors, []);
    await context.close();
});

test('putting rows aside removes them in place, the card with the last, for good; the state keeps its other members', async () => {
    const list = [hearing('h1', 'k1', '2026-12-15'), hearing('h2', 'k1', '2026-12-14')];
    const { page, context, errors } = await openOffice(app, { ...people, [HEARINGS]: list, [STATE]: { first: 1, skip: ['zz'] } });
    await page.evaluate(() => { window.__redraws = 0; const r = render; window.render = () => { window.__redraws++; r(); }; });
    await row(page, 'h1').getByRole('button', { name: 'مش دلوقتي' }).click();
    await expectPoll(() => rowIds(page), ['h2']);
    assert.equal(await page.evaluate(() => document.activeElement.closest('.v5-row')?.getAttribute('data-v5h')), 'h2');
    await row(page, 'h2').getByRole('button', { name: 'مش دلوقتي' }).click();
    await expectCount(card(page), 0);
    assert.equal(await page.evaluate(() => window.__redraws), 0);
    assert.deepEqual(await readStorage(page, STATE), { first: 1, skip: ['zz', 'h1', 'h2'] });
    assert.deepEqual(await stored(page), list);
    await page.reload();
    await page.locator('.sj-hero').waitFor();
    await page.locator('#nav').getByRole('button', { name: 'الجلسات' }).click();
    await page.getByRole('heading', { name: 'الجلسات', exact: true }).waitFor();
    await expectCount(card(page), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

// [screen, how the last row is put aside, what takes the focus, whether it shows the focus ring]
const afterCard = [
    ['home', 'keyboard', 'a[data-goto="clients"]', true],
    ['hearings', 'keyboard', 'button[data-add-hearing]', true],
    ['hearings', 'mouse', 'button[data-add-hearing]', false],
];
for (const [screen, how, next, ring] of afterCard) {
    test(`putting the last row aside with the ${how} on the ${screen} screen hands the focus to what follows the card${ring ? '' : ', with no focus ring'}`, async () => {
        const { page, context, errors } = await openOffice(app, { ...people, [HEARINGS]: [hearing('h1', 'k1', '2026-12-15')] });
        if (screen === 'hearings') await page.locator('#nav').getByRole('button', { name: 'الجلسات' }).click();
        const skip = row(page, 'h1').getByRole('button', { name: 'مش دلوقتي' });
        if (how === 'keyboard') {
            await skip.focus();
            await page.keyboard.press('Enter');
        } else {
            await skip.click();
        }
        await expectCount(card(page), 0);
        assert.deepEqual(await page.evaluate((sel) => {
            const el = document.activeElement;
            return [el.matches('#view ' + sel), el.matches(':focus-visible')];
        }, next), [true, ring]);
        assert.deepEqual(errors, []);
        await context.close();
    });
}

test('what was typed into other rows survives the redraw after a save and a reload', async () => {
    const list = [hearing('h1', 'k1', '2026-12-15'), hearing('h2', 'k1', '2026-12-14'), hearing('h3', 'k1', '2026-12-13')];
    const { page, context, errors } = await openOffice(app, { ...people, [HEARINGS]: list });
    await row(page, 'h2').getByRole('textbox', { name: 'نتيجة الجلسة' }).fill('حجز للحكم');
    await row(page, 'h2').getByLabel('الجلسة القادمة').fill('2027-02-01');
    await row(page, 'h3').getByLabel('الساعة').fill('12:00');
    await row(page, 'h1').getByRole('textbox', { name: 'نتيجة الجلسة' }).fill('تأجيل');
    await row(page, 'h1').getByRole('button', { name: 'حفظ' }).click();
    await expectPoll(() => rowIds(page), ['h2', 'h3']);
    const typed = async () => {
        await expectValue(row(page, 'h2').getByRole('textbox', { name: 'نتيجة الجلسة' }), 'حجز للحكم');
        await expectValue(row(page, 'h2').getByLabel('الجلسة القادمة'), '2027-02-01');
        await expectText(row(page, 'h2').locator('.sj-datewords'), 'الاثنين، ١ فبراير ٢٠٢٧');
        await expectValue(row(page, 'h3').getByLabel('الساعة'), '12:00');
    };
    await typed();
    await page.reload();
    await typed();
    await row(page, 'h2').getByRole('button', { name: 'حفظ' }).click();
    await expectPoll(() => rowIds(page), ['h3']);
    await page.reload();
    await expectValue(row(page, 'h3').getByLabel('الساعة'), '12:00');
    assert.deepEqual(errors, []);
    await context.close();
});

test('stored text in a memo row is shown as text, never as markup', async () => {
    const evil = '<img src=x onerror="window.__hit=1">';
    const office = { [CLIENTS]: [client('c1', evil)], [CASES]: [kase('k1', '<b>1</b>', '"2026', 'c1')], [HEARINGS]: [hearing(evil, 'k1', '2026-12-15', '<i>x')] };
    const { page, context, errors } = await openOffice(app, office);
    await expectText(rows(page).locator('b'), `قضية <b>1</b> لسنة "2026 — ${evil}`);
    await expectText(rows(page).locator('> small'), '2026-12-15 · <i>x');
    assert.equal(await card(page).locator('img, b b, i').count(), 0);
    await rows(page).getByRole('button', { name: 'مش دلوقتي' }).click();
    await expectPoll(async () => (await readStorage(page, STATE)).skip, [evil]);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    assert.deepEqual(errors, []);
    await context.close();
});

// The alarm settings card of the account screen's settings tab.
const settingsTab = async (page) => {
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.getByRole('tab', { name: 'إعدادات' }).click();
    await page.locator('#fm-notifcard').waitFor();
};

test('the morning switch joins the alarm settings card of the settings tab once, stores its choice in the shared settings and shows it after a reload', async () => {
    const { page, context, errors } = await openOffice(app, { [SETTINGS]: { welcomed: true, theme: 'light' } });
    await page.locator('.sj-hero').waitFor();
    assert.equal(await page.locator('#v5-morning').count(), 0);
    const sel = () => page.getByLabel('تذكير صباح يوم الجلسة (الساعة ٨ الصبح)');
    await settingsTab(page);
    await expectCount(page.locator('#fm-notifcard > #v5-morning.sj-field.v5-morning'), 1);
    await expectText(page.locator('#v5-morning-sel option'), ['شغّال', 'متوقف']);
    await expectValue(sel(), '1');
    await sel().selectOption('0');
    await expectToast(page, 'تذكير الصباح متوقف');
    assert.deepEqual(await readStorage(page, SETTINGS), { welcomed: true, theme: 'light', morning: false });
    await page.getByRole('tab', { name: 'الاحتياطي' }).click();
    await expectCount(page.locator('#v5-morning'), 0);
    await page.getByRole('tab', { name: 'إعدادات' }).click();
    await page.evaluate(() => view.insertAdjacentHTML('beforeend', '<p></p>'));
    await expectCount(page.locator('#v5-morning'), 1);
    await page.reload();
    await settingsTab(page);
    await expectValue(sel(), '0');
    await sel().selectOption('1');
    await expectToast(page, 'تذكير الصباح شغّال');
    assert.equal((await readStorage(page, SETTINGS)).morning, true);
    assert.deepEqual(errors, []);
    await context.close();
});
