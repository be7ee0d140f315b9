// The token relay's cases, shared by the Linux and the Windows (Wine) runs:
// a stand-in token endpoint that records what reaches it, and the requests
// the page makes, or that something other than the page might make.
import assert from 'node:assert/strict';
import http from 'node:http';
import https from 'node:https';

export const CLIENT_ID = 'test-client-1.apps.googleusercontent.com';
export const CLIENT_SECRET = 'test-secret-XYZ';
// Short, so that the time-out case takes seconds, not the real 15; long
// enough for a loaded machine to get the other answers in time.
export const TIMEOUT_MS = 4000;
export const VERIFIER = 'v'.repeat(43) + '-._~0123456789';
// Values that must never show in the launcher's messages.
export const CODE = '4/0AcodeSECRET-1';
export const REFRESH = '1//0refreshSECRET-2';
export const ACCESS = 'ya29.accessSECRET-3';
export const REFRESHED = 'ya29.refreshedSECRET-4';
export const EMAIL = 'محامي@example.com';
const ID_TOKEN = 'h.' + Buffer.from(JSON.stringify({ email: EMAIL })).toString('base64url') + '.s';

/** The environment that points a launcher at `url` with the test client. */
export const relayEnv = (url) => ({
    SIJILON_TOKEN_URL: url,
    SIJILON_OAUTH_CLIENT_ID: CLIENT_ID,
    SIJILON_OAUTH_CLIENT_SECRET: CLIENT_SECRET,
    SIJILON_TOKEN_TIMEOUT_MS: String(TIMEOUT_MS),
});

/**
 * Google's token endpoint as the tests need it: records each request and
 * answers by what it asks for. `tls` ({key, cert}) serves HTTPS. `stop()`
 * and `start()` close and reopen the same port (a refused connection).
 */
export async function tokenStandIn(tls) {
    const s = { received: [], port: 0, server: null, sockets: new Set() };
    const handle = (req, res) => {
        let body = '';
        req.setEncoding('utf8').on('data', (d) => { body += d; }).on('end', () => {
            const form = Object.fromEntries(new URLSearchParams(body));
            s.received.push({ method: req.method, path: req.url, type: req.headers['content-type'], form, order: [...new URLSearchParams(body).keys()] });
            const ask = form.code || form.refresh_token;
            if (ask === 'slow') return; // never answers
            if (ask === 'not-json') {
                res.writeHead(200, { 'Content-Type': 'text/html' });
                return res.end('<html>Sign in</html>');
            }
            res.setHeader('Content-Type', 'application/json; charset=utf-8');
            if (ask === 'revoked') {
                res.statusCode = 400;
                return res.end(JSON.stringify({ error: 'invalid_grant', error_description: 'Token has been expired or revoked.' }));
            }
            // A code starting "short" gets a token that is due for refreshing at once.
            const expires = ask.startsWith('short') ? 30 : 3599;
            res.end(JSON.stringify(form.grant_type === 'authorization_code'
                ? { access_token: ACCESS, expires_in: expires, refresh_token: REFRESH, scope: 'openid email', token_type: 'Bearer', id_token: ID_TOKEN }
                : { access_token: REFRESHED, expires_in: 3599, token_type: 'Bearer' }));
        });
    };
    s.start = async () => {
        s.server = tls ? https.createServer(tls, handle) : http.createServer(handle);
        s.server.on('connection', (c) => { s.sockets.add(c); c.on('close', () => s.sockets.delete(c)); });
        await new Promise((resolve) => s.server.listen(s.port, '127.0.0.1', resolve));
        s.port = s.server.address().port;
    };
    s.stop = async () => {
        const closed = new Promise((resolve) => s.server.close(resolve));
        for (const c of s.sockets) c.destroy();
        await closed;
    };
    s.url = () => `${tls ? 'https' : 'http'}://127.0.0.1:${s.port}/token`;
    await s.start();
    return s;
}

/**
 * A request to the launcher at `addr` as the page sends it to the relay,
 * with `o` changing the method, path, headers or body.
 */
