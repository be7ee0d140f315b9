// The smart search: the forgiving normalisation of written Arabic and of
// digits, the result groups in their order with their row limits, opening
// each kind of result, outside data kept as text, and documents that cannot
// be read.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectPoll, expectText, expectCount, expectValue, useApp } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();
const LEDGER = 'sijilon.ledger.v1';
const entry = (id, clientId, kind, cents, date, note = '') => ({ id, client: clientId, kind, cents, date, note });

const office = {
    [CLIENTS]: [
        client('c1', 'أحمد سامي', { phone: '01099998877' }),
        client('c2', 'مُصطفى إسلام', { notes: 'ٱلموكل القديم', kind: 'فرد' }),
        client('c3', 'ACME Trading', { kind: 'شركة' }),
        client('c4', 'هدى محـــمود'),
    ],
    [CASES]: [
        kase('k1', '123', '2025', 'c1', { subject: 'تعويض مدرسة', court: 'محكمة الجيزة' }),
        kase('k2', '77', '2026', 'c1', { subject: 'نفقة' }),
        kase('k3', '٤٥٦', '2026', 'c2', { opponent: 'شركة الهدى' }),
        kase('k4', '9', '2026', 'gone'),
    ],
    [HEARINGS]: [
        hearing('h1', 'k1', '2026-12-20', '09:30', { decision: 'تأجيل للاطلاع' }),
        hearing('h2', 'deleted-case', '2026-11-02', '', { decision: 'حجز للحكم' }),
    ],
    [LEDGER]: [
        entry('e1', 'c1', 'charge', 150000, '2026-11-30', 'أتعاب الدعوى'),
        entry('e2', 'c2', 'payment', 150050, '2026-10-01'),
        entry('e3', 'nobody', 'payment', 2500, '2026-12-01', 'دفعة قديمة'),
    ],
};

// 45 more clients named سامي: more than a group shows before "عرض الباقي".
const crowded = { ...office, [CLIENTS]: [...office[CLIENTS], ...Array.from({ length: 45 }, (_, i) => client('m' + i, 'سامي رقم ' + (i + 1)))] };

/** The result area as the user reads it: each section's heading and the titles of its rows. */
const shown = (page) => page.locator('#results').evaluate((area) => {
    const empty = area.querySelector('.sj-empty');
    if (empty) return empty.textContent;
    return Array.from(area.querySelectorAll('section.sj-section')).map((s) => [
        s.querySelector('h2').firstChild.textContent.trim(),
        Array.from(s.querySelectorAll('.sj-hline .sj-hl-main > b')).map((b) => b.textContent),
    ]);
});

async function openSearch(page) {
    await page.locator('#nav [data-tab="search"]').click();
    await page.getByRole('searchbox', { name: 'بحث شامل' }).waitFor();
}

const box = (page) => page.getByRole('searchbox', { name: 'بحث شامل' });

/** Puts documents into the store the way the documents dialog keeps them. */
const seedDocs = (page, docs) => page.evaluate(async (docs) => {
    const db = await openDocsDb();
    await new Promise((resolve, reject) => {
        const tx = db.transaction('files', 'readwrite');
        for (const d of docs) tx.objectStore('files').put({ ...d, blob: new Blob(['x'], { type: 'application/pdf' }) });
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
    });
    db.close();
}, docs);

test('the screen: its heading, box, note and an empty result area until something is typed', async () => {
    const { page, errors } = await openOffice(app, office);
    await openSearch(page);
    await expectText(page.locator('#view .sj-bar h2'), 'بحث شامل');
    assert.equal(await box(page).getAttribute('placeholder'), 'موكل، رقم قضية، محكمة، ملاحظة، مبلغ أو اسم مستند…');
    assert.equal(await box(page).getAttribute('autocomplete'), 'off');
    await expectText(page.locator('#view .sj-hint').first(), 'البحث يشمل الموكلين والقضايا والجلسات والملاحظات والأتعاب وأسماء المستندات مرة واحدة.');
    assert.equal(await page.locator('#results').innerHTML(), '');
    assert.deepEqual(errors, []);
});

