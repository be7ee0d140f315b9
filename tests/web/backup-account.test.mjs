// The account screen: tabs, header and avatars, the personal tab and photo,
// the settings and about rows with the storage figures and the update check,
// the privacy page, and the backup tab inside a native shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, readStorage, expectPoll, NOW } from './harness.mjs';
import { CLIENTS, CASES, client, kase, openOffice } from './records.mjs';

const app = useApp();

async function account(page, tab) {
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    if (tab) await page.getByRole('tab', { name: tab }).click();
}

const topLetter = (page) => page.locator('#sj-avatar .sj-avatar-l').textContent();

const headers = [
    ['no profile', undefined, 'م', 'محامي المكتب', 'مؤسسة تالوريم'],
    ['an office name only', { office: '  الهدى للمحاماة' }, 'ا', 'محامي المكتب', 'الهدى للمحاماة'],
    ['a lawyer and an office', { lawyer: ' أحمد فؤاد', office: 'مكتب فؤاد' }, 'أ', 'أحمد فؤاد', 'مكتب فؤاد'],
    ['blank names', { lawyer: '   ', office: '' }, 'م', 'محامي المكتب', 'مؤسسة تالوريم'],
];

for (const [name, profile, letter, lawyer, office] of headers) {
    test(`account header and avatars: ${name}`, async () => {
        const storage = { [CLIENTS]: [client('c1', 'س'), client('c2', 'ص')], [CASES]: [kase('k1', '1', '2026', 'c1')] };
        if (profile) storage['sijilon.profile.v1'] = profile;
        const { page, context } = await openOffice(app, storage);
        assert.equal(await topLetter(page), letter);
        await account(page);
        const head = page.locator('.sj-acct-head');
        assert.deepEqual([await head.locator('b').textContent(), await head.locator('small').textContent()], [lawyer, office]);
        assert.equal(await head.locator('.sj-avatar-big').textContent(), letter);
        assert.deepEqual(await page.locator('.sj-acct-figs > div').allInnerTexts(), ['٢\nموكل', '١\nقضية', '٠\nجلسة']);
        await context.close();
    });
}

test('the tabs: opened on the tools tab, no navigation tab marked, the status cleared by a change of tab', async () => {
    const { page, context } = await openOffice(app);
    await account(page, 'بياناتي');
    assert.deepEqual(await page.getByRole('tab').allTextContents(), ['أدوات مكتبك', 'بياناتي', 'الاحتياطي', 'إعدادات', 'عن التطبيق']);
    assert.equal(await page.locator('#nav .on').count(), 0);
    await page.getByRole('button', { name: 'حفظ البيانات' }).click();
    await page.locator('#bk-status.sj-ok').getByText('تم حفظ البيانات على الجهاز.').waitFor();
    await page.getByRole('tab', { name: 'الاحتياطي' }).click();
    assert.equal(await page.locator('.sj-tabs .on').getAttribute('data-acct'), 'backup');
    assert.equal(await page.locator('#bk-status').textContent(), '');
    // From the keyboard the chosen tab keeps the focus through the redraw.
    await page.getByRole('tab', { name: 'إعدادات' }).focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement && document.activeElement.getAttribute('data-acct') === 'settings' && document.activeElement.isConnected);
    await page.locator('#nav [data-tab="cases"]').click();
    await account(page);
    assert.equal(await page.locator('.sj-tabs .on').getAttribute('data-acct'), 'tools');
    await context.close();
});

// Which tab has the focus, which is chosen, which can be reached with Tab, and the status line.
const tabState = (page) => page.evaluate(() => ({
    focused: document.activeElement.getAttribute('data-acct'),
    chosen: document.querySelector('.sj-tabs [aria-selected="true"]').getAttribute('data-acct'),
    tabbable: Array.from(document.querySelectorAll('.sj-tabs [tabindex="0"]'), (t) => t.getAttribute('data-acct')),
    status: document.getElementById('bk-status').textContent,
}));

