// Record text is data, never markup: a record whose every field carries an
// HTML or script payload shows as inert text everywhere it appears.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, expectAttribute, expectText, expectValue } from './harness.mjs';

const app = useApp();

const P = `"><img src=x onerror=alert(1)><script>alert(2)</script>' onfocus='alert(3)' &amp;`;
const each = (o, tag) => Object.fromEntries(Object.keys(o).map((k) => [k, `${P}${tag}.${k}`]));

const evilClient = each({ id: 0, name: 0, kind: 0, phone: 0, nationalId: 0, address: 0, notes: 0 }, 'c');
const evilCase = {
    ...each({ id: 0, number: 0, year: 0, subject: 0, opponent: 0, court: 0, circuit: 0, fees: 0, level: 0, status: 0, notes: 0 }, 'k'),
    clientId: evilClient.id,
};
const evilHearing = { ...each({ id: 0, date: 0, time: 0, decision: 0, notes: 0 }, 'h'), caseId: evilCase.id };
// Same payloads on a hearing dated today, so it reaches the home screen's lists.
const todayHearing = { ...each({ id: 0, time: 0, decision: 0, notes: 0 }, 't'), caseId: evilCase.id, date: '2026-12-16' };

/** Nothing of the payload became markup or ran. */
async function assertInert(page, where) {
    const found = await page.evaluate(() => ({
        imgs: document.querySelectorAll('img[src="x"], img:not([src$=".png"])').length,
        scripts: [...document.scripts].filter((s) => s.textContent.includes('alert(')).length,
        handlers: document.querySelectorAll('[onerror], [onfocus]').length,
    }));
    assert.deepEqual(found, { imgs: 0, scripts: 0, handlers: 0 }, where);
}

test('a record made of script payloads is inert text on every screen, card, line, form and list', async () => {
    const { page, context, errors } = await app.open({
        storage: {
            'sijilon.features.v1': { welcomed: true },
            'sijilon.clients.v1': [evilClient],
            'sijilon.cases.v1': [evilCase],
            'sijilon.hearings.v1': [evilHearing, todayHearing],
        },
    });
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
    const visible = (text) => page.getByText(text, { exact: false }).first().waitFor();

    // Home: today's line with the case and client text.
    await visible(`${P}t.decision`);
    await visible(`${P}k.subject`);
    await visible(`${P}c.name — ${P}k.court`);
    await assertInert(page, 'home');

    await page.locator('#nav [data-tab="hearings"]').click();
    await visible(`${P}h.decision`);
    await assertInert(page, 'hearings');

    await page.locator('#nav [data-tab="cases"]').click();
    await page.locator('#view [data-toggle-case]').click();
    for (const k of ['opponent', 'circuit', 'fees', 'notes']) await visible(`${P}k.${k}`);
    await visible(`${P}k.status`);
    // The decorations took the payload client's name for its initial, as text.
    await expectAttribute(page.locator('#view [data-toggle-case]'), 'data-init', '"');
    await assertInert(page, 'case card');

    await page.locator('#view [data-edit-case]').click();
    for (const [id, k] of [['f-number', 'number'], ['f-year', 'year'], ['f-subject', 'subject'], ['f-opponent', 'opponent'],
        ['f-court', 'court'], ['f-circuit', 'circuit'], ['f-fees', 'fees'], ['f-notes', 'notes']]) {
        assert.equal(await page.locator('#' + id).inputValue(), `${P}k.${k}`, id);
    }
    await expectText(page.locator('#f-client option'), `${P}c.name`);
    await expectValue(page.locator('#f-client'), evilClient.id);
    await assertInert(page, 'case form');
    await page.getByRole('button', { name: 'إلغاء' }).click();

    await page.locator('#view .sj-card-body [data-edit-hearing]').first().click();
    await expectText(page.locator('#f-case option'), `رقم ${P}k.number لسنة ${P}k.year — ${P}k.subject`);
    await expectValue(page.locator('#f-case'), evilCase.id);
    await expectValue(page.locator('#f-decision'), `${P}h.decision`);
    await assertInert(page, 'hearing form');
    await page.getByRole('button', { name: 'إلغاء' }).click();

    await page.locator('#nav [data-tab="clients"]').click();
    await page.locator('#view [data-toggle-client]').click();
    for (const k of ['kind', 'nationalId', 'address', 'notes']) await visible(`${P}c.${k}`);
    await expectAttribute(page.getByRole('link', { name: `${P}c.phone` }), 'href', `tel:${P}c.phone`);
    await assertInert(page, 'client card');
    await page.locator('#view [data-edit-client]').click();
    for (const [id, k] of [['f-name', 'name'], ['f-phone', 'phone'], ['f-nid', 'nationalId'], ['f-addr', 'address'], ['f-notes', 'notes']]) {
        assert.equal(await page.locator('#' + id).inputValue(), `${P}c.${k}`, id);
    }
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.locator('#dlg').waitFor({ state: 'hidden' });
    const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('sijilon.clients.v1')));
    assert.equal(saved[0].id, evilClient.id);

    await page.locator('#nav [data-tab="courts"]').click();
    await page.locator('#cq').fill(P);
    await page.locator('#court-results').getByText('لا نتائج مطابقة.').waitFor();
    await assertInert(page, 'courts');

    assert.deepEqual(dialogs, []);
    assert.deepEqual(errors, []);
    await context.close();
});