export function relayPost(addr, o = {}) {
    const [host, port] = addr.split(':');
    const body = o.raw ?? JSON.stringify(o.body ?? {});
    const bodiless = o.method === 'GET' || o.method === 'HEAD';
    const headers = { Host: addr, Origin: `http://${addr}`, 'Content-Type': 'application/json', ...o.headers };
    // As a browser sends it: the length given, and a connection of its own.
    if (!bodiless) headers['Content-Length'] = String(Buffer.byteLength(body));
    for (const [k, v] of Object.entries(headers)) if (v === undefined) delete headers[k];
    return new Promise((resolve, reject) => {
        const req = http.request({ host, port: Number(port), method: o.method || 'POST', path: o.path || '/api/token', headers, setHost: false, agent: false }, (res) => {
            let text = '';
            res.setEncoding('utf8').on('data', (d) => { text += d; }).on('end', () => {
                let json = null;
                try { json = JSON.parse(text); } catch { /* not JSON */ }
                resolve({ status: res.statusCode, headers: res.headers, text, json });
            });
        });
        req.on('error', reject);
        req.end(bodiless ? undefined : body);
    });
}

export const exchange = (code = CODE) => ({ code, code_verifier: VERIFIER, redirect_uri: '' });
const exchangeFor = (addr, code) => ({ ...exchange(code), redirect_uri: `http://${addr}/oauth.html` });
const refresh = (token = REFRESH) => ({ grant_type: 'refresh_token', refresh_token: token });

/** The JSON answer of the relay: its status, the right headers, `error` and an Arabic description. */
export function assertRelayError(res, status, error) {
    assert.equal(res.status, status, res.text);
    assert.equal(res.headers['content-type'], 'application/json');
    assert.equal(res.headers['cache-control'], 'no-store');
    assert.equal(res.json?.error, error, res.text);
    assert.match(res.json.error_description, /[\u0600-\u06FF]/);
}

/**
 * Every case against one launcher at `addr` pointed at `standIn` (plain
 * HTTP), as subtests of `t`. `stderr()` gives the launcher's messages so far.
 */
