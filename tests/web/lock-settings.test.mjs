// The app lock's settings dialog: the code's rules, setting, changing and
// removing a lock, and locking at once. The stored digest is checked by
// computing it again outside the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, expectText, expectCount, expectVisible, readStorage } from './harness.mjs';
import { openOffice } from './records.mjs';
import { TOOLS, digest, lockFor, openLockSettings, unlockWith } from './lock-helpers.mjs';

const app = useApp();
const MSG_NEW = 'اكتب 6 أرقام أو أكثر، وتأكد من تطابق الكودين.';
const MSG_OLD = 'الكود الحالي غير صحيح.';

async function fillCodes(page, { old = '', pin = '', again = pin } = {}) {
    const dlg = page.getByRole('dialog');
    await dlg.getByLabel('الكود الحالي إن كان مفعّلًا').fill(old);
    await dlg.getByLabel('الكود الجديد (6 أرقام أو أكثر)').fill(pin);
    await dlg.getByLabel('تأكيد الكود').fill(again);
}

test('the dialog says what the lock guards, and offers its three actions', async () => {
    const { page, context, errors } = await openOffice(app);
    await openLockSettings(page);
    const dlg = page.getByRole('dialog');
    await expectText(dlg.locator('.ex-warn'), 'قفل للشاشة فقط، لا يشفر البيانات ولا يحمي من شخص يعدّل ملفات المتصفح. نسيان الكود يتطلب استعادة وصول محلية مدروسة، لا تمسح بياناتك.');
    assert.deepEqual(await dlg.locator('input').evaluateAll((is) => is.map((i) => [i.id, i.type])), [['ex-old', 'password'], ['ex-pin', 'password'], ['ex-pin2', 'password']]);
    // No lock yet: the focus waits in the new code, not on ✕.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'ex-pin');
    assert.deepEqual(await dlg.locator('.ex-lock-acts button').allTextContents(), ['حفظ القفل', 'إيقاف القفل بالكود الحالي', 'قفل الآن']);
    // Without a lock, "lock now" does nothing and the dialog stays; "off" just closes it.
    await dlg.getByRole('button', { name: 'قفل الآن' }).click();
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    assert.equal(await page.locator('#ex-lock').count(), 0);
    await expectVisible(dlg);
    await dlg.getByRole('button', { name: 'إيقاف القفل بالكود الحالي' }).click();
    await expectVisible(dlg, { visible: false });
    assert.deepEqual(errors, []);
    await context.close();
});

const RULES = [
    // [new code, confirmation, accepted]
    ['12345', '12345', false],
    ['123456', '123457', false],
    ['١٢٣٤٥٦', '١٢٣٤٥٦', false],
    ['123 456', '123 456', false],
    ['12345a', '12345a', false],
    [' 123456', ' 123456', false],
    ['123456', '123456', true],
    ['123456789012', '123456789012', true],
];

test('the code rule: six or more ASCII digits, confirmed; an accepted code is stored as salt and digest only and locks at once', async () => {
    const { page, context, errors } = await openOffice(app);
    let current = '';
    await openLockSettings(page);
    for (const [pin, again, accepted] of RULES) {
        const before = await readStorage(page, TOOLS);
        await page.evaluate(() => { document.getElementById('ex-error').textContent = ''; });
        await fillCodes(page, { old: current, pin, again });
        await page.getByRole('button', { name: 'حفظ القفل' }).click();
        if (!accepted) {
            await expectText(page.locator('#ex-error'), MSG_NEW);
            assert.deepEqual(await readStorage(page, TOOLS), before, pin);
            continue;
        }
        await expectVisible(page.locator('#ex-lock'));
        assert.equal(await page.evaluate(() => document.getElementById('dlg').open), false);
        const stored = await readStorage(page, TOOLS);
        assert.deepEqual(Object.keys(stored.lock), ['salt', 'hash']);
        assert.match(stored.lock.salt, /^[0-9a-f]{32}$/);
        assert.equal(stored.lock.hash, digest(pin, stored.lock.salt), 'the digest as computed outside the page');
        assert.ok(!JSON.stringify(stored).includes(pin));
        await unlockWith(page, pin);
        await expectCount(page.locator('#ex-lock'), 0);
        current = pin;
        await openLockSettings(page);
    }
    assert.deepEqual(errors, []);
    await context.close();
});

test('changing the code needs the current one, makes a new salt and turns fingerprint unlock off; removing it needs the code too', async () => {
    const first = lockFor('111111', { bio: true });
    const { page, context, errors } = await openOffice(app, { [TOOLS]: { lock: first, other: 'kept' } });
    await unlockWith(page, '111111');
    await expectCount(page.locator('#ex-lock'), 0);

    await openLockSettings(page);
    // With a lock set, the current code comes first.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'ex-old');
    await fillCodes(page, { old: '111112', pin: '222222' });
    await page.getByRole('button', { name: 'حفظ القفل' }).click();
    await expectText(page.locator('#ex-error'), MSG_OLD);
    assert.deepEqual(await readStorage(page, TOOLS), { lock: first, other: 'kept' });

    await fillCodes(page, { old: '111111', pin: '222222' });
    await page.getByRole('button', { name: 'حفظ القفل' }).click();
    await expectVisible(page.locator('#ex-lock'));
    const changed = (await readStorage(page, TOOLS));
    assert.equal(changed.other, 'kept');
    assert.deepEqual(Object.keys(changed.lock), ['salt', 'hash']);
    assert.notEqual(changed.lock.salt, first.salt);
    assert.equal(changed.lock.hash, digest('222222', changed.lock.salt));
    await unlockWith(page, '111111');
    await expectText(page.locator('#ex-unlock-error'), 'الكود غير صحيح.');
    await unlockWith(page, '222222');
    await expectCount(page.locator('#ex-lock'), 0);

    // Lock now, from the dialog.
    await openLockSettings(page);
    await page.getByRole('button', { name: 'قفل الآن' }).click();
    await expectVisible(page.locator('#ex-lock'));
    assert.equal(await page.evaluate(() => document.getElementById('dlg').open), false);
    await unlockWith(page, '222222');
    await expectCount(page.locator('#ex-lock'), 0);

    await openLockSettings(page);
    await fillCodes(page, { old: '111111' });
    await page.getByRole('button', { name: 'إيقاف القفل بالكود الحالي' }).click();
    await expectText(page.locator('#ex-error'), MSG_OLD);
    await fillCodes(page, { old: '222222' });
    await page.getByRole('button', { name: 'إيقاف القفل بالكود الحالي' }).click();
    await expectVisible(page.getByRole('dialog'), { visible: false });
    assert.deepEqual(await readStorage(page, TOOLS), { other: 'kept' });
    await page.reload();
    await page.getByRole('navigation', { name: 'الأقسام' }).waitFor();
    assert.equal(await page.locator('#ex-lock').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
});
