// Drawing cost of the screens when one client, one case and one hearing hold
// unbroken words of 30,000 characters (a paste, an import), against the same
// office without them as the floor, measured in the same run. The case and
// client are drawn open; the hearings screen shows the long decision in a
// hearing line.
//
//   node bench/longtext.mjs [--runs 5]     (after scripts/build)
import { startLauncher, launchChromium, seedStorage } from '../tests/web/harness.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 5;
const WORD = 'ب'.repeat(30000);
const DIGITS = '9'.repeat(30000);
const client = (id, name, o = {}) => ({ id, name, kind: 'فرد', phone: '', nationalId: '', address: '', notes: '', ...o });
const kase = (id, number, clientId, o = {}) => ({ id, number, year: '2026', subject: 'دعوى', clientId, opponent: '', court: '', circuit: '', fees: '', level: 'ابتدائية', status: 'جارية', notes: '', ...o });
const hearing = (id, caseId, date, o = {}) => ({ id, caseId, date, time: '09:30', decision: '', notes: '', ...o });

function office(long) {
    const clients = Array.from({ length: 40 }, (_, i) => client('c' + i, 'موكل ' + i));
    const cases = Array.from({ length: 40 }, (_, i) => kase('k' + i, String(100 + i), 'c' + i));
    const hearings = Array.from({ length: 40 }, (_, i) => hearing('h' + i, 'k' + i, '2026-12-' + String(10 + (i % 20)).padStart(2, '0')));
    if (long) {
        Object.assign(clients[0], { name: 'سعاد ' + WORD, address: DIGITS, notes: WORD });
        Object.assign(cases[0], { number: DIGITS, subject: WORD, notes: WORD });
        // Hearing lines draw every stored word whole: the long case keeps
        // none, so its open card measures the card alone, and the long
        // decision sits on another case's hearing.
        hearings[0].caseId = 'k5';
        Object.assign(hearings[1], { decision: WORD });
    }
    return { 'sijilon.clients.v1': clients, 'sijilon.cases.v1': cases, 'sijilon.hearings.v1': hearings, 'sijilon.features.v1': { welcomed: true } };
}

async function measure(browser, url, long) {
    const context = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', serviceWorkers: 'block', viewport: { width: 400, height: 800 } });
    await context.route((u) => !u.href.startsWith(url), (r) => r.abort());
    await seedStorage(context, office(long));
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => document.querySelector('#view .sj-hero'));
    const out = {};
    for (const [tab, open] of [['cases', 'k0'], ['clients', 'c0'], ['hearings', null]]) {
        out[tab] = await page.evaluate(async ({ tab, open, runs }) => {
            const times = [];
            for (let i = 0; i < runs; i++) {
                await new Promise((r) => setTimeout(r, 0));
                const t = performance.now();
                currentTab = tab;
                if (tab === 'cases') expandedCase = open;
                if (tab === 'clients') expandedClient = open;
                render();
                document.body.getBoundingClientRect();   // layout included
                void document.documentElement.scrollHeight;
                times.push(performance.now() - t);
            }
            return times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
        }, { tab, open, runs });
    }
    await context.close();
    return out;
}

const launcher = await startLauncher();
const browser = await launchChromium();
try {
    const floor = await measure(browser, launcher.url, false);
    const long = await measure(browser, launcher.url, true);
    console.log(`median of ${runs} draws, layout included; 40 records per list, one holding 30,000-character words`);
    console.log('screen      floor ms   with long word ms   ratio');
    for (const tab of Object.keys(floor)) {
        console.log(`${tab.padEnd(10)} ${floor[tab].toFixed(1).padStart(9)} ${long[tab].toFixed(1).padStart(19)} ${(long[tab] / floor[tab]).toFixed(2).padStart(7)}`);
    }
} finally {
    await browser.close();
    await launcher.stop();
}
