// Render cost of the main screens with every core collection near its cap,
// against a floor measured in the same run: parsing the three collections
// once plus one innerHTML of the markup the screen produced.
//
//   bench/render            (builds the launcher when needed)
//   node bench/render.mjs [--runs 9]
import { startLauncher, launchChromium, seedStorage, chromiumFlags } from '../tests/web/harness.mjs';
import { genOffice, storageItems } from './gen-data.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 21;
// The real clock (a faked one would coarsen performance.now), with the
// hearings clustered around the real day in Cairo.
const today = new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Cairo' }).format(new Date());
const office = genOffice({ clients: 2000, cases: 1500, hearings: 3000, today });
const items = storageItems(office);

const launcher = await startLauncher();
// gc() before each measured step, so neither side pays for the other's garbage.
const browser = await launchChromium({ args: [...chromiumFlags, '--js-flags=--expose-gc'] });
try {
    const context = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', serviceWorkers: 'block' });
    await context.route((u) => !u.href.startsWith(launcher.url), (r) => r.abort());
    await seedStorage(context, { ...items, 'sijilon.features.v1': { welcomed: true } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(launcher.url);
    await page.waitForFunction(() => document.querySelector('#view .sj-hero'));

    const sizes = await page.evaluate(() => ['sijilon.clients.v1', 'sijilon.cases.v1', 'sijilon.hearings.v1']
        .map((k) => localStorage.getItem(k).length));
    console.log(`collections: ${office.clients.length} clients, ${office.cases.length} cases, ${office.hearings.length} hearings;`
        + ` ${sizes.join(' / ')} characters; median of ${runs} runs`);
    console.log('screen      render ms   floor ms   ratio   lines/cards');

    for (const tab of ['home', 'hearings', 'cases', 'clients']) {
        const r = await page.evaluate(async ({ tab, runs }) => {
            const keys = ['sijilon.clients.v1', 'sijilon.cases.v1', 'sijilon.hearings.v1'];
            const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
            const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
            const view = document.getElementById('view');
            const renderTimes = [];
            const floorTimes = [];
            // The floor's markup is the screen's own, before any decoration.
            currentTab = tab;
            render();
            const markup = view.innerHTML;
            await nextTask();
            const items = view.querySelectorAll('.sj-hline, .sj-card').length;
            // Off the observed view, so the floor runs no decoration.
            const scratch = document.createElement('div');
            document.body.appendChild(scratch);
            scratch.innerHTML = markup;
            for (let i = 0; i < runs; i++) {
                // A fresh task: nothing parsed is left over from the last run.
                await nextTask();
                gc();
                let t = performance.now();
                currentTab = tab;
                render();
                // Decorations run on the mutation records of the redraw.
                await null;
                renderTimes.push(performance.now() - t);

                // The floor replaces the same content, as a redraw does.
                await nextTask();
                gc();
                t = performance.now();
                for (const k of keys) JSON.parse(localStorage.getItem(k));
                scratch.innerHTML = markup;
                floorTimes.push(performance.now() - t);
            }
            scratch.remove();
            return { render: median(renderTimes), floor: median(floorTimes), items };
        }, { tab, runs });
        console.log(`${tab.padEnd(10)} ${r.render.toFixed(1).padStart(9)} ${r.floor.toFixed(1).padStart(10)} ${(r.render / r.floor).toFixed(2).padStart(7)}x ${String(r.items).padStart(10)}`);
    }
    if (errors.length) console.log('page errors:', errors);
    await context.close();
} finally {
    await browser.close();
    await launcher.stop();
}
