// Cost of opening the money dialogs with a full office (every core
// collection, the ledger and the instalments near the storage cap), against
// a floor measured in the same run: parsing the collections the dialog reads
// once plus one innerHTML of the markup the dialog produced.
//
//   bench/money             (builds the launcher when needed)
//   node bench/money.mjs [--runs 9]
import { startLauncher, launchChromium, seedStorage, chromiumFlags } from '../tests/web/harness.mjs';
import { FULL_OFFICE, genOffice, storageItems } from './gen-data.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 15;
const office = genOffice({ ...FULL_OFFICE, ledger: 3400, installments: 3000 });
const items = storageItems(office);

// [name, what it opens, the storage keys it reads]
const DIALOGS = [
    ['ledger', 'SijilonExtras.openLedger()', ['sijilon.clients.v1', 'sijilon.ledger.v1', 'sijilon.installments.v1']],
    ['debts', 'document.querySelector(\'[data-ex="debts"]\').click()', ['sijilon.clients.v1', 'sijilon.ledger.v1']],
    ['report', 'document.querySelector(\'[data-ex="report"]\').click()', ['sijilon.cases.v1', 'sijilon.hearings.v1', 'sijilon.ledger.v1']],
    ['reminder', 'SijilonV5.feeReminder()', ['sijilon.clients.v1', 'sijilon.ledger.v1', 'sijilon.installments.v1']],
];

const launcher = await startLauncher();
const browser = await launchChromium({ args: [...chromiumFlags, '--js-flags=--expose-gc'] });
try {
    const context = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', serviceWorkers: 'block' });
    await context.route((u) => !u.href.startsWith(launcher.url), (r) => r.abort());
    await seedStorage(context, { ...items, 'sijilon.features.v1': { welcomed: true } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(launcher.url);
    await page.evaluate(() => { currentTab = 'account'; render(); });
    await page.waitForFunction(() => document.querySelector('#ex-tools'));
    const sizes = await page.evaluate(() => ['sijilon.ledger.v1', 'sijilon.installments.v1'].map((k) => localStorage.getItem(k).length));
    console.log(`office: ${office.clients.length} clients, ${office.cases.length} cases, ${office.hearings.length} hearings,`
        + ` ${office.ledger.length} ledger entries (${sizes[0]} characters), ${office.installments.length} instalments (${sizes[1]}); median of ${runs} runs`);
    console.log('dialog      open ms   floor ms   ratio   rows');
    for (const [name, open, keys] of DIALOGS) {
        const r = await page.evaluate(async ({ open, keys, runs }) => {
            const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
            const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
            const body = document.getElementById('dlg-body');
            const act = new Function(open);
            act();
            const markup = body.innerHTML;
            const rows = body.querySelectorAll('.ex-row, .fm-frow').length;
            const scratch = document.createElement('div');
            document.body.appendChild(scratch);
            const openTimes = [];
            const floorTimes = [];
            for (let i = 0; i < runs; i++) {
                closeDialog();
                await nextTask();
                // Any write drops the shared parse, as a user's save would.
                localStorage.setItem('bench-touch', String(i));
                for (const k of keys) localStorage.setItem(k, localStorage.getItem(k) + ' ');
                gc();
                let t = performance.now();
                act();
                openTimes.push(performance.now() - t);
                await nextTask();
                gc();
                t = performance.now();
                for (const k of keys) JSON.parse(localStorage.getItem(k));
                scratch.innerHTML = markup;
                floorTimes.push(performance.now() - t);
            }
            scratch.remove();
            closeDialog();
            return { open: median(openTimes), floor: median(floorTimes), rows };
        }, { open, keys, runs });
        console.log(`${name.padEnd(10)} ${r.open.toFixed(1).padStart(8)} ${r.floor.toFixed(1).padStart(10)} ${(r.open / r.floor).toFixed(2).padStart(7)}x ${String(r.rows).padStart(6)}`);
    }
    if (errors.length) console.log('page errors:', errors);
    await context.close();
} finally {
    await browser.close();
    await launcher.stop();
}
