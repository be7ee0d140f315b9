// Tasks and deadlines: the task form (defaults, required fields, the stored
// layout), the tasks section of the home screen (its place, order, states
// and done part) and the actions on a task line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectCount, expectPoll, expectText, expectValue, readStorage, useApp } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();

const TASKS = 'sijilon.tasks.v1';
const task = (id, title, date, o = {}) => ({ id, done: false, title, caseId: '', date, time: '', note: '', ...o });

const office = {
    [CLIENTS]: [client('c1', 'سعاد حسن')],
    [CASES]: [kase('k1', '15', '2026', 'c1', { subject: 'دعوى خلع' }), kase('k2', '7', '2025', 'c1')],
    [HEARINGS]: [hearing('h1', 'k1', '2026-12-17', '09:30')],
};

const section = (page) => page.locator('#tk-sec');
const dialog = (page) => page.getByRole('dialog');
const error = (page) => page.locator('#tk-error');
// Open lines after the first stand in runs (div.sj-run) inside the section.
const lineTitles = (page, sel = '#tk-sec .tk-card') => page.locator(sel).evaluateAll((els) =>
    els.map((e) => e.querySelector('.sj-hl-main > b').firstChild.textContent));

// Counts the calls the section makes to rebuild the device alarms.
async function countSyncs(page, fail = false) {
    await page.evaluate((fail) => {
        window.__syncs = 0;
        window.SijilonMore = window.SijilonMore || {};
        window.SijilonMore.syncNotify = () => {
            window.__syncs++;
            if (fail) throw new Error('host gone');
            return false;
        };
    }, fail);
    return () => page.evaluate(() => window.__syncs);
}

test('a new task opens with its defaults: today, no case, empty time and note, the title focused', async () => {
    const { page, context, errors } = await openOffice(app, office);
    await section(page).getByRole('button', { name: 'إضافة مهمة' }).click();
    await expectText(page.locator('#dlg-title'), 'مهمة جديدة');
    await expectText(dialog(page).locator('.sj-hint'), 'لأي ميعاد غير الجلسات: تقديم مذكرة، سداد رسم، تجديد توكيل، تسليم مستندات.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tk-title');
    assert.equal(await page.getByLabel('المهمة').getAttribute('placeholder'), 'مثال: تقديم مذكرة الدفاع');
    await expectText(page.locator('#tk-case option'), ['مهمة عامة (مش مربوطة بقضية)', 'قضية رقم 15 لسنة 2026 — دعوى خلع', 'قضية رقم 7 لسنة 2025']);
    await expectValue(page.getByLabel('القضية'), '');
    await expectValue(page.getByLabel('تاريخ الميعاد'), '2026-12-16');
    await expectText(page.locator('#tk-date-words'), 'الأربعاء، ١٦ ديسمبر ٢٠٢٦');
    await expectValue(page.getByLabel('الساعة (اختياري)'), '');
    await expectValue(page.getByLabel('ملاحظات (اختياري)'), '');
    const order = await dialog(page).locator('.ex-wrap > *').evaluateAll((els) => els.map((e) => e.querySelector('input, select')?.id || e.textContent.trim() || e.id));
    assert.deepEqual(order, ['لأي ميعاد غير الجلسات: تقديم مذكرة، سداد رسم، تجديد توكيل، تسليم مستندات.', 'tk-title', 'tk-case', 'tk-date', 'tk-time', 'tk-note', 'حفظ المهمة', 'tk-error']);
    assert.equal(await page.getByRole('button', { name: 'حفظ المهمة' }).getAttribute('class'), 'sj-btn primary wide pro-gap');
    assert.deepEqual(errors, []);
    await context.close();
});

