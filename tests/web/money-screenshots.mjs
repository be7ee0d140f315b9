// Screenshots of the money dialogs (debts, the monthly report, the ledger's
// fee summary, the fee reminder), light and dark, 400 and 1180 pixels wide,
// under build/screenshots/, with a full office from the benchmarks'
// generator and one client's hand-made account.
//
//   node tests/web/money-screenshots.mjs     (after scripts/build)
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
    e('charge', 250000000, '2026-09-01', 'أتعاب دعوى فسخ عقد التوريد ومصاريف الإعلان والتنفيذ'), e('payment', 1000000, '2026-09-03', 'مقدم أتعاب')];
items['sijilon.installments.v1'] = [...items['sijilon.installments.v1'],
    { id: 'shot-i1', client: me.id, cents: 500000, date: '2026-12-15', note: 'ديسمبر', paid: false }];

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
                const page = await context.newPage();
                const errors = [];
                page.on('pageerror', (err) => errors.push(err.message));
                await page.clock.setFixedTime(new Date(NOW));
                await page.goto(launcher.url);
                const dialog = page.getByRole('dialog');
                const shot = async (name) => {
                    await settle(page);
                    const file = path.join(outDir, `${theme}-${width}-${name}.png`);
                    await page.screenshot({ path: file });
                    saved.push(path.relative(root, file) + (errors.length ? `  (page errors: ${errors.join('; ')})` : ''));
                };
                const tile = async (title) => {
                    await page.evaluate(() => closeDialog());
                    await page.locator('#ex-tools').getByRole('button', { name: new RegExp(title) }).click();
                };
                await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
                await tile('مديونيات المكتب');
                await dialog.getByRole('heading', { name: 'مديونيات المكتب' }).waitFor();
                await shot('money-debts');
                await tile('تقرير شهري');
                await dialog.locator('#ex-report .ex-totals').waitFor();
                await shot('money-report');
                await dialog.getByLabel('الشهر').fill('');
                await dialog.getByRole('button', { name: 'عرض التقرير' }).click();
                await page.locator('#ex-error').filter({ hasText: 'اختار' }).waitFor();
                await page.locator('#ex-error').evaluate((el) => el.scrollIntoView({ block: 'end' }));
                await shot('money-report-error');
                await tile('تذكير بالأتعاب على واتساب');
                await dialog.getByRole('heading', { name: 'تذكير بالأتعاب على واتساب' }).waitFor();
                await page.locator('#v5-fee-client').selectOption(me.id);
                await page.locator('#v5-fee-warn').filter({ hasText: 'مفيش رقم' }).waitFor();
                await shot('money-fee-reminder');
                await page.evaluate(() => closeDialog());
                await page.evaluate((id) => SijilonExtras.openLedger(id), me.id);
                await dialog.locator('.fm-fees').evaluate((el) => el.scrollIntoView({ block: 'start' }));
                await shot('money-fee-summary');
                await dialog.locator('.fm-frow.tot').evaluate((el) => el.scrollIntoView({ block: 'center' }));
                await shot('money-fee-summary-total');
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
