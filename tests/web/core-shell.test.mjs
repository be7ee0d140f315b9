// The page shell: its structure, navigation, dialog, theme pre-paint, the
// one-time avatar hint and the contract with native host bridges.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, seedStorage, NOW, expectAttribute, expectCount, expectPoll, expectText } from './harness.mjs';

const app = useApp();

/**
 * Opens the page like app.open, with two more knobs: files of the page to
 * leave out, and a clock that only moves when the test moves it.
 */
async function openPage({ storage = {}, init, colorScheme = 'light', without = [], clock = false, now = NOW } = {}) {
    const context = await app.browser.newContext({
        locale: 'ar-EG', timezoneId: 'Africa/Cairo', colorScheme, serviceWorkers: 'block', viewport: { width: 1180, height: 820 },
    });
    await context.route((u) => !u.href.startsWith(app.url), (r) => r.abort());
    for (const file of without) await context.route(app.url + file, (r) => r.abort());
    await seedStorage(context, { 'sijilon.features.v1': { welcomed: true }, ...storage });
    if (init) await context.addInitScript(init);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    if (clock) {
        // Time stands still until the test moves it.
        // Installed a little earlier: the installed clock runs until paused,
        // and pausing at a time it already passed is refused.
        await page.clock.install({ time: new Date(new Date(now).getTime() - 60000) });
        await page.clock.pauseAt(new Date(now));
    } else {
        await page.clock.setFixedTime(new Date(now));
    }
    await page.goto(app.url);
    return { page, context, errors };
}

const marked = (page) => page.locator('#nav .on').evaluateAll((els) => els.map((e) => e.getAttribute('data-tab')));

test('the start page lays out head, header, navigation, view, footer, dialog and scripts in order', async () => {
    const { page, context, errors } = await openPage();
    const head = await page.evaluate(() => [...document.head.children].map((e) =>
        e.tagName.toLowerCase() + (e.getAttribute('charset') ? ':charset' : '') + (e.name ? ':' + e.name : '')
        + (e.rel ? ':' + e.rel + ':' + e.getAttribute('href') : '')));
    assert.deepEqual(head, [
        'meta:charset', 'script', 'meta:viewport', 'title', 'link:manifest:manifest.webmanifest', 'meta:theme-color',
        'link:stylesheet:style.css', 'link:stylesheet:dark.css', 'link:stylesheet:tabs.css',
        // The typeface and the core are fetched early; the first frame waits for the last script (the worker's registration).
        'link:preload:fonts/Cairo.ttf', 'link:preload:fonts/Cairo-Latin.ttf', 'link:preload:courts.js', 'link:preload:app.js', 'link:expect:#sj-last',
    ]);
    await expectAttribute(page.locator('meta[name="viewport"]'), 'content', 'width=device-width, initial-scale=1, viewport-fit=cover');
    const body = await page.evaluate(() => [...document.body.children].filter((e) => e.tagName !== 'DIV' || e.classList.contains('sj-top'))
        .map((e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (e.className ? '.' + e.className : '') + (e.getAttribute('src') ? ':' + e.getAttribute('src') : '')));
    assert.deepEqual(body, [
        'div.sj-top', 'main#view', 'footer.sj-foot', 'dialog#dlg',
        // The build's sign-in settings come first: the core reads them.
        'script:oauth-client.js', 'script:courts.js', 'script:app.js', 'script:pro.js', 'script:backup.js', 'script:extras.js',
        'script:features.js', 'script:features2.js', 'script:rollpdf.js', 'script:tasks.js', 'script:tabs.js',
        'script:v5.js', 'script#sj-last',
    ]);
    await expectText(page.locator('#nav button'), ['الرئيسية', 'الجلسات', 'القضايا', 'الموكلون', 'المحاكم', 'بحث']);
    await expectAttribute(page.getByRole('img', { name: 'شعار مكتب سجيلون' }), 'src', 'logo.png');
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).locator('.sj-avatar-l').getByText('م').waitFor();
    const privacy = page.getByRole('link', { name: 'سياسة خصوصية Google' });
    assert.deepEqual([await privacy.getAttribute('href'), await privacy.getAttribute('target'), await privacy.getAttribute('rel')],
        ['https://policies.google.com/privacy', '_blank', 'noopener noreferrer']);
    await expectCount(page.locator('footer.sj-foot p'), 3);
    // The offline worker is not there yet: its registration fails without a trace.
    assert.deepEqual(errors, []);
    await context.close();
});

