// The record store and the shared helpers of the core, as the other modules
// of the page call them, and stored data the store did not write itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { useApp, readStorage, root, expectValue } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();

const open = (storage, o) => openOffice(app, storage, o);

/** Visits every core screen; returns the errors the page threw on the way. */
async function visitEveryScreen(page, errors) {
    for (const tab of ['hearings', 'cases', 'clients', 'courts', 'home']) {
        await page.locator(`#nav [data-tab="${tab}"]`).click();
    }
    await page.evaluate(() => { currentTab = 'archive'; render(); });
    await page.getByRole('heading', { name: 'الأرشيف' }).waitFor();
    return errors;
}

test('with nothing stored the three collections read as empty arrays', async () => {
    const { page, context } = await open();
    assert.deepEqual(await page.evaluate(() => [clients(), cases(), hearings(), load('sijilon.tasks.v1')]), [[], [], [], []]);
    await context.close();
});

const unreadableTexts = [
    ['text that is not JSON', '{"id":"c1", "name":'],
    ['a JSON object', '{"id":"c1","name":"سعاد"}'],
    ['a JSON string', '"سعاد"'],
    ['a JSON number', '42'],
    ['JSON null', 'null'],
];
for (const [what, text] of unreadableTexts) {
    test(`a collection stored as ${what} reads as empty and no screen breaks on it`, async () => {
        const { page, context, errors } = await open({ [CLIENTS]: text, [CASES]: text, [HEARINGS]: text });
        assert.deepEqual(await page.evaluate(() => [clients(), cases(), hearings(), load('sijilon.cases.v1')]), [[], [], [], []]);
        await visitEveryScreen(page, errors);
        await page.locator('#nav [data-tab="clients"]').click();
        await page.getByText('لا يوجد موكلون بعد. أضف أول موكل لتبدأ.').waitFor();
        assert.deepEqual(errors, []);
        await context.close();
    });
}

test('elements of a collection that are not records are skipped by the screens and kept by saves', async () => {
    const stored = [null, 7, 'نص', [1], client('c1', 'سعاد')];
    const { page, context, errors } = await open({ [CLIENTS]: stored });
    assert.deepEqual(await page.evaluate(() => clients().map((c) => c.name)), ['سعاد']);
    await visitEveryScreen(page, errors);
    await page.locator('#nav [data-tab="clients"]').click();
    await page.getByRole('button', { name: /سعاد/ }).click();
    await page.getByRole('button', { name: 'تعديل', exact: true }).click();
    await page.locator('#f-name').fill('سعاد حسن');
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.locator('#dlg').waitFor({ state: 'hidden' });
    const after = await readStorage(page, CLIENTS);
    assert.deepEqual(after.slice(0, 4), [null, 7, 'نص', [1]]);
    assert.equal(after[4].name, 'سعاد حسن');
    assert.deepEqual(errors, []);
    await context.close();
});

for (const [what, text] of [['unparsable text', '[{"id":"k1","number":"12"'], ['a JSON object', '{"cases":[]}']]) {
    test(`${what} under the cases key is set aside, not lost, when the next case is saved`, async () => {
        const { page, context } = await open({ [CLIENTS]: [client('c1', 'سعاد')], [CASES]: text });
        await page.getByRole('button', { name: 'قضية جديدة' }).click();
        await page.locator('#f-number').fill('77');
        await page.getByRole('button', { name: 'حفظ' }).click();
        await page.locator('#dlg').waitFor({ state: 'hidden' });
        assert.deepEqual((await readStorage(page, CASES)).map((c) => c.number), ['77']);
        assert.equal(await page.evaluate(() => localStorage.getItem('sijilon.cases.v1.unreadable')), text);
        // Once the collection is readable again, later saves set nothing more aside.
        await page.getByRole('button', { name: 'قضية جديدة' }).click();
        await page.locator('#f-number').fill('78');
        await page.getByRole('button', { name: 'حفظ' }).click();
        await page.locator('#dlg').waitFor({ state: 'hidden' });
        assert.equal((await readStorage(page, CASES)).length, 2);
        assert.deepEqual(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('unreadable'))),
            ['sijilon.cases.v1.unreadable']);
        await context.close();
    });
}

test('a second unreadable text is set aside beside the first, not over it', async () => {
    const { page, context } = await open({ [CASES]: 'first{', 'sijilon.cases.v1.unreadable': 'older}' });
    assert.equal(await page.evaluate(() => store('sijilon.cases.v1', [])), true);
    assert.deepEqual(await page.evaluate(() => [
        localStorage.getItem('sijilon.cases.v1.unreadable'), localStorage.getItem('sijilon.cases.v1.unreadable.2'),
    ]), ['older}', 'first{']);
    await context.close();
});

