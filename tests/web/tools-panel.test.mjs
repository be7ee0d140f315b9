// The office tools panel: the seven tool tiles on the account screen's tools
// tab, what each opens, and the buttons on the rows of the clients, cases and
// archive screens, inserted once however often the screen redraws.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { CLIENTS, CASES, client, kase, openOffice } from './records.mjs';

const app = useApp();

const office = {
    [CLIENTS]: [client('c1', 'سعاد حسن'), client('c2', 'شركة النور')],
    [CASES]: [kase('k1', '15', '2026', 'c2'), kase('k2', '7', '2025', 'c2', { status: 'منتهية' })],
};

const TILES = [
    ['ledger', 'دفتر الأتعاب', 'مستحق ومدفوع ومتبقي'],
    ['debts', 'مديونيات المكتب', 'مين عليه متبقي عليه وقد إيه'],
    ['docs', 'مستندات القضية', 'صور وPDF على جهازك'],
    ['lock', 'قفل بكود', 'قفل شاشة، بدون تشفير'],
    ['wa', 'رسالة واتساب للموكل', 'ملخص جاهز، بدون إرسال تلقائي'],
    ['report', 'تقرير شهري', 'جلسات ومدفوعات وPDF'],
    ['wafee', 'تذكير بالأتعاب على واتساب', 'رسالة جاهزة للموكل المتأخر'],
];

async function openTools(page) {
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.getByRole('heading', { name: 'أدوات مكتبك' }).waitFor();
}

test('seven tiles in order above the document tiles, the seventh across the row; once after redraws and tab switches', async () => {
    for (const width of [400, 1180]) {
        const { page, context, errors } = await openOffice(app, office, { viewport: { width, height: 820 } });
        await openTools(page);
        const tiles = page.locator('#ex-tools [data-ex]');
        assert.deepEqual(await tiles.evaluateAll((ts) => ts.map((t) => [t.getAttribute('data-ex'), t.querySelector('b').textContent, t.querySelector('small').textContent])), TILES);
        // The section comes before the document tiles.
        assert.equal(await page.locator('#ex-tools + .pro-grid').count(), 1);
        const boxes = await tiles.evaluateAll((ts) => ts.map((t) => t.getBoundingClientRect()).map((r) => [Math.round(r.width), Math.round(r.top)]));
        const grid = await page.locator('#ex-tools .sj-bk-grid').evaluate((g) => Math.round(g.getBoundingClientRect().width));
        assert.equal(boxes[6][0], grid, `width ${width}: the seventh tile spans the row`);
        for (let i = 0; i < 6; i += 2) {
            assert.equal(boxes[i][1], boxes[i + 1][1], `width ${width}: tiles ${i + 1} and ${i + 2} share a row`);
            assert.ok(boxes[i][0] < grid / 2 + 1, `width ${width}: tile ${i + 1} takes half the row`);
        }
        await page.getByRole('tab', { name: 'بياناتي' }).click();
        await page.locator('.sj-tabs .on[data-acct="me"]').waitFor();
        assert.equal(await page.locator('#ex-tools').count(), 0);
        await page.getByRole('tab', { name: 'أدوات مكتبك' }).click();
        await page.locator('#ex-tools').waitFor();
        await page.evaluate(() => { render(); render(); });
        await page.locator('#ex-tools').waitFor();
        assert.equal(await page.locator('#ex-tools').count(), 1);
        assert.equal(await page.locator('#ex-tools [data-ex]').count(), 7);
        assert.deepEqual(errors, []);
        await context.close();
    }
});

/** Retries until the check holds, or fails after a while saying what it last saw. */
async function until(check, what) {
    const end = Date.now() + 5000;
    while (!check()) {
        if (Date.now() > end) assert.fail(what);
        await new Promise((r) => setTimeout(r, 25));
    }
}

