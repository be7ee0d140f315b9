// The single evening reminder of tomorrow's hearings handed to a native
// shell's reminder bridge (a stand-in here): its moment, title and lines,
// its cancelling, its retries while the bridge is late, and stepping aside
// for the full alarm list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, useApp, expectPoll } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();

const reminders = () => {
    window.__calls = [];
    window.SijilonReminders = {
        setReminder: (...a) => window.__calls.push(['set', ...a]),
        cancelReminder: () => window.__calls.push(['cancel']),
    };
};
const office = {
    [CLIENTS]: [client('c1', 'سعاد حسن')],
    [CASES]: [
        kase('k1', '15', '2026', 'c1', { subject: 'فسخ عقد', court: 'محكمة شمال القاهرة', circuit: 'الدائرة 5' }),
        kase('k2', '16', '2026', 'c1'),
    ],
    [HEARINGS]: [
        hearing('h1', 'k1', '2026-12-17', '10:00'), hearing('h2', 'k2', '2026-12-17'), hearing('h3', 'gone', '2026-12-17', '09:00'),
        hearing('h4', 'k1', '2026-12-18', '10:00'), hearing('h5', 'k1', '2026-12-16', '12:00'),
    ],
};
const TITLE = 'جلسات الغد: الخميس، ١٧ ديسمبر ٢٠٢٦';
const LINES = [
    '• قضية رقم 16 لسنة 2026 — سعاد حسن',
    '• جلسة — الساعة 9:00 صباحًا',
    '• قضية رقم 15 لسنة 2026 — فسخ عقد — سعاد حسن — محكمة شمال القاهرة — الدائرة 5 — الساعة 10:00 صباحًا',
].join('\n');

const lastSet = (page) => page.evaluate(() => window.__calls.filter((c) => c[0] === 'set').at(-1) || null);

for (const [now, when] of [
    ['2026-12-16T19:00:00+02:00', '2026-12-16T20:00:00+02:00'],
    ['2026-12-16T21:30:00+02:00', '2026-12-16T21:32:00+02:00'],
    ['2026-12-16T20:00:00+02:00', '2026-12-16T20:02:00+02:00'],
    ['2026-12-16T00:10:00+02:00', '2026-12-16T20:00:00+02:00'],
]) {
    test(`a render at ${now.slice(11, 16)} sets the reminder for ${when.slice(11, 16)}`, async () => {
        const { page, context, errors } = await openOffice(app, office, { init: reminders, now });
        await expectPoll(() => lastSet(page), ['set', TITLE, LINES, Date.parse(when)], 'the reminder set');
        assert.deepEqual(errors, []);
        await context.close();
    });
}

test('deleting tomorrow\'s last hearing cancels the reminder at the next render', async () => {
    const { page, context, errors } = await openOffice(app, { ...office, [HEARINGS]: [hearing('h1', 'k1', '2026-12-17', '10:00')] }, { init: reminders });
    await expectPoll(() => lastSet(page).then((c) => c && c[1]), TITLE, 'the reminder set');
    await page.getByRole('navigation', { name: 'الأقسام' }).getByRole('button', { name: 'الجلسات' }).click();
    await page.locator('[data-edit-hearing="h1"]').first().click();
    await page.getByRole('button', { name: 'حذف الجلسة' }).click();
    await page.getByRole('button', { name: 'تأكيد الحذف' }).click();
    await expectPoll(() => page.evaluate(() => window.__calls.at(-1)), ['cancel'], 'the last call');
    assert.deepEqual(errors, []);
    await context.close();
});

test('a bridge attached shortly after start is still reached; one attached after the retries waits for the next render', async () => {
    for (const [lateMs, reached] of [[1000, true], [9000, false]]) {
        const { page, context, errors } = await openOffice(app, office, { init: () => { window.__calls = []; } });
        await page.clock.install({ time: new Date(NOW) });
        await page.clock.runFor(lateMs);
        await page.evaluate(() => {
            window.SijilonReminders = { setReminder: (...a) => window.__calls.push(['set', ...a]), cancelReminder: () => window.__calls.push(['cancel']) };
        });
        await page.clock.runFor(10000);
        assert.equal(await page.evaluate(() => window.__calls.length > 0), reached, `attached after ${lateMs} ms`);
        if (!reached) {
            await page.evaluate(() => render());
            assert.equal((await lastSet(page))[1], TITLE);
        }
        assert.deepEqual(errors, []);
        await context.close();
    }
});

test('with the alarm bridge holding the list, the single reminder is never set; a failing alarm bridge falls back to it', async () => {
    const withAlarms = () => {
        window.__calls = [];
        window.SijilonReminders = { setReminder: (...a) => window.__calls.push(['set', ...a]), cancelReminder: () => window.__calls.push(['cancel']) };
        window.SijilonNotify = { sync: () => { if (window.__failSync) throw new Error('busy'); } };
    };
    const { page, context, errors } = await openOffice(app, office, { init: withAlarms });
    await expectPoll(() => page.evaluate(() => window.__calls.some((c) => c[0] === 'cancel')), true, 'the reminder dropped');
    await page.evaluate(() => { render(); render(); });
    assert.equal(await lastSet(page), null);
    // The host refuses the list: the evening reminder stays in charge.
    await page.evaluate(() => { window.__failSync = true; store('sijilon.hearings.v1', load('sijilon.hearings.v1').slice(1)); render(); });
    assert.equal((await lastSet(page))[1], TITLE);
    assert.deepEqual(errors, []);
    await context.close();
});
