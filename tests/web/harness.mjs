// Shared harness of the browser tests: the built launcher serving the real
// files on a free port, Debian's Chromium driven through playwright-core, a
// fresh context per test, a fixed clock and seeded storage.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { inspect, isDeepStrictEqual } from 'node:util';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const launcherPath = path.join(root, 'build/linux/sijilon');
export const standinBrowser = path.join(root, 'tests/fixtures/standin-browser');
export const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
export const chromiumFlags = [
    '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run',
];

/** The fixed "now" of the browser tests: Wednesday 16 December 2026, 10:00 Cairo time. */
export const NOW = '2026-12-16T10:00:00+02:00';

// Ports are drawn below the system's range for outgoing connections
// (32768 and up on Linux), so that no connection the browser or another test
// opens meanwhile can take the port between this check and its use; each is
// handed out once per process.
const PORT_LOW = 20000;
const PORT_SPAN = 12000;
const handedOut = new Set();

function portIsFree(port) {
    return new Promise((resolve) => {
        const srv = createServer();
        srv.unref();
        srv.once('error', () => resolve(false));
        srv.listen(port, '127.0.0.1', () => srv.close(() => resolve(true)));
    });
}

/** A TCP port that was free a moment ago. */
export async function freePort() {
    for (let tries = 0; tries < 200; tries++) {
        const port = PORT_LOW + Math.floor(Math.random() * PORT_SPAN);
        if (handedOut.has(port)) continue;
        handedOut.add(port);
        if (await portIsFree(port)) return port;
    }
    throw new Error('no free port found');
}

/**
 * The tree the launcher serves: the page's files and the typeface made at
 * build time, by served path ("/app.js") to the file on disk.
 * @returns {Map<string, string>}
 */
export function servedFiles() {
    const files = new Map();
    const walk = (dir, at) => {
        for (const e of readdirSync(dir, { withFileTypes: true })) {
            if (e.name.startsWith('.')) continue;
            if (e.isDirectory()) walk(path.join(dir, e.name), at + e.name + '/');
            else files.set(at + e.name, path.join(dir, e.name));
        }
    };
    walk(path.join(root, 'www'), '/');
    walk(path.join(root, 'build/linux/gen/www'), '/');
    return files;
}

/** Waits until `url` answers over HTTP, or throws after `ms`. */
export async function waitForHttp(url, ms = 10000) {
    const end = Date.now() + ms;
    for (;;) {
        try {
            const res = await fetch(url);
            await res.arrayBuffer();
            return res;
        } catch (err) {
            if (Date.now() > end) throw new Error(`${url} did not answer: ${err.message}`);
            await new Promise((r) => setTimeout(r, 50));
        }
    }
}

/**
 * Starts the built launcher on a free port with a stand-in browser that ends
 * at once, so the launcher keeps serving (it lingers) and opens no window.
 * @returns {Promise<{addr: string, url: string, proc: import('node:child_process').ChildProcess, stop: () => Promise<void>}>}
 */
