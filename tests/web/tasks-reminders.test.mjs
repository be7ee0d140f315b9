// In-app reminders of tasks, against a clock that moves only when the test
// moves it: the first check 2.5 s after start, one a minute, one whenever the
// page becomes visible again; overdue tasks once a day, timed tasks from an
// hour before, untimed ones from 08:00; the banner and a notification only
// where permission was already granted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectCount, expectPoll, expectValue, readStorage, useApp } from './harness.mjs';
import { CLIENTS, CASES, client, kase, openOffice } from './records.mjs';
import { TOOLS, lockFor, unlockWith } from './lock-helpers.mjs';

const app = useApp();

const TASKS = 'sijilon.tasks.v1';
const MARKS = 'sijilon.tasks.notified.v1';
const task = (id, title, date, o = {}) => ({ id, done: false, title, caseId: '', date, time: '', note: '', ...o });
const cairo = (t) => new Date(`2026-12-${t}+02:00`);

const banner = (page) => page.locator('#task-due');
/** The banner's own line (without its button), or null when there is none. */
const shown = (page) => page.evaluate(() => {
    const b = document.getElementById('task-due');
    return b ? b.firstChild.nodeValue : null;
});

/**
 * Moves the clock to each moment in turn, firing the timers due by then, and
 * checks what the banner says; the banner is closed between moments so that
 * each shows only what that check added.
 */
async function walk(page, steps) {
    for (const [moment, want] of steps) {
        if (await banner(page).count()) await banner(page).getByRole('button', { name: 'إغلاق' }).click();
        await page.clock.pauseAt(cairo(moment));
        assert.equal(await shown(page), want === null ? null : 'مهمة مستحقة — ' + want, `at ${moment}`);
    }
}

// [case, tasks, the clock at start (day 16 unless said), [moment, what the banner says or null]…]
const moments = [
    ['an overdue task is reminded at the first check, not again that day, and again the next day',
        [task('t1', 'تقديم مذكرة', '2026-12-15')], '16T10:00:00',
        [['16T10:00:02', null], ['16T10:00:02.5', 'متأخرة: تقديم مذكرة'], ['16T10:01:02.5', null], ['16T18:00:00', null], ['17T09:00:00', 'متأخرة: تقديم مذكرة']]],
    ['a task due at 15:00 is reminded once, at the first check from 14:00',
        [task('t2', 'سداد رسم', '2026-12-16', { time: '15:00' })], '16T10:00:00',
        [['16T10:00:02.5', null], ['16T13:59:02.5', null], ['16T14:00:02.5', 'الساعة 3:00 مساءً: سداد رسم'], ['16T14:30:00', null], ['16T15:30:00', null]]],
    ['a task due at 15:00 first checked at 16:00 gives nothing',
        [task('t2', 'سداد رسم', '2026-12-16', { time: '15:00' })], '16T16:00:00',
        [['16T16:00:02.5', null], ['16T17:00:00', null]]],
    ['a task due at 15:00 first checked a moment before 16:00 is still reminded',
        [task('t2', 'سداد رسم', '2026-12-16', { time: '15:00' })], '16T15:59:00',
        [['16T15:59:02.5', 'الساعة 3:00 مساءً: سداد رسم']]],
    ['an untimed task due today is reminded once, at the first check from 08:00',
        [task('t3', 'تسليم مستندات', '2026-12-16')], '16T07:00:00',
        [['16T07:00:02.5', null], ['16T07:59:02.5', null], ['16T08:00:02.5', 'اليوم: تسليم مستندات'], ['16T12:00:00', null]]],
    ['tasks due later, done tasks and tasks without a date give nothing',
        [task('a', 'غدًا', '2026-12-17'), task('b', 'منجزة', '2026-12-10', { done: true }), task('c', 'بدون تاريخ', '')], '16T10:00:00',
        [['16T10:00:02.5', null], ['16T23:00:00', null]]],
    ['the lines of one check share one banner, in stored order',
        [task('t3', 'تسليم مستندات', '2026-12-16'), task('t1', 'تقديم مذكرة', '2026-12-14'), task('t2', 'سداد رسم', '2026-12-16', { time: '10:30' })], '16T10:00:00',
        [['16T10:00:02.5', 'اليوم: تسليم مستندات\nمتأخرة: تقديم مذكرة\nالساعة 10:30 صباحًا: سداد رسم']]],
];

for (const [name, tasks, start, steps] of moments) {
    test(`reminders: ${name}`, async () => {
        const { page, context, errors } = await openOffice(app, { [TASKS]: tasks }, { paused: true, now: cairo(start) });
        await page.locator('.sj-hero').waitFor();
        await walk(page, steps);
        assert.deepEqual(errors, []);
        await context.close();
    });
}

test('the marks name the task and its date, so a task moved to another date is reminded again', async () => {
    const office = { [CLIENTS]: [client('c1', 'سعاد')], [CASES]: [kase('k1', '15', '2026', 'c1')], [TASKS]: [task('t1', 'تقديم مذكرة', '2026-12-15'), task('t2', 'سداد رسم', '2026-12-16', { time: '10:30' }), task('t3', 'تسليم', '2026-12-16')] };
    const { page, context, errors } = await openOffice(app, office, { paused: true, now: cairo('16T10:00:00') });
    await walk(page, [['16T10:00:02.5', 'متأخرة: تقديم مذكرة\nالساعة 10:30 صباحًا: سداد رسم\nاليوم: تسليم']]);
    assert.deepEqual(await readStorage(page, MARKS), { 'ot1:2026-12-15': '2026-12-16', 'tt2:2026-12-16': 1, 'dt3:2026-12-16': 1 });
    await page.locator('#tk-sec .tk-card').filter({ hasText: 'تقديم مذكرة' }).getByRole('button', { name: 'تعديل' }).click();
    await page.getByLabel('تاريخ الميعاد').fill('2026-12-14');
    await page.getByRole('button', { name: 'حفظ المهمة' }).click();
    await walk(page, [['16T10:01:02.5', 'متأخرة: تقديم مذكرة']]);
    assert.deepEqual(await readStorage(page, MARKS), { 'ot1:2026-12-15': '2026-12-16', 'tt2:2026-12-16': 1, 'dt3:2026-12-16': 1, 'ot1:2026-12-14': '2026-12-16' });
    assert.deepEqual(errors, []);
    await context.close();
});

