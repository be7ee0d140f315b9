// Screenshots of the alarm settings card, the case alarm switch, the lock
// settings dialog and the lock screen, light and dark, 400 and 1180 pixels
// wide, under build/screenshots/, over a full office from the benchmarks'
// generator, inside a stand-in Android shell (alarm and fingerprint bridges).
//
//   node tests/web/alarms-screenshots.mjs     (after scripts/build)
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { NOW, root, seedStorage, startLauncher, launchChromium } from './harness.mjs';
import { genOffice, storageItems } from '../../bench/gen-data.mjs';
import { lockFor } from './lock-helpers.mjs';

const outDir = path.join(root, 'build/screenshots');
const items = storageItems(genOffice({ clients: 300, cases: 400, hearings: 1000, fill: 0.9 }));
const PIN = '240680';

const shell = () => {
    window.SijilonNotify = { sync() {} };
    window.SijilonBio = { canAuth: () => true, authenticate() {} };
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
                await seedStorage(context, {
                    ...items, 'sijilon.features.v1': { theme, welcomed: true }, 'sijilon.avatarHint.v1': '1',
                    'sijilon.extras.v1': { lock: lockFor(PIN, { bio: true }) },
                });
                await context.addInitScript(shell);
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
                await page.locator('#ex-lock').waitFor();
                await shot('lock-screen');
                await page.getByLabel('كود القفل').fill('1');
                await page.getByRole('button', { name: 'فتح التطبيق' }).click();
                await page.locator('#ex-unlock-error').filter({ hasText: 'الكود' }).waitFor();
                await shot('lock-screen-wrong');
                await page.getByLabel('كود القفل').fill(PIN);
                await page.getByRole('button', { name: 'فتح التطبيق' }).click();
                await page.locator('#ex-lock').waitFor({ state: 'detached' });

                await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
                await page.getByRole('tab', { name: 'إعدادات' }).click();
                await page.locator('#fm-notifcard').scrollIntoViewIfNeeded();
                await page.locator('#fm-notifcard').evaluate((c) => c.scrollIntoView({ block: 'center' }));
                await shot('alarm-settings');
                await page.getByRole('tab', { name: 'أدوات مكتبك' }).click();
                await page.getByRole('button', { name: /قفل بكود/ }).click();
                await page.getByRole('dialog').getByRole('heading', { name: 'قفل التطبيق بكود' }).waitFor();
                await page.getByRole('button', { name: 'حفظ القفل' }).click();
                await page.locator('#ex-error').filter({ hasText: 'الكود' }).waitFor();
                await shot('lock-settings');
                await page.evaluate(() => closeDialog());
                await page.locator('#nav [data-tab="cases"]').click();
                await page.locator('[data-toggle-case]').first().click();
                await page.locator('[data-fm="casenotif"]').first().click();
                await page.locator('[data-fm="casenotif"][aria-pressed="false"]').waitFor();
                await page.locator('[data-fm="casenotif"]').first().evaluate((b) => b.scrollIntoView({ block: 'center' }));
                await shot('case-alarm-switch');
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
