// Records kept whole: references to deleted records, repeated identifiers,
// stored values of odd shapes, full storage and refused deletions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, readStorage } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();
const open = (storage, o) => openOffice(app, storage, o);

const dialog = (page) => page.locator('#dlg');
const save = (page) => page.getByRole('button', { name: 'حفظ' }).click();
const closed = (page) => dialog(page).waitFor({ state: 'hidden' });
const tab = (page, name) => page.locator(`#nav [data-tab="${name}"]`).click();
const selected = (page, id) => page.locator(`#${id}`).evaluate((s) => [s.value, s.selectedOptions[0].textContent]);

// [what, stored records, screen, card to open, edit button, list, text of the missing one, member]
const missingRefs = [
    ['a case whose client was deleted', {
        [CLIENTS]: [client('c1', 'سعاد حسن'), client('c2', 'منى')],
        [CASES]: [kase('k1', '15', '2026', 'gone', { subject: 'نفقة' })],
    }, 'cases', /رقم 15 لسنة 2026/, 'تعديل القضية', 'f-client', 'موكل غير مسجل', CASES, 'clientId'],
    ['a hearing whose case was deleted', {
        [CLIENTS]: [client('c1', 'سعاد حسن')],
        [CASES]: [kase('k1', '15', '2026', 'c1'), kase('k2', '16', '2026', 'c1')],
        [HEARINGS]: [hearing('h1', 'gone', '2026-12-20')],
    }, 'hearings', null, null, 'f-case', 'قضية غير مسجلة', HEARINGS, 'caseId'],
];
for (const [what, office, screen, card, edit, list, missing, key, member] of missingRefs) {
    test(`editing ${what} keeps the reference until the user picks another`, async () => {
        const { page, context, errors } = await open(office);
        await tab(page, screen);
        if (card) await page.getByRole('button', { name: card }).click();
        const opener = edit ? page.getByRole('button', { name: edit }) : page.locator('[data-edit-hearing="h1"]');
        await opener.click();
        assert.deepEqual(await selected(page, list), ['gone', missing]);
        await page.locator('#f-notes').fill('تعديل بسيط');
        await save(page);
        await closed(page);
        assert.equal((await readStorage(page, key))[0][member], 'gone');

        // Picking one from the list does change it.
        await opener.click();
        const other = await page.locator(`#${list} option`).nth(2).getAttribute('value');
        await page.locator(`#${list}`).selectOption(other);
        await save(page);
        await closed(page);
        assert.equal((await readStorage(page, key))[0][member], other);
        assert.deepEqual(errors, []);
        await context.close();
    });
}

// Two clients, two cases and two hearings sharing their identifiers, told
// apart only by what they hold.
const namesakes = {
    [CLIENTS]: [client('c1', 'سعاد حسن'), client('c1', 'منى فؤاد')],
    [CASES]: [kase('k1', '15', '2026', 'c1'), kase('k1', '16', '2026', 'c1')],
    [HEARINGS]: [hearing('h1', 'k1', '2026-12-20', '', { decision: 'أولى' }), hearing('h1', 'k1', '2026-12-22', '', { decision: 'ثانية' })],
};

test('with repeated identifiers, opening a card opens that record only', async () => {
    const { page, context } = await open(namesakes);
    await tab(page, 'clients');
    await page.getByRole('button', { name: /منى فؤاد/ }).click();
    assert.deepEqual(await page.locator('[aria-expanded="true"]').allInnerTexts().then((t) => t.map((x) => x.split('\n')[0])), ['منى فؤاد']);
    await tab(page, 'cases');
    await page.getByRole('button', { name: /رقم 15 لسنة 2026/ }).click();
    assert.equal(await page.locator('.sj-card-body').count(), 1);
    assert.match(await page.locator('[aria-expanded="true"]').innerText(), /رقم 15 لسنة 2026/);
    // The second one opens in its place, then closes.
    await page.getByRole('button', { name: /رقم 16 لسنة 2026/ }).click();
    assert.match(await page.locator('[aria-expanded="true"]').innerText(), /رقم 16 لسنة 2026/);
    await page.getByRole('button', { name: /رقم 16 لسنة 2026/ }).click();
    assert.equal(await page.locator('[aria-expanded="true"]').count(), 0);
    await context.close();
});