test('the tabs from the keyboard: left is the next tab, right the one before, Home and End the ends, round at both ends', async () => {
    const { page, context } = await openOffice(app);
    await account(page, 'بياناتي');
    await page.getByRole('button', { name: 'حفظ البيانات' }).click();
    await page.getByText('تم حفظ البيانات على الجهاز.').waitFor();
    await page.getByRole('tab', { name: 'بياناتي' }).focus();
    // Each step chooses the tab as a click does (the status goes) and keeps the focus on it.
    for (const [key, tab] of [['ArrowLeft', 'backup'], ['ArrowRight', 'me'], ['ArrowRight', 'tools'], ['ArrowRight', 'about'],
        ['ArrowLeft', 'tools'], ['End', 'about'], ['Home', 'tools']]) {
        await page.keyboard.press(key);
        await expectPoll(() => tabState(page), { focused: tab, chosen: tab, tabbable: [tab], status: '' }, `after ${key}`);
    }
    await context.close();
});

test('saving the personal data keeps the focus on its button and says so in the live status line after it is drawn', async () => {
    const { page, context } = await openOffice(app);
    await account(page, 'بياناتي');
    // Each drawing of the line and each change of its text, in order.
    await page.evaluate(() => {
        window.__line = [];
        let last = null;
        new MutationObserver(() => {
            const p = document.getElementById('bk-status');
            if (p !== last) window.__line.push(['drawn', p.textContent]);
            else if (p.textContent !== window.__line.at(-1)[1]) window.__line.push(['text', p.textContent]);
            last = p;
        }).observe(document.getElementById('view'), { childList: true, subtree: true, characterData: true });
    });
    await page.getByLabel('اسم المحامي').fill('سامي');
    await page.getByRole('button', { name: 'حفظ البيانات' }).focus();
    await page.keyboard.press('Enter');
    await expectPoll(() => page.evaluate(() => window.__line), [['drawn', ''], ['text', 'تم حفظ البيانات على الجهاز.']]);
    assert.equal(await page.locator('#bk-status').getAttribute('class'), 'sj-ok');
    await expectPoll(() => page.evaluate(() => document.activeElement.isConnected && document.activeElement.hasAttribute('data-acct-save')), true);
    await context.close();
});

