// Backup files: the payload written by "حفظ نسخة", the restore from a file
// with its confirmation, the snapshot kept before it, invalid files refused
// with nothing changed, and a full office that comes back whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdtempSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { useApp, readStorage } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';
import { genOffice } from '../../bench/gen-data.mjs';

const app = useApp();
const tmp = mkdtempSync(path.join(tmpdir(), 'sijilon-backup-'));
const KEYS = [CLIENTS, CASES, HEARINGS, 'sijilon.ledger.v1', 'sijilon.installments.v1', 'sijilon.tasks.v1'];
const DOCS = 'sijilon.documents.v1';

const small = {
    [CLIENTS]: [client('c1', 'سعاد <b>حسن</b>'), client('c2', 'شركة النيل')],
    [CASES]: [kase('k1', '15', '2026', 'c1')],
    [HEARINGS]: [hearing('h1', 'k1', '2026-12-20', '09:30'), hearing('h2', 'k1', '2026-12-27')],
    'sijilon.ledger.v1': [{ id: 'l1', client: 'c1', kind: 'charge', cents: 500000, date: '2026-12-01', note: '' }],
    'sijilon.installments.v1': [{ id: 'i1', client: 'c1', cents: 100000, date: '2027-01-01', note: '', paid: false }],
    'sijilon.tasks.v1': [{ id: 't1', done: false, title: 'مذكرة', caseId: 'k1', date: '2026-12-18', time: '', note: '' }],
};

/** Puts documents into the store the way the documents dialog does: {id, caseId, name, type, bytes}. */
function putDocs(page, docs) {
    return page.evaluate(async (docs) => {
        const db = await openDocsDb();
        await new Promise((resolve, reject) => {
            const tx = db.transaction('files', 'readwrite');
            for (const d of docs) {
                let bytes;
                if (typeof d.bytes === 'number') {
                    // Random content of that many bytes, filled 64 KiB at a time.
                    bytes = new Uint8Array(d.bytes);
                    for (let o = 0; o < bytes.length; o += 65536) crypto.getRandomValues(bytes.subarray(o, Math.min(o + 65536, bytes.length)));
                } else bytes = new Uint8Array(d.bytes);
                tx.objectStore('files').put({ id: d.id, caseId: d.caseId, name: d.name, blob: new Blob([bytes], { type: d.type }) });
            }
            tx.oncomplete = resolve;
            tx.onerror = () => reject(tx.error);
        });
        db.close();
    }, docs);
}

/** Every stored document with its type, size and SHA-256, in key order. */
function readDocs(page) {
    return page.evaluate(async () => {
        const db = await openDocsDb();
        const all = await new Promise((resolve, reject) => {
            const r = db.transaction('files').objectStore('files').getAll();
            r.onsuccess = () => resolve(r.result);
            r.onerror = () => reject(r.error);
        });
        db.close();
        const hex = (buf) => Array.from(new Uint8Array(buf), (b) => b.toString(16).padStart(2, '0')).join('');
        return Promise.all(all.map(async (d) => ({
            id: d.id, caseId: d.caseId, name: d.name, type: d.blob.type, size: d.blob.size,
            sha: hex(await crypto.subtle.digest('SHA-256', await d.blob.arrayBuffer())),
        })));
    });
}

async function backupTab(page) {
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.getByRole('tab', { name: 'الاحتياطي' }).click();
}

/** Saves a backup file through the backup tab; returns its name, text and parsed payload. */
async function saveBackup(page) {
    await backupTab(page);
    // A full office's file is tens of megabytes, built in the page.
    const [download] = await Promise.all([
        page.waitForEvent('download', { timeout: 120000 }),
        page.getByRole('button', { name: /حفظ نسخة/ }).click(),
    ]);
    const file = path.join(tmp, download.suggestedFilename());
    await download.saveAs(file);
    await page.getByText('اتعمل ملف نسخة احتياطية على جهازك.').waitFor({ timeout: 60000 });
    const text = readFileSync(file, 'utf8');
    return { name: download.suggestedFilename(), file, text, payload: JSON.parse(text) };
}

