// Debts and the monthly report: who still owes, in what order, and what is
// left out; a month's figures, its boundaries, drawing and the PDF export.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectPoll, expectText, expectValue, useApp } from './harness.mjs';
import { CASES, CLIENTS, HEARINGS, client, hearing, kase, openOffice } from './records.mjs';
import { LEDGER, bodyTexts, expectDocument, recordDrawing } from './pdf-files.mjs';

const app = useApp();

const entry = (id, clientId, kind, pounds, date, note = '') => ({ id, client: clientId, kind, cents: Math.round(pounds * 100), date, note });
const dialog = (page) => page.getByRole('dialog');
const errorLine = (page) => page.locator('#ex-error');
/** Waits until the elements read, as the user sees them (white space runs as one space), as expected. */
const expectSeen = (locator, want) => expectPoll(() => locator.evaluateAll((els) => els.map((e) => e.innerText.replace(/\s+/g, ' ').trim())), want, String(locator));

async function openTile(page, title) {
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.locator('#ex-tools').getByRole('button', { name: new RegExp(title) }).click();
}

const hostile = '<img src=x onerror="window.__xss=1">';

test('debts: owing clients only, largest first with equal balances in stored order; settled, credit and orphan entries left out', async () => {
    const { page, context, errors } = await openOffice(app, {
        [CLIENTS]: [
            client('c1', 'سعاد حسن'), client('c2', 'شركة النور'), client('c3', 'مسدد بالكامل'),
            client('c4', 'له رصيد'), client('c5', hostile + 'منى'), client('c6', 'بدون حركات'),
        ],
        [LEDGER]: [
            entry('a', 'c1', 'charge', 80), entry('b', 'c1', 'payment', 30), entry('c', 'c2', 'charge', 400),
            entry('d', 'c3', 'charge', 300), entry('e', 'c3', 'payment', 300),
            entry('f', 'c4', 'charge', 100), entry('g', 'c4', 'payment', 250),
            entry('h', 'c5', 'charge', 400.25), entry('i', 'c5', 'payment', 0.25),
            entry('j', 'gone', 'charge', 9999),
        ],
    });
    await openTile(page, 'مديونيات المكتب');
    await dialog(page).getByRole('heading', { name: 'مديونيات المكتب' }).waitFor();
    await expectSeen(dialog(page).locator('.ex-totals > div'), ['إجمالي المتبقي على الموكلين ٨٥٠٫٠٠ ج.م', 'موكل عليه متبقي 3']);
    await expectSeen(dialog(page).locator('.ex-row'), [
        'شركة النور ٤٠٠٫٠٠ ج.م فتح الدفتر', hostile + 'منى ٤٠٠٫٠٠ ج.م فتح الدفتر', 'سعاد حسن ٥٠٫٠٠ ج.م فتح الدفتر',
    ]);
    assert.equal(await dialog(page).locator('img').count(), 0);

    // Each row opens that client's ledger.
    await dialog(page).locator('.ex-row').nth(1).getByRole('button', { name: 'فتح الدفتر' }).click();
    await dialog(page).getByRole('heading', { name: 'الأتعاب والمدفوعات' }).waitFor();
    await expectValue(page.locator('#ex-client'), 'c5');
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(errors, []);
    await context.close();
});

test('debts: nobody owes, with or without ledger entries, shows only the all-clear', async (t) => {
    for (const [name, ledger] of [['no entries', []], ['everything settled or in credit', [entry('a', 'c1', 'charge', 300), entry('b', 'c1', 'payment', 300), entry('c', 'c2', 'payment', 5)]]]) {
        await t.test(name, async () => {
            const { page, context } = await openOffice(app, { [CLIENTS]: [client('c1', 'سعاد'), client('c2', 'منى')], [LEDGER]: ledger });
            await openTile(page, 'مديونيات المكتب');
            await expectText(page.locator('#dlg-body'), 'مفيش متبقي على أي موكل. كل المستحقات محصلة.');
            assert.equal(await errorLine(page).count(), 1);
            await context.close();
        });
    }
});

