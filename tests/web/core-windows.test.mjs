// One working window at a time: a second window of the application covers
// itself, writes nothing, and takes the office over only when asked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, useApp, readStorage } from './harness.mjs';
import { CLIENTS, client, openOffice } from './records.mjs';
import { TOOLS, awayFor, lockFor, unlockWith } from './lock-helpers.mjs';

const app = useApp();

const notice = (page) => page.getByRole('dialog', { name: 'المكتب مفتوح في نافذة تانية' });
const useHere = (page) => page.getByRole('button', { name: 'استخدم هنا' });

async function secondWindow(context) {
    const page = await context.newPage();
    await page.clock.setFixedTime(new Date(NOW));
    await page.goto(app.url);
    return page;
}

async function addClient(page, name) {
    await page.getByRole('button', { name: 'موكل جديد' }).click();
    await page.getByLabel('الاسم').fill(name);
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.locator('#dlg').waitFor({ state: 'hidden' });
}

/** Waits until the page is the working window, its notice gone. */
async function working(page) {
    await page.waitForFunction(() => typeof officeLock === 'object' && officeLock.state === 'working' && !document.querySelector('#sj-away[open]'));
}

test('the office hands over between two windows both ways and no save is lost', async () => {
    const { page: first, context, errors } = await openOffice(app);
    await working(first);
    const second = await secondWindow(context);
    await notice(second).waitFor();
    assert.equal(await notice(first).count(), 0);

    await addClient(first, 'سعاد حسن');
    // The covered window writes nothing, whoever tries.
    assert.deepEqual(await second.evaluate(() => {
        let thrown = '';
        try { localStorage.setItem('sijilon.clients.v1', '[]'); } catch (e) { thrown = e.name; }
        return [store('sijilon.clients.v1', []), thrown];
    }), [false, 'InvalidStateError']);

    await useHere(second).click();
    await notice(first).waitFor();
    await working(second);
    await addClient(second, 'منى فؤاد');

    await useHere(first).click();
    await notice(second).waitFor();
    await working(first);
    await addClient(first, 'شركة النيل');

    assert.deepEqual((await readStorage(first, CLIENTS)).map((c) => c.name).sort(), ['سعاد حسن', 'شركة النيل', 'منى فؤاد'].sort());
    await first.getByRole('link', { name: /موكل/ }).getByText('٣').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
});

test('a reload keeps the office in its window; closing it hands the office to the one left', async () => {
    const { page: first, context } = await openOffice(app);
    await working(first);
    const second = await secondWindow(context);
    await notice(second).waitFor();

    await first.reload();
    await working(first);
    await addClient(first, 'سعاد حسن');
    assert.equal(await second.evaluate(() => isWorkingWindow()), false);

    await first.close();
    await working(second);
    await addClient(second, 'منى فؤاد');
    assert.deepEqual((await readStorage(second, CLIENTS)).map((c) => c.name), ['سعاد حسن', 'منى فؤاد']);
    await context.close();
});

test('the notice stays over the dialog and Escape does not remove it', async () => {
    const { page: first, context } = await openOffice(app);
    await working(first);
    await first.getByRole('button', { name: 'موكل جديد' }).click();
    const second = await secondWindow(context);
    await notice(second).waitFor();
    await useHere(second).click();
    // The window that let go keeps its form under the notice, out of reach.
    await notice(first).waitFor();
    await first.keyboard.press('Escape');
    await first.keyboard.press('Escape');
    await notice(first).waitFor();
    assert.equal(await first.evaluate(() => document.elementFromPoint(innerWidth / 2, innerHeight / 2).closest('#sj-away') !== null), true);
    await working(second);
    await context.close();
});

test('a form hidden by the lock does not come back after the office was used in the other window: its save would undo that window\'s', async () => {
    const PIN = '123456';
    const { page: first, context, errors } = await openOffice(app, { [CLIENTS]: [client('c1', 'سعاد حسن')], [TOOLS]: { lock: lockFor(PIN) } });
    await unlockWith(first, PIN);
    await working(first);
    await first.locator('#nav [data-tab="clients"]').click();
    await first.locator('[data-toggle-client="c1"]').click();
    await first.locator('[data-edit-client="c1"]').click();
    await first.locator('#f-phone').waitFor();

    const second = await secondWindow(context);
    await useHere(second).click();
    await working(second);
    await unlockWith(second, PIN);
    await second.locator('#nav [data-tab="clients"]').click();
    await second.locator('[data-toggle-client="c1"]').click();
    await second.locator('[data-edit-client="c1"]').click();
    await second.locator('#f-phone').fill('01001234567');
    await second.getByRole('button', { name: 'حفظ' }).click();
    await second.locator('#dlg').waitFor({ state: 'hidden' });

    // Back in the first window after more than a minute: locked, the form hidden.
    await awayFor(first, NOW, 90);
    await first.locator('#ex-lock').waitFor();
    await useHere(first).click();
    await working(first);
    await unlockWith(first, PIN);
    await first.locator('#ex-lock').waitFor({ state: 'detached' });
    assert.equal(await first.evaluate(() => dlg.open), false);
    assert.equal((await readStorage(first, CLIENTS))[0].phone, '01001234567');
    assert.deepEqual(errors, []);
    await context.close();
});
