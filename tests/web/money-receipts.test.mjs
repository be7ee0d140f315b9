// Client totals at the foot of the ledger dialog, the receipt of a payment
// and the statement of a client's account: figures, numbering, order, file
// names and what each PDF draws.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectPoll, useApp } from './harness.mjs';
import { CLIENTS, client, openOffice } from './records.mjs';
import { LEDGER, PROFILE, bodyTexts, expectDocument, recordDrawing } from './pdf-files.mjs';

const app = useApp();

const entry = (id, clientId, kind, pounds, date, note = '') => ({ id, client: clientId, kind, cents: Math.round(pounds * 100), date, note });
const dialog = (page) => page.getByRole('dialog');
const seen = (locator) => locator.evaluateAll((els) => els.map((e) => e.innerText.replace(/\s+/g, ' ').trim()));

const hostile = '<img src=x onerror="window.__xss=1">';
const longName = 'شركة النيل للمقاولات والتوريدات العمومية والاستثمار العقاري';

const office = {
    [CLIENTS]: [
        client('c1', 'سعاد حسن'), client('c2', 'أ/ب: ج  د'), client('c3', hostile), client('c4', 'بدون حركات'), client('c5', longName),
    ],
    [LEDGER]: [
        // The charge dated after the payments is entered first.
        entry('k1', 'c1', 'charge', 1000, '2026-12-20', 'أتعاب الاستئناف'),
        entry('p1', 'c1', 'payment', 500, '2026-10-01', 'مقدم'),
        entry('p2', 'c2', 'payment', 1000, '2026-11-05'),
        entry('k2', 'c2', 'charge', 1000, '2026-09-01'),
        entry('p3', 'c1', 'payment', 1000, '2026-11-02', hostile),
        entry('k3', 'c3', 'charge', 300, ''),
        entry('o1', 'gone', 'payment', 70, '2026-11-03'),
        entry('p4', 'c5', 'payment', 20, '2026-12-01'),
    ],
};

async function openLedgerFor(page, id) {
    await page.evaluate((cid) => SijilonExtras.openLedger(cid), id);
    await dialog(page).getByRole('heading', { name: 'الأتعاب والمدفوعات' }).waitFor();
}

// The two long labels wrap inside their column.
const FEES_LABEL = ['إجمالي الأتعاب', 'المتفق عليها'];
const PAID_LABEL = ['إجمالي المدفوع حتى', 'تاريخه'];

