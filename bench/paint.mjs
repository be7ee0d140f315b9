// What the user feels: from a click (or key) to the next painted frame, for
// every main interaction and the dialogs that list every client or case,
// with the office at a quarter, half and all of the storage caps. Each figure
// is printed next to its value before the screens were made cheaper to paint
// (bench/paint-baseline.json) and its goal.
//
//   bench/paint                       (builds the launcher when needed)
//   node bench/paint.mjs [--runs 7] [--sizes quarter,half,full] [--only hearings,load] [--window 390x844]
//   node bench/paint.mjs --save-baseline   writes bench/paint-baseline.json
//   node bench/paint.mjs --before PATH [--before-commit ID] [--save-baseline]
//        "before" measured in the same run, from a launcher built at an earlier
//        commit, the two builds taking turns run by run; with --save-baseline
//        its figures become the saved baseline
//
// A figure is the browser's own Event Timing duration of the click, or of the
// input event of a typed letter (from the input's time stamp to the
// presentation of the next frame after its handlers, in 8 ms steps), or the
// time to the end of the next frame's work on the page's thread (a frame
// callback, then a posted message) when that is longer or no entry came (an
// interaction under 16 ms reports none). The first screen counts from the
// start of navigation to the first frame that shows the whole screen, every
// module's part included; it is measured in three times as many runs, reloads of
// the build before and of this one taking turns. The floor is a click on the
// footer, which changes nothing, on the home screen; the first screen's floor
// is the home screen as its first frame shows it, saved as a page without
// script, reloaded in turn with the others, and beside it a page of one line
// shows what any reload costs.
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { spawn } from 'node:child_process';
import { root, standinBrowser, freePort, servedFiles, waitForHttp, startLauncher, launchChromium, chromiumFlags } from '../tests/web/harness.mjs';
import { genOffice, storageItems, FULL_OFFICE } from './gen-data.mjs';

const arg = (name, dflt) => {
    const i = process.argv.indexOf('--' + name);
    return i > 0 && process.argv[i + 1] && !process.argv[i + 1].startsWith('--') ? process.argv[i + 1] : dflt;
};
const runs = Number(arg('runs', 7));
const saveBaseline = process.argv.includes('--save-baseline');
const SIZES = { quarter: 0.25, half: 0.5, full: 1 };
const sizes = arg('sizes', 'quarter,half,full').split(',').filter((s) => s in SIZES);
const only = arg('only', '');
const baselineFile = path.join(root, 'bench/paint-baseline.json');
const beforeLauncher = arg('before', '');
// The window, a desktop one unless a phone's is asked for. The saved
// baseline was measured in the desktop window and stands for no other.
const [winWidth, winHeight] = arg('window', '1180x820').split('x').map(Number);
const desktop = winWidth === 1180 && winHeight === 820;
if (!(winWidth > 0 && winHeight > 0) || (saveBaseline && !desktop)) {
    console.error('--window takes WIDTHxHEIGHT, and the saved baseline is for 1180x820 only');
    process.exit(2);
}

// The hearings screen has a step goal of its own: 250 ms while the rest meet 100 ms.
const GOAL = 100;
const GOALS = { 'tab hearings': 250, 'first hearings': 250 };

// The rest of a full office, each collection near its cap too: the fees
// ledger, the instalments and the tasks (some 1,400 of them open, all on the
// home screen).
const FULL_OFFICE_REST = { ledger: 3000, installments: 2000, tasks: 2000 };

const CASES_KEY = 'sijilon.cases.v1';
const HEARINGS_KEY = 'sijilon.hearings.v1';

