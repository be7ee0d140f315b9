// The legal templates: the dialog, each template's shape and filling, the
// narrowing case list, discarded edits, copying and the PDF of a template.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { CASES, CLIENTS, client, kase, openOffice } from './records.mjs';
import { PROFILE, bodyTexts, drawnPages, expectDocument, recordDrawing, savePdf } from './pdf-files.mjs';

const app = useApp();

const office = {
    [CLIENTS]: [
        client('c1', 'منى عبد الرحمن', { nationalId: '29105151234567', address: 'مدينة نصر، القاهرة' }),
        client('c2', 'سامح فؤاد'),
    ],
    [CASES]: [
        kase('k1', '310', '2026', 'c1', { court: 'محكمة أسرة مدينة نصر', opponent: 'خالد حسن', subject: 'نفقة زوجية', fees: '8000' }),
        kase('k2', '88', '2025', 'c2', { court: 'محكمة شمال الجيزة الابتدائية' }),
        kase('k3', '12', '2026', 'c1'),
    ],
};
const profile = { lawyer: 'هاني الشريف', bar: '123456', address: 'شارع التحرير، الدقي' };

const NAMES = [
    ['poa-general', 'توكيل', 'توكيل عام في القضايا', 'توكيل عام في القضايا'],
    ['poa-special', 'توكيل', 'توكيل خاص في قضية', 'توكيل خاص'],
    ['fees', 'عقد', 'عقد اتفاق أتعاب محاماة', 'عقد اتفاق أتعاب محاماة'],
    ['claim', 'مذكرة', 'صحيفة دعوى (هيكل)', 'صحيفة دعوى'],
    ['memo', 'مذكرة', 'مذكرة بدفاع (هيكل)', 'مذكرة بدفاع'],
    ['warning', 'إنذار', 'إنذار على يد محضر (هيكل)', 'إنذار على يد محضر'],
    ['civil-sign', 'مدني', 'صحيفة صحة توقيع على محرر عرفي', 'صحيفة دعوى صحة توقيع'],
    ['civil-debt', 'مدني', 'صحيفة مطالبة بمبلغ مالي', 'صحيفة دعوى مطالبة بمبلغ مالي'],
    ['civil-termination', 'مدني', 'صحيفة فسخ عقد ورد المدفوع', 'صحيفة دعوى فسخ عقد ورد المدفوع'],
    ['family-spousal', 'أسرة', 'صحيفة نفقة زوجية', 'صحيفة دعوى نفقة زوجية'],
    ['family-child', 'أسرة', 'صحيفة نفقة صغار', 'صحيفة دعوى نفقة صغار'],
    ['family-school', 'أسرة', 'صحيفة مصروفات تعليم صغير', 'صحيفة دعوى مصروفات تعليم صغير'],
    ['labor-dues', 'عمال', 'صحيفة مستحقات عمالية', 'صحيفة دعوى مستحقات عمالية'],
    ['labor-dismissal', 'عمال', 'صحيفة تعويض عن إنهاء علاقة عمل', 'صحيفة دعوى تعويض عن إنهاء علاقة عمل'],
];

async function openTemplates(page) {
    await page.evaluate(() => {
        if (!document.querySelector('#view .pro-grid')) document.getElementById('view').insertAdjacentHTML('beforeend', String(SijilonPro.panel()));
    });
    await page.getByRole('button', { name: /نماذج جاهزة/ }).click();
    return page.getByRole('dialog', { name: 'النماذج الجاهزة' });
}

const area = (dialog) => dialog.getByLabel('النص (تقدر تعدّل قبل التصدير)');

test('the dialog lists the fourteen templates in order, with the clients, the cases and the guidance', async () => {
    const { page, context } = await openOffice(app, office);
    const dialog = await openTemplates(page);
    assert.deepEqual(await dialog.getByLabel('النموذج').locator('option').evaluateAll((os) => os.map((o) => [o.value, o.textContent])),
        NAMES.map(([id, kind, name]) => [id, kind + ' — ' + name]));
    assert.deepEqual(await dialog.getByLabel('الموكل').locator('option').allTextContents(), ['— بدون —', 'منى عبد الرحمن', 'سامح فؤاد']);
    assert.deepEqual(await dialog.getByLabel('القضية (اختياري)').locator('option').allTextContents(),
        ['— بدون —', 'رقم 310 لسنة 2026', 'رقم 88 لسنة 2025', 'رقم 12 لسنة 2026']);
    assert.equal(await area(dialog).getAttribute('rows'), '12');
    await dialog.getByText('نموذج استرشادي لتسهيل التحضير. راجعه وعدّله بما يناسب الواقعة والنصوص القانونية السارية قبل استخدامه. كل ما بين [أقواس] يحتاج استكمالًا. راجع الاختصاص وإجراءات التسوية والمواعيد والطلبات قبل الإيداع.', { exact: true }).waitFor();
    await context.close();
});

