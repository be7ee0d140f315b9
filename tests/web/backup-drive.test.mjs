// The Google Drive backup against a fake Google: sign-in with PKCE through the
// return page, token refresh, the backup folder, multipart and resumable
// uploads, pruning to 30, the restore list, failures, the automatic backup and
// disconnecting.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { useApp, readStorage, NOW } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

// A build with a Google client: the launcher takes one from its test settings
// (only beside a token endpoint on the loopback interface, here a closed port:
// these tests answer the relay themselves).
const CLIENT_ID = 'test-client.apps.googleusercontent.com';
const app = useApp({ SIJILON_TOKEN_URL: 'http://127.0.0.1:9/token', SIJILON_OAUTH_CLIENT_ID: CLIENT_ID });
const FOLDER = 'مكتب سجيلون — نسخ احتياطية';
const FOLDER_TYPE = 'application/vnd.google-apps.folder';
const HOUR = 3600000;
const now = Date.parse(NOW);

const office = {
    [CLIENTS]: [client('c1', 'سعاد حسن'), client('c2', 'منى علي')],
    [CASES]: [kase('k1', '15', '2026', 'c1')],
    [HEARINGS]: [hearing('h1', 'k1', '2026-12-20')],
};
const connectedState = (o = {}) => ({
    refresh_token: 'refresh-1', access_token: 'tok', expires_at: now + HOUR, email: 'lawyer@example.com',
    connectedAt: '2026-12-01T08:00:00.000Z', auto: false, ...o,
});

/**
 * A fake Google for one context: the token relay, Drive's files, upload and
 * media endpoints, and revocation. Every request is logged.
 */
