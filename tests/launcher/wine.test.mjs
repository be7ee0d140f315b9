// The Windows launcher under Wine: it serves the page, finds a stand-in
// browser where Chrome and Edge install themselves, and starts it with the
// five arguments. Without a display Wine shows no message box (the call
// returns at once); the launcher's messages are read from its standard
// error, where it copies them.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
    root, windowsBuild, expectedArgs, freePort, waitForHttp, run, waitFor, readLinesWhenThere, accepts,
    caption, portTakenText, standInServer,
} from './helpers.mjs';
import { relayCases, relayEnv, tokenStandIn } from './relay-cases.mjs';

const launcherExe = path.join(windowsBuild, 'sijilon.exe');
const standinExe = path.join(windowsBuild, 'standin_browser.exe');
// Kept between runs: making a fresh Wine prefix takes a while.
const prefix = path.join(root, 'build/wine');
const driveC = path.join(prefix, 'drive_c');
const wineEnv = {
    PATH: process.env.PATH,
    HOME: process.env.HOME || os.homedir(),
    USER: process.env.USER || os.userInfo().username,
    WINEPREFIX: prefix,
    WINEDEBUG: '-all',
    // No Mono or Gecko installer dialogs; no display at all.
    WINEDLLOVERRIDES: 'mscoree,mshtml=',
};

let tmp, user;
const launched = [];
const installed = [];

/** "Z:\…" — the Windows name Wine gives a Unix path. */
const winPath = (p) => `Z:${p.replaceAll('/', '\\')}`;

before(() => {
    for (const f of [launcherExe, standinExe]) {
        if (!existsSync(f)) throw new Error(`${f} is missing: run scripts/build windows`);
    }
    if (!existsSync(path.join(prefix, 'system.reg'))) {
        mkdirSync(prefix, { recursive: true });
        execFileSync('wineboot', ['-i'], { env: wineEnv, stdio: 'ignore', timeout: 180000 });
    }
    // One server for the whole file, so each start is quick: wait for the one
    // left from setting up (or an earlier run) to end, then start our own.
    execFileSync('wineserver', ['-w'], { env: wineEnv, stdio: 'ignore' });
    execFileSync('wineserver', ['-p'], { env: wineEnv, stdio: 'ignore' });
    user = readdirSync(path.join(driveC, 'users')).find((u) => u !== 'Public');
    tmp = mkdtempSync(path.join(os.tmpdir(), 'sijilon-wine-'));
});

afterEach(async () => {
    await Promise.all(launched.splice(0).map((l) => l.kill()));
    for (const f of installed.splice(0)) rmSync(f, { recursive: true, force: true });
});

after(() => {
    try {
        execFileSync('wineserver', ['-k'], { env: wineEnv, stdio: 'ignore' });
    } catch { /* nothing was running */ }
    if (tmp) rmSync(tmp, { recursive: true, force: true });
});

/** Copies the stand-in to `file`; returns the file its arguments will be written to. */
function installBrowser(file, cleanup = file) {
    mkdirSync(path.dirname(file), { recursive: true });
    copyFileSync(standinExe, file);
    installed.push(cleanup);
    return `${file}.args`;
}

async function startLauncher(env = {}) {
    const addr = env.SIJILON_ADDR || `127.0.0.1:${await freePort()}`;
    const launcher = run('wine', [launcherExe], { ...wineEnv, SIJILON_ADDR: addr, ...env });
    launched.push(launcher);
    return { addr, launcher };
}

const localAppData = () => path.join(driveC, 'users', user, 'AppData/Local');
const profile = () => `C:\\users\\${user}\\AppData\\Local\\SijilonOffice`;