/** Chooses a file through the "استرجاع" tile, as the user does. */
async function chooseFile(page, file) {
    const [chooser] = await Promise.all([
        page.waitForEvent('filechooser'),
        page.getByRole('button', { name: /^استرجاع/ }).first().click(),
    ]);
    await chooser.setFiles(file);
}

function writeTemp(name, content) {
    const file = path.join(tmp, name);
    writeFileSync(file, typeof content === 'string' ? content : JSON.stringify(content));
    return file;
}

const lists = (page) => Promise.all(KEYS.map((k) => readStorage(page, k)));

test('a backup file: members in order, counts, one-space layout, documents in base64, named by the local minute', async () => {
    const { page, context, errors } = await openOffice(app, small);
    await putDocs(page, [
        { id: 'd1', caseId: 'k1', name: 'عقد <إيجار>.pdf', type: 'application/pdf', bytes: [37, 80, 68, 70, 0, 255] },
        { id: 'd2', caseId: 'k1', name: 'بلا نوع', type: '', bytes: [1, 2, 3] },
    ]);
    const { name, text, payload } = await saveBackup(page);
    assert.equal(name, 'sijilon-backup-2026-12-16-1000.json');
    assert.deepEqual(Object.keys(payload), ['app', 'format', 'createdAt', 'appVersion', 'counts', 'data']);
    assert.equal(payload.app, 'sijilon');
    assert.equal(payload.format, 1);
    assert.equal(payload.createdAt, '2026-12-16T08:00:00.000Z');
    assert.equal(payload.appVersion, 25);
    assert.deepEqual(payload.counts, { clients: 2, cases: 1, hearings: 2, documents: 2 });
    assert.deepEqual(Object.keys(payload.data), [...KEYS, DOCS]);
    for (const k of KEYS) assert.deepEqual(payload.data[k], small[k]);
    assert.deepEqual(payload.data[DOCS], [
        { id: 'd1', caseId: 'k1', name: 'عقد <إيجار>.pdf', type: 'application/pdf', b64: 'JVBERgD/' },
        { id: 'd2', caseId: 'k1', name: 'بلا نوع', type: '', b64: 'AQID' },
    ]);
    assert.equal(text, JSON.stringify(payload, null, 1));
    assert.deepEqual(errors, []);
    await context.close();
});

test('a device that never stored a document: the store is made, the list is empty and the counts line ends at the hearings', async () => {
    const { page, context } = await openOffice(app, small);
    const { payload, file } = await saveBackup(page);
    assert.deepEqual(payload.data[DOCS], []);
    assert.equal(payload.counts.documents, 0);
    assert.deepEqual(await page.evaluate(() => new Promise((resolve) => {
        const r = indexedDB.open('sijilon.documents.v1');
        r.onsuccess = () => { resolve([r.result.version, [...r.result.objectStoreNames]]); r.result.close(); };
    })), [1, ['files']]);
    await chooseFile(page, file);
    await page.getByRole('dialog', { name: 'استرجاع من ملف' }).getByText('الملف فيه: 2 موكل — 1 قضية — 2 جلسة', { exact: true }).waitFor();
    await context.close();
});

test('a file the browser cannot make (past its longest text) is said on the status line, and nothing is offered', async () => {
    const { page, context, errors } = await openOffice(app, small);
    await page.evaluate(() => {
        // What the engine throws when the payload's text would pass its limit.
        const stringify = JSON.stringify;
        JSON.stringify = function (value, ...rest) {
            if (value && value.app === 'sijilon') throw new RangeError('Invalid string length');
            return stringify.call(this, value, ...rest);
        };
    });
    let offered = 0;
    page.on('download', () => { offered++; });
    await backupTab(page);
    await page.getByRole('button', { name: /حفظ نسخة/ }).click();
    await page.locator('#bk-status.sj-err').getByText('ما قدرتش أعمل ملف النسخة. جرب تاني.', { exact: true }).waitFor();
    assert.equal(offered, 0);
    assert.deepEqual(errors, []);
    await context.close();
});

