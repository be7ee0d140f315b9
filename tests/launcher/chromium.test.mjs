// The Linux launcher with the real browser: Debian's Chromium, headless,
// started by the launcher itself through a wrapper that only adds the flags a
// test machine needs and a debugging port to attach to.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import {
    linuxLauncher, chromiumPath, chromiumFlags, caption, freePort, run, waitFor, childrenOf,
} from './helpers.mjs';

let tmp, launcher, browser, addr, cdpPort;

before(async () => {
    if (!existsSync(linuxLauncher)) throw new Error(`${linuxLauncher} is missing: run scripts/build`);
    tmp = mkdtempSync(path.join(os.tmpdir(), 'sijilon-chromium-'));
    cdpPort = await freePort();
    addr = `127.0.0.1:${await freePort()}`;
    const wrapper = path.join(tmp, 'chromium');
    const flags = [...chromiumFlags, '--headless', `--remote-debugging-port=${cdpPort}`].join(' ');
    writeFileSync(wrapper, `#!/bin/sh\nexec ${chromiumPath} ${flags} "$@"\n`, { mode: 0o755 });
    launcher = run(linuxLauncher, [], {
        PATH: process.env.PATH,
        HOME: tmp,
        XDG_DATA_HOME: path.join(tmp, 'data'),
        XDG_CONFIG_HOME: path.join(tmp, 'config'),
        XDG_CACHE_HOME: path.join(tmp, 'cache'),
        SIJILON_ADDR: addr,
        SIJILON_BROWSER: wrapper,
    });
    const endpoint = `http://127.0.0.1:${cdpPort}`;
    await waitFor(() => fetch(`${endpoint}/json/version`).then((r) => r.ok, () => false), 'Chromium to start', 30000);
    browser = await chromium.connectOverCDP(endpoint);
});

after(async () => {
    // Close Chromium through its own protocol, then the lingering launcher.
    if (browser) {
        const session = await browser.newBrowserCDPSession().catch(() => null);
        await session?.send('Browser.close').catch(() => {});
    }
    if (launcher) {
        await waitFor(() => childrenOf(launcher.proc.pid).length === 0, 'Chromium to end').catch(() => {
            for (const pid of childrenOf(launcher.proc.pid)) process.kill(pid, 'SIGKILL');
        });
        await launcher.kill();
    }
    rmSync(tmp, { recursive: true, force: true });
});

/** The application window the launcher opened. */
async function appPage() {
    return waitFor(() => browser.contexts().flatMap((c) => c.pages()).find((p) => p.url() === `http://${addr}/`),
        'the application window');
}

test('Chromium opens the served page as the application window, at its size', async () => {
    const page = await appPage();
    await page.waitForFunction((title) => document.title === title, caption);
    assert.equal(await page.getAttribute('html', 'dir'), 'rtl');
    const size = await page.evaluate(() => [window.outerWidth, window.outerHeight]);
    assert.deepEqual(size, [1180, 820]);
});

test('the browser keeps its data in the profile folder under XDG_DATA_HOME', async () => {
    const page = await appPage();
    await page.evaluate(() => localStorage.setItem('sijilon.e2e', 'kept'));
    const profile = path.join(tmp, 'data/SijilonOffice');
    await waitFor(() => existsSync(path.join(profile, 'Default/Local Storage')), 'local storage in the profile');
    assert.ok(existsSync(path.join(profile, 'Local State')));
});