// Measuring hooks, installed before the page's own scripts.
function pageProbe() {
    const entries = [];
    try {
        new PerformanceObserver((list) => {
            for (const e of list.getEntries()) entries.push({ name: e.name, start: e.startTime, duration: e.duration });
        }).observe({ type: 'event', durationThreshold: 16, buffered: true });
    } catch (e) { /* no Event Timing: the frame measure alone */ }
    // The end of the next frame's work on this thread: a frame callback, then a message.
    const afterFrame = (done) => requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => done(performance.now());
        ch.port2.postMessage(null);
    });
    window.__paintProbe = {
        // Resolves with the figure of the next event of this type. With
        // `opens`, the event opens the dialog: opened by its handlers, it
        // shows in the frame the Event Timing entry ends with (the frame's
        // work on this thread may end after a task that came in meanwhile,
        // a long list filling in); opened after them (a read of the
        // documents database first), the figure runs to the end of the first
        // frame that shows it.
        arm(type, opens = false) {
            return new Promise((resolve) => addEventListener(type, (ev) => {
                const t0 = ev.timeStamp;
                // The Event Timing entry arrives after presentation; give it a few frames.
                const entry = (then) => {
                    let tries = 0;
                    const look = () => {
                        const e = entries.find((x) => x.name === type && Math.abs(x.start - t0) < 0.5);
                        if (e || tries++ >= 10) then(e);
                        else setTimeout(look, 16);
                    };
                    look();
                };
                const measure = () => afterFrame((end) => entry((e) => resolve(e
                    ? { ms: Math.max(e.duration, end - t0), source: 'event' }
                    : { ms: end - t0, source: 'frame' })));
                if (!opens) return measure();
                const dlg = document.getElementById('dlg');
                // After every handler of the event, on its way out.
                addEventListener(type, () => {
                    if (dlg.open) return entry((e) => (e ? resolve({ ms: e.duration, source: 'event' }) : measure()));
                    const obs = new MutationObserver(() => {
                        if (!dlg.open) return;
                        obs.disconnect();
                        afterFrame((end) => resolve({ ms: end - t0, source: 'frame' }));
                    });
                    obs.observe(dlg, { attributes: true, attributeFilter: ['open'] });
                }, { once: true });
            }, { capture: true, once: true }));
        },
        // From the start of navigation to the first frame that shows the
        // whole screen: the first after the parser has run the last script
        // (each module adds its part of the screen when its script runs) and
        // #view holds the screen. A frame painted earlier, with the core's
        // screen alone, is not counted: the modules' parts still move it.
        firstScreen: new Promise((resolve) => {
            let seen = false;
            const check = () => {
                const v = document.getElementById('view');
                if (seen || document.readyState === 'loading' || !v || !v.firstElementChild) return;
                seen = true;
                obs.disconnect();
                afterFrame((end) => resolve({ ms: end, source: 'frame' }));
            };
            const obs = new MutationObserver(check);
            obs.observe(document, { childList: true, subtree: true });
            document.addEventListener('readystatechange', check);
        }),
    };
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Runs `act` (which causes one event of `type`) and returns its figure. */
async function timed(page, type, act) {
    await page.evaluate((t) => {
        // The tasks' reminder banner comes back whenever a task's hour
        // nears, over the navigation on a phone: closed, as the user would.
        document.getElementById('task-due')?.remove();
        if (typeof gc === 'function') gc();
        window.__armed = t === 'dialog' ? window.__paintProbe.arm('click', true) : window.__paintProbe.arm(t);
    }, type);
    await act();
    return page.evaluate(() => window.__armed);
}

const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const tab = (page, name) => page.locator(`#nav [data-tab="${name}"]`);
// Directly to a screen, outside any measurement.
const show = async (page, screen) => {
    await page.evaluate((s) => {
        document.getElementById('task-due')?.remove();
        currentTab = s;
        document.querySelectorAll('#nav [data-tab]').forEach((b) => b.classList.toggle('on', b.getAttribute('data-tab') === s));
        expandedCase = null;
        expandedClient = null;
        caseFilter = 'الكل';
        render();
    }, screen);
    await settle(page);
};

