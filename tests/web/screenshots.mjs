// Saves screenshots of the main screens, light and dark, at a phone width and
// a desktop width, under build/screenshots/, from the built launcher serving
// the real files, with a small Arabic office seeded into storage.
//
//   node tests/web/screenshots.mjs        (scripts/screenshots builds first)
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { NOW, root, seedStorage, startLauncher, launchChromium } from './harness.mjs';
import { office } from './fixtures/style-office.mjs';

const outDir = path.join(root, 'build/screenshots');
const widths = [400, 1180];
const themes = ['light', 'dark'];

function storageFor(theme) {
    return {
        'sijilon.clients.v1': office.clients,
        'sijilon.cases.v1': office.cases,
        'sijilon.hearings.v1': office.hearings,
        'sijilon.features.v1': { theme, welcomed: true },
        'sijilon.avatarHint.v1': '1',
    };
}

async function settle(page) {
    await page.evaluate(() => document.fonts.ready);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function go(page, tab) {
    await page.locator('#nav').getByRole('button', { name: tab, exact: true }).click();
    await settle(page);
}

/** The shots of one theme at one width: [name, steps, full page]. */
const shots = [
    ['home', async () => {}, true],
    ['hearings', async (page) => go(page, 'الجلسات'), true],
    ['cases-open', async (page) => {
        await go(page, 'القضايا');
        await page.getByRole('button', { name: /^رقم 1245 لسنة 2026/ }).click();
        await settle(page);
    }, true],
    ['clients-open', async (page) => {
        await go(page, 'الموكلون');
        await page.getByRole('button', { name: /^فاطمة محمود/ }).click();
        await settle(page);
    }, true],
    ['courts', async (page) => go(page, 'المحاكم'), false],
    ['archive', async (page) => {
        await go(page, 'القضايا');
        await page.locator('#v5-arch').click();
        await settle(page);
    }, false],
    ['home-backup-banner', async (page) => {
        await page.evaluate(() => {
            localStorage.setItem('sijilon.v5.v1', JSON.stringify({ first: Date.now() - 40 * 86400000, lastLocal: Date.now() - 9 * 86400000 }));
            render();
        });
        await settle(page);
    }, false],
    ['docs-dialog', async (page) => {
        await go(page, 'القضايا');
        await page.getByRole('button', { name: /^رقم 1245 لسنة 2026/ }).click();
        await page.getByRole('button', { name: 'مستندات', exact: true }).click();
        for (const [name, type, size] of [['صحيفة الدعوى المعلنة.pdf', 'application/pdf', 182000], ['صورة عقد الإيجار.jpg', 'image/jpeg', 950000],
            ['<b>إيصال</b> سداد رسوم القيد بتاريخ ٢٠٢٦/١٢/٠١ - نسخة نهائية معتمدة.png', 'image/png', 40000]]) {
            await page.locator('#ex-doc').setInputFiles({ name, mimeType: type, buffer: Buffer.alloc(size, 1) });
            await page.getByRole('dialog').getByText(name).waitFor();
        }
        await settle(page);
    }, false],
    ['form-hearing', async (page) => {
        await page.getByRole('button', { name: 'جلسة جديدة' }).click();
        await page.getByRole('dialog').waitFor();
        await settle(page);
    }, false],
    ['form-case', async (page) => {
        await go(page, 'القضايا');
        await page.getByRole('button', { name: 'إضافة قضية' }).click();
        await page.getByRole('dialog').waitFor();
        await settle(page);
    }, false],
];

async function main() {
    mkdirSync(outDir, { recursive: true });
    const launcher = await startLauncher();
    const browser = await launchChromium();
    const saved = [];
    try {
        for (const theme of themes) {
            for (const width of widths) {
                for (const [name, steps, fullPage] of shots) {
                    const context = await browser.newContext({
                        locale: 'ar-EG',
                        timezoneId: 'Africa/Cairo',
                        viewport: { width, height: width < 600 ? 860 : 820 },
                        colorScheme: 'light',
                        serviceWorkers: 'block',
                    });
                    await context.route((u) => !u.href.startsWith(launcher.url), (route) => route.abort());
                    await seedStorage(context, storageFor(theme));
                    const page = await context.newPage();
                    const errors = [];
                    page.on('pageerror', (e) => errors.push(e.message));
                    await page.clock.setFixedTime(new Date(NOW));
                    await page.goto(launcher.url);
                    await page.locator('#view > *').first().waitFor();
                    await settle(page);
                    await steps(page);
                    const file = path.join(outDir, `${theme}-${width}-${name}.png`);
                    await page.screenshot({ path: file, fullPage });
                    saved.push(path.relative(root, file) + (errors.length ? `  (page errors: ${errors.join('; ')})` : ''));
                    await context.close();
                }
            }
        }
        // Every component, those of screens still to come included, on the
        // gallery page served beside the real style sheets.
        const gallery = readFileSync(path.join(root, 'tests/web/fixtures/style-gallery.html'));
        for (const theme of themes) {
            for (const width of widths) {
                const context = await browser.newContext({ locale: 'ar-EG', viewport: { width, height: 820 }, serviceWorkers: 'block' });
                await context.route('**/__style-gallery', (route) => route.fulfill({ body: gallery, contentType: 'text/html; charset=utf-8' }));
                const page = await context.newPage();
                await page.goto(launcher.url + '__style-gallery');
                await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
                await settle(page);
                const file = path.join(outDir, `${theme}-${width}-gallery.png`);
                await page.screenshot({ path: file, fullPage: true });
                saved.push(path.relative(root, file));
                await context.close();
            }
        }
        // The welcome card of an empty office, with a toast over it.
        for (const width of widths) {
            const context = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', viewport: { width, height: 820 }, serviceWorkers: 'block' });
            const page = await context.newPage();
            await page.goto(launcher.url);
            await page.locator('#ft-welcome').waitFor();
            await page.evaluate(() => typeof toast === 'function' && toast('تم حفظ موعد التنبيه'));
            await settle(page);
            const file = path.join(outDir, `light-${width}-welcome.png`);
            await page.screenshot({ path: file });
            saved.push(path.relative(root, file));
            await context.close();
        }
    } finally {
        await browser.close();
        await launcher.stop();
    }
    for (const s of saved) console.log(s);
}

await main();