test('on the backup and settings tabs the focus comes back to a button disabled while its work ran, and goes to the current tab when the button is gone', async () => {
    // Connected, with Google out of reach: the backup runs, then fails.
    const { page, context } = await openOffice(app, { 'sijilon.backup.v1': { refresh_token: 'r', access_token: 't', expires_at: Date.parse(NOW) + 3600000, auto: false } });
    const focused = () => page.evaluate(() => document.activeElement.getAttribute('data-acct') || document.activeElement.textContent);
    await account(page, 'الاحتياطي');
    await page.getByRole('button', { name: 'نسخ احتياطي الآن' }).focus();
    await page.keyboard.press('Enter');
    await page.locator('#bk-status.sj-err').getByText('مفيش اتصال بالإنترنت. النسخة اتعملت لما النت يرجع.').waitFor();
    await expectPoll(focused, 'نسخ احتياطي الآن');
    await page.getByRole('tab', { name: 'إعدادات' }).click();
    await page.getByRole('button', { name: 'فصل الحساب' }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('اختيارية').waitFor();
    await expectPoll(focused, 'settings');
    await context.close();
});

test('the personal tab: saved as typed, inert everywhere, the header and avatar follow, the signature name untouched', async () => {
    const hostile = '<img src=x onerror="window.__x=1">';
    const { page, context } = await openOffice(app, { 'sijilon.profile.v1': { name: 'توقيع الرسائل', lawyer: 'قديم', photo: '' } });
    await account(page, 'بياناتي');
    const fields = [['اسم المحامي', ' ' + hostile + 'سامي'], ['اسم المكتب', 'مكتب "النور" & شركاه'], ['رقم الموبايل', '01001234567'],
        ['رقم القيد بالنقابة', '12345'], ['الرقم القومي', '29001011234567'], ['عنوان المكتب', '١٢ شارع التحرير\nالدقي']];
    for (const [label, value] of fields) await page.getByLabel(label).fill(value);
    assert.equal(await page.getByLabel('رقم الموبايل').getAttribute('dir'), 'ltr');
    await page.getByRole('button', { name: 'حفظ البيانات' }).click();
    await page.getByText('تم حفظ البيانات على الجهاز.').waitFor();
    assert.deepEqual(await readStorage(page, 'sijilon.profile.v1'), {
        name: 'توقيع الرسائل', lawyer: hostile + 'سامي', photo: '', office: 'مكتب "النور" & شركاه', mobile: '01001234567',
        nid: '29001011234567', bar: '12345', address: '١٢ شارع التحرير\nالدقي',
    });
    assert.equal(await page.locator('.sj-acct-head b').textContent(), hostile + 'سامي');
    assert.equal(await topLetter(page), '<');
    for (const [label, value] of fields) assert.equal(await page.getByLabel(label).inputValue(), value.trim());
    assert.equal(await page.locator('#view img').count(), 0);
    assert.equal(await page.evaluate(() => window.__x), undefined);
    await context.close();
});

test('a personal tab the browser refuses to store is told, and keeps what was typed', async () => {
    const { page, context } = await openOffice(app, { 'sijilon.profile.v1': { lawyer: 'قديم' } });
    await account(page, 'بياناتي');
    // A full device: the browser refuses the write.
    await page.evaluate(() => {
        const set = Storage.prototype.setItem;
        Storage.prototype.setItem = function (k, v) {
            if (k === 'sijilon.profile.v1') throw new DOMException('full', 'QuotaExceededError');
            return set.call(this, k, v);
        };
    });
    await page.getByLabel('اسم المكتب').fill('مكتب النور');
    await page.getByRole('button', { name: 'حفظ البيانات' }).click();
    await page.locator('.sj-err').getByText('تعذر الحفظ على هذا الجهاز.', { exact: true }).waitFor();
    assert.equal(await page.getByText('تم حفظ البيانات على الجهاز.').count(), 0);
    assert.equal(await page.getByLabel('اسم المكتب').inputValue(), 'مكتب النور');
    assert.deepEqual(await readStorage(page, 'sijilon.profile.v1'), { lawyer: 'قديم' });
    await context.close();
});

test('a 600×900 photo is cut to its middle square and kept as a 220×220 JPEG shown on both avatars; a broken picture is refused', async () => {
    const { page, context } = await openOffice(app, { 'sijilon.profile.v1': { lawyer: 'سامي' } });
    // Red top band, green middle square, blue bottom band.
    const png = Buffer.from(await page.evaluate(async () => {
        const c = document.createElement('canvas');
        c.width = 600;
        c.height = 900;
        const g = c.getContext('2d');
        [['#ff0000', 0, 150], ['#00ff00', 150, 600], ['#0000ff', 750, 150]].forEach(([color, y, h]) => { g.fillStyle = color; g.fillRect(0, y, 600, h); });
        const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
        return Array.from(new Uint8Array(await blob.arrayBuffer()));
    }));
    await account(page, 'بياناتي');
    const choose = async (file) => {
        const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'اختار صورة' }).click()]);
        await chooser.setFiles(file);
    };
    await choose({ name: 'portrait.png', mimeType: 'image/png', buffer: png });
    await page.waitForFunction(() => /^data:image\/jpeg;base64,/.test(JSON.parse(localStorage.getItem('sijilon.profile.v1')).photo || ''));
    const seen = await page.evaluate(async () => {
        const img = new Image();
        img.src = JSON.parse(localStorage.getItem('sijilon.profile.v1')).photo;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
        return { size: [img.naturalWidth, img.naturalHeight], corners: [at(2, 2), at(217, 2), at(2, 217), at(217, 217), at(110, 110)] };
    });
    assert.deepEqual(seen.size, [220, 220]);
    for (const [r, gr, b] of seen.corners) assert.ok(r < 40 && gr > 215 && b < 40, `green, not ${[r, gr, b]}`);
    for (const sel of ['#sj-avatar', '.sj-acct-head .sj-avatar-big', '.bk-photo .sj-avatar-big']) {
        const look = await page.locator(sel).evaluate((el) => [getComputedStyle(el).backgroundImage.startsWith('url("data:image/jpeg;base64,'), el.textContent.trim()]);
        assert.deepEqual(look, [true, ''], sel);
    }
    assert.equal((await readStorage(page, 'sijilon.profile.v1')).lawyer, 'سامي');

    const before = await readStorage(page, 'sijilon.profile.v1');
    await choose({ name: 'broken.jpg', mimeType: 'image/jpeg', buffer: Buffer.from('not a picture') });
    await page.locator('#bk-status.sj-err').getByText('الصورة دي مش مقروءة. جرب صورة تانية.').waitFor();
    assert.deepEqual(await readStorage(page, 'sijilon.profile.v1'), before);
    await context.close();
});