async function fakeGoogle(context, o = {}) {
    const g = {
        log: [], items: [], next: 1, token: 'tok', refresh: o.refresh || 'ok', sessions: new Map(),
        add(item) {
            const it = { id: 'f' + g.next++, trashed: false, createdTime: new Date(now - HOUR * 1000 + g.next * 1000).toISOString(), ...item };
            if (it.content && it.size === undefined) it.size = String(it.content.length);
            g.items.push(it);
            return it;
        },
        backups() { return g.items.filter((i) => i.mimeType !== FOLDER_TYPE); },
    };
    const json = (route, status, body, headers = {}) => route.fulfill({ status, contentType: 'application/json', headers, body: JSON.stringify(body) });
    await context.route('**/api/token', async (route) => {
        const body = route.request().postDataJSON();
        g.log.push({ kind: 'relay', body, headers: route.request().headers() });
        if (g.refresh === 'fail') return json(route, 400, { error: 'invalid_grant' });
        // The desktop relay's own answers when Google could not be reached, and Google failing on its side.
        if (g.refresh === 'unreached') return json(route, 502, { error: 'network', error_description: 'مفيش اتصال بجوجل، اتأكد من النت' });
        if (g.refresh === 'late') return json(route, 504, { error: 'timeout', error_description: 'جوجل ما ردتش في الوقت' });
        if (g.refresh === 'google-down') return json(route, 503, { error: 'internal_failure' });
        g.token = 'tok-' + g.log.length;
        return json(route, 200, g.refresh === 'no-expiry' ? { access_token: g.token } : { access_token: g.token, expires_in: 1800 });
    });
    await context.route('https://oauth2.googleapis.com/revoke**', (route) => {
        g.log.push({ kind: 'revoke', url: route.request().url(), method: route.request().method() });
        return route.fulfill({ status: 200, body: '' });
    });
    await context.route('https://www.googleapis.com/**', async (route) => {
        const req = route.request();
        const url = new URL(req.url());
        const entry = { kind: 'drive', method: req.method(), path: url.pathname, query: Object.fromEntries(url.searchParams), headers: req.headers() };
        g.log.push(entry);
        if (g.network === 'down') return route.abort('internetdisconnected');
        if (req.headers().authorization !== 'Bearer ' + g.token || g.unauthorized) return json(route, 401, { error: { code: 401 } });
        const p = url.pathname;
        const parentOk = (meta) => (meta.parents || []).every((id) => g.items.some((i) => i.id === id && i.mimeType === FOLDER_TYPE));
        if (p === '/drive/v3/files' && req.method() === 'GET') {
            const q = url.searchParams.get('q');
            const inParents = /^'(.+)' in parents and trashed=false$/.exec(q);
            if (inParents) {
                if (g.listFails) return json(route, 500, {});
                const files = g.items.filter((i) => (i.parents || []).includes(inParents[1]) && !i.trashed)
                    .sort((a, b) => b.createdTime.localeCompare(a.createdTime)).slice(0, Number(url.searchParams.get('pageSize')))
                    .map(({ id, name, createdTime, size }) => ({ id, name, createdTime, size }));
                return json(route, 200, { files });
            }
            const named = /^name='((?:[^'\\]|\\.)*)' and mimeType='application\/vnd.google-apps.folder' and trashed=false$/.exec(q);
            const name = named && named[1].replace(/\\'/g, "'");
            return json(route, 200, { files: g.items.filter((i) => i.mimeType === FOLDER_TYPE && i.name === name && !i.trashed).map(({ id, name }) => ({ id, name })) });
        }
        if (p === '/drive/v3/files' && req.method() === 'POST') {
            entry.body = req.postDataJSON();
            return json(route, 200, { id: g.add({ ...entry.body }).id });
        }
        const store = (meta, content) => {
            const it = g.add({ ...meta, content, size: String(content.length) });
            return { id: it.id, name: it.name, createdTime: it.createdTime, size: it.size };
        };
        if (p === '/upload/drive/v3/files' && url.searchParams.get('uploadType') === 'multipart') {
            const body = req.postDataBuffer().toString('utf8');
            entry.body = body;
            const boundary = /boundary=(.+)$/.exec(req.headers()['content-type'])[1];
            const parts = body.split('--' + boundary);
            const meta = JSON.parse(parts[1].split('\r\n\r\n')[1].replace(/\r\n$/, ''));
            if (!parentOk(meta)) return json(route, 404, { error: { code: 404 } });
            return json(route, 200, store(meta, Buffer.from(parts[2].split('\r\n\r\n').slice(1).join('\r\n\r\n').replace(/\r\n$/, ''), 'utf8')));
        }
        if (p === '/upload/drive/v3/files' && url.searchParams.get('uploadType') === 'resumable' && req.method() === 'POST') {
            const meta = req.postDataJSON();
            entry.body = meta;
            if (!parentOk(meta)) return json(route, 404, { error: { code: 404 } });
            const sid = 's' + g.next++;
            g.sessions.set(sid, { meta, chunks: [], total: Number(req.headers()['x-upload-content-length']) });
            return route.fulfill({ status: 200, headers: { 'Access-Control-Expose-Headers': 'Location, Range', Location: 'https://www.googleapis.com/upload/drive/v3/files?uploadType=resumable&upload_id=' + sid }, body: '' });
        }
        if (p === '/upload/drive/v3/files' && req.method() === 'PUT') {
            const s = g.sessions.get(url.searchParams.get('upload_id'));
            const [, a, b, total] = /^bytes (\d+)-(\d+)\/(\d+)$/.exec(req.headers()['content-range']).map(Number);
            const chunk = req.postDataBuffer();
            entry.range = [a, b, total, chunk.length];
            s.chunks.push(chunk);
            if (b + 1 < total) return route.fulfill({ status: 308, headers: { 'Access-Control-Expose-Headers': 'Location, Range', Range: 'bytes=0-' + b }, body: '' });
            return json(route, 200, store(s.meta, Buffer.concat(s.chunks)));
        }
        const one = /^\/drive\/v3\/files\/([^/]+)$/.exec(p);
        if (one) {
            const it = g.items.find((i) => i.id === decodeURIComponent(one[1]));
            if (req.method() === 'DELETE') {
                g.items = g.items.filter((i) => i !== it);
                return route.fulfill({ status: 204, body: '' });
            }
            if (!it || g.downloadFails) return json(route, 404, {});
            return route.fulfill({ status: 200, contentType: 'application/json', body: it.content });
        }
        return json(route, 400, { error: 'unexpected' });
    });
    return g;
}

