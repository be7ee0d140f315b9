// The case documents dialog: adding, listing per case, saving back and
// deleting files, its limits and failures, and the buttons that open it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { CLIENTS, CASES, client, kase, openOffice } from './records.mjs';

const app = useApp();

const office = {
    [CLIENTS]: [client('c1', 'سعاد حسن')],
    [CASES]: [kase('k1', '15', '2026', 'c1'), kase('k2', '7', '2025', 'c1', { status: 'منتهية' }), kase('k3', '3', '2024', 'c1')],
};

const SIZE_MSG = 'الحد الأقصى 5 ميجابايت.';
const TYPE_MSG = 'اختار PDF أو صورة JPG/PNG.';

const dialog = (page) => page.getByRole('dialog');
const rows = (page) => dialog(page).locator('.ex-doc');
const rowNames = (page) => rows(page).locator('b').allTextContents();
const errorLine = (page) => page.locator('#ex-error');

/** Opens the dialog the way a user does: the case's card, then its documents button. */
async function openDocsOfCase(page, number) {
    await page.locator('#nav [data-tab="cases"]').click();
    await page.getByRole('button', { name: new RegExp(`^رقم ${number} لسنة`) }).click();
    await page.getByRole('button', { name: 'مستندات', exact: true }).click();
    await dialog(page).getByRole('heading', { name: 'أرشيف مستندات القضية' }).waitFor();
}

// Files are listed in the order of adding, which their identifiers carry as
// the time: the fixed clock moves on a second before each pick.
async function pick(page, name, mimeType, size, fill = 0x25) {
    const now = await page.evaluate(() => Date.now());
    await page.clock.setFixedTime(new Date(now + 1000));
    if (size < 65536) {
        await page.locator('#ex-doc').setInputFiles({ name, mimeType, buffer: Buffer.alloc(size, fill) });
        return;
    }
    // Large files are made inside the page: handing megabytes over from the
    // test costs seconds on a loaded machine and tests nothing of ours.
    await page.locator('#ex-doc').evaluate((input, [name, type, size, fill]) => {
        const dt = new DataTransfer();
        dt.items.add(new File([new Uint8Array(size).fill(fill)], name, { type }));
        input.files = dt.files;
        input.dispatchEvent(new Event('change', { bubbles: true }));
    }, [name, mimeType, size, fill]);
}

const storedDocs = (page) => page.evaluate(async () => {
    const db = await openDocsDb();
    const all = await new Promise((r) => { db.transaction('files').objectStore('files').getAll().onsuccess = (e) => r(e.target.result); });
    db.close();
    return all.map((d) => ({ caseId: d.caseId, name: d.name, size: d.blob.size, type: d.blob.type }));
});

test('size and type limits: the size is tested first, exactly 5 MB passes, sizes shown in whole ك.ب rounded up', async () => {
    const { page, context, errors } = await openOffice(app, office);
    await openDocsOfCase(page, 15);
    await dialog(page).getByText('حد الملف 5 ميجابايت، PDF وصور JPG/PNG فقط.', { exact: false }).waitFor();
    const cases = [
        // [file name, type, bytes, refusal or shown size]
        ['حد أقصى.pdf', 'application/pdf', 5242880, '٥٬١٢٠ ك.ب'],
        ['أكبر ببايت.pdf', 'application/pdf', 5242881, SIZE_MSG],
        ['نص كبير.txt', 'text/plain', 6 * 1024 * 1024, SIZE_MSG],
        ['صورة.gif', 'image/gif', 1024 * 1024, TYPE_MSG],
        ['مذكرة.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', 1024 * 1024, TYPE_MSG],
        ['بايت.jpg', 'image/jpeg', 1, '١ ك.ب'],
        ['كيلو وبايت.png', 'image/png', 1025, '٢ ك.ب'],
    ];
    const accepted = [];
    for (const [name, type, bytes, outcome] of cases) {
        await pick(page, name, type, bytes);
        if (outcome.endsWith('ك.ب')) {
            accepted.push(name);
            await rows(page).filter({ hasText: name }).locator('small').filter({ hasText: outcome }).waitFor();
            assert.equal(await errorLine(page).textContent(), '', name);
        } else {
            await errorLine(page).filter({ hasText: outcome }).waitFor();
            assert.equal(await errorLine(page).textContent(), outcome, name);
        }
        assert.deepEqual(await rowNames(page), accepted, name);
    }
    assert.deepEqual((await storedDocs(page)).map((d) => [d.caseId, d.name, d.size, d.type]), [
        ['k1', 'حد أقصى.pdf', 5242880, 'application/pdf'], ['k1', 'بايت.jpg', 1, 'image/jpeg'], ['k1', 'كيلو وبايت.png', 1025, 'image/png'],
    ]);
    assert.deepEqual(errors, []);
    await context.close();
});