// [case, title typed, date typed, error shown]
const refusals = [
    ['an empty title', '', '2026-12-20', 'اكتب اسم المهمة.'],
    ['a title of spaces only', '    ', '2026-12-20', 'اكتب اسم المهمة.'],
    ['no date', 'تقديم مذكرة', '', 'اختار تاريخ الميعاد.'],
    ['neither: the title is asked for first', '', '', 'اكتب اسم المهمة.'],
];
for (const [name, title, date, message] of refusals) {
    test(`saving a task with ${name} shows «${message}», keeps the dialog open and stores nothing`, async () => {
        const { page, context } = await openOffice(app, office);
        await section(page).getByRole('button', { name: 'إضافة مهمة' }).click();
        await page.getByLabel('المهمة').fill(title);
        await page.getByLabel('تاريخ الميعاد').fill(date);
        await page.getByRole('button', { name: 'حفظ المهمة' }).click();
        await expectText(error(page), message);
        assert.equal(await page.locator('#dlg').evaluate((d) => d.open), true);
        assert.equal(await readStorage(page, TASKS), null);
        await context.close();
    });
}

test('a saved task is stored trimmed, its members in order, and shown; the alarms are rebuilt', async () => {
    const { page, context, errors } = await openOffice(app, office);
    const syncs = await countSyncs(page);
    await section(page).getByRole('button', { name: 'إضافة مهمة' }).click();
    await page.getByLabel('المهمة').fill('  تقديم مذكرة الدفاع  ');
    await page.getByLabel('القضية').selectOption('k1');
    await page.getByLabel('تاريخ الميعاد').fill('2026-12-20');
    await page.getByLabel('الساعة (اختياري)').fill('09:30');
    await page.getByLabel('ملاحظات (اختياري)').fill('  مع الحافظة ');
    await page.getByRole('button', { name: 'حفظ المهمة' }).click();
    await expectPoll(() => page.locator('#dlg').evaluate((d) => d.open), false);
    const [saved] = await readStorage(page, TASKS);
    assert.deepEqual(Object.keys(saved), ['id', 'done', 'title', 'caseId', 'date', 'time', 'note']);
    assert.match(saved.id, /^[0-9a-z]{6,}$/);
    assert.deepEqual({ ...saved, id: '' }, { id: '', done: false, title: 'تقديم مذكرة الدفاع', caseId: 'k1', date: '2026-12-20', time: '09:30', note: 'مع الحافظة' });
    const line = section(page).locator('.tk-card');
    await expectText(line.locator('.sj-hl-main > *'), ['تقديم مذكرة الدفاعقادمة', 'الأحد، ٢٠ ديسمبر ٢٠٢٦ — الساعة 9:30 صباحًا', 'قضية رقم 15 لسنة 2026 — مع الحافظة']);
    assert.equal(await syncs(), 1);
    assert.deepEqual(errors, []);
    await context.close();
});

test('an edited task keeps its place in the array, its own members and a case that is gone shows as general', async () => {
    const stored = [task('t1', 'أولى', '2026-12-20'), task('t2', 'ثانية', '2026-12-21', { caseId: 'gone', extra: 'kept' }), task('t3', 'ثالثة', '2026-12-22')];
    const { page, context, errors } = await openOffice(app, { ...office, [TASKS]: stored });
    const second = section(page).locator('.tk-card').nth(1);
    await expectText(second.locator('.sj-hl-main > span').last(), 'مهمة عامة');
    await second.getByRole('button', { name: 'تعديل' }).click();
    await expectText(page.locator('#dlg-title'), 'تعديل مهمة');
    await expectValue(page.getByLabel('المهمة'), 'ثانية');
    await expectValue(page.getByLabel('تاريخ الميعاد'), '2026-12-21');
    await page.getByLabel('المهمة').fill('ثانية معدلة');
    await page.getByLabel('الساعة (اختياري)').fill('11:00');
    await page.getByRole('button', { name: 'حفظ المهمة' }).click();
    await expectPoll(async () => (await readStorage(page, TASKS)).map((t) => t.title), ['أولى', 'ثانية معدلة', 'ثالثة']);
    const edited = (await readStorage(page, TASKS))[1];
    assert.deepEqual(edited, { id: 't2', done: false, title: 'ثانية معدلة', caseId: '', date: '2026-12-21', time: '11:00', note: '', extra: 'kept' });
    assert.deepEqual(errors, []);
    await context.close();
});