async function openConnected(storage = {}, o = {}) {
    const opened = await openOffice(app, { ...office, 'sijilon.backup.v1': connectedState(o.state), ...storage }, { now: o.now });
    return opened;
}

async function backupTab(page) {
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.getByRole('tab', { name: 'الاحتياطي' }).click();
}

const status = (page) => page.locator('#bk-status');
const uploads = (g) => g.log.filter((e) => e.path === '/upload/drive/v3/files' && e.method === 'POST');

test('connecting: the popup asks Google with PKCE and the keys in order; the return page stores the tokens and the tab shows the account', async () => {
    const { page, context } = await openOffice(app, office);
    const g = await fakeGoogle(context);
    await context.route('https://accounts.google.com/**', (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<p>Google</p>' }));
    await backupTab(page);
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.getByRole('button', { name: 'ربط حساب جوجل' }).click()]);
    await status(page).getByText('كمّل تسجيل الدخول في نافذة جوجل…').waitFor();

    const url = new URL(popup.url());
    assert.equal(url.origin + url.pathname, 'https://accounts.google.com/o/oauth2/v2/auth');
    assert.deepEqual([...url.searchParams.keys()], ['client_id', 'redirect_uri', 'response_type', 'scope', 'access_type', 'prompt',
        'include_granted_scopes', 'code_challenge', 'code_challenge_method', 'state']);
    const q = Object.fromEntries(url.searchParams);
    const pending = await readStorage(page, 'sijilon.oauth.v1');
    assert.equal(q.client_id, CLIENT_ID);
    assert.equal(q.redirect_uri, app.url + 'oauth.html');
    assert.equal(q.scope, 'openid email https://www.googleapis.com/auth/drive.file');
    assert.deepEqual([q.response_type, q.access_type, q.prompt, q.include_granted_scopes, q.code_challenge_method], ['code', 'offline', 'consent', 'true', 'S256']);
    assert.match(pending.verifier, /^[A-Za-z0-9_-]{64}$/);
    assert.match(pending.state, /^[A-Za-z0-9_-]{16}$/);
    assert.equal(q.state, pending.state);
    assert.equal(q.code_challenge, createHash('sha256').update(pending.verifier).digest('base64url'));
    assert.equal(pending.at, now);

    // Google sends the popup back to the return page.
    const payload = Buffer.from(JSON.stringify({ email: 'مكتب@example.com' })).toString('base64url');
    g.exchange = { access_token: 'tok', refresh_token: 'r-new', expires_in: 3600, id_token: 'h.' + payload + '.s' };
    await context.unroute('**/api/token');
    await context.route('**/api/token', (route) => {
        g.log.push({ kind: 'exchange', body: route.request().postDataJSON() });
        return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(g.exchange) });
    });
    await popup.goto(`${app.url}oauth.html?state=${q.state}&code=4%2Fcode+x&scope=email`);
    await popup.getByRole('heading', { name: 'تم ربط الحساب' }).waitFor();
    assert.deepEqual(g.log.find((e) => e.kind === 'exchange').body, { code: '4/code x', code_verifier: pending.verifier, redirect_uri: q.redirect_uri });

    await page.getByText('متصل بحساب جوجل').waitFor();
    await page.getByText('مكتب@example.com').waitFor();
    assert.equal(await status(page).textContent(), '');
    const s = await readStorage(page, 'sijilon.backup.v1');
    assert.deepEqual([s.refresh_token, s.auto, s.email], ['r-new', true, 'مكتب@example.com']);
    assert.equal(await page.getByRole('checkbox', { name: 'نسخ تلقائي كل يوم' }).isChecked(), true);
    await context.close();
});

