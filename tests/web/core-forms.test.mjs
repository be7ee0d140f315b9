// The record forms, deletion and what a refused write leaves behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, readStorage, expectAttribute, expectCount, expectPoll, expectText, expectValue, expectVisible } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();

const office = {
    [CLIENTS]: [client('c1', 'سعاد حسن'), client('c2', 'شركة النيل', { kind: 'شركة' })],
    [CASES]: [kase('k1', '15', '2026', 'c1', { subject: 'دعوى خلع' }), kase('k2', '9', '2025', 'c2')],
    [HEARINGS]: [hearing('h1', 'k1', '2026-12-20', '09:30'), hearing('h2', 'k2', '2026-12-21'), hearing('h3', 'k1', '2026-12-10')],
};

const open = (storage, o) => openOffice(app, storage, o);

const dialog = (page) => page.locator('#dlg');
const title = (page) => page.locator('#dlg-title');
const chipOn = (page, id) => page.locator(`#${id} button.on`).textContent();
const save = (page) => dialog(page).getByRole('button', { name: 'حفظ' }).click();
const closed = (page) => dialog(page).waitFor({ state: 'hidden' });
const focusedAttr = (page, name) => page.evaluate((n) => document.activeElement && document.activeElement.getAttribute(n), name);

test('a new client: defaults, a name of spaces is refused silently, then the record saved with every field trimmed', async () => {
    const { page, context } = await open();
    await page.getByRole('button', { name: 'موكل جديد' }).click();
    await expectText(title(page), 'موكل جديد');
    await expectPoll(() => chipOn(page, 'f-kind'), 'فرد');
    await page.locator('#f-name').fill('   ');
    await save(page);
    await expectVisible(dialog(page));
    assert.equal(await readStorage(page, CLIENTS), null);

    await page.getByLabel('الاسم').fill('  شركة الأمل  ');
    await page.getByRole('button', { name: 'شركة', exact: true }).click();
    await page.getByLabel('رقم الهاتف').fill(' 01012345678 ');
    await page.getByLabel('الرقم القومي').fill('29001011234567');
    await page.getByLabel('العنوان').fill('المنصورة');
    await page.getByLabel('ملاحظات').fill('عميل قديم');
    await save(page);
    await closed(page);
    const [saved] = await readStorage(page, CLIENTS);
    assert.deepEqual(Object.keys(saved), ['id', 'name', 'kind', 'phone', 'nationalId', 'address', 'notes']);
    assert.deepEqual({ ...saved, id: undefined }, {
        id: undefined, name: 'شركة الأمل', kind: 'شركة', phone: '01012345678', nationalId: '29001011234567',
        address: 'المنصورة', notes: 'عميل قديم',
    });
    await page.getByRole('link', { name: /موكل/ }).getByText('١').waitFor();
    await context.close();
});

test('a new case: defaults, court suggestions from the directory, number required', async () => {
    const { page, context } = await open(office);
    await page.getByRole('button', { name: 'قضية جديدة' }).click();
    await expectText(title(page), 'قضية جديدة');
    await expectValue(page.locator('#f-year'), '2026');
    await expectValue(page.locator('#f-client'), 'c1');
    await expectPoll(() => chipOn(page, 'f-level'), 'ابتدائية');
    await expectPoll(() => chipOn(page, 'f-status'), 'جارية');
    await expectCount(page.locator('#court-dl option'), 71);
    await expectAttribute(page.locator('#court-dl option').first(), 'value', 'محكمة شمال القاهرة الابتدائية');

    await save(page);
    await expectVisible(dialog(page));
    await page.getByLabel('رقم القضية').fill('321');
    await page.getByLabel('الموكل').selectOption('c2');
    await page.getByLabel('المحكمة').fill('محكمة خيالية');
    await page.getByRole('button', { name: 'نقض' }).click();
    await page.getByRole('button', { name: 'صدر الحكم' }).click();
    await save(page);
    await closed(page);
    const saved = (await readStorage(page, CASES)).at(-1);
    assert.deepEqual(Object.keys(saved), ['id', 'number', 'year', 'subject', 'clientId', 'opponent', 'court', 'circuit', 'fees', 'level', 'status', 'notes']);
    assert.deepEqual([saved.number, saved.year, saved.clientId, saved.court, saved.level, saved.status], ['321', '2026', 'c2', 'محكمة خيالية', 'نقض', 'صدر الحكم']);
    await context.close();
});