test('every read sees every write, whoever writes, while one parse is shared', async () => {
    const { page, context } = await open({ [CLIENTS]: [client('c1', 'سعاد'), client('c2', 'منى')], [CASES]: [kase('k1', '5', '2026', 'c1')] });
    // All in one synchronous task, where the parsed collection is shared.
    const seen = await page.evaluate(() => {
        const out = {};
        const a = clients();
        a[0].name = 'تغيّر في يد القارئ';
        a.push({ id: 'x' });
        const k = caseById('k1');
        k.number = '999';
        out.afterMutation = [clients().map((c) => c.name), caseById('k1').number, clientName('c1')];
        localStorage.setItem('sijilon.clients.v1', JSON.stringify([{ id: 'c1', name: 'مكتوب مباشرة' }]));
        out.afterDirectWrite = [clients().map((c) => c.name), clientName('c1'), clientName('c2')];
        store('sijilon.clients.v1', [{ id: 'c2', name: 'من store' }]);
        out.afterStore = [clients().map((c) => c.name), clientName('c2')];
        localStorage.removeItem('sijilon.clients.v1');
        out.afterRemove = clients();
        return out;
    });
    assert.deepEqual(seen, {
        afterMutation: [['سعاد', 'منى'], '5', 'سعاد'],
        afterDirectWrite: [['مكتوب مباشرة'], 'مكتوب مباشرة', 'موكل غير مسجل'],
        afterStore: [['من store'], 'من store'],
        afterRemove: [],
    });
    await context.close();
});

test('a write from another window of the application shows at the next read', async () => {
    const { page, context } = await open({ [CLIENTS]: [client('c1', 'سعاد')] });
    const other = await context.newPage();
    await other.goto(page.url());
    // The other window becomes the working one; this one, covered, still reads.
    await other.getByRole('button', { name: 'استخدم هنا' }).click();
    await other.waitForFunction(() => isWorkingWindow());
    await other.evaluate(() => store('sijilon.clients.v1', [{ id: 'c1', name: 'من النافذة الأخرى' }]));
    // Storage reaches another window's process a moment later; it must then be read, not a stale parse.
    await page.waitForFunction(() => clientName('c1') === 'من النافذة الأخرى');
    await context.close();
});

test('records with numbers and nulls where text belongs are shown and edited as text', async () => {
    const { page, context, errors } = await open({
        [CLIENTS]: [{ id: 1, name: 12345, kind: null, phone: 1001234567, nationalId: null, address: 0, notes: false }],
        [CASES]: [{ id: 2, number: 9, year: 2026, subject: null, clientId: 1, court: 7, level: null, status: null, fees: 1500 }],
        [HEARINGS]: [{ id: 3, caseId: 2, date: '2026-12-16', time: null, decision: 4 }],
    });
    await page.getByText('قضية رقم 9 لسنة 2026').waitFor();
    await page.getByText('12345 — 7').waitFor();
    await visitEveryScreen(page, errors);
    await page.locator('#nav [data-tab="cases"]').click();
    await page.getByRole('button', { name: /رقم 9 لسنة 2026/ }).click();
    await page.getByText('1500').waitFor();
    await page.getByRole('button', { name: 'تعديل القضية' }).click();
    await expectValue(page.locator('#f-number'), '9');
    await expectValue(page.locator('#f-client'), '1');
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.locator('#dlg').waitFor({ state: 'hidden' });
    const [saved] = await readStorage(page, CASES);
    assert.deepEqual(saved, {
        id: '2', number: '9', year: '2026', subject: '', clientId: '1', opponent: '', court: '7', circuit: '',
        fees: '1500', level: 'ابتدائية', status: 'جارية', notes: '',
    });
    await page.locator('#nav [data-tab="clients"]').click();
    await page.getByRole('button', { name: /12345/ }).click();
    await page.getByRole('link', { name: '1001234567' }).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
});

const timeCases = [
    ['', ''], ['00:00', '12:00 صباحًا'], ['00:15', '12:15 صباحًا'], ['09:30', '9:30 صباحًا'],
    ['12:00', '12:00 مساءً'], ['12:30', '12:30 مساءً'], ['17:05', '5:05 مساءً'], ['23:59', '11:59 مساءً'],
    ['7', '7:00 صباحًا'], ['بعد الظهر', 'بعد الظهر'],
];
test('times are worded on the 12-hour clock with Western digits', async () => {
    const { page, context } = await open();
    const got = await page.evaluate((list) => list.map(([t]) => timeWords(t)), timeCases);
    assert.deepEqual(got, timeCases.map(([, w]) => w));
    await context.close();
});

