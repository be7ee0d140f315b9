// Screenshots of the tasks section, the task form, the due banner and the
// hearing memo, light and dark, 400 and 1180 pixels wide, under
// build/screenshots/: a small hand-made office, and a full one from the
// benchmarks' generator.
//
//   node tests/web/tasks-screenshots.mjs     (after scripts/build)
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { NOW, root, seedStorage, startLauncher, launchChromium } from './harness.mjs';
import { office } from './fixtures/style-office.mjs';
import { genOffice, storageItems } from '../../bench/gen-data.mjs';

const outDir = path.join(root, 'build/screenshots');

const task = (id, title, date, o = {}) => ({ id, done: false, title, caseId: '', date, time: '', note: '', ...o });
const small = {
    'sijilon.clients.v1': office.clients,
    'sijilon.cases.v1': office.cases,
    'sijilon.hearings.v1': [
        ...office.hearings,
        { id: 'm1', caseId: office.cases[0].id, date: '2026-12-15', time: '10:30', decision: '', notes: '' },
        { id: 'm2', caseId: office.cases[1].id, date: '2026-12-14', time: '', decision: '', notes: '' },
        { id: 'm3', caseId: 'gone', date: '2026-12-09', time: '09:00', decision: '', notes: '' },
    ],
    'sijilon.tasks.v1': [
        task('t1', 'تقديم مذكرة الدفاع في دعوى فسخ عقد الإيجار', '2026-12-14', { caseId: office.cases[0].id, note: 'مع حافظة المستندات' }),
        task('t2', 'سداد رسم الاستئناف', '2026-12-16', { time: '13:00' }),
        task('t3', 'تجديد التوكيل', '2026-12-22', { caseId: office.cases[1].id }),
        task('t4', 'تسليم المستندات للموكل', '2026-12-10', { done: true }),
    ],
};
const full = storageItems(genOffice({ clients: 300, cases: 400, hearings: 1000, tasks: 300, fill: 0.9 }));

// Every reminder already given today, so that the due banner covers only its own shots.
const quiet = (items) => Object.fromEntries((items['sijilon.tasks.v1'] || []).flatMap((t) =>
    [['o' + t.id + ':' + t.date, '2026-12-16'], ['t' + t.id + ':' + t.date, 1], ['d' + t.id + ':' + t.date, 1]]));

async function settle(page) {
    await page.evaluate(() => document.fonts.ready);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// [name, storage, steps, full page]
const shots = [
    ['tasks-section', small, async (page) => page.locator('#tk-sec'), false],
    ['task-form', small, async (page) => {
        await page.locator('#tk-sec').getByRole('button', { name: 'إضافة مهمة' }).click();
        await page.getByLabel('المهمة').fill('تقديم مذكرة الدفاع');
    }, false],
    ['task-due', small, async (page) => { await page.locator('#task-due').waitFor(); }, false],
    ['task-due-full', full, async (page) => { await page.locator('#task-due').waitFor(); }, false],
    ['memo-home', small, async (page) => {
        await page.locator('.v5-memo').waitFor();
        await page.locator('.v5-row').first().getByRole('textbox', { name: 'نتيجة الجلسة' }).fill('تأجيل للمرافعة');
        await page.locator('.v5-row').first().getByLabel('الجلسة القادمة').fill('2027-01-20');
    }, false],
    ['memo-hearings-full', full, async (page) => {
        await page.locator('#nav').getByRole('button', { name: 'الجلسات' }).click();
        await page.locator('.v5-memo').waitFor();
    }, false],
    ['tasks-section-full', full, async (page) => {
        await page.locator('#tk-sec').scrollIntoViewIfNeeded();
        await page.evaluate(() => window.scrollBy(0, -120));
    }, false],
];

async function main() {
    mkdirSync(outDir, { recursive: true });
    const launcher = await startLauncher();
    const browser = await launchChromium();
    const saved = [];
    try {
        for (const theme of ['light', 'dark']) {
            for (const width of [400, 1180]) {
                for (const [name, items, steps, fullPage] of shots) {
                    const context = await browser.newContext({
                        locale: 'ar-EG', timezoneId: 'Africa/Cairo', viewport: { width, height: width < 600 ? 860 : 820 }, serviceWorkers: 'block',
                    });
                    await context.route((u) => !u.href.startsWith(launcher.url), (route) => route.abort());
                    await seedStorage(context, { ...items, 'sijilon.features.v1': { theme, welcomed: true }, 'sijilon.avatarHint.v1': '1',
                        'sijilon.v5.v1': { first: Date.parse(NOW), lastLocal: Date.parse(NOW) },
                        ...(name.startsWith('task-due') ? {} : { 'sijilon.tasks.notified.v1': quiet(items) }) });
                    const page = await context.newPage();
                    const errors = [];
                    page.on('pageerror', (err) => errors.push(err.message));
                    await page.clock.setFixedTime(new Date(NOW));
                    await page.goto(launcher.url);
                    await page.locator('#view > *').first().waitFor();
                    // Steps may name the one element to shoot.
                    const part = await steps(page);
                    await settle(page);
                    const file = path.join(outDir, `${theme}-${width}-${name}.png`);
                    if (part) await part.screenshot({ path: file });
                    else await page.screenshot({ path: file, fullPage });
                    saved.push(path.relative(root, file) + (errors.length ? `  (page errors: ${errors.join('; ')})` : ''));
                    await context.close();
                }
            }
        }
    } finally {
        await browser.close();
        await launcher.stop();
    }
    for (const s of saved) console.log(s);
}

main().catch((err) => { console.error(err); process.exit(1); });
