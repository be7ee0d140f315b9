// The whole Google sign-in of the Drive backup against the launcher's own
// token relay: the popup goes to Google (faked), comes back to the return
// page, which posts the code to the real relay; the launcher forwards it to a
// stand-in token endpoint; the account shows as connected; a later Drive call
// refreshes the token through the relay too.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { useApp, readStorage } from './harness.mjs';
import { openOffice } from './records.mjs';
import { tokenStandIn, relayEnv, CLIENT_ID, CLIENT_SECRET, REFRESH, ACCESS, REFRESHED, EMAIL } from '../launcher/relay-cases.mjs';

// The launcher is pointed at the stand-in, with the real time-out.
const standIn = await tokenStandIn();
after(() => standIn.stop());
const app = useApp({ ...relayEnv(standIn.url()), SIJILON_TOKEN_TIMEOUT_MS: '' });

const FOLDER_TYPE = 'application/vnd.google-apps.folder';

test('signing in through the launcher\'s relay connects the account, and the next Drive call refreshes its token there', async () => {
    // Automatic backups off, so that the refresh below is the listing's own.
    const { page, context, errors } = await openOffice(app, { 'sijilon.backup.v1': { auto: false } });
    const asked = [];
    // Google's consent screen, at once consented: back to the return page with a code.
    await context.route('https://accounts.google.com/**', (route) => {
        const url = new URL(route.request().url());
        asked.push(url);
        const back = `${url.searchParams.get('redirect_uri')}?state=${url.searchParams.get('state')}&code=short-lived-code&scope=email`;
        return route.fulfill({ status: 302, headers: { Location: back } });
    });
    const drive = [];
    await context.route('https://www.googleapis.com/**', (route) => {
        const req = route.request();
        const url = new URL(req.url());
        drive.push({ path: url.pathname, q: url.searchParams.get('q'), auth: req.headers().authorization });
        const files = url.searchParams.get('q')?.includes('in parents') ? [] : [{ id: 'folder-1', name: 'مكتب سجيلون — نسخ احتياطية', mimeType: FOLDER_TYPE }];
        return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ files }) });
    });

    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.getByRole('tab', { name: 'الاحتياطي' }).click();
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.getByRole('button', { name: 'ربط حساب جوجل' }).click()]);
    const closed = new Promise((resolve) => popup.once('close', resolve));
    await page.getByText('متصل بحساب جوجل').waitFor();
    await page.getByText(EMAIL).waitFor();
    await closed; // the return page closed itself after its success

    const [auth] = asked;
    assert.equal(auth.searchParams.get('client_id'), CLIENT_ID, 'the page signs in with the relay\'s own client');
    const [exchange] = standIn.received;
    assert.deepEqual(Object.keys(exchange.form), ['grant_type', 'code', 'code_verifier', 'redirect_uri', 'client_id', 'client_secret']);
    assert.deepEqual({ ...exchange.form, code_verifier: undefined }, {
        grant_type: 'authorization_code', code: 'short-lived-code', code_verifier: undefined,
        redirect_uri: app.url + 'oauth.html', client_id: CLIENT_ID, client_secret: CLIENT_SECRET,
    });
    assert.equal(createHash('sha256').update(exchange.form.code_verifier).digest('base64url'), auth.searchParams.get('code_challenge'));
    const stored = await readStorage(page, 'sijilon.backup.v1');
    assert.deepEqual([stored.refresh_token, stored.access_token, stored.email], [REFRESH, ACCESS, EMAIL]);

    // The token lasts 30 seconds: listing the copies first refreshes it through the relay.
    await page.getByRole('button', { name: 'استرجاع نسخة' }).click();
    await page.locator('#bk-status.sj-err').getByText('مفيش نسخ محفوظة على درايف لحد الآن.').waitFor();
    assert.deepEqual(standIn.received.slice(1).map((r) => r.form), [
        { grant_type: 'refresh_token', refresh_token: REFRESH, client_id: CLIENT_ID, client_secret: CLIENT_SECRET },
    ]);
    assert.ok(drive.length >= 1 && drive.every((d) => d.auth === 'Bearer ' + REFRESHED), JSON.stringify(drive));
    assert.equal((await readStorage(page, 'sijilon.backup.v1')).access_token, REFRESHED);
    assert.deepEqual(errors, []);
    await context.close();
});