test('normalisation: hamza forms, ta marbuta, alef maqsura, marks, tatweel, case of Latin letters and both kinds of digits', async () => {
    const { page, errors } = await openOffice(app, office);
    await seedDocs(page, [{ id: 'd1', caseId: 'k1', name: 'صحيفة الدعوى.pdf' }, { id: 'd2', caseId: 'lost', name: 'عقد قديم.pdf' }]);
    await openSearch(page);
    const cases = [
        // [query, the result area as shown]
        ['احمد', [['موكلون', ['أحمد سامي']], ['قضايا', ['رقم 123 لسنة 2025', 'رقم 77 لسنة 2026']],
            ['جلسات وملاحظات', ['قضية رقم 123 لسنة 2025']], ['أتعاب ومدفوعات', ['أحمد سامي · ١٬٥٠٠٫٠٠ ج.م']], ['مستندات', ['صحيفة الدعوى.pdf']]]],
        ['مدرسه', [['قضايا', ['رقم 123 لسنة 2025']], ['جلسات وملاحظات', ['قضية رقم 123 لسنة 2025']], ['مستندات', ['صحيفة الدعوى.pdf']]]],
        ['١٢٣', [['قضايا', ['رقم 123 لسنة 2025']], ['جلسات وملاحظات', ['قضية رقم 123 لسنة 2025']], ['مستندات', ['صحيفة الدعوى.pdf']]]],
        ['456', [['قضايا', ['رقم ٤٥٦ لسنة 2026']]]],
        ['مُصْطَفَى', [['موكلون', ['مُصطفى إسلام']], ['قضايا', ['رقم ٤٥٦ لسنة 2026']], ['أتعاب ومدفوعات', ['مُصطفى إسلام · ١٬٥٠٠٫٥٠ ج.م']]]],
        ['مصطفي اسلام', [['موكلون', ['مُصطفى إسلام']], ['قضايا', ['رقم ٤٥٦ لسنة 2026']], ['أتعاب ومدفوعات', ['مُصطفى إسلام · ١٬٥٠٠٫٥٠ ج.م']]]],
        ['الموكل', [['موكلون', ['مُصطفى إسلام']]]],
        ['acme', [['موكلون', ['ACME Trading']]]],
        ['TRADING شركه', [['موكلون', ['ACME Trading']]]],
        ['محمود', [['موكلون', ['هدى محـــمود']]]],
        // Words may come from any field, in any order.
        ['2026 احمد', [['قضايا', ['رقم 77 لسنة 2026']], ['أتعاب ومدفوعات', ['أحمد سامي · ١٬٥٠٠٫٠٠ ج.م']]]],
        // A hearing is not searched by its case's year.
        ['احمد 2025', [['قضايا', ['رقم 123 لسنة 2025']]]],
        // Amounts both ways they are typed, never with a thousands comma.
        ['1500', [['أتعاب ومدفوعات', ['أحمد سامي · ١٬٥٠٠٫٠٠ ج.م', 'مُصطفى إسلام · ١٬٥٠٠٫٥٠ ج.م']]]],
        ['1500.00', [['أتعاب ومدفوعات', ['أحمد سامي · ١٬٥٠٠٫٠٠ ج.م']]]],
        ['1500.0', [['أتعاب ومدفوعات', ['أحمد سامي · ١٬٥٠٠٫٠٠ ج.م']]]],
        ['1500.5', [['أتعاب ومدفوعات', ['مُصطفى إسلام · ١٬٥٠٠٫٥٠ ج.م']]]],
        ['1,500', 'لا نتائج مطابقة.'],
        // A ledger entry by its month, whatever the day; hearings are not searched by date.
        ['2026-11', [['أتعاب ومدفوعات', ['أحمد سامي · ١٬٥٠٠٫٠٠ ج.م']]]],
        // Records whose client or case is gone are still found.
        ['حجز للحكم', [['جلسات وملاحظات', ['قضية غير مسجلة']]]],
        ['غير مسجل', [['قضايا', ['رقم 9 لسنة 2026']], ['جلسات وملاحظات', ['قضية غير مسجلة']],
            ['أتعاب ومدفوعات', ['موكل غير مسجل · ٢٥٫٠٠ ج.م']], ['مستندات', ['عقد قديم.pdf']]]],
        ['لا شيء هنا', 'لا نتائج مطابقة.'],
    ];
    for (const [query, expected] of cases) {
        await box(page).fill(query);
        await expectPoll(() => shown(page), expected, query);
    }
    // Only spaces: the area empties.
    await box(page).fill('   ');
    await expectPoll(() => page.locator('#results').innerHTML(), '', 'spaces');
    assert.deepEqual(errors, []);
});

