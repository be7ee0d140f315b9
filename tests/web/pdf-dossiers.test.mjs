// Client and case dossiers: the document tiles and pickers, the blocks of
// each dossier with and without fees, file names and footers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { CASES, CLIENTS, HEARINGS, client, hearing, kase, openOffice } from './records.mjs';
import { INSTALLMENTS, LEDGER, bodyTexts, expectDocument, recordDrawing, texts } from './pdf-files.mjs';

const app = useApp();

const office = {
    [CLIENTS]: [
        client('c1', 'أحمد محمود السيد', { phone: '01001234567', nationalId: '28001011234567', address: 'المعادي، القاهرة' }),
        client('c2', 'شركة النيل للمقاولات', { kind: 'شركة' }),
    ],
    [CASES]: [
        kase('k1', '1245/أ', '2026', 'c1', { subject: 'تعويض عن ضرر', court: 'محكمة شمال القاهرة الابتدائية', circuit: '12 مدني', opponent: 'شركة الدلتا', fees: '15000' }),
        kase('k2', '77', '2025', 'c1', { court: 'محكمة أسرة مدينة نصر', status: 'منتهية' }),
    ],
    [HEARINGS]: [
        hearing('h2', 'k1', '2027-01-10', '', { decision: 'حجز للحكم' }),
        hearing('h1', 'k1', '2026-11-02', '10:30', { decision: 'تأجيل للاطلاع' }),
        hearing('h3', 'k1', '2026-12-20'),
    ],
};

/** Shows the document tiles where the office tools panel puts them, and clicks one. */
async function tile(page, name) {
    await page.evaluate(() => {
        if (!document.querySelector('#view .pro-grid')) document.getElementById('view').insertAdjacentHTML('beforeend', String(SijilonPro.panel()));
    });
    await page.getByRole('button', { name }).click();
}

test('the four document tiles open the pickers and the templates; the cloud tile is only a note', async () => {
    const { page, context } = await openOffice(app, office);
    await tile(page, /ملف موكل PDF/);
    const tiles = await page.locator('#view .pro-grid > *').evaluateAll((els) => els.map((e) => [e.tagName, e.getAttribute('data-pro-open'), e.querySelector('b').textContent, e.querySelector('small').textContent]));
    assert.deepEqual(tiles, [
        ['BUTTON', 'client', 'ملف موكل PDF', 'بياناته وقضاياه وجلساته'],
        ['BUTTON', 'case', 'ملف قضية PDF', 'تفاصيل وجلسات القضية'],
        ['BUTTON', 'tpl', 'نماذج جاهزة', 'توكيلات وعقود ومذكرات'],
        ['DIV', null, 'نسخ يومي تلقائي', 'عند فتح التطبيق أو الرجوع له'],
    ]);
    const dialog = page.getByRole('dialog', { name: 'ملف موكل PDF' });
    assert.deepEqual(await dialog.getByLabel('اختار الموكل').locator('option').allTextContents(), ['أحمد محمود السيد', 'شركة النيل للمقاولات']);
    await page.getByRole('button', { name: 'إغلاق' }).click();
    await page.getByText('بياناته وقضاياه', { exact: false }).click();
    await page.getByRole('dialog', { name: 'ملف موكل PDF' }).waitFor();
    await page.getByRole('button', { name: 'إغلاق' }).click();
    await tile(page, /ملف قضية PDF/);
    assert.deepEqual(await page.getByLabel('اختار القضية').locator('option').allTextContents(),
        ['رقم 1245/أ لسنة 2026 — تعويض عن ضرر', 'رقم 77 لسنة 2025']);
    await page.getByRole('button', { name: 'إغلاق' }).click();
    await page.locator('#view .pro-grid div.pro-tile').click();
    assert.equal(await page.getByRole('dialog').isVisible(), false);
    await context.close();
});

test('empty collections: the pickers say what to add first', async () => {
    const { page, context } = await openOffice(app, {});
    for (const [name, title, text] of [[/ملف موكل PDF/, 'ملف موكل', 'أضف موكلًا أولًا من قسم الموكلون.'], [/ملف قضية PDF/, 'ملف قضية', 'سجل قضية أولًا من قسم القضايا.']]) {
        await tile(page, name);
        await page.getByRole('dialog', { name: title, exact: true }).getByText(text).waitFor();
        await page.getByRole('button', { name: 'إغلاق' }).click();
    }
    await context.close();
});

