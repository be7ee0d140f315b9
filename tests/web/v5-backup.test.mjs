// Backup reminders: the weekly banner on the home screen and its button, the
// backup alarm, the silent device backup inside a native host, and the
// WhatsApp backup card of the account screen's backup tab.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, readStorage, useApp } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();

const DAY = 86400000;
const now = Date.parse(NOW);
const at = (iso) => Date.parse(iso);
const STATE = 'sijilon.v5.v1';
const DRIVE = 'sijilon.backup.v1';
const LEDGER = 'sijilon.ledger.v1';
const INSTALMENTS = 'sijilon.installments.v1';
const TASKS = 'sijilon.tasks.v1';

const office = {
    [CLIENTS]: [client('c1', 'سعاد حسن'), client('c2', 'شركة النيل')],
    [CASES]: [kase('k1', '15', '2026', 'c1')],
    [HEARINGS]: [hearing('h1', 'k1', '2026-12-20', '09:30')],
    [LEDGER]: [{ id: 'l1', client: 'c1', cents: 150000, date: '2026-12-01', note: 'مقدم' }],
    [INSTALMENTS]: [{ id: 'i1', client: 'c1', cents: 50000, date: '2027-01-01', note: '', paid: false }],
    [TASKS]: [{ id: 't1', title: 'تجهيز حافظة', date: '2026-12-18', time: '', done: false }],
};

const banner = (page) => page.locator('#view .v5-bk');
const alarm = (page) => page.evaluate(() => {
    const a = SijilonV5.backupAlarm();
    return a ? [a.title, a.text, a.at] : null;
});
const ALARM_TITLE = 'نسخة احتياطية';
const ALARM_TEXT = 'عدّى أسبوع من غير نسخة احتياطية لبيانات مكتبك. افتح التطبيق وخد نسخة.';
const NONE = 'مفيش نسخة احتياطية متسجلة. بياناتك على الجهاز بس، خد نسخة تأمين.';

// [case, storage beside the office (null: an empty device), banner hint or null, alarm moment or null]
const reminders = [
    ['a device without data: no banner and no alarm, however old its first start', null, { first: now - 30 * DAY }, null, null],
    ['data, no backup, first start seven days ago: the banner, the alarm two minutes ahead', {}, { first: now - 7 * DAY }, NONE, now + 120000],
    ['an hour short of seven days: no banner; the alarm at the week\'s end', {}, { first: now - 7 * DAY + 3600000 }, null, now + 3600000],
    ['a week ending at 05:00 rings at 10:00 that day', {}, { first: at('2026-12-10T05:00:00+02:00') }, null, at('2026-12-17T10:00:00+02:00')],
    ['a backup at 22:30 rings at 10:00 eight days later', {}, { first: now - 60 * DAY, lastLocal: at('2026-12-10T22:30:00+02:00') }, null, at('2026-12-18T10:00:00+02:00')],
    ['a Drive backup yesterday outweighs a month-old device backup', { [DRIVE]: { lastBackupAt: new Date(now - DAY).toISOString() } },
        { first: now - 60 * DAY, lastLocal: now - 30 * DAY }, null, now + 6 * DAY],
    ['nine days and some hours since the last backup: the banner counts whole days', {}, { first: now - 60 * DAY, lastLocal: now - 9 * DAY - 5 * 3600000 },
        'آخر نسخة من 9 يوم. بياناتك على الجهاز بس، خد نسخة تأمين.', now + 120000],
    ['an unreadable Drive state counts as no Drive backup', { [DRIVE]: '{not json' }, { first: now - 8 * DAY }, NONE, now + 120000],
];

for (const [name, extra, state, hint, alarmAt] of reminders) {
    test(`backup reminder: ${name}`, async () => {
        const { page, context, errors } = await openOffice(app, { ...(extra ? office : {}), ...(extra || {}), [STATE]: state });
        await page.locator('.sj-hero').waitFor();
        if (hint) {
            await banner(page).waitFor();
            assert.equal(await page.locator('#view > :first-child').getAttribute('class'), 'sj-bkcard v5-bk');
            assert.equal(await banner(page).getByRole('heading').textContent(), 'عدّى أسبوع من غير نسخة احتياطية');
            assert.equal(await banner(page).locator('.sj-hint').textContent(), hint);
            await banner(page).getByRole('button', { name: 'خد نسخة احتياطية دلوقتي' }).waitFor();
        } else {
            assert.equal(await banner(page).count(), 0);
        }
        assert.deepEqual(await alarm(page), alarmAt === null ? null : [ALARM_TITLE, ALARM_TEXT, alarmAt]);
        assert.deepEqual(errors, []);
        await context.close();
    });
}