test('second lines of each kind, a ledger row of a missing client and a document of a deleted case', async () => {
    const { page, errors } = await openOffice(app, office);
    await seedDocs(page, [{ id: 'd1', caseId: 'k1', name: 'صحيفة الدعوى.pdf' }, { id: 'd2', caseId: 'lost', name: 'عقد قديم.pdf' }]);
    await openSearch(page);
    const sub = (query) => page.locator('#results .sj-hline .sj-sub, #results .sj-hline .sj-hl-who').allTextContents();
    const cases = [
        ['احمد سامي', ['فرد · \u206601099998877\u2069', 'تعويض مدرسة · أحمد سامي · محكمة الجيزة', 'نفقة · أحمد سامي',
            'تعويض مدرسة', 'أحمد سامي — محكمة الجيزة', 'مستحق · 2026-11-30 · أتعاب الدعوى', 'قضية 123 · أحمد سامي']],
        ['دفعه قديمه', ['دفعة · 2026-12-01 · دفعة قديمة']],
        ['عقد قديم', ['قضية  · موكل غير مسجل']],
    ];
    for (const [query, expected] of cases) {
        await box(page).fill(query);
        await expectPoll(() => sub(query), expected, query);
    }
    assert.deepEqual(errors, []);
});

test('groups keep the order of kinds and of storage; a large group shows its first 30 rows and the rest on request', async () => {
    const { page, errors } = await openOffice(app, crowded);
    await openSearch(page);
    await box(page).fill('سامي');
    const group = page.locator('#results section', { has: page.getByRole('heading', { name: /^موكلون/ }) });
    await expectText(group.locator('h2'), 'موكلون ٤٦');
    await expectCount(group.locator('.sj-hline'), 30);
    assert.equal(await group.locator('.sj-hline b').first().textContent(), 'أحمد سامي');
    assert.equal(await group.locator('.sj-hline b').nth(29).textContent(), 'سامي رقم 29');
    // Scrolled to, as a user would: the rows drawn on the way keep the
    // height they stood at, so the button stays where it was.
    const more = group.getByRole('button', { name: 'عرض الباقي (١٦)' });
    const placeOf = () => more.evaluate((b) => b.getBoundingClientRect().top + scrollY);
    const before = await placeOf();
    await more.scrollIntoViewIfNeeded();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
    assert.equal(await placeOf(), before);
    await more.click();
    await expectCount(group.locator('.sj-hline'), 46);
    assert.equal(await group.locator('.sj-hline b').last().textContent(), 'سامي رقم 45');
    await expectCount(group.getByRole('button', { name: /عرض الباقي/ }), 0);
    // A new query starts with the limit again.
    await box(page).fill('سامي رقم');
    await expectCount(group.locator('.sj-hline'), 30);
    assert.deepEqual(errors, []);
});

test('a status read out by screen readers says how many results were found, or that none match, and nothing for an empty box', async () => {
    const { page, errors } = await openOffice(app, office);
    await openSearch(page);
    const status = page.getByRole('status');
    await expectText(status, '');
    // One status for the screen, kept while the results are drawn anew.
    await status.evaluate((el) => { window.__status = el; });
    for (const [query, said] of [['احمد', '٥ نتيجة'], ['تأجيل', '١ نتيجة'], ['لا شيء هنا', 'لا نتائج مطابقة.'], ['', '']]) {
        await box(page).fill(query);
        await expectText(status, said);
    }
    assert.equal(await status.evaluate((el) => el === window.__status), true);
    assert.deepEqual(errors, []);
});