test('navigation marks the current screen; the avatar leaves none marked, the archive the cases tab', async () => {
    const { page, context } = await openPage();
    await expectPoll(() => marked(page), ['home']);
    for (const tab of ['hearings', 'cases', 'clients', 'courts', 'home']) {
        await page.locator(`#nav [data-tab="${tab}"]`).click();
        await expectPoll(() => marked(page), [tab]);
        assert.equal(await page.evaluate(() => currentTab), tab);
    }
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await expectPoll(() => marked(page), []);
    assert.equal(await page.evaluate(() => currentTab), 'account');
    await page.locator('#nav [data-tab="cases"]').click();
    await expectPoll(() => marked(page), ['cases']);
    await page.evaluate(() => {
        const b = document.createElement('button');
        b.setAttribute('data-goto', 'archive');
        b.textContent = 'الأرشيف';
        document.querySelector('#view .sj-bar').appendChild(b);
    });
    await page.getByRole('button', { name: 'الأرشيف', exact: true }).click();
    await page.getByRole('heading', { name: 'الأرشيف' }).waitFor();
    // The core marks no tab for the archive; the archive shortcut lights the cases tab.
    await expectPoll(() => marked(page), ['cases']);
    await page.locator('#nav [data-tab="home"]').click();
    await page.locator('.sj-stats a').filter({ hasText: 'موكل' }).click();
    await expectPoll(() => marked(page), ['clients']);
    await context.close();
});

test('an unknown screen name draws nothing and every render returns to the top', async () => {
    const { page, context } = await openPage({
        storage: { 'sijilon.clients.v1': Array.from({ length: 60 }, (_, i) => ({ id: 'c' + i, name: 'موكل ' + i, kind: 'فرد' })) },
    });
    await page.locator('#nav [data-tab="clients"]').click();
    await page.evaluate(() => window.scrollTo(0, 2000));
    await page.waitForFunction(() => window.scrollY > 0);
    await page.evaluate(() => { currentTab = 'nowhere'; render(); });
    await page.getByRole('heading', { name: 'الموكلون' }).waitFor();
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    await context.close();
});

test('the dialog swaps its content while open and closes with its close button', async () => {
    const { page, context } = await openPage();
    await page.getByRole('button', { name: 'موكل جديد' }).click();
    await page.evaluate(() => openDialog('عنوان آخر', html`<p>${'<b>نص</b>'}</p>`));
    await expectText(page.locator('#dlg-title'), 'عنوان آخر');
    assert.equal(await page.locator('#dlg-body').innerHTML(), '<p>&lt;b&gt;نص&lt;/b&gt;</p>');
    await page.getByRole('button', { name: 'إغلاق' }).click();
    await page.locator('#dlg').waitFor({ state: 'hidden' });
    await context.close();
});

const themes = [
    // stored settings, system scheme, data-theme at load
    [{ theme: 'auto' }, 'dark', 'dark'],
    [{}, 'dark', 'dark'],
    [{ theme: 'dark' }, 'light', 'dark'],
    [{ theme: 'light' }, 'dark', null],
    [{ theme: 'auto' }, 'light', null],
    ['{not json', 'dark', null],
];
for (const [stored, scheme, want] of themes) {
    test(`before any style sheet, the stored theme ${JSON.stringify(stored)} on a ${scheme} system paints ${want || 'light'}`, async () => {
        // Without the theme module, what remains is the head's own pre-paint.
        const { page, context, errors } = await openPage({ storage: { 'sijilon.features.v1': stored }, colorScheme: scheme, without: ['features.js'] });
        assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), want);
        assert.deepEqual(errors, []);
        await context.close();
    });
}

test('the avatar hint shows once, 1.8 s after start, fades and never comes back', async () => {
    const { page, context } = await openPage({ clock: true });
    await page.clock.runFor(1700);
    await expectCount(page.locator('.sj-avatar-hint'), 0);
    await page.clock.runFor(100);
    const hint = page.locator('.sj-brand .sj-avatar-hint');
    await expectText(hint, 'حسابك وخدماتك من هنا');
    assert.equal(await page.evaluate(() => localStorage.getItem('sijilon.avatarHint.v1')), '1');
    await page.clock.runFor(4000);
    await expectAttribute(hint, 'class', 'sj-avatar-hint off');
    await page.clock.runFor(500);
    await expectCount(hint, 0);
    await page.reload();
    await page.clock.runFor(10000);
    await expectCount(page.locator('.sj-avatar-hint'), 0);
    await context.close();
});