const invalid = [
    ['text that is not JSON', 'not json at all'],
    ['a file cut short', JSON.stringify({ app: 'sijilon', format: 1, data: { [CLIENTS]: [client('x', 'س')] } }).slice(0, 60)],
    ['the JSON of a list', JSON.stringify([client('x', 'س')])],
    ['another application', JSON.stringify({ app: 'other', data: {} })],
    ['no data', JSON.stringify({ app: 'sijilon', format: 1 })],
    ['a list that is not a list', JSON.stringify({ app: 'sijilon', data: { [CLIENTS]: { id: 'x' } } })],
    ['documents that are not a list', JSON.stringify({ app: 'sijilon', data: { [CLIENTS]: [], [DOCS]: 'AAAA' } })],
];

test('invalid files are refused with the invalid-file text and nothing changes', async () => {
    const { page, context } = await openOffice(app, small);
    await putDocs(page, [{ id: 'd1', caseId: 'k1', name: 'a.pdf', type: 'application/pdf', bytes: [1] }]);
    await backupTab(page);
    const before = await lists(page);
    for (const [what, content] of invalid) {
        await chooseFile(page, writeTemp('invalid.json', content));
        await page.locator('#bk-status.sj-err').getByText('الملف ده مش نسخة صالحة من التطبيق.').waitFor();
        assert.equal(await page.getByRole('dialog').count(), 0, what);
        assert.deepEqual(await lists(page), before, what);
        assert.equal(await readStorage(page, 'sijilon.preRestore.v1'), null, what);
        assert.equal((await readDocs(page)).length, 1, what);
        await page.getByRole('tab', { name: 'الاحتياطي' }).click(); // switching tab clears the line
    }
    await context.close();
});

test('restoring a file: the counts as written, cancel changes nothing, restore writes the lists, documents and snapshot', async () => {
    const { page, context } = await openOffice(app, small);
    await putDocs(page, [{ id: 'old', caseId: 'k1', name: 'قديم.pdf', type: 'application/pdf', bytes: [9, 9] }]);
    const payload = {
        app: 'sijilon', format: 2, createdAt: '2026-11-01T10:00:00.000Z', appVersion: 25,
        counts: { clients: 7, cases: 0, documents: 2 }, // disagrees with the lists: shown as written
        data: {
            [CLIENTS]: [client('n1', 'منى علي')],
            [CASES]: [kase('nk', '3', '2025', 'n1')],
            [DOCS]: [
                { id: 'n-d1', caseId: 'nk', name: 'صورة.png', type: 'image/png', b64: 'iVBORw0KGgo=' },
                { id: 'n-d2', caseId: 'nk', name: 'ملف', type: '', b64: 'AAEC' },
            ],
        },
    };
    const file = writeTemp('restore.json', payload);
    await backupTab(page);
    const before = await lists(page);

    await chooseFile(page, file);
    const dialog = page.getByRole('dialog', { name: 'استرجاع من ملف' });
    await dialog.getByText('الملف فيه: 7 موكل — 0 قضية — 0 جلسة — 2 مستند', { exact: true }).waitFor();
    await dialog.getByText('هيستبدل بيانات المكتب الحالية على هذا الجهاز.').waitFor();
    await dialog.getByRole('button', { name: 'إلغاء' }).click();
    await dialog.waitFor({ state: 'hidden' });
    assert.deepEqual(await lists(page), before);

    await chooseFile(page, file);
    await dialog.getByRole('button', { name: 'استرجع' }).click();
    await page.getByText('تم استرجاع النسخة. البيانات رجعت على الجهاز.').waitFor();
    // Success is told only once the documents are written.
    const docs = await readDocs(page);
    assert.deepEqual(docs.map((d) => [d.id, d.name, d.type, d.size]), [['n-d1', 'صورة.png', 'image/png', 8], ['n-d2', 'ملف', 'application/octet-stream', 3]]);
    assert.deepEqual(await lists(page), [payload.data[CLIENTS], payload.data[CASES], [], [], [], []]);
    const snap = await readStorage(page, 'sijilon.preRestore.v1');
    assert.equal(snap.at, '2026-12-16T08:00:00.000Z');
    assert.deepEqual(KEYS.map((k) => snap.data[k]), before);
    assert.equal((await readStorage(page, 'sijilon.backup.v1')).lastRestoreAt, '2026-12-16T08:00:00.000Z');
    // The screen was redrawn with the restored figures.
    assert.deepEqual(await page.locator('.sj-acct-figs b').allTextContents(), ['١', '١', '٠']);

    // A second restore replaces the snapshot with the lists as the first left them.
    const second = writeTemp('second.json', { app: 'sijilon', data: { [CLIENTS]: [client('z', 'زياد')] } });
    await chooseFile(page, second);
    await dialog.getByRole('button', { name: 'استرجع' }).click();
    await page.getByText('تم استرجاع النسخة. البيانات رجعت على الجهاز.').waitFor();
    const snap2 = await readStorage(page, 'sijilon.preRestore.v1');
    assert.deepEqual(snap2.data[CLIENTS], payload.data[CLIENTS]);
    assert.deepEqual(snap2.data[CASES], payload.data[CASES]);
    // That payload carried no documents: the stored ones stay.
    assert.equal((await readDocs(page)).length, 2);
    await context.close();
});