test('a new hearing: from home the first stored case, from a case card that case; case and date required', async () => {
    const { page, context } = await open(office);
    await page.getByRole('button', { name: 'جلسة جديدة' }).click();
    await expectText(title(page), 'جلسة جديدة');
    await expectValue(page.locator('#f-case'), 'k1');
    await expectText(page.locator('#f-case option'), ['رقم 15 لسنة 2026 — دعوى خلع', 'رقم 9 لسنة 2025 — بدون موضوع']);
    await expectCount(page.locator('#f-del'), 0);
    await save(page);
    await expectVisible(dialog(page));
    await page.getByRole('button', { name: 'إلغاء' }).click();
    await closed(page);

    await page.locator('#nav [data-tab="cases"]').click();
    await page.getByRole('button', { name: /رقم 9 لسنة 2025/ }).click();
    await page.getByRole('button', { name: 'إضافة جلسة' }).click();
    await expectValue(page.locator('#f-case'), 'k2');
    await page.getByLabel('التاريخ').fill('2026-12-30');
    await page.getByLabel('الساعة').fill('11:15');
    await page.getByLabel('قرار الجلسة').fill('  للاطلاع ');
    await save(page);
    await closed(page);
    const saved = (await readStorage(page, HEARINGS)).at(-1);
    assert.deepEqual({ ...saved, id: 'x' }, { id: 'x', caseId: 'k2', date: '2026-12-30', time: '11:15', decision: 'للاطلاع', notes: '' });
    // The open card shows its new hearing at once.
    await page.locator('.sj-card-body').getByText('القرار: للاطلاع').waitFor();
    await context.close();
});

test('a long list of cases in the form shows the chosen case at once and every case right after', async () => {
    const many = Array.from({ length: 250 }, (_, i) => kase('k' + i, String(1000 + i), '2025', 'c1'));
    const { page, context } = await open({ [CLIENTS]: office[CLIENTS], [CASES]: many });
    // At first the chosen case alone; the list used before the rest arrive gets them all at once.
    const first = await page.evaluate(() => {
        hearingForm(undefined, 'k120');
        const sel = /** @type {HTMLSelectElement} */ (document.getElementById('f-case'));
        const before = [sel.options.length, sel.value];
        sel.dispatchEvent(new FocusEvent('focus'));
        return [...before, sel.options.length, sel.value];
    });
    assert.deepEqual(first, [1, 'k120', 250, 'k120']);
    await page.getByRole('button', { name: 'إلغاء' }).click();
    await closed(page);

    // Left alone, the list fills by itself, the chosen case still chosen.
    await page.evaluate(() => hearingForm(undefined, 'k7'));
    await expectCount(page.locator('#f-case option'), 250);
    await expectValue(page.locator('#f-case'), 'k7');
    await page.locator('#f-case').selectOption('k200');
    await page.getByLabel('التاريخ').fill('2026-12-30');
    await save(page);
    await closed(page);
    assert.equal((await readStorage(page, HEARINGS)).at(-1).caseId, 'k200');
    await context.close();
});

test('the case and hearing buttons do nothing while there is no client or case', async () => {
    const { page, context } = await open();
    const opened = await page.evaluate(() => { caseForm(); hearingForm(); return document.getElementById('dlg').open; });
    assert.equal(opened, false);
    await context.close();
});

