// The fee ledger dialog: the amount parser, entries and totals, instalment
// schedules whose payments enter the ledger, and paying an instalment when
// storage fails between its two writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readStorage, useApp } from './harness.mjs';
import { CLIENTS, client, openOffice } from './records.mjs';

const app = useApp();
const LEDGER = 'sijilon.ledger.v1';
const INST = 'sijilon.installments.v1';

const entry = (id, clientId, kind, cents, date, note = '') => ({ id, client: clientId, kind, cents, date, note });
const inst = (id, clientId, cents, date, note = '', o = {}) => ({ id, client: clientId, cents, date, note, paid: false, ...o });

const office = (o = {}) => ({ [CLIENTS]: [client('c1', 'سعاد حسن'), client('c2', 'شركة النور')], ...o });

const dialog = (page) => page.getByRole('dialog');
const errorLine = (page) => page.locator('#ex-error');
const totals = (page) => dialog(page).locator('.ex-totals > div').allInnerTexts();

// Storage writes of the named keys fail while they are listed in window.__failKeys.
const failingStorage = () => {
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) {
        if ((window.__failKeys || []).includes(k)) throw new DOMException('full', 'QuotaExceededError');
        return set.call(this, k, v);
    };
};

/** Opens the ledger the way a user does: the client's card, then its ledger button. */
async function openLedgerOf(page, name) {
    await page.locator('#nav [data-tab="clients"]').click();
    await page.getByRole('button', { name: new RegExp('^' + name) }).click();
    await page.getByRole('button', { name: 'دفتر الأتعاب', exact: true }).click();
    await dialog(page).getByRole('heading', { name: 'الأتعاب والمدفوعات' }).waitFor();
}

// Each save rebuilds the dialog; a new identifier on the error line or a new
// row shows the outcome.
async function record(page, kind, amount, date, note = '') {
    await dialog(page).getByLabel('نوع الحركة').selectOption(kind);
    await dialog(page).getByLabel('المبلغ بالجنيه').fill(amount);
    await dialog(page).getByLabel('تاريخ الحركة').fill(date);
    await dialog(page).getByLabel('البيان', { exact: true }).fill(note);
    await dialog(page).getByRole('button', { name: 'تسجيل الحركة' }).click();
}

test('the amount parser: whole piastres from ASCII pounds with at most two decimals; everything else refused with its message', async () => {
    const { page, context, errors } = await openOffice(app, office());
    await openLedgerOf(page, 'سعاد حسن');
    const FORM = 'اكتب مبلغًا موجبًا بالجنيه، وبحد أقصى رقمين بعد العلامة.';
    const BAD = 'المبلغ غير صالح.';
    const cases = [
        // [typed, piastres stored or the message shown]
        ['1500', 150000], ['1500.5', 150050], ['0.01', 1], [' 007.10 ', 710],
        ['90071992547409.91', 9007199254740991],
        ['90071992547409.92', BAD], ['0', BAD], ['0.00', BAD],
        ['', FORM], ['1,500', FORM], ['١٥٠٠', FORM], ['-5', FORM], ['+5', FORM], ['.5', FORM], ['5.', FORM],
        ['1.234', FORM], ['1 500', FORM], ['1e3', FORM], ['٥.٥', FORM],
    ];
    const stored = [];
    for (const [typed, outcome] of cases) {
        await record(page, 'charge', typed, '2026-12-01');
        if (typeof outcome === 'number') {
            stored.push(outcome);
            await dialog(page).locator('.ex-row').nth(stored.length - 1).waitFor();
            assert.equal(await errorLine(page).textContent(), '', typed);
        } else {
            await errorLine(page).filter({ hasText: outcome }).waitFor();
            assert.equal(await errorLine(page).textContent(), outcome, typed);
            // The dialog keeps what was typed.
            assert.equal(await dialog(page).getByLabel('المبلغ بالجنيه').inputValue(), typed, typed);
        }
        assert.deepEqual(((await readStorage(page, LEDGER)) || []).map((e) => e.cents), stored, typed);
    }
    // The amount is checked before the date.
    await record(page, 'charge', '', '');
    await errorLine(page).filter({ hasText: FORM }).waitFor();
    await record(page, 'charge', '10', '');
    await errorLine(page).filter({ hasText: 'اختار تاريخ الحركة.' }).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
});