const docCases = [
    ['a quick backup file (four lists, no documents) empties instalments and tasks and keeps the documents',
        { [CLIENTS]: small[CLIENTS], [CASES]: small[CASES], [HEARINGS]: [], 'sijilon.ledger.v1': [] }, 1, 'تم استرجاع النسخة. البيانات رجعت على الجهاز.'],
    ['an empty document list deletes every stored document',
        { [CLIENTS]: [], [DOCS]: [] }, 0, 'تم استرجاع النسخة. البيانات رجعت على الجهاز.'],
    // Damaged entries between good ones: each good one keeps exactly its own bytes.
    ['damaged documents are skipped and the restore says so',
        { [CLIENTS]: [], [DOCS]: [
            { id: 'a', caseId: 'k', name: 'a', type: 'application/pdf', b64: 'AAEC' },
            { id: 'b', caseId: 'k', name: 'b', type: '', b64: '%%%' },
            { id: 'c', caseId: 'k', name: 'c', type: '', b64: 'CQkJ=CQkJ' },
            { id: 'd', caseId: 'k', name: 'd', type: 'image/png', b64: ' BAUG Bw== ' },
            { id: 'e', caseId: 'k', name: 'e', type: '' },
        ] },
        [['a', 'application/pdf', [0, 1, 2]], ['d', 'image/png', [4, 5, 6, 7]]],
        'الاسترجاع ما كملش: رجعت الموكلين والقضايا والجلسات والحسابات والأقساط والمهام، لكن 3 مستند تالف في النسخة ما رجعش، والباقي رجع (2 مستند).'],
];

for (const [name, data, docsAfter, text] of docCases) {
    test(`restore: ${name}`, async () => {
        const { page, context } = await openOffice(app, small);
        await putDocs(page, [{ id: 'keep', caseId: 'k1', name: 'a.pdf', type: 'application/pdf', bytes: [1, 2] }]);
        await backupTab(page);
        await chooseFile(page, writeTemp('quick.json', { app: 'sijilon', format: 1, createdAt: '2026-12-01T00:00:00.000Z', counts: {}, data }));
        await page.getByRole('dialog').getByRole('button', { name: 'استرجع' }).click();
        await page.locator('#bk-status').getByText(text, { exact: true }).waitFor();
        assert.deepEqual(await readStorage(page, 'sijilon.installments.v1'), data['sijilon.installments.v1'] || []);
        assert.deepEqual(await readStorage(page, 'sijilon.tasks.v1'), []);
        const stored = await readDocs(page);
        if (typeof docsAfter === 'number') assert.equal(stored.length, docsAfter);
        else {
            assert.deepEqual(stored.map((d) => [d.id, d.type, d.size, d.sha]), docsAfter.map(([id, type, bytes]) =>
                [id, type || 'application/octet-stream', bytes.length, createHash('sha256').update(Buffer.from(bytes)).digest('hex')]));
        }
        await context.close();
    });
}