// A browser whose storage figures are chosen by the test.
const storageStub = (usage, quota) => `(() => {
    window.__persistAsked = false;
    const s = navigator.storage;
    s.persist = () => { window.__persistAsked = true; return Promise.resolve(true); };
    s.estimate = () => Promise.resolve({ usage: ${usage}, quota: ${quota} });
})()`;

const usages = [
    ['a small office', 12.5 * 1024 * 1024, 2048 * 1024 * 1024, '١٢٫٥ ميجابايت من ٢ جيجابايت (١٪\u061c)', false],
    ['an office past 80 % of its storage', 900 * 1024 * 1024, 1000 * 1024 * 1024, '٩٠٠ ميجابايت من ١٬٠٠٠ ميجابايت (٩٠٪\u061c)', true],
];

for (const [name, usage, quota, figure, warned] of usages) {
    test(`settings tab for ${name}: the rows, the storage figure and its warning; storage kept on opening`, async () => {
        const { page, context } = await openOffice(app, {}, { init: storageStub(usage, quota) });
        assert.equal(await page.evaluate(() => window.__persistAsked), false);
        await account(page, 'إعدادات');
        assert.equal(await page.evaluate(() => window.__persistAsked), true);
        const rows = page.locator('.bk-tab .sj-setcard').first().locator('.sj-set-row');
        await page.locator('#bk-usage').getByText(figure).waitFor();
        assert.deepEqual(await rows.allInnerTexts(), ['إصدار التطبيق\n1.5.0 (رقم 25)', 'بيانات المكتب\nمحفوظة على الجهاز',
            'النسخة الاحتياطية\nاختيارية', 'مساحة المتصفح\n' + figure, 'الخصوصية\nسياسة الخصوصية']);
        const warning = page.getByRole('alert').filter({ hasText: 'تنبيه: بيانات المكتب مالية أكتر من ٨٠٪' });
        if (warned) await warning.waitFor();
        else assert.equal(await warning.count(), 0);
        await page.getByText('التطبيق مش بيرفع بياناتك لأي سيرفر بتاع المكتب. البيانات على جهازك، والنسخة الاحتياطية على حسابك أنت.').waitFor();
        await context.close();
    });
}

test('the privacy link opens our own Arabic page, served beside the application', async () => {
    const { page, context } = await openOffice(app);
    await account(page, 'عن التطبيق');
    const link = page.getByRole('link', { name: 'سياسة الخصوصية' });
    assert.equal(await link.getAttribute('href'), '../privacy.html');
    const [privacy] = await Promise.all([context.waitForEvent('page'), link.click()]);
    await privacy.getByRole('heading', { name: 'سياسة الخصوصية' }).waitFor();
    assert.equal(privacy.url(), app.url + 'privacy.html');
    await privacy.getByRole('heading', { name: 'فين بيتحفظ' }).waitFor();
    assert.equal(await privacy.locator('html').getAttribute('dir'), 'rtl');
    await context.close();
});