const dayCases = [
    // now, today, tomorrow
    ['2026-12-16T10:00:00+02:00', '2026-12-16', '2026-12-17'],
    ['2026-12-31T23:30:00+02:00', '2026-12-31', '2027-01-01'],
    ['2026-02-28T00:10:00+02:00', '2026-02-28', '2026-03-01'],
    ['2028-02-28T12:00:00+02:00', '2028-02-28', '2028-02-29'],
    ['2026-04-30T22:00:00+02:00', '2026-04-30', '2026-05-01'],
];
for (const [now, today, tomorrow] of dayCases) {
    test(`at ${now} today is ${today} and tomorrow ${tomorrow}`, async () => {
        const { page, context } = await open({}, { now });
        assert.deepEqual(await page.evaluate(() => [todayStr(), tomorrowStr()]), [today, tomorrow]);
        await context.close();
    });
}

test('dates are worded in Arabic; text that is not a date comes back unchanged', async () => {
    const { page, context } = await open();
    const got = await page.evaluate(() => [
        dateWords('2026-12-16'), shortDate('2026-12-16'), dateWords('2027-01-01'),
        dateWords(''), dateWords('بعد العيد'), shortDate('16/12/2026'), dateWords(null),
    ]);
    assert.deepEqual(got, [
        'الأربعاء، ١٦ ديسمبر ٢٠٢٦', '١٦ ديسمبر ٢٠٢٦', 'الجمعة، ١ يناير ٢٠٢٧', '', 'بعد العيد', '16/12/2026', '',
    ]);
    await context.close();
});

test('esc, pad, newId and the vocabularies', async () => {
    const { page, context } = await open();
    const got = await page.evaluate(() => ({
        esc: [esc(null), esc(undefined), esc(5), esc(`a&b<c>"d'`), esc('&amp;')],
        pad: [pad(3), pad(12), pad(0)],
        ids: Array.from({ length: 500 }, newId),
        now: Date.now().toString(36),
        vocab: [LEVELS, STATUSES, LIMIT],
        label: caseLabel({ number: '12', year: '2025' }),
        badges: [badge('جارية'), badge('محجوزة للحكم'), badge('صدر الحكم'), badge('منتهية'), badge('أخرى')],
    }));
    assert.deepEqual(got.esc, ['', '', '5', `a&amp;b&lt;c&gt;&quot;d'`, '&amp;amp;']);
    assert.deepEqual(got.pad, ['03', '12', '00']);
    assert.equal(new Set(got.ids).size, 500);
    for (const id of got.ids) assert.match(id, new RegExp(`^${got.now}[0-9a-z]{1,5}$`));
    assert.deepEqual(got.vocab, [['ابتدائية', 'استئناف', 'نقض'], ['جارية', 'محجوزة للحكم', 'صدر الحكم', 'منتهية'], 400000]);
    assert.equal(got.label, 'قضية رقم 12 لسنة 2025');
    assert.deepEqual(got.badges, [
        '<span class="sj-badge live">جارية</span>', '<span class="sj-badge held">محجوزة للحكم</span>',
        '<span class="sj-badge done">صدر الحكم</span>', '<span class="sj-badge over">منتهية</span>',
        '<span class="sj-badge over">أخرى</span>',
    ]);
    await context.close();
});

test('the html template escapes every value and passes only trusted markup', async () => {
    const { page, context } = await open();
    const got = await page.evaluate(() => [
        String(html`<b title="${'"x"'}">${'<i>'}${raw('<i>ok</i>')}${[html`<u>${'&'}</u>`, '<s>']}${false}${null}${0}</b>`),
    ]);
    assert.deepEqual(got, ['<b title="&quot;x&quot;">&lt;i&gt;<i>ok</i><u>&amp;</u>&lt;s&gt;0</b>']);
    await context.close();
});

const phoneCases = [
    ['01012345678', '201012345678'], ['٠١٠١٢٣٤٥٦٧٨', '201012345678'], ['010 1234-5678', '201012345678'],
    ['1012345678', '201012345678'], ['00201012345678', '201012345678'], ['+20 101 234 5678', '201012345678'],
    ['0223456789', '0223456789'], ['', ''], ['لا يوجد', ''],
];
test('phones take the international form WhatsApp wants', async () => {
    const { page, context } = await open();
    const got = await page.evaluate((list) => list.map(([p]) => intlPhone(p)), phoneCases);
    assert.deepEqual(got, phoneCases.map(([, want]) => want));
    assert.deepEqual(await page.evaluate(() => [waLink('01012345678', 'أهلًا & مرحبا'), waLink('', 'x y')]), [
        'https://wa.me/201012345678?text=%D8%A3%D9%87%D9%84%D9%8B%D8%A7%20%26%20%D9%85%D8%B1%D8%AD%D8%A8%D8%A7',
        'https://wa.me/?text=x%20y',
    ]);
    await context.close();
});