test('a blocked popup, and a popup closed without signing in, are told', async () => {
    const { page, context } = await openOffice(app, office, { init: () => { window.open = () => null; } });
    await backupTab(page);
    await page.getByRole('button', { name: 'ربط حساب جوجل' }).click();
    await page.locator('#bk-status.sj-err').getByText('المتصفح منع فتح نافذة جوجل. اسمح بالنوافذ المنبثقة وجرب تاني.').waitFor();
    await context.close();

    const second = await openOffice(app, office, { now: false });
    await second.context.route('https://accounts.google.com/**', (route) => route.fulfill({ status: 200, body: 'Google' }));
    await second.page.clock.install({ time: new Date(NOW) });
    await backupTab(second.page);
    const [popup] = await Promise.all([second.page.waitForEvent('popup'), second.page.getByRole('button', { name: 'ربط حساب جوجل' }).click()]);
    await popup.close();
    await second.page.clock.runFor(170000);
    assert.equal(await status(second.page).textContent(), 'كمّل تسجيل الدخول في نافذة جوجل…');
    await second.page.clock.runFor(12000);
    await second.page.locator('#bk-status.sj-err').getByText('ما وصلنيش إذن من جوجل. جرب تاني.').waitFor();
    await second.context.close();
});

test('backup now: an expiring token is refreshed, the folder is found or made, the multipart body as Drive wants it, then remembered', async () => {
    const { page, context } = await openConnected({}, { state: { expires_at: now + 59000 } });
    const g = await fakeGoogle(context, { refresh: 'no-expiry' });
    await backupTab(page);
    await page.getByRole('button', { name: 'نسخ احتياطي الآن' }).click();
    await status(page).getByText('تم النسخ الاحتياطي على درايف: 2 موكل، 1 قضية، 1 جلسة').waitFor();

    const relay = g.log.find((e) => e.kind === 'relay');
    assert.deepEqual(relay.body, { grant_type: 'refresh_token', refresh_token: 'refresh-1' });
    assert.equal(relay.headers['content-type'], 'application/json');
    const [search, make] = g.log.filter((e) => e.path === '/drive/v3/files');
    assert.deepEqual(search.query, { q: `name='${FOLDER}' and mimeType='${FOLDER_TYPE}' and trashed=false`, spaces: 'drive', fields: 'files(id,name)' });
    assert.deepEqual([make.method, make.query, make.body], ['POST', { fields: 'id' }, { name: FOLDER, mimeType: FOLDER_TYPE }]);
    const folderId = g.items.find((i) => i.mimeType === FOLDER_TYPE).id;

    const [up] = uploads(g);
    assert.deepEqual(up.query, { uploadType: 'multipart', fields: 'id,name,createdTime,size' });
    const boundary = 'sijilon' + now.toString(36);
    assert.equal(up.headers['content-type'], 'multipart/related; boundary=' + boundary);
    assert.equal(up.headers.authorization, 'Bearer ' + g.token);
    const file = g.backups()[0];
    const text = file.content.toString('utf8');
    const type = 'Content-Type: application/json; charset=UTF-8\r\n\r\n';
    assert.equal(up.body, `--${boundary}\r\n${type}{"name":"sijilon-backup-2026-12-16-1000.json","parents":["${folderId}"],"mimeType":"application/json"}\r\n`
        + `--${boundary}\r\n${type}${text}\r\n--${boundary}--`);
    const payload = JSON.parse(text);
    assert.equal(text, JSON.stringify(payload, null, 1));
    assert.deepEqual(payload.data[CLIENTS], office[CLIENTS]);

    const s = await readStorage(page, 'sijilon.backup.v1');
    assert.equal(s.expires_at, now + HOUR); // no expires_in: one hour
    assert.deepEqual([s.folderId, s.lastBackupAt, s.lastBackupName, s.lastBackupCounts],
        [folderId, '2026-12-16T08:00:00.000Z', file.name, { clients: 2, cases: 1, hearings: 1, documents: 0 }]);
    await page.getByText('آخر نسخة ١٦ ديسمبر ٢٠٢٦ في ١٠:٠٠ ص').waitFor();

    // The second backup neither refreshes nor searches again.
    const before = g.log.length;
    await page.getByRole('tab', { name: 'الاحتياطي' }).click();
    await page.getByRole('button', { name: 'نسخ احتياطي الآن' }).click();
    await status(page).getByText('تم النسخ الاحتياطي على درايف', { exact: false }).waitFor();
    await assertEventually(() => g.backups().length === 2);
    assert.deepEqual(g.log.slice(before).filter((e) => e.kind === 'relay' || e.path === '/drive/v3/files' && !e.query.q?.includes('in parents')), []);
    await context.close();
});

