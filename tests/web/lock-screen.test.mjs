// The app lock screen: it covers every start while a lock is set, leaves
// nothing behind it reachable, opens with the right code only, and comes
// back after more than a minute away.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, useApp, expectText, expectCount, expectVisible, expectValue, expectPoll } from './harness.mjs';
import { CLIENTS, CASES, client, kase, openOffice } from './records.mjs';
import { TOOLS, lockFor, awayFor, unlockWith } from './lock-helpers.mjs';

const app = useApp();
const PIN = '246810';
const office = (extra = {}) => ({
    [CLIENTS]: [client('c1', 'سعاد حسن')],
    [CASES]: [kase('k1', '15', '2026', 'c1')],
    [TOOLS]: { lock: lockFor(PIN) },
    ...extra,
});

/** What a screen reader and the keyboard can reach on the page. */
const reachable = (page) => page.evaluate(() => {
    const out = [];
    const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT);
    for (let n = walk.currentNode; n; n = walk.nextNode()) {
        const el = /** @type {HTMLElement} */ (n);
        if (el.matches('button, input, a[href], select, textarea, [tabindex]') && !el.closest('[inert]') && el.checkVisibility({ visibilityProperty: true })) {
            out.push(el.id || el.textContent.trim());
        }
    }
    return out;
});

test('a set lock covers the start, keeps everything else unreachable, refuses a wrong code and opens with the right one; a reload locks again', async () => {
    const { page, context, errors } = await openOffice(app, office());
    const lock = page.locator('#ex-lock');
    await expectVisible(lock);
    await expectText(lock.locator('h1'), 'مكتب سجيلون');
    await expectText(lock.locator('p').first(), 'التطبيق مقفول');
    assert.deepEqual(await reachable(page), ['ex-unlock-pin', 'فتح التطبيق']);
    assert.equal(await page.getByRole('navigation', { name: 'الأقسام' }).count(), 0);
    // The keyboard goes round the lock screen only.
    for (let i = 0; i < 6; i++) {
        await page.keyboard.press('Tab');
        assert.ok(await page.evaluate(() => !!document.activeElement.closest('#ex-lock') || document.activeElement === document.body));
    }
    // A pointer aimed at the navigation hits the lock screen.
    assert.equal(await page.evaluate(() => {
        const r = document.querySelector('#nav [data-tab="cases"]').getBoundingClientRect();
        return !!document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2).closest('#ex-lock');
    }), true);

    for (const wrong of ['', '24681', '2468100', '246811']) {
        await unlockWith(page, wrong);
        await expectText(page.locator('#ex-unlock-error'), 'الكود غير صحيح.');
        await page.evaluate(() => { document.getElementById('ex-unlock-error').textContent = ''; });
        await expectVisible(lock);
    }
    await unlockWith(page, PIN);
    await expectCount(lock, 0);
    assert.equal(await page.locator('[inert]').count(), 0);
    await page.getByRole('navigation', { name: 'الأقسام' }).getByRole('button', { name: 'القضايا' }).click();
    await expectText(page.locator('.sj-bar h2'), /القضايا/);

    await page.reload();
    await expectVisible(lock);
    await unlockWith(page, PIN);
    await expectCount(lock, 0);
    assert.deepEqual(errors, []);
    await context.close();
});

test('an open dialog goes under the lock and comes back as it was; what appears while locked stays unreachable', async () => {
    const { page, context, errors } = await openOffice(app, office());
    await unlockWith(page, PIN);
    await expectCount(page.locator('#ex-lock'), 0);
    await page.getByRole('navigation', { name: 'الأقسام' }).getByRole('button', { name: 'الموكلون' }).click();
    await page.getByRole('button', { name: 'إضافة موكل' }).click();
    const name = page.getByRole('dialog').getByLabel(/الاسم/).first();
    await name.fill('منى عبد الله');
    await page.evaluate(() => SijilonExtras.lock());
    await expectVisible(page.locator('#ex-lock'));
    assert.equal(await page.evaluate(() => document.getElementById('dlg').open), false);
    // A dialog or a banner that turns up while locked stays behind it.
    await page.evaluate(() => {
        const a = document.createElement('aside');
        a.id = 'task-due';
        a.innerHTML = '<button type="button">إغلاق</button>';
        document.body.appendChild(a);
        document.getElementById('dlg').showModal();
    });
    await expectPoll(() => page.evaluate(() => document.getElementById('dlg').open), false, 'the dialog opened while locked');
    assert.deepEqual(await reachable(page), ['ex-unlock-pin', 'فتح التطبيق']);
    await unlockWith(page, PIN);
    await expectCount(page.locator('#ex-lock'), 0);
    await expectValue(name, 'منى عبد الله');
    assert.equal(await page.evaluate(() => document.getElementById('dlg').open), true);
    assert.equal(await page.locator('#task-due').evaluate((el) => el.inert), false);
    assert.deepEqual(errors, []);
    await context.close();
});

for (const [seconds, locks] of [[59, false], [60, false], [61, true], [3600, true]]) {
    test(`away for ${seconds} s ${locks ? 'locks again' : 'stays open'}`, async () => {
        const { page, context } = await openOffice(app, office());
        await unlockWith(page, PIN);
        await expectCount(page.locator('#ex-lock'), 0);
        await awayFor(page, NOW, seconds);
        if (locks) await expectVisible(page.locator('#ex-lock'));
        else {
            // Shown again and still open a moment later.
            await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
            assert.equal(await page.locator('#ex-lock').count(), 0);
        }
        await context.close();
    });
}

test('without a lock nothing covers the page, whatever the time away', async () => {
    const { page, context, errors } = await openOffice(app, { [TOOLS]: { lock: { salt: 'zz', hash: 'not a digest' } } });
    await page.getByRole('navigation', { name: 'الأقسام' }).waitFor();
    await awayFor(page, NOW, 7200);
    await page.evaluate(() => SijilonExtras.lock());
    assert.equal(await page.locator('#ex-lock').count(), 0);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('sj-locked')), false);
    assert.deepEqual(errors, []);
    await context.close();
});