const hosts = [
    ['no bridge', '', false],
    ['the desktop marker', 'window.SijilonDesktop = {};', true],
    ['the reminder bridge', 'window.SijilonReminders = {};', true],
    ['the advertising bridge', 'window.SijilonAds = { hide() {} };', true],
    ['only the file bridge', 'window.SijilonFiles = {};', false],
];
for (const [what, script, inApp] of hosts) {
    test(`a page with ${what} ${inApp ? 'is' : 'is not'} inside a native shell`, async () => {
        const { page, context } = await openPage({ init: script || undefined });
        assert.equal(await page.evaluate(() => isInAppShell()), inApp);
        await context.close();
    });
}

test('bridge calls are made only when the operation exists, and host exceptions are swallowed', async () => {
    const { page, context } = await openPage({
        init: () => {
            window.SijilonFiles = { open(u) { return 'opened ' + u; }, save() { throw new Error('host failed'); } };
        },
    });
    const got = await page.evaluate(() => [
        callHost('SijilonFiles', 'open', 'https://a.example'), callHost('SijilonFiles', 'save', 'x'),
        callHost('SijilonFiles', 'pick'), callHost('SijilonNotify', 'sync', '[]'),
        hostHas('SijilonFiles', 'open'), hostHas('SijilonFiles', 'pick'), hostHas('SijilonNotify', 'sync'),
    ]);
    assert.deepEqual(got, ['opened https://a.example', undefined, undefined, undefined, true, false, false]);
    await context.close();
});

test('the advertising banner is hidden 1.5 s after start, every 5 s, and whenever the dialog opens; show does nothing', async () => {
    const { page, context, errors } = await openPage({
        clock: true,
        init: () => {
            window.__ads = [];
            window.SijilonAds = { show() { window.__ads.push('show'); }, hide() { window.__ads.push('hide'); } };
        },
    });
    const calls = () => page.evaluate(() => window.__ads.join(' '));
    await page.clock.runFor(1400);
    await expectPoll(() => calls(), '');
    await page.clock.runFor(100);
    await expectPoll(() => calls(), 'hide');
    await page.clock.runFor(5000);
    await expectPoll(() => calls(), 'hide hide');
    await page.getByRole('button', { name: 'موكل جديد' }).click();
    await expectPoll(() => calls(), 'hide hide hide');
    await page.getByRole('button', { name: 'إغلاق' }).click();
    await page.evaluate(() => { SijilonAds.show(); SijilonAds.hide(); });
    await expectPoll(() => calls(), 'hide hide hide hide');
    await page.clock.runFor(10000);
    await expectPoll(() => calls(), 'hide hide hide hide hide hide');
    assert.deepEqual(errors, []);
    await context.close();
});

const reminderTimes = [
    ['2026-12-16T10:00:00+02:00', '2026-12-16T20:00:00+02:00'],
    ['2026-12-16T19:00:00+02:00', '2026-12-16T20:00:00+02:00'],
    ['2026-12-16T21:30:00+02:00', '2026-12-16T21:32:00+02:00'],
];
for (const [now, at] of reminderTimes) {
    test(`a render at ${now.slice(11, 16)} with hearings tomorrow sets the host reminder for ${at.slice(11, 16)}`, async () => {
        const { page, context } = await openPage({
            now,
            storage: {
                'sijilon.clients.v1': [{ id: 'c1', name: 'سعاد', kind: 'فرد' }],
                'sijilon.cases.v1': [{ id: 'k1', number: '15', year: '2026', subject: 'دعوى خلع', clientId: 'c1', court: 'محكمة أسرة مدينة نصر', circuit: 'الدائرة 3' }],
                'sijilon.hearings.v1': [
                    { id: 'h2', caseId: 'gone', date: '2026-12-17', time: '' },
                    { id: 'h1', caseId: 'k1', date: '2026-12-17', time: '09:30' },
                    { id: 'h3', caseId: 'k1', date: '2026-12-18', time: '' },
                ],
            },
            init: () => {
                window.__rem = [];
                window.SijilonReminders = {
                    setReminder: (...a) => window.__rem.push(a),
                    cancelReminder: () => window.__rem.push(['cancel']),
                };
            },
        });
        const last = () => page.evaluate(() => window.__rem.at(-1));
        assert.deepEqual(await last(), [
            'جلسات الغد: الخميس، ١٧ ديسمبر ٢٠٢٦',
            '• جلسة\n• قضية رقم 15 لسنة 2026 — دعوى خلع — سعاد — محكمة أسرة مدينة نصر — الدائرة 3 — الساعة 9:30 صباحًا',
            new Date(at).getTime(),
        ]);
        await page.evaluate(() => { store('sijilon.hearings.v1', hearings().filter((h) => h.date !== '2026-12-17')); render(); });
        await expectPoll(() => last(), ['cancel']);
        await context.close();
    });
}