async function assertEventually(fn, ms = 10000) {
    const end = Date.now() + ms;
    while (!fn()) {
        if (Date.now() > end) assert.fail('condition not reached: ' + fn);
        await new Promise((r) => setTimeout(r, 50));
    }
}

test('a backup above 5 MB goes up in resumable chunks with progress; a vanished folder is found again once', async () => {
    const { page, context } = await openConnected({}, { state: { folderId: 'deleted-folder' } });
    const g = await fakeGoogle(context);
    const folder = g.add({ name: FOLDER, mimeType: FOLDER_TYPE });
    await page.evaluate(async () => {
        const bytes = new Uint8Array(6 * 1024 * 1024);
        for (let o = 0; o < bytes.length; o += 65536) crypto.getRandomValues(bytes.subarray(o, o + 65536));
        const db = await openDocsDb();
        await new Promise((resolve) => {
            const tx = db.transaction('files', 'readwrite');
            tx.objectStore('files').put({ id: 'big', caseId: 'k1', name: 'كبير.pdf', blob: new Blob([bytes], { type: 'application/pdf' }) });
            tx.oncomplete = resolve;
        });
        db.close();
    });
    await backupTab(page);
    await page.getByRole('button', { name: 'نسخ احتياطي الآن' }).click();
    await status(page).getByText(/^جاري النسخ على درايف… بيرفع/).waitFor();
    await status(page).getByText('تم النسخ الاحتياطي على درايف: 2 موكل، 1 قضية، 1 جلسة').waitFor();

    const starts = uploads(g);
    assert.equal(starts.length, 2);
    assert.deepEqual(starts.map((e) => e.body.parents), [['deleted-folder'], [folder.id]]);
    assert.deepEqual(starts[1].query, { uploadType: 'resumable', fields: 'id,name,createdTime,size' });
    assert.deepEqual(starts[1].body, { name: 'sijilon-backup-2026-12-16-1000.json', parents: [folder.id], mimeType: 'application/json' });
    assert.equal(starts[1].headers['x-upload-content-type'], 'application/json');
    const [file] = g.backups();
    const total = file.content.length;
    assert.equal(starts[1].headers['x-upload-content-length'], String(total));
    const chunk = 4 * 1024 * 1024;
    assert.deepEqual(g.log.filter((e) => e.method === 'PUT').map((e) => e.range),
        [[0, chunk - 1, total, chunk], [chunk, 2 * chunk - 1, total, chunk], [2 * chunk, total - 1, total, total - 2 * chunk]]);
    const payload = JSON.parse(file.content.toString('utf8'));
    assert.equal(payload.data['sijilon.documents.v1'][0].b64.length, 8 * 1024 * 1024);
    assert.equal((await readStorage(page, 'sijilon.backup.v1')).folderId, folder.id);
    await context.close();
});

