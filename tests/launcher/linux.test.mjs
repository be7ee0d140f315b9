// The Linux launcher end to end: the built executable, a stand-in browser
// that records how it was started, and the page served over HTTP.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
    linuxLauncher, standinBrowser, caption, noBrowserText, expectedArgs, freePort, waitForHttp,
    run, waitFor, readLinesWhenThere, childrenOf, accepts, portTakenText, standInServer,
} from './helpers.mjs';

let tmp;
before(() => {
    if (!existsSync(linuxLauncher)) throw new Error(`${linuxLauncher} is missing: run scripts/build`);
    tmp = mkdtempSync(path.join(os.tmpdir(), 'sijilon-linux-'));
});
after(() => rmSync(tmp, { recursive: true, force: true }));

/** Starts the launcher on a free port with the stand-in browser, in a clean environment. */
async function start(env = {}) {
    const addr = env.SIJILON_ADDR || `127.0.0.1:${await freePort()}`;
    const log = env.STANDIN_LOG || path.join(tmp, `browser-${addr.split(':')[1]}.log`);
    const launcherEnv = {
        PATH: '/usr/bin:/bin',
        SIJILON_BROWSER: standinBrowser,
        STANDIN_LOG: log,
        XDG_DATA_HOME: path.join(tmp, 'data'),
        ...env,
        SIJILON_ADDR: addr,
    };
    const launcher = run(linuxLauncher, [], launcherEnv);
    launcher.env = launcherEnv;
    return { addr, log, launcher };
}

/** Resolves once the launcher has waited for its browser (no child left). */
function browserEnded(launcher) {
    return waitFor(() => childrenOf(launcher.proc.pid).length === 0, 'the browser to end');
}

test('opens the window with the five arguments, and keeps serving after a browser that handed over at once', async () => {
    const { addr, log, launcher } = await start();
    try {
        assert.deepEqual(await readLinesWhenThere(log), expectedArgs(addr, path.join(tmp, 'data/SijilonOffice')));
        assert.deepEqual(await readLinesWhenThere(`${log}.stdio`), ['/dev/null', '/dev/null', '/dev/null']);

        await browserEnded(launcher);
        // A while later it still runs and answers: the linger.
        await new Promise((r) => setTimeout(r, 1500));
        assert.ok(launcher.running(), 'the launcher should linger');
        const res = await fetch(`http://${addr}/`);
        assert.equal(res.status, 200);
        assert.match(await res.text(), /<title>مكتب سجيلون<\/title>/);
        assert.equal(launcher.out.stderr, '');
    } finally {
        await launcher.kill();
    }
});

test('exits with status 0 as soon as a browser that ran 6 seconds ends', async () => {
    const startedAt = Date.now();
    const { addr, log, launcher } = await start({ STANDIN_SECONDS: '6' });
    try {
        await readLinesWhenThere(log);
        assert.equal((await fetch(`http://${addr}/`)).status, 200);
        const { code, signal, at } = await launcher.exited;
        assert.equal(code, 0);
        assert.equal(signal, null);
        const ran = at - startedAt;
        // Far below the two-hour linger, whatever the machine's load.
        assert.ok(ran >= 6000 && ran < 60000, `the launcher ran ${ran} ms`);
    } finally {
        await launcher.kill();
    }
});

test('a second start opens its window on the first copy\'s server, and lingers', async () => {
    const first = await start();
    const port = first.addr.split(':')[1];
    try {
        await readLinesWhenThere(first.log);
        await waitForHttp(`http://${first.addr}/`);
        const log = path.join(tmp, `second-${port}.log`);
        const second = run(linuxLauncher, [], { ...first.launcher.env, STANDIN_LOG: log });
        try {
            assert.deepEqual(await readLinesWhenThere(log), expectedArgs(first.addr, path.join(tmp, 'data/SijilonOffice')));
            await browserEnded(second);
            assert.ok(second.running(), 'the second launcher should linger');
            assert.equal(second.out.stderr, '', 'nothing to say');
        } finally {
            await second.kill();
        }
    } finally {
        await first.launcher.kill();
    }
});

test('another program on the port gets no window, whether it answers with a page or replays a recorded answer', async () => {
    // An answer of the real launcher at this port, recorded while it ran.
    const real = await start();
    const port = real.addr.split(':')[1];
    await waitForHttp(`http://${real.addr}/`);
    const nonce = 'c'.repeat(64);
    const recorded = await (await fetch(`http://${real.addr}/.sijilon/launcher?nonce=${nonce}`)).text();
    assert.match(recorded, /^[0-9a-f]{64}\n$/);
    await real.launcher.kill();

    for (const [what, reply] of [
        ['a page for every path', () => '<!doctype html><title>مكتب سجيلون</title>'],
        ['the recorded answer', () => recorded],
    ]) {
        const squatter = await standInServer(Number(port), reply);
        try {
            const { log, launcher } = await start({
                SIJILON_ADDR: real.addr, STANDIN_LOG: path.join(tmp, `squatted-${port}-${what.length}.log`),
            });
            const { code } = await launcher.exited;
            assert.equal(code, 0, what);
            assert.equal(launcher.out.stderr, `${caption}\n${portTakenText(port)}\n`, what);
            assert.equal(existsSync(log), false, `${what}: no window may open`);
        } finally {
            await new Promise((r) => squatter.close(r));
        }
    }
});

for (const [name, env] of [
    ['no browser anywhere', {}],
    ['SIJILON_BROWSER naming a directory', { SIJILON_BROWSER: os.tmpdir() }],
    ['SIJILON_BROWSER naming a missing file', { SIJILON_BROWSER: '/nonexistent/chrome' }],
]) {
    test(`${name}: the two-line message on standard error, then status 0`, async () => {
        const { launcher } = await start({ PATH: '', SIJILON_BROWSER: '', ...env });
        const { code } = await launcher.exited;
        assert.equal(launcher.out.stderr, `${caption}\n${noBrowserText}\n`);
        assert.equal(code, 0);
    });
}

test('a browser that cannot be started: the message with the reason, then status 0', async () => {
    const notRunnable = path.join(tmp, 'chrome');
    writeFileSync(notRunnable, '#!/bin/sh\n', { mode: 0o644 });
    const { launcher } = await start({ SIJILON_BROWSER: notRunnable });
    const { code } = await launcher.exited;
    assert.match(launcher.out.stderr, new RegExp(`^${caption}\nتعذر فتح نافذة التطبيق.\n.*Permission denied\n$`));
    assert.equal(code, 0);
});

test('the browser inherits nothing of the server: once the launcher is gone the port is free', async () => {
    const { addr, log, launcher } = await start({ STANDIN_SECONDS: '30' });
    await readLinesWhenThere(log);
    await waitForHttp(`http://${addr}/`);
    const browser = childrenOf(launcher.proc.pid);
    assert.equal(browser.length, 1);
    try {
        await launcher.kill();
        assert.equal(await accepts(addr), false, 'nothing may listen on the port any more');
    } finally {
        for (const pid of browser) {
            try { process.kill(pid, 'SIGKILL'); } catch { /* already ended */ }
        }
    }
});
