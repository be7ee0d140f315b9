// The courts screen over the court directory: search, governorate and type chips.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, expectCount, expectPoll, expectText, expectValue } from './harness.mjs';

const app = useApp();

async function openCourts() {
    const opened = await app.open({ storage: { 'sijilon.features.v1': { welcomed: true } } });
    await opened.page.locator('#nav [data-tab="courts"]').click();
    return opened;
}

const hint = (page) => page.locator('#court-results > .sj-hint');
const names = (page) => page.locator('#court-results .sj-court-head b').allTextContents();
const chip = (page, attr, text) => page.locator(`[${attr}="${text}"]`);

test('with no filter and no search every court of the directory is listed', async () => {
    const { page, context, errors } = await openCourts();
    await expectText(hint(page), '٧١ نتيجة');
    await expectCount(page.locator('#court-results .sj-card'), 71);
    // The list itself is not a live region: it would be read whole at every key.
    assert.equal(await page.locator('#court-results').getAttribute('aria-live'), null);
    // A key that leaves the count as it was does not tell it again.
    await page.evaluate(() => {
        window.__told = 0;
        new MutationObserver(() => { window.__told++; }).observe(document.getElementById('court-count'), { childList: true, characterData: true, subtree: true });
    });
    await page.locator('#cq').press('Space');
    await expectText(hint(page), '٧١ نتيجة');
    assert.equal(await page.evaluate(() => window.__told), 0);
    await expectCount(page.locator('[data-cgov]'), 28);
    await expectText(page.locator('[data-ctype]'), ['الكل', 'ابتدائية', 'استئناف', 'اقتصادية', 'أسرة', 'عليا ونيابة']);
    await expectText(page.locator('#view .sj-chips .on'), ['الكل', 'الكل']);
    await page.getByText('بمراجعة نوفمبر ٢٠٢٦ — تأكد من العنوان قبل الزيارة.', { exact: false }).waitFor();

    const north = page.locator('#court-results .sj-card').filter({ hasText: 'محكمة شمال القاهرة الابتدائية' });
    await expectText(north.locator('.sj-badge.live'), 'ابتدائية');
    await expectText(north.locator('.sj-addr'), 'شارع امتداد رمسيس – ميدان العباسية – امام كلية الشرطة – القاهرة');
    await expectText(north.locator('p.sj-sub'), 'القاهرة');
    assert.match(await north.locator('.sj-subs').textContent(), /^تابع لها: مجمع محاكم مصر الجديدة، مجمع محاكم الاميرية، /);
    await expectCount(north.locator('.sj-flag'), 0);
    const october = page.locator('#court-results .sj-card').filter({ hasText: 'محكمة السادس من أكتوبر الابتدائية' });
    await expectText(october.locator('.sj-flag'), 'تأكد قبل الزيارة');
    assert.deepEqual(errors, []);
    await context.close();
});

test('the type badges follow the court type', async () => {
    const { page, context } = await openCourts();
    const got = await page.evaluate(() => ['ابتدائية', 'استئناف', 'اقتصادية', 'أسرة', 'عليا', 'نيابة', '<b>'].map(courtTypeBadge));
    assert.deepEqual(got, ['live', 'held', 'done', 'over', 'top', 'pros', 'over'].map((cls, i) =>
        `<span class="sj-badge ${cls}">${['ابتدائية', 'استئناف', 'اقتصادية', 'أسرة', 'عليا', 'نيابة', '&lt;b&gt;'][i]}</span>`));
    await context.close();
});

test('the chip for the highest courts and the prosecution yields exactly those three', async () => {
    const { page, context } = await openCourts();
    await chip(page, 'data-ctype', 'عليا ونيابة').click();
    await expectPoll(() => names(page), ['المحكمة الدستورية العليا', 'محكمة النقض المصرية', 'مكتب النائب العام']);
    await expectText(hint(page), '٣ نتيجة');
    await expectCount(page.locator('.sj-badge.top'), 2);
    await expectCount(page.locator('.sj-badge.pros'), 1);
    await context.close();
});

const searches = [
    ['a town listed only among a court\'s lower courts', 'مطوبس', ['محكمة كفر الشيخ الابتدائية']],
    ['a street of an address', 'سبيل المؤمنين', ['محكمة أسرة مدينة نصر']],
    ['a name written without the hamza of the stored form', 'اسيوط', []],
    ['text with spaces around it', '  محكمة النقض  ', ['محكمة النقض المصرية']],
];
for (const [what, typed, want] of searches) {
    test(`searching for ${what}`, async () => {
        const { page, context } = await openCourts();
        await page.locator('#cq').pressSequentially(typed);
        if (want.length) {
            await page.locator('#court-results .sj-card').first().waitFor();
            await expectPoll(() => names(page), want);
        } else {
            await page.locator('#court-results').getByText('لا نتائج مطابقة.').waitFor();
            await expectCount(page.locator('#court-results .sj-card'), 0);
        }
        // A screen reader is told the count, from a status apart from the list.
        await expectText(page.locator('#court-count[role="status"]'), await hint(page).textContent());
        // Only the results were redrawn: the box kept its focus and its text.
        assert.equal(await page.evaluate(() => document.activeElement.id), 'cq');
        await expectValue(page.locator('#cq'), typed);
        await context.close();
    });
}

test('a governorate without an economic court shows no result for that type', async () => {
    const { page, context } = await openCourts();
    await chip(page, 'data-cgov', 'الجيزة').click();
    const giza = await names(page);
    assert.ok(giza.length >= 3 && giza.includes('محكمة السادس من أكتوبر الابتدائية'));
    await chip(page, 'data-ctype', 'اقتصادية').click();
    await expectText(hint(page), 'لا نتائج مطابقة.');
    await expectText(page.locator('#view .sj-chips .on'), ['الجيزة', 'اقتصادية']);
    await chip(page, 'data-cgov', 'الإسكندرية').click();
    await expectPoll(() => names(page), ['محكمة الإسكندرية الاقتصادية']);
    await context.close();
});

test('coming back to the screen keeps the chips and clears the search', async () => {
    const { page, context } = await openCourts();
    await chip(page, 'data-cgov', 'القاهرة').click();
    await chip(page, 'data-ctype', 'أسرة').click();
    await page.locator('#cq').fill('المعادي');
    await expectText(hint(page), '١ نتيجة');
    await page.locator('#nav [data-tab="home"]').click();
    await page.locator('#nav [data-tab="courts"]').click();
    await expectValue(page.locator('#cq'), '');
    await expectText(page.locator('#view .sj-chips .on'), ['القاهرة', 'أسرة']);
    await expectText(hint(page), '٦ نتيجة');
    assert.equal(await page.evaluate(() => courtQuery), '');
    await context.close();
});
