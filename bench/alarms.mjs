// Cost of the device alarm list, built every 4 s inside a native shell, with
// every collection it reads near its cap, against a floor measured in the
// same run: parsing those collections once.
//
//   bench/alarms            (builds the launcher when needed)
//   node bench/alarms.mjs [--runs 21]
import { startLauncher, launchChromium, seedStorage, chromiumFlags } from '../tests/web/harness.mjs';
import { genOffice, storageItems } from './gen-data.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 21;
// The real clock (a faked one would coarsen performance.now), with the
// hearings clustered around the real day in Cairo.
const today = new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Cairo' }).format(new Date());
const office = genOffice({ clients: 2000, cases: 1500, hearings: 3000, ledger: 3000, installments: 2000, tasks: 600, today });
const items = storageItems(office);
const KEYS = ['sijilon.clients.v1', 'sijilon.cases.v1', 'sijilon.hearings.v1', 'sijilon.tasks.v1', 'sijilon.installments.v1', 'sijilon.ledger.v1'];

const launcher = await startLauncher();
const browser = await launchChromium({ args: [...chromiumFlags, '--js-flags=--expose-gc'] });
try {
    const context = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', serviceWorkers: 'block' });
    await context.route((u) => !u.href.startsWith(launcher.url), (r) => r.abort());
    await seedStorage(context, { ...items, 'sijilon.features.v1': { welcomed: true } });
    // The shell's alarm bridge, taking the list and doing nothing with it.
    await context.addInitScript(() => { window.SijilonNotify = { sync() {} }; });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(launcher.url);
    await page.waitForFunction(() => window.SijilonMore && SijilonMore.buildAlarms);

    const r = await page.evaluate(async ({ runs, keys }) => {
        const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
        const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
        const sizes = keys.map((k) => (localStorage.getItem(k) || '').length);
        const build = [];
        const sync = [];
        const floor = [];
        let count = 0;
        SijilonMore.syncNotify();
        for (let i = 0; i < runs; i++) {
            // A fresh task each time: nothing parsed is left over.
            await nextTask();
            gc();
            let t = performance.now();
            count = SijilonMore.buildAlarms().length;
            build.push(performance.now() - t);
            await nextTask();
            gc();
            t = performance.now();
            SijilonMore.syncNotify();
            sync.push(performance.now() - t);
            await nextTask();
            gc();
            t = performance.now();
            for (const k of keys) JSON.parse(localStorage.getItem(k) || '[]');
            floor.push(performance.now() - t);
        }
        return { sizes, count, build: median(build), sync: median(sync), floor: median(floor) };
    }, { runs, keys: KEYS });
    console.log(`collections: ${KEYS.map((k, i) => k.split('.')[1] + ' ' + r.sizes[i]).join(', ')} characters; ${r.count} alarms; median of ${runs} runs`);
    console.log('step                 ms   floor ms   ratio');
    for (const [name, ms] of [['buildAlarms', r.build], ['syncNotify (same)', r.sync]]) {
        console.log(`${name.padEnd(18)} ${ms.toFixed(1).padStart(5)} ${r.floor.toFixed(1).padStart(10)} ${(ms / r.floor).toFixed(2).padStart(7)}x`);
    }
    if (errors.length) console.log('page errors:', errors);
    await context.close();
} finally {
    await browser.close();
    await launcher.stop();
}