test('the client list walked with the arrow keys keeps the focus as the ledger redraws, and goes on from each choice', async () => {
    const { page, context, errors } = await openOffice(app, office({ [CLIENTS]: [client('c1', 'سعاد حسن'), client('c2', 'شركة النور'), client('c3', 'منى فؤاد')] }));
    await openLedgerOf(page, 'سعاد حسن');
    const list = dialog(page).getByLabel('الموكل');
    await list.focus();
    await page.keyboard.press('ArrowDown');
    await expectChosen(page, 'c2');
    await page.keyboard.press('ArrowDown');
    await expectChosen(page, 'c3');
    // Saving an entry redraws the dialog too: the button keeps the focus.
    await record(page, 'charge', '500', '2026-12-20');
    await dialog(page).locator('.ex-row').first().waitFor();
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.textContent), 'تسجيل الحركة');
    assert.deepEqual(errors, []);
    await context.close();
});

async function expectChosen(page, id) {
    await page.waitForFunction((id) => document.activeElement && document.activeElement.id === 'ex-client' && document.activeElement.value === id, id);
}

test('entries: last added first, each client its own, totals in the money format, a credit labelled as such, text never markup, deletion asks first', async () => {
    const hostile = '<img src=x onerror="window.__xss=1">';
    const { page, context, errors } = await openOffice(app, office({
        [CLIENTS]: [client('c1', 'سعاد حسن'), client('c2', hostile + 'شركة')],
        [LEDGER]: [entry('e0', 'c2', 'charge', 99900, '2026-01-01', 'لموكل آخر'), entry('gone', 'zz', 'payment', 500, '2026-01-01')],
    }));
    await openLedgerOf(page, 'سعاد حسن');
    assert.deepEqual(await totals(page), ['إجمالي المتفق عليه\n٠٫٠٠ ج.م', 'مدفوع\n٠٫٠٠ ج.م', 'متبقي\n٠٫٠٠ ج.م']);
    assert.deepEqual(await dialog(page).getByLabel('الموكل').locator('option').allTextContents(), ['سعاد حسن', hostile + 'شركة']);
    assert.equal(await dialog(page).getByLabel('تاريخ الحركة').inputValue(), '2026-12-16');

    await record(page, 'charge', '1000', '2026-12-20', 'أتعاب الاستئناف');
    await dialog(page).locator('.ex-row').first().waitFor();
    await record(page, 'payment', '1200', '2026-11-02', hostile);
    await dialog(page).locator('.ex-row').nth(1).waitFor();
    // The form comes back empty, the date preset to today.
    assert.equal(await dialog(page).getByLabel('المبلغ بالجنيه').inputValue(), '');
    assert.equal(await dialog(page).getByLabel('تاريخ الحركة').inputValue(), '2026-12-16');
    const rows = dialog(page).locator('.ex-row');
    assert.deepEqual(await rows.locator('.ex-row-main').allInnerTexts(), [
        'دفعة · ١٬٢٠٠٫٠٠ ج.م\n2026-11-02 · ' + hostile,
        'مستحق · ١٬٠٠٠٫٠٠ ج.م\n2026-12-20 · أتعاب الاستئناف',
    ]);
    assert.deepEqual(await rows.nth(0).getByRole('button').allTextContents(), ['إيصال PDF', 'حذف']);
    assert.deepEqual(await rows.nth(1).getByRole('button').allTextContents(), ['حذف']);
    assert.deepEqual(await totals(page), ['إجمالي المتفق عليه\n١٬٠٠٠٫٠٠ ج.م', 'مدفوع\n١٬٢٠٠٫٠٠ ج.م', 'رصيد دائن للموكل\n٢٠٠٫٠٠ ج.م']);
    assert.equal(await page.evaluate(() => formatMoney(20000)), '٢٠٠٫٠٠ ج.م');
    assert.equal(await dialog(page).locator('img').count(), 0);
    const [first, second] = (await readStorage(page, LEDGER)).slice(2);
    assert.deepEqual([first.client, first.kind, first.cents, first.date, first.note], ['c1', 'charge', 100000, '2026-12-20', 'أتعاب الاستئناف']);
    assert.deepEqual([second.client, second.kind, second.cents, second.date, second.note], ['c1', 'payment', 120000, '2026-11-02', hostile]);
    assert.equal(typeof first.id, 'string');

    // Another client: its own entries only.
    await dialog(page).getByLabel('الموكل').selectOption('c2');
    await dialog(page).locator('.ex-row-main').filter({ hasText: 'لموكل آخر' }).waitFor();
    assert.equal(await dialog(page).locator('.ex-row').count(), 1);
    await dialog(page).getByLabel('الموكل').selectOption('c1');
    await dialog(page).locator('.ex-row').nth(1).waitFor();

    const asked = [];
    page.once('dialog', (d) => { asked.push(d.message()); d.dismiss(); });
    await rows.nth(1).getByRole('button', { name: 'حذف' }).click();
    assert.equal(await rows.count(), 2);
    page.once('dialog', (d) => { asked.push(d.message()); d.accept(); });
    await rows.nth(1).getByRole('button', { name: 'حذف' }).click();
    await rows.nth(1).waitFor({ state: 'detached' });
    assert.deepEqual(asked, ['حذف هذه الحركة فقط؟', 'حذف هذه الحركة فقط؟']);
    assert.deepEqual(await totals(page), ['إجمالي المتفق عليه\n٠٫٠٠ ج.م', 'مدفوع\n١٬٢٠٠٫٠٠ ج.م', 'رصيد دائن للموكل\n١٬٢٠٠٫٠٠ ج.م']);
    assert.deepEqual((await readStorage(page, LEDGER)).map((e) => e.id).slice(0, 2), ['e0', 'gone']);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(errors, []);
    await context.close();
});