/** Reads a backup file's text and checks the shared layout: members in order, one space per level. */
function checkQuickFile(text, keys, withVersion) {
    const payload = JSON.parse(text);
    assert.deepEqual(Object.keys(payload), ['app', 'format', 'createdAt', ...(withVersion ? ['appVersion'] : []), 'counts', 'data']);
    assert.equal(payload.app, 'sijilon');
    assert.equal(payload.format, 1);
    assert.equal(payload.createdAt, new Date(now).toISOString());
    if (withVersion) assert.equal(payload.appVersion, 25);
    assert.deepEqual(payload.counts, { clients: 2, cases: 1, hearings: 1 });
    assert.deepEqual(Object.keys(payload.data), keys);
    for (const k of keys) assert.deepEqual(payload.data[k], office[k], k);
    assert.equal(text, JSON.stringify(payload, null, 1));
}

const WEEKLY_KEYS = [CLIENTS, CASES, HEARINGS, LEDGER, INSTALMENTS, TASKS];
const WA_KEYS = [CLIENTS, CASES, HEARINGS, LEDGER];
const overdueState = { first: now - 30 * DAY, lastLocal: now - 8 * DAY };

test('on the desktop the banner button downloads the weekly backup, records it and takes the banner away; nothing saves by itself', async () => {
    const { page, context, errors } = await openOffice(app, { ...office, [STATE]: overdueState });
    const downloads = [];
    page.on('download', (d) => downloads.push(d));
    await banner(page).waitFor();
    // Only on the home screen.
    await page.locator('#nav [data-tab="hearings"]').click();
    await page.getByRole('heading', { name: 'الجلسات', exact: true }).waitFor();
    assert.equal(await banner(page).count(), 0);
    await page.locator('#nav [data-tab="home"]').click();
    await banner(page).waitFor();

    await banner(page).getByRole('button', { name: 'خد نسخة احتياطية دلوقتي' }).click();
    await page.locator('.fm-toast').filter({ hasText: 'اتحفظت نسخة احتياطية' }).waitFor();
    await page.waitForFunction(() => !document.querySelector('.v5-bk'));
    assert.equal(downloads.length, 1);
    assert.equal(downloads[0].suggestedFilename(), 'sijilon-backup-2026-12-16.json');
    const chunks = [];
    for await (const c of await downloads[0].createReadStream()) chunks.push(c);
    checkQuickFile(Buffer.concat(chunks).toString('utf8'), WEEKLY_KEYS, false);
    assert.equal((await readStorage(page, STATE)).lastLocal, now);

    await page.reload();
    await page.locator('.sj-hero').waitFor();
    assert.equal(await banner(page).count(), 0);
    // Past the moment a native host would save by itself.
    await page.waitForFunction(() => performance.now() > 5000, null, { timeout: 15000 });
    assert.equal(downloads.length, 1);
    assert.deepEqual(errors, []);
    await context.close();
});

// A native host's file bridge, installed before the page's scripts run.
const hostFiles = (throws) => {
    window.__saved = [];
    window.SijilonFiles = {
        save(name, type, b64) {
            if (throws) throw new Error('disk full');
            window.__saved.push([name, type, new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)))]);
        },
    };
};

