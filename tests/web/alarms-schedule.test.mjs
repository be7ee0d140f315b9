// The device alarm list handed to a native shell's alarm bridge (a stand-in
// here): hearings with each lead, the day summaries, muted cases, tasks,
// instalments, the 14-day horizon, the 60-alarm cap and its numbering, the
// order of equal moments and the backup alarm; sent only when it changed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, useApp, expectPoll } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();
const SETTINGS = 'sijilon.features.v1';
const TASKS = 'sijilon.tasks.v1';
const INST = 'sijilon.installments.v1';
const LEDGER = 'sijilon.ledger.v1';
const V5 = 'sijilon.v5.v1';

/** Stand-ins of the alarm and reminder bridges that record what they are handed. */
const bridges = () => {
    window.__sent = [];
    window.__cancels = 0;
    window.SijilonNotify = { sync: (json) => window.__sent.push(JSON.parse(json)) };
    window.SijilonReminders = { setReminder() {}, cancelReminder: () => { window.__cancels++; } };
};

/** Local Cairo wall time as epoch milliseconds. */
const at = (local) => Date.parse(local + ':00+02:00');
const LABEL = 'قضية 15 لسنة 2026 — سعاد حسن — محكمة شمال القاهرة';
const LABEL2 = 'قضية 7 لسنة 2025 — شركة النور';
const base = {
    [CLIENTS]: [client('c1', 'سعاد حسن'), client('c2', 'شركة النور')],
    [CASES]: [kase('k1', '15', '2026', 'c1', { court: 'محكمة شمال القاهرة' }), kase('k2', '7', '2025', 'c2')],
    // A backup taken just now: its alarm, a week ahead, is left out below but in its own case.
    [V5]: { first: Date.parse(NOW), lastLocal: Date.parse(NOW) },
};
const task = (id, title, date, time = '', done = false) => ({ id, done, title, caseId: '', date, time, note: '' });