test('every template has its heading and shape, is fully filled, and states no rates, periods or amounts', async (t) => {
    const { page, context } = await openOffice(app, { ...office, [PROFILE]: profile });
    const dialog = await openTemplates(page);
    await dialog.getByLabel('الموكل').selectOption('c1');
    await dialog.getByLabel('القضية (اختياري)').selectOption('k1');
    for (const [id, , , heading] of NAMES) {
        await t.test(id, async () => {
            await dialog.getByLabel('النموذج').selectOption(id);
            const text = await area(dialog).inputValue();
            const lines = text.split('\n');
            assert.equal(lines[0], heading);
            assert.doesNotMatch(text, /\{\w+\}/, 'every placeholder filled');
            // Whatever digits appear come from the records, never from the model text.
            const own = text.replace(/29105151234567|123456|310|2026|8000|١٦ ديسمبر ٢٠٢٦/g, '');
            assert.doesNotMatch(own, /[0-9٠-٩%٪]/, 'no legal rate, period or amount');
            const brackets = text.match(/\[[^\]\n]+\]/g) || [];
            if (NAMES.findIndex((n) => n[0] === id) < 6) {
                assert.equal(brackets.length, 0, 'dotted blanks only');
                assert.match(text, /\.{8}/);
            } else {
                assert.ok(brackets.length >= 6 && brackets.length <= 14, `${brackets.length} bracketed blanks`);
                assert.equal(lines[2], 'إنه في يوم ........ الموافق ........');
                assert.ok(lines[3].startsWith('بناءً على طلب/ منى عبد الرحمن، ويحمل بطاقة رقم قومي 29105151234567، والمقيم في مدينة نصر، القاهرة، ومحله المختار مكتب الأستاذ/ هاني الشريف المحامي، الكائن في شارع التحرير، الدقي.'));
                assert.ok(lines.includes('مخاطبًا مع/ ........'));
                assert.ok(lines.includes('السيد/ خالد حسن، والمقيم في [عنوان المعلن إليه بالتفصيل].'));
                const order = ['الموضوع', 'الأسانيد وأوجه الاستحقاق', 'بناء عليه', 'المستندات المؤيدة'].map((h) => lines.indexOf(h));
                assert.ok(order.every((i, k) => i > 0 && (k === 0 || i > order[k - 1])), `sections in order: ${order}`);
                const grounds = lines.slice(order[1] + 1, order[2]).join(' ');
                assert.match(grounds, /قبل الإيداع: تحقق/);
                assert.match(grounds, /اختصاص/);
                assert.match(lines[order[3] + 1], /؛/);
                assert.match(lines[order[2] + 1], /^أنا المحضر سالف الذكر.*ليسمع الحكم/);
                assert.equal(lines[order[2] + 2], 'مع إلزام المعلن إليه بالمصروفات ومقابل أتعاب المحاماة.');
                assert.ok(text.endsWith('وكيل الطالب' + (id.startsWith('family') ? 'ة' : '') + '\nالأستاذ/ هاني الشريف المحامي\nولأجل العلم.\n'));
            }
        });
    }
    await context.close();
});

test('filling: blanks without records, the office profile, and the records chosen', async () => {
    const { page, context } = await openOffice(app, office);
    const dialog = await openTemplates(page);
    const text = await area(dialog).inputValue();
    assert.equal(text.split('\n').slice(2, 5).join('\n'), [
        'إنه في تاريخ ١٦ ديسمبر ٢٠٢٦',
        `أقر أنا/ ${'.'.repeat(14)}، ويحمل بطاقة رقم قومي ${'.'.repeat(12)}، والمقيم في ${'.'.repeat(18)}،`,
        `بأنني قد وكلت الأستاذ/ ${'.'.repeat(14)} المحامي، ومكتبه الكائن في ${'.'.repeat(18)}،`,
    ].join('\n'));
    await context.close();

    const filled = await openOffice(app, { ...office, [PROFILE]: profile });
    const d2 = await openTemplates(filled.page);
    await d2.getByLabel('الموكل').selectOption('c1');
    await d2.getByLabel('القضية (اختياري)').selectOption('k1');
    await d2.getByLabel('النموذج').selectOption('poa-special');
    const special = (await area(d2).inputValue()).split('\n');
    assert.equal(special[4], 'بأنني قد وكلت الأستاذ/ هاني الشريف المحامي، المقيد بالنقابة برقم 123456، ومكتبه الكائن في شارع التحرير، الدقي،');
    assert.equal(special[6], 'توكيلًا خاصًا في الدعوى رقم 310 لسنة 2026، المنظورة أمام محكمة أسرة مدينة نصر، والمقامة بيني وبين خالد حسن، وموضوعها: نفقة زوجية.');
    await d2.getByLabel('النموذج').selectOption('fees');
    assert.match(await area(d2).inputValue(), /أتعاب الطرف الثاني 8000 \(بالجنيه المصري\)/);
    // A case without data gets its dotted blanks.
    await d2.getByLabel('القضية (اختياري)').selectOption('k3');
    assert.match(await area(d2).inputValue(), new RegExp(`الدعوى رقم 12 لسنة 2026 أمام ${'\\.'.repeat(14)}، وموضوعها: ${'\\.'.repeat(20)}،`));
    await filled.context.close();
});