test('an old case added from the archive starts as finished and stays in the archive', async () => {
    const { page, context } = await open(office);
    await page.evaluate(() => { currentTab = 'archive'; render(); });
    await page.getByRole('button', { name: 'إضافة قضية قديمة' }).click();
    await expectPoll(() => chipOn(page, 'f-status'), 'منتهية');
    await page.getByLabel('رقم القضية').fill('4');
    await save(page);
    await closed(page);
    await page.locator('#view').getByRole('button', { name: /رقم 4 لسنة 2026/ }).waitFor();
    await context.close();
});

const editCases = [
    ['client', CLIENTS, '[data-edit-client="c1"]', 'clients', 'سعاد حسن', '#f-name', 'سعاد حسن علي', 'name', 'تعديل موكل'],
    ['case', CASES, '[data-edit-case="k1"]', 'cases', 'رقم 15 لسنة 2026', '#f-subject', 'نفقة', 'subject', 'تعديل قضية'],
    ['hearing', HEARINGS, '[data-edit-hearing="h1"]', 'hearings', null, '#f-decision', 'حجز للحكم', 'decision', 'تعديل جلسة'],
];
for (const [what, key, button, tab, card, input, value, member, heading] of editCases) {
    test(`editing a ${what} keeps its identifier and moves it to the end of its collection`, async () => {
        const { page, context } = await open(office);
        await page.locator(`#nav [data-tab="${tab}"]`).click();
        if (card) await page.locator('#view').getByRole('button', { name: new RegExp(card) }).click();
        await page.locator(`#view ${button}`).first().click();
        await expectText(title(page), heading);
        await page.locator(input).fill(value);
        await save(page);
        await closed(page);
        const list = await readStorage(page, key);
        assert.equal(list.length, office[key].length);
        assert.equal(list.at(-1).id, office[key][0].id);
        assert.equal(list.at(-1)[member], value);
        await context.close();
    });
}

test('an edit attribute naming no record opens the empty new form', async () => {
    const { page, context } = await open(office);
    for (const [attr, heading] of [['data-edit-client', 'موكل جديد'], ['data-edit-case', 'قضية جديدة'], ['data-edit-hearing', 'جلسة جديدة']]) {
        await page.evaluate((a) => {
            const b = document.createElement('button');
            b.setAttribute(a, 'no-such-id');
            b.textContent = 'من وحدة أخرى';
            document.getElementById('view').appendChild(b);
        }, attr);
        await page.getByRole('button', { name: 'من وحدة أخرى' }).click();
        await expectText(title(page), heading);
        await page.getByRole('button', { name: 'إلغاء' }).click();
        await closed(page);
        await page.evaluate(() => document.querySelectorAll('#view > button').forEach((b) => b.remove()));
    }
    await context.close();
});

test('deleting a client removes the client only; its cases show it as unregistered', async () => {
    const { page, context } = await open(office);
    await page.locator('#nav [data-tab="clients"]').click();
    await page.getByRole('button', { name: /سعاد حسن/ }).click();
    await page.getByRole('button', { name: 'حذف', exact: true }).click();
    await expectText(title(page), 'حذف الموكل');
    await page.getByText('هل أنت متأكد؟ لا يمكن التراجع عن الحذف.').waitFor();
    await page.getByRole('button', { name: 'تأكيد الحذف' }).click();
    await closed(page);
    assert.deepEqual((await readStorage(page, CLIENTS)).map((c) => c.id), ['c2']);
    assert.equal((await readStorage(page, CASES)).length, 2);
    // The focus goes to the card now in the deleted one's place, not to the page.
    await expectPoll(() => focusedAttr(page, 'data-toggle-client'), 'c2');
    await page.locator('#nav [data-tab="cases"]').click();
    await page.getByText('دعوى خلع — موكل غير مسجل — ابتدائية').waitFor();
    await context.close();
});