test('documents that cannot be written: the lists are restored, the old documents stay, and the status says what was not restored', async () => {
    const { page, context } = await openOffice(app, small);
    await putDocs(page, [{ id: 'keep', caseId: 'k1', name: 'a.pdf', type: 'application/pdf', bytes: [1, 2] }]);
    await backupTab(page);
    // A disk that refuses the write: the store's put fails inside the transaction.
    await page.evaluate(() => { IDBObjectStore.prototype.put = function () { throw new DOMException('full', 'QuotaExceededError'); }; });
    await chooseFile(page, writeTemp('docs.json', { app: 'sijilon', data: { [CLIENTS]: [client('n', 'نادر')], [DOCS]: [{ id: 'n', caseId: 'k', name: 'n.pdf', type: 'application/pdf', b64: 'AAEC' }] } }));
    await page.getByRole('dialog').getByRole('button', { name: 'استرجع' }).click();
    await page.locator('#bk-status.sj-err').getByText('الاسترجاع ما كملش: رجعت الموكلين والقضايا والجلسات والحسابات والأقساط والمهام، لكن المستندات ما رجعتش (1 مستند)، والمستندات اللي كانت على الجهاز زي ما هي.', { exact: true }).waitFor();
    assert.deepEqual(await readStorage(page, CLIENTS), [client('n', 'نادر')]);
    assert.deepEqual((await readDocs(page)).map((d) => d.id), ['keep']);
    await context.close();
});

test('a full office (lists near the caps, 20 documents of 1 to 5 MB) saved to a file comes back whole into an emptied profile', { timeout: 240000 }, async () => {
    const office = genOffice({ ledger: 3000, installments: 2000, tasks: 2000, documents: 0 });
    const storage = {
        [CLIENTS]: office.clients, [CASES]: office.cases, [HEARINGS]: office.hearings,
        'sijilon.ledger.v1': office.ledger, 'sijilon.installments.v1': office.installments, 'sijilon.tasks.v1': office.tasks,
        // Every task reminder given already: the due banner would cover the account screen's tabs.
        'sijilon.tasks.notified.v1': Object.fromEntries(office.tasks.flatMap((t) => [['o' + t.id + ':' + t.date, '2026-12-16'], ['t' + t.id + ':' + t.date, 1], ['d' + t.id + ':' + t.date, 1]])),
    };
    const sizes = Array.from({ length: 20 }, (_, i) => 1024 * 1024 + Math.floor(i * (4 * 1024 * 1024) / 19));
    const docs = sizes.map((bytes, i) => ({
        id: 'doc' + String(i).padStart(2, '0'), caseId: office.cases[i].id, name: `مستند ${i + 1}.${i % 2 ? 'pdf' : 'jpg'}`,
        type: i % 2 ? 'application/pdf' : 'image/jpeg', bytes,
    }));

    const first = await openOffice(app, storage);
    await putDocs(first.page, docs);
    const original = await readDocs(first.page);
    assert.equal(original.length, 20);
    const { file, payload } = await saveBackup(first.page);
    assert.deepEqual(payload.counts, { clients: office.clients.length, cases: office.cases.length, hearings: office.hearings.length, documents: 20 });
    // The file's bytes decode to the very bytes stored.
    assert.deepEqual(payload.data[DOCS].map((d) => createHash('sha256').update(Buffer.from(d.b64, 'base64')).digest('hex')), original.map((d) => d.sha));
    await first.context.close();

    // A new profile: no local storage, no documents.
    const second = await openOffice(app, {});
    const page = second.page;
    assert.deepEqual(await lists(page), [null, null, null, null, null, null]);
    await backupTab(page);
    await chooseFile(page, file);
    await page.getByRole('dialog').getByText(`الملف فيه: ${office.clients.length} موكل — ${office.cases.length} قضية — ${office.hearings.length} جلسة — 20 مستند`).waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'استرجع' }).click();
    await page.getByText('تم استرجاع النسخة. البيانات رجعت على الجهاز.').waitFor({ timeout: 120000 });
    assert.deepEqual(await lists(page), [office.clients, office.cases, office.hearings, office.ledger, office.installments, office.tasks]);
    assert.deepEqual(await readDocs(page), original);
    assert.deepEqual(second.errors, []);
    await second.context.close();
});