test('the case list narrows to the client; changing a select refills and discards edits', async () => {
    const { page, context } = await openOffice(app, office);
    const dialog = await openTemplates(page);
    const caseSel = dialog.getByLabel('القضية (اختياري)');
    await caseSel.selectOption('k2');
    await dialog.getByLabel('الموكل').selectOption('c1');
    assert.deepEqual(await caseSel.locator('option').allTextContents(), ['— بدون —', 'رقم 310 لسنة 2026', 'رقم 12 لسنة 2026']);
    assert.equal(await caseSel.inputValue(), '');
    await caseSel.selectOption('k1');
    await area(dialog).fill('نص كتبته بنفسي {court}');
    await dialog.getByLabel('النموذج').selectOption('memo');
    assert.equal(await dialog.getByLabel('الموكل').inputValue(), 'c1');
    assert.equal(await caseSel.inputValue(), 'k1');
    const memo = await area(dialog).inputValue();
    assert.ok(memo.startsWith('مذكرة بدفاع\n\nمقدمة إلى: محكمة أسرة مدينة نصر\nفي الدعوى رقم 310 لسنة 2026'));
    await dialog.getByLabel('الموكل').selectOption('');
    assert.deepEqual(await caseSel.locator('option').allTextContents(),
        ['— بدون —', 'رقم 310 لسنة 2026', 'رقم 88 لسنة 2025', 'رقم 12 لسنة 2026']);
    await context.close();
});

test('copying the text changes the caption, with and without the clipboard interface', async (t) => {
    for (const [name, init] of [['clipboard interface', undefined], ['copy command', () => { delete Navigator.prototype.clipboard; }]]) {
        await t.test(name, async () => {
            const { page, context } = await openOffice(app, office, { init });
            await context.grantPermissions(['clipboard-read', 'clipboard-write']);
            const dialog = await openTemplates(page);
            await area(dialog).fill('نص للنسخ <b>');
            await dialog.getByRole('button', { name: 'نسخ النص' }).click();
            await dialog.getByRole('button', { name: 'اتنسخ ✓' }).waitFor();
            if (!init) assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'نص للنسخ <b>');
            await context.close();
        });
    }
});

test('a template PDF leaves out its first line, prints the guidance and the text, and keeps typed braces', async () => {
    const { page, context } = await openOffice(app, { ...office, [PROFILE]: profile }, { init: recordDrawing });
    const dialog = await openTemplates(page);
    await dialog.getByLabel('الموكل').selectOption('c1');
    await dialog.getByLabel('القضية (اختياري)').selectOption('k1');
    await dialog.getByLabel('النموذج').selectOption('fees');
    const text = await area(dialog).inputValue();
    await dialog.getByRole('button', { name: 'إنشاء PDF' }).click();
    const pages = await expectDocument(page, {
        name: 'عقد-اتفاق-أتعاب-محاماة.pdf', title: 'عقد اتفاق أتعاب محاماة', footer: 'عقد اتفاق أتعاب محاماة — مكتب سجيلون', render: 'template-fees',
    });
    const body = bodyTexts(pages);
    const guide = pages[0].filter((d) => d.op === 'text' && d.font.startsWith('500 22px') && d.y < 1600);
    assert.equal(guide.map((d) => d.s).join(' '), 'نموذج استرشادي لتسهيل التحضير. راجعه وعدّله بما يناسب الواقعة والنصوص القانونية السارية قبل استخدامه.');
    assert.ok(guide.every((d) => d.fill === '#5c6670'));
    assert.ok(text.split('\n')[2].startsWith(body[guide.length]), body[guide.length]);
    assert.ok(pages[0].filter((d) => d.font && d.font.startsWith('500 29px')).length > 5);
    assert.ok(!body.includes('عقد اتفاق أتعاب محاماة'));

    // Without its heading the first remaining line is left out; braces typed by hand stay.
    await page.getByRole('dialog').getByText('إغلاق', { exact: true }).click();
    const d2 = await openTemplates(page);
    await area(d2).fill('\n\nسطر أول\nسطر ثان {court}');
    await d2.getByRole('button', { name: 'إنشاء PDF' }).click();
    await savePdf(page);
    assert.deepEqual(bodyTexts(await drawnPages(page)).slice(1), ['سطر ثان {court}']);
    await context.close();
});
