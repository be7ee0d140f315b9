// The archive shortcut on the cases screen with its count and the way back,
// and the home screen's row for sharing the application.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { CLIENTS, CASES, client, kase, openOffice } from './records.mjs';

const app = useApp();

const office = {
    [CLIENTS]: [client('c1', 'سعاد حسن')],
    [CASES]: [
        kase('k1', '15', '2026', 'c1'), kase('k2', '7', '2025', 'c1', { status: 'منتهية' }),
        kase('k3', '3', '2024', 'c1', { status: 'منتهية' }), kase('k4', '44', '2026', 'c1', { status: 'صدر الحكم' }),
    ],
};

const lit = (page) => page.locator('#nav [data-tab].on').evaluateAll((els) => els.map((e) => e.getAttribute('data-tab')));
const archiveButton = (page) => page.locator('.sj-bar #v5-arch');

test('the cases screen carries the archive with its count; finishing a case raises it; the archive keeps the cases tab lit and leads back', async () => {
    const { page, context, errors } = await openOffice(app, office);
    await page.locator('#nav [data-tab="cases"]').click();
    await archiveButton(page).waitFor();
    assert.equal(await archiveButton(page).locator('b').textContent(), '2');
    assert.equal(await page.locator('.sj-bar > :last-child').getAttribute('id'), 'v5-arch');
    assert.equal(await page.locator('#v5-arch').count(), 1);

    await page.getByRole('button', { name: /^رقم 15 لسنة/ }).click();
    await page.getByRole('button', { name: 'تعديل القضية' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'منتهية', exact: true }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'حفظ' }).click();
    await archiveButton(page).locator('b').filter({ hasText: /^3$/ }).waitFor();

    await archiveButton(page).click();
    await page.getByRole('heading', { name: 'الأرشيف', exact: true }).waitFor();
    assert.deepEqual(await lit(page), ['cases']);
    const back = page.locator('.sj-bar').getByRole('button', { name: 'رجوع للقضايا' });
    assert.equal(await back.count(), 1);
    assert.equal(await page.locator('.sj-bar > :last-child').getAttribute('id'), 'v5-back');
    assert.equal(await page.locator('#view [data-toggle-case]').count(), 3);
    // Redraws inside the archive add nothing twice.
    await page.getByRole('button', { name: /^رقم 7 لسنة/ }).click();
    assert.equal(await back.count(), 1);
    assert.deepEqual(await lit(page), ['cases']);

    await back.click();
    await page.getByRole('heading', { name: 'القضايا', exact: true }).waitFor();
    assert.deepEqual(await lit(page), ['cases']);
    assert.equal(await page.locator('#view [data-toggle-case]').count(), 1);
    assert.deepEqual(errors, []);
    await context.close();
});

test('an archive screen drawn without a title bar gets one holding the way back', async () => {
    const { page, context } = await openOffice(app, office, {
        init: () => { window.renderArchive = () => { document.getElementById('view').innerHTML = '<p class="sj-hint">أرشيف</p>'; }; },
    });
    await page.evaluate(() => { currentTab = 'archive'; render(); });
    await page.locator('#view > .sj-bar:first-child').getByRole('button', { name: 'رجوع للقضايا' }).click();
    await archiveButton(page).waitFor();
    await context.close();
});

test('the share row sits once at the end of the home screen only and opens WhatsApp with the ready message', async () => {
    const { page, context, errors } = await openOffice(app, office);
    const row = page.locator('#view .v5-share');
    await row.getByRole('button', { name: 'شارك التطبيق مع زميل' }).waitFor();
    await row.getByText('بتفتح واتساب برسالة جاهزة فيها لينك التحميل بس، وإنت اللي بتبعتها.').waitFor();
    assert.equal(await page.locator('#view > :last-child').getAttribute('class'), 'v5-share');
    for (const tab of ['hearings', 'cases', 'clients', 'courts']) {
        await page.locator(`#nav [data-tab="${tab}"]`).click();
        await page.locator(`#nav [data-tab="${tab}"].on`).waitFor();
        assert.equal(await row.count(), 0, tab);
    }
    await page.locator('#nav [data-tab="home"]').click();
    await row.waitFor();
    await page.evaluate(() => render());
    await row.waitFor();
    assert.equal(await row.count(), 1);

    const [request] = await Promise.all([
        context.waitForEvent('request', (r) => r.url().startsWith('https://wa.me/')),
        row.getByRole('button').click(),
    ]);
    const url = new URL(request.url());
    assert.equal(url.origin + url.pathname, 'https://wa.me/');
    const download = await page.evaluate(() => DOWNLOAD_URL);
    assert.equal(url.searchParams.get('text'),
        'أنا بستخدم تطبيق «مكتب سجيلون» لتنظيم الموكلين والقضايا والجلسات. ممكن يفيدك:\n' + download);
    assert.deepEqual(errors, []);
    await context.close();
});
