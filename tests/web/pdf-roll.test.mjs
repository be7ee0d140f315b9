// The day roll: its row on the hearings screen, the day dialog, grouping by
// court and time, its texts, the remembered day and the file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readStorage, useApp } from './harness.mjs';
import { CASES, CLIENTS, HEARINGS, client, hearing, kase, openOffice } from './records.mjs';
import { PROFILE, bodyTexts, expectDocument, recordDrawing } from './pdf-files.mjs';

const app = useApp();
const DAY = 'sijilon.rollpdf.v1';

const office = {
    [CLIENTS]: [client('c1', 'منى عبد الرحمن'), client('c2', 'سامح فؤاد')],
    [CASES]: [
        kase('ka', '310', '2026', 'c1', { court: 'محكمة A', circuit: 'الدائرة 5', opponent: 'خالد حسن', subject: 'نفقة زوجية' }),
        kase('kb', '88', '2025', 'c2', { court: 'محكمة B' }),
        kase('kn', '5', '2024', 'gone'),
    ],
    [HEARINGS]: [
        hearing('h1', 'ka', '2026-12-20', '11:00', { notes: 'إحضار الأصول' }),
        hearing('h2', 'kb', '2026-12-20', '09:30'),
        hearing('h3', 'ka', '2026-12-20'),
        hearing('h4', 'kn', '2026-12-20', '13:15'),
        hearing('h5', 'missing', '2026-12-20', '08:00'),
        hearing('h6', 'kb', '2026-12-21', '09:00'),
    ],
    [PROFILE]: { name: 'هاني الشريف' },
};

async function openRoll(page) {
    await page.locator('#nav').getByRole('button', { name: 'الجلسات', exact: true }).click();
    await page.getByRole('button', { name: 'كشف جلسات يوم للطباعة (PDF)' }).click();
    return page.getByRole('dialog', { name: 'كشف جلسات يوم' });
}

test('the row sits once after the title bar; the dialog presets tomorrow, then the last day asked for', async () => {
    const { page, context } = await openOffice(app, office);
    await page.locator('#nav').getByRole('button', { name: 'الجلسات', exact: true }).click();
    await page.evaluate(() => { render(); render(); });
    assert.deepEqual(await page.locator('#view .sj-bar + #roll-row [data-roll-pdf]').count(), 1);
    assert.equal(await page.locator('#roll-row').count(), 1);
    let dialog = await openRoll(page);
    await dialog.getByText('كشف PDF مرتب حسب المحكمة والساعة، جاهز للطباعة واخده معاك في الجلسة.').waitFor();
    assert.equal(await dialog.getByLabel('اليوم').inputValue(), '2026-12-17');
    assert.ok(await dialog.getByLabel('اليوم').evaluate((e) => e === document.activeElement));
    for (const [day, message] of [['', 'اختار اليوم الأول.'], ['2026-12-25', 'مفيش جلسات مسجلة في اليوم ده.']]) {
        await dialog.getByLabel('اليوم').fill(day);
        await dialog.getByRole('button', { name: 'إنشاء الكشف' }).click();
        await dialog.getByRole('alert').getByText(message, { exact: true }).waitFor();
    }
    // A day without hearings is still remembered, and preset the next time.
    assert.equal(await readStorage(page, DAY), '2026-12-25');
    await page.getByRole('button', { name: 'إغلاق' }).click();
    dialog = await openRoll(page);
    assert.equal(await dialog.getByLabel('اليوم').inputValue(), '2026-12-25');
    await context.close();
});

test('the roll groups by court in order of the earliest hearing, by time inside, untimed last', async () => {
    const { page, context, errors } = await openOffice(app, office, { init: recordDrawing });
    const dialog = await openRoll(page);
    await dialog.getByLabel('اليوم').fill('2026-12-20');
    await dialog.getByRole('button', { name: 'إنشاء الكشف' }).click();
    const pages = await expectDocument(page, {
        name: 'كشف-جلسات-2026-12-20.pdf', title: 'كشف جلسات الأحد، ٢٠ ديسمبر ٢٠٢٦', footer: 'مكتب سجيلون', render: 'day-roll',
    });
    assert.deepEqual(bodyTexts(pages), [
        'اليوم', 'الأحد، ٢٠ ديسمبر ٢٠٢٦', 'عدد الجلسات', '5', 'المحامي', 'هاني الشريف',
        'بدون محكمة مسجلة',
        '• 8:00 صباحًا — قضية غير مسجلة', 'موكل غير مسجل',
        '• 1:15 مساءً — قضية رقم 5 لسنة 2024', 'موكل غير مسجل',
        'محكمة B',
        '• 9:30 صباحًا — قضية رقم 88 لسنة 2025', 'سامح فؤاد',
        'محكمة A',
        '• 11:00 صباحًا — قضية رقم 310 لسنة 2026 — الدائرة 5', 'منى عبد الرحمن ضد خالد حسن — نفقة زوجية', 'ملاحظات: إحضار الأصول',
        '• قضية رقم 310 لسنة 2026 — الدائرة 5', 'منى عبد الرحمن ضد خالد حسن — نفقة زوجية',
    ]);
    assert.deepEqual(errors, []);
    await context.close();
});
