// The case folder PDF: its button on case cards, the folder's blocks with
// hearings, PDF documents and pictures, and a case with nothing stored.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { CASES, CLIENTS, HEARINGS, client, hearing, kase, openOffice } from './records.mjs';
import { bodyTexts, expectDocument, recordDrawing } from './pdf-files.mjs';

const app = useApp();

const office = {
    [CLIENTS]: [client('c1', 'منى عبد الرحمن', { phone: '01001234567' })],
    [CASES]: [
        kase('k1', '310', '2026', 'c1', { court: 'محكمة أسرة مدينة نصر', circuit: 'الدائرة 5', opponent: 'خالد حسن', subject: 'نفقة زوجية', notes: 'الموكلة تحضر الجلسة الأولى' }),
        kase('k2', '14/ب', '2025', 'gone', { status: 'منتهية' }),
    ],
    [HEARINGS]: [
        hearing('h2', 'k1', '2027-01-10', '', { notes: 'تقديم مذكرة' }),
        hearing('h1', 'k1', '2026-11-02', '10:30', { decision: 'تأجيل للاطلاع' }),
    ],
};

/** Stores documents for a case as the documents dialog would: a PDF, a wide picture and a broken one. */
function storeDocs(page) {
    return page.evaluate(async () => {
        const c = document.createElement('canvas');
        c.width = 3000;
        c.height = 1000;
        const ctx = c.getContext('2d');
        ctx.fillStyle = '#e00000';
        ctx.fillRect(0, 0, 3000, 1000);
        const png = await new Promise((r) => c.toBlob(r, 'image/png'));
        const db = await openDocsDb();
        await new Promise((resolve, reject) => {
            const tx = db.transaction('files', 'readwrite');
            const files = tx.objectStore('files');
            files.put({ id: 'd1', caseId: 'k1', name: 'صورة-العقد.png', blob: png });
            files.put({ id: 'd2', caseId: 'k1', name: 'صحيفة الدعوى.pdf', blob: new Blob(['%PDF-1.4 x'], { type: 'application/pdf' }) });
            files.put({ id: 'd3', caseId: 'k1', name: 'إيصال <تالف>.jpg', blob: new Blob(['not a picture'], { type: 'image/jpeg' }) });
            files.put({ id: 'd4', caseId: 'k2', name: 'غير هذه القضية.pdf', blob: new Blob(['x'], { type: 'application/pdf' }) });
            tx.oncomplete = resolve;
            tx.onerror = () => reject(tx.error);
        });
        db.close();
    });
}

test('each case card gets one folder button before its edit button, however often it redraws', async () => {
    const { page, context } = await openOffice(app, office);
    await page.locator('#nav').getByRole('button', { name: 'القضايا', exact: true }).click();
    await page.getByRole('button', { name: /^رقم 310 لسنة 2026/ }).click();
    await page.evaluate(() => { render(); render(); });
    const row = page.locator('#view [data-fm-folder="k1"]');
    await row.waitFor();
    assert.equal(await page.locator('#view [data-fm-folder]').count(), 1);
    assert.equal(await row.evaluate((b) => b.nextElementSibling.getAttribute('data-edit-case')), 'k1');
    assert.deepEqual([await row.textContent(), await row.getAttribute('data-fm')], ['حافظة القضية PDF', 'folder']);
    await context.close();
});

test('the folder lists hearings, then PDF documents by name, then each picture under its name', async () => {
    const { page, context, errors } = await openOffice(app, office, { init: recordDrawing });
    await storeDocs(page);
    await page.evaluate(() => SijilonMore.folderPdf('k1'));
    const pages = await expectDocument(page, {
        name: 'حافظة-قضية-310-2026.pdf', title: 'حافظة قضية رقم 310 لسنة 2026',
        footer: 'حافظة قضية — مكتب سجيلون · الأربعاء، ١٦ ديسمبر ٢٠٢٦', render: 'case-folder',
    });
    assert.deepEqual(bodyTexts(pages), [
        'حافظة قضية رقم 310 لسنة 2026',
        'الموضوع', 'نفقة زوجية', 'المحكمة', 'محكمة أسرة مدينة نصر — الدائرة 5', 'الدرجة', 'ابتدائية', 'الحالة', 'جارية',
        'الموكل', 'منى عبد الرحمن', 'هاتف الموكل', '01001234567', 'الخصم', 'خالد حسن',
        'ملاحظات القضية', 'الموكلة تحضر الجلسة الأولى',
        'الجلسات (٢)',
        '• الاثنين، ٢ نوفمبر ٢٠٢٦ — 10:30 صباحًا — القرار: تأجيل للاطلاع',
        '• الأحد، ١٠ يناير ٢٠٢٧', 'ملاحظات: تقديم مذكرة',
        'المستندات (٣)',
        '• صحيفة الدعوى.pdf (ملف PDF محفوظ في التطبيق، غير مدمج هنا)',
        'صورة-العقد.png',
        '• إيصال <تالف>.jpg (تعذر عرض الصورة)',
    ]);
    const grey = pages[0].find((d) => d.s === 'ملاحظات: تقديم مذكرة');
    assert.deepEqual([grey.fill, grey.font.split(' ').slice(0, 2).join(' ')], ['#5c6670', '500 25px']);
    const img = pages.flat().find((d) => d.op === 'img');
    assert.deepEqual([img.w, img.h, img.nw], [1048, 349, 3000]);
    assert.deepEqual(errors, []);
    await context.close();
});

test('a case with nothing stored, its client gone: one page of dashes and empty lists; the store is created', async () => {
    const { page, context } = await openOffice(app, office, { init: recordDrawing });
    await page.locator('#nav').getByRole('button', { name: 'القضايا', exact: true }).click();
    await page.evaluate(() => { currentTab = 'archive'; render(); });
    await page.getByRole('button', { name: /^رقم 14\/ب لسنة 2025/ }).click();
    await page.getByRole('button', { name: 'حافظة القضية PDF' }).click();
    await page.getByText('جاري تجهيز الحافظة…').waitFor();
    const pages = await expectDocument(page, {
        name: 'حافظة-قضية-14-ب-2025.pdf', title: 'حافظة قضية رقم 14/ب لسنة 2025', footer: 'حافظة قضية — مكتب سجيلون · الأربعاء، ١٦ ديسمبر ٢٠٢٦',
    });
    assert.equal(pages.length, 1);
    const body = bodyTexts(pages);
    assert.deepEqual(body.slice(9, 14), ['الموكل', '—', 'هاتف الموكل', '—', 'الخصم']);
    assert.deepEqual(body.slice(-4), ['الجلسات (٠)', 'لا جلسات مسجلة.', 'المستندات (٠)', 'لا توجد مستندات مرفوعة لهذه القضية.']);
    assert.deepEqual(await page.evaluate(() => new Promise((resolve) => {
        const req = indexedDB.open('sijilon.documents.v1');
        req.onsuccess = () => { resolve([req.result.version, [...req.result.objectStoreNames]]); req.result.close(); };
    })), [1, ['files']]);
    await context.close();
});