test('file names, money, settings and the toast shared by the modules', async () => {
    const { page, context } = await open({ 'sijilon.features.v1': { theme: 'dark', welcomed: true } });
    const got = await page.evaluate(() => ({
        names: [safeName(''), safeName(null), safeName('أحمد / علي  محمود'), safeName('a:b*c?"d<e>f|g\\h'), safeName('س'.repeat(60)).length],
        money: [formatMoney(125050), formatMoney(0), formatMoney(undefined)],
        settingsBefore: readSettings(),
        saved: saveSetting('calMode', 'month'),
        settingsAfter: JSON.parse(localStorage.getItem('sijilon.features.v1')),
    }));
    assert.deepEqual(got.names, ['ملف', 'ملف', 'أحمد-علي-محمود', 'a-b-c-d-e-f-g-h', 40]);
    assert.deepEqual(got.money, ['١٬٢٥٠٫٥٠ ج.م', '٠٫٠٠ ج.م', '٠٫٠٠ ج.م']);
    assert.deepEqual(got.settingsBefore, { theme: 'dark', welcomed: true });
    assert.equal(got.saved, true);
    assert.deepEqual(got.settingsAfter, { theme: 'dark', welcomed: true, calMode: 'month' });

    await page.evaluate(() => { localStorage.setItem('sijilon.features.v1', '[1,2]'); });
    assert.deepEqual(await page.evaluate(() => readSettings()), {});

    // Read at once: a toast lives 2.6 s, which a loaded machine can spend between two steps.
    const toasts = await page.evaluate(() => {
        toast('أول');
        toast('اتحفظ');
        return [...document.querySelectorAll('.fm-toast')].map((t) => [t.getAttribute('role'), t.textContent]);
    });
    assert.deepEqual(toasts, [['status', 'اتحفظ']]);
    await page.locator('.fm-toast').waitFor({ state: 'detached', timeout: 4000 });
    await context.close();
});

test('the page carries the build settings: site address and version equal to settings.cmake', async () => {
    const cmake = readFileSync(path.join(root, 'settings.cmake'), 'utf8');
    const setting = (name) => cmake.match(new RegExp(`set\\(${name} "?([^")]*)"?\\)`))[1];
    const appJs = readFileSync(path.join(root, 'www/app.js'), 'utf8');
    assert.ok(appJs.includes(`const SITE_URL = '${setting('SIJILON_SITE_URL')}';`));
    const { page, context } = await open();
    const got = await page.evaluate(() => [APP_VERSION_CODE, APP_VERSION_NAME, UPDATE_CHECK_URL, DOWNLOAD_URL, BROADCAST_URL]);
    const site = setting('SIJILON_SITE_URL');
    assert.deepEqual(got, [Number(setting('SIJILON_VERSION_CODE')), setting('SIJILON_VERSION_NAME'),
        site + '/app/version.json', site + '/download', site + '/api/broadcast']);
    const served = await page.evaluate(() => fetch('version.json').then((r) => r.json()));
    assert.equal(served.versionCode, got[0]);
    assert.equal(served.versionName, got[1]);
    await context.close();
});

test('a generated file is offered for download under its name; an outside address opens apart from the page', async () => {
    const { page, context } = await open();
    const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.evaluate(() => downloadFile('كشف-جلسات.txt', 'سطر أول', 'text/plain')),
    ]);
    assert.equal(download.suggestedFilename(), 'كشف-جلسات.txt');
    const chunks = [];
    for await (const c of await download.createReadStream()) chunks.push(c);
    assert.equal(Buffer.concat(chunks).toString('utf8'), 'سطر أول');

    const [popup, request] = await Promise.all([
        context.waitForEvent('page'),
        context.waitForEvent('request', (r) => r.url().startsWith('https://wa.me/')),
        page.evaluate(() => openOutside('https://wa.me/?text=x')),
    ]);
    assert.equal(request.url(), 'https://wa.me/?text=x');
    assert.equal(await popup.evaluate(() => window.opener), null);
    await context.close();
});

test('the documents database opens with its store of files keyed by id', async () => {
    const { page, context } = await open();
    const got = await page.evaluate(async () => {
        const db = await openDocsDb();
        const tx = db.transaction('files', 'readwrite');
        tx.objectStore('files').put({ id: 'd1', caseId: 'k1', name: 'عقد.pdf', blob: new Blob(['x'], { type: 'application/pdf' }) });
        await new Promise((r) => { tx.oncomplete = r; });
        const info = [db.name, db.version, [...db.objectStoreNames], db.transaction('files').objectStore('files').keyPath];
        db.close();
        const again = await openDocsDb();
        const rec = await new Promise((r) => { again.transaction('files').objectStore('files').get('d1').onsuccess = (e) => r(e.target.result); });
        again.close();
        return [...info, rec.name];
    });
    assert.deepEqual(got, ['sijilon.documents.v1', 1, ['files'], 'id', 'عقد.pdf']);
    await context.close();
});
