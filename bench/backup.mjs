// Building and restoring a full office's backup (six lists near their caps,
// 20 documents of 1 to 5 MB), each against a floor measured in the same run:
// for the build, base64 of the document bytes plus JSON.stringify of the same
// payload; for the restore, JSON.parse of the written text plus decoding the
// documents' base64.
//
//   bench/backup            (builds the launcher when needed)
//   node bench/backup.mjs [--runs 5]
import { startLauncher, launchChromium, seedStorage, chromiumFlags } from '../tests/web/harness.mjs';
import { genOffice, storageItems } from './gen-data.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 5;
const office = genOffice({ ledger: 3000, installments: 2000, tasks: 2000 });
const sizes = Array.from({ length: 20 }, (_, i) => 1024 * 1024 + Math.floor(i * (4 * 1024 * 1024) / 19));

const launcher = await startLauncher();
const browser = await launchChromium({ args: [...chromiumFlags, '--js-flags=--expose-gc'] });
try {
    const context = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', serviceWorkers: 'block' });
    await context.route((u) => !u.href.startsWith(launcher.url), (r) => r.abort());
    await seedStorage(context, { ...storageItems(office), 'sijilon.features.v1': { welcomed: true }, 'sijilon.avatarHint.v1': '1' });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(launcher.url);
    await page.waitForFunction(() => window.SijilonBackup);
    // The office's overdue tasks are announced shortly after start, in a
    // banner over the top of the screen; it is closed first, as a user would.
    const due = page.locator('#task-due');
    if (await due.waitFor({ timeout: 5000 }).then(() => true, () => false)) await due.getByRole('button', { name: 'إغلاق' }).click();
    // A restore is started from the account screen's backup tab, which is
    // what it redraws when it ends.
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.getByRole('tab', { name: 'الاحتياطي' }).click();

    const r = await page.evaluate(async ({ sizes, runs, caseIds }) => {
        const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
        const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
        const docs = sizes.map((n) => {
            const bytes = new Uint8Array(n);
            for (let o = 0; o < n; o += 65536) crypto.getRandomValues(bytes.subarray(o, Math.min(o + 65536, n)));
            return bytes;
        });
        const db = await openDocsDb();
        await new Promise((resolve) => {
            const tx = db.transaction('files', 'readwrite');
            docs.forEach((bytes, i) => tx.objectStore('files').put({ id: 'd' + String(i).padStart(2, '0'), caseId: caseIds[i], name: 'مستند ' + i + '.pdf', blob: new Blob([bytes], { type: 'application/pdf' }) }));
            tx.oncomplete = resolve;
        });
        db.close();
        const out = { build: [], buildFloor: [], restore: [], restoreFloor: [], bytes: 0, chars: 0 };
        let text = '';
        for (let i = 0; i < runs; i++) {
            await nextTask();
            gc();
            let t = performance.now();
            const p = await SijilonBackup.buildPayload();
            text = SijilonBackup.payloadText(p);
            out.build.push(performance.now() - t);

            // Floor: the same payload from bytes already in memory.
            await nextTask();
            gc();
            t = performance.now();
            const entries = p.data['sijilon.documents.v1'];
            const floorDocs = docs.map((bytes, k) => ({ ...entries[k], b64: bytes.toBase64() }));
            const floorText = JSON.stringify({ ...p, data: { ...p.data, 'sijilon.documents.v1': floorDocs } }, null, 1);
            out.buildFloor.push(performance.now() - t);
            if (floorText.length !== text.length) throw new Error('floor payload differs');

            // Restore: read and check the text, then write lists and documents.
            await nextTask();
            gc();
            t = performance.now();
            const back = JSON.parse(text);
            if (!SijilonBackup.isValid(back)) throw new Error('invalid');
            await SijilonBackup.applyPayload(back);
            out.restore.push(performance.now() - t);

            await nextTask();
            gc();
            t = performance.now();
            const parsed = JSON.parse(text);
            const decoded = parsed.data['sijilon.documents.v1'].map((d) => Uint8Array.fromBase64(d.b64));
            out.restoreFloor.push(performance.now() - t);
            if (decoded.length !== 20) throw new Error('floor lost documents');
        }
        out.bytes = docs.reduce((s, d) => s + d.length, 0);
        out.chars = text.length;
        return { build: median(out.build), buildFloor: median(out.buildFloor), restore: median(out.restore), restoreFloor: median(out.restoreFloor), bytes: out.bytes, chars: out.chars };
    }, { sizes, runs, caseIds: office.cases.slice(0, 20).map((c) => c.id) });

    console.log(`office: ${office.clients.length} clients, ${office.cases.length} cases, ${office.hearings.length} hearings, ${office.ledger.length} ledger,`
        + ` ${office.installments.length} instalments, ${office.tasks.length} tasks; 20 documents, ${(r.bytes / 1048576).toFixed(1)} MB;`
        + ` backup text ${(r.chars / 1048576).toFixed(1)} M characters; median of ${runs} runs`);
    console.log('step        ms      floor ms   ratio   (goal <= 1.5x)');
    console.log(`build   ${r.build.toFixed(0).padStart(7)} ${r.buildFloor.toFixed(0).padStart(10)} ${(r.build / r.buildFloor).toFixed(2).padStart(7)}x`);
    console.log(`restore ${r.restore.toFixed(0).padStart(7)} ${r.restoreFloor.toFixed(0).padStart(10)} ${(r.restore / r.restoreFloor).toFixed(2).padStart(7)}x`);
    if (errors.length) console.log('page errors:', errors);
    await context.close();
} finally {
    await browser.close();
    await launcher.stop();
}