// The interactions of the list, each: [name, prepare (once per run, unmeasured), event type, act].
const TABS = ['home', 'hearings', 'cases', 'clients', 'courts', 'search'];
function interactions() {
    const list = [['floor', async (p) => show(p, 'home'), 'click', (p) => p.locator('footer.sj-foot p').first().click()]];
    // Each tab is reached from the one before it in the navigation, as a user goes along.
    TABS.forEach((t, i) => {
        const from = TABS[(i + TABS.length - 1) % TABS.length];
        list.push(['tab ' + t, async (p) => show(p, from), 'click', (p) => tab(p, t).click()]);
    });
    // The first visit of a long list, two seconds after the page loaded:
    // the screen never drawn before (the visits above find the elements of
    // the last one).
    for (const t of ['hearings', 'cases', 'clients']) {
        list.push(['first ' + t, async (p) => {
            await p.reload();
            await p.waitForFunction(() => document.querySelector('#view .sj-hero'));
            await p.waitForTimeout(2000);
        }, 'click', (p) => tab(p, t).click()]);
    }
    // A card near the end of its list: opened, then closed again.
    const cardNear = (p, attr) => p.locator(`#view [${attr}]`).evaluateAll((els, a) => els[Math.floor(els.length * 0.9)].getAttribute(a), attr);
    for (const [screen, attr, word] of [['cases', 'data-toggle-case', 'case'], ['clients', 'data-toggle-client', 'client']]) {
        let id = '';
        list.push([`open ${word} card`, async (p) => {
            await show(p, screen);
            id = await cardNear(p, attr);
        }, 'click', (p) => p.locator(`#view [${attr}="${id}"]`).click()]);
        list.push([`close ${word} card`, async (p) => {
            await show(p, screen);
            id = await cardNear(p, attr);
            await p.locator(`#view [${attr}="${id}"]`).click();
            await settle(p);
        }, 'click', (p) => p.locator(`#view [${attr}="${id}"]`).click()]);
    }
    for (const [from, to] of [['الكل', 'جارية'], ['جارية', 'الكل']]) {
        list.push([`chip ${to}`, async (p) => {
            await show(p, 'cases');
            await p.locator(`#view [data-filter="${from}"]`).click();
            await settle(p);
        }, 'click', (p) => p.locator(`#view [data-filter="${to}"]`).click()]);
    }
    list.push(['open hearing form', async (p) => show(p, 'hearings'), 'click',
        (p) => p.locator('#view .sj-bar [data-add-hearing]').click()]);
    list.push(['save new hearing', async (p) => {
        await show(p, 'hearings');
        await p.locator('#view .sj-bar [data-add-hearing]').click();
        await p.locator('#f-date').fill('2027-01-10');
        await p.locator('#f-time').fill('10:30');
    }, 'click', (p) => p.locator('#f-save').click()]);
    // The modules' dialogs that list every client or case, from the card of
    // one near the end of its list, the home screen or the tools panel.
    const cardOpen = async (p, screen, attr) => {
        await show(p, screen);
        const id = await cardNear(p, attr);
        await p.locator(`#view [${attr}="${id}"]`).click();
        await settle(p);
        return id;
    };
    for (const [name, screen, attr, button] of [
        ['fees ledger', 'clients', 'data-toggle-client', 'data-ex-ledger'],
        ['fee reminder', 'clients', 'data-toggle-client', 'data-v5-fee'],
        ['case documents', 'cases', 'data-toggle-case', 'data-ex-case-doc'],
        ['whatsapp message', 'cases', 'data-toggle-case', 'data-ex-wa'],
    ]) {
        let id = '';
        list.push([name, async (p) => { id = await cardOpen(p, screen, attr); }, 'dialog',
            (p) => p.locator(`#view [${button}="${id}"]`).click()]);
    }
    list.push(['task form', async (p) => show(p, 'home'), 'dialog', (p) => p.locator('#view [data-tk-add]').click()]);
    for (const [name, tile] of [['client file pdf', 'client'], ['ready templates', 'tpl']]) {
        list.push([name, async (p) => {
            await show(p, 'home');
            await p.evaluate(() => document.getElementById('view').insertAdjacentHTML('beforeend', String(SijilonPro.panel())));
        }, 'dialog', (p) => p.locator(`#view [data-pro-open="${tile}"]`).click()]);
    }
    list.push(['court search key', async (p) => {
        await show(p, 'courts');
        await p.locator('#cq').focus();
    // An Arabic letter reaches the page as text input, with no key event.
    }, 'input', (p) => p.keyboard.type('م')]);
    return list;
}