test('deleting a case removes it with every one of its hearings and nothing else', async () => {
    const { page, context } = await open(office);
    await page.locator('#nav [data-tab="cases"]').click();
    await page.getByRole('button', { name: /رقم 15 لسنة 2026/ }).click();
    await page.getByRole('button', { name: 'حذف القضية' }).click();
    await expectText(title(page), 'حذف القضية وجلساتها');
    await page.getByRole('button', { name: 'تأكيد الحذف' }).click();
    await closed(page);
    assert.deepEqual((await readStorage(page, CASES)).map((c) => c.id), ['k2']);
    assert.deepEqual((await readStorage(page, HEARINGS)).map((h) => h.id), ['h2']);
    assert.equal((await readStorage(page, CLIENTS)).length, 2);
    await expectPoll(() => focusedAttr(page, 'data-toggle-case'), 'k2');
    await context.close();
});

test('the last hearing deleted from a case card leaves the focus on the card', async () => {
    const { page, context } = await open(office);
    await page.locator('#nav [data-tab="cases"]').click();
    await page.getByRole('button', { name: /رقم 9 لسنة 2025/ }).click();
    await page.locator('[data-edit-hearing="h2"]').click();
    await page.getByRole('button', { name: 'حذف الجلسة' }).click();
    await page.getByRole('button', { name: 'تأكيد الحذف' }).click();
    await closed(page);
    await expectCount(page.locator('[data-edit-hearing]'), 0);
    await expectPoll(() => focusedAttr(page, 'data-toggle-case'), 'k2');
    await context.close();
});

test('each record form opens with the focus in its first field to fill', async () => {
    const { page, context } = await open(office);
    const cases = [
        ['موكل جديد', 'f-name'],
        ['قضية جديدة', 'f-number'],
        ['جلسة جديدة', 'f-date'],
    ];
    for (const [button, field] of cases) {
        await page.getByRole('button', { name: button }).click();
        await expectVisible(dialog(page));
        await expectPoll(() => page.evaluate(() => document.activeElement && document.activeElement.id), field, button);
        await page.keyboard.press('Escape');
        await closed(page);
    }
    await page.locator('#nav [data-tab="hearings"]').click();
    await page.locator('[data-edit-hearing="h1"]').click();
    await expectPoll(() => page.evaluate(() => document.activeElement && document.activeElement.id), 'f-date');
    await context.close();
});

test('a hearing whose stored time is not written HH:MM keeps it through an edit of something else; a changed field wins', async () => {
    const odd = [hearing('h1', 'k1', '2026-12-20', '9:30'), hearing('h2', 'k2', '2026-12-21', 930), hearing('h3', 'k1', '2026-12-22', '10:00')];
    const { page, context } = await open({ ...office, [HEARINGS]: odd });
    await page.locator('#nav [data-tab="hearings"]').click();
    const edit = async (id, change) => {
        await page.locator(`[data-edit-hearing="${id}"]`).click();
        await change();
        await save(page);
        await closed(page);
    };
    const decide = () => page.locator('#f-decision').fill('تأجيل للاطلاع');
    // A single-digit hour is shown, and saved, with its zero.
    await page.locator('[data-edit-hearing="h1"]').click();
    await expectValue(page.locator('#f-time'), '09:30');
    await page.getByRole('button', { name: 'إلغاء' }).click();
    await edit('h1', decide);
    // A time the field cannot show stays as it was stored.
    await edit('h2', decide);
    // Emptied by the user, it is emptied.
    await edit('h3', () => page.locator('#f-time').fill(''));
    const saved = await readStorage(page, HEARINGS);
    assert.deepEqual(saved.map((h) => [h.id, h.time, h.decision]), [['h1', '09:30', 'تأجيل للاطلاع'], ['h2', 930, 'تأجيل للاطلاع'], ['h3', '', '']]);
    await context.close();
});