test('serves the page over HTTP and starts the chosen browser with the five arguments', async () => {
    const exe = path.join(tmp, 'Portable Chrome', 'chrome.exe');
    const argsFile = installBrowser(exe, path.dirname(exe));
    // Windows looks the variable up without regard to letter case.
    const { addr, launcher } = await startLauncher({ sijilon_browser: winPath(exe) });

    const res = await waitForHttp(`http://${addr}/`, 30000);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'text/html; charset=utf-8');
    assert.equal(res.headers.get('cache-control'), 'no-store');
    assert.match(await (await fetch(`http://${addr}/`)).text(), /<title>مكتب سجيلون<\/title>/);

    assert.deepEqual(await readLinesWhenThere(argsFile), expectedArgs(addr, profile()));
    // Its standard streams go to NUL, not to the launcher's own pipes.
    assert.deepEqual(await readLinesWhenThere(`${exe}.stdio`), ['char', 'char', 'char']);

    // That browser ended at once: the launcher lingers, serving.
    await new Promise((r) => setTimeout(r, 2000));
    assert.ok(launcher.running(), 'the launcher should linger');
    assert.equal((await fetch(`http://${addr}/`)).status, 200);
});

test('Chrome under LocalAppData is chosen over Edge under ProgramFiles(x86); an unusable SIJILON_BROWSER is ignored', async () => {
    const chromeDir = path.join(localAppData(), 'Google');
    const edgeDir = path.join(driveC, 'Program Files (x86)/Microsoft/Edge');
    const chromeArgs = installBrowser(path.join(chromeDir, 'Chrome/Application/chrome.exe'), chromeDir);
    const edgeArgs = installBrowser(path.join(edgeDir, 'Application/msedge.exe'), edgeDir);

    const { addr } = await startLauncher({ SIJILON_BROWSER: 'Z:\\nonexistent\\chrome.exe' });
    assert.deepEqual(await readLinesWhenThere(chromeArgs, 30000), expectedArgs(addr, profile()));
    assert.equal(existsSync(edgeArgs), false);
});

test('Edge is found when there is no Chrome; SIJILON_BROWSER naming a folder is ignored', async () => {
    const edgeDir = path.join(driveC, 'Program Files/Microsoft/Edge');
    const edgeArgs = installBrowser(path.join(edgeDir, 'Application/msedge.exe'), edgeDir);

    const { addr } = await startLauncher({ SIJILON_BROWSER: winPath(tmp) });
    assert.deepEqual(await readLinesWhenThere(edgeArgs, 30000), expectedArgs(addr, profile()));
});

// Wine's server lets go of a dead process's sockets a moment after the process ends.
const portLetGo = (addr) => waitFor(async () => !(await accepts(addr)), 'nothing listening on the port any more', 10000);

test('exits with status 0 once a browser that ran 6 seconds ends, and leaves the port free', async () => {
    const exe = path.join(tmp, 'slow', 'chrome.exe');
    const argsFile = installBrowser(exe, path.dirname(exe));
    const { addr, launcher } = await startLauncher({ SIJILON_BROWSER: winPath(exe), STANDIN_SECONDS: '6' });
    await readLinesWhenThere(argsFile, 30000);
    const startedAt = Date.now();
    await waitForHttp(`http://${addr}/`, 30000);

    const { code, at } = await launcher.exited;
    assert.equal(code, 0);
    const after = at - startedAt;
    // Far below the two-hour linger, whatever the machine's load.
    assert.ok(after > 4000 && after < 60000, `the launcher ended ${after} ms after its browser started`);
    await portLetGo(addr);
});

test('a browser left running keeps nothing of the server: with the launcher gone the port is free', async () => {
    const exe = path.join(tmp, 'long', 'chrome.exe');
    const argsFile = installBrowser(exe, path.dirname(exe));
    const { addr, launcher } = await startLauncher({ SIJILON_BROWSER: winPath(exe), STANDIN_SECONDS: '120' });
    await readLinesWhenThere(argsFile, 30000);
    await waitForHttp(`http://${addr}/`, 30000);
    await launcher.kill();
    await portLetGo(addr);
    // The stand-in itself ends with the Wine server, after the last test.
});