/** A fresh context and page of the measured size, with the measuring hooks (and `init`). */
async function probedPage(browser, init) {
    const context = await browser.newContext({
        locale: 'ar-EG', timezoneId: 'Africa/Cairo', serviceWorkers: 'block', viewport: { width: winWidth, height: winHeight },
    });
    await context.addInitScript(pageProbe);
    if (init) await context.addInitScript(init);
    return { context, page: await context.newPage() };
}

/** A page of `url` holding the office at `share` of the caps, on its home screen. */
async function openOffice(browser, url, share, init) {
    const today = new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Cairo' }).format(new Date());
    const counts = Object.fromEntries(Object.entries({ ...FULL_OFFICE, ...FULL_OFFICE_REST }).map(([k, n]) => [k, Math.round(n * share)]));
    const office = genOffice({ ...counts, fill: 0.995 * share, today });
    const items = storageItems(office);
    const { context, page } = await probedPage(browser, init);
    // A loaded machine can take seconds per step of the earlier builds.
    page.setDefaultTimeout(180000);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('dialog', (d) => { errors.push('alert: ' + d.message()); d.dismiss(); });
    // The office is stored once, from a page of the same origin that runs
    // none of the application's scripts. Seeding through an init script
    // would compile its megabyte of data again in every navigation, inside
    // the first screen's figure, which no office pays.
    await page.goto(url + 'privacy.html');
    await page.evaluate((all) => { for (const [k, v] of all) localStorage.setItem(k, v); },
        Object.entries({ ...items, 'sijilon.features.v1': { welcomed: true }, 'sijilon.avatarHint.v1': '1' })
            .map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)]));
    await page.goto(url);
    await page.waitForFunction(() => document.querySelector('#view .sj-hero'));
    const stored = await page.evaluate((keys) => Object.fromEntries(keys.map((k) => [k, localStorage.getItem(k)])), [CASES_KEY, HEARINGS_KEY]);
    return { context, page, errors, stored, counts: Object.values(counts), figures: {} };
}

const wanted = (name) => !only || only.split(',').some((w) => name.includes(w));

// The floors of the first screen: the home screen as this build's first frame
// shows it, saved as a page without any script and served from memory with the
// launcher's headers by a plain server of this process, beside the served
// files and the built typeface; and a page of one line, without style sheets,
// which is what reloading any page costs on this machine. The typeface is
// fetched with the style sheets: the application's first frame comes after
// its scripts, when the typeface has long arrived, while a page without
// script would otherwise paint its first frame in the fallback face and lay
// itself out again.
async function floorPages(browser, url, share) {
    const served = servedFiles();
    const faces = [...served.keys()].filter((at) => at.endsWith('.ttf'));
    // The home screen as its first frame shows it: what the page leaves for
    // its idle moments after that frame (the far lines of a long task list)
    // is held back. In a context of its own: a second window of the same
    // office would stand aside for the first.
    const from = await openOffice(browser, url, share, () => { window.requestIdleCallback = () => 0; });
    await from.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const html = await from.page.evaluate((faces) => {
        const d = /** @type {HTMLElement} */ (document.documentElement.cloneNode(true));
        d.querySelectorAll('script, link[rel=preload], link[rel=expect]').forEach((e) => e.remove());
        const head = d.querySelector('head');
        for (const at of faces) {
            const link = document.createElement('link');
            Object.assign(link, { rel: 'preload', href: at, as: 'font', type: 'font/ttf', crossOrigin: 'anonymous' });
            head?.append(link);
        }
        return '<!doctype html>\n' + d.outerHTML;
    }, faces);
    await from.context.close();
    const empty = '<!doctype html>\n<html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>مكتب سجيلون</title></head>'
        + '<body><main id="view"><p>مكتب سجيلون</p></main></body></html>\n';
    const files = new Map([['/', Buffer.from(html)], ['/empty', Buffer.from(empty)]]);
    for (const [at, file] of served) files.set(at, readFileSync(file));
    const TYPES = { '.css': 'text/css; charset=utf-8', '.png': 'image/png', '.ttf': 'font/ttf', '.json': 'application/json' };
    const server = createServer((req, res) => {
        const name = new URL(req.url, 'http://x').pathname;
        const body = files.get(name);
        if (!body) { res.writeHead(404, { 'Cache-Control': 'no-store' }); res.end(); return; }
        res.writeHead(200, {
            'Content-Type': TYPES[path.extname(name)] || 'text/html; charset=utf-8',
            'Content-Length': body.length, 'Cache-Control': 'no-store',
        });
        res.end(body);
    });
    const port = await freePort();
    await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
    const pages = [];
    for (const [at, label] of [['', 'first screen floor'], ['empty', 'empty page floor']]) {
        const { context, page } = await probedPage(browser);
        await page.goto(`http://127.0.0.1:${port}/${at}`);
        pages.push({ page, context, label, figures: {} });
    }
    return { pages, close: async () => { for (const p of pages) await p.context.close(); server.close(); } };
}