test('inside a native host the weekly backup saves itself silently on opening and on return, and the banner button saves with a toast', async () => {
    const { page, context, errors } = await openOffice(app, { ...office, [STATE]: overdueState }, { init: hostFiles });
    const saved = () => page.evaluate(() => window.__saved);
    await page.waitForFunction(() => window.__saved.length === 1, null, { timeout: 15000 });
    const [[name, type, text]] = await saved();
    assert.deepEqual([name, type], ['sijilon-backup-2026-12-16.json', 'application/json']);
    checkQuickFile(text, WEEKLY_KEYS, false);
    assert.equal(await page.locator('.fm-toast').count(), 0);
    assert.equal(await banner(page).count(), 0);
    assert.equal((await readStorage(page, STATE)).lastLocal, now);

    const overdueAgain = () => page.evaluate((s) => { localStorage.setItem('sijilon.v5.v1', JSON.stringify(s)); }, overdueState);
    await overdueAgain();
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await page.waitForFunction(() => window.__saved.length === 2, null, { timeout: 10000 });

    await overdueAgain();
    await page.evaluate(() => render());
    await banner(page).getByRole('button', { name: 'خد نسخة احتياطية دلوقتي' }).click();
    await page.locator('.fm-toast').filter({ hasText: 'اتحفظت نسخة احتياطية في التنزيلات' }).waitFor();
    assert.equal((await saved()).length, 3);
    assert.equal(await banner(page).count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

test('a host save that fails leaves the backup unrecorded and the banner up, without a toast', async () => {
    const { page, context } = await openOffice(app, { ...office, [STATE]: overdueState }, { init: `(${hostFiles})(true)` });
    await banner(page).getByRole('button', { name: 'خد نسخة احتياطية دلوقتي' }).click();
    assert.equal(await banner(page).count(), 1);
    assert.equal(await page.locator('.fm-toast').count(), 0);
    assert.equal((await readStorage(page, STATE)).lastLocal, overdueState.lastLocal);
    await context.close();
});

// The account screen's backup tab as the backup module draws it; the real
// screen replaces this stand-in wherever it is there.
const accountStandIn = () => {
    let tab = 'tools';
    window.renderAccount = () => {
        document.getElementById('view').innerHTML = '<div class="sj-tabs">'
            + ['tools', 'backup', 'settings'].map((k) => `<button type="button" data-acct="${k}"${k === tab ? ' class="on"' : ''}>${k}</button>`).join('')
            + '</div><p>محتوى التبويب</p>';
    };
    document.addEventListener('click', (e) => {
        const b = e.target.closest && e.target.closest('[data-acct]');
        if (b && currentTab === 'account') { tab = b.getAttribute('data-acct'); render(); }
    });
};

// [case, script before the page's, how the file leaves]
const sendWays = [
    ['the host bridge shares the file', () => {
        window.SijilonFiles = { shareFile(name, type, b64) { window.__sent = [name, type, new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)))]; } };
    }, 'host'],
    ['the browser shares the file; cancelling still counts', () => {
        Navigator.prototype.canShare = (d) => !!(d && d.files && d.files.length);
        Navigator.prototype.share = async (d) => {
            window.__sent = [d.files[0].name, d.files[0].type, await d.files[0].text(), d.title];
            throw new DOMException('cancelled', 'AbortError');
        };
    }, 'share'],
    ['without share support the file downloads with a hint', () => {
        delete Navigator.prototype.share;
        delete Navigator.prototype.canShare;
    }, 'download'],
];

for (const [name, init, way] of sendWays) {
    test(`WhatsApp backup: ${name}`, async () => {
        const { page, context, errors } = await openOffice(app, { ...office, [STATE]: { first: now - 30 * DAY } },
            { init: `(${accountStandIn})();(${init})();` });
        const downloads = [];
        page.on('download', (d) => downloads.push(d));
        await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
        await page.locator('[data-acct="backup"]').click();
        const card = page.locator('#fm-wabk');
        await card.getByRole('heading', { name: 'ابعت نسخة على واتساب' }).waitFor();
        await card.getByText('ملف نسختك الاحتياطية يتبعت بضغطة واحدة لنفسك أو لأي محادثة. احتفظ به في مكان آمن.').waitFor();
        assert.equal(await page.locator('#view > :last-child').getAttribute('id'), 'fm-wabk');
        // Once, and only on the backup tab.
        await page.locator('[data-acct="settings"]').click();
        await page.locator('[data-acct="settings"].on').waitFor();
        assert.equal(await card.count(), 0);
        await page.locator('[data-acct="backup"]').click();
        await card.waitFor();
        assert.equal(await card.count(), 1);

        await card.getByRole('button', { name: 'ابعت نسخة احتياطية على واتساب' }).click();
        let text;
        if (way === 'download') {
            await page.locator('.fm-toast').filter({ hasText: 'اتحفظ الملف. افتح واتساب وارفقه في أي محادثة.' }).waitFor();
            assert.equal(downloads.length, 1);
            assert.equal(downloads[0].suggestedFilename(), 'sijilon-backup-2026-12-16.json');
            const chunks = [];
            for await (const c of await downloads[0].createReadStream()) chunks.push(c);
            text = Buffer.concat(chunks).toString('utf8');
        } else {
            await page.waitForFunction(() => window.__sent);
            const sent = await page.evaluate(() => window.__sent);
            assert.deepEqual(sent.slice(0, 2), ['sijilon-backup-2026-12-16.json', 'application/json']);
            if (way === 'share') assert.equal(sent[3], 'نسخة احتياطية — مكتب سجيلون');
            text = sent[2];
            assert.equal(downloads.length, 0);
            assert.equal(await page.locator('.fm-toast').count(), 0);
        }
        checkQuickFile(text, WA_KEYS, true);
        assert.equal((await readStorage(page, STATE)).lastLocal, now);
        assert.deepEqual(errors, []);
        await context.close();
    });
}