test('each case lists its own files; names stay text; a file saves back byte for byte; deletion asks first; a cancelled pick changes nothing', async () => {
    const { page, context, errors } = await openOffice(app, office);
    await openDocsOfCase(page, 15);
    const hostile = '<img src=x onerror="window.__xss=1">عقد.pdf';
    await pick(page, hostile, 'application/pdf', 10);
    await rows(page).first().waitFor();
    await pick(page, 'عقد إيجار.pdf', 'application/pdf', 3000, 0x41);
    await rows(page).nth(1).waitFor();
    assert.deepEqual(await rowNames(page), [hostile, 'عقد إيجار.pdf']);
    assert.equal(await dialog(page).locator('img').count(), 0);

    const select = dialog(page).getByLabel('القضية');
    assert.deepEqual(await select.locator('option').allTextContents(), ['رقم 15 لسنة 2026', 'رقم 7 لسنة 2025', 'رقم 3 لسنة 2024']);
    await select.selectOption('k2');
    await page.locator('#ex-case option[value="k2"][selected]').waitFor({ state: 'attached' });
    assert.deepEqual(await rowNames(page), []);
    await pick(page, 'حكم.png', 'image/png', 2048);
    await rows(page).first().waitFor();
    assert.deepEqual(await rowNames(page), ['حكم.png']);
    await select.selectOption('k1');
    await rows(page).nth(1).waitFor();
    assert.deepEqual(await rowNames(page), [hostile, 'عقد إيجار.pdf']);

    const [download] = await Promise.all([
        page.waitForEvent('download'),
        rows(page).filter({ hasText: 'عقد إيجار.pdf' }).getByRole('button', { name: 'تنزيل' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'عقد إيجار.pdf');
    const chunks = [];
    for await (const c of await download.createReadStream()) chunks.push(c);
    assert.ok(Buffer.concat(chunks).equals(Buffer.alloc(3000, 0x41)));

    const asked = [];
    page.once('dialog', (d) => { asked.push(d.message()); d.dismiss(); });
    await rows(page).filter({ hasText: 'عقد إيجار.pdf' }).getByRole('button', { name: 'حذف' }).click();
    assert.deepEqual(await rowNames(page), [hostile, 'عقد إيجار.pdf']);
    page.once('dialog', (d) => { asked.push(d.message()); d.accept(); });
    await rows(page).filter({ hasText: hostile }).getByRole('button', { name: 'حذف' }).click();
    await rows(page).filter({ hasText: hostile }).waitFor({ state: 'detached' });
    assert.deepEqual(await rowNames(page), ['عقد إيجار.pdf']);
    assert.deepEqual(asked, ['حذف هذا المستند من الجهاز؟', 'حذف هذا المستند من الجهاز؟']);

    await page.locator('#ex-doc').setInputFiles([]);
    assert.deepEqual(await rowNames(page), ['عقد إيجار.pdf']);
    assert.equal(await errorLine(page).textContent(), '');
    assert.deepEqual((await storedDocs(page)).map((d) => d.name).sort(), ['حكم.png', 'عقد إيجار.pdf']);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(errors, []);
    await context.close();
});

// The account screen's tools tab as the backup module draws it; the real
// screen replaces this stand-in wherever it is there.
const accountStandIn = () => {
    window.renderAccount = () => {
        document.getElementById('view').innerHTML = '<div class="sj-tabs"><button type="button" class="on" data-acct="tools">أدوات مكتبك</button></div><div class="pro-grid"></div>';
    };
};

test('the documents button sits before the edit button of open cards on the cases and archive screens, once', async () => {
    const { page, context } = await openOffice(app, office);
    await page.locator('#nav [data-tab="cases"]').click();
    await page.getByRole('button', { name: /^رقم 15 لسنة/ }).click();
    const actions = page.locator('.sj-card-body .sj-actions').first();
    await page.getByRole('button', { name: 'جارية', exact: true }).click();
    await page.getByRole('button', { name: 'الكل', exact: true }).click();
    const labels = await actions.locator('button').allTextContents();
    assert.equal(labels.filter((l) => l === 'مستندات').length, 1);
    assert.ok(labels.indexOf('مستندات') < labels.indexOf('تعديل القضية'));

    await page.evaluate(() => { currentTab = 'archive'; render(); });
    await page.getByRole('button', { name: /^رقم 7 لسنة/ }).click();
    await page.getByRole('button', { name: 'مستندات', exact: true }).click();
    await page.getByRole('dialog').getByLabel('القضية').locator('option[value="k2"][selected]').waitFor({ state: 'attached' });
    await context.close();
});

for (const [name, storage, title, body] of [
    ['with no case the tools tile says to add one first', {}, 'مستندات القضية', 'أضف قضية أولًا.'],
    ['the tools tile opens the dialog for the first case', office, 'أرشيف مستندات القضية', null],
]) {
    test(name, async () => {
        const { page, context } = await openOffice(app, storage, { init: accountStandIn });
        await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
        await page.getByRole('heading', { name: 'أدوات مكتبك' }).waitFor();
        assert.equal(await page.locator('#ex-tools').count(), 1);
        await page.locator('#ex-tools').getByText('صور وPDF على جهازك').click();
        await page.getByRole('dialog').getByRole('heading', { name: title }).waitFor();
        if (body) await page.getByRole('dialog').getByText(body).waitFor();
        else assert.equal(await page.locator('#ex-case').inputValue(), 'k1');
        await context.close();
    });
}

test('failures of the store are told in Arabic: in an alert before the dialog opens, on its error line after', async () => {
    const cases = [
        // [what breaks, script run before the page, where the message shows, message]
        ['no IndexedDB in the browser', () => { Object.defineProperty(window, 'indexedDB', { value: undefined }); }, 'alert', 'تعذر فتح مخزن الملفات.'],
        ['a refused write', () => { IDBObjectStore.prototype.put = () => { throw new DOMException('full', 'QuotaExceededError'); }; }, 'line', 'تعذر حفظ الملف. راجع مساحة الجهاز.'],
    ];
    for (const [what, init, where, message] of cases) {
        const { page, context } = await openOffice(app, office, { init });
        await page.locator('#nav [data-tab="cases"]').click();
        await page.getByRole('button', { name: /^رقم 15 لسنة/ }).click();
        const button = page.getByRole('button', { name: 'مستندات', exact: true });
        if (where === 'alert') {
            const alerts = [];
            page.once('dialog', (d) => { alerts.push(d.message()); d.accept(); });
            await button.click();
            await page.waitForFunction(() => !document.querySelector('#dlg[open]'));
            assert.deepEqual(alerts, [message], what);
            assert.equal(await page.getByRole('dialog').count(), 0, what);
        } else {
            await button.click();
            await pick(page, 'عقد.pdf', 'application/pdf', 100);
            await errorLine(page).filter({ hasText: message }).waitFor();
            assert.deepEqual(await rowNames(page), [], what);
        }
        await context.close();
    }
});