// The first screen after loading, for each office given. The figure moves
// with the machine's state over minutes more than any other, so the offices
// are reloaded in turn, each run in the other order, and three times as often.
async function firstScreens(offices, share) {
    const xs = offices.map(() => []);
    for (let i = 0; i < 3 * runs; i++) {
        const order = offices.map((_, k) => k);
        if (i % 2) order.reverse();
        for (const k of order) {
            const { page } = offices[k];
            await page.reload();
            xs[k].push((await page.evaluate(() => window.__paintProbe.firstScreen)).ms);
            await settle(page);
        }
    }
    offices.forEach((o, k) => {
        o.figures['first screen'] = median(xs[k]);
        process.stderr.write(`  ${share} ${o.label || 'first screen'}: ${fmt(o.figures['first screen'])}\n`);
    });
}

// Each interaction for each office given, the offices taking turns run by
// run, each run in the other order: measured one after the other, the second
// office read some 10-20% slower on the same build.
async function measureInteractions(offices, share) {
    for (const [name, prepare, type, act] of interactions()) {
        if (!wanted(name) && name !== 'floor') continue;
        const xs = offices.map(() => []);
        for (let i = 0; i < runs; i++) {
            const order = offices.map((_, k) => k);
            if (i % 2) order.reverse();
            for (const k of order) {
                const { page, stored } = offices[k];
                if (page.isClosed()) continue;
                await prepare(page);
                xs[k].push((await timed(page, type, () => act(page))).ms);
                await settle(page);
                // Leave nothing behind for the next run: the dialog closed, the collections as seeded.
                await page.evaluate((s) => {
                    if (dlg.open) dlg.close();
                    for (const [k, v] of Object.entries(s)) if (localStorage.getItem(k) !== v) localStorage.setItem(k, v);
                }, stored);
            }
        }
        offices.forEach((o, k) => {
            o.figures[name] = median(xs[k]);
            process.stderr.write(`  ${share} ${o.label || 'now'} ${name}: ${fmt(o.figures[name])}\n`);
        });
    }
    for (const o of offices) await o.context.close();
    return offices.map((o) => ({ counts: o.counts, figures: o.figures, errors: o.errors }));
}

function loadBaseline() {
    if (!existsSync(baselineFile)) return null;
    try { return JSON.parse(readFileSync(baselineFile, 'utf8')); } catch { return null; }
}

const fmt = (x) => (x === undefined ? '-' : x < 10 ? x.toFixed(1) : String(Math.round(x)));
const ORDER = ['first screen', 'first screen floor', 'empty page floor', ...interactions().map(([n]) => n)];

// Another build of the launcher, serving on a free port until this run ends.
async function startOther(file) {
    const url = `http://127.0.0.1:${await freePort()}/`;
    const proc = spawn(file, [], { env: { ...process.env, SIJILON_ADDR: url.slice(7, -1), SIJILON_BROWSER: standinBrowser }, stdio: 'ignore' });
    await waitForHttp(url);
    return { url, stop: async () => { proc.kill('SIGKILL'); } };
}