// [case, storage over the base, settings, expected alarms as [local time, title, text]]
const CASES_TABLE = [
    ['a hearing tomorrow at 10:00, default lead', { [HEARINGS]: [hearing('h1', 'k1', '2026-12-17', '10:00')] }, {}, [
        ['2026-12-16T20:00', 'جلسات الغد (١)', '• ' + LABEL + ' — 10:00 صباحًا'],
        ['2026-12-17T08:00', 'جلسات اليوم (١)', '• ' + LABEL + ' — 10:00 صباحًا'],
        ['2026-12-17T09:00', 'جلسة بعد ساعة', LABEL + ' — الساعة 10:00 صباحًا'],
    ]],
    ['the same with three hours', { [HEARINGS]: [hearing('h1', 'k1', '2026-12-17', '10:00')] }, { notifLead: '3' }, [
        ['2026-12-16T20:00', 'جلسات الغد (١)', '• ' + LABEL + ' — 10:00 صباحًا'],
        ['2026-12-17T07:00', 'جلسة بعد ٣ ساعات', LABEL + ' — الساعة 10:00 صباحًا'],
        ['2026-12-17T08:00', 'جلسات اليوم (١)', '• ' + LABEL + ' — 10:00 صباحًا'],
    ]],
    ['the same, evening only', { [HEARINGS]: [hearing('h1', 'k1', '2026-12-17', '10:00')] }, { notifLead: 'eve' }, [
        ['2026-12-16T20:00', 'جلسات الغد (١)', '• ' + LABEL + ' — 10:00 صباحًا'],
        ['2026-12-17T08:00', 'جلسات اليوم (١)', '• ' + LABEL + ' — 10:00 صباحًا'],
    ]],
    ['the same without the morning summary', { [HEARINGS]: [hearing('h1', 'k1', '2026-12-17', '10:00')] }, { morning: false }, [
        ['2026-12-16T20:00', 'جلسات الغد (١)', '• ' + LABEL + ' — 10:00 صباحًا'],
        ['2026-12-17T09:00', 'جلسة بعد ساعة', LABEL + ' — الساعة 10:00 صباحًا'],
    ]],
    ['an untimed hearing on a day without timed ones, and a hearing whose case is gone', {
        [HEARINGS]: [hearing('h1', 'k1', '2026-12-18'), hearing('h2', 'gone', '2026-12-19', '9:30')],
    }, {}, [
        ['2026-12-17T20:00', 'جلسات الغد (١)', '• ' + LABEL],
        ['2026-12-18T08:00', 'جلسة اليوم', LABEL],
        ['2026-12-18T20:00', 'جلسات الغد (١)', '• جلسة — 9:30 صباحًا'],
        ['2026-12-19T08:00', 'جلسات اليوم (١)', '• جلسة — 9:30 صباحًا'],
        ['2026-12-19T08:30', 'جلسة بعد ساعة', 'جلسة — الساعة 9:30 صباحًا'],
    ]],
    ['equal moments: the hearing, then the summary, then the task; lines untimed first, then by time', {
        [HEARINGS]: [hearing('h2', 'k2', '2026-12-17', '13:00'), hearing('h1', 'k1', '2026-12-17', '9:15'), hearing('h3', 'k1', '2026-12-17')],
        [TASKS]: [task('t1', 'تقديم مذكرة', '2026-12-17')],
    }, {}, [
        ['2026-12-16T20:00', 'جلسات الغد (٣)', ['• ' + LABEL, '• ' + LABEL + ' — 9:15 صباحًا', '• ' + LABEL2 + ' — 1:00 مساءً'].join('\n')],
        ['2026-12-17T08:00', 'جلسة اليوم', LABEL],
        ['2026-12-17T08:00', 'جلسات اليوم (٣)', ['• ' + LABEL, '• ' + LABEL + ' — 9:15 صباحًا', '• ' + LABEL2 + ' — 1:00 مساءً'].join('\n')],
        ['2026-12-17T08:00', 'مهمة اليوم', 'تقديم مذكرة'],
        ['2026-12-17T08:15', 'جلسة بعد ساعة', LABEL + ' — الساعة 9:15 صباحًا'],
        ['2026-12-17T12:00', 'جلسة بعد ساعة', LABEL2 + ' — الساعة 1:00 مساءً'],
    ]],
    ['a muted case has no alarm of any kind', {
        [HEARINGS]: [hearing('h1', 'k1', '2026-12-17', '10:00'), hearing('h2', 'k2', '2026-12-17', '12:00')],
    }, { notifMuted: ['k1'] }, [
        ['2026-12-16T20:00', 'جلسات الغد (١)', '• ' + LABEL2 + ' — 12:00 مساءً'],
        ['2026-12-17T08:00', 'جلسات اليوم (١)', '• ' + LABEL2 + ' — 12:00 مساءً'],
        ['2026-12-17T11:00', 'جلسة بعد ساعة', LABEL2 + ' — الساعة 12:00 مساءً'],
    ]],
    ['open tasks only, from now on', {
        [TASKS]: [
            task('t1', 'سداد رسم <b>', '2026-12-17', '15:00'), task('t2', 'منجزة', '2026-12-17', '', true),
            task('t3', 'فاتت', '2026-12-16', '10:30'), task('t4', 'بعد نص ساعة', '2026-12-16', '11:30'), task('t5', 'بلا تاريخ', ''),
        ],
    }, {}, [
        ['2026-12-16T10:30', 'مهمة بعد ساعة', 'بعد نص ساعة — الساعة 11:30 صباحًا'],
        ['2026-12-17T14:00', 'مهمة بعد ساعة', 'سداد رسم <b> — الساعة 3:00 مساءً'],
    ]],
    ['unpaid instalments at 09:00 on their day, paid ones and those paid through the ledger left out', {
        [INST]: [
            { id: 'i1', client: 'c1', cents: 150000, date: '2026-12-17', note: 'ديسمبر', paid: false },
            { id: 'i2', client: 'gone', cents: 5050, date: '2026-12-18', note: '', paid: false },
            { id: 'i3', client: 'c1', cents: 1000, date: '2026-12-17', note: '', paid: true, paidAt: '2026-12-15' },
            { id: 'i4', client: 'c2', cents: 1000, date: '2026-12-17', note: '', paid: false },
        ],
        [LEDGER]: [{ id: 'e1', client: 'c2', kind: 'payment', cents: 1000, date: '2026-12-15', note: 'سداد قسط', inst: 'i4' }],
    }, {}, [
        ['2026-12-17T09:00', 'قسط مستحق اليوم', 'سعاد حسن — ١٬٥٠٠٫٠٠ ج.م — ديسمبر'],
        ['2026-12-18T09:00', 'قسط مستحق اليوم', 'موكل غير مسجل — ٥٠٫٥٠ ج.م'],
    ]],
    ['the 14-day horizon: 14 days ahead in, 15 days ahead out, its evening summary too', {
        [HEARINGS]: [hearing('h1', 'k2', '2026-12-30', '9:00'), hearing('h2', 'k2', '2026-12-31', '10:00')],
    }, { morning: false }, [
        ['2026-12-29T20:00', 'جلسات الغد (١)', '• ' + LABEL2 + ' — 9:00 صباحًا'],
        ['2026-12-30T08:00', 'جلسة بعد ساعة', LABEL2 + ' — الساعة 9:00 صباحًا'],
    ]],
];