test('after the 31st upload the folder keeps the newest 30 copies; other files are never touched', async () => {
    const { page, context } = await openConnected();
    const g = await fakeGoogle(context);
    const folder = g.add({ name: FOLDER, mimeType: FOLDER_TYPE });
    await page.evaluate((id) => { const s = JSON.parse(localStorage.getItem('sijilon.backup.v1')); s.folderId = id; localStorage.setItem('sijilon.backup.v1', JSON.stringify(s)); }, folder.id);
    g.add({ name: 'ملاحظات.json', parents: [folder.id], content: Buffer.from('{}') });
    for (let i = 0; i < 30; i++) g.add({ name: `sijilon-backup-2026-11-${String(i % 28 + 1).padStart(2, '0')}-0900.json`, parents: [folder.id], content: Buffer.from('{}') });
    g.add({ name: 'sijilon-backup-notes.txt', parents: [folder.id], content: Buffer.from('x') });
    const oldest = g.backups().find((i) => i.name.startsWith('sijilon-backup-') && i.name.endsWith('.json'));
    await backupTab(page);
    await page.getByRole('button', { name: 'نسخ احتياطي الآن' }).click();
    await status(page).getByText(/^تم النسخ الاحتياطي/).waitFor();
    await assertEventually(() => g.log.some((e) => e.method === 'DELETE'));
    await assertEventually(() => g.backups().length === 32);
    assert.deepEqual(g.log.filter((e) => e.method === 'DELETE').map((e) => e.path), ['/drive/v3/files/' + oldest.id]);
    assert.ok(g.backups().some((i) => i.name === 'ملاحظات.json') && g.backups().some((i) => i.name === 'sijilon-backup-notes.txt'));
    const list = g.log.find((e) => e.query.q === `'${folder.id}' in parents and trashed=false`);
    assert.deepEqual(list.query, { q: `'${folder.id}' in parents and trashed=false`, orderBy: 'createdTime desc', pageSize: '100', fields: 'files(id,name,createdTime,size)' });
    await context.close();
});

test('restore from Drive: at most 20 copies newest first with inert names, the chosen copy confirmed and restored', async () => {
    const { page, context } = await openConnected();
    const g = await fakeGoogle(context);
    const folder = g.add({ name: FOLDER, mimeType: FOLDER_TYPE });
    const copy = (createdTime, clients) => Buffer.from(JSON.stringify({
        app: 'sijilon', format: 1, createdAt: createdTime, appVersion: 25, counts: { clients: clients.length, cases: 0, hearings: 0, documents: 0 },
        data: { [CLIENTS]: clients, 'sijilon.documents.v1': [] },
    }, null, 1));
    for (let i = 1; i <= 29; i++) {
        const t = `2026-11-${String(i).padStart(2, '0')}T09:00:00.000Z`;
        g.add({ name: `sijilon-backup-2026-11-${String(i).padStart(2, '0')}-1100.json`, parents: [folder.id], createdTime: t, content: copy(t, [client('old' + i, 'قديم')]) });
    }
    const newest = g.add({ name: 'sijilon-backup-<img src=x onerror=alert(1)>.json', parents: [folder.id], createdTime: '2026-12-15T18:30:00.000Z',
        content: copy('2026-12-15T18:30:00.000Z', [client('n1', 'نادية <i>سليم</i>')]) });
    await page.evaluate((id) => { const s = JSON.parse(localStorage.getItem('sijilon.backup.v1')); s.folderId = id; localStorage.setItem('sijilon.backup.v1', JSON.stringify(s)); }, folder.id);
    await backupTab(page);
    await page.getByRole('button', { name: /استرجاع نسخة/ }).click();
    const dialog = page.getByRole('dialog', { name: 'استرجاع نسخة احتياطية' });
    await dialog.getByText('اختار النسخة اللي عايز ترجعها. البيانات الحالية هتتحفظ نسخة محلية قبل الاسترجاع.').waitFor();
    const picks = dialog.locator('[data-bk-pick]');
    assert.equal(await picks.count(), 20);
    assert.equal(await picks.first().getAttribute('data-bk-pick'), newest.id);
    assert.equal(await picks.first().locator('b').textContent(), '١٥ ديسمبر ٢٠٢٦ في ٨:٣٠ م');
    assert.equal(await picks.first().locator('small').textContent(), `${newest.name} — ${Math.round(newest.content.length / 1024)} كيلو`);
    assert.equal(await dialog.locator('img').count(), 0);

    await picks.first().click();
    const confirm = page.getByRole('dialog', { name: 'تأكيد الاسترجاع' });
    await confirm.getByText('النسخة دي اتعملت في ١٥ ديسمبر ٢٠٢٦ في ٨:٣٠ م وفيها:').waitFor();
    await confirm.getByText('1 موكل — 0 قضية — 0 جلسة', { exact: true }).waitFor();
    await confirm.getByRole('button', { name: 'استرجع النسخة' }).click();
    await status(page).getByText('تم استرجاع النسخة. البيانات رجعت على الجهاز.').waitFor();
    assert.deepEqual(await readStorage(page, CLIENTS), [client('n1', 'نادية <i>سليم</i>')]);
    assert.deepEqual(await readStorage(page, CASES), []);
    await context.close();
});