test('a hearing is deleted from its form after confirmation; backing out changes nothing', async () => {
    const { page, context } = await open(office);
    await page.locator('#nav [data-tab="hearings"]').click();
    await page.locator('[data-edit-hearing="h2"]').click();
    await page.getByRole('button', { name: 'حذف الجلسة' }).click();
    await expectText(title(page), 'حذف الجلسة');
    await page.getByRole('button', { name: 'تراجع' }).click();
    await closed(page);
    assert.deepEqual(await readStorage(page, HEARINGS), office[HEARINGS]);

    await page.locator('[data-edit-hearing="h2"]').click();
    await page.getByRole('button', { name: 'حذف الجلسة' }).click();
    await page.getByRole('button', { name: 'تأكيد الحذف' }).click();
    await closed(page);
    assert.deepEqual((await readStorage(page, HEARINGS)).map((h) => h.id), ['h1', 'h3']);
    await expectCount(page.locator('[data-edit-hearing="h2"]'), 0);
    // The focus goes to the line now in the deleted one's place, not to the page.
    await expectPoll(() => page.evaluate(() => document.activeElement && document.activeElement.getAttribute('data-edit-hearing')), 'h3');
    await context.close();
});

test('a save past the size limit is refused with the full-storage alert; the form keeps its input; other lists still save', async () => {
    const big = [hearing('h1', 'k1', '2026-12-20', '', { notes: 'س'.repeat(399900) })];
    const { page, context } = await open({ ...office, [HEARINGS]: big });
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); d.accept(); });
    await page.getByRole('button', { name: 'جلسة جديدة' }).click();
    await page.getByLabel('التاريخ').fill('2026-12-24');
    await page.getByLabel('ملاحظات').fill('س'.repeat(200));
    await save(page);
    await expectPoll(() => alerts, ['مساحة التخزين على هذا الجهاز قاربت على الامتلاء. احذف سجلات قديمة قبل إضافة جديدة.']);
    await expectVisible(dialog(page));
    await expectValue(page.getByLabel('التاريخ'), '2026-12-24');
    assert.deepEqual(await readStorage(page, HEARINGS), big);

    await page.getByRole('button', { name: 'إلغاء' }).click();
    await page.getByRole('button', { name: 'موكل جديد' }).click();
    await page.getByLabel('الاسم').fill('منى');
    await save(page);
    await closed(page);
    assert.equal((await readStorage(page, CLIENTS)).length, 3);
    assert.equal(alerts.length, 1);
    await context.close();
});

test('a write the browser refuses shows its alert and leaves the dialog open and the data unchanged', async () => {
    const { page, context } = await open(office, {
        init: () => {
            const setItem = Storage.prototype.setItem;
            Storage.prototype.setItem = function (k, v) {
                if (k === 'sijilon.clients.v1' && sessionStorage.getItem('__seeded')) throw new DOMException('full', 'QuotaExceededError');
                return setItem.call(this, k, v);
            };
        },
    });
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); d.accept(); });
    await page.locator('#nav [data-tab="clients"]').click();
    await page.getByRole('button', { name: /سعاد حسن/ }).click();
    await page.getByRole('button', { name: 'تعديل', exact: true }).click();
    await page.getByLabel('الاسم').fill('اسم جديد');
    await save(page);
    await expectPoll(() => alerts, ['تعذر الحفظ على هذا الجهاز.']);
    await expectVisible(dialog(page));
    await expectValue(page.getByLabel('الاسم'), 'اسم جديد');
    assert.deepEqual(await readStorage(page, CLIENTS), office[CLIENTS]);

    // A refused deletion tells the user the same way and stays open: nothing was deleted.
    await page.getByRole('button', { name: 'إلغاء' }).click();
    await page.getByRole('button', { name: 'حذف', exact: true }).click();
    await page.getByRole('button', { name: 'تأكيد الحذف' }).click();
    await expectPoll(() => alerts.length, 2);
    await expectText(title(page), 'حذف الموكل');
    await expectVisible(dialog(page));
    assert.deepEqual(await readStorage(page, CLIENTS), office[CLIENTS]);
    await page.getByRole('button', { name: 'تراجع' }).click();
    await closed(page);
    await page.getByRole('button', { name: /سعاد حسن/ }).waitFor();
    await context.close();
});