test('instalments: status by due day, the unpaid sum, paying enters the ledger once, deleting keeps the payment', async () => {
    const { page, context, errors } = await openOffice(app, office({
        [INST]: [
            inst('i3', 'c1', 30000, '2026-12-17'), inst('i1', 'c1', 50000, '2026-12-15', 'يناير'),
            inst('i2', 'c1', 25050, '2026-12-16'), inst('x', 'c2', 100, '2026-12-01'),
        ],
    }));
    await openLedgerOf(page, 'سعاد حسن');
    const plan = dialog(page).locator('h3 ~ .ex-rows .ex-row');
    const hint = dialog(page).locator('h3 + .sj-hint');
    assert.deepEqual(await plan.locator('.ex-row-main').allInnerTexts(), [
        '٥٠٠٫٠٠ ج.م متأخر\n2026-12-15 · يناير', '٢٥٠٫٥٠ ج.م مستحق اليوم\n2026-12-16 · قسط أتعاب', '٣٠٠٫٠٠ ج.م قادم\n2026-12-17 · قسط أتعاب',
    ]);
    assert.deepEqual(await plan.locator('.sj-badge').evaluateAll((bs) => bs.map((b) => b.className)), ['sj-badge over', 'sj-badge live', 'sj-badge held']);
    assert.equal(await hint.innerText(), 'أقساط غير مسددة: ١٬٠٥٠٫٥٠ ج.م — التطبيق يفكرك يوم استحقاق كل قسط.');

    await plan.nth(0).getByRole('button', { name: 'سدّد' }).click();
    await plan.nth(0).getByText('مسدد').waitFor();
    assert.equal(await plan.nth(0).getByRole('button', { name: 'سدّد' }).count(), 0);
    await plan.nth(1).getByRole('button', { name: 'سدّد' }).click();
    await plan.nth(1).getByText('مسدد').waitFor();
    assert.equal(await hint.innerText(), 'أقساط غير مسددة: ٣٠٠٫٠٠ ج.م — التطبيق يفكرك يوم استحقاق كل قسط.');
    const ledger = await readStorage(page, LEDGER);
    assert.deepEqual(ledger.map((e) => [e.client, e.kind, e.cents, e.date, e.note, e.inst]), [
        ['c1', 'payment', 50000, '2026-12-16', 'سداد قسط: يناير', 'i1'],
        ['c1', 'payment', 25050, '2026-12-16', 'سداد قسط', 'i2'],
    ]);
    const stored = await readStorage(page, INST);
    assert.deepEqual(stored.map((i) => [i.id, i.paid, i.paidAt]), [['i3', false, undefined], ['i1', true, '2026-12-16'], ['i2', true, '2026-12-16'], ['x', false, undefined]]);
    assert.deepEqual(await totals(page), ['إجمالي المتفق عليه\n٠٫٠٠ ج.م', 'مدفوع\n٧٥٠٫٥٠ ج.م', 'رصيد دائن للموكل\n٧٥٠٫٥٠ ج.م']);

    // Adding: the amount is checked first, then the due day.
    const addInst = async (amount, date, note = '') => {
        await dialog(page).getByLabel('مبلغ القسط بالجنيه').fill(amount);
        await dialog(page).getByLabel('تاريخ الاستحقاق').fill(date);
        await dialog(page).getByLabel('البيان (اختياري)').fill(note);
        await dialog(page).getByRole('button', { name: 'أضف القسط' }).click();
    };
    await addInst('', '');
    await errorLine(page).filter({ hasText: 'اكتب مبلغًا موجبًا' }).waitFor();
    await addInst('100', '');
    await errorLine(page).filter({ hasText: 'اختار تاريخ استحقاق القسط.' }).waitFor();
    await addInst('100', '2027-01-10', '  فبراير  ');
    await plan.nth(3).waitFor();
    const added = (await readStorage(page, INST)).at(-1);
    assert.deepEqual([added.client, added.cents, added.date, added.note, added.paid], ['c1', 10000, '2027-01-10', 'فبراير', false]);
    assert.equal(await readStorage(page, LEDGER).then((l) => l.length), 2, 'adding an instalment records no charge');

    const asked = [];
    page.once('dialog', (d) => { asked.push(d.message()); d.accept(); });
    await plan.nth(0).getByRole('button', { name: 'حذف' }).click();
    await plan.nth(3).waitFor({ state: 'detached' });
    assert.deepEqual(asked, ['حذف هذا القسط من الجدول؟']);
    assert.equal((await readStorage(page, LEDGER)).length, 2);
    assert.deepEqual(errors, []);
    await context.close();
});