const failures = [
    ['a refresh refused during a backup disconnects', 'backup', (g) => { g.refresh = 'fail'; }, 'انتهى إذن جوجل. اربط الحساب تاني.', false],
    ['a refresh the relay could not take to Google (no internet) keeps the account', 'backup', (g) => { g.refresh = 'unreached'; }, 'مفيش اتصال بالإنترنت. النسخة اتعملت لما النت يرجع.', true],
    ['a refresh Google did not answer in time keeps the account', 'backup', (g) => { g.refresh = 'late'; }, 'مفيش اتصال بالإنترنت. النسخة اتعملت لما النت يرجع.', true],
    ['a refresh Google failed on its side keeps the account', 'backup', (g) => { g.refresh = 'google-down'; }, 'ما قدرتش أنسخ على درايف. جرب تاني.', true],
    ['a 401 from Drive during a backup disconnects', 'backup', (g) => { g.unauthorized = true; }, 'انتهى إذن جوجل. اربط الحساب تاني.', false],
    ['no network during a backup', 'backup', (g) => { g.network = 'down'; }, 'مفيش اتصال بالإنترنت. النسخة اتعملت لما النت يرجع.', true],
    ['a refresh refused while listing keeps the account', 'list', (g) => { g.refresh = 'fail'; }, 'ما قدرتش أجيب النسخ من درايف. جرب تاني.', true],
    ['a folder without copies', 'list', () => {}, 'مفيش نسخ محفوظة على درايف لحد الآن.', true],
    ['a copy that cannot be downloaded', 'pick', (g) => { g.downloadFails = true; }, 'ما قدرتش أحمّل النسخة. جرب تاني.', true],
    ['a copy that is not a backup', 'pick', (g) => { g.backups()[0].content = Buffer.from('{"app":"other","data":{}}'); }, 'الملف ده مش نسخة صالحة من التطبيق.', true],
];

for (const [name, action, arrange, text, stillConnected] of failures) {
    test(`Drive failure: ${name}`, async () => {
        const { page, context } = await openConnected({}, { state: { expires_at: action === 'backup' && name.includes('refresh') || action === 'list' ? now : now + HOUR } });
        const g = await fakeGoogle(context);
        const folder = g.add({ name: FOLDER, mimeType: FOLDER_TYPE });
        if (action === 'pick') g.add({ name: 'sijilon-backup-2026-12-01-0900.json', parents: [folder.id], content: Buffer.from('{"app":"sijilon","data":{}}') });
        arrange(g);
        await backupTab(page);
        if (action === 'backup') await page.getByRole('button', { name: 'نسخ احتياطي الآن' }).click();
        else await page.getByRole('button', { name: /استرجاع نسخة/ }).click();
        if (action === 'pick') await page.getByRole('dialog').locator('[data-bk-pick]').first().click();
        await page.locator('#bk-status.sj-err').getByText(text, { exact: true }).waitFor();
        const s = await readStorage(page, 'sijilon.backup.v1');
        assert.equal(Boolean(s.refresh_token), stillConnected);
        await page.getByText(stillConnected ? 'متصل بحساب جوجل' : 'مش متصل بجوجل درايف').waitFor();
        if (name.includes('401')) assert.equal(s.access_token, undefined);
        await context.close();
    });
}

const autoCases = [
    ['19 hours after the last at start: none', 19, null],
    ['20 hours after the last at start: one silent backup', 20, 'start'],
    ['19 hours at start, 20 on return to the page: one then', 19, 'visible'],
];

