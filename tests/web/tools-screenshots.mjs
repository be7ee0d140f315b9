// Screenshots of the office tools panel, the fee ledger dialog with its fee
// summary, the debts, the monthly report and the fee reminder, light and
// dark, 400 and 1180 pixels wide, under build/screenshots/, with a full
// office from the benchmarks' generator and one client's hand-made account.
//
//   node tests/web/tools-screenshots.mjs     (after scripts/build)
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { NOW, root, seedStorage, startLauncher, launchChromium } from './harness.mjs';
import { genOffice, storageItems } from '../../bench/gen-data.mjs';

const outDir = path.join(root, 'build/screenshots');
const items = storageItems(genOffice({ clients: 300, cases: 400, hearings: 1000, ledger: 3000, installments: 2000, fill: 0.9 }));
const me = { id: 'shot-c1', name: 'أحمد عبد الرحمن السيد — شركة النيل للمقاولات والتوريدات العمومية', kind: 'شركة', phone: '', nationalId: '', address: '', notes: '' };
items['sijilon.clients.v1'] = [me, ...items['sijilon.clients.v1']];
const e = (kind, cents, date, note) => ({ id: 'shot-' + date + kind + cents, client: me.id, kind, cents, date, note });
items['sijilon.ledger.v1'] = [...items['sijilon.ledger.v1'],
    e('charge', 2500000, '2026-09-01', 'أتعاب دعوى فسخ عقد التوريد ومصاريف الإعلان والتنفيذ'), e('payment', 1000000, '2026-09-03', 'مقدم أتعاب'),
    e('charge', 35000, '2026-10-12', 'رسوم شهادة'), e('payment', 500000, '2026-11-15', 'سداد قسط: نوفمبر')];
const i = (cents, date, note, paid) => ({ id: 'shot-i' + date, client: me.id, cents, date, note, paid, ...(paid ? { paidAt: date } : {}) });
items['sijilon.installments.v1'] = [...items['sijilon.installments.v1'],
    i(500000, '2026-11-15', 'نوفمبر', true), i(500000, '2026-12-15', 'ديسمبر', false), i(500000, '2026-12-16', '', false), i(535000, '2027-01-15', 'يناير — الدفعة الأخيرة', false)];

// The account screen's tools tab as the backup module draws it, while that
// module is not in this tree.
const accountStandIn = () => {
    if (typeof window.renderAccount === 'function') return;
    window.renderAccount = () => {
        document.getElementById('view').innerHTML = '<div class="sj-tabs"><button type="button" class="on" data-acct="tools">أدوات مكتبك</button><button type="button" data-acct="me">بياناتي</button><button type="button" data-acct="backup">الاحتياطي</button></div>'
            + (window.SijilonPro && SijilonPro.panel ? String(SijilonPro.panel()) : '<div class="pro-grid"><button type="button" class="pro-tile"><b>ملف موكل PDF</b><small>بياناته وقضاياه وجلساته</small></button><button type="button" class="pro-tile"><b>ملف قضية PDF</b><small>تفاصيل وجلسات القضية</small></button></div>');
    };
};

async function settle(page) {
    await page.evaluate(() => document.fonts.ready);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function main() {
    mkdirSync(outDir, { recursive: true });
    const launcher = await startLauncher();
    const browser = await launchChromium();
    const saved = [];
    try {
        for (const theme of ['light', 'dark']) {
            for (const width of [400, 1180]) {
                const context = await browser.newContext({
                    locale: 'ar-EG', timezoneId: 'Africa/Cairo', viewport: { width, height: width < 600 ? 860 : 820 }, serviceWorkers: 'block',
                });
                await context.route((u) => !u.href.startsWith(launcher.url), (route) => route.abort());
                await seedStorage(context, { ...items, 'sijilon.features.v1': { theme, welcomed: true }, 'sijilon.avatarHint.v1': '1' });
                await context.addInitScript(accountStandIn);
                const page = await context.newPage();
                const errors = [];
                page.on('pageerror', (err) => errors.push(err.message));
                await page.clock.setFixedTime(new Date(NOW));
                await page.goto(launcher.url);
                const shot = async (name, fullPage = false) => {
                    await settle(page);
                    const file = path.join(outDir, `${theme}-${width}-${name}.png`);
                    await page.screenshot({ path: file, fullPage });
                    saved.push(path.relative(root, file) + (errors.length ? `  (page errors: ${errors.join('; ')})` : ''));
                };
                await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
                await page.locator('#ex-tools').waitFor();
                await shot('tools-panel', true);
                await page.locator('#nav [data-tab="clients"]').click();
                await page.locator('[data-toggle-client="shot-c1"]').click();
                await shot('clients-row-buttons');
                await page.getByRole('button', { name: 'دفتر الأتعاب', exact: true }).click();
                await page.getByRole('dialog').getByRole('heading', { name: 'الأتعاب والمدفوعات' }).waitFor();
                await page.getByRole('dialog').getByRole('button', { name: 'تسجيل الحركة' }).click();
                await page.locator('#ex-error').filter({ hasText: 'اكتب' }).waitFor();
                await page.locator('#dlg-body').evaluate((b) => { b.scrollTop = 0; b.closest('dialog').scrollTop = 0; });
                await shot('ledger-dialog');
                await page.getByRole('heading', { name: 'جدول الأقساط' }).scrollIntoViewIfNeeded();
                await page.getByRole('heading', { name: 'جدول الأقساط' }).evaluate((h) => h.scrollIntoView({ block: 'start' }));
                await shot('ledger-instalments');
                // The fee summary at the dialog's foot, then the money tools.
                const dialog = page.getByRole('dialog');
                await dialog.locator('.fm-fees').evaluate((el) => el.scrollIntoView({ block: 'start' }));
                await shot('money-fee-summary');
                await dialog.locator('.fm-frow.tot').evaluate((el) => el.scrollIntoView({ block: 'center' }));
                await shot('money-fee-summary-total');
                const tile = async (title) => {
                    await page.evaluate(() => { closeDialog(); currentTab = 'account'; render(); });
                    await page.locator('#ex-tools').getByRole('button', { name: new RegExp(title) }).click();
                };
                await tile('مديونيات المكتب');
                await dialog.getByRole('heading', { name: 'مديونيات المكتب' }).waitFor();
                await shot('money-debts');
                await tile('تقرير شهري');
                await dialog.locator('#ex-report .ex-totals').waitFor();
                await shot('money-report');
                await dialog.getByLabel('الشهر').fill('');
                await dialog.getByRole('button', { name: 'عرض التقرير' }).click();
                await page.locator('#ex-error').filter({ hasText: 'اختار' }).evaluate((el) => el.scrollIntoView({ block: 'end' }));
                await shot('money-report-error');
                await tile('تذكير بالأتعاب على واتساب');
                await page.locator('#v5-fee-client').selectOption(me.id);
                await page.locator('#v5-fee-warn').filter({ hasText: 'مفيش رقم' }).waitFor();
                await shot('money-fee-reminder');
                await context.close();
            }
        }
    } finally {
        await browser.close();
        await launcher.stop();
    }
    for (const s of saved) console.log(s);
}

await main();