const withoutBackup = (list) => list.filter((a) => a.title !== 'نسخة احتياطية');
const local = (ms) => new Date(ms + 2 * 3600000).toISOString().slice(0, 16);

test('the alarm table', async () => {
    const { page, context, errors } = await openOffice(app, base, { init: bridges });
    for (const [name, storage, settings, expected] of CASES_TABLE) {
        const sent = await page.evaluate(([items, s]) => {
            for (const k of ['sijilon.hearings.v1', 'sijilon.tasks.v1', 'sijilon.installments.v1', 'sijilon.ledger.v1']) localStorage.removeItem(k);
            for (const [k, v] of Object.entries(items)) localStorage.setItem(k, JSON.stringify(v));
            localStorage.setItem('sijilon.features.v1', JSON.stringify({ welcomed: true, ...s }));
            window.__sent = [];
            return [SijilonMore.syncNotify(), window.__sent];
        }, [storage, settings]);
        assert.equal(sent[0], true, name);
        assert.equal(sent[1].length, 1, name + ': one send');
        const list = sent[1][0];
        assert.deepEqual(list.map((a) => a.id), list.map((_, i) => 4100 + i), name + ': numbered from 4100');
        assert.deepEqual(list.map((a) => Object.keys(a)), list.map(() => ['id', 'title', 'text', 'at']), name);
        assert.deepEqual(withoutBackup(list).map((a) => [local(a.at), a.title, a.text]), expected, name);
    }
    assert.deepEqual(errors, []);
    await context.close();
});

test('the horizon moves with the clock: at 21:00 the evening before a hearing 15 days ahead is in', async () => {
    const storage = { ...base, [HEARINGS]: [hearing('h2', 'k2', '2026-12-31', '10:00')], [SETTINGS]: { welcomed: true, morning: false } };
    const { page, context } = await openOffice(app, storage, { init: bridges, now: '2026-12-16T21:00:00+02:00' });
    await expectPoll(() => page.evaluate(() => window.__sent.length > 0), true, 'the first send');
    const list = await page.evaluate(() => window.__sent.at(-1));
    assert.deepEqual(withoutBackup(list).map((a) => [local(a.at), a.title]), [['2026-12-30T20:00', 'جلسات الغد (١)']]);
    await context.close();
});

test('at most 60 alarms, the earliest, numbered 4100 to 4159', async () => {
    const tasks = Array.from({ length: 70 }, (_, i) => task('t' + i, 'مهمة ' + i, '2026-12-17', `${String(11 + Math.floor(i / 60)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`));
    const { page, context } = await openOffice(app, { ...base, [V5]: {}, [CLIENTS]: [], [CASES]: [], [TASKS]: tasks.reverse() }, { init: bridges });
    await expectPoll(() => page.evaluate(() => window.__sent.length > 0), true, 'the first send');
    const list = await page.evaluate(() => window.__sent.at(-1));
    assert.equal(list.length, 60);
    assert.deepEqual(list.map((a) => a.id), Array.from({ length: 60 }, (_, i) => 4100 + i));
    assert.deepEqual(list.map((a) => a.text.split(' — ')[0]), Array.from({ length: 60 }, (_, i) => 'مهمة ' + i));
    await context.close();
});

