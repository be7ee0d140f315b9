// The sign-in return page in each of its outcomes: what it shows, what it
// sends to the token relay and what it stores.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, readStorage, NOW } from './harness.mjs';

const app = useApp();
const now = Date.parse(NOW);
const pending = { verifier: 'v'.repeat(64), state: 'st4te-abc_123XYZ', at: now - 60000 };
const idToken = (claims) => 'eyJhbGciOiJSUzI1NiJ9.' + Buffer.from(JSON.stringify(claims)).toString('base64url') + '.sig';

const EXPIRED = 'خلصت صلاحية الطلب. اقفل النافذة وجرب تربط تاني من التطبيق.';

// [name, address after oauth.html, stored records, relay answer, heading, message, stored backup record afterwards]
const outcomes = [
    ['no parameter at all', '', { pending }, null, 'ما تمش الربط', 'ما وصلش كود الإذن من جوجل. اقفل النافذة وجرب تاني.', null],
    ['consent refused', '?error=access_denied&state=' + pending.state, { pending }, null, 'ما تمش الربط', 'جوجل رجّعت خطأ: access_denied. جرب تاني من التطبيق.', null],
    ['no pending sign-in', '?code=c1&state=' + pending.state, {}, null, 'ما تمش الربط', EXPIRED, null],
    ['a state that does not match', '?code=c1&state=other', { pending }, null, 'ما تمش الربط', EXPIRED, null],
    ['the relay refuses with a description', '?code=c1&state=' + pending.state, { pending },
        { status: 400, body: { error: 'invalid_grant', error_description: 'Bad Request' } }, 'ما تمش الربط', 'ما قدرتش أكمل الربط (Bad Request). جرب تاني.', null],
    ['the relay answers without a token', '?code=c1&state=' + pending.state, { pending },
        { status: 200, body: { id_token: 'x' } }, 'ما تمش الربط', 'ما قدرتش أكمل الربط (token_exchange_failed). جرب تاني.', null],
    ['the relay cannot be reached', '?code=c1&state=' + pending.state, { pending },
        'abort', 'ما تمش الربط', 'ما قدرتش أكمل الربط (خطأ شبكة). جرب تاني.', null],
    ['success: the code in the fragment, the e-mail from the ID token', `#state=${pending.state}&code=4%2F0Ab+c`, { pending },
        { status: 200, body: { access_token: 'a1', refresh_token: 'r1', expires_in: 1200, id_token: idToken({ email: 'محامي@example.com' }) } },
        'تم ربط الحساب', 'الحساب: محامي@example.com — النسخ هتتحفظ في درايفك لوحدك.',
        { refresh_token: 'r1', access_token: 'a1', expires_at: now + 1200000, email: 'محامي@example.com', connectedAt: '2026-12-16T08:00:00.000Z', auto: true }],
    ['success without a new refresh token or a readable ID token keeps what was stored', '?code=c1&state=' + pending.state,
        { pending, state: { refresh_token: 'r-old', email: 'old@example.com', auto: false, folderId: 'f1' } },
        { status: 200, body: { access_token: 'a2', id_token: 'not-a-token' } },
        'تم ربط الحساب', 'الحساب: old@example.com — النسخ هتتحفظ في درايفك لوحدك.',
        { refresh_token: 'r-old', email: 'old@example.com', auto: false, folderId: 'f1', access_token: 'a2', expires_at: now + 3600000, connectedAt: '2026-12-16T08:00:00.000Z' }],
    ['success with no e-mail at all has no account line', '?code=c1&state=' + pending.state, { pending },
        { status: 200, body: { access_token: 'a3', refresh_token: 'r3' } },
        'تم ربط الحساب', 'النسخ هتتحفظ في درايفك لوحدك.',
        { refresh_token: 'r3', access_token: 'a3', expires_at: now + 3600000, email: '', connectedAt: '2026-12-16T08:00:00.000Z', auto: true }],
];

for (const [name, address, stored, answer, heading, message, after] of outcomes) {
    test(`return page: ${name}`, async () => {
        const storage = {};
        if (stored.pending) storage['sijilon.oauth.v1'] = stored.pending;
        if (stored.state) storage['sijilon.backup.v1'] = stored.state;
        const { page, context, errors } = await app.open({ storage });
        const sent = [];
        await context.route('**/api/token', (route) => {
            sent.push({ body: route.request().postDataJSON(), type: route.request().headers()['content-type'], method: route.request().method() });
            if (answer === 'abort') return route.abort();
            return route.fulfill({ status: answer.status, contentType: 'application/json', body: JSON.stringify(answer.body) });
        });
        // Opened by the application as its sign-in popup, so it may close itself.
        const [popup] = await Promise.all([context.waitForEvent('page'), page.evaluate((a) => { window.open('oauth.html' + a, 'sijilon_oauth'); }, address)]);
        // Listened for at once: a loaded machine may pass the 1.8 s before the checks below end.
        const closed = new Promise((resolve) => popup.once('close', resolve));
        // Read in one go as the heading appears: a loaded machine may pass the
        // 1.8 s after which a successful page closes itself between two steps.
        const seen = await popup.waitForFunction((h) => {
            const h1 = document.querySelector('h1');
            if (!h1 || h1.textContent !== h) return null;
            return { title: document.title, msg: document.getElementById('msg').textContent, cls: h1.getAttribute('class') };
        }, heading, { polling: 'raf' }).then((handle) => handle.jsonValue());
        assert.deepEqual(seen, { title: 'ربط حساب جوجل — مكتب سجيلون', msg: message, cls: after ? 'ok' : 'err' });
        if (answer) {
            assert.deepEqual(sent.map((s) => [s.method, s.type]), [['POST', 'application/json']]);
            assert.deepEqual(sent[0].body, { code: address.includes('4%2F0Ab') ? '4/0Ab c' : 'c1', code_verifier: pending.verifier, redirect_uri: app.url + 'oauth.html' });
        } else assert.deepEqual(sent, []);
        if (after) {
            assert.deepEqual(await readStorage(page, 'sijilon.backup.v1'), after);
            assert.equal(await readStorage(page, 'sijilon.oauth.v1'), null);
            await closed; // by itself, 1.8 s later
        } else {
            assert.deepEqual(await readStorage(page, 'sijilon.backup.v1'), stored.state || null);
            assert.deepEqual(await readStorage(page, 'sijilon.oauth.v1'), stored.pending || null);
            // The page closes during the click itself, which the driver may
            // report as an error of the click: the close is what counts.
            await popup.getByRole('button', { name: 'رجوع للتطبيق' }).click({ noWaitAfter: true }).catch(() => {});
            await closed;
        }
        assert.deepEqual(errors, []);
        await context.close();
    });
}