test('the check runs again when the page becomes visible, between the minute checks', async () => {
    const office = { [CLIENTS]: [client('c1', 'سعاد')], [CASES]: [kase('k1', '15', '2026', 'c1')] };
    const { page, context, errors } = await openOffice(app, office, { paused: true, now: cairo('16T10:00:00') });
    await walk(page, [['16T10:00:02.5', null]]);
    await page.locator('#tk-sec').getByRole('button', { name: 'إضافة مهمة' }).click();
    await page.getByLabel('المهمة').fill('مراجعة العقد');
    await page.getByLabel('الساعة (اختياري)').fill('10:45');
    await page.getByRole('button', { name: 'حفظ المهمة' }).click();
    await expectCount(page.locator('#tk-sec .tk-card'), 1);
    assert.equal(await shown(page), null);
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    assert.equal(await shown(page), 'مهمة مستحقة — الساعة 10:45 صباحًا: مراجعة العقد');
    await banner(page).getByRole('button', { name: 'إغلاق' }).click();
    await expectCount(banner(page), 0);
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    assert.equal(await shown(page), null);
    assert.deepEqual(errors, []);
    await context.close();
});

test('Escape closes the banner, but not while the lock screen or the dialog is up, whose Escape it leaves to them', async () => {
    const office = { [TASKS]: [task('t1', 'تقديم مذكرة', '2026-12-15')], [TOOLS]: { lock: lockFor('246810') } };
    const { page, context, errors } = await openOffice(app, office, { paused: true, now: cairo('16T10:00:00') });
    await page.getByLabel('كود القفل').waitFor();
    await page.clock.pauseAt(cairo('16T10:00:02.5'));
    await expectCount(banner(page), 1);
    await page.keyboard.press('Escape');
    await unlockWith(page, '246810');
    await page.locator('#tk-sec').getByRole('button', { name: 'إضافة مهمة' }).click();
    await page.getByRole('dialog').getByLabel('المهمة').waitFor();
    await page.keyboard.press('Escape');
    await expectCount(page.locator('dialog[open]'), 0);
    assert.equal(await shown(page), 'مهمة مستحقة — متأخرة: تقديم مذكرة');
    // Escape in a search box empties the box, and leaves the banner.
    // (The banner and the avatar's hint lie over the navigation: pressed from the keyboard.)
    await page.locator('#nav [data-tab="search"]').press('Enter');
    await page.locator('#q').fill('مذكرة');
    await page.locator('#q').press('Escape');
    await expectValue(page.locator('#q'), '');
    await expectCount(banner(page), 1);
    await page.locator('#nav [data-tab="search"]').focus();
    await page.keyboard.press('Escape');
    await expectCount(banner(page), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

// [how the banner is closed, from its button "إغلاق"]
const closings = [
    ['a click', (button) => button.click()],
    ['Enter', (button) => button.press('Enter')],
    ['Escape', (button) => button.press('Escape')],
];
for (const [how, close] of closings) {
    test(`the banner closed with ${how} gives the focus back to where it was when the banner came`, async () => {
        const { page, context, errors } = await openOffice(app, { [TASKS]: [task('t1', 'تقديم مذكرة', '2026-12-15')] }, { paused: true, now: cairo('16T10:00:00') });
        const add = page.locator('#tk-sec').getByRole('button', { name: 'إضافة مهمة' });
        await add.focus();
        await page.clock.pauseAt(cairo('16T10:00:02.5'));
        await close(banner(page).getByRole('button', { name: 'إغلاق' }));
        await expectCount(banner(page), 0);
        assert.equal(await add.evaluate((b) => b === document.activeElement), true);
        assert.deepEqual(errors, []);
        await context.close();
    });
}

// A stand-in for the browser's notifications with the given permission.
const notifications = (permission) => {
    window.__notes = [];
    window.__asked = 0;
    window.Notification = class {
        static permission = permission;
        static requestPermission() { window.__asked++; return Promise.resolve(permission); }
        constructor(title, o) { window.__notes.push([title, o && o.body]); }
    };
};

for (const [permission, want] of [['granted', [['مهمة مستحقة', 'متأخرة: <b>تقديم</b>\nاليوم: تسليم']]], ['default', []], ['denied', []]]) {
    test(`with notification permission ${permission} the banner ${want.length ? 'comes with' : 'comes without'} a notification, and permission is never asked`, async () => {
        const tasks = [task('t1', '<b>تقديم</b>', '2026-12-15'), task('t2', 'تسليم', '2026-12-16')];
        const { page, context, errors } = await openOffice(app, { [TASKS]: tasks }, { paused: true, now: cairo('16T10:00:00'), init: `(${notifications})(${JSON.stringify(permission)})` });
        await walk(page, [['16T10:00:02.5', 'متأخرة: <b>تقديم</b>\nاليوم: تسليم']]);
        assert.equal(await banner(page).locator('b').count(), 0);
        await expectPoll(() => page.evaluate(() => window.__notes), want);
        assert.equal(await page.evaluate(() => window.__asked), 0);
        assert.deepEqual(errors, []);
        await context.close();
    });
}