for (const [name, hours, when] of autoCases) {
    test(`automatic backup: ${name}`, async () => {
        const last = new Date(now - hours * HOUR).toISOString();
        const { page, context } = await openOffice(app, { ...office, 'sijilon.backup.v1': connectedState({ auto: undefined, lastBackupAt: last }) }, { now: false });
        const g = await fakeGoogle(context);
        g.add({ name: FOLDER, mimeType: FOLDER_TYPE });
        await page.clock.install({ time: new Date(NOW) });
        await page.reload();
        await page.clock.runFor(3000);
        if (when === 'visible') {
            await page.clock.setSystemTime(new Date(now + HOUR));
            await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
        }
        if (when) {
            await assertEventually(() => g.backups().length === 1);
            await backupTab(page);
            assert.equal(await status(page).textContent(), ''); // silent
        } else {
            // A backup by hand goes through: no automatic one is running or was made.
            await backupTab(page);
            await page.getByRole('button', { name: 'نسخ احتياطي الآن' }).click();
            await status(page).getByText(/^تم النسخ الاحتياطي/).waitFor();
            assert.equal(g.backups().length, 1);
        }
        await page.getByText(/^آخر نسخة /).waitFor();
        assert.notEqual((await readStorage(page, 'sijilon.backup.v1')).lastBackupAt, last);
        await context.close();
    });
}

test('automatic backup: a window taking the office over while the other is uploading leaves the backup to it', async () => {
    const last = new Date(now - 21 * HOUR).toISOString();
    const { page, context } = await openOffice(app, { ...office, 'sijilon.backup.v1': connectedState({ auto: undefined, lastBackupAt: last }) }, { now: false });
    const g = await fakeGoogle(context);
    g.add({ name: FOLDER, mimeType: FOLDER_TYPE });
    // Uploads wait until let go, as a large one on a slow line.
    let letGo;
    const held = new Promise((resolve) => { letGo = resolve; });
    const uploads = [];
    await context.route('https://www.googleapis.com/upload/**', async (route) => {
        uploads.push(route.request().frame().page() === page ? 'first' : 'second');
        await held;
        await route.fallback();
    });
    await page.clock.install({ time: new Date(NOW) });
    await page.reload();
    await page.clock.runFor(3000);
    await assertEventually(() => uploads.length === 1);
    // A second window takes the office over and comes back to the front meanwhile.
    const second = await context.newPage();
    await second.clock.install({ time: new Date(now + 5000) });
    await second.goto(page.url());
    await second.getByRole('button', { name: 'استخدم هنا' }).click();
    await second.locator('#sj-away-title').waitFor({ state: 'hidden' });
    await second.clock.runFor(3000);
    await second.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await second.waitForTimeout(1000);
    letGo();
    await assertEventually(() => g.backups().length === 1);
    await second.waitForTimeout(1000);
    assert.deepEqual(uploads, ['first']);
    assert.equal(g.backups().length, 1);
    await context.close();
});

test('disconnecting revokes the refresh token and keeps only the switch', async () => {
    const { page, context } = await openConnected({}, { state: { folderId: 'f', lastBackupAt: '2026-12-15T08:00:00.000Z', lastRestoreAt: 'x' } });
    const g = await fakeGoogle(context);
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.getByRole('tab', { name: 'إعدادات' }).click();
    await page.getByText('متصلة بدرايف').waitFor();
    await page.getByRole('button', { name: 'فصل الحساب' }).click();
    await page.getByText('اختيارية').waitFor();
    assert.deepEqual(await readStorage(page, 'sijilon.backup.v1'), { auto: false });
    await assertEventually(() => g.log.some((e) => e.kind === 'revoke'));
    const revoke = g.log.find((e) => e.kind === 'revoke');
    assert.deepEqual([revoke.method, revoke.url], ['POST', 'https://oauth2.googleapis.com/revoke?token=refresh-1']);
    assert.equal(await page.getByRole('button', { name: 'فصل الحساب' }).count(), 0);
    await context.close();
});