export async function startLauncher(env = {}) {
    if (!existsSync(launcherPath)) throw new Error(`${launcherPath} is missing: run scripts/build`);
    const addr = `127.0.0.1:${await freePort()}`;
    const proc = spawn(launcherPath, [], {
        env: { ...process.env, SIJILON_ADDR: addr, SIJILON_BROWSER: standinBrowser, ...env },
        stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    proc.stderr.on('data', (d) => { stderr += d; });
    const url = `http://${addr}/`;
    try {
        await waitForHttp(url);
    } catch (err) {
        proc.kill('SIGKILL');
        throw new Error(`${err.message}\n${stderr}`);
    }
    const stop = () => new Promise((resolve) => {
        if (proc.exitCode !== null || proc.signalCode !== null) return resolve();
        proc.once('exit', () => resolve());
        proc.kill('SIGKILL');
    });
    return { addr, url, proc, stop };
}

/** Launches Debian's Chromium headless. */
export function launchChromium(options = {}) {
    return chromium.launch({ executablePath: chromiumPath, args: chromiumFlags, headless: true, ...options });
}

/**
 * Sets up one launcher (with `env` added to its environment) and one browser
 * for the test file that calls it and tears them down after its last test.
 * Returns an object whose members are filled in before the first test runs.
 */
export function useApp(env = {}) {
    const app = { url: '', addr: '', browser: null, launcher: null };
    before(async () => {
        app.launcher = await startLauncher(env);
        app.url = app.launcher.url;
        app.addr = app.launcher.addr;
        app.browser = await launchChromium();
    });
    after(async () => {
        await app.browser?.close();
        await app.launcher?.stop();
    });
    /**
     * Opens the application in a fresh context.
     * @param {object} [o]
     * @param {Record<string,string|object>} [o.storage] localStorage items (objects are stored as JSON), seeded once before the first load
     * @param {string|Date|false} [o.now] fixed clock time (default NOW; false leaves the real clock)
     * @param {boolean} [o.paused] a clock that stands at `now` and moves only when the test moves it
     * @param {{width:number,height:number}} [o.viewport]
     * @param {string|Function} [o.init] script run before the page's own scripts on every load
     * @param {'light'|'dark'} [o.colorScheme]
     * @param {string} [o.path] path to open (default "/")
     * @param {boolean} [o.blockServiceWorkers] default true
     * @returns {Promise<{page: import('playwright-core').Page, context: import('playwright-core').BrowserContext, errors: Error[]}>}
     */
    app.open = async (o = {}) => {
        const context = await app.browser.newContext({
            locale: 'ar-EG',
            timezoneId: 'Africa/Cairo',
            viewport: o.viewport || { width: 1180, height: 820 },
            colorScheme: o.colorScheme || 'light',
            serviceWorkers: o.blockServiceWorkers === false ? 'allow' : 'block',
        });
        // Nothing leaves the machine in tests: outside addresses fail unless a test routes them.
        await context.route((u) => !u.href.startsWith(app.url), (route) => route.abort());
        if (o.storage) await seedStorage(context, o.storage);
        if (o.init) await context.addInitScript(o.init);
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(e));
        if (o.paused) {
            // Time stands still until the test moves it (runFor, pauseAt).
            // Installed a little earlier: pausing at a time the clock already passed is refused.
            await page.clock.install({ time: new Date(new Date(o.now || NOW).getTime() - 60000) });
            await page.clock.pauseAt(new Date(o.now || NOW));
        } else if (o.now !== false) {
            await page.clock.setFixedTime(new Date(o.now || NOW));
        }
        await page.goto(app.url + (o.path || '').replace(/^\//, ''));
        return { page, context, errors };
    };
    return app;
}

/**
 * Seeds localStorage once, before the first page of the context loads; later
 * reloads see whatever the page itself stored.
 */
export async function seedStorage(context, items) {
    const entries = Object.entries(items).map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)]);
    await context.addInitScript((entries) => {
        try {
            if (sessionStorage.getItem('__seeded')) return;
            for (const [k, v] of entries) localStorage.setItem(k, v);
            sessionStorage.setItem('__seeded', '1');
        } catch { /* opaque origins have no storage */ }
    }, entries);
}

/** Reads a localStorage item parsed as JSON (raw text when it is not JSON). */
export async function readStorage(page, key) {
    const raw = await page.evaluate((k) => localStorage.getItem(k), key);
    if (raw === null) return null;
    try { return JSON.parse(raw); } catch { return raw; }
}

// ---- retrying assertions ---------------------------------------------------
// Each polls the page until what it expects holds, and fails after `timeout`
// ms saying what it last saw. They read the elements without waiting for
// them, so a locator that matches nothing yet is simply seen as empty.

const EXPECT_TIMEOUT = 10000;
const POLL_MS = [0, 20, 50, 100, 100];

/**
 * Polls `probe` until `holds` accepts what it returns.
 * @template T
 * @param {string} what what is expected, for the failure message
 * @param {() => Promise<T>} probe
 * @param {(seen: T) => boolean} holds
 * @param {{timeout?: number}} [o]
 * @returns {Promise<T>} what was seen when it held
 */
async function until(what, probe, holds, { timeout = EXPECT_TIMEOUT } = {}) {
    const end = Date.now() + timeout;
    let seen;
    let error;
    for (let i = 0; ; i++) {
        try {
            seen = await probe();
            error = undefined;
            if (holds(seen)) return seen;
        } catch (err) {
            error = err;
        }
        if (Date.now() >= end) break;
        await new Promise((r) => setTimeout(r, POLL_MS[i] ?? 250));
    }
    const saw = error ? `an error: ${error.message.split('\n')[0]}` : inspect(seen, { depth: 4, breakLength: 120 });
    throw new assert.AssertionError({ message: `${what}\n  after ${timeout} ms it last saw ${saw}` });
}

