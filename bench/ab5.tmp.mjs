import { spawn } from 'node:child_process';
import { startLauncher, launchChromium, chromiumFlags, freePort, waitForHttp, standinBrowser } from '../tests/web/harness.mjs';
import { genOffice, storageItems, FULL_OFFICE } from './gen-data.mjs';
const today = new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Cairo' }).format(new Date());
const share = Number(process.env.SHARE || 1);
const counts = Object.fromEntries(Object.entries({ ...FULL_OFFICE, ledger: 3000, installments: 2000, tasks: 2000 }).map(([k, n]) => [k, Math.round(n * share)]));
const items = storageItems(genOffice({ ...counts, fill: 0.995 * share, today }));
const a = await startLauncher();
const addr = `127.0.0.1:${await freePort()}`;
const proc = spawn(process.env.OTHER || '/work/wt/head/build/linux/sijilon', [], { env: { ...process.env, SIJILON_ADDR: addr, SIJILON_BROWSER: standinBrowser }, stdio: 'ignore' });
await waitForHttp(`http://${addr}/`);
const browser = await launchChromium({ args: [...chromiumFlags, '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'] });
const open = async (url) => { const c = await browser.newContext({ locale: 'ar-EG', timezoneId: 'Africa/Cairo', serviceWorkers: 'block', viewport: { width: 1180, height: 820 } });
  await c.addInitScript(() => { const m = window.__m = {}; window.__fs = new Promise((resolve) => {
    document.addEventListener('DOMContentLoaded', () => { m.dcl = performance.now(); });
    if (document.fonts) document.fonts.ready.then(() => { m.fonts = performance.now(); });
    const go = () => requestAnimationFrame(() => { m.raf = performance.now(); const ch = new MessageChannel(); ch.port1.onmessage = () => resolve(performance.now()); ch.port2.postMessage(null); });
    const check = () => { if (!m.tk && document.getElementById('tk-sec')) m.tk = performance.now(); const v = document.getElementById('view'); if (document.readyState === 'loading' || !v || !v.firstElementChild) return; obs.disconnect(); go(); };
    const obs = new MutationObserver(check); obs.observe(document, { childList: true, subtree: true }); document.addEventListener('readystatechange', check); }); });
  const p = await c.newPage(); await p.goto(url + 'privacy.html');
  await p.evaluate((all) => { for (const [k, v] of all) localStorage.setItem(k, v); }, Object.entries({ ...items, 'sijilon.features.v1': { welcomed: true }, 'sijilon.avatarHint.v1': '1' }).map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)]));
  await p.goto(url); await p.waitForTimeout(1000); return p; };
const pages = [['new', await open(a.url), []], ['old', await open(`http://${addr}/`), []]];
for (let i = 0; i < Number(process.env.N || 21); i++) for (const [, p, xs] of (i % 2 ? pages.slice().reverse() : pages)) { await p.reload(); const fs = await p.evaluate(() => window.__fs); const m = await p.evaluate(() => window.__m); xs.push({ fs, ...m }); await p.waitForTimeout(150); }
const med = (xs) => { const s = xs.filter((x) => x != null).sort((a, b) => a - b); return s.length ? s[s.length >> 1].toFixed(0) : '-'; };
for (const [name, , xs] of pages) console.log(name, 'fs', med(xs.map((x) => x.fs)), 'tk', med(xs.map((x) => x.tk)), 'raf', med(xs.map((x) => x.raf)), 'dcl', med(xs.map((x) => x.dcl)), 'fonts', med(xs.map((x) => x.fonts)), 'fonts<raf', xs.filter((x) => x.fonts < x.raf).length, '/', xs.length, '|', xs.map((x) => x.fs.toFixed(0)).join(' '));
await browser.close(); await a.stop(); proc.kill('SIGKILL');
