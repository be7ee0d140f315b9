import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, readStorage, expectAttribute, expectCount, expectPoll, expectText } from './harness.mjs';

const app = useApp();
const SETTINGS = 'sijilon.features.v1';
const CLIENT = { id: 'c1', name: 'محمود عبد الله', kind: 'فرد', phone: '', nationalId: '', address: '', notes: '' };
const CASE = {
    id: 'k1', clientId: 'c1', number: '12', year: '2026', subject: 'صحة توقيع', court: '', circuit: '',
    opponent: '', fees: '', notes: '', level: 'ابتدائية', status: 'جارية',
};

const rootTheme = (page) => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
const themeColor = (page) => page.getAttribute('meta[name="theme-color"]', 'content');
const waitTheme = (page, mode) =>
    page.waitForFunction((m) => document.documentElement.getAttribute('data-theme') === m, mode);
const welcomeCard = (page) => page.getByRole('dialog', { name: 'أهلًا بيك في مكتب سجيلون' });

/**
 * Puts the account screen's settings tab (or another tab) into the main view,
 * as the account screen draws it.
 */
async function showAccountTab(page, key = 'settings') {
    await page.evaluate((key) => {
        const tabs = [['tools', 'أدوات مكتبك'], ['me', 'بياناتي'], ['backup', 'الاحتياطي'], ['settings', 'إعدادات'], ['about', 'عن التطبيق']]
            .map(([k, label]) => `<button type="button" data-acct="${k}"${k === key ? ' class="on"' : ''}>${label}</button>`).join('');
        currentTab = 'account';
        document.getElementById('view').innerHTML = `
<div class="sj-acct-head"><div class="sj-avatar-big">م</div><b>محامي المكتب</b><span>مؤسسة تالوريم</span></div>
<div class="sj-acct-stats"><div><b>٠</b>موكل</div><div><b>٠</b>قضية</div><div><b>٠</b>جلسة</div></div>
<div class="sj-tabs">${tabs}</div>
<div class="sj-setcard">
  <div class="sj-set-row"><span>إصدار التطبيق</span><b>1.5.0 (رقم 25)</b></div>
  <div class="sj-set-row"><span>بيانات المكتب</span><b>محفوظة على الجهاز</b></div>
  <div class="sj-set-row"><span>النسخة الاحتياطية</span><b>اختيارية</b></div>
  <div class="sj-set-row"><span>الخصوصية</span><a href="../privacy.html">سياسة الخصوصية</a></div>
</div>
<p class="sj-hint">التطبيق مش بيرفع بياناتك لأي سيرفر بتاع المكتب. البيانات على جهازك، والنسخة الاحتياطية على حسابك أنت.</p>`;
    }, key);
}

/** Lets pending mutation observers and timers of zero delay run. */
const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 0)));

// The welcome card covers the page, so the tests that are not about it start welcomed.
const WELCOMED = { [SETTINGS]: { welcomed: true } };

test('the theme follows a system change without a reload on "auto", and holds on "light" and "dark"', async () => {
    const cases = [
        // stored setting, theme on a light system, theme on a dark system
        [undefined, 'light', 'dark'],
        ['auto', 'light', 'dark'],
        ['light', 'light', 'light'],
        ['dark', 'dark', 'dark'],
    ];
    for (const [theme, onLight, onDark] of cases) {
        const { page, context, errors } = await app.open({ storage: { [SETTINGS]: { welcomed: true, theme } } });
        await page.waitForFunction(() => window.SijilonFeatures);
        assert.equal(await rootTheme(page), onLight, `${theme} on a light system`);
        await page.evaluate(() => { window.notReloaded = true; });

        await page.emulateMedia({ colorScheme: 'dark' });
        await waitTheme(page, onDark);
        assert.equal(await themeColor(page), onDark === 'dark' ? '#0b1520' : '#101f2c', `${theme} on a dark system`);

        await page.emulateMedia({ colorScheme: 'light' });
        await waitTheme(page, onLight);
        assert.equal(await themeColor(page), onLight === 'dark' ? '#0b1520' : '#101f2c');
        assert.equal(await page.evaluate(() => window.notReloaded), true);
        assert.deepEqual(errors, []);
        await context.close();
    }
});