const launcher = await startLauncher();
const other = beforeLauncher ? await startOther(beforeLauncher) : null;
// Outside addresses fail at once in the browser's own resolver: a route in
// the test driver would hold every request of the page, the launcher's own
// included, for a round trip to this process, inside every figure.
const browser = await launchChromium({ args: [...chromiumFlags, '--js-flags=--expose-gc', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'] });
const results = {};
const before = {};
try {
    for (const s of sizes) {
        // Before and now side by side at each size, so both meet the same load.
        const was = other ? await openOffice(browser, other.url, SIZES[s]) : null;
        const now = await openOffice(browser, launcher.url, SIZES[s]);
        if (wanted('load')) {
            const floors = await floorPages(browser, launcher.url, SIZES[s]);
            await firstScreens([...(was ? [was] : []), now, ...floors.pages], SIZES[s]);
            await floors.close();
            for (const f of floors.pages) now.figures[f.label] = f.figures['first screen'];
        }
        if (was) was.label = 'before';
        [results[s], before[s]] = await measureInteractions([now, ...(was ? [was] : [])], SIZES[s]);
    }
} finally {
    await browser.close();
    await launcher.stop();
    if (other) await other.stop();
}

const base = other
    ? { commit: 'the launcher ' + path.relative(root, path.resolve(beforeLauncher)), date: 'this run', load: os.loadavg()[0].toFixed(1),
        figures: Object.fromEntries(sizes.map((s) => [s, before[s].figures])) }
    : desktop ? loadBaseline() : null;
console.log(`click (or key) to the next painted frame, ms, median of ${runs} runs (first screen ${3 * runs}); ${winWidth}x${winHeight}; ${os.cpus().length} cpus, load ${os.loadavg()[0].toFixed(1)}`);
for (const s of sizes) {
    const [cl, ca, he, le, ins, ta] = results[s].counts;
    console.log(`  ${s.padEnd(8)} ${cl} clients / ${ca} cases / ${he} hearings / ${le} ledger entries / ${ins} instalments / ${ta} tasks`);
}
if (base) console.log(`before: ${base.commit} (${base.date}, load ${base.load})`);
const head = ['item'.padEnd(18), 'goal'.padStart(5), ...sizes.map((s) => `${s}: before → now`.padStart(22))];
if (sizes.includes('full')) head.push('  full/goal');
console.log(head.join(' '));
for (const name of ORDER) {
    if (!sizes.some((s) => results[s].figures[name] !== undefined)) continue;
    const goal = name.endsWith('floor') ? undefined : GOALS[name] || GOAL;
    const cells = sizes.map((s) => `${fmt(base?.figures?.[s]?.[name]).padStart(9)} → ${fmt(results[s].figures[name]).padStart(6)}`.padStart(22));
    const row = [name.padEnd(18), fmt(goal).padStart(5), ...cells];
    if (sizes.includes('full') && goal) {
        const now = results.full.figures[name];
        row.push(`${(now / goal).toFixed(2).padStart(7)}x ${now <= goal ? 'met' : 'over'}`);
    }
    console.log(row.join(' '));
}
for (const s of sizes) if (results[s].errors.length) console.log(`page errors (${s}):`, results[s].errors);

// With --before, the baseline saved is the earlier build's, measured in this run.
if (saveBaseline) {
    let commit = arg('before-commit', '');
    if (!commit) try { commit = execFileSync('git', ['rev-parse', '--short', 'HEAD'], { cwd: root }).toString().trim(); } catch { commit = '?'; }
    const figures = Object.fromEntries(sizes.map((s) => [s, (other ? before : results)[s].figures]));
    writeFileSync(baselineFile, JSON.stringify({ commit, date: new Date().toISOString().slice(0, 16), load: os.loadavg()[0].toFixed(1), runs, figures }, null, 1) + '\n');
    console.log('wrote', path.relative(root, baselineFile));
}
