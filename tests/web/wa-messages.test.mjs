// WhatsApp messages to a client: the phone numbers in international form,
// each kind of message with its exact wording, the refills when a choice
// changes, the case cards' button, a client without a phone, and outside
// data kept as text. WhatsApp itself is faked; what opens is read back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectCount, expectPoll, expectText, expectValue, expectVisible, useApp } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();
const LEDGER = 'sijilon.ledger.v1';
const PROFILE = 'sijilon.profile.v1';
const entry = (id, clientId, kind, cents, date = '2026-12-01') => ({ id, client: clientId, kind, cents, date, note: '' });

const dialog = (page) => page.getByRole('dialog');
const text = (page) => page.locator('#ft-wa-text');

/** Opens the dialog through the tools tile, as the office tools panel does. */
async function openComposer(page, caseId) {
    await page.evaluate((id) => SijilonFeatures.wa(id), caseId);
    await dialog(page).getByRole('heading', { name: 'رسالة واتساب للموكل' }).waitFor();
}

/** Presses the button and returns the address WhatsApp was opened with, and whether that page had an opener. */
async function opened(page, context, button) {
    await context.route('https://wa.me/**', (r) => r.fulfill({ contentType: 'text/html', body: '<title>wa</title>' }));
    const [popup] = await Promise.all([context.waitForEvent('page'), button.click()]);
    await popup.waitForLoadState();
    const result = { url: new URL(popup.url()), opener: await popup.evaluate(() => window.opener !== null) };
    await popup.close();
    return result;
}

test('phone numbers reach WhatsApp in international form; a landline stays, no number opens without a recipient', async () => {
    const phones = [
        // [as typed, the path WhatsApp gets]
        ['01001234567', '201001234567'],
        ['1001234567', '201001234567'],
        ['٠١٠٠١٢٣٤٥٦٧', '201001234567'],
        ['+20 100-123-4567', '201001234567'],
        ['+20-100 123 4567', '201001234567'],
        ['0020 100 123 4567', '201001234567'],
        ['00966 55 123 4567', '966551234567'],
        ['0223456789', '0223456789'],
        ['', ''],
        ['بدون', ''],
    ];
    const { page, context, errors } = await openOffice(app, { [CLIENTS]: phones.map(([p], i) => client('c' + i, 'موكل ' + i, { phone: p })) });
    await openComposer(page);
    for (const [i, [typed, want]] of phones.entries()) {
        await page.locator('#ft-wa-client').selectOption('c' + i);
        await expectVisible(page.locator('#ft-wa-nophone'), { visible: want === '' });
        const { url, opener } = await opened(page, context, dialog(page).getByRole('button', { name: 'فتح واتساب بالرسالة' }));
        assert.equal(url.origin + url.pathname, 'https://wa.me/' + want, typed);
        assert.equal(url.searchParams.get('text'), await text(page).inputValue(), typed);
        assert.equal(opener, false, typed);
    }
    await expectText(page.locator('#ft-wa-nophone'), 'الموكل ده مالوش رقم موبايل متسجل، فواتساب هيفتح من غير مستلم وإنت تختار المحادثة.');
    assert.deepEqual(errors, []);
});

const office = {
    [CLIENTS]: [
        client('c1', 'سعاد حسن', { phone: '01001234567' }),
        client('c2', 'شركة النور'),
        client('c3', 'بلا قضايا'),
    ],
    [CASES]: [
        kase('k1', '15', '2026', 'c1', { subject: 'تعويض', court: 'محكمة الجيزة' }),
        kase('k2', '8', '2025', 'c2'),
        kase('k3', '3', '2024', 'c2'),
        kase('k4', '21', '2026', 'c1'),
    ],
    [HEARINGS]: [
        hearing('h3', 'k1', '2026-12-20', '09:30', { notes: 'إحضار أصل العقد' }),
        hearing('h1', 'k1', '2026-11-02', '', { decision: 'تأجيل للاطلاع' }),
        hearing('h2', 'k1', '2026-12-01', '10:00', { decision: 'حجز للحكم' }),
        hearing('h4', 'k1', '2027-01-05', '11:00'),
        hearing('h5', 'k2', '2026-12-16', ''),
        hearing('h6', 'k3', '2026-10-01', '', { decision: '' }),
    ],
    [LEDGER]: [entry('e1', 'c1', 'charge', 150000), entry('e2', 'c1', 'charge', 50050), entry('e3', 'c1', 'payment', 120000),
        entry('e4', 'c2', 'charge', 100000), entry('e5', 'c2', 'payment', 120000), entry('e6', 'x', 'charge', 999)],
    [PROFILE]: { name: '  الأستاذ محمود فؤاد  ', lawyer: 'محمود' },
};

