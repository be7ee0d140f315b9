// Screenshots of the smart search with results, the WhatsApp message dialog
// and the share and rate dialog, light and dark, 400 and 1180 pixels wide,
// under build/screenshots/, with a full office from the benchmarks'
// generator and a few hand-made records with long names.
//
//   node tests/web/search-screenshots.mjs     (after scripts/build)
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { NOW, root, seedStorage, startLauncher, launchChromium } from './harness.mjs';
import { genOffice, storageItems } from '../../bench/gen-data.mjs';

const outDir = path.join(root, 'build/screenshots');
const items = storageItems(genOffice({ clients: 600, cases: 800, hearings: 1500, ledger: 1500, fill: 0.8 }));
const me = { id: 'shot-c1', name: 'أحمد عبد الرحمن السيد — شركة النيل للمقاولات والتوريدات العمومية', kind: 'شركة', phone: '0100 123 4567', nationalId: '', address: '', notes: '' };
const bare = { id: 'shot-c2', name: 'أحمد بلا هاتف', kind: 'فرد', phone: '', nationalId: '', address: '', notes: '' };
const k = { id: 'shot-k1', number: '1234', year: '2026', subject: 'فسخ عقد توريد ومطالبة بالتعويض عن الإخلال بالالتزامات', clientId: me.id, opponent: '', court: 'محكمة شمال القاهرة الابتدائية', circuit: '', fees: '', level: 'ابتدائية', status: 'جارية', notes: '' };
items['sijilon.clients.v1'] = [me, bare, ...items['sijilon.clients.v1']];
items['sijilon.cases.v1'] = [k, ...items['sijilon.cases.v1']];
items['sijilon.hearings.v1'] = [
    { id: 'shot-h1', caseId: k.id, date: '2026-12-01', time: '10:00', decision: 'تأجيل لتقديم المستندات الأصلية', notes: '' },
    { id: 'shot-h2', caseId: k.id, date: '2026-12-20', time: '09:30', decision: '', notes: 'إحضار أصل العقد' },
    ...items['sijilon.hearings.v1']];
items['sijilon.ledger.v1'] = [{ id: 'shot-e1', client: me.id, kind: 'charge', cents: 2500000, date: '2026-09-01', note: 'أتعاب دعوى فسخ عقد التوريد' },
    { id: 'shot-e2', client: me.id, kind: 'payment', cents: 1000000, date: '2026-09-03', note: 'مقدم أتعاب' }, ...items['sijilon.ledger.v1']];
const profile = { name: 'الأستاذ محمود فؤاد المحامي' };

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
                await seedStorage(context, { ...items, 'sijilon.profile.v1': profile, 'sijilon.features.v1': { theme, welcomed: true }, 'sijilon.avatarHint.v1': '1' });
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
                await page.locator('#nav [data-tab="search"]').click();
                await shot('search-empty');
                await page.locator('#q').fill('احمد');
                await page.locator('#results .sj-section').first().waitFor();
                await shot('search-results');
                await page.locator('#results [data-group="hearings"] h2').evaluate((h) => h.scrollIntoView({ block: 'start' }));
                await shot('search-results-hearings');
                await page.locator('#results .ft-more >> nth=0').evaluate((b) => b.scrollIntoView({ block: 'center' }));
                await shot('search-results-more');
                await page.locator('#q').fill('zzz لا يوجد');
                await page.locator('#results .sj-empty').waitFor();
                await shot('search-none');
                await page.locator('#nav [data-tab="cases"]').click();
                await page.locator('[data-toggle-case="shot-k1"]').click();
                await page.locator('[data-ex-wa="shot-k1"]').click();
                await page.getByRole('dialog').getByRole('heading', { name: 'رسالة واتساب للموكل' }).waitFor();
                await shot('wa-dialog');
                await page.locator('#ft-wa-client').selectOption('shot-c2');
                await page.getByLabel('نوع الرسالة').selectOption('fees');
                await shot('wa-dialog-nophone');
                await page.evaluate(() => SijilonFeatures.sharePage());
                await page.getByRole('button', { name: '4 من 5' }).click();
                await shot('share-dialog');
                await page.getByRole('dialog').getByRole('button', { name: 'إغلاق' }).click();
                await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
                await page.locator('[data-acct="about"]').click();
                await page.locator('#ft-about').scrollIntoViewIfNeeded();
                await shot('about-share-card');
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