// [what, screen, card, edit button, field, value, key, the namesake left as it was]
const namesakeEdits = [
    ['client', 'clients', /منى فؤاد/, 'تعديل', '#f-name', 'منى فؤاد علي', CLIENTS, 'name'],
    ['case', 'cases', /رقم 16 لسنة 2026/, 'تعديل القضية', '#f-subject', 'تعويض', CASES, 'subject'],
    ['hearing', 'hearings', null, null, '#f-notes', 'ملاحظة', HEARINGS, 'notes'],
];
for (const [what, screen, card, edit, field, value, key, member] of namesakeEdits) {
    test(`editing the second ${what} of one identifier changes that one and leaves its namesake`, async () => {
        const { page, context } = await open(namesakes);
        await tab(page, screen);
        if (card) {
            await page.getByRole('button', { name: card }).click();
            await page.getByRole('button', { name: edit, exact: true }).click();
        } else {
            await page.getByRole('button', { name: /القرار: ثانية/ }).click();
        }
        await page.locator(field).fill(value);
        await save(page);
        await closed(page);
        const stored = await readStorage(page, key);
        assert.deepEqual(stored[0], namesakes[key][0]);
        assert.deepEqual(stored[1], { ...namesakes[key][1], [member]: value });
        await context.close();
    });
}

test('deleting one of two namesakes removes that one only; hearings go with the last case of their identifier', async () => {
    const { page, context } = await open(namesakes);
    const confirm = () => page.getByRole('button', { name: 'تأكيد الحذف' }).click();
    await tab(page, 'clients');
    await page.getByRole('button', { name: /منى فؤاد/ }).click();
    await page.getByRole('button', { name: 'حذف', exact: true }).click();
    await confirm();
    await closed(page);
    assert.deepEqual(await readStorage(page, CLIENTS), [namesakes[CLIENTS][0]]);

    await tab(page, 'hearings');
    await page.getByRole('button', { name: /القرار: أولى/ }).click();
    await page.getByRole('button', { name: 'حذف الجلسة' }).click();
    await confirm();
    await closed(page);
    assert.deepEqual(await readStorage(page, HEARINGS), [namesakes[HEARINGS][1]]);

    await tab(page, 'cases');
    await page.getByRole('button', { name: /رقم 16 لسنة 2026/ }).click();
    await page.getByRole('button', { name: 'حذف القضية' }).click();
    await confirm();
    await closed(page);
    assert.deepEqual(await readStorage(page, CASES), [namesakes[CASES][0]]);
    assert.equal((await readStorage(page, HEARINGS)).length, 1);
    await page.getByRole('button', { name: /رقم 15 لسنة 2026/ }).click();
    await page.getByRole('button', { name: 'حذف القضية' }).click();
    await confirm();
    await closed(page);
    assert.deepEqual([await readStorage(page, CASES), await readStorage(page, HEARINGS)], [[], []]);
    await context.close();
});

const DEPTH = 20000;
const deep = (open, close) => open.repeat(DEPTH) + close.repeat(DEPTH);
test('values of odd shapes are shown as text or left out; no screen and no save stops on them', async () => {
    const clientsText = '[' + [
        JSON.stringify({ id: { x: 1 }, name: { toString: 'x', valueOf: 1 }, kind: 'فرد', phone: ['010', 2], notes: { n: 1 } }),
        JSON.stringify(client('c2', 'سعاد حسن')),
        `{"id":"c3","name":"عميق","notes":${deep('{"a":', '}').replace('{"a":}', '{"a":1}')}}`,
        deep('[', ']'),
    ].join(',') + ']';
    const { page, context, errors } = await open({
        [CLIENTS]: clientsText,
        [CASES]: [kase({ id: 'k' }, { toString: 'رقم' }, '2026', { x: 1 }, { subject: [1, [2]] })],
        [HEARINGS]: [hearing('h1', { id: 'k' }, { d: 1 }, { t: 2 }, { decision: { toString: 'قرار' } })],
    });
    for (const name of ['hearings', 'cases', 'clients', 'courts', 'home']) await tab(page, name);
    await tab(page, 'clients');
    await page.getByRole('button', { name: /عميق/ }).click();
    await page.getByText('{"a":{"a":{"a":').waitFor();
    await page.getByRole('button', { name: /\{"toString":"x","valueOf":1\}/ }).click();
    await page.getByText('["010",2]').waitFor();
    await page.getByRole('button', { name: 'تعديل', exact: true }).click();
    assert.equal(await page.locator('#f-name').inputValue(), '{"toString":"x","valueOf":1}');
    await page.locator('#f-name').fill('اسم مصحح');
    await save(page);
    await closed(page);
    await tab(page, 'cases');
    await page.getByRole('button', { name: /رقم \{"toString":"رقم"\}/ }).click();
    await page.getByRole('button', { name: 'تعديل القضية' }).click();
    await save(page);
    await closed(page);

    // The deep record and the deep element are written back whole.
    const depth = await page.evaluate(() => {
        const list = JSON.parse(localStorage.getItem('sijilon.clients.v1'));
        let n = 0;
        for (let v = list.find((c) => c && c.id === 'c3').notes; v && typeof v === 'object'; v = v.a) n++;
        let m = 0;
        for (let v = list.find(Array.isArray); Array.isArray(v); v = v[0]) m++;
        return [list.length, list.map((c) => c && c.name), n, m];
    });
    assert.deepEqual(depth, [4, ['سعاد حسن', 'عميق', undefined, 'اسم مصحح'], DEPTH, DEPTH]);
    const [edited] = await readStorage(page, CASES);
    assert.deepEqual([edited.id, edited.number, edited.clientId], ['{"id":"k"}', '{"toString":"رقم"}', '{"x":1}']);
    assert.deepEqual(errors, []);
    await context.close();
});