const updates = [
    ['a newer version', { status: 200, body: { versionCode: 26, versionName: '1.6.0', url: 'https://sijilon.example/download?v=26' } },
        'new', 'نسخة جديدة متاحة: 1.6.0افتح صفحة التحميل', 'https://sijilon.example/download?v=26'],
    ['a newer version with an address that is not https', { status: 200, body: { versionCode: 30, versionName: '<b>2</b>', url: 'http://evil.example/' } },
        'new', 'نسخة جديدة متاحة: <b>2</b>افتح صفحة التحميل', 'https://sijilon.example/download'],
    ['the same version', { status: 200, body: { versionCode: 25, versionName: '1.5.0' } }, 'ok', 'أنت على أحدث نسخة.', null],
    ['a server error', { status: 503, body: {} }, 'err', 'تعذّر الفحص الآن. تأكد من اتصال الإنترنت وجرّب تاني.', null],
    ['an answer that is not JSON', { status: 200, raw: '<html>' }, 'err', 'تعذّر الفحص الآن. تأكد من اتصال الإنترنت وجرّب تاني.', null],
];

for (const [name, answer, cls, text, href] of updates) {
    test(`update check by hand: ${name}`, async () => {
        const { page, context } = await openOffice(app);
        const asked = [];
        await context.route('https://sijilon.example/app/version.json**', (route) => {
            asked.push(route.request().url());
            return route.fulfill({ status: answer.status, contentType: 'application/json', body: answer.raw ?? JSON.stringify(answer.body) });
        });
        await account(page, 'عن التطبيق');
        const card = page.locator('.sj-setcard');
        assert.deepEqual((await card.locator('.sj-set-row').allInnerTexts()).map((t) => t.split('\n')[0]), ['الإصدار', 'الخصوصية', 'التحديثات', 'المطوّر']);
        await page.getByText('بياناتك الشخصية وصورتك والرقم القومي بتتحفظ على الجهاز فقط، ومش بتدخل في النسخة الاحتياطية.').waitFor();
        await page.getByRole('button', { name: 'تحقق من التحديث' }).click();
        const box = card.locator('[data-sj-upd-msg]');
        await page.locator(`[data-sj-upd-msg].${cls}`).waitFor();
        assert.equal(await box.textContent(), text);
        assert.deepEqual(asked, ['https://sijilon.example/app/version.json?t=' + Date.parse(NOW)]);
        assert.equal(await page.getByRole('button', { name: 'تحقق من التحديث' }).isEnabled(), true);
        if (href) {
            const link = box.getByRole('link', { name: 'افتح صفحة التحميل' });
            assert.deepEqual([await link.getAttribute('href'), await link.getAttribute('target')], [href, '_blank']);
        }
        await context.close();
    });
}

test('inside a native shell the backup tab offers the file backup only', async () => {
    const { page, context } = await openOffice(app, {}, { init: () => { window.SijilonDesktop = {}; } });
    await account(page, 'الاحتياطي');
    await page.getByText('نسخة على ملفات الجهاز').waitFor();
    await page.getByText('جوجل مش بتسمح بتسجيل الدخول جوه التطبيق').waitFor();
    assert.deepEqual(await page.locator('.sj-bk-tile').allInnerTexts(), ['حفظ نسخة\nملف على الجهاز', 'استرجاع\nمن ملف']);
    assert.equal(await page.getByRole('button', { name: 'ربط حساب جوجل' }).count(), 0);
    assert.equal(await page.locator('#bk-file').count(), 1);
    await context.close();
});

test('a build without a Google client says so on connecting and opens no Google page', async () => {
    const { page, context } = await openOffice(app, {});
    const google = [];
    await context.route('https://accounts.google.com/**', (route) => { google.push(route.request().url()); return route.abort(); });
    let popups = 0;
    context.on('page', () => { popups++; });
    await account(page, 'الاحتياطي');
    await page.getByRole('button', { name: 'ربط حساب جوجل' }).click();
    await page.locator('#bk-status.sj-err').getByText('النسخة دي من البرنامج مش متوصلة بجوجل درايف. تقدر تحفظ نسخة على الجهاز بدل كده.').waitFor();
    assert.equal(await readStorage(page, 'sijilon.oauth.v1'), null);
    assert.deepEqual([popups, google], [0, []]);
    // The file backup stays on offer beside it.
    assert.equal(await page.locator('[data-bk-export]').count(), 1);
    await context.close();
});
