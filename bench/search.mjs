// The smart search with every collection near its cap (clients, cases,
// hearings and the ledger just under 400,000 characters each, and stored
// documents): one key typed into the box, from the moment the search starts
// (the pause for typing, 120 ms, has run out) to the next painted frame with
// its results, against a floor measured in the same run: the same scan over
// records already parsed. The key-to-results time, pause included, is
// printed beside it.
//
//   bench/search            (builds the launcher when needed)
//   node bench/search.mjs [--runs 15]
import os from 'node:os';
import { startLauncher, launchChromium, seedStorage, chromiumFlags } from '../tests/web/harness.mjs';
import { genOffice, storageItems, FULL_OFFICE } from './gen-data.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 15;
const GOAL = 100;
// The real clock (a faked one would coarsen performance.now), with the
// hearings clustered around the real day in Cairo.
const today = new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Cairo' }).format(new Date());
const office = genOffice({ ...FULL_OFFICE, ledger: 3000, documents: 200, today });
const items = storageItems(office);

// Installed before the page's scripts: the time each 120 ms timer starts its
// work, which is when a typed key's search begins.
function probe() {
    const plain = window.setTimeout;
    window.__searchStarts = [];
    window.setTimeout = function (fn, ms, ...rest) {
        if (ms === 120 && typeof fn === 'function') {
            return plain.call(window, (...a) => { window.__searchStarts.push(performance.now()); return fn(...a); }, ms, ...rest);
        }
        return plain.call(window, fn, ms, ...rest);
    };
}

// [what is typed before, the key typed, what it shows]
const QUERIES = [
    ['', 'م', 'one letter: most of the office'],
    ['احم', 'د', 'a first name'],
    ['12', '3', 'a case number'],
    ['150', '0', 'an amount'],
    ['zz', 'z', 'nothing found'],
];

const launcher = await startLauncher();
const browser = await launchChromium({ args: [...chromiumFlags, '--js-flags=--expose-gc'] });
try {
    const context = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', serviceWorkers: 'block', viewport: { width: 1180, height: 820 } });
    await context.route((u) => !u.href.startsWith(launcher.url), (r) => r.abort());
    await seedStorage(context, { ...items, 'sijilon.features.v1': { welcomed: true }, 'sijilon.avatarHint.v1': '1' });
    await context.addInitScript(probe);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(launcher.url);
    await page.waitForFunction(() => document.querySelector('#view .sj-hero'));
    // The documents, as the documents dialog stores them.
    await page.evaluate(async (docs) => {
        const db = await openDocsDb();
        await new Promise((resolve, reject) => {
            const tx = db.transaction('files', 'readwrite');
            for (const d of docs) tx.objectStore('files').put({ id: d.id, caseId: d.caseId, name: d.name, blob: new Blob([new Uint8Array(64)], { type: d.type }) });
            tx.oncomplete = resolve;
            tx.onerror = () => reject(tx.error);
        });
        db.close();
    }, office.documents);
    await page.locator('#nav [data-tab="search"]').click();
    await page.locator('#q').waitFor();

    const sizes = await page.evaluate(() => ['sijilon.clients.v1', 'sijilon.cases.v1', 'sijilon.hearings.v1', 'sijilon.ledger.v1']
        .map((k) => localStorage.getItem(k).length));
    console.log(`office: ${office.clients.length} clients, ${office.cases.length} cases, ${office.hearings.length} hearings, `
        + `${office.ledger.length} ledger entries (${sizes.join(' / ')} characters), ${office.documents.length} documents`);
    console.log(`median of ${runs} runs; ${os.cpus().length} cpus, load ${os.loadavg()[0].toFixed(1)}; goal ${GOAL} ms from the search's start`);
    console.log('key typed                        search ms   floor ms   ratio   key→results ms   rows/matches');

    for (const [before, key, label] of QUERIES) {
        const r = await page.evaluate(async ({ before, key, runs }) => {
            const box = document.getElementById('q');
            const area = document.getElementById('results');
            const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
            const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
            // The end of the next frame's work: a frame callback, then a message.
            const afterFrame = () => new Promise((resolve) => requestAnimationFrame(() => {
                const ch = new MessageChannel();
                ch.port1.onmessage = () => resolve(performance.now());
                ch.port2.postMessage(null);
            }));
            const changed = () => new Promise((resolve) => {
                const obs = new MutationObserver(() => { obs.disconnect(); resolve(); });
                obs.observe(area, { childList: true });
            });
            const type = (value) => {
                box.value = value;
                box.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: value.slice(-1) }));
            };
            const searchTimes = [];
            const keyTimes = [];
            const floorTimes = [];
            for (let i = 0; i < runs; i++) {
                // The text before the key, searched and settled.
                if (before) {
                    const done = changed();
                    type(before);
                    await done;
                } else {
                    type('');
                    await new Promise((r) => setTimeout(r, 150));
                    area.innerHTML = '';
                }
                await afterFrame();
                await nextTask();
                gc();
                const starts = window.__searchStarts.length;
                const done = changed();
                const t0 = performance.now();
                type(before + key);
                await done;
                const end = await afterFrame();
                searchTimes.push(end - window.__searchStarts[starts]);
                keyTimes.push(end - t0);
            }
            // The floor: the same scan over records parsed beforehand, afresh
            // for each run as the search parses them.
            const docs = await new Promise((resolve) => {
                openDocsDb().then((db) => {
                    const req = db.transaction('files').objectStore('files').getAll();
                    req.onsuccess = () => { db.close(); resolve(req.result.map((d) => ({ caseId: d.caseId, name: d.name }))); };
                });
            });
            const KEYS = [['clients', 'sijilon.clients.v1'], ['cases', 'sijilon.cases.v1'], ['hearings', 'sijilon.hearings.v1'], ['ledger', 'sijilon.ledger.v1']];
            const words = SijilonFeatures.normalize(before + key).trim().split(/\s+/);
            let found;
            for (let i = 0; i < runs; i++) {
                const lists = { docs: docs.map((d) => ({ ...d })) };
                for (const [name, k] of KEYS) lists[name] = JSON.parse(localStorage.getItem(k)).filter((x) => x && typeof x === 'object' && !Array.isArray(x));
                await nextTask();
                gc();
                const t = performance.now();
                found = SijilonFeatures.scan(words, lists, new Set());
                floorTimes.push(performance.now() - t);
            }
            const total = Object.values(found.groups).reduce((n, g) => n + g.total, 0);
            const rows = area.querySelectorAll('.sj-hline').length;
            return { search: median(searchTimes), key: median(keyTimes), floor: median(floorTimes), rows, total };
        }, { before, key, runs });
        const name = `${label} (${before}${key})`;
        console.log(`${name.padEnd(32)} ${r.search.toFixed(1).padStart(9)} ${r.floor.toFixed(1).padStart(10)} ${(r.search / r.floor).toFixed(2).padStart(7)}x`
            + ` ${r.key.toFixed(1).padStart(16)} ${`${r.rows}/${r.total}`.padStart(14)}  ${r.search <= GOAL ? 'met' : 'over'}`);
    }
    if (errors.length) console.log('page errors:', errors);
    await context.close();
} finally {
    await browser.close();
    await launcher.stop();
}
