// The Linux launcher as the token relay, against a stand-in token endpoint:
// the cases shared with the Windows run, then HTTPS with a certificate
// authority of the test's own, trusted by this launcher only (SSL_CERT_FILE):
// the chain and the host name are verified.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { linuxLauncher, standinBrowser, freePort, waitForHttp, run } from './helpers.mjs';
import { relayCases, relayEnv, relayPost, tokenStandIn, assertRelayError, exchange, CLIENT_ID, CODE } from './relay-cases.mjs';

let tmp;
before(() => {
    if (!existsSync(linuxLauncher)) throw new Error(`${linuxLauncher} is missing: run scripts/build`);
    tmp = mkdtempSync(path.join(os.tmpdir(), 'sijilon-relay-'));
});
after(() => rmSync(tmp, { recursive: true, force: true }));

/** The launcher on a free port with a stand-in browser (it lingers, serving). */
async function start(env) {
    const addr = `127.0.0.1:${await freePort()}`;
    const launcher = run(linuxLauncher, [], {
        PATH: '/usr/bin:/bin', SIJILON_BROWSER: standinBrowser, STANDIN_LOG: path.join(tmp, `browser-${addr}.log`),
        XDG_DATA_HOME: path.join(tmp, 'data'), SIJILON_ADDR: addr, ...env,
    });
    await waitForHttp(`http://${addr}/`);
    return { addr, launcher };
}

test('the relay against a stand-in token endpoint', async (t) => {
    const standIn = await tokenStandIn();
    const { addr, launcher } = await start(relayEnv(standIn.url()));
    try {
        await relayCases(t, addr, standIn, () => launcher.out.stderr);
        // The page is handed the same client identifier as the relay uses.
        const script = await relayPost(addr, { method: 'GET', path: '/oauth-client.js' });
        assert.equal(script.headers['content-type'], 'text/javascript; charset=utf-8');
        assert.match(script.text, new RegExp(`window\\.SIJILON_OAUTH_CLIENT_ID = "${CLIENT_ID.replaceAll('.', '\\.')}";`));
    } finally {
        await launcher.kill();
        await standIn.stop();
    }
});

test('a token endpoint elsewhere than the loopback interface is refused: the build\'s own settings stay', async () => {
    const { addr, launcher } = await start(relayEnv('http://192.0.2.1/token'));
    try {
        const res = await relayPost(addr, { body: { ...exchange(), redirect_uri: `http://${addr}/oauth.html` } });
        // This build has no Google client of its own: nothing is sent anywhere.
        assertRelayError(res, 503, 'not_configured');
        assert.equal((await relayPost(addr, { method: 'GET', path: '/oauth-client.js' })).text.includes('= "";'), true);
        assert.match(launcher.out.stderr, /SIJILON_TOKEN_URL ignored/);
    } finally {
        await launcher.kill();
    }
});

/** A test authority and, signed by it, certificates for 127.0.0.1 and for another name; and one signed by nobody. */
function certificates(dir) {
    const ssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: 'pipe' });
    const key = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
    ssl('req', '-x509', ...key, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Sijilon test authority',
        '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign');
    const made = {};
    for (const [name, san] of [['good', 'IP:127.0.0.1'], ['other', 'DNS:other.example']]) {
        writeFileSync(path.join(dir, `${name}.ext`), `subjectAltName=${san}\n`);
        ssl('req', ...key, '-keyout', `${name}.key`, '-out', `${name}.csr`, '-subj', `/CN=${name}`);
        ssl('x509', '-req', '-in', `${name}.csr`, '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2',
            '-extfile', `${name}.ext`, '-out', `${name}.pem`);
        made[name] = { key: readFileSync(path.join(dir, `${name}.key`)), cert: readFileSync(path.join(dir, `${name}.pem`)) };
    }
    ssl('req', '-x509', ...key, '-keyout', 'self.key', '-out', 'self.pem', '-days', '2', '-subj', '/CN=127.0.0.1',
        '-addext', 'subjectAltName=IP:127.0.0.1');
    made.self = { key: readFileSync(path.join(dir, 'self.key')), cert: readFileSync(path.join(dir, 'self.pem')) };
    return made;
}

test('over HTTPS the certificate is verified: a trusted one for the address passes, one for another name or from an unknown authority is refused', async () => {
    const certs = certificates(tmp);
    const standIn = await tokenStandIn(certs.good);
    const { addr, launcher } = await start({ ...relayEnv(standIn.url()), SSL_CERT_FILE: path.join(tmp, 'ca.pem') });
    const body = { ...exchange(), redirect_uri: `http://${addr}/oauth.html` };
    try {
        const ok = await relayPost(addr, { body });
        assert.equal(ok.status, 200, ok.text);
        assert.equal(standIn.received.at(-1).form.code, CODE);

        for (const [what, cert] of [['a certificate for another name', certs.other], ['a certificate of an unknown authority', certs.self]]) {
            standIn.server.setSecureContext(cert);
            const before = standIn.received.length;
            const res = await relayPost(addr, { body });
            assertRelayError(res, 502, 'untrusted');
            assert.equal(standIn.received.length, before, `${what}: nothing may be sent`);
        }
        assert.ok(!launcher.out.stderr.includes(CODE));
    } finally {
        await launcher.kill();
        await standIn.stop();
    }
});
