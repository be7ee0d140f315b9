// Shared by the launcher's end-to-end tests: starting the built executable,
// watching it and its children, waiting for files and addresses.
import { spawn } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { connect } from 'node:net';
import path from 'node:path';
import { root, freePort, waitForHttp, standinBrowser, chromiumPath, chromiumFlags } from '../web/harness.mjs';

export { root, freePort, waitForHttp, standinBrowser, chromiumPath, chromiumFlags };

export const linuxLauncher = path.join(root, 'build/linux/sijilon');
// The Windows build; another folder may be named for trying a build made elsewhere.
export const windowsBuild = process.env.SIJILON_WINDOWS_BUILD || path.join(root, 'build/windows');

export const caption = 'مكتب سجيلون';
export const noBrowserText =
    'التطبيق محتاج متصفح Google Chrome أو Microsoft Edge.\n' +
    'حمّل Chrome من https://www.google.com/chrome/ وجرب تاني.';

/** The message of a start that finds its port held by another program. */
export const portTakenText = (port) =>
    `رقم المنفذ ${port} على الجهاز ده مستخدم من برنامج تاني، فمكتب سجيلون مش هيفتح عليه عشان يحافظ على بيانات مكتبك.\n` +
    'اقفل البرنامج ده أو أعد تشغيل الجهاز، وبعدين افتح مكتب سجيلون تاني.';

/**
 * Listens on `port` as another program might: every request gets `reply`'s
 * answer (text, status 200). Resolves with the server once it listens.
 */
export async function standInServer(port, reply) {
    const { createServer } = await import('node:http');
    const server = createServer((req, res) => {
        res.setHeader('Content-Type', 'text/plain; charset=utf-8');
        res.end(reply(req));
    });
    await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
    return server;
}

/** The five arguments the browser gets for a window at `addr` and a profile folder. */
export function expectedArgs(addr, profile) {
    return [
        `--app=http://${addr}/`,
        '--window-size=1180,820',
        `--user-data-dir=${profile}`,
        '--no-first-run',
        '--no-default-browser-check',
    ];
}

/**
 * Starts `command` with `args` and exactly `env` (nothing inherited unless
 * the caller passes it). Collects its standard error.
 */
export function run(command, args, env) {
    const proc = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const out = { stdout: '', stderr: '' };
    proc.stdout.setEncoding('utf8').on('data', (d) => { out.stdout += d; });
    proc.stderr.setEncoding('utf8').on('data', (d) => { out.stderr += d; });
    const exited = new Promise((resolve) => {
        proc.on('exit', (code, signal) => resolve({ code, signal, at: Date.now() }));
    });
    return {
        proc,
        out,
        exited,
        running: () => proc.exitCode === null && proc.signalCode === null,
        async kill() {
            if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
            await exited;
        },
    };
}

/** Polls `probe` until it returns something truthy; throws `what` after `ms`. */
export async function waitFor(probe, what, ms = 15000) {
    const end = Date.now() + ms;
    for (;;) {
        const value = await probe();
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 50));
    }
}

/** The lines of a file once it exists (the stand-ins write theirs whole). */
export async function readLinesWhenThere(file, ms = 15000) {
    await waitFor(() => existsSync(file), file, ms);
    return readFileSync(file, 'utf8').split('\n').slice(0, -1);
}

/** Process ids of the children of `pid` (Linux). */
export function childrenOf(pid) {
    const kids = [];
    try {
        for (const task of readdirSync(`/proc/${pid}/task`)) {
            const text = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
            if (text) kids.push(...text.split(/\s+/).map(Number));
        }
    } catch { /* the process is gone */ }
    return kids;
}

/** True when something accepts TCP connections on `addr` ("host:port"). */
export function accepts(addr) {
    const [host, port] = addr.split(':');
    return new Promise((resolve) => {
        const socket = connect({ host, port: Number(port) });
        socket.once('connect', () => { socket.destroy(); resolve(true); });
        socket.once('error', () => resolve(false));
    });
}