test('open tasks by date and time with their state words; the done part shows the three latest, latest first', async () => {
    const stored = [
        task('a', 'قادمة بوقت', '2026-12-20', { time: '10:00' }),
        task('b', 'قادمة بدون وقت', '2026-12-20'),
        task('c', 'اليوم', '2026-12-16', { time: '13:00', caseId: 'k2' }),
        task('d', 'متأخرة', '2026-12-01', { note: 'عاجل' }),
        task('e', 'منجزة ١', '2026-11-01', { done: true }),
        task('f', 'منجزة ٥', '2026-12-30', { done: true }),
        task('g', 'منجزة ٢', '2026-11-05', { done: true }),
        task('h', 'منجزة ٤', '2026-12-10', { done: true }),
        task('i', 'منجزة ٣', '2026-11-20', { done: true }),
    ];
    const { page, context } = await openOffice(app, { ...office, [TASKS]: stored });
    await expectText(section(page).locator('h2'), 'مهام المكتب');
    assert.deepEqual(await lineTitles(page, '#tk-sec .tk-card:not(.tk-done-h ~ .tk-card)'), ['متأخرة', 'اليوم', 'قادمة بدون وقت', 'قادمة بوقت']);
    await expectText(section(page).locator('.tk-done-h'), 'منجزة آخرًا');
    assert.deepEqual(await lineTitles(page, '#tk-sec > .tk-done-h ~ .tk-card'), ['منجزة ٥', 'منجزة ٤', 'منجزة ٣']);
    const badges = await section(page).locator('.tk-card .sj-badge').evaluateAll((els) => els.map((e) => e.className + ' ' + e.textContent));
    assert.deepEqual(badges, ['sj-badge over متأخرة', 'sj-badge live اليوم', 'sj-badge held قادمة', 'sj-badge held قادمة',
        'sj-badge done منجزة', 'sj-badge done منجزة', 'sj-badge done منجزة']);
    await expectText(section(page).locator('.tk-card').first().locator('.sj-hl-main > span').last(), 'مهمة عامة — عاجل');
    await expectText(section(page).locator('.tk-card').nth(1).locator('.sj-hl-main > span').last(), 'قضية رقم 7 لسنة 2025');
    const buttons = await section(page).locator('.tk-card').evaluateAll((els) => els.map((e) => [...e.querySelectorAll('.tk-actions button')].map((b) => b.textContent + ':' + b.className).join(' ')));
    assert.equal(buttons[0], 'تمت:sj-btn gold تعديل:sj-btn حذف:sj-btn danger');
    assert.equal(buttons[4], 'إرجاع:sj-btn تعديل:sj-btn حذف:sj-btn danger');
    await context.close();
});

test('the section stands right after tomorrow\'s hearings, on the home screen only, once however often it is redrawn', async () => {
    const { page, context, errors } = await openOffice(app, office);
    const sections = () => page.locator('#view > .sj-section > h2').evaluateAll((els) => els.map((e) => e.firstChild.textContent.trim()));
    await expectPoll(sections, ['جلسات اليوم', 'جلسات الغد', 'مهام المكتب']);
    await expectText(section(page).locator('.sj-empty'), 'مفيش مهام مفتوحة.');
    assert.equal(await section(page).locator('.tk-done-h').count(), 0);
    await page.evaluate(() => { render(); render(); });
    await expectCount(page.locator('#tk-sec'), 1);
    for (const tab of ['الجلسات', 'القضايا', 'الموكلون', 'المحاكم']) {
        await page.locator('#nav').getByRole('button', { name: tab, exact: true }).click();
        await expectCount(page.locator('#tk-sec'), 0);
    }
    await page.locator('#nav').getByRole('button', { name: 'الرئيسية' }).click();
    await expectPoll(sections, ['جلسات اليوم', 'جلسات الغد', 'مهام المكتب']);
    assert.deepEqual(errors, []);
    await context.close();
});

