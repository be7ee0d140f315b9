// Fingerprint unlock through a stand-in of the host's biometric bridge: the
// switch in the lock settings and the attempts on the lock screen. The code
// always stays usable, whatever the bridge does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, useApp, expectText, expectCount, expectVisible, expectPoll, readStorage } from './harness.mjs';
import { openOffice } from './records.mjs';
import { TOOLS, lockFor, openLockSettings, unlockWith } from './lock-helpers.mjs';

const app = useApp();
const PIN = '135790';

/** A stand-in bridge, installed before the page's scripts: `can` is what canAuth answers, `answer` how authenticate ends. */
const bio = (o) => `(${(opts) => {
    window.__bio = { calls: 0, cb: null, ...opts };
    window.SijilonBio = {
        canAuth() {
            if (window.__bio.can === 'throw') throw new Error('no sensor');
            return window.__bio.can;
        },
        authenticate() {
            window.__bio.calls++;
            window.__bio.cb = window.__sjBio;
            const a = window.__bio.answer;
            if (a === 'throw') throw new Error('busy');
            if (a !== 'silent') setTimeout(() => window.__sjBio && window.__sjBio(a === 'yes'), 10);
        },
    };
}})(${JSON.stringify(o)})`;

const set = (page, o) => page.evaluate((x) => Object.assign(window.__bio, x), o);
const calls = (page) => page.evaluate(() => window.__bio.calls);

test('the fingerprint switch shows only where the device can check, and needs a lock and a passed check to turn on', async () => {
    const { page, context, errors } = await openOffice(app, {}, { init: bio({ can: false, answer: 'yes' }) });
    const toggle = page.getByRole('dialog').locator('[data-ex="bio-toggle"]');
    for (const [can, shown] of [[false, false], ['throw', false], [1, false], [true, true]]) {
        await set(page, { can });
        await page.evaluate(() => closeDialog());
        await openLockSettings(page);
        await expectCount(toggle, shown ? 1 : 0);
    }
    await expectText(toggle, 'تفعيل فتح البصمة');
    await toggle.click();
    await expectText(page.locator('#ex-error'), 'فعّل قفل الكود أولًا ثم أضف البصمة.');
    assert.equal(await calls(page), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

test('turning fingerprint unlock on and off with a lock set', async () => {
    const lock = lockFor(PIN);
    const { page, context, errors } = await openOffice(app, { [TOOLS]: { lock } }, { init: bio({ can: true, answer: 'no' }) });
    await unlockWith(page, PIN);
    await expectCount(page.locator('#ex-lock'), 0);
    await openLockSettings(page);
    const toggle = page.getByRole('dialog').locator('[data-ex="bio-toggle"]');
    const cases = [
        // [bridge state at the press, message, checks asked so far]
        [{ answer: 'no' }, 'لم يتم التحقق من البصمة.', 1],
        [{ answer: 'throw' }, 'لم يتم التحقق من البصمة.', 2],
        [{ can: false, answer: 'yes' }, 'البصمة غير متاحة على هذا الجهاز. تأكد أن بصمة مسجلة في إعدادات الهاتف.', 2],
    ];
    for (const [state, message, asked] of cases) {
        await set(page, { can: true, answer: 'yes', ...state });
        await page.evaluate(() => { document.getElementById('ex-error').textContent = ''; });
        await toggle.click();
        await expectText(page.locator('#ex-error'), message);
        assert.equal(await calls(page), asked);
        assert.deepEqual(await readStorage(page, TOOLS), { lock });
    }
    await set(page, { can: true, answer: 'yes' });
    await toggle.click();
    await expectVisible(page.getByRole('dialog'), { visible: false });
    await expectPoll(() => readStorage(page, TOOLS), { lock: { ...lock, bio: true } });
    await expectText(page.locator('.fm-toast'), 'تم تفعيل فتح البصمة');

    // Off without asking the device.
    await openLockSettings(page);
    await expectText(toggle, 'إيقاف فتح البصمة');
    await toggle.click();
    await expectVisible(page.getByRole('dialog'), { visible: false });
    assert.deepEqual(await readStorage(page, TOOLS), { lock });
    assert.equal(await calls(page), 3);
    assert.deepEqual(errors, []);
    await context.close();
});

test('the lock screen tries the fingerprint by itself, again on the button, and unlocks on success', async () => {
    const storage = { [TOOLS]: { lock: lockFor(PIN, { bio: true }) } };
    {
        const { page, context, errors } = await openOffice(app, storage, { init: bio({ can: true, answer: 'yes' }) });
        await expectCount(page.locator('#ex-lock'), 0);
        assert.equal(await calls(page), 1);
        assert.equal(await page.evaluate(() => window.__sjBio), undefined);
        assert.deepEqual(errors, []);
        await context.close();
    }
    const { page, context, errors } = await openOffice(app, storage, { init: bio({ can: true, answer: 'no' }) });
    const button = page.getByRole('button', { name: '☝ فتح بالبصمة' });
    await expectVisible(button);
    await expectPoll(() => calls(page), 1, 'the attempt made by itself');
    await expectVisible(page.locator('#ex-lock'));
    await set(page, { answer: 'yes' });
    await button.click();
    await expectCount(page.locator('#ex-lock'), 0);
    assert.equal(await calls(page), 2);
    assert.deepEqual(errors, []);
    await context.close();
});

test('a bridge that never answers gives up after a minute, a late answer is ignored, and the code still opens', async () => {
    const storage = { [TOOLS]: { lock: lockFor(PIN, { bio: true }) } };
    const { page, context, errors } = await openOffice(app, storage, { init: bio({ can: true, answer: 'silent' }) });
    await page.clock.install({ time: new Date(NOW) });
    await page.clock.runFor(500);
    await expectPoll(() => calls(page), 1, 'the attempt made by itself');
    assert.equal(await page.evaluate(() => typeof window.__sjBio), 'function');
    await page.clock.runFor(60000);
    assert.equal(await page.evaluate(() => window.__sjBio), undefined);
    await page.evaluate(() => window.__bio.cb(true));
    await expectVisible(page.locator('#ex-lock'));
    await unlockWith(page, PIN);
    await expectCount(page.locator('#ex-lock'), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

test('with fingerprint unlock on but no sensor now, the screen offers the code only', async () => {
    const storage = { [TOOLS]: { lock: lockFor(PIN, { bio: true }) } };
    const { page, context, errors } = await openOffice(app, storage, { init: bio({ can: false, answer: 'yes' }) });
    await expectVisible(page.locator('#ex-lock'));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 600)));
    assert.equal(await page.locator('#ex-bio-btn').count(), 0);
    assert.equal(await calls(page), 0);
    await unlockWith(page, PIN);
    await expectCount(page.locator('#ex-lock'), 0);
    assert.deepEqual(errors, []);
    await context.close();
});
