// Screenshots of the lists in daily use, under build/screenshots/: a long case
// list before and after opening a card near its end, the forms in the dark
// theme, and the sideways chip rows at a desktop width, with a full office
// from the benchmarks' generator.
//
//   node tests/web/screenshots-lists.mjs     (after scripts/build)
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { NOW, root, seedStorage, startLauncher, launchChromium } from './harness.mjs';
import { genOffice, storageItems } from '../../bench/gen-data.mjs';

const outDir = path.join(root, 'build/screenshots');
const items = storageItems(genOffice({ clients: 300, cases: 400, hearings: 1000, fill: 0.5 }));

async function settle(page) {
    await page.evaluate(() => document.fonts.ready);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function main() {
    mkdirSync(outDir, { recursive: true });
    const launcher = await startLauncher();
    const browser = await launchChromium();
    const saved = [];
    const shot = async (page, name) => {
        await settle(page);
        const file = path.join(outDir, name + '.png');
        await page.screenshot({ path: file });
        saved.push(path.relative(root, file));
    };
    try {
        for (const theme of ['light', 'dark']) {
            for (const width of [400, 1180]) {
                const context = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', viewport: { width, height: 820 }, serviceWorkers: 'block' });
                await context.route((u) => !u.href.startsWith(launcher.url), (r) => r.abort());
                await seedStorage(context, { ...items, 'sijilon.features.v1': { theme, welcomed: true }, 'sijilon.avatarHint.v1': '1' });
                const page = await context.newPage();
                await page.clock.setFixedTime(new Date(NOW));
                await page.goto(launcher.url);
                await page.locator('#nav').getByRole('button', { name: 'القضايا', exact: true }).click();
                const heads = page.locator('[data-toggle-case]');
                const near = heads.nth((await heads.count()) - 4);
                await near.scrollIntoViewIfNeeded();
                await page.evaluate(() => window.scrollBy(0, 200));
                await shot(page, `lists-${theme}-${width}-long-before`);
                await near.click();
                await page.locator('.sj-card-body').waitFor();
                await shot(page, `lists-${theme}-${width}-long-after`);
                await page.getByRole('button', { name: 'تعديل القضية' }).click();
                await shot(page, `lists-${theme}-${width}-form-case`);
                await page.locator('#f-cancel').click();
                await page.locator('.sj-card-body').getByRole('button', { name: 'إضافة جلسة' }).click();
                await page.getByLabel('التاريخ', { exact: true }).fill('2026-12-20');
                await shot(page, `lists-${theme}-${width}-form-hearing`);
                await page.locator('#f-cancel').click();
                await page.locator('#nav').getByRole('button', { name: 'المحاكم', exact: true }).click();
                const row = page.locator('[aria-label="المحافظة"]');
                const box = await row.boundingBox();
                await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
                await page.mouse.wheel(0, 300);
                await page.mouse.move(10, 600);
                await shot(page, `lists-${theme}-${width}-chips`);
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