test('each kind of message, word for word, and the refills that follow each choice', async () => {
    const { page, errors } = await openOffice(app, office);
    await openComposer(page, 'k1');
    const hi = (name) => 'السلام عليكم أستاذ/ة ' + name + '،\n';
    const sign = '\n\nمع التحية،\nالأستاذ محمود فؤاد';
    const head = 'بخصوص قضية رقم 15 لسنة 2026 (تعويض) أمام محكمة الجيزة:\n';
    const steps = [
        // [what the user does, the text then shown]
        [null, hi('سعاد حسن') + head + 'الجلسة القادمة: الأحد، ٢٠ ديسمبر ٢٠٢٦ الساعة 9:30 صباحًا.\nإحضار أصل العقد\nبرجاء التواجد في الموعد، وأنا في الخدمة لأي استفسار.' + sign],
        [['#ft-wa-kind', 'summary'], hi('سعاد حسن') + head + 'ملخص موقف القضية:\nآخر جلسة: الثلاثاء، ١ ديسمبر ٢٠٢٦، القرار: حجز للحكم\nالجلسة القادمة: الأحد، ٢٠ ديسمبر ٢٠٢٦ الساعة 9:30 صباحًا.' + sign],
        [['#ft-wa-kind', 'fees'], hi('سعاد حسن') + 'ملخص الأتعاب:\nالمستحق: ٢٬٠٠٠٫٥٠ ج.م\nالمدفوع: ١٬٢٠٠٫٠٠ ج.م\nالمتبقي: ٨٠٠٫٥٠ ج.م' + sign],
        [['#ft-wa-case', 'k4'], hi('سعاد حسن') + 'ملخص الأتعاب:\nالمستحق: ٢٬٠٠٠٫٥٠ ج.م\nالمدفوع: ١٬٢٠٠٫٠٠ ج.م\nالمتبقي: ٨٠٠٫٥٠ ج.م' + sign],
        [['#ft-wa-kind', 'session'], hi('سعاد حسن') + 'بخصوص قضية رقم 21 لسنة 2026:\nلا توجد جلسة محددة حاليًا.\nبرجاء التواجد في الموعد، وأنا في الخدمة لأي استفسار.' + sign],
        // Another client: its cases, the first chosen; a hearing today is the next one, none before it.
        [['#ft-wa-client', 'c2'], hi('شركة النور') + 'بخصوص قضية رقم 8 لسنة 2025:\nالجلسة القادمة: الأربعاء، ١٦ ديسمبر ٢٠٢٦.\nبرجاء التواجد في الموعد، وأنا في الخدمة لأي استفسار.' + sign],
        [['#ft-wa-kind', 'summary'], hi('شركة النور') + 'بخصوص قضية رقم 8 لسنة 2025:\nملخص موقف القضية:\nالجلسة القادمة: الأربعاء، ١٦ ديسمبر ٢٠٢٦.' + sign],
        // Every hearing past, the last without a decision.
        [['#ft-wa-case', 'k3'], hi('شركة النور') + 'بخصوص قضية رقم 3 لسنة 2024:\nملخص موقف القضية:\nآخر جلسة: الخميس، ١ أكتوبر ٢٠٢٦.\nلا توجد جلسة محددة حاليًا.' + sign],
        // Payments above the charges leave nothing owing.
        [['#ft-wa-kind', 'fees'], hi('شركة النور') + 'ملخص الأتعاب:\nالمستحق: ١٬٠٠٠٫٠٠ ج.م\nالمدفوع: ١٬٢٠٠٫٠٠ ج.م\nالمتبقي: ٠٫٠٠ ج.م' + sign],
        // A client without cases: the greeting and the signature only.
        [['#ft-wa-client', 'c3'], hi('بلا قضايا') + 'ملخص الأتعاب:\nالمستحق: ٠٫٠٠ ج.م\nالمدفوع: ٠٫٠٠ ج.م\nالمتبقي: ٠٫٠٠ ج.م' + sign],
        [['#ft-wa-kind', 'session'], hi('بلا قضايا') + sign.slice(2)],
    ];
    for (const [act, want] of steps) {
        // What the user typed is replaced by every refill.
        await text(page).fill('كلام كتبته بنفسي');
        if (act) await page.locator(act[0]).selectOption(act[1]);
        else await page.locator('#ft-wa-kind').selectOption('session');
        await expectValue(text(page), want);
    }
    assert.deepEqual(await page.locator('#ft-wa-case option').allTextContents(), ['لا قضايا لهذا الموكل']);
    await page.locator('#ft-wa-client').selectOption('c2');
    assert.deepEqual(await page.locator('#ft-wa-case option').allTextContents(), ['رقم 8 لسنة 2025', 'رقم 3 لسنة 2024']);
    assert.deepEqual(await page.locator('#ft-wa-kind option').allTextContents(), ['موعد الجلسة القادمة', 'ملخص موقف القضية', 'ملخص الأتعاب']);
    assert.deepEqual(errors, []);
});

