// Sharing the application and rating it: the about tab's card, the
// recommendation through WhatsApp or the system share sheet (present,
// cancelled or absent), and the rating with and without a star.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectAttribute, expectCount, expectPoll, expectText, expectValue, useApp } from './harness.mjs';
import { openOffice } from './records.mjs';

const app = useApp();
const dialog = (page) => page.getByRole('dialog');
const SHARE = 'أنا بستخدم تطبيق «مكتب سجيلون» لتنظيم الموكلين والقضايا والجلسات مع تذكير قبل الموعد، وبياناتي على جهازي. جرّبه:\nhttps://sijilon.example/download';

// The system share sheet, stood in before the page's scripts: what it was
// handed goes to window.__shared; window.__cancel makes it a cancelled share.
const shareSheet = () => {
    window.__shared = [];
    navigator.share = (data) => {
        window.__shared.push(data);
        return window.__cancel ? Promise.reject(new DOMException('cancelled', 'AbortError')) : Promise.resolve();
    };
};
const noShareSheet = () => { delete Navigator.prototype.share; delete navigator.share; };

// Outside addresses the page opens (through a link to a new context),
// recorded before any handler of the page sees the click. Opening one really
// is tested with the messages; here only the addresses count.
const recordOpens = () => {
    window.__opened = [];
    document.addEventListener('click', (e) => {
        const a = e.target instanceof Element ? e.target.closest('a[target="_blank"]') : null;
        if (a) window.__opened.push({ href: a.href, rel: a.rel });
        if (a) e.preventDefault();
    }, true);
};
const opens = (page) => page.evaluate(() => window.__opened.map((o) => {
    const u = new URL(o.href);
    return [u.origin + u.pathname, u.searchParams.get('text'), o.rel.split(' ').includes('noopener')];
}));
const both = (...fns) => fns.map((f) => `(${f})();`).join('\n');

async function openShare(page) {
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.locator('[data-acct="about"]').click();
    await expectText(page.locator('#ft-about h3'), 'انشر التطبيق');
}

test('the about tab carries one share card whose two buttons open the same dialog', async () => {
    const { page, errors } = await openOffice(app);
    await openShare(page);
    await page.locator('[data-acct="tools"]').click();
    await page.locator('[data-acct="about"]').click();
    await expectCount(page.locator('#ft-about'), 1);
    for (const name of ['شارك التطبيق', 'قيّمه']) {
        await page.locator('#ft-about').getByRole('button', { name }).click();
        await dialog(page).getByRole('heading', { name: 'شارك التطبيق' }).waitFor();
        await expectValue(page.locator('#ft-share-text'), SHARE);
        await expectText(dialog(page).locator('.ft-share-head b'), 'التطبيق نفعك؟ شاركه مع زميلك');
        await dialog(page).getByRole('button', { name: 'إغلاق' }).click();
    }
    assert.deepEqual(errors, []);
});

test('the recommendation, as edited, goes to WhatsApp without a recipient or to the share sheet where there is one', async () => {
    const edited = SHARE + ' زميلي';
    const wa = ['https://wa.me/', edited, true];
    const cases = [
        // [the browser, a cancelled share, what the share sheet got, what opened]
        [noShareSheet, false, undefined, [wa, wa]],
        [shareSheet, false, [{ text: edited }], [wa]],
        [shareSheet, true, [{ text: edited }], [wa]],
    ];
    for (const [init, cancel, sheet, opened] of cases) {
        const { page, context, errors } = await openOffice(app, {}, { init: both(recordOpens, init) });
        await openShare(page);
        await page.locator('#ft-about').getByRole('button', { name: 'شارك التطبيق' }).click();
        await page.locator('#ft-share-text').fill(edited);
        await page.evaluate((c) => { window.__cancel = c; }, cancel);
        await dialog(page).getByRole('button', { name: 'مشاركة على واتساب' }).click();
        await dialog(page).getByRole('button', { name: 'مشاركة بتطبيق آخر' }).click();
        // Past the share sheet's answer, and the page's handling of it.
        await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
        await expectPoll(() => opens(page), opened, `opened (${init.name}, cancel ${cancel})`);
        if (sheet) assert.deepEqual(await page.evaluate(() => window.__shared), sheet);
        assert.deepEqual(errors, []);
        await context.close();
    }
});

test('rating: no star gives the alert and opens nothing; stars light up to the one chosen; a reopened dialog starts without stars', async () => {
    const { page, errors } = await openOffice(app, {}, { init: recordOpens });
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); d.dismiss(); });
    await openShare(page);
    await page.locator('#ft-about').getByRole('button', { name: 'قيّمه' }).click();
    const send = dialog(page).getByRole('button', { name: 'ابعت تقييمك على واتساب' });
    const NO_STAR = 'اختار عدد النجوم الأول.';
    await send.click();
    await expectPoll(async () => alerts, [NO_STAR], 'alerts');
    await dialog(page).getByRole('button', { name: '2 من 5' }).click();
    await dialog(page).getByRole('button', { name: '4 من 5' }).click();
    assert.deepEqual(await dialog(page).locator('.ft-star').evaluateAll((bs) => bs.map((b) => b.classList.contains('on'))), [true, true, true, true, false]);
    await expectAttribute(dialog(page).getByRole('button', { name: '4 من 5' }), 'aria-pressed', 'true');
    await page.locator('#ft-rate-text').fill('  تطبيق ممتاز <b>جدًا</b>  ');
    await send.click();
    // Without a comment, the first line alone.
    await page.locator('#ft-rate-text').fill('');
    await dialog(page).getByRole('button', { name: '5 من 5' }).click();
    await send.click();
    const to = 'https://wa.me/';
    await expectPoll(() => opens(page), [
        [to, 'تقييم تطبيق مكتب سجيلون: 4 من 5 نجوم.\nتطبيق ممتاز <b>جدًا</b>', true],
        [to, 'تقييم تطبيق مكتب سجيلون: 5 من 5 نجوم.', true],
    ], 'ratings opened');
    // Closed and opened again: no star is chosen.
    await dialog(page).getByRole('button', { name: 'إغلاق' }).click();
    await page.locator('#ft-about').getByRole('button', { name: 'شارك التطبيق' }).click();
    await expectCount(dialog(page).locator('.ft-star.on'), 0);
    await send.click();
    await expectPoll(async () => alerts, [NO_STAR, NO_STAR], 'alerts');
    assert.equal((await opens(page)).length, 2);
    assert.deepEqual(errors, []);
});
