// The update check: the automatic one at start, which tells a native shell
// (a stand-in bridge here) of a newer published version, and the manual one
// of the about tab for records that name no version. The product's site is
// faked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, useApp, expectPoll, expectText } from './harness.mjs';
import { openOffice } from './records.mjs';

const app = useApp();
const RECORD = 'https://sijilon.example/app/version.json';

const shell = () => {
    window.__calls = [];
    window.SijilonReminders = {
        setReminder() {}, cancelReminder() {},
        reportVersion: (...a) => window.__calls.push(['version', ...a]),
        notifyUpdate: (...a) => window.__calls.push(['update', ...a]),
    };
};

/**
 * Answers the version record as given (null: the network fails) and loads
 * the page again, so that its start sees the answer.
 */
async function startWith(page, context, answer) {
    const asked = [];
    await context.route(RECORD + '**', (route) => {
        asked.push(route.request().url());
        if (!answer) return route.abort();
        return route.fulfill({ status: answer.status, contentType: 'application/json', body: answer.raw ?? JSON.stringify(answer.body) });
    });
    await page.reload();
    await expectPoll(() => asked.length, 1, 'requests for the version record');
    return asked;
}

const UPDATE_TEXT = (name) => 'النسخة ' + name + ' متاحة الآن. اضغط لفتح صفحة التحميل.';
const DOWNLOAD = 'https://sijilon.example/download';
const ANSWERS = [
    // [case, answer (null: no network), the notice asked of the shell or null]
    ['a newer version', { status: 200, body: { versionCode: 26, versionName: '1.6.0', url: 'https://sijilon.example/download?v=26' } },
        ['update', 'تحديث جديد لمكتب سجيلون', UPDATE_TEXT('1.6.0'), 'https://sijilon.example/download?v=26']],
    ['the same version', { status: 200, body: { versionCode: 25, versionName: '1.5.0', url: DOWNLOAD } }, null],
    ['an older version', { status: 200, body: { versionCode: 24, versionName: '1.4.0' } }, null],
    ['a newer version without a name or an address', { status: 200, body: { versionCode: 27 } },
        ['update', 'تحديث جديد لمكتب سجيلون', UPDATE_TEXT(''), DOWNLOAD]],
    ['a newer version whose address is no secure web address', { status: 200, body: { versionCode: 26, versionName: '1.6.0', url: 'javascript:alert(1)' } },
        ['update', 'تحديث جديد لمكتب سجيلون', UPDATE_TEXT('1.6.0'), DOWNLOAD]],
    ['a code that is no number', { status: 200, body: { versionCode: 'جديد', versionName: 'x' } }, null],
    ['an answer that is not JSON', { status: 200, raw: '<html>' }, null],
    ['no network', null, null],
];

test('the automatic check at start: the version reported to the shell, and a notice only for a newer published one', async () => {
    const { page, context, errors } = await openOffice(app, {}, { init: shell });
    for (const [name, answer, notice] of ANSWERS) {
        await context.unrouteAll({ behavior: 'ignoreErrors' });
        await context.route((u) => !u.href.startsWith(app.url), (route) => route.abort());
        const asked = await startWith(page, context, answer);
        assert.deepEqual(asked, [RECORD + '?t=' + Date.parse(NOW)], name);
        const expected = [['version', '25', RECORD], ...(notice ? [notice] : [])];
        await expectPoll(() => page.evaluate(() => window.__calls), expected, name);
        // Nothing more comes later.
        await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
        assert.deepEqual(await page.evaluate(() => window.__calls), expected, name);
    }
    assert.deepEqual(errors, []);
    await context.close();
});

test('on the desktop the record is fetched and nothing is shown', async () => {
    const { page, context, errors } = await openOffice(app);
    const asked = await startWith(page, context, { status: 200, body: { versionCode: 99, versionName: '9.0.0', url: DOWNLOAD } });
    assert.equal(asked.length, 1);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    assert.equal(await page.locator('.fm-toast, #dlg[open]').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

test('the manual check: a record that names no version is a failed check, not the latest version', async () => {
    const { page, context, errors } = await openOffice(app);
    const rows = [
        [{}, 'err', 'تعذّر الفحص الآن. تأكد من اتصال الإنترنت وجرّب تاني.'],
        [{ versionCode: 'جديد' }, 'err', 'تعذّر الفحص الآن. تأكد من اتصال الإنترنت وجرّب تاني.'],
        [null, 'err', 'تعذّر الفحص الآن. تأكد من اتصال الإنترنت وجرّب تاني.'],
        [{ versionCode: 25 }, 'ok', 'أنت على أحدث نسخة.'],
    ];
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.getByRole('tab', { name: 'عن التطبيق' }).click();
    const box = page.locator('[data-sj-upd-msg]');
    for (const [body, cls, text] of rows) {
        await context.unroute(RECORD + '**').catch(() => {});
        await context.route(RECORD + '**', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) }));
        await page.evaluate(() => { const b = document.querySelector('[data-sj-upd-msg]'); b.className = ''; b.textContent = ''; });
        await page.getByRole('button', { name: 'تحقق من التحديث' }).click();
        await page.locator(`[data-sj-upd-msg].${cls}`).waitFor();
        await expectText(box, text);
    }
    assert.deepEqual(errors, []);
    await context.close();
});