const normalize = (s) => String(s ?? '').replace(/\s+/g, ' ').trim();
const textMatches = (seen, want) => (want instanceof RegExp ? want.test(seen) : seen === normalize(want));

/**
 * Waits until the text of the locator's element matches: a string equals the
 * whole text (white space runs count as one space), a RegExp matches it. An
 * array expects that many elements with those texts, in order.
 * @param {import('playwright-core').Locator} locator
 * @param {string|RegExp|Array<string|RegExp>} expected
 * @param {{timeout?: number}} [o]
 */
export function expectText(locator, expected, o) {
    const many = Array.isArray(expected);
    return until(`${locator} to have the text ${inspect(expected)}`,
        () => locator.evaluateAll((els) => els.map((e) => e.textContent)).then((texts) => texts.map(normalize)),
        (texts) => (many
            ? texts.length === expected.length && expected.every((want, i) => textMatches(texts[i], want))
            : texts.length === 1 && textMatches(texts[0], expected)),
        o);
}

/**
 * Waits until the locator matches exactly `count` elements.
 * @param {import('playwright-core').Locator} locator
 * @param {number} count
 * @param {{timeout?: number}} [o]
 */
export function expectCount(locator, count, o) {
    return until(`${locator} to match ${count} element(s)`, () => locator.count(), (n) => n === count, o);
}

/**
 * Waits until the locator's one element is visible (or, with `visible`
 * false, until nothing it matches is).
 * @param {import('playwright-core').Locator} locator
 * @param {{visible?: boolean, timeout?: number}} [o]
 */
export function expectVisible(locator, { visible = true, ...o } = {}) {
    return until(`${locator} to be ${visible ? 'visible' : 'hidden'}`, () => locator.isVisible(), (v) => v === visible, o);
}

/**
 * Waits until the locator's one element is enabled (or, with `enabled`
 * false, disabled).
 * @param {import('playwright-core').Locator} locator
 * @param {{enabled?: boolean, timeout?: number}} [o]
 */
export function expectEnabled(locator, { enabled = true, ...o } = {}) {
    return until(`${locator} to be ${enabled ? 'enabled' : 'disabled'}`, 
        () => locator.evaluateAll((els) => els.map((e) => !e.matches(':disabled') && e.getAttribute('aria-disabled') !== 'true')),
        (v) => v.length === 1 && v[0] === enabled, o);
}

/**
 * Waits until the value of the locator's form field equals `value`.
 * @param {import('playwright-core').Locator} locator
 * @param {string} value
 * @param {{timeout?: number}} [o]
 */
export function expectValue(locator, value, o) {
    return until(`${locator} to have the value ${inspect(value)}`,
        () => locator.evaluateAll((els) => els.map((e) => e.value)), (v) => v.length === 1 && v[0] === value, o);
}

/**
 * Waits until the locator's element carries the attribute with that value
 * (null: until it does not carry it).
 * @param {import('playwright-core').Locator} locator
 * @param {string} name
 * @param {string|null} value
 * @param {{timeout?: number}} [o]
 */
export function expectAttribute(locator, name, value, o) {
    return until(`${locator} to have ${name}=${inspect(value)}`,
        () => locator.evaluateAll((els, n) => els.map((e) => e.getAttribute(n)), name), (v) => v.length === 1 && v[0] === value, o);
}

/**
 * Waits until what `probe` returns is deeply equal to `expected`: for what
 * the element helpers above do not read (an order of identifiers, storage).
 * @param {() => Promise<*>} probe
 * @param {*} expected
 * @param {string|{message?: string, timeout?: number}} [o] what is probed, for the failure message (default: the probe's source)
 */
export function expectPoll(probe, expected, o = {}) {
    const { message = String(probe), ...rest } = typeof o === 'string' ? { message: o } : o;
    return until(`${message} to equal ${inspect(expected, { depth: 4, breakLength: 120 })}`, probe,
        (seen) => isDeepStrictEqual(seen, expected), rest);
}