test('a second start opens its window on the first copy\'s server', async () => {
    const firstExe = path.join(tmp, 'first', 'chrome.exe');
    const firstArgs = installBrowser(firstExe, path.dirname(firstExe));
    const { addr } = await startLauncher({ SIJILON_BROWSER: winPath(firstExe) });
    await readLinesWhenThere(firstArgs, 30000);
    await waitForHttp(`http://${addr}/`, 30000);

    const secondExe = path.join(tmp, 'second', 'chrome.exe');
    const secondArgs = installBrowser(secondExe, path.dirname(secondExe));
    const { launcher } = await startLauncher({ SIJILON_ADDR: addr, SIJILON_BROWSER: winPath(secondExe) });
    assert.deepEqual(await readLinesWhenThere(secondArgs, 30000), expectedArgs(addr, profile()));
    assert.equal(launcher.out.stderr, '');
});

test('another program on the port gets no window, whether it answers with a page or replays a recorded answer', async () => {
    const exe = path.join(tmp, 'squatted', 'chrome.exe');
    const argsFile = installBrowser(exe, path.dirname(exe));
    const real = await startLauncher({ SIJILON_BROWSER: winPath(exe) });
    await waitForHttp(`http://${real.addr}/`, 30000);
    const recorded = await (await fetch(`http://${real.addr}/.sijilon/launcher?nonce=${'d'.repeat(64)}`)).text();
    assert.match(recorded, /^[0-9a-f]{64}\n$/);
    await readLinesWhenThere(argsFile, 30000);
    rmSync(argsFile);
    await real.launcher.kill();
    await waitFor(async () => !(await accepts(real.addr)), 'the port to be free', 10000);

    const port = Number(real.addr.split(':')[1]);
    for (const [what, reply] of [
        ['a page for every path', () => '<!doctype html><title>مكتب سجيلون</title>'],
        ['the recorded answer', () => recorded],
    ]) {
        const squatter = await standInServer(port, reply);
        try {
            const { launcher } = await startLauncher({ SIJILON_ADDR: real.addr, SIJILON_BROWSER: winPath(exe) });
            const { code } = await launcher.exited;
            assert.equal(code, 0, what);
            assert.equal(launcher.out.stderr, `${caption}\n${portTakenText(port)}\n`, what);
            assert.equal(existsSync(argsFile), false, `${what}: no window may open`);
        } finally {
            await new Promise((r) => squatter.close(r));
        }
    }
});

// WinHTTP under Wine trusts only the roots Wine was given, so the stand-in
// token endpoint speaks plain HTTP on the loopback interface here; the
// certificate checks are the Linux run's (relay.test.mjs).
test('the token relay through WinHTTP: both grants, Google\'s errors, failures and refusals', async (t) => {
    const standIn = await tokenStandIn();
    // Installed and started here rather than by installBrowser and
    // startLauncher: afterEach, which removes and ends those, runs after every
    // subtest too. The folder goes with the others in `after`.
    const exe = path.join(tmp, 'relay', 'chrome.exe');
    mkdirSync(path.dirname(exe), { recursive: true });
    copyFileSync(standinExe, exe);
    const addr = `127.0.0.1:${await freePort()}`;
    // The browser stays up through every case: on a loaded machine Wine can
    // take longer than the launcher's five seconds to start and end it, and a
    // browser that ran that long and ended is a closed window: the launcher
    // would exit halfway through.
    const launcher = run('wine', [launcherExe], {
        ...wineEnv, SIJILON_ADDR: addr, ...relayEnv(standIn.url()), SIJILON_BROWSER: winPath(exe), STANDIN_SECONDS: '600',
    });
    try {
        await waitForHttp(`http://${addr}/`, 30000);
        await relayCases(t, addr, standIn, () => launcher.out.stderr);
    } finally {
        await launcher.kill();
        await standIn.stop();
    }
});