// A month on each side of December, each with movements and hearings on its
// first and last days.
const office = {
    [CLIENTS]: [client('c1', 'سعاد حسن'), client('c2', 'شركة النور')],
    [CASES]: [kase('k1', '15', '2026', 'c1'), kase('k2', '7', '2025', 'c2', { status: 'منتهية' }), kase('k3', '9', '2026', 'c2', { status: 'محجوزة للحكم' })],
    [HEARINGS]: [
        hearing('h1', 'k1', '2026-11-30', '', { decision: 'حجز' }),
        hearing('h2', 'k1', '2026-12-31', '', { decision: hostile }),
        hearing('h3', 'gone', '2026-12-01'),
        hearing('h4', 'k3', '2027-01-01'),
        hearing('h5', 'k3', '2026-12-16', '10:00', { decision: 'تأجيل للاطلاع' }),
    ],
    [LEDGER]: [
        entry('e1', 'c1', 'charge', 100, '2026-11-30', 'نوفمبر'),
        entry('e2', 'c1', 'charge', 1200.5, '2026-12-01', 'أتعاب استئناف'),
        entry('e3', 'c2', 'payment', 50, '2026-12-31'),
        entry('e4', 'zz', 'payment', 25, '2026-12-20', 'قديمة'),
        entry('e5', 'c1', 'payment', 999, '2027-01-01', 'يناير'),
    ],
};

test('the monthly report: this month at once, its boundaries, a month picked, a month without movements, a month field left empty', async () => {
    const { page, context, errors } = await openOffice(app, office);
    await openTile(page, 'تقرير شهري');
    await dialog(page).getByRole('heading', { name: 'التقرير الشهري' }).waitFor();
    await expectValue(dialog(page).getByLabel('الشهر'), '2026-12');
    const totals = dialog(page).locator('#ex-report .ex-totals > div');
    const rows = dialog(page).locator('#ex-report .ex-row');
    // [month, totals, hearing rows]
    const months = [
        ['2026-12', ['جلسات الشهر 3', 'مستحق خلال الشهر ١٬٢٠٠٫٥٠ ج.م', 'مقبوض خلال الشهر ٧٥٫٠٠ ج.م'],
            ['2026-12-31 · 15 ' + hostile, '2026-12-01 · بدون قرار', '2026-12-16 · 9 تأجيل للاطلاع']],
        ['2026-11', ['جلسات الشهر 1', 'مستحق خلال الشهر ١٠٠٫٠٠ ج.م', 'مقبوض خلال الشهر ٠٫٠٠ ج.م'], ['2026-11-30 · 15 حجز']],
        ['2027-01', ['جلسات الشهر 1', 'مستحق خلال الشهر ٠٫٠٠ ج.م', 'مقبوض خلال الشهر ٩٩٩٫٠٠ ج.م'], ['2027-01-01 · 9 بدون قرار']],
        ['2026-10', ['جلسات الشهر 0', 'مستحق خلال الشهر ٠٫٠٠ ج.م', 'مقبوض خلال الشهر ٠٫٠٠ ج.م'], []],
    ];
    for (const [i, [month, want, lines]] of months.entries()) {
        if (i) {
            await dialog(page).getByLabel('الشهر').fill(month);
            await dialog(page).getByRole('button', { name: 'عرض التقرير' }).click();
        }
        await expectSeen(totals, want);
        await expectSeen(rows, lines);
        await expectText(dialog(page).locator('.ex-line'), 'إجمالي القضايا المسجلة حاليًا: 3 · الجارية: 2');
        await expectText(dialog(page).locator('#ex-report .sj-hint'), 'عدد القضايا لقطة حالية، ليس عدد القضايا المضافة في هذا الشهر لأن السجلات القديمة لا تحمل تاريخ إضافة.');
    }
    // The screen lists no ledger movements.
    assert.equal(await dialog(page).getByText('نوفمبر').count(), 0);

    // An emptied field: the message, and the last figures stay.
    await dialog(page).getByLabel('الشهر').fill('');
    for (const action of ['عرض التقرير', 'تصدير التقرير PDF']) {
        await dialog(page).getByRole('button', { name: action }).click();
        await expectText(errorLine(page), 'اختار شهرًا.');
        await expectSeen(totals, months[3][1]);
        await page.evaluate(() => { document.getElementById('ex-error').textContent = ''; });
    }
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(errors, []);
    await context.close();
});