test('the summary: one row per client with entries in stored order, its closing figure by the balance, and the total row even when negative', async () => {
    const { page, context, errors } = await openOffice(app, office);
    await page.locator('#nav [data-tab="clients"]').click();
    await page.getByRole('button', { name: /^بدون حركات/ }).click();
    await page.getByRole('button', { name: 'دفتر الأتعاب', exact: true }).click();
    const rows = dialog(page).locator('.fm-fees .fm-frow');
    // Rows out of sight are not laid out: the user scrolls down to the summary.
    await dialog(page).locator('.fm-fees').scrollIntoViewIfNeeded();
    await expectPoll(() => seen(rows), [
        'سعاد حسن متفق ١٬٠٠٠٫٠٠ ج.م · مدفوع ١٬٥٠٠٫٠٠ ج.م رصيد دائن ٥٠٠٫٠٠ ج.م',
        'أ/ب: ج د متفق ١٬٠٠٠٫٠٠ ج.م · مدفوع ١٬٠٠٠٫٠٠ ج.م مسدد',
        hostile + ' متفق ٣٠٠٫٠٠ ج.م · مدفوع ٠٫٠٠ ج.م متبقي ٣٠٠٫٠٠ ج.م',
        longName + ' متفق ٠٫٠٠ ج.م · مدفوع ٢٠٫٠٠ ج.م رصيد دائن ٢٠٫٠٠ ج.م',
        // The whole office: 2,300 charged, 2,520 paid, shown as minus 220.
        'الإجمالي متفق ٢٬٣٠٠٫٠٠ ج.م · مدفوع ٢٬٥٢٠٫٠٠ ج.م متبقي ' + await page.evaluate(() => formatMoney(-22000)),
    ]);
    assert.match(await rows.last().locator('b').last().innerText(), /-٢٢٠٫٠٠ ج\.م/);
    assert.deepEqual(await rows.locator(':scope > b:last-child').evaluateAll((bs) => bs.map((b) => b.className)), ['ok', 'ok', 'due', 'ok', '']);
    assert.equal(await dialog(page).locator('.fm-fees').getByRole('heading').innerText(), 'ملخص كل الموكلين');
    // The summary closes the dialog, before the error line.
    assert.deepEqual(await page.locator('#dlg-body > *').evaluateAll((els) => els.slice(-3).map((e) => e.className)),
        ['fm-fees', 'sj-btn gold wide fm-stmt', 'sj-err']);
    assert.equal(await dialog(page).locator('img').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

test('a summary of hundreds of clients: a block takes the room of the later rows until the dialog is painted, then every row and the total stand in its place, from the newest opening only', async () => {
    const many = Array.from({ length: 300 }, (_, i) => client('m' + i, 'موكل ' + i));
    const { page, context, errors } = await openOffice(app, {
        [CLIENTS]: many, [LEDGER]: many.map((c, i) => entry('e' + i, c.id, 'charge', i + 1, '2026-11-01')),
    });
    const result = await page.evaluate(async () => {
        const box = () => document.querySelector('#dlg .fm-fees');
        const scroller = () => [...document.querySelectorAll('#dlg, #dlg *')].reduce((a, e) => Math.max(a, e.scrollHeight), 0);
        const shape = () => ({
            rows: box().querySelectorAll(':scope > .fm-frow').length,
            height: box().getBoundingClientRect().height,
            scroll: scroller(),
        });
        // The first frame's shape, taken before anything the dialog left for later.
        const painted = new Promise((done) => requestAnimationFrame(() => setTimeout(() => done(shape()), 0)));
        SijilonExtras.openLedger('m0');
        // A payment entered meanwhile and the dialog drawn again: only the
        // newer summary's rows may be written into it.
        const ledger = JSON.parse(localStorage.getItem('sijilon.ledger.v1'));
        ledger.push({ id: 'late', client: 'm299', kind: 'payment', cents: 30000, date: '2026-11-02', note: '' });
        localStorage.setItem('sijilon.ledger.v1', JSON.stringify(ledger));
        SijilonExtras.openLedger('m0');
        const first = await painted;
        await new Promise((done) => setTimeout(done, 300));
        return { first, after: shape(), texts: [...box().children].slice(1).map((r) => r.textContent) };
    });
    // The first rows fill three window heights (820 px) at least.
    assert.equal(result.first.rows, 40);
    // Nothing moves when the rows come: the same heights of the summary and of the dialog's scroll.
    assert.deepEqual({ ...result.after, rows: 0 }, { ...result.first, rows: 0 });
    assert.equal(result.after.rows, 301);
    assert.equal(result.texts.length, 301);
    assert.equal(result.texts[0], 'موكل 0متفق ١٫٠٠ ج.م · مدفوع ٠٫٠٠ ج.ممتبقي ١٫٠٠ ج.م');
    assert.equal(result.texts[299], 'موكل 299متفق ٣٠٠٫٠٠ ج.م · مدفوع ٣٠٠٫٠٠ ج.ممسدد');
    // 1 + 2 + … + 300 = 45,150 charged, 300 paid.
    assert.equal(result.texts[300], 'الإجماليمتفق ٤٥٬١٥٠٫٠٠ ج.م · مدفوع ٣٠٠٫٠٠ ج.ممتبقي ٤٤٬٨٥٠٫٠٠ ج.م');
    assert.ok(result.texts.slice(0, 300).every((t, i) => t.startsWith(`موكل ${i}متفق`)));
    assert.deepEqual(errors, []);
    await context.close();
});

test('a ledger without entries adds no summary', async () => {
    const { page, context } = await openOffice(app, { [CLIENTS]: office[CLIENTS], [LEDGER]: [entry('o', 'gone', 'charge', 5, '2026-01-01')] });
    await openLedgerFor(page, 'c1');
    assert.equal(await dialog(page).locator('.fm-fees, [data-fm="stmt"]').count(), 0);
    await context.close();
});

const receiptHead = (number, date, name, amount, note) => ['إيصال استلام دفعة',
    'رقم الإيصال', 'إيصال رقم ' + number, 'التاريخ', date, 'استلمت من', name, 'المبلغ المستلم', amount, 'البيان', note];

test('receipts: numbered among all payments of the ledger, renumbered after a deletion; the client\'s account, the signature and the file name', async () => {
    const { page, context, errors } = await openOffice(app, { ...office, [PROFILE]: { lawyer: 'أ. محمود', office: 'مكتب النجار للمحاماة', name: '' } }, { init: recordDrawing });
    await openLedgerFor(page, 'c1');
    const receiptOf = (note) => dialog(page).locator('.ex-row').filter({ hasText: note }).getByRole('button', { name: 'إيصال PDF' });

    // The third payment of the ledger, after one of another client.
    await receiptOf(hostile).click();
    let pages = await expectDocument(page, {
        name: 'إيصال-سعاد-حسن-2026-11-02.pdf', title: 'إيصال استلام دفعة',
        footer: 'إيصال أتعاب — مكتب سجيلون · الاثنين، ٢ نوفمبر ٢٠٢٦', render: 'receipt',
    });
    assert.deepEqual(bodyTexts(pages), [
        ...receiptHead('٣', 'الاثنين، ٢ نوفمبر ٢٠٢٦', 'سعاد حسن', '١٬٠٠٠٫٠٠ ج.م', hostile),
        ...FEES_LABEL, '١٬٠٠٠٫٠٠ ج.م', ...PAID_LABEL, '١٬٥٠٠٫٠٠ ج.م', 'رصيد دائن', '٥٠٠٫٠٠ ج.م',
        'توقيع المستلم: ' + '.'.repeat(40),
        'مكتب النجار للمحاماة',
    ]);
    const signer = pages[0].filter((d) => d.op === 'text').at(-3);
    assert.equal(signer.font.startsWith('800 28px'), true);

    // The first payment goes: the same payment is now number ٢.
    await page.locator('[data-pro-close]').click();
    await openLedgerFor(page, 'c1');
    page.once('dialog', (d) => d.accept());
    await dialog(page).locator('.ex-row').filter({ hasText: 'مقدم' }).getByRole('button', { name: 'حذف' }).click();
    await dialog(page).locator('.ex-row').filter({ hasText: 'مقدم' }).waitFor({ state: 'detached' });
    await receiptOf(hostile).click();
    pages = await expectDocument(page, { name: 'إيصال-سعاد-حسن-2026-11-02.pdf', title: 'إيصال استلام دفعة', footer: 'إيصال أتعاب — مكتب سجيلون · الاثنين، ٢ نوفمبر ٢٠٢٦' });
    assert.deepEqual(bodyTexts(pages).slice(0, 3), ['إيصال استلام دفعة', 'رقم الإيصال', 'إيصال رقم ٢']);
    assert.deepEqual(bodyTexts(pages).slice(11, 19), [...FEES_LABEL, '١٬٠٠٠٫٠٠ ج.م', ...PAID_LABEL, '١٬٠٠٠٫٠٠ ج.م', 'المتبقي', '٠٫٠٠ ج.م']);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(errors, []);
    await context.close();
});

// [client, payment id, file name, footer, name printed, the receipt's tail after the rule (no signature: no profile)]
const receiptCases = [
    ['c2', 'p2', 'إيصال-أ-ب-ج-د-2026-11-05.pdf', 'الخميس، ٥ نوفمبر ٢٠٢٦', 'أ/ب: ج  د',
        [...FEES_LABEL, '١٬٠٠٠٫٠٠ ج.م', ...PAID_LABEL, '١٬٠٠٠٫٠٠ ج.م', 'المتبقي', '٠٫٠٠ ج.م', 'توقيع المستلم: ' + '.'.repeat(40)]],
    ['c5', 'p4', 'إيصال-' + longName.replace(/ /g, '-').slice(0, 40) + '-2026-12-01.pdf', 'الثلاثاء، ١ ديسمبر ٢٠٢٦', longName,
        [...FEES_LABEL, '٠٫٠٠ ج.م', ...PAID_LABEL, '٢٠٫٠٠ ج.م', 'رصيد دائن', '٢٠٫٠٠ ج.م', 'توقيع المستلم: ' + '.'.repeat(40)]],
];

test('receipt file names: unsafe characters and spaces become dashes, a long name is cut; a payment without a note; no signature without a profile', async (t) => {
    for (const [cid, pid, name, day, printed, tail] of receiptCases) {
        await t.test(name, async () => {
            const { page, context } = await openOffice(app, office, { init: recordDrawing });
            await openLedgerFor(page, cid);
            await dialog(page).locator('[data-fm="receipt"][data-id="' + pid + '"]').click();
            const pages = await expectDocument(page, { name, title: 'إيصال استلام دفعة', footer: 'إيصال أتعاب — مكتب سجيلون · ' + day });
            const all = bodyTexts(pages);
            assert.equal(all[6], printed.replace(/\s+/g, ' '));
            assert.equal(all[10], 'دفعة من الأتعاب');
            assert.deepEqual(all.slice(11), tail);
            await context.close();
        });
    }
});

test('a client without a name: the receipt file name keeps its two dashes; unknown ids do nothing', async () => {
    const { page, context } = await openOffice(app, { [CLIENTS]: [client('c1', '')], [LEDGER]: [entry('p', 'c1', 'payment', 5, '2026-12-02'), entry('k', 'c1', 'charge', 5, '2026-12-02')] }, { init: recordDrawing });
    await openLedgerFor(page, 'c1');
    await dialog(page).getByRole('button', { name: 'إيصال PDF' }).click();
    const pages = await expectDocument(page, { name: 'إيصال--2026-12-02.pdf', title: 'إيصال استلام دفعة', footer: 'إيصال أتعاب — مكتب سجيلون · الأربعاء، ٢ ديسمبر ٢٠٢٦' });
    assert.deepEqual(bodyTexts(pages).slice(5, 7), ['استلمت من', '—']);
    await page.locator('[data-pro-close]').click();
    await page.evaluate(() => { SijilonMore.receipt('nope'); SijilonMore.receipt('k'); SijilonMore.statement('nope'); SijilonMore.statement(''); });
    assert.equal(await dialog(page).isVisible(), false);
    await context.close();
});

test('statements: movements by date with undated ones first, the balance labelled, the file name; a client without movements', async () => {
    const { page, context, errors } = await openOffice(app, {
        ...office,
        [LEDGER]: [...office[LEDGER], entry('u1', 'c1', 'payment', 5, ''), entry('s1', 'c1', 'charge', 7, '2026-11-02', 'نفس اليوم')],
        [PROFILE]: { name: 'أ. محمود النجار' },
    }, { init: recordDrawing });
    await openLedgerFor(page, 'c1');
    await dialog(page).getByRole('button', { name: 'كشف حساب الموكل المختار PDF' }).click();
    let pages = await expectDocument(page, {
        name: 'كشف-حساب-سعاد-حسن.pdf', title: 'كشف حساب أتعاب', footer: 'كشف حساب — مكتب سجيلون · الأربعاء، ١٦ ديسمبر ٢٠٢٦', render: 'statement',
    });
    assert.deepEqual(bodyTexts(pages), [
        'كشف حساب أتعاب',
        'الموكل', 'سعاد حسن', 'إجمالي المتفق عليه', '١٬٠٠٧٫٠٠ ج.م', 'إجمالي المدفوع', '١٬٥٠٥٫٠٠ ج.م', 'رصيد دائن', '٤٩٨٫٠٠ ج.م',
        'الحركات',
        'دفعة — ٥٫٠٠ ج.م —',
        'دفعة — ٥٠٠٫٠٠ ج.م — الخميس، ١ أكتوبر ٢٠٢٦ — مقدم',
        'دفعة — ١٬٠٠٠٫٠٠ ج.م — الاثنين، ٢ نوفمبر ٢٠٢٦ — ' + hostile,
        'مستحق — ٧٫٠٠ ج.م — الاثنين، ٢ نوفمبر ٢٠٢٦ — نفس اليوم',
        'مستحق — ١٬٠٠٠٫٠٠ ج.م — الأحد، ٢٠ ديسمبر ٢٠٢٦ — أتعاب الاستئناف',
    ]);
    assert.deepEqual([...new Set(pages[0].filter((d) => d.op === 'text' && /^(دفعة|مستحق) —/.test(d.s)).map((d) => d.font.split(' ')[1]))], ['27px']);

    // The statement follows the client chosen in the dialog: one without movements.
    await page.locator('[data-pro-close]').click();
    await openLedgerFor(page, 'c1');
    await dialog(page).getByLabel('الموكل').selectOption('c4');
    await page.locator('#ex-client option[value="c4"]:checked').waitFor({ state: 'attached' });
    await dialog(page).getByRole('button', { name: 'كشف حساب الموكل المختار PDF' }).click();
    pages = await expectDocument(page, { name: 'كشف-حساب-بدون-حركات.pdf', title: 'كشف حساب أتعاب', footer: 'كشف حساب — مكتب سجيلون · الأربعاء، ١٦ ديسمبر ٢٠٢٦' });
    assert.deepEqual(bodyTexts(pages), ['كشف حساب أتعاب', 'الموكل', 'بدون حركات', 'إجمالي المتفق عليه', '٠٫٠٠ ج.م', 'إجمالي المدفوع', '٠٫٠٠ ج.م', 'المتبقي', '٠٫٠٠ ج.م', 'الحركات', 'لا توجد حركات.']);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(errors, []);
    await context.close();
});
