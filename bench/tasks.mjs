// Cost of the home screen of a full office with its tasks section (2,000
// tasks, their collection near the cap) and the hearing memo, against a floor
// measured in the same run: parsing the four collections once plus one
// innerHTML of the finished screen's markup.
//
//   node bench/tasks.mjs [--runs 21]     (after scripts/build)
import { startLauncher, launchChromium, seedStorage, chromiumFlags } from '../tests/web/harness.mjs';
import { genOffice, storageItems } from './gen-data.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 21;
// The real clock (a faked one would coarsen performance.now), with the data
// clustered around the real day in Cairo.
const today = new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Cairo' }).format(new Date());
const office = genOffice({ clients: 2000, cases: 1500, hearings: 3000, tasks: 2000, today });
const items = storageItems(office);
// Every reminder given already: the banner is not what is measured here.
const marks = Object.fromEntries(office.tasks.flatMap((t) => [['o' + t.id + ':' + t.date, today], ['t' + t.id + ':' + t.date, 1], ['d' + t.id + ':' + t.date, 1]]));

const launcher = await startLauncher();
const browser = await launchChromium({ args: [...chromiumFlags, '--js-flags=--expose-gc'] });
try {
    const context = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', serviceWorkers: 'block' });
    await context.route((u) => !u.href.startsWith(launcher.url), (r) => r.abort());
    await seedStorage(context, { ...items, 'sijilon.tasks.notified.v1': marks, 'sijilon.features.v1': { welcomed: true } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(launcher.url);
    await page.waitForFunction(() => document.querySelector('#view #tk-sec'));
    const r = await page.evaluate(async (runs) => {
        const keys = ['sijilon.clients.v1', 'sijilon.cases.v1', 'sijilon.hearings.v1', 'sijilon.tasks.v1'];
        const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
        const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
        const view = document.getElementById('view');
        render();
        await nextTask();
        const markup = view.innerHTML;
        const counts = [view.querySelectorAll('#tk-sec .tk-card').length, view.querySelectorAll('.v5-memo .v5-row').length, localStorage.getItem(keys[3]).length];
        const scratch = document.createElement('div');
        document.body.appendChild(scratch);
        const renderTimes = [];
        const floorTimes = [];
        for (let i = 0; i < runs; i++) {
            await nextTask();
            gc();
            let t = performance.now();
            render();
            // The decorations run on the mutation records of the redraw.
            await null;
            renderTimes.push(performance.now() - t);
            await nextTask();
            gc();
            t = performance.now();
            for (const k of keys) JSON.parse(localStorage.getItem(k));
            scratch.innerHTML = markup;
            floorTimes.push(performance.now() - t);
        }
        scratch.remove();
        return { render: median(renderTimes), floor: median(floorTimes), counts, tasksShown: !!document.querySelector('#tk-sec') };
    }, runs);
    console.log(`home with ${r.counts[0]} task lines (${r.counts[2]} characters of tasks) and ${r.counts[1]} memo rows; median of ${runs} runs`);
    console.log(`render ${r.render.toFixed(1)} ms, floor ${r.floor.toFixed(1)} ms, ratio ${(r.render / r.floor).toFixed(2)}x${r.tasksShown ? '' : '  (tasks section missing!)'}`);
    if (errors.length) console.log('page errors:', errors);
    await context.close();
} finally {
    await browser.close();
    await launcher.stop();
}
