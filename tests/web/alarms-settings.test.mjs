// The alarm settings card of the account screen's settings tab and the
// per-case alarm switch on the cases screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, expectText, expectCount, expectValue, expectPoll, readStorage } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();
const SETTINGS = 'sijilon.features.v1';

const bridges = () => {
    window.__sent = [];
    window.SijilonNotify = { sync: (json) => window.__sent.push(JSON.parse(json)) };
};
const office = {
    [CLIENTS]: [client('c1', 'سعاد حسن')],
    [CASES]: [kase('k1', '15', '2026', 'c1'), kase('k2', '16', '2026', 'c1')],
    [HEARINGS]: [hearing('h1', 'k1', '2026-12-17', '10:00'), hearing('h2', 'k2', '2026-12-17', '11:00')],
};

async function settingsTab(page) {
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.getByRole('tab', { name: 'إعدادات' }).click();
    await page.locator('#fm-notifcard').waitFor();
}

const LEADS = [['1', 'قبلها بساعة + مساء اليوم السابق'], ['3', 'قبلها بـ٣ ساعات + مساء اليوم السابق'], ['eve', 'مساء اليوم السابق فقط']];

for (const [host, init, lines] of [
    ['inside the Android shell', bridges, ['مفعّلة. هيوصلك تنبيه قبل كل جلسة بساعة وفي مساء اليوم السابق، حتى والتطبيق مقفول.', 'التوقيت تقريبي (ممكن يتأخر دقائق لتوفير البطارية). التنبيهات بتتحدّث تلقائيًا لما تعدّل الجلسات.']],
    ['on the desktop', undefined, ['التنبيهات خارج التطبيق تعمل في تطبيق الأندرويد: تنبيه قبل كل جلسة بساعة وفي مساء اليوم السابق، حتى والتطبيق مقفول.']],
]) {
    test(`the settings card ${host}: what it says, the lead selector and its stored value, once however often the tab redraws`, async () => {
        const { page, context, errors } = await openOffice(app, { ...office, [SETTINGS]: { welcomed: true, notifLead: 'eve' } }, { init });
        await settingsTab(page);
        const card = page.locator('#fm-notifcard');
        await expectText(card.locator('h3'), 'تنبيهات الجلسات');
        assert.deepEqual(await card.locator('p').allTextContents(), [...lines, 'وفي كل قضية زر لإيقاف أو تشغيل تنبيهات القضية دي.']);
        const lead = card.getByLabel('موعد التنبيه قبل الجلسة');
        assert.deepEqual(await lead.locator('option').evaluateAll((os) => os.map((o) => [o.value, o.textContent])), LEADS);
        await expectValue(lead, 'eve');
        await page.evaluate(() => { render(); render(); });
        await page.locator('#fm-notifcard').waitFor();
        await expectCount(page.locator('#fm-notifcard'), 1);

        await page.getByLabel('موعد التنبيه قبل الجلسة').selectOption('3');
        await expectText(page.locator('.fm-toast'), 'تم حفظ موعد التنبيه');
        assert.equal((await readStorage(page, SETTINGS)).notifLead, '3');
        if (init) {
            await expectPoll(() => page.evaluate(() => window.__sent.at(-1).some((a) => a.title === 'جلسة بعد ٣ ساعات')), true, 'the list sent with the new lead');
        }
        await page.reload();
        await settingsTab(page);
        await expectValue(page.getByLabel('موعد التنبيه قبل الجلسة'), '3');
        // Only on the settings tab.
        await page.getByRole('tab', { name: 'عن التطبيق' }).click();
        await expectCount(page.locator('#fm-notifcard'), 0);
        assert.deepEqual(errors, []);
        await context.close();
    });
}

test('the case switch: before the folder button, muting and unmuting the case, the list sent again at once', async () => {
    const { page, context, errors } = await openOffice(app, office, { init: bridges });
    await page.getByRole('navigation', { name: 'الأقسام' }).getByRole('button', { name: 'القضايا' }).click();
    await page.locator('[data-toggle-case="k1"]').click();
    const actions = page.locator('.sj-card-body .sj-actions');
    for (let i = 0; i < 3; i++) await page.evaluate(() => render());
    await expectCount(actions.locator('[data-fm="casenotif"]'), 1);
    const buttons = await actions.getByRole('button').allTextContents();
    const edit = buttons.indexOf('تعديل القضية');
    assert.deepEqual(buttons.slice(edit - 2, edit + 1), ['تنبيهات القضية: شغالة', 'حافظة القضية PDF', 'تعديل القضية']);

    const sentFor = () => page.evaluate(() => window.__sent.at(-1).filter((a) => a.title !== 'نسخة احتياطية').map((a) => a.text.includes('قضية 15 ') ? 'k1' : 'k2'));
    await expectPoll(() => page.evaluate(() => window.__sent.length > 0), true, 'the first send');
    const before = await page.evaluate(() => window.__sent.length);
    await actions.getByRole('button', { name: 'تنبيهات القضية: شغالة' }).click();
    await expectText(page.locator('.fm-toast'), 'تنبيهات القضية متوقفة');
    await expectText(actions.locator('[data-fm="casenotif"]'), 'تنبيهات القضية: متوقفة');
    assert.deepEqual((await readStorage(page, SETTINGS)).notifMuted, ['k1']);
    assert.equal(await page.evaluate(() => window.__sent.length), before + 1);
    assert.ok(!(await sentFor()).includes('k1'));

    // Redrawn, the label reads from storage.
    await page.evaluate(() => render());
    await expectText(page.locator('[data-fm="casenotif"]'), 'تنبيهات القضية: متوقفة');
    await page.locator('[data-fm="casenotif"]').click();
    await expectText(page.locator('.fm-toast'), 'تنبيهات القضية شغالة');
    assert.deepEqual((await readStorage(page, SETTINGS)).notifMuted, []);
    assert.ok((await sentFor()).includes('k1'));
    assert.deepEqual(errors, []);
    await context.close();
});