test('the backup alarm: none without data, else a week after the last backup, moved into 10:00 to 21:00, after the others at its moment', async () => {
    const rows = [
        // [storage over the base, expected backup alarm (local) or null]
        [{ [CLIENTS]: [], [CASES]: [], [V5]: { first: at('2026-10-01T10:00') } }, null],
        [{ [V5]: { first: at('2026-10-01T10:00'), lastLocal: at('2026-12-10T22:30') } }, '2026-12-18T10:00'],
        [{ [V5]: { first: at('2026-10-01T10:00'), lastLocal: at('2026-12-12T15:00') } }, '2026-12-19T15:00'],
        // Overdue: two minutes from now, so it fires once the shell stops sending.
        [{ [V5]: { first: at('2026-10-01T10:00') } }, '2026-12-16T10:02'],
    ];
    const { page, context } = await openOffice(app, base, { init: bridges });
    for (const [storage, expected] of rows) {
        const list = await page.evaluate((items) => {
            for (const [k, v] of Object.entries(items)) localStorage.setItem(k, JSON.stringify(v));
            window.__sent = [];
            SijilonMore.syncNotify();
            return window.__sent.at(-1);
        }, { ...base, ...storage });
        const found = list.filter((a) => a.title === 'نسخة احتياطية');
        assert.deepEqual(found.map((a) => [local(a.at), a.text]), expected ? [[expected, 'عدّى أسبوع من غير نسخة احتياطية لبيانات مكتبك. افتح التطبيق وخد نسخة.']] : []);
    }
    // Last among equals: the task's alarm at the same moment comes first.
    await page.evaluate((items) => {
        for (const [k, v] of Object.entries(items)) localStorage.setItem(k, JSON.stringify(v));
        window.__sent = [];
        SijilonMore.syncNotify();
    }, {
        ...base, [V5]: { first: at('2026-10-01T10:00'), lastLocal: at('2026-12-11T09:00') },
        [INST]: [{ id: 'i1', client: 'c1', cents: 100, date: '2026-12-18', note: '', paid: false }],
        [TASKS]: [task('t1', 'قبلها', '2026-12-18', '11:00')],
    });
    // Due 2026-12-18 09:00, moved to 10:00, with the task's alarm (11:00 less an hour) at the same moment.
    const list = await page.evaluate(() => window.__sent.at(-1));
    assert.deepEqual(list.map((a) => [local(a.at), a.title]), [['2026-12-18T09:00', 'قسط مستحق اليوم'], ['2026-12-18T10:00', 'مهمة بعد ساعة'], ['2026-12-18T10:00', 'نسخة احتياطية']]);
    await context.close();
});

test('sent once at start, again only when the list changed, each send dropping the single evening reminder; nothing without the bridge', async () => {
    const storage = { ...base, [HEARINGS]: [hearing('h1', 'k1', '2026-12-17', '10:00')] };
    const { page, context, errors } = await openOffice(app, storage, { init: bridges });
    await expectPoll(() => page.evaluate(() => window.__sent.length), 1, 'sends after start');
    const cancels = await page.evaluate(() => window.__cancels);
    assert.ok(cancels >= 1);
    assert.deepEqual(await page.evaluate(() => [SijilonMore.syncNotify(), SijilonMore.syncNotify(), window.__sent.length]), [true, true, 1]);
    // A hearing deleted through the core: the next call sends the shorter list.
    await page.evaluate(() => { store('sijilon.hearings.v1', []); return SijilonMore.syncNotify(); });
    const last = await page.evaluate(() => [window.__sent.length, window.__sent.at(-1).filter((a) => a.title !== 'نسخة احتياطية'), window.__cancels]);
    assert.deepEqual(last.slice(0, 2), [2, []]);
    assert.equal(last[2], cancels + 1);
    // A host that fails to take the list is asked again at the next call.
    await page.evaluate(() => { window.__fail = true; window.SijilonNotify.sync = (json) => { if (window.__fail) throw new Error('busy'); window.__sent.push(JSON.parse(json)); }; store('sijilon.hearings.v1', [{ id: 'h9', caseId: 'k2', date: '2026-12-18', time: '', decision: '', notes: '' }]); });
    assert.equal(await page.evaluate(() => SijilonMore.syncNotify()), false);
    assert.deepEqual(await page.evaluate(() => { window.__fail = false; return [SijilonMore.syncNotify(), window.__sent.length]; }), [true, 3]);
    assert.deepEqual(errors, []);
    await context.close();

    const desk = await openOffice(app, storage);
    assert.deepEqual(await desk.page.evaluate(() => [SijilonMore.syncNotify(), SijilonMore.notifyActive(), SijilonMore.buildAlarms().length > 0]), [false, false, true]);
    assert.deepEqual(desk.errors, []);
    await desk.context.close();
});