test('the signature falls back to the product name when the profile has no name, even with a lawyer\'s name', async () => {
    for (const profile of [{ lawyer: 'محمود' }, { name: '   ' }, '{bad json']) {
        const { page, errors } = await openOffice(app, { ...office, [PROFILE]: profile });
        await openComposer(page, 'k2');
        await expectPoll(() => text(page).inputValue().then((t) => t.split('\n').slice(-2)), ['مع التحية،', 'مكتب سجيلون'], JSON.stringify(profile));
        assert.deepEqual(errors, []);
        await page.context().close();
    }
});

test('the tools tile opens it for the first client and its first case; without clients it asks for one', async () => {
    const { page, errors } = await openOffice(app, office);
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.locator('#ex-tools [data-ex="wa"]').click();
    await dialog(page).getByRole('heading', { name: 'رسالة واتساب للموكل' }).waitFor();
    await expectValue(page.locator('#ft-wa-client'), 'c1');
    await expectValue(page.locator('#ft-wa-case'), 'k1');
    const empty = await openOffice(app, {});
    await openComposer(empty.page);
    await expectText(dialog(empty.page).locator('#dlg-body'), 'سجّل موكلًا أولًا.');
    assert.deepEqual([...errors, ...empty.errors], []);
});

test('the case cards carry one "واتساب للموكل" button whatever the redraws; it opens the dialog for that case', async () => {
    const { page, errors } = await openOffice(app, office);
    await page.locator('#nav [data-tab="cases"]').click();
    await page.getByRole('button', { name: /^رقم 8 لسنة 2025/ }).click();
    const button = page.getByRole('button', { name: 'واتساب للموكل' });
    await expectCount(button, 1);
    // In the case's action row, before its edit button.
    assert.equal(await button.evaluate((b) => {
        const edit = b.parentNode.querySelector('[data-edit-case]');
        return edit && b.compareDocumentPosition(edit) & Node.DOCUMENT_POSITION_FOLLOWING ? edit.getAttribute('data-edit-case') : null;
    }), 'k2');
    await page.locator('#nav [data-tab="home"]').click();
    await page.locator('#nav [data-tab="cases"]').click();
    await page.evaluate(() => render());
    await expectCount(button, 1);
    await button.click();
    await expectValue(page.locator('#ft-wa-client'), 'c2');
    await expectValue(page.locator('#ft-wa-case'), 'k2');
    assert.deepEqual(errors, []);
});

test('names, decisions and notes with markup stay text in the dialog and in the message', async () => {
    const evil = '<img src=x onerror="window.__ran=1">';
    const { page, context, errors } = await openOffice(app, {
        [CLIENTS]: [client('x1', evil + ' & Co')],
        [CASES]: [kase('xk', '<b>1</b>', '2026', 'x1', { subject: '<script>window.__ran=2</script>' })],
        [HEARINGS]: [hearing('xh', 'xk', '2026-12-20', '', { notes: '<i>x</i> #1 & 2' })],
    });
    await openComposer(page, 'xk');
    await expectText(page.locator('#ft-wa-client option'), evil + ' & Co');
    await expectText(page.locator('#ft-wa-case option'), 'رقم <b>1</b> لسنة 2026');
    assert.equal(await page.locator('#dlg img, #dlg script, #dlg b, #dlg i').count(), 0);
    const message = await text(page).inputValue();
    assert.match(message, /^السلام عليكم أستاذ\/ة <img src=x onerror="window.__ran=1"> & Co،\nبخصوص قضية رقم <b>1<\/b> لسنة 2026 \(<script>window.__ran=2<\/script>\):\n/);
    assert.match(message, /\n<i>x<\/i> #1 & 2\n/);
    const { url } = await opened(page, context, dialog(page).getByRole('button', { name: 'فتح واتساب بالرسالة' }));
    assert.equal(url.searchParams.get('text'), message);
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    assert.deepEqual(errors, []);
});