test('"عرض الباقي" from the keyboard hands the focus to the first of the rows it shows', async () => {
    const { page, errors } = await openOffice(app, crowded);
    await openSearch(page);
    await box(page).fill('سامي');
    await page.getByRole('button', { name: 'عرض الباقي (١٦)' }).focus();
    await page.keyboard.press('Enter');
    await expectPoll(() => page.evaluate(() => document.activeElement.querySelector('b')?.textContent), 'سامي رقم 30');
    assert.deepEqual(errors, []);
});

test('each kind of result opens its record; a saved edit redraws the results with the query kept', async () => {
    const { page, errors } = await openOffice(app, office);
    await seedDocs(page, [{ id: 'd1', caseId: 'k1', name: 'صحيفة الدعوى.pdf' }]);
    await openSearch(page);
    const dialog = page.getByRole('dialog');
    const row = (title) => page.locator('#results .sj-hline', { has: page.locator('b', { hasText: title }) }).first();
    await box(page).fill('احمد');
    await row('رقم 77 لسنة 2026').click();
    await expectValue(dialog.locator('#f-number'), '77');
    await dialog.getByRole('button', { name: 'إغلاق' }).click();
    await row('قضية رقم 123 لسنة 2025').click();
    await expectValue(dialog.locator('#f-date'), '2026-12-20');
    await dialog.getByRole('button', { name: 'إغلاق' }).click();
    await row('أحمد سامي · ').click();
    await dialog.getByRole('heading', { name: 'الأتعاب والمدفوعات' }).waitFor();
    await expectValue(dialog.locator('#ex-client'), 'c1');
    await dialog.getByRole('button', { name: 'إغلاق' }).click();
    await row('صحيفة الدعوى.pdf').click();
    await dialog.getByRole('heading', { name: 'أرشيف مستندات القضية' }).waitFor();
    await expectValue(dialog.locator('#ex-case'), 'k1');
    await dialog.getByRole('button', { name: 'إغلاق' }).click();
    await row('أحمد سامي').first().click();
    await expectValue(dialog.locator('#f-name'), 'أحمد سامي');
    await dialog.locator('#f-name').fill('أحمد سامي الجديد');
    await dialog.getByRole('button', { name: 'حفظ' }).click();
    await expectValue(box(page), 'احمد');
    await expectText(page.locator('#results section').first().locator('.sj-hline b'), 'أحمد سامي الجديد');
    assert.deepEqual(errors, []);
});

test('outside data stays text: a name carrying markup is shown as written and runs nothing', async () => {
    const evil = '<img src=x onerror="window.__ran=1">\'"&amp;';
    const { page, errors } = await openOffice(app, {
        [CLIENTS]: [client('x1', evil, { phone: '<b>1</b>' })],
        [CASES]: [kase('xk', '<i>1</i>', '2026', 'x1', { subject: '<script>window.__ran=2</script>' })],
        [LEDGER]: [entry('xe', 'x1', 'charge', 100, '2026-12-01', '<u>note</u>')],
    });
    await seedDocs(page, [{ id: 'xd', caseId: 'xk', name: '<img src=y onerror="window.__ran=3">.pdf' }]);
    await openSearch(page);
    await box(page).fill('img');
    await expectPoll(() => shown(page), [['موكلون', [evil]], ['قضايا', ['رقم <i>1</i> لسنة 2026']],
        ['أتعاب ومدفوعات', [evil + ' · ١٫٠٠ ج.م']], ['مستندات', ['<img src=y onerror="window.__ran=3">.pdf']]], 'markup as text');
    assert.equal(await page.locator('#results img, #results script, #results i, #results u').count(), 0);
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    assert.deepEqual(errors, []);
});

test('without IndexedDB the other four kinds still show', async () => {
    const { page, errors } = await openOffice(app, office, {
        init: () => { Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('denied', 'SecurityError'); } }); },
    });
    await openSearch(page);
    await box(page).fill('احمد');
    await expectPoll(() => shown(page).then((s) => s.map(([h]) => h)), ['موكلون', 'قضايا', 'جلسات وملاحظات', 'أتعاب ومدفوعات'], 'groups');
    assert.deepEqual(errors, []);
});