export async function relayCases(t, addr, standIn, stderr) {
    await t.test('the exchange becomes the authorization-code grant with PKCE and the client; the answer comes back as it was', async () => {
        const before = standIn.received.length;
        const res = await relayPost(addr, { body: exchangeFor(addr, CODE) });
        assert.equal(res.status, 200, res.text);
        assert.equal(res.headers['content-type'], 'application/json');
        assert.equal(res.headers['cache-control'], 'no-store');
        assert.deepEqual(res.json, { access_token: ACCESS, expires_in: 3599, refresh_token: REFRESH, scope: 'openid email', token_type: 'Bearer', id_token: ID_TOKEN });
        const got = standIn.received.slice(before);
        assert.equal(got.length, 1);
        assert.deepEqual([got[0].method, got[0].path, got[0].type], ['POST', '/token', 'application/x-www-form-urlencoded']);
        assert.deepEqual(got[0].order, ['grant_type', 'code', 'code_verifier', 'redirect_uri', 'client_id', 'client_secret']);
        assert.deepEqual(got[0].form, {
            grant_type: 'authorization_code', code: CODE, code_verifier: VERIFIER, redirect_uri: `http://${addr}/oauth.html`,
            client_id: CLIENT_ID, client_secret: CLIENT_SECRET,
        });
    });

    await t.test('the refresh becomes the refresh grant with the client', async () => {
        const before = standIn.received.length;
        const res = await relayPost(addr, { body: refresh(), headers: { 'Content-Type': 'application/json;charset=UTF-8' } });
        assert.equal(res.status, 200, res.text);
        assert.deepEqual(res.json, { access_token: REFRESHED, expires_in: 3599, token_type: 'Bearer' });
        const got = standIn.received.slice(before);
        assert.deepEqual(got.map((r) => r.form), [{ grant_type: 'refresh_token', refresh_token: REFRESH, client_id: CLIENT_ID, client_secret: CLIENT_SECRET }]);
        assert.deepEqual(got[0].order, ['grant_type', 'refresh_token', 'client_id', 'client_secret']);
    });

    await t.test("Google's error answer is passed through with its status", async () => {
        const res = await relayPost(addr, { body: refresh('revoked') });
        assert.equal(res.status, 400);
        assert.equal(res.headers['content-type'], 'application/json');
        assert.deepEqual(res.json, { error: 'invalid_grant', error_description: 'Token has been expired or revoked.' });
    });

    await t.test('an answer that is not JSON, a time-out and a refused connection give JSON errors', async () => {
        assertRelayError(await relayPost(addr, { body: exchangeFor(addr, 'not-json') }), 502, 'invalid_response');
        // While one request waits on Google, the page's files are still served.
        const started = Date.now();
        const waiting = relayPost(addr, { body: refresh('slow') });
        for (let i = 0; i < 6; i++) assert.equal((await relayPost(addr, { method: 'GET', path: '/app.js' })).status, 200);
        assertRelayError(await waiting, 504, 'timeout');
        const took = Date.now() - started;
        assert.ok(took >= TIMEOUT_MS - 100 && took < TIMEOUT_MS + 10000, `the time-out came after ${took} ms`);
        await standIn.stop();
        try {
            assertRelayError(await relayPost(addr, { body: refresh() }), 502, 'network');
        } finally {
            await standIn.start();
        }
    });

    await t.test('requests not from the page, or not of the two shapes, are refused and never reach Google', async () => {
        const before = standIn.received.length;
        const [host, port] = addr.split(':');
        const big = { ...exchangeFor(addr, 'c'.repeat(4100)) };
        const refusals = [
            ['another Host', { headers: { Host: `evil.example:${port}`, Origin: `http://evil.example:${port}` } }, 403],
            ['the same server under another name', { headers: { Host: `localhost:${port}`, Origin: `http://localhost:${port}` } }, 403],
            ['a foreign Origin', { headers: { Origin: 'https://evil.example' } }, 403],
            ['another port in the Origin', { headers: { Origin: `http://${host}:${Number(port) + 1}` } }, 403],
            ['no Origin', { headers: { Origin: undefined } }, 403],
            ['an opaque Origin', { headers: { Origin: 'null' } }, 403],
            ['a body too large', { body: big }, 413],
            ['not JSON', { raw: 'code=1' }, 400],
            ['a form type', { headers: { 'Content-Type': 'application/x-www-form-urlencoded' } }, 400],
            ['no content type', { headers: { 'Content-Type': undefined } }, 400],
            ['an array', { raw: JSON.stringify([refresh()]) }, 400],
            ['an empty object', { body: {} }, 400],
            ['an extra member', { body: { ...refresh(), client_id: 'x' } }, 400],
            ['a member missing', { body: { code: 'c', code_verifier: VERIFIER } }, 400],
            ['both shapes at once', { body: { ...exchangeFor(addr, 'c'), ...refresh() } }, 400],
            ['another grant', { body: { grant_type: 'client_credentials', refresh_token: 'r' } }, 400],
            ['a number for a text', { body: { grant_type: 'refresh_token', refresh_token: 12345 } }, 400],
            ['an empty token', { body: refresh('') }, 400],
            ['a short verifier', { body: { ...exchangeFor(addr, 'c'), code_verifier: 'abc' } }, 400],
            ['another return address', { body: { ...exchangeFor(addr, 'c'), redirect_uri: 'https://evil.example/oauth.html' } }, 400],
            ['a repeated member', { raw: `{"grant_type":"refresh_token","refresh_token":"a","refresh_token":"b"}` }, 400],
            ['text after the object', { raw: JSON.stringify(refresh()) + 'x' }, 400],
        ];
        for (const [what, o, status] of refusals) {
            const res = await relayPost(addr, o);
            assert.equal(res.status, status, `${what}: ${res.text}`);
            assertRelayError(res, status, status === 403 ? 'forbidden' : 'invalid_request');
        }
        for (const method of ['PUT', 'DELETE', 'PATCH', 'OPTIONS']) {
            const res = await relayPost(addr, { method, body: refresh() });
            assert.equal(res.status, 405, method);
        }
        const page = await relayPost(addr, { method: 'GET' });
        assert.deepEqual([page.status, page.headers['content-type']], [200, 'text/html; charset=utf-8'], 'GET is answered as before: the start page');
        assert.equal((await relayPost(addr, { path: '/api/token/', body: refresh() })).status, 405, 'only the exact path relays');
        assert.equal(standIn.received.length, before, 'nothing reached the token endpoint');
    });

    await t.test('no code, token or secret in the launcher\'s messages', () => {
        for (const secret of [CODE, REFRESH, ACCESS, REFRESHED, CLIENT_SECRET]) assert.ok(!stderr().includes(secret), stderr());
    });
}
