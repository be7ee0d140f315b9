// The fee reminder on WhatsApp: who is listed and who is chosen, the message
// with its due instalments and signature, the warning of a client without a
// phone, and the address WhatsApp is opened at.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectText, expectValue, useApp } from './harness.mjs';
import { CLIENTS, client, openOffice } from './records.mjs';
import { INSTALLMENTS, LEDGER, PROFILE } from './pdf-files.mjs';

const app = useApp();

const entry = (id, clientId, kind, pounds, date = '2026-11-01', o = {}) => ({ id, client: clientId, kind, cents: Math.round(pounds * 100), date, note: '', ...o });
const inst = (id, clientId, pounds, date, o = {}) => ({ id, client: clientId, cents: Math.round(pounds * 100), date, note: '', paid: false, ...o });
const dialog = (page) => page.getByRole('dialog');
const text = (page) => dialog(page).getByLabel('نص الرسالة، تقدر تعدّله');
const warn = (page) => page.locator('#v5-fee-warn');
const NO_PHONE = 'مفيش رقم هاتف لهذا الموكل. هتختار المحادثة بنفسك في واتساب.';

const hostile = '<img src=x onerror="window.__xss=1">';

const office = {
    [CLIENTS]: [
        client('c0', 'مسدد بزيادة', { phone: '+20 100-123-4567' }),
        client('c1', 'سعاد حسن', { phone: '٠١٠٠١٢٣٤٥٦٧' }),
        client('c2', hostile + 'شركة', { phone: '' }),
        client('c3', 'أرضي', { phone: '0223456789' }),
    ],
    [LEDGER]: [
        entry('a', 'c0', 'charge', 2000), entry('b', 'c0', 'payment', 2500),
        entry('c', 'c1', 'charge', 2000), entry('d', 'c1', 'payment', 500.5),
        entry('e', 'c2', 'charge', 100),
        entry('f', 'c3', 'charge', 10), entry('x', 'gone', 'charge', 99),
        // Paid through the ledger although its own mark was never written.
        entry('g', 'c1', 'payment', 50, '2026-12-10', { inst: 'i6' }),
    ],
    [INSTALLMENTS]: [
        inst('i1', 'c1', 300, '2026-12-16'), inst('i2', 'c1', 200, '2026-12-01', { note: 'ديسمبر' }),
        inst('i3', 'c1', 400, '2026-12-17'), inst('i4', 'c1', 150, '2026-11-01', { paid: true, paidAt: '2026-11-02' }),
        inst('i5', 'c1', 75, ''), inst('i6', 'c1', 50, '2026-12-10'), inst('i7', 'c2', 80, '2026-12-15'),
    ],
};

const message = (name, ch, pd, rest, due, sign) => [
    'السلام عليكم أستاذ/ة ' + name + '،', 'تذكير ودّي بخصوص أتعاب المكتب:',
    'إجمالي المتفق عليه: ' + ch, 'المدفوع: ' + pd, 'المتبقي: ' + rest,
    ...(due ? ['الأقساط المستحقة: ' + due] : []),
    '', 'أرجو التكرم بسداد المتبقي في أقرب وقت، ولو سددت بالفعل فبرجاء إرسال إيصال التحويل. شاكر لك.', '', 'مع التحية،', sign,
].join('\n');

/** Presses the button and gives the address the new window was opened at, and its opener. */
async function openWhatsApp(page, context) {
    const [popup, request] = await Promise.all([
        context.waitForEvent('page'),
        context.waitForEvent('request', (r) => r.url().startsWith('https://wa.me/')),
        dialog(page).getByRole('button', { name: 'فتح واتساب بالرسالة' }).click(),
    ]);
    const opener = await popup.evaluate(() => window.opener).catch(() => null);
    await popup.close();
    return { url: request.url(), opener };
}

