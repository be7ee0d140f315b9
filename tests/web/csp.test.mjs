// The policy the launcher sends with the page: the page's own scripts run
// (the theme pre-paint among them, by its hash), a script slipped into the
// page does not, and every screen works under it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing } from './records.mjs';

const app = useApp();

// Every refusal the browser reports, collected before the page's own scripts run.
const watchViolations = () => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
        window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`);
    });
};
const violations = (page) => page.evaluate(() => window.__violations);

const office = {
    'sijilon.features.v1': { welcomed: true, theme: 'dark' },
    [CLIENTS]: [client('c1', 'سعاد حسن')],
    [CASES]: [kase('k1', '15', '2026', 'c1', { subject: 'دعوى خلع' })],
    [HEARINGS]: [hearing('h1', 'k1', '2026-12-16', '09:30')],
};

test('the page runs its own scripts, the theme pre-paint included, and refuses a script slipped into it', async () => {
    const { page, context, errors } = await app.open({ storage: office, init: watchViolations });
    const res = await page.request.get(app.url);
    const policy = res.headers()['content-security-policy'];
    assert.match(policy, /script-src 'self' 'sha256-[A-Za-z0-9+/]+=*'/);
    assert.match(policy, /frame-ancestors 'none'/);
    assert.equal(res.headers()['x-content-type-options'], 'nosniff');

    assert.equal(await page.getAttribute('html', 'data-theme'), 'dark', 'the inline pre-paint ran');
    await page.locator('#view').getByText('سعاد حسن').first().waitFor();

    await page.evaluate(() => {
        const s = document.createElement('script');
        s.textContent = 'window.__injected = "script";';
        document.body.append(s);
        document.body.insertAdjacentHTML('beforeend', '<img src="logo.png" onload="window.__injected = \'handler\'">');
    });
    await page.waitForFunction(() => window.__violations.length >= 2);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    const refused = await violations(page);
    assert.ok(refused.some((v) => v.startsWith('script-src-elem inline')), refused.join('; '));
    assert.ok(refused.some((v) => v.startsWith('script-src-attr inline')), refused.join('; '));
    assert.deepEqual(errors, []);
    await context.close();
});

test('every screen works under the policy: the tabs, the account screen, a form in the dialog', async () => {
    const { page, context, errors } = await app.open({ storage: office, init: watchViolations });
    const view = page.locator('#view');
    for (const [tab, text] of [
        ['hearings', 'سعاد حسن'], ['cases', 'دعوى خلع'], ['clients', 'سعاد حسن'], ['courts', 'محكمة'],
        ['search', ''], ['home', 'سعاد حسن'],
    ]) {
        await page.locator(`#nav [data-tab="${tab}"]`).click();
        await page.locator(`#nav [data-tab="${tab}"].on`).waitFor();
        if (text) await view.getByText(text).first().waitFor();
    }
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.locator('#nav button.on').waitFor({ state: 'detached' });

    await page.locator('#nav [data-tab="clients"]').click();
    await page.getByRole('button', { name: 'إضافة موكل' }).click();
    await page.getByLabel('الاسم').fill('مكتب الأمل');
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.locator('#dlg').waitFor({ state: 'hidden' });
    await view.getByText('مكتب الأمل').first().waitFor();

    assert.deepEqual(await violations(page), []);
    assert.deepEqual(errors, []);
    await context.close();
});