test('with the alarm schedule of a host in charge the single reminder is left alone', async () => {
    const { page, context } = await openPage({
        storage: { 'sijilon.cases.v1': [{ id: 'k1', number: '1', year: '2026' }], 'sijilon.hearings.v1': [{ id: 'h1', caseId: 'k1', date: '2026-12-17' }] },
        init: () => {
            window.__rem = [];
            window.SijilonNotify = { sync() {} };
            window.SijilonMore = { syncNotify: () => true };
            window.SijilonReminders = { setReminder: (...a) => window.__rem.push(a), cancelReminder: () => window.__rem.push(['cancel']) };
        },
    });
    // The module object of that schedule is the page's own once its script ran.
    await page.evaluate(() => { window.SijilonMore.syncNotify = () => true; });
    await page.locator('#nav [data-tab="hearings"]').click();
    // Never set; the alarm list's own sends drop it (cancelReminder).
    assert.deepEqual(await page.evaluate(() => window.__rem.filter((c) => c[0] !== 'cancel')), []);
    await context.close();
});

test('the globals that the other modules call are all there under their names', async () => {
    const { page, context } = await openPage();
    const functions = [
        'load', 'store', 'clients', 'cases', 'hearings', 'newId', 'pad', 'todayStr', 'tomorrowStr', 'dateWords', 'shortDate',
        'timeWords', 'esc', 'clientName', 'caseById', 'caseLabel', 'badge', 'sortedHearings', 'hearingLine', 'render',
        'renderHome', 'renderHearings', 'caseCard', 'renderCases', 'renderArchive', 'renderClients', 'renderCourts',
        'renderCourtResults', 'courtTypeBadge', 'field', 'input', 'chips', 'chipValue', 'val', 'wireChips', 'clientForm',
        'caseForm', 'hearingForm', 'confirmDelete', 'syncReminder',
        // shared helpers of the modules
        'asText', 'html', 'raw', 'num', 'peekRecords', 'openDialog', 'closeDialog', 'toast', 'formatMoney', 'readSettings',
        'saveSetting', 'downloadFile', 'openOutside', 'intlPhone', 'waLink', 'safeName', 'openDocsDb', 'isInAppShell',
        'callHost', 'hostHas', 'clientInitial', 'nextHearingText', 'base64Utf8', 'quickBackupFile', 'runEach', 'accountTabIs',
    ];
    const missing = await page.evaluate((names) => names.filter((n) => typeof window[n] !== 'function'), functions);
    assert.deepEqual(missing, []);
    const values = await page.evaluate(() => ({
        currentTab, caseFilter, courtGov, courtType, courtQuery, expandedClient, expandedCase,
        elements: [view.id, dlg.id, dlgTitle.id, dlgBody.id],
        constants: [typeof LEVELS, typeof STATUSES, LIMIT, APP_VERSION_CODE, APP_VERSION_NAME, typeof UPDATE_CHECK_URL],
        onWindow: ['currentTab', 'caseFilter', 'expandedCase'].map((n) => n in window),
    }));
    assert.deepEqual(values, {
        currentTab: 'home', caseFilter: 'الكل', courtGov: 'الكل', courtType: 'الكل', courtQuery: '', expandedClient: null, expandedCase: null,
        elements: ['view', 'dlg', 'dlg-title', 'dlg-body'],
        constants: ['object', 'object', 400000, 25, '1.5.0', 'string'],
        onWindow: [true, true, true],
    });
    await context.close();
});
