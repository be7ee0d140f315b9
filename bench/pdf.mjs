// Cost of a 20-page client dossier, from the call to the open ready dialog
// (layout, drawing, JPEG encoding and writing the file), against a floor
// measured in the same run: encoding the same 20 page canvases as JPEG at
// the same quality, one after another, and
// nothing else. The office around
// the client is a full one (every collection near its cap).
//
//   bench/pdf               (builds the launcher when needed)
//   node bench/pdf.mjs [--runs 5]
import { startLauncher, launchChromium, seedStorage, chromiumFlags } from '../tests/web/harness.mjs';
import { genOffice, storageItems } from './gen-data.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 5;
const PAGES = 20;
const office = genOffice({ clients: 2000, cases: 1500, hearings: 3000, ledger: 3000, installments: 2000 });
const client = office.clients[0].id;

const launcher = await startLauncher();
const browser = await launchChromium({ args: [...chromiumFlags, '--js-flags=--expose-gc'] });
try {
    const context = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', serviceWorkers: 'block' });
    await context.route((u) => !u.href.startsWith(launcher.url), (r) => r.abort());
    await seedStorage(context, { ...storageItems(office), 'sijilon.features.v1': { welcomed: true } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(launcher.url);
    await page.waitForFunction(() => window.SijilonPro);

    // In the page: one dossier, timed from the call to the open ready dialog; its page count.
    await page.evaluate(() => {
        window.__dossier = (id) => new Promise((resolve) => {
            const title = document.getElementById('dlg-title');
            const t = performance.now();
            const watch = new MutationObserver(() => {
                if (title.textContent !== 'تم إنشاء الملف') return;
                watch.disconnect();
                const ms = performance.now() - t;
                const pages = Number(document.querySelector('#dlg-body .sj-hint').textContent.split(' ')[0]
                    .replace(/[٠-٩]/g, (d) => d.charCodeAt(0) - 0x660));
                resolve({ ms, pages });
            });
            watch.observe(title, { childList: true, characterData: true, subtree: true });
            SijilonPro.exportClient(id);
        });
    });

    // Give the client enough cases for a dossier of exactly 20 pages.
    let take = 40;
    let pages = 0;
    for (let tries = 0; tries < 8 && pages !== PAGES; tries++) {
        pages = await page.evaluate(async ({ client, take }) => {
            const list = JSON.parse(localStorage.getItem('sijilon.cases.v1'));
            list.forEach((k, i) => { if (i < take) k.clientId = client; else if (k.clientId === client) k.clientId = ''; });
            localStorage.setItem('sijilon.cases.v1', JSON.stringify(list));
            return (await window.__dossier(client)).pages;
        }, { client, take });
        if (pages !== PAGES) take = Math.max(1, Math.round(take * PAGES / pages) + (pages < PAGES ? 1 : -1) * (tries > 2 ? 1 : 0));
    }
    if (pages !== PAGES) throw new Error(`no case count gives ${PAGES} pages (last: ${take} cases, ${pages} pages)`);

    const r = await page.evaluate(async ({ client, runs }) => {
        const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
        const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
        // The page canvases exactly as the engine encodes them, copied once.
        const canvases = [];
        const toBlob = HTMLCanvasElement.prototype.toBlob;
        HTMLCanvasElement.prototype.toBlob = function (cb, type, quality) {
            if (this.width === 1240 && quality === 0.9) {
                const copy = document.createElement('canvas');
                copy.width = this.width;
                copy.height = this.height;
                copy.getContext('2d').drawImage(this, 0, 0);
                canvases.push(copy);
            }
            return toBlob.call(this, cb, type, quality);
        };
        await window.__dossier(client);
        HTMLCanvasElement.prototype.toBlob = toBlob;
        const encode = (c) => new Promise((resolve) => c.toBlob(resolve, 'image/jpeg', 0.9));
        const made = [];
        const floor = [];
        let bytes = 0;
        for (let i = 0; i < runs; i++) {
            await nextTask();
            gc();
            made.push((await window.__dossier(client)).ms);
            await nextTask();
            gc();
            const t = performance.now();
            for (const c of canvases) bytes = (await encode(c)).size;
            floor.push(performance.now() - t);
        }
        return { made: median(made), floor: median(floor), pages: canvases.length, lastKb: Math.round(bytes / 1024) };
    }, { client, runs });

    console.log(`client dossier of ${r.pages} pages (${take} cases) in a full office; median of ${runs} runs`);
    console.log('step                      ms      floor ms   ratio   goal');
    console.log(`dossier to ready dialog ${r.made.toFixed(0).padStart(6)} ${r.floor.toFixed(0).padStart(12)} ${(r.made / r.floor).toFixed(2).padStart(7)}x   <= 1.30x`);
    if (errors.length) console.log('page errors:', errors);
    await context.close();
} finally {
    await browser.close();
    await launcher.stop();
}