test('the report PDF: the month now in the field, the four figures, the note, the month\'s movements; a month without movements', async () => {
    const { page, context, errors } = await openOffice(app, office, { init: recordDrawing });
    await openTile(page, 'تقرير شهري');
    // Another month typed but not drawn: the export takes it.
    await dialog(page).getByLabel('الشهر').fill('2026-12');
    await dialog(page).getByRole('button', { name: 'تصدير التقرير PDF' }).click();
    let pages = await expectDocument(page, { name: 'تقرير-2026-12.pdf', title: 'تقرير شهر \u20662026-12\u2069', footer: 'مكتب سجيلون', render: 'report-month' });
    assert.deepEqual(bodyTexts(pages), [
        'جلسات الشهر', '3', 'مستحق خلال الشهر', '١٬٢٠٠٫٥٠ ج.م', 'مقبوض خلال الشهر', '٧٥٫٠٠ ج.م', 'القضايا المسجلة حاليًا', '3',
        'أعداد القضايا لقطة حالية، وليست أعداد القضايا الجديدة خلال الشهر.',
        'الحركات المالية',
        '2026-12-01 · سعاد حسن · مستحق · ١٬٢٠٠٫٥٠ ج.م · أتعاب استئناف',
        // The separator stays before an empty note.
        '2026-12-31 · شركة النور · دفعة · ٥٠٫٠٠ ج.م ·',
        '2026-12-20 · موكل غير مسجل · دفعة · ٢٥٫٠٠ ج.م · قديمة',
    ]);
    const sizes = pages[0].filter((d) => d.op === 'text' && /^2026-12/.test(d.s)).map((d) => d.font.match(/(\d+)px/)[1]);
    assert.deepEqual(sizes, ['25', '25', '25']);

    await page.locator('[data-pro-close]').click();
    await openTile(page, 'تقرير شهري');
    await dialog(page).getByLabel('الشهر').fill('2026-10');
    await dialog(page).getByRole('button', { name: 'تصدير التقرير PDF' }).click();
    pages = await expectDocument(page, { name: 'تقرير-2026-10.pdf', title: 'تقرير شهر \u20662026-10\u2069', footer: 'مكتب سجيلون' });
    assert.deepEqual(bodyTexts(pages), [
        'جلسات الشهر', '0', 'مستحق خلال الشهر', '٠٫٠٠ ج.م', 'مقبوض خلال الشهر', '٠٫٠٠ ج.م', 'القضايا المسجلة حاليًا', '3',
        'أعداد القضايا لقطة حالية، وليست أعداد القضايا الجديدة خلال الشهر.', 'الحركات المالية',
    ]);
    assert.deepEqual(errors, []);
    await context.close();
});

test('a report PDF that cannot be made brings the report back with the message', async () => {
    const { page, context, errors } = await openOffice(app, office);
    await openTile(page, 'تقرير شهري');
    await dialog(page).getByLabel('الشهر').fill('2026-11');
    // The engine failing while drawing: a state the interface cannot reach.
    await page.evaluate(() => { SijilonPro.makePdf = () => Promise.reject(new Error('canvas lost')); });
    await dialog(page).getByRole('button', { name: 'تصدير التقرير PDF' }).click();
    await expectText(errorLine(page), 'تعذر إنشاء ملف PDF للتقرير.');
    await expectValue(dialog(page).getByLabel('الشهر'), '2026-11');
    await expectSeen(dialog(page).locator('#ex-report .ex-totals > div').first(), ['جلسات الشهر 1']);
    assert.deepEqual(errors, []);
    await context.close();
});

test('a dialog opened after a long one was scrolled down starts at its top', async () => {
    const many = Array.from({ length: 40 }, (_, i) => client('c' + i, 'موكل ' + i));
    const { page, context } = await openOffice(app, { [CLIENTS]: many, [LEDGER]: many.map((c, i) => entry('e' + i, c.id, 'charge', 10 + i)) });
    await openTile(page, 'مديونيات المكتب');
    await dialog(page).locator('.ex-row').last().scrollIntoViewIfNeeded();
    await expectPoll(() => page.evaluate(() => document.getElementById('dlg').scrollTop > 0), true);
    await page.getByRole('button', { name: 'إغلاق' }).click();
    await page.locator('#ex-tools').getByRole('button', { name: /مديونيات المكتب/ }).click();
    await dialog(page).getByRole('heading', { name: 'مديونيات المكتب' }).waitFor();
    await expectPoll(() => page.evaluate(() => document.getElementById('dlg').scrollTop), 0);
    await context.close();
});