test('unreadable text that full storage cannot keep aside is offered as a file before the save goes on', async () => {
    const unreadable = '[{"id":"k1","number":"12"';
    const { page, context } = await open({ [CLIENTS]: [client('c1', 'سعاد حسن')], [CASES]: unreadable }, {
        init: () => {
            const setItem = Storage.prototype.setItem;
            Storage.prototype.setItem = function (k, v) {
                if (k.includes('.unreadable') && sessionStorage.getItem('__seeded')) throw new DOMException('full', 'QuotaExceededError');
                return setItem.call(this, k, v);
            };
        },
    });
    const asked = [];
    let answer = false;
    page.on('dialog', (d) => { asked.push([d.type(), d.message()]); if (answer) d.accept(); else d.dismiss(); });
    await page.getByRole('button', { name: 'قضية جديدة' }).click();
    await page.locator('#f-number').fill('77');
    await save(page);
    // Declined: nothing written, the form keeps its input.
    assert.equal(asked.length, 1);
    assert.equal(asked[0][0], 'confirm');
    assert.match(asked[0][1], /بيانات قديمة غير مقروءة محفوظة في قائمة القضايا، ومساحة التخزين على هذا الجهاز ممتلئة/);
    assert.equal(await readStorage(page, CASES), unreadable);
    assert.equal(await page.locator('#f-number').inputValue(), '77');

    answer = true;
    const [download] = await Promise.all([page.waitForEvent('download'), save(page)]);
    assert.equal(download.suggestedFilename(), 'sijilon.cases.v1.unreadable.txt');
    const chunks = [];
    for await (const c of await download.createReadStream()) chunks.push(c);
    assert.equal(Buffer.concat(chunks).toString('utf8'), unreadable);
    assert.equal(await readStorage(page, CASES), unreadable);
    assert.equal(await dialog(page).isVisible(), true);

    // Taken away as a file: the next save goes through, asking nothing more.
    await save(page);
    await closed(page);
    assert.deepEqual((await readStorage(page, CASES)).map((c) => c.number), ['77']);
    assert.equal(asked.length, 2);
    await context.close();
});

test('a case deletion whose hearings write is refused stays open and finishes when tried again', async () => {
    const office = {
        [CLIENTS]: [client('c1', 'سعاد حسن')],
        [CASES]: [kase('k1', '15', '2026', 'c1'), kase('k2', '16', '2026', 'c1')],
        [HEARINGS]: [hearing('h1', 'k1', '2026-12-20'), hearing('h2', 'k2', '2026-12-21')],
    };
    const { page, context } = await open(office, {
        init: () => {
            const setItem = Storage.prototype.setItem;
            Storage.prototype.setItem = function (k, v) {
                if (k === 'sijilon.hearings.v1' && window.refuseHearings) throw new DOMException('full', 'QuotaExceededError');
                return setItem.call(this, k, v);
            };
        },
    });
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); d.accept(); });
    await page.evaluate(() => { window.refuseHearings = true; });
    await tab(page, 'cases');
    await page.getByRole('button', { name: /رقم 15 لسنة 2026/ }).click();
    await page.getByRole('button', { name: 'حذف القضية' }).click();
    await page.getByRole('button', { name: 'تأكيد الحذف' }).click();
    assert.deepEqual(alerts, ['تعذر الحفظ على هذا الجهاز.']);
    assert.equal(await page.locator('#dlg-title').textContent(), 'حذف القضية وجلساتها');
    assert.deepEqual((await readStorage(page, CASES)).map((c) => c.id), ['k2']);
    assert.deepEqual(await readStorage(page, HEARINGS), office[HEARINGS]);

    await page.evaluate(() => { window.refuseHearings = false; });
    await page.getByRole('button', { name: 'تأكيد الحذف' }).click();
    await closed(page);
    assert.deepEqual((await readStorage(page, HEARINGS)).map((h) => h.id), ['h2']);
    assert.deepEqual((await readStorage(page, CASES)).map((c) => c.id), ['k2']);
    await context.close();
});