test('the section drawn again shows what changed while the user was away: a task edited in another window, a linked case renumbered, the next day', async () => {
    const { page, context, errors } = await openOffice(app, {
        ...office, [TASKS]: [task('t1', 'مذكرة الدفاع', '2026-12-17', { caseId: 'k1' }), task('t2', 'تجديد التوكيل', '2026-12-20')],
    });
    const lines = () => section(page).locator('.tk-card .sj-hl-main').evaluateAll((els) => els.map((e) => e.innerText.replace(/\s+/g, ' ').trim()));
    const away = async (change) => {
        await page.locator('#nav').getByRole('button', { name: 'المحاكم', exact: true }).click();
        await change();
        await page.locator('#nav').getByRole('button', { name: 'الرئيسية' }).click();
    };
    const edit = (key, id, fields) => page.evaluate(([key, id, fields]) => {
        const list = JSON.parse(localStorage.getItem(key));
        Object.assign(list.find((r) => r.id === id), fields);
        localStorage.setItem(key, JSON.stringify(list));
    }, [key, id, fields]);
    await expectPoll(lines, [
        'مذكرة الدفاعقادمة الخميس، ١٧ ديسمبر ٢٠٢٦ قضية رقم 15 لسنة 2026',
        'تجديد التوكيلقادمة الأحد، ٢٠ ديسمبر ٢٠٢٦ مهمة عامة',
    ]);
    await away(() => Promise.resolve());
    await away(() => edit(TASKS, 't2', { title: 'تجديد توكيل الشركة' }));
    await expectPoll(lines, [
        'مذكرة الدفاعقادمة الخميس، ١٧ ديسمبر ٢٠٢٦ قضية رقم 15 لسنة 2026',
        'تجديد توكيل الشركةقادمة الأحد، ٢٠ ديسمبر ٢٠٢٦ مهمة عامة',
    ]);
    await away(() => edit(CASES, 'k1', { number: '16' }));
    await expectPoll(lines, [
        'مذكرة الدفاعقادمة الخميس، ١٧ ديسمبر ٢٠٢٦ قضية رقم 16 لسنة 2026',
        'تجديد توكيل الشركةقادمة الأحد، ٢٠ ديسمبر ٢٠٢٦ مهمة عامة',
    ]);
    await away(() => page.clock.setFixedTime(new Date('2026-12-17T09:00:00+02:00')));
    await expectPoll(lines, [
        'مذكرة الدفاعاليوم الخميس، ١٧ ديسمبر ٢٠٢٦ قضية رقم 16 لسنة 2026',
        'تجديد توكيل الشركةقادمة الأحد، ٢٠ ديسمبر ٢٠٢٦ مهمة عامة',
    ]);
    await expectCount(page.locator('#tk-sec'), 1);
    assert.deepEqual(errors, []);
    await context.close();
});

test('done, back and delete act on the line\'s task, ask before deleting and rebuild the alarms even when that fails', async () => {
    const stored = [task('t1', 'سداد رسم', '2026-12-18'), task('t2', 'تجديد توكيل', '2026-12-19')];
    const { page, context, errors } = await openOffice(app, { ...office, [TASKS]: stored });
    const syncs = await countSyncs(page, true);
    const done = () => readStorage(page, TASKS).then((l) => l.map((t) => t.id + ':' + t.done));
    await section(page).locator('.tk-card').first().getByRole('button', { name: 'تمت' }).click();
    await expectPoll(done, ['t1:true', 't2:false']);
    await expectText(section(page).locator('.tk-done-h ~ .tk-card b').first(), 'سداد رسممنجزة');
    await section(page).getByRole('button', { name: 'إرجاع' }).click();
    await expectPoll(done, ['t1:false', 't2:false']);

    const asked = [];
    page.on('dialog', (d) => { asked.push(d.message()); return asked.length === 1 ? d.dismiss() : d.accept(); });
    await section(page).locator('.tk-card').nth(1).getByRole('button', { name: 'حذف' }).click();
    await expectPoll(() => asked.length, 1);
    assert.deepEqual(await done(), ['t1:false', 't2:false']);
    await section(page).locator('.tk-card').nth(1).getByRole('button', { name: 'حذف' }).click();
    await expectPoll(done, ['t1:false']);
    assert.deepEqual(asked, ['حذف المهمة دي؟', 'حذف المهمة دي؟']);
    await expectCount(section(page).locator('.tk-card'), 1);
    assert.equal(await syncs(), 3);
    assert.deepEqual(errors, []);
    await context.close();
});