test('from the tools tile: owing clients only, each with what is left; the message with today\'s and overdue instalments; WhatsApp at the client\'s number', async () => {
    const { page, context, errors } = await openOffice(app, { ...office, [PROFILE]: { name: '  أ. محمود النجار ', lawyer: 'غيره' } });
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.locator('#ex-tools').getByRole('button', { name: /تذكير بالأتعاب على واتساب/ }).click();
    await dialog(page).getByRole('heading', { name: 'تذكير بالأتعاب على واتساب' }).waitFor();
    const select = dialog(page).getByLabel('الموكل (عليه متبقي)');
    assert.deepEqual(await select.locator('option').allTextContents(), [
        'سعاد حسن · متبقي ١٬٤٤٩٫٥٠ ج.م', hostile + 'شركة · متبقي ١٠٠٫٠٠ ج.م', 'أرضي · متبقي ١٠٫٠٠ ج.م',
    ]);
    await expectValue(select, 'c1');
    const want = message('سعاد حسن', '٢٬٠٠٠٫٠٠ ج.م', '٥٥٠٫٥٠ ج.م', '١٬٤٤٩٫٥٠ ج.م', '٣٠٠٫٠٠ ج.م (2026-12-16)، ٢٠٠٫٠٠ ج.م (2026-12-01)', 'أ. محمود النجار');
    await expectValue(text(page), want);
    await expectText(warn(page), '');
    assert.equal(await text(page).getAttribute('rows'), '9');
    await dialog(page).getByText('التطبيق مش بيبعت أي حاجة لوحده. بيفتح واتساب والرسالة جاهزة وإنت اللي تضغط إرسال.').waitFor();

    // The text as edited goes; the Arabic-Indic local number gets the country code.
    await text(page).fill(want + '\nشكرًا & مع السلامة');
    let opened = await openWhatsApp(page, context);
    assert.equal(opened.url, 'https://wa.me/201001234567?text=' + encodeURIComponent(want + '\nشكرًا & مع السلامة'));
    assert.equal(opened.opener, null);

    // Another client: the text is written again for them, the edits gone; no phone, no recipient.
    await select.selectOption('c2');
    await expectText(warn(page), NO_PHONE);
    const second = message(hostile + 'شركة', '١٠٠٫٠٠ ج.م', '٠٫٠٠ ج.م', '١٠٠٫٠٠ ج.م', '٨٠٫٠٠ ج.م (2026-12-15)', 'أ. محمود النجار');
    await expectValue(text(page), second);
    opened = await openWhatsApp(page, context);
    assert.equal(opened.url, 'https://wa.me/?text=' + encodeURIComponent(second));

    // A landline stays as it is.
    await select.selectOption('c3');
    await expectText(warn(page), '');
    assert.match((await openWhatsApp(page, context)).url, /^https:\/\/wa\.me\/0223456789\?text=/);
    assert.equal(await dialog(page).locator('img').count(), 0);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(errors, []);
    await context.close();
});

test('from a client\'s row: that client when listed, the first owing client when they owe nothing', async (t) => {
    for (const [name, row, chosen] of [['an owing client', 'أرضي', 'c3'], ['a client who owes nothing', 'مسدد بزيادة', 'c1']]) {
        await t.test(name, async () => {
            const { page, context } = await openOffice(app, office);
            await page.locator('#nav [data-tab="clients"]').click();
            await page.getByRole('button', { name: new RegExp('^' + row) }).click();
            await page.getByRole('button', { name: 'تذكير بالأتعاب', exact: true }).click();
            await expectValue(page.locator('#v5-fee-client'), chosen);
            assert.equal(await page.locator('#v5-fee-client option').count(), 3);
            await context.close();
        });
    }
});

test('nobody owes: every client listed, the remainder zero, the office line signs without a profile name', async () => {
    const { page, context } = await openOffice(app, {
        [CLIENTS]: [client('c0', 'مسدد بزيادة', { phone: '01001234567' }), client('c4', 'جديد', { phone: '1001234567' })],
        [LEDGER]: [entry('a', 'c0', 'charge', 2000), entry('b', 'c0', 'payment', 2500)],
        [PROFILE]: { name: '   ', lawyer: 'أ. محمود', office: 'مكتب النجار' },
    });
    await page.evaluate(() => SijilonV5.feeReminder('c4'));
    const select = dialog(page).getByLabel(/^الموكل/);
    // Not marked as a list of owing clients.
    assert.equal(await dialog(page).locator('label:has(#v5-fee-client) > span').innerText(), 'الموكل');
    assert.deepEqual(await select.locator('option').allTextContents(), ['مسدد بزيادة', 'جديد']);
    await expectValue(select, 'c4');
    await expectValue(text(page), message('جديد', '٠٫٠٠ ج.م', '٠٫٠٠ ج.م', '٠٫٠٠ ج.م', '', 'مكتب سجيلون'));
    // The number without its leading zero reaches the same chat.
    assert.match((await openWhatsApp(page, context)).url, /^https:\/\/wa\.me\/201001234567\?text=/);
    await select.selectOption('c0');
    await expectValue(text(page), message('مسدد بزيادة', '٢٬٠٠٠٫٠٠ ج.م', '٢٬٥٠٠٫٠٠ ج.م', '٠٫٠٠ ج.م', '', 'مكتب سجيلون'));
    await context.close();
});

test('without any client the dialog asks for one first', async () => {
    const { page, context } = await openOffice(app, { [LEDGER]: [entry('x', 'gone', 'charge', 5)] });
    await page.evaluate(() => SijilonV5.feeReminder());
    await dialog(page).getByRole('heading', { name: 'تذكير بالأتعاب', exact: true }).waitFor();
    await expectText(page.locator('#dlg-body'), 'سجّل موكلًا أولًا.');
    await context.close();
});