test('the first paint already has the stored theme', async () => {
    const cases = [
        // system, stored theme, the first value the root's data-theme takes
        ['dark', undefined, 'dark'],
        ['dark', 'auto', 'dark'],
        ['light', 'dark', 'dark'],
        ['dark', 'light', 'light'],
    ];
    for (const [colorScheme, theme, first] of cases) {
        const { page, context } = await app.open({
            colorScheme,
            storage: { [SETTINGS]: { welcomed: true, theme } },
            // Notes every value the root's data-theme takes, and whether the body existed by then.
            init: () => {
                window.themeLog = [];
                new MutationObserver((records) => {
                    for (const r of records) {
                        window.themeLog.push({ value: r.target.getAttribute('data-theme'), body: !!document.body });
                    }
                }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-theme'] });
            },
        });
        await page.waitForFunction(() => window.SijilonFeatures);
        const log = await page.evaluate(() => window.themeLog);
        assert.equal(log[0]?.value, first, `${colorScheme} system, theme ${theme}`);
        assert.ok(log.every((e) => e.value === first), `never another theme: ${JSON.stringify(log)}`);
        // A dark page is dark before the body is parsed, so it never shows light.
        if (first === 'dark') assert.equal(log[0].body, false);
        await context.close();
    }
});

test('the theme switch on the settings tab stores the theme, applies it and marks the choice', async () => {
    const { page, context, errors } = await app.open({
        colorScheme: 'dark',
        storage: { [SETTINGS]: { welcomed: true, calMode: 'month', notifMuted: ['k1'] } },
    });
    await showAccountTab(page);
    const card = page.locator('#ft-theme');
    await card.waitFor();
    assert.equal(await card.evaluate((el) => el.classList.contains('sj-setcard') && el.classList.contains('ft-card')), true);
    // Appended at the end of the tab, with only the cards that follow it in the settings order after it.
    assert.equal(await card.evaluate((el) => el.parentElement.id === 'view'
        && [...el.parentElement.children].slice([...el.parentElement.children].indexOf(el) + 1).every((n) => ['fm-notifcard', 'fm-impcard'].includes(n.id))), true);
    const button = (name) => card.getByRole('button', { name, exact: true });
    const marked = () => card.locator('[data-ft="theme"].on').allInnerTexts();
    await expectPoll(() => marked(), ['تلقائي']);

    for (const [name, setting, mode] of [['فاتح', 'light', 'light'], ['داكن', 'dark', 'dark'], ['تلقائي', 'auto', 'dark']]) {
        await button(name).click();
        await waitTheme(page, mode);
        await expectPoll(() => marked(), [name]);
        await expectAttribute(button(name), 'aria-pressed', 'true');
        // The other modules' members stay as they were.
        assert.deepEqual(await readStorage(page, SETTINGS), { welcomed: true, calMode: 'month', notifMuted: ['k1'], theme: setting });
    }
    assert.equal(await themeColor(page), '#0b1520');

    // Redrawn, the tab gets its card back once, with the stored choice marked.
    await button('فاتح').click();
    await showAccountTab(page);
    await card.waitFor();
    await page.evaluate(() => document.getElementById('view').insertAdjacentHTML('beforeend', '<p>…</p>'));
    await settle(page);
    await expectCount(page.locator('#ft-theme'), 1);
    await expectPoll(() => marked(), ['فاتح']);
    assert.equal(await rootTheme(page), 'light');

    // Other account tabs and other screens get no card.
    for (const key of ['tools', 'me', 'backup', 'about']) {
        await showAccountTab(page, key);
        await settle(page);
        assert.equal(await page.locator('#ft-theme').count(), 0, key);
    }
    await page.locator('#nav [data-tab="home"]').click();
    await settle(page);
    await expectCount(page.locator('#ft-theme'), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

test('a theme picked in one window of the application shows in the other at once', async () => {
    const { page, context } = await app.open({ storage: WELCOMED });
    const other = await context.newPage();
    await other.goto(app.url);
    // Only the working window writes: the other one takes the office over first.
    await other.getByRole('button', { name: 'استخدم هنا' }).click();
    await other.waitForFunction(() => isWorkingWindow());
    await showAccountTab(other);
    await other.getByRole('button', { name: 'داكن', exact: true }).click();
    await waitTheme(page, 'dark');
    await context.close();
});

test('the welcome card greets an empty office, and only one', async () => {
    const { page, context, errors } = await app.open();
    const card = welcomeCard(page);
    await card.waitFor();
    await expectAttribute(card, 'aria-modal', 'true');
    await expectText(card.locator('.ft-steps li b'), ['سجّل موكلك وقضيته', 'أضف الجلسة القادمة']);
    await expectText(card.locator('.ft-steps .ft-num'), ['١', '٢']);
    await expectAttribute(card.locator('img[src="logo.png"]'), 'alt', '');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'يلا نبدأ');
    // Asking again while it is open adds nothing.
    assert.equal(await page.evaluate(() => SijilonFeatures.welcome(true)), false);
    await expectCount(page.locator('#ft-welcome'), 1);
    assert.deepEqual(errors, []);
    await context.close();
});

test('the welcome card is not due once the office has a record or was welcomed', async () => {
    const cases = [
        ['one case and no client', { 'sijilon.cases.v1': [CASE] }],
        ['one client', { 'sijilon.clients.v1': [CLIENT] }],
        ['welcomed, then every record cleared', WELCOMED],
    ];
    for (const [name, storage] of cases) {
        const { page, context } = await app.open({ storage });
        await page.waitForFunction(() => window.SijilonFeatures);
        assert.equal(await page.evaluate(() => SijilonFeatures.welcome()), false, name);
        assert.equal(await page.locator('#ft-welcome').count(), 0, name);
        await context.close();
    }
});

// A stand-in for the onboarding module that counts its starts; it stays in
// place even when the real module loads after it.
const standInV5 = () => {
    window.onboardCalls = 0;
    const standIn = { onboard() { window.onboardCalls++; } };
    Object.defineProperty(window, 'SijilonV5', { configurable: true, get: () => standIn, set: () => {} });
};

test('"يلا نبدأ" closes the card for good and starts the onboarding in an empty office', async () => {
    const { page, context, errors } = await app.open({ init: standInV5 });
    await welcomeCard(page).waitFor();
    await page.getByRole('button', { name: 'يلا نبدأ' }).click();
    await page.locator('#ft-welcome').waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => window.onboardCalls), 1);
    assert.equal((await readStorage(page, SETTINGS)).welcomed, true);
    await page.reload();
    await page.waitForFunction(() => window.SijilonFeatures);
    assert.equal(await page.evaluate(() => SijilonFeatures.welcome()), false);
    assert.deepEqual(errors, []);
    await context.close();
});

test('"عرض الشاشة التعريفية" shows the card with data present, and "يلا نبدأ" then starts no onboarding', async () => {
    const { page, context, errors } = await app.open({
        init: standInV5,
        storage: { ...WELCOMED, 'sijilon.clients.v1': [CLIENT], 'sijilon.cases.v1': [CASE] },
    });
    await showAccountTab(page);
    await page.getByRole('button', { name: 'عرض الشاشة التعريفية' }).click();
    await welcomeCard(page).waitFor();
    await page.evaluate(() => document.querySelector('[data-ft="welcome-again"]').click());
    await expectCount(page.locator('#ft-welcome'), 1);
    await page.getByRole('button', { name: 'يلا نبدأ' }).click();
    await page.locator('#ft-welcome').waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => window.onboardCalls), 0);
    assert.equal((await readStorage(page, SETTINGS)).welcomed, true);
    assert.deepEqual(errors, []);
    await context.close();
});