// [name, extra storage, fee texts expected after the cases (none: no fee section)]
const feeCases = [
    ['without ledger entries or instalments there is no fee section', {}, null],
    ['payments above charges leave nothing owed; entries by date; paid instalments left out', {
        [LEDGER]: [
            { id: 'l2', client: 'c1', kind: 'payment', cents: 120000, date: '2026-10-05', note: 'دفعة أولى' },
            { id: 'l1', client: 'c1', kind: 'charge', cents: 100000, date: '2026-09-01', note: '' },
            { id: 'lx', client: 'c2', kind: 'charge', cents: 999900, date: '2026-09-01', note: '' },
        ],
        [INSTALLMENTS]: [
            { id: 'i1', client: 'c1', cents: 50000, date: '2027-01-01', note: '', paid: true, paidAt: '2026-12-01' },
            { id: 'i2', client: 'c1', cents: 25050, date: '2027-02-01', note: '', paid: false },
        ],
    }, ['الأتعاب', 'المتفق عليه', '١٬٠٠٠٫٠٠ ج.م', 'المدفوع', '١٬٢٠٠٫٠٠ ج.م', 'المتبقي', '٠٫٠٠ ج.م',
        '• ١ سبتمبر ٢٠٢٦ — مستحق ١٬٠٠٠٫٠٠ ج.م', '• ٥ أكتوبر ٢٠٢٦ — دفعة ١٬٢٠٠٫٠٠ ج.م — دفعة أولى', '• قسط مستحق ١ فبراير ٢٠٢٧ — ٢٥٠٫٥٠ ج.م']],
    ['instalments alone still give the section, with zero totals', {
        [INSTALLMENTS]: [{ id: 'i3', client: 'c1', cents: 10000, date: '2027-03-01', note: 'مارس', paid: false }],
    }, ['الأتعاب', 'المتفق عليه', '٠٫٠٠ ج.م', 'المدفوع', '٠٫٠٠ ج.م', 'المتبقي', '٠٫٠٠ ج.م', '• قسط مستحق ١ مارس ٢٠٢٧ — ١٠٠٫٠٠ ج.م']],
];

test('client dossiers with and without fees', async (t) => {
    for (const [name, extra, fees] of feeCases) {
        await t.test(name, async () => {
            const { page, context, errors } = await openOffice(app, { ...office, ...extra }, { init: recordDrawing });
            await tile(page, /ملف موكل PDF/);
            await page.getByRole('button', { name: 'إنشاء PDF' }).click();
            const pages = await expectDocument(page, {
                name: 'ملف-موكل-أحمد-محمود-السيد.pdf', title: 'ملف الموكل: أحمد محمود السيد',
                footer: 'ملف موكل — مكتب سجيلون · ١٦ ديسمبر ٢٠٢٦', render: fees ? '' : 'dossier-client',
            });
            const all = bodyTexts(pages);
            assert.deepEqual(all.slice(0, 14), ['بيانات الموكل',
                'الاسم', 'أحمد محمود السيد', 'النوع', 'فرد', 'الهاتف', '01001234567', 'الرقم القومي', '28001011234567',
                'العنوان', 'المعادي، القاهرة', 'ملاحظات', '—', 'القضايا (٢)']);
            // The first case: its rows, then its hearings by date, a missing time or decision left out.
            const at = all.indexOf('رقم القضية');
            assert.deepEqual(all.slice(at, at + 24), ['رقم القضية', 'رقم 1245/أ لسنة 2026', 'الموضوع', 'تعويض عن ضرر',
                'المحكمة', 'محكمة شمال القاهرة الابتدائية — 12 مدني', 'الدرجة', 'ابتدائية', 'الحالة', 'جارية', 'الموكل', 'أحمد محمود السيد',
                'الخصم', 'شركة الدلتا', 'الأتعاب', '15000', 'ملاحظات', '—', 'الجلسات',
                '• ٢ نوفمبر ٢٠٢٦ — 10:30 — القرار: تأجيل للاطلاع', '• ٢٠ ديسمبر ٢٠٢٦', '• ١٠ يناير ٢٠٢٧ — القرار: حجز للحكم',
                'رقم القضية', 'رقم 77 لسنة 2025']);
            // A court without a circuit is printed alone.
            assert.ok(all.includes('محكمة أسرة مدينة نصر'));
            assert.deepEqual(all.slice(all.lastIndexOf('ملاحظات') + 2), fees || []);
            assert.deepEqual(errors, []);
            await context.close();
        });
    }
});

test('a client without cases or fees: the empty case list and no fee section', async () => {
    const { page, context } = await openOffice(app, office, { init: recordDrawing });
    await page.evaluate(() => SijilonPro.exportClient('c2'));
    const pages = await expectDocument(page, {
        name: 'ملف-موكل-شركة-النيل-للمقاولات.pdf', title: 'ملف الموكل: شركة النيل للمقاولات', footer: 'ملف موكل — مكتب سجيلون · ١٦ ديسمبر ٢٠٢٦',
    });
    assert.deepEqual(bodyTexts(pages).slice(-3), ['—', 'القضايا (٠)', 'لا توجد قضايا مسجلة لهذا الموكل.']);
    assert.equal(texts(pages[0]).at(-1), '١ / ١');
    await context.close();
});

test('the case dossier: title, a slash in the number made safe, the footer of the day it is printed', async () => {
    // Five minutes after midnight in Cairo the footer carries the new day.
    const { page, context } = await openOffice(app, office, { init: recordDrawing, now: '2026-12-17T00:05:00+02:00' });
    await tile(page, /ملف قضية PDF/);
    await page.getByRole('button', { name: 'إنشاء PDF' }).click();
    const pages = await expectDocument(page, {
        name: 'ملف-قضية-1245-أ-2026.pdf', title: 'ملف قضية رقم 1245/أ لسنة 2026',
        footer: 'ملف قضية — مكتب سجيلون · ١٧ ديسمبر ٢٠٢٦', render: 'dossier-case',
    });
    assert.deepEqual(bodyTexts(pages).slice(0, 3), ['بيانات القضية', 'رقم القضية', 'رقم 1245/أ لسنة 2026']);
    // An unknown id does nothing.
    await page.getByRole('dialog').getByText('إغلاق', { exact: true }).click();
    await page.evaluate(() => { SijilonPro.exportCase('nope'); SijilonPro.exportClient('nope'); });
    assert.equal(await page.getByRole('dialog').isVisible(), false);
    await context.close();
});