test('with no instalments the schedule invites one; with no clients the dialog says to add one', async () => {
    const { page, context } = await openOffice(app, office());
    await openLedgerOf(page, 'شركة النور');
    await dialog(page).getByText('اتفقت على أقساط؟ سجلها هنا والتطبيق يفكرك يوم استحقاق كل قسط.').waitFor();
    await page.evaluate(() => { localStorage.setItem('sijilon.clients.v1', '[]'); SijilonExtras.openLedger('c1'); });
    await dialog(page).getByRole('heading', { name: 'دفتر الأتعاب' }).waitFor();
    assert.equal(await dialog(page).locator('#dlg-body').innerText(), 'أضف موكلًا أولًا.');
    await context.close();
});

test('paying when storage fails between the two writes: never a paid instalment without its payment, never a payment twice', async () => {
    const { page, context, errors } = await openOffice(app, office({
        [INST]: [inst('i1', 'c1', 50000, '2026-12-20', 'يناير'), inst('i2', 'c1', 20000, '2026-12-25')],
    }), { init: failingStorage });
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); d.accept(); });
    await openLedgerOf(page, 'سعاد حسن');
    const plan = dialog(page).locator('h3 ~ .ex-rows .ex-row');
    const payments = async () => ((await readStorage(page, LEDGER)) || []).filter((e) => e.kind === 'payment');

    // 1. The ledger refuses the payment: nothing changes, the dialog says why.
    await page.evaluate(() => { window.__failKeys = ['sijilon.ledger.v1']; });
    await plan.nth(0).getByRole('button', { name: 'سدّد' }).click();
    await errorLine(page).filter({ hasText: 'تعذر الحفظ على هذا الجهاز.' }).waitFor();
    assert.deepEqual(await payments(), []);
    assert.equal((await readStorage(page, INST))[0].paid, false);
    assert.equal(await plan.nth(0).getByText('قادم').count(), 1);

    // 2. The payment is written, the schedule refuses: the instalment reads as
    // paid from its payment, and no button offers to pay it again.
    await page.evaluate(() => { window.__failKeys = ['sijilon.installments.v1']; });
    await plan.nth(0).getByRole('button', { name: 'سدّد' }).click();
    await plan.nth(0).getByText('مسدد').waitFor();
    assert.equal(await plan.nth(0).getByRole('button', { name: 'سدّد' }).count(), 0);
    assert.deepEqual((await payments()).map((e) => [e.cents, e.note, e.inst]), [[50000, 'سداد قسط: يناير', 'i1']]);
    assert.equal((await readStorage(page, INST))[0].paid, false);
    assert.deepEqual(await page.evaluate(() => SijilonExtras.installments().map((i) => i.paid)), [true, false]);

    // 3. A second window still showing the old dialog pays again: the stored
    // payment is found, none is added, and the schedule is marked at last.
    await page.evaluate(() => { window.__failKeys = []; });
    await page.evaluate(() => SijilonExtras.openLedger('c1'));
    await page.evaluate(() => {
        // The old window's button, as it was drawn before the payment.
        const row = document.querySelector('h3 ~ .ex-rows .ex-row .ex-row-act');
        row.insertAdjacentHTML('afterbegin', '<button type="button" class="sj-btn gold" data-ex-inst-pay="i1">سدّد</button>');
    });
    await plan.nth(0).getByRole('button', { name: 'سدّد' }).click();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('sijilon.installments.v1'))[0].paid === true);
    assert.equal((await payments()).length, 1);
    assert.deepEqual((await readStorage(page, INST)).map((i) => [i.paid, i.paidAt]), [[true, '2026-12-16'], [false, undefined]]);

    // 4. Deleting a payment whose instalment was not yet marked marks it first.
    await page.evaluate(() => {
        const list = JSON.parse(localStorage.getItem('sijilon.installments.v1'));
        list[0].paid = false;
        delete list[0].paidAt;
        localStorage.setItem('sijilon.installments.v1', JSON.stringify(list));
        SijilonExtras.openLedger('c1');
    });
    await dialog(page).locator('.ex-rows').first().locator('.ex-row').getByRole('button', { name: 'حذف' }).click();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('sijilon.ledger.v1')).length === 0);
    assert.deepEqual((await readStorage(page, INST))[0].paid, true);
    await plan.nth(0).getByText('مسدد').waitFor();
    assert.deepEqual(alerts.filter((a) => a !== 'حذف هذه الحركة فقط؟'), ['تعذر الحفظ على هذا الجهاز.', 'تعذر الحفظ على هذا الجهاز.']);
    assert.deepEqual(errors, []);
    await context.close();
});