test('from the keyboard, a task marked done or deleted hands the focus to the task that takes its place', async () => {
    const stored = [task('t1', 'سداد رسم', '2026-12-18'), task('t2', 'تجديد توكيل', '2026-12-19'), task('t3', 'تقديم مذكرة', '2026-12-20')];
    const { page, context, errors } = await openOffice(app, { ...office, [TASKS]: stored });
    const focused = () => page.evaluate(() => {
        const el = document.activeElement;
        return el ? ['data-tk-done', 'data-tk-del'].map((a) => el.getAttribute(a)).filter(Boolean).join() : '';
    });
    await section(page).locator('[data-tk-done="t1"]').focus();
    await page.keyboard.press('Enter');
    await expectPoll(focused, 't2');
    page.on('dialog', (d) => d.accept());
    await section(page).locator('[data-tk-del="t2"]').focus();
    await page.keyboard.press('Enter');
    await expectPoll(focused, 't3');
    assert.deepEqual(errors, []);
    await context.close();
});

test('a task from an import or a hand edit, with numbers and empty members, shows and acts like any other', async () => {
    const stored = [{ id: 7, done: false, title: 2027, caseId: null, date: '2026-12-20', time: null, note: null }];
    const { page, context, errors } = await openOffice(app, { ...office, [TASKS]: stored });
    const line = section(page).locator('.tk-card');
    await expectText(line.locator('.sj-hl-main > *'), ['2027قادمة', 'الأحد، ٢٠ ديسمبر ٢٠٢٦', 'مهمة عامة']);
    assert.deepEqual(await line.locator('.tk-actions button').evaluateAll((els) => els.map((b) => b.getAttributeNames().filter((n) => n.startsWith('data-')).map((n) => n + '=' + b.getAttribute(n)).join())),
        ['data-tk-done=7', 'data-tk-edit=7', 'data-tk-del=7']);
    await line.getByRole('button', { name: 'تمت' }).click();
    await expectPoll(() => readStorage(page, TASKS), [{ ...stored[0], done: true }]);
    await expectText(section(page).locator('.tk-done-h ~ .tk-card .sj-hl-main > b'), '2027منجزة');
    assert.deepEqual(errors, []);
    await context.close();
});

test('task text from storage is shown as text, never as markup', async () => {
    const evil = '<img src=x onerror="window.__hit=1">';
    const { page, context, errors } = await openOffice(app, { ...office, [TASKS]: [task(evil, evil, '2026-12-20', { note: '<b>n</b>', time: '"><i>' })] });
    await expectText(section(page).locator('.tk-card .sj-hl-main > b'), evil + 'قادمة');
    await expectText(section(page).locator('.tk-card .sj-hl-main > span').last(), 'مهمة عامة — <b>n</b>');
    assert.equal(await section(page).locator('img, .tk-card .sj-hl-main b b, .tk-card i:not(.sj-badge)').count(), 0);
    await section(page).getByRole('button', { name: 'تعديل' }).click();
    await expectValue(page.getByLabel('المهمة'), evil);
    await page.getByRole('button', { name: 'حفظ المهمة' }).click();
    await expectPoll(async () => (await readStorage(page, TASKS))[0].id, evil);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    assert.deepEqual(errors, []);
    await context.close();
});