test('each tile acts from anywhere on it: a dialog of this module, another module\'s operation, or a plain word while that is missing', async () => {
    const cases = [
        // [tile, [module, operation, present] it calls (null: a dialog here), what shows]
        ['ledger', null, 'الأتعاب والمدفوعات'],
        ['docs', null, 'أرشيف مستندات القضية'],
        ['wa', ['SijilonFeatures', 'wa', true], null],
        ['wafee', ['SijilonV5', 'feeReminder', true], null],
        ['wa', ['SijilonFeatures', 'wa', false], '«رسالة واتساب للموكل» لسه مش متاحة في النسخة دي.'],
        ['wafee', ['SijilonV5', 'feeReminder', false], '«تذكير بالأتعاب على واتساب» لسه مش متاحة في النسخة دي.'],
        ['debts', null, 'مديونيات المكتب'],
        ['report', null, 'التقرير الشهري'],
        ['lock', null, 'قفل التطبيق بكود'],
    ];
    const { page, context, errors } = await openOffice(app, office);
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); d.accept(); });
    for (const [key, call, shows] of cases) {
        await page.evaluate(() => { closeDialog(); currentTab = 'account'; render(); });
        await page.locator('#ex-tools').waitFor();
        if (call) {
            // The other module with its operation, or without it yet.
            await page.evaluate(([name, op, present]) => {
                window.__calls = [];
                window[name] = window[name] || {};
                if (present) window[name][op] = (...args) => window.__calls.push(args);
                else delete window[name][op];
            }, call);
        }
        alerts.length = 0;
        await page.locator(`#ex-tools [data-ex="${key}"] small`).click();
        if (shows && shows.startsWith('«')) {
            await until(() => alerts.length > 0, key + ': no alert');
            assert.deepEqual(alerts, [shows], key);
        } else if (shows) {
            await page.getByRole('dialog').getByRole('heading', { name: shows }).waitFor();
        } else {
            assert.deepEqual(await page.evaluate(() => window.__calls), [[]], key);
        }
    }
    assert.deepEqual(errors, []);
    await context.close();
});

test('row buttons before the edit button of open cards, once however often the screen redraws, each acting for its record', async () => {
    const { page, context, errors } = await openOffice(app, office);
    const actions = page.locator('.sj-card-body .sj-actions');

    await page.locator('#nav [data-tab="clients"]').click();
    await page.getByRole('button', { name: /^شركة النور/ }).click();
    for (let i = 0; i < 3; i++) await page.evaluate(() => render());
    await actions.waitFor();
    assert.deepEqual(await actions.getByRole('button').allTextContents(), ['ملف PDF', 'دفتر الأتعاب', 'تذكير بالأتعاب', 'تعديل', 'حذف']);
    assert.deepEqual(await actions.locator('[data-ex-client-pdf],[data-ex-ledger],[data-v5-fee]').evaluateAll((bs) => bs.map((b) => b.getAttribute('data-ex-client-pdf') || b.getAttribute('data-ex-ledger') || b.getAttribute('data-v5-fee'))), ['c2', 'c2', 'c2']);

    await actions.getByRole('button', { name: 'دفتر الأتعاب' }).click();
    await page.getByRole('dialog').getByRole('heading', { name: 'الأتعاب والمدفوعات' }).waitFor();
    assert.equal(await page.locator('#ex-client').inputValue(), 'c2');
    await page.evaluate(() => closeDialog());

    // The real dossier of this client, made at once.
    await actions.getByRole('button', { name: 'ملف PDF' }).click();
    await page.getByRole('dialog').getByRole('heading', { name: 'تم إنشاء الملف' }).waitFor({ timeout: 60000 });
    await page.evaluate(() => closeDialog());

    // The dossier and the fee reminder belong to other modules: called with the
    // record's id when they are there, a plain word when they are not.
    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); d.accept(); });
    await page.evaluate(() => { window.__calls = []; window.SijilonPro = { exportClient: (id) => window.__calls.push(['client', id]), exportCase: (id) => window.__calls.push(['case', id]) }; });
    await actions.getByRole('button', { name: 'ملف PDF' }).click();
    await page.evaluate(() => { delete window.SijilonPro; if (window.SijilonV5) delete window.SijilonV5.feeReminder; });
    await actions.getByRole('button', { name: 'ملف PDF' }).click();
    await actions.getByRole('button', { name: 'تذكير بالأتعاب' }).click();
    await until(() => alerts.length === 2, 'two alerts');
    assert.deepEqual(alerts, ['«ملف الموكل PDF» لسه مش متاحة في النسخة دي.', '«تذكير بالأتعاب» لسه مش متاحة في النسخة دي.']);

    for (const [tab, number, id] of [['cases', '15', 'k1'], ['archive', '7', 'k2']]) {
        await page.evaluate((t) => { currentTab = t; render(); }, tab);
        await page.getByRole('button', { name: new RegExp(`^رقم ${number} لسنة`) }).click();
        await page.evaluate(() => { render(); render(); });
        await actions.waitFor();
        const labels = await actions.getByRole('button').allTextContents();
        assert.deepEqual(labels.filter((l) => l === 'مستندات' || l === 'ملف PDF'), ['مستندات', 'ملف PDF'], tab);
        assert.ok(labels.indexOf('ملف PDF') < labels.indexOf('تعديل القضية'), tab);
        await page.evaluate(() => { window.SijilonPro = { exportCase: (id) => window.__calls.push(['case', id]) }; });
        await actions.getByRole('button', { name: 'ملف PDF' }).click();
        await page.evaluate(() => { delete window.SijilonPro; });
    }
    assert.deepEqual(await page.evaluate(() => window.__calls), [['client', 'c2'], ['case', 'k1'], ['case', 'k2']]);
    assert.deepEqual(errors, []);
    await context.close();
});
