// مكتب سجيلون — backups and the account screen: the backup payload, backup
// files and restore, the Google Drive backup, the account screen with the
// office profile and the avatars. Publishes SijilonBackup and renderAccount.
(function () {
    'use strict';

    const CONFIG = {
        clientId: OAUTH_CLIENT_ID,
        scope: 'openid email https://www.googleapis.com/auth/drive.file',
        folderName: 'مكتب سجيلون — نسخ احتياطية',
        keep: 30,
        autoAfterHours: 20,
        keys: [CLIENTS_KEY, CASES_KEY, HEARINGS_KEY,
            'sijilon.ledger.v1', 'sijilon.installments.v1', 'sijilon.tasks.v1'],
    };
    const DOCS = 'sijilon.documents.v1';
    const STATE_KEY = 'sijilon.backup.v1';
    const OAUTH_KEY = 'sijilon.oauth.v1';
    const PROFILE_KEY = 'sijilon.profile.v1';
    const PRE_RESTORE_KEY = 'sijilon.preRestore.v1';

    const AUTH_URL = 'https://accounts.google.com/o/oauth2/v2/auth';
    const REVOKE_URL = 'https://oauth2.googleapis.com/revoke';
    const FILES_URL = 'https://www.googleapis.com/drive/v3/files';
    const UPLOAD_URL = 'https://www.googleapis.com/upload/drive/v3/files';
    const FOLDER_TYPE = 'application/vnd.google-apps.folder';
    // Google documents its one-request (multipart) upload for files up to 5 MB;
    // anything larger goes through a resumable session in chunks, which also
    // gives the progress shown while it runs.
    const MULTIPART_MAX = 5 * 1024 * 1024;
    const CHUNK = 4 * 1024 * 1024; // a multiple of 256 KiB, as Drive asks
    const HOUR = 3600000;

    const MSG_INVALID = 'الملف ده مش نسخة صالحة من التطبيق.';
    const MSG_RESTORED = 'تم استرجاع النسخة. البيانات رجعت على الجهاز.';
    const LIST_NAMES = {
        [CLIENTS_KEY]: 'الموكلين', [CASES_KEY]: 'القضايا', [HEARINGS_KEY]: 'الجلسات',
        'sijilon.ledger.v1': 'الحسابات', 'sijilon.installments.v1': 'الأقساط', 'sijilon.tasks.v1': 'المهام',
    };

    const ICON = {
        cloud: '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M7 18a4.5 4.5 0 0 1-.6-8.96A6 6 0 0 1 18 9a4 4 0 0 1 0 9z"/><path d="M12 16v-5M9.5 13.5 12 11l2.5 2.5"/></svg>',
        save: '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M12 4v11M7.5 10.5 12 15l4.5-4.5"/><path d="M5 19h14"/></svg>',
        restore: '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M4 12a8 8 0 1 0 2.4-5.7"/><path d="M4 4v4.5h4.5"/><path d="M12 8v4l3 2"/></svg>',
        shield: '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M12 3 5 6v5c0 4.4 3 8.2 7 10 4-1.8 7-5.6 7-10V6z"/><path d="m9 12 2 2 4-4"/></svg>',
        camera: '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M4 8h3l2-3h6l2 3h3v11H4z"/><circle cx="12" cy="13" r="3.5"/></svg>',
    };

    // ---- in-memory state ---------------------------------------------------------
    let acctTab = 'tools';
    let status = '';
    let statusErr = false;
    let busy = false;
    let pending = null;   // the payload waiting for the user's confirmation
    let pollTimer = null;
    // The current tab holding the focus for a control that could not take it
    // (a button disabled while its work runs), which gets it back once it can.
    let focusBack = null;

    // ---- stored records ----------------------------------------------------------
    function writeObject(key, o) {
        try {
            localStorage.setItem(key, JSON.stringify(o));
            return true;
        } catch (e) {
            return false;
        }
    }

    /**
     * The backup state record (tokens, folder, last backup and restore); empty when absent.
     * @returns {Object}
     */
    function state() { return readStoredObject(STATE_KEY); }

    function patchState(patch) {
        const s = state();
        for (const k of Object.keys(patch)) {
            if (patch[k] === undefined) delete s[k];
            else s[k] = patch[k];
        }
        writeObject(STATE_KEY, s);
        return s;
    }

    const connected = () => typeof state().refresh_token === 'string' && state().refresh_token !== '';
    const profile = () => readStoredObject(PROFILE_KEY);

    // ---- small helpers ------------------------------------------------------------
    function stamp(d) {
        return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + '-' + pad(d.getHours()) + pad(d.getMinutes());
    }

    /** @returns {string} "sijilon-backup-YYYY-MM-DD-HHMM.json" for the local time now */
    function backupFileName() { return 'sijilon-backup-' + stamp(new Date()) + '.json'; }

    const momentFmt = new Intl.DateTimeFormat('ar-EG', { day: 'numeric', month: 'long', year: 'numeric', hour: 'numeric', minute: '2-digit' });
    function momentWords(iso) {
        const d = new Date(asText(iso));
        return isNaN(d.getTime()) ? asText(iso) : momentFmt.format(d);
    }

    const percentFmt = new Intl.NumberFormat('ar-EG', { style: 'percent', maximumFractionDigits: 0 });
    const sizeFmt = new Intl.NumberFormat('ar-EG', { maximumFractionDigits: 1 });

    function base64url(bytes) {
        let s = '';
        for (const b of bytes) s += String.fromCharCode(b);
        return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
    }

    function randomText(n) {
        return base64url(crypto.getRandomValues(new Uint8Array(n)));
    }

    function failure(kind, message) {
        const e = /** @type {Error & {kind: string}} */ (new Error(message || kind));
        e.kind = kind;
        return e;
    }

    // Network failures reach fetch callers as TypeError.
    function netFailure(err) {
        return err && (err.kind === 'net' || err.name === 'TypeError' || (typeof navigator !== 'undefined' && navigator.onLine === false));
    }

    // ---- base64 ---------------------------------------------------------------------
    // The browser's own codecs where it has them: the payload of a full office
    // is tens of megabytes of document bytes.
    function blobToBase64(blob) {
        if (typeof Uint8Array.prototype.toBase64 === 'function') {
            return blob.arrayBuffer().then((buf) => new Uint8Array(buf).toBase64());
        }
        return new Promise((resolve, reject) => {
            const r = new FileReader();
            r.onload = () => {
                const url = String(r.result);
                resolve(url.slice(url.indexOf(',') + 1));
            };
            r.onerror = () => reject(r.error);
            r.readAsDataURL(blob);
        });
    }

    /** @returns {Uint8Array|null} the bytes, or null when the text is not base64 */
    function base64ToBytes(b64) {
        if (typeof b64 !== 'string') return null;
        try {
            if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(b64);
            const bin = atob(b64);
            const out = new Uint8Array(bin.length);
            for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
            return out;
        } catch (e) {
            return null;
        }
    }

    // ---- the payload ----------------------------------------------------------------
    function readList(key) {
        try {
            const v = JSON.parse(localStorage.getItem(key));
            return Array.isArray(v) ? v : [];
        } catch (e) {
            return [];
        }
    }

    function idbRequest(req) {
        return new Promise((resolve, reject) => {
            req.onsuccess = () => resolve(req.result);
            req.onerror = () => reject(req.error);
        });
    }

    // Every record of the documents store, in key order, in one read-only
    // transaction; the connection closes when it completes.
    async function readDocRecords() {
        const db = await openDocsDb();
        try {
            const tx = db.transaction('files', 'readonly');
            const done = new Promise((resolve) => { tx.oncomplete = tx.onabort = tx.onerror = resolve; });
            const all = await idbRequest(tx.objectStore('files').getAll());
            await done;
            return all;
        } finally {
            db.close();
        }
    }

    async function documentEntries(progress) {
        let records;
        try {
            records = await readDocRecords();
        } catch (e) {
            return [];
        }
        let read = 0;
        const entries = await Promise.all(records.map(async (r) => {
            try {
                const b64 = await blobToBase64(r.blob);
                return { id: asText(r.id), caseId: asText(r.caseId), name: asText(r.name), type: asText(r.blob && r.blob.type), b64 };
            } catch (e) {
                return null; // a file that cannot be read stays out
            } finally {
                read++;
                if (progress && records.length) progress(read, records.length);
            }
        }));
        return entries.filter(Boolean);
    }

    /**
     * Builds the full backup payload: the six lists and the case documents.
     * Never fails: what cannot be read is left out or counted as empty.
     * @param {(done: number, total: number) => void} [progress] called as documents are read
     * @returns {Promise<Object>}
     */
    async function buildPayload(progress) {
        const lists = CONFIG.keys.map(readList);
        const docs = await documentEntries(progress);
        const data = {};
        CONFIG.keys.forEach((k, i) => { data[k] = lists[i]; });
        data[DOCS] = docs;
        return {
            app: 'sijilon',
            format: 1,
            createdAt: new Date().toISOString(),
            appVersion: typeof APP_VERSION_CODE === 'number' ? APP_VERSION_CODE : null,
            counts: { clients: lists[0].length, cases: lists[1].length, hearings: lists[2].length, documents: docs.length },
            data,
        };
    }

    /**
     * The written form of a payload: JSON with one space of indentation per level.
     * @param {Object} p
     * @returns {string}
     */
    function payloadText(p) { return JSON.stringify(p, null, 1); }

    /**
     * Whether a parsed file is a backup of this application that can be
     * restored: `app` "sijilon", a `data` object, and every carried list a list
     * (a damaged member would otherwise be written over good data).
     * @param {*} p
     * @returns {boolean}
     */
    function isValid(p) {
        if (!p || typeof p !== 'object' || Array.isArray(p) || p.app !== 'sijilon') return false;
        const d = p.data;
        if (!d || typeof d !== 'object' || Array.isArray(d)) return false;
        for (const k of CONFIG.keys.concat(DOCS)) {
            if (Object.prototype.hasOwnProperty.call(d, k) && !Array.isArray(d[k])) return false;
        }
        return true;
    }

    /** @returns {string} "N موكل — N قضية — N جلسة[ — N مستند]" from the payload's counts */
    function countsLine(p) {
        const c = p && p.counts && typeof p.counts === 'object' ? p.counts : {};
        const n = (x) => {
            const v = Number(x);
            return isFinite(v) ? String(v) : '0';
        };
        let line = n(c.clients) + ' موكل — ' + n(c.cases) + ' قضية — ' + n(c.hearings) + ' جلسة';
        if (c.documents != null && Number(c.documents) !== 0) line += ' — ' + n(c.documents) + ' مستند';
        return line;
    }

    /**
     * The documents of a backup as Blobs, one per entry (null where an entry's
     * text is not base64). Where the browser can decode into a buffer it holds,
     * every document is decoded into one buffer and handed to one Blob, of
     * which each document is a slice: fresh memory and Blobs are what cost
     * most here, and this takes one of each instead of one per document.
     * @param {Array<any>} entries
     * @returns {Array<Blob|null>}
     */
    function documentBlobs(entries) {
        const typeOf = (e) => asText(e.type) || 'application/octet-stream';
        const texts = entries.map((e) => (e && typeof e === 'object' && typeof e.b64 === 'string' ? e.b64 : null));
        if (typeof (/** @type {any} */ (Uint8Array.prototype)).setFromBase64 !== 'function') {
            return texts.map((t, i) => {
                const bytes = t === null ? null : base64ToBytes(t);
                return bytes ? new Blob([/** @type {BlobPart} */ (bytes)], { type: typeOf(entries[i]) }) : null;
            });
        }
        const room = (t) => Math.ceil(t.length / 4) * 3;
        const all = new Uint8Array(texts.reduce((n, t) => n + (t === null ? 0 : room(t)), 0));
        const spans = [];
        let end = 0;
        for (const t of texts) {
            let span = null;
            if (t !== null) {
                try {
                    const { read, written } = /** @type {any} */ (all.subarray(end, end + room(t))).setFromBase64(t);
                    if (read === t.length) span = [end, end + written];
                } catch (x) { /* not base64 */ }
            }
            spans.push(span);
            if (span) end = span[1];
        }
        const whole = new Blob([/** @type {BlobPart} */ (all.subarray(0, end))]);
        return spans.map((sp, i) => (sp ? whole.slice(sp[0], sp[1], typeOf(entries[i])) : null));
    }

    /**
     * Empties the documents store and puts the backup's documents back, all in
     * one transaction. Once every document is handed over, `meanwhile` runs
     * while the database finishes writing; the promise settles when the
     * transaction has.
     * @param {Array<any>} entries
     * @param {() => void} meanwhile
     * @returns {Promise<{ written: number, bad: number }>}
     */
    async function writeDocuments(entries, meanwhile) {
        const db = await openDocsDb();
        try {
            return await new Promise((resolve, reject) => {
                const tx = db.transaction('files', 'readwrite');
                let written = 0;
                let bad = 0;
                tx.oncomplete = () => resolve({ written, bad });
                tx.onabort = tx.onerror = () => reject(tx.error || new Error('documents not written'));
                try {
                    const st = tx.objectStore('files');
                    st.clear();
                    documentBlobs(entries).forEach((blob, i) => {
                        if (!blob) { bad++; return; }
                        const e = entries[i];
                        st.put({ id: asText(e.id), caseId: asText(e.caseId), name: asText(e.name), blob });
                        written++;
                    });
                } catch (e) {
                    // Nothing of a half-written store stays: the clear goes too.
                    try { tx.abort(); } catch (x) { /* already ended */ }
                    reject(e);
                }
                // Committing now lets the database write while `meanwhile`
                // runs, instead of after it, when this task would end.
                try { tx.commit(); } catch (x) { /* aborted above, or commits on its own */ }
                meanwhile();
            });
        } finally {
            db.close();
        }
    }

    // The lists as they are now, each kept as its stored text.
    function storeSnapshot() {
        const parts = CONFIG.keys.map((k) => {
            let raw = null;
            try { raw = localStorage.getItem(k); } catch (e) { raw = null; }
            let ok = false;
            try { ok = raw !== null && Array.isArray(JSON.parse(raw)); } catch (e) { ok = false; }
            return JSON.stringify(k) + ':' + (ok ? raw : '[]');
        });
        try {
            localStorage.setItem(PRE_RESTORE_KEY, '{"at":' + JSON.stringify(new Date().toISOString()) + ',"data":{' + parts.join(',') + '}}');
        } catch (e) { /* storage full: the restore goes on without it */ }
    }

    /**
     * Replaces the office's lists (and, when the payload carries them, its
     * documents) by the payload's, after keeping the current lists aside.
     * Reports on the status line once everything, documents included, is written.
     * @param {Object} p a payload that passed `isValid`
     * @returns {Promise<boolean>} whether everything was restored
     */
    async function applyPayload(p) {
        const data = p.data;
        const docs = Object.prototype.hasOwnProperty.call(data, DOCS) ? data[DOCS] : null;

        const failedLists = [];
        const writeLists = () => {
            storeSnapshot();
            for (const k of CONFIG.keys) {
                const list = Array.isArray(data[k]) ? data[k] : [];
                try {
                    localStorage.setItem(k, JSON.stringify(list));
                } catch (e) {
                    failedLists.push(LIST_NAMES[k]);
                }
            }
        };
        let docsFailed = false;
        let written = 0;
        let bad = 0;
        if (docs) {
            if (docs.length) progressStatus('بسترجع المستندات (' + docs.length + ' مستند)…');
            // The lists are written while the database stores the documents;
            // they are written whatever becomes of the documents.
            let listsDone = false;
            try {
                ({ written, bad } = await writeDocuments(docs, () => { listsDone = true; writeLists(); }));
            } catch (e) {
                docsFailed = true;
            }
            if (!listsDone) writeLists();
        } else {
            writeLists();
        }
        patchState({ lastRestoreAt: new Date().toISOString() });
        render();

        const problems = [];
        if (failedLists.length) problems.push('ما قدرتش أكتب ' + failedLists.join(' و') + ' (مساحة الجهاز)، وفضلت زي ما كانت');
        if (docsFailed) problems.push('المستندات ما رجعتش (' + docs.length + ' مستند)، والمستندات اللي كانت على الجهاز زي ما هي');
        else if (bad) problems.push(bad + ' مستند تالف في النسخة ما رجعش، والباقي رجع (' + written + ' مستند)');
        if (!problems.length) {
            setStatus(MSG_RESTORED, false);
            return true;
        }
        const restored = CONFIG.keys.filter((k) => !failedLists.includes(LIST_NAMES[k])).map((k) => LIST_NAMES[k]);
        setStatus('الاسترجاع ما كملش: ' + (restored.length ? 'رجعت ' + restored.join(' و') + '، لكن ' : '') + problems.join('؛ ') + '.', true);
        return false;
    }

    // ---- status line ------------------------------------------------------------------
    // A status change redraws the backup and settings tabs (buttons and
    // connection rows follow it); elsewhere only the line itself changes, so
    // nothing typed on the personal tab is lost.
    function setStatus(text, err) {
        status = asText(text);
        statusErr = !!err;
        refresh();
    }

    function clearStatus() { status = ''; statusErr = false; }

    // Progress while long work runs: the line changes in place, the screen stays.
    function progressStatus(text) {
        status = asText(text);
        statusErr = false;
        paintStatus();
        const d = document.getElementById('bk-dlg-status');
        if (d) d.textContent = status;
    }

    function paintStatus() {
        if (currentTab !== 'account') return;
        const el = document.getElementById('bk-status');
        if (!el) return;
        el.textContent = status;
        el.className = statusErr ? 'sj-err' : 'sj-ok';
    }

    function refresh() {
        if (currentTab !== 'account') return;
        if (acctTab === 'backup' || acctTab === 'settings' || !document.getElementById('bk-status')) draw();
        else paintStatus();
    }

    // ---- backup file -------------------------------------------------------------------
    async function exportFile() {
        progressStatus('بجهز ملف النسخة…');
        try {
            const p = await buildPayload((done, total) => progressStatus('بجهز ملف النسخة… المستندات ' + done + ' من ' + total));
            downloadFile(backupFileName(), payloadText(p), 'application/json');
        } catch (e) {
            // Past the longest text the browser can make (some hundreds of
            // megabytes of documents): said, instead of waiting on for ever.
            setStatus('ما قدرتش أعمل ملف النسخة. جرب تاني.', true);
            return;
        }
        setStatus('اتعمل ملف نسخة احتياطية على جهازك.', false);
    }

    async function importFile(file) {
        if (!file) return;
        progressStatus('بقرا الملف…');
        let p = null;
        try {
            p = JSON.parse(await file.text());
        } catch (e) {
            p = null;
        }
        if (!isValid(p)) {
            setStatus(MSG_INVALID, true);
            return;
        }
        clearStatus();
        paintStatus();
        confirmRestore('استرجاع من ملف', p, html`<p>الملف فيه: <b>${countsLine(p)}</b></p>
<p class="sj-hint">هيستبدل بيانات المكتب الحالية على هذا الجهاز.</p>`, 'استرجع');
    }

    function confirmRestore(title, p, body, yes) {
        pending = p;
        openDialog(title, html`${body}<div class="sj-actions"><button type="button" id="bk-yes" class="sj-btn primary">${yes}</button><button type="button" id="bk-no" class="sj-btn">إلغاء</button></div>`);
    }

    async function confirmed() {
        const p = pending;
        pending = null;
        closeDialog();
        if (!p) return;
        progressStatus('بسترجع النسخة…');
        await applyPayload(p);
    }

    // ---- Google: tokens and Drive ----------------------------------------------------------
    function relayUrl() { return new URL('../api/token', location.href).href; }

    async function accessToken() {
        const s = state();
        if (!s.refresh_token) throw failure('auth', 'not connected');
        if (s.access_token && typeof s.expires_at === 'number' && Date.now() < s.expires_at - 60000) return s.access_token;
        let res, body;
        try {
            res = await fetch(relayUrl(), {
                method: 'POST',
                headers: { 'Content-Type': 'application/json' },
                body: JSON.stringify({ grant_type: 'refresh_token', refresh_token: s.refresh_token }),
            });
        } catch (e) {
            throw failure('net', e.message);
        }
        try { body = await res.json(); } catch (e) { body = null; }
        const why = body && (body.error_description || body.error);
        // Only an answer of Google's refusing the token ends the connection. A
        // relay that could not reach Google (no internet, no answer in time)
        // and Google failing on its side answer in the 500 range: the token
        // stays for the next try.
        if (res.status >= 500) throw failure(body && (body.error === 'network' || body.error === 'timeout') ? 'net' : 'http', why);
        if (!res.ok || !body || !body.access_token) throw failure('refresh', why);
        const seconds = Number(body.expires_in) > 0 ? Number(body.expires_in) : 3600;
        patchState({ access_token: body.access_token, expires_at: Date.now() + seconds * 1000 });
        return body.access_token;
    }

    async function drive(url, opts = {}) {
        const token = await accessToken();
        let res;
        try {
            res = await fetch(url, { ...opts, headers: { ...(opts.headers || {}), Authorization: 'Bearer ' + token } });
        } catch (e) {
            throw failure('net', e.message);
        }
        if (res.status === 401) {
            patchState({ access_token: undefined, expires_at: undefined });
            throw failure('auth', 'unauthorized');
        }
        return res;
    }

    async function driveJson(url, opts) {
        const res = await drive(url, opts);
        if (!res.ok) throw failure('http', String(res.status));
        try {
            return await res.json();
        } catch (e) {
            return {};
        }
    }

    const query = (o) => Object.entries(o).map(([k, v]) => k + '=' + encodeURIComponent(v)).join('&');

    async function findFolder() {
        const remembered = state().folderId;
        if (remembered) return remembered;
        const q = "name='" + CONFIG.folderName.replace(/'/g, "\\'") + "' and mimeType='" + FOLDER_TYPE + "' and trashed=false";
        const found = await driveJson(FILES_URL + '?' + query({ q, spaces: 'drive', fields: 'files(id,name)' }));
        let id = Array.isArray(found.files) && found.files[0] && found.files[0].id;
        if (!id) {
            const made = await driveJson(FILES_URL + '?fields=id', {
                method: 'POST',
                headers: { 'Content-Type': 'application/json' },
                body: JSON.stringify({ name: CONFIG.folderName, mimeType: FOLDER_TYPE }),
            });
            id = made.id;
            if (!id) throw failure('http', 'folder not made');
        }
        patchState({ folderId: id });
        return id;
    }

    function multipartBody(boundary, meta, text) {
        const type = 'Content-Type: application/json; charset=UTF-8\r\n\r\n';
        return '--' + boundary + '\r\n' + type + JSON.stringify(meta) + '\r\n--' + boundary + '\r\n' + type + text + '\r\n--' + boundary + '--';
    }

    // Returns the response of the upload; a 404 means the folder is gone.
    async function sendFile(meta, text, progress) {
        const blob = new Blob([text], { type: 'application/json' });
        const fields = 'id,name,createdTime,size';
        if (blob.size <= MULTIPART_MAX) {
            const boundary = 'sijilon' + Date.now().toString(36);
            return drive(UPLOAD_URL + '?uploadType=multipart&fields=' + encodeURIComponent(fields), {
                method: 'POST',
                headers: { 'Content-Type': 'multipart/related; boundary=' + boundary },
                body: multipartBody(boundary, meta, text),
            });
        }
        const start = await drive(UPLOAD_URL + '?uploadType=resumable&fields=' + encodeURIComponent(fields), {
            method: 'POST',
            headers: {
                'Content-Type': 'application/json; charset=UTF-8',
                'X-Upload-Content-Type': 'application/json',
                'X-Upload-Content-Length': String(blob.size),
            },
            body: JSON.stringify(meta),
        });
        if (!start.ok) return start;
        const session = start.headers.get('Location');
        if (!session) throw failure('http', 'no upload session');
        let offset = 0;
        for (let guard = 0; guard < 100000; guard++) {
            const end = Math.min(offset + CHUNK, blob.size);
            if (progress) progress(offset / blob.size);
            const res = await drive(session, {
                method: 'PUT',
                headers: { 'Content-Range': 'bytes ' + offset + '-' + (end - 1) + '/' + blob.size },
                body: blob.slice(offset, end),
            });
            if (res.status !== 308) return res;
            // Drive says how much it holds; without the header the chunk counts as taken.
            const m = /bytes=0-(\d+)/.exec(res.headers.get('Range') || '');
            offset = m ? Number(m[1]) + 1 : end;
            if (offset >= blob.size) throw failure('http', 'upload not finished');
        }
        throw failure('http', 'upload did not end');
    }

    async function upload(p, progress) {
        const name = backupFileName();
        const text = payloadText(p);
        let folder = await findFolder();
        let res = await sendFile({ name, parents: [folder], mimeType: 'application/json' }, text, progress);
        if (res.status === 404) {
            // The remembered folder was deleted in Drive: find or make it again, once.
            patchState({ folderId: undefined });
            folder = await findFolder();
            res = await sendFile({ name, parents: [folder], mimeType: 'application/json' }, text, progress);
        }
        if (!res.ok) throw failure('http', String(res.status));
        let file = {};
        try { file = await res.json(); } catch (e) { file = {}; }
        patchState({ lastBackupAt: new Date().toISOString(), lastBackupName: asText(file.name) || name, lastBackupCounts: p.counts });
        return file;
    }

    async function listCopies() {
        const folder = await findFolder();
        const q = "'" + folder + "' in parents and trashed=false";
        const answer = await driveJson(FILES_URL + '?' + query({ q, orderBy: 'createdTime desc', pageSize: '100', fields: 'files(id,name,createdTime,size)' }));
        const files = Array.isArray(answer.files) ? answer.files : [];
        return files.filter((f) => f && /^sijilon-backup-.*\.json$/.test(asText(f.name)));
    }

    async function prune() {
        try {
            const copies = await listCopies();
            for (const f of copies.slice(CONFIG.keep)) {
                try { await drive(FILES_URL + '/' + encodeURIComponent(f.id), { method: 'DELETE' }); } catch (e) { /* the next prune tries again */ }
            }
        } catch (e) { /* pruning waits for the next upload */ }
    }

    async function download(id, progress) {
        const res = await drive(FILES_URL + '/' + encodeURIComponent(id) + '?alt=media');
        if (!res.ok) throw failure('http', String(res.status));
        const total = Number(res.headers.get('Content-Length')) || 0;
        if (!res.body || !total) return JSON.parse(await res.text());
        const reader = res.body.getReader();
        const chunks = [];
        let got = 0;
        for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            chunks.push(value);
            got += value.length;
            progress(Math.min(got / total, 1));
        }
        return JSON.parse(await new Blob(chunks).text());
    }

    // ---- Drive: the user's actions ----------------------------------------------------------
    /**
     * Makes a Drive backup now. Ignored while another backup or a listing runs.
     * @param {boolean} [silent] no progress or success text (the automatic backup)
     */
    async function backupNow(silent) {
        if (busy) return;
        if (!connected()) { refresh(); return; }
        busy = true;
        if (silent) refresh();
        else setStatus('جاري النسخ على درايف…', false);
        const step = (text) => { if (!silent) progressStatus('جاري النسخ على درايف… ' + text); };
        try {
            const p = await buildPayload((done, total) => step('المستندات ' + done + ' من ' + total));
            step('بيرفع ' + percentFmt.format(0));
            await upload(p, (share) => step('بيرفع ' + percentFmt.format(share)));
            busy = false;
            const c = p.counts;
            if (!silent) setStatus('تم النسخ الاحتياطي على درايف: ' + c.clients + ' موكل، ' + c.cases + ' قضية، ' + c.hearings + ' جلسة', false);
            else refresh();
            prune();
        } catch (e) {
            busy = false;
            if (e.kind === 'auth' || e.kind === 'refresh') {
                patchState({ refresh_token: undefined });
                setStatus('انتهى إذن جوجل. اربط الحساب تاني.', true);
            } else if (netFailure(e)) {
                setStatus('مفيش اتصال بالإنترنت. النسخة اتعملت لما النت يرجع.', true);
            } else {
                setStatus('ما قدرتش أنسخ على درايف. جرب تاني.', true);
            }
        }
    }

    // Connected, switched on and the last backup 20 hours old.
    function autoDue() {
        const s = state();
        if (!s.refresh_token || s.auto === false) return false;
        const last = Date.parse(asText(s.lastBackupAt));
        return isNaN(last) || Date.now() - last >= CONFIG.autoAfterHours * HOUR;
    }

    /**
     * Makes a silent Drive backup when one is due. Windows of the office take
     * turns: while one makes it the others leave it, and a window that comes
     * after finds it made.
     */
    function maybeAuto() {
        if (!autoDue()) return;
        const locks = navigator.locks;
        if (!locks) {
            backupNow(true);
            return;
        }
        locks.request('sijilon-drive-auto', { ifAvailable: true }, (lock) => (lock && autoDue() ? backupNow(true) : undefined))
            .catch(() => { /* no turn to be had: the next start or return to the page tries again */ });
    }

    async function restoreList() {
        if (busy) return;
        busy = true;
        setStatus('بجيب قائمة النسخ من درايف…', false);
        let copies;
        try {
            copies = await listCopies();
        } catch (e) {
            busy = false;
            setStatus('ما قدرتش أجيب النسخ من درايف. جرب تاني.', true);
            return;
        }
        busy = false;
        clearStatus();
        if (!copies.length) {
            setStatus('مفيش نسخ محفوظة على درايف لحد الآن.', true);
            return;
        }
        refresh();
        openDialog('استرجاع نسخة احتياطية', html`<p>اختار النسخة اللي عايز ترجعها. البيانات الحالية هتتحفظ نسخة محلية قبل الاسترجاع.</p>
<div class="bk-picks">${copies.slice(0, 20).map((f) => html`<button type="button" class="bk-pick" data-bk-pick="${f.id}"><b>${momentWords(f.createdTime)}</b><small>${asText(f.name)}${
            f.size != null && f.size !== '' && isFinite(Number(f.size)) ? ' — ' + Math.round(Number(f.size) / 1024) + ' كيلو' : ''}</small></button>`)}</div>
<p id="bk-dlg-status" class="sj-hint" role="status"></p>`);
    }

    async function pick(id) {
        dlgBody.querySelectorAll('[data-bk-pick]').forEach((b) => { b.disabled = true; });
        progressStatus('بجيب النسخة…');
        let p;
        try {
            p = await download(id, (share) => progressStatus('بجيب النسخة… ' + percentFmt.format(share)));
        } catch (e) {
            closeDialog();
            setStatus(e instanceof SyntaxError ? MSG_INVALID : 'ما قدرتش أحمّل النسخة. جرب تاني.', true);
            return;
        }
        if (!isValid(p)) {
            closeDialog();
            setStatus(MSG_INVALID, true);
            return;
        }
        clearStatus();
        paintStatus();
        confirmRestore('تأكيد الاسترجاع', p, html`<p>النسخة دي اتعملت في <b>${momentWords(p.createdAt)}</b> وفيها:</p>
<p><b>${countsLine(p)}</b></p>
<p class="sj-hint">الاسترجاع هيستبدل بيانات المكتب الحالية على هذا الجهاز بالنسخة دي. نسخة من الوضع الحالي هتتحفظ على الجهاز قبل الاستبدال.</p>`, 'استرجع النسخة');
    }

    // ---- Google sign-in ----------------------------------------------------------------------
    async function connect() {
        if (busy) return;
        if (!CONFIG.clientId) {
            setStatus('النسخة دي من البرنامج مش متوصلة بجوجل درايف. تقدر تحفظ نسخة على الجهاز بدل كده.', true);
            return;
        }
        if (!(window.crypto && crypto.subtle)) {
            setStatus('المتصفح ده مش بيدعم الربط الآمن. افتح الموقع من كروم أو سفاري.', true);
            return;
        }
        let stateValue, verifier, challenge;
        try {
            stateValue = randomText(12);
            verifier = randomText(48);
            challenge = base64url(new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier))));
        } catch (e) {
            setStatus('ما قدرتش أجهز طلب الربط. جرب تاني.', true);
            return;
        }
        writeObject(OAUTH_KEY, { verifier, state: stateValue, at: Date.now() });
        const redirect = location.origin + location.pathname.slice(0, location.pathname.lastIndexOf('/') + 1) + 'oauth.html';
        const url = AUTH_URL + '?' + query({
            client_id: CONFIG.clientId, redirect_uri: redirect, response_type: 'code', scope: CONFIG.scope,
            access_type: 'offline', prompt: 'consent', include_granted_scopes: 'true',
            code_challenge: challenge, code_challenge_method: 'S256', state: stateValue,
        });
        const win = window.open(url, 'sijilon_oauth', 'width=520,height=680');
        if (!win) {
            setStatus('المتصفح منع فتح نافذة جوجل. اسمح بالنوافذ المنبثقة وجرب تاني.', true);
            return;
        }
        setStatus('كمّل تسجيل الدخول في نافذة جوجل…', false);
        clearInterval(pollTimer);
        const started = Date.now();
        const startedReal = performance.now();
        pollTimer = setInterval(() => {
            if (connected()) {
                clearInterval(pollTimer);
                clearStatus();
                refresh();
            } else if (Math.max(Date.now() - started, performance.now() - startedReal) >= 180000) {
                clearInterval(pollTimer);
                setStatus('ما وصلنيش إذن من جوجل. جرب تاني.', true);
            }
        }, 1200);
    }

    function disconnect() {
        const s = state();
        if (s.refresh_token) {
            try {
                fetch(REVOKE_URL + '?token=' + encodeURIComponent(s.refresh_token), { method: 'POST', mode: 'no-cors' }).catch(() => {});
            } catch (e) { /* revocation is a courtesy */ }
        }
        writeObject(STATE_KEY, { auto: s.auto !== false });
        refresh();
    }

    // ---- avatars and the office profile ---------------------------------------------------------
    /** @returns {string} the first character of the lawyer's name, else the office's, else "م" */
    function avatarLetter(pf) {
        const name = asText(pf.lawyer).trim() || asText(pf.office).trim();
        return name ? Array.from(name)[0] : 'م';
    }

    function paintAvatar(el, letter, photo) {
        const target = el.querySelector('.sj-avatar-l') || el;
        const bg = photo ? 'url("' + photo.replace(/["\\\n\r]/g, '') + '")' : '';
        if (el.style.backgroundImage !== bg) {
            el.style.backgroundImage = bg;
            el.style.backgroundSize = photo ? 'cover' : '';
            el.style.backgroundPosition = photo ? 'center' : '';
            el.style.color = photo ? 'transparent' : '';
        }
        const text = photo ? '' : letter;
        if (target.textContent !== text) target.textContent = text;
    }

    function paintAvatars() {
        const pf = profile();
        const photo = /^data:image\//.test(asText(pf.photo)) ? asText(pf.photo) : '';
        const letter = avatarLetter(pf);
        pageQuery('#sj-avatar, .sj-avatar-big').forEach((el) => paintAvatar(el, letter, photo));
    }

    function decodeImage(file) {
        return new Promise((resolve, reject) => {
            const r = new FileReader();
            r.onerror = () => reject(r.error);
            r.onload = () => {
                const img = new Image();
                img.onload = () => resolve(img);
                img.onerror = () => reject(new Error('not an image'));
                img.src = String(r.result);
            };
            r.readAsDataURL(file);
        });
    }

    async function choosePhoto(file) {
        if (!file) return;
        let img;
        try {
            img = await decodeImage(file);
            if (!img.naturalWidth || !img.naturalHeight) throw new Error('empty image');
        } catch (e) {
            setStatus('الصورة دي مش مقروءة. جرب صورة تانية.', true);
            return;
        }
        const w = img.naturalWidth, h = img.naturalHeight, side = Math.min(w, h);
        const canvas = document.createElement('canvas');
        canvas.width = 220;
        canvas.height = 220;
        canvas.getContext('2d').drawImage(img, (w - side) / 2, (h - side) / 2, side, side, 0, 0, 220, 220);
        const pf = profile();
        pf.photo = canvas.toDataURL('image/jpeg', 0.82);
        if (!writeObject(PROFILE_KEY, pf)) {
            setStatus('تعذر الحفظ على هذا الجهاز.', true);
            return;
        }
        paintAvatars();
        refreshAll();
    }

    const PROFILE_FIELDS = [['pf-lawyer', 'lawyer'], ['pf-office', 'office'], ['pf-mobile', 'mobile'], ['pf-nid', 'nid'], ['pf-bar', 'bar'], ['pf-address', 'address']];

    function saveProfile() {
        const pf = profile();
        for (const [id, member] of PROFILE_FIELDS) pf[member] = val(id);
        // A write the browser refused is told, and the fields keep what was typed.
        if (!writeObject(PROFILE_KEY, pf)) {
            setStatus('تعذر الحفظ على هذا الجهاز.', true);
            return;
        }
        status = 'تم حفظ البيانات على الجهاز.';
        statusErr = false;
        refreshAll();
    }

    // A redraw that keeps what the tab shows in step with the profile.
    function refreshAll() {
        if (currentTab === 'account') draw();
        paintAvatars();
    }

    // ---- storage safety ---------------------------------------------------------------------------
    // Documents in IndexedDB can be evicted under storage pressure unless the
    // browser is asked to keep them.
    function askPersist() {
        try {
            if (navigator.storage && typeof navigator.storage.persist === 'function') navigator.storage.persist().catch(() => {});
        } catch (e) { /* not offered */ }
    }

    function sizeWords(bytes) {
        const mb = bytes / (1024 * 1024);
        return mb >= 1024 ? sizeFmt.format(mb / 1024) + ' جيجابايت' : sizeFmt.format(mb) + ' ميجابايت';
    }

    function showUsage() {
        const row = document.getElementById('bk-usage');
        if (!row || !(navigator.storage && typeof navigator.storage.estimate === 'function')) return;
        navigator.storage.estimate().then((est) => {
            const cell = document.getElementById('bk-usage');
            if (!cell || !est || !(est.quota > 0)) return;
            const share = (Number(est.usage) || 0) / est.quota;
            cell.textContent = sizeWords(Number(est.usage) || 0) + ' من ' + sizeWords(est.quota) + ' (' + percentFmt.format(share) + ')';
            const warn = document.getElementById('bk-usage-warn');
            if (warn) {
                warn.textContent = share > 0.8
                    ? 'تنبيه: بيانات المكتب مالية أكتر من ' + percentFmt.format(0.8) + ' من المساحة اللي المتصفح سايبها للتطبيق. خد نسخة احتياطية دلوقتي، واحذف مستندات مش محتاجها.'
                    : '';
                warn.hidden = !(share > 0.8);
            }
        }).catch(() => {});
    }

    // ---- the account screen ---------------------------------------------------------------------------
    const TABS = [['tools', 'أدوات مكتبك'], ['me', 'بياناتي'], ['backup', 'الاحتياطي'], ['settings', 'إعدادات'], ['about', 'عن التطبيق']];

    function versionText() {
        const name = typeof APP_VERSION_NAME !== 'undefined' && APP_VERSION_NAME ? APP_VERSION_NAME : '—';
        return name + (typeof APP_VERSION_CODE !== 'undefined' ? ' (رقم ' + APP_VERSION_CODE + ')' : '');
    }

    const privacyLink = () => html`<a href="../privacy.html" target="_blank" rel="noopener">سياسة الخصوصية</a>`;
    const fileInput = () => html`<input type="file" id="bk-file" accept="application/json,.json" hidden>`;
    const tile = (attr, label, caption, icon, primary) => html`<button type="button" class="sj-bk-tile${primary ? ' primary' : ''}" ${raw(attr)}>${raw(icon)}<b>${label}</b><small>${caption}</small></button>`;

    function toolsTab() {
        /** @type {string|SafeHtml} */
        let panel = '';
        try {
            if (window.SijilonPro && typeof window.SijilonPro.panel === 'function') panel = window.SijilonPro.panel();
        } catch (e) { panel = ''; }
        // The tools module's own markup, built by it.
        return html`<div class="bk-tools">${raw(asText(panel))}</div>`;
    }

    function profileField(id, label, value, o = {}) {
        const extra = o.ltr ? raw(' dir="ltr" inputmode="numeric"') : '';
        const control = o.area
            ? html`<textarea id="${id}" rows="2" placeholder="${o.placeholder}">${value}</textarea>`
            : html`<input type="${o.type || 'text'}" id="${id}" value="${value}" placeholder="${o.placeholder}"${extra}>`;
        return html`<label class="sj-field"><span>${label}${o.optional ? html` <small class="bk-opt">اختياري</small>` : ''}</span>${control}</label>`;
    }

    function meTab() {
        const pf = profile();
        return html`<div class="sj-form bk-me">
<div class="bk-photo"><div class="sj-avatar-big" aria-hidden="true"></div><div class="bk-photo-text"><b>صورة المحامي</b><span>بتظهر في أعلى التطبيق وعلى صفحة الحساب.</span>
<button type="button" class="sj-btn" data-acct-photo>${raw(ICON.camera)}اختار صورة</button></div>
<input type="file" id="pf-photo" accept="image/*" hidden></div>
<hr class="bk-sep">
${profileField('pf-lawyer', 'اسم المحامي', pf.lawyer, { placeholder: 'اكتب اسم حضرتك' })}
${profileField('pf-office', 'اسم المكتب', pf.office, { placeholder: 'اكتب اسم مكتب حضرتك' })}
${profileField('pf-mobile', 'رقم الموبايل', pf.mobile, { placeholder: '01xxxxxxxxx', type: 'tel', ltr: true })}
${profileField('pf-bar', 'رقم القيد بالنقابة', pf.bar, { placeholder: 'مثال: 12345', optional: true, ltr: true })}
${profileField('pf-nid', 'الرقم القومي', pf.nid, { placeholder: '14 رقم', optional: true, ltr: true })}
${profileField('pf-address', 'عنوان المكتب', pf.address, { placeholder: 'العنوان بالتفصيل', area: true })}
<p class="bk-note">${raw(ICON.shield)}<span>البيانات دي بتتحفظ على جهازك بس. الرقم القومي اختياري ومش بيتبعت لأي مكان ومش بيدخل في النسخة الاحتياطية على درايف.</span></p>
<button type="button" class="sj-btn primary wide" data-acct-save>حفظ البيانات</button>
</div>`;
    }

    function backupTab() {
        if (isInAppShell()) {
            return html`<div class="sj-bkcard">
<div class="bk-row">${raw(ICON.save)}<div><b>نسخة على ملفات الجهاز</b><span>جوجل مش بتسمح بتسجيل الدخول جوه التطبيق</span></div></div>
<p class="sj-hint">بتحفظ ملف النسخة على جهازك، وترجعه في أي وقت من نفس الشاشة.</p>
<div class="sj-bk-grid two">${tile('data-bk-export', 'حفظ نسخة', 'ملف على الجهاز', ICON.save, true)}${tile('data-bk-import', 'استرجاع', 'من ملف', ICON.restore)}</div>
</div>${fileInput()}`;
        }
        const s = state();
        if (!connected()) {
            return html`<div class="sj-bkcard">
<div class="bk-row"><span class="bk-dot" aria-hidden="true"></span><div><b>مش متصل بجوجل درايف</b><span>نسخك بتتحفظ على درايفك أنت، مش عندنا</span></div></div>
<button type="button" class="sj-btn primary wide" data-bk-connect>${raw(ICON.cloud)}ربط حساب جوجل</button>
<p class="bk-note">${raw(ICON.shield)}<span>بنطلب إذن لملفات التطبيق بس، مش لكل درايفك.</span></p>
<div class="sj-bk-grid two">${tile('data-bk-export', 'حفظ نسخة', 'على الجهاز', ICON.save)}${tile('data-bk-import', 'استرجاع', 'من ملف', ICON.restore)}</div>
</div>${fileInput()}`;
        }
        const dis = busy ? raw(' disabled') : '';
        return html`<div class="sj-bkcard">
<div class="bk-row"><span class="bk-dot on" aria-hidden="true"></span><div><b>متصل بحساب جوجل</b><span class="bk-mail" dir="ltr">${asText(s.email) || 'Google Drive'}</span>
<i>${s.lastBackupAt ? 'آخر نسخة ' + momentWords(s.lastBackupAt) : 'لسه ما اتعملتش أول نسخة'}</i></div></div>
<button type="button" class="sj-btn primary wide" data-bk-now${dis}>${raw(ICON.cloud)}نسخ احتياطي الآن</button>
<div class="sj-bk-grid two"><button type="button" class="sj-bk-tile" data-bk-restore${dis}>${raw(ICON.restore)}<b>استرجاع نسخة</b><small>من درايفك</small></button>${tile('data-bk-export', 'حفظ نسخة', 'على الجهاز', ICON.save)}</div>
<p class="sj-hint">آخر ${CONFIG.keep} نسخة بتتحفظ والأقدم بتتمسح لوحدها · <button type="button" class="ft-link" data-bk-import>استرجاع من ملف</button></p>
<label class="bk-switch"><input type="checkbox" id="bk-auto"${s.auto !== false ? raw(' checked') : ''}><span>نسخ تلقائي كل يوم</span></label>
</div>${fileInput()}`;
    }

    function settingsTab() {
        const on = connected();
        return html`<div class="sj-setcard">
<div class="sj-set-row"><span>إصدار التطبيق</span><span>${versionText()}</span></div>
<div class="sj-set-row"><span>بيانات المكتب</span><span>محفوظة على الجهاز</span></div>
<div class="sj-set-row"><span>النسخة الاحتياطية</span><span>${on ? 'متصلة بدرايف' : 'اختيارية'}</span></div>
<div class="sj-set-row"><span>مساحة المتصفح</span><span id="bk-usage">…</span></div>
<div class="sj-set-row"><span>الخصوصية</span><span>${privacyLink()}</span></div>
${on ? html`<div class="sj-set-row"><span>حساب جوجل</span><span><button type="button" class="ft-link" data-bk-disconnect>فصل الحساب</button></span></div>` : ''}
</div>
<p id="bk-usage-warn" class="sj-err bk-warn" role="alert" hidden></p>
<p class="sj-hint">التطبيق مش بيرفع بياناتك لأي سيرفر بتاع المكتب. البيانات على جهازك، والنسخة الاحتياطية على حسابك أنت.</p>`;
    }

    function aboutTab() {
        return html`<div class="sj-bkcard"><p><b>مكتب سجيلون</b> — تطبيق إدارة مكتب المحاماة: الموكلون، القضايا، الجلسات، الأرشيف، والمحاكم.</p>
<p class="sj-hint">بياناتك محفوظة على جهازك، والتطبيق مش بيرسلها لأي مكان. النسخة الاحتياطية على جوجل درايف اختيارية وبتتم على حسابك أنت، والتطبيق بيشوف ملفات النسخ اللي هو بيعملها بس.</p>
<p class="sj-hint">بياناتك الشخصية وصورتك والرقم القومي بتتحفظ على الجهاز فقط، ومش بتدخل في النسخة الاحتياطية.</p></div>
<div class="sj-setcard">
<div class="sj-set-row"><span>الإصدار</span><span>${versionText()}</span></div>
<div class="sj-set-row"><span>الخصوصية</span><span>${privacyLink()}</span></div>
<div class="sj-set-row"><span>التحديثات</span><span><button type="button" class="sj-btn" data-sj-update>تحقق من التحديث</button></span></div>
<div data-sj-upd-msg role="status" aria-live="polite"></div>
<div class="sj-set-row"><span>المطوّر</span><span>مؤسسة تالوريم</span></div>
</div>`;
    }

    const TAB_CONTENT = { tools: toolsTab, me: meTab, backup: backupTab, settings: settingsTab, about: aboutTab };

    function draw() {
        if (currentTab !== 'account') return;
        const focused = focusedControl();
        // A live region drawn with its text in it is often not read out: a
        // new text is drawn once the empty region is on the screen. A text
        // the line already showed is not news and is drawn at once.
        const shown = document.getElementById('bk-status');
        const news = status !== '' && !(shown && shown.textContent === status);
        const pf = profile();
        const count = (key) => peekRecords(key).length;
        view.innerHTML = String(html`<section class="bk-acct">
<div class="sj-acct-head"><div class="sj-avatar-big" aria-hidden="true"></div><div class="bk-who"><b>${asText(pf.lawyer).trim() || 'محامي المكتب'}</b><small>${asText(pf.office).trim() || 'مؤسسة تالوريم'}</small></div></div>
<div class="sj-acct-figs"><div><b>${num(count(CLIENTS_KEY))}</b><span>موكل</span></div><div><b>${num(count(CASES_KEY))}</b><span>قضية</span></div><div><b>${num(count(HEARINGS_KEY))}</b><span>جلسة</span></div></div>
<div class="sj-tabs" role="tablist">${TABS.map(([key, label]) => html`<button type="button" role="tab" aria-selected="${key === acctTab ? 'true' : 'false'}" tabindex="${key === acctTab ? '0' : '-1'}" data-acct="${key}"${key === acctTab ? raw(' class="on"') : ''}>${label}</button>`)}</div>
<div class="bk-tab">${(TAB_CONTENT[acctTab] || toolsTab)()}</div>
<p id="bk-status" class="${statusErr ? 'sj-err' : 'sj-ok'}" role="status" aria-live="polite">${news ? '' : status}</p>
</section>`);
        paintAvatars();
        wire();
        if (acctTab === 'settings') showUsage();
        if (news) afterPaint(paintStatus);
        // The control that had the focus has it again in the new drawing.
        // One that a decoration pass draws is there once the passes, which
        // this change of the view queued, have run.
        if (focused && !refocus(focused.sel, false)) {
            queueMicrotask(() => {
                if (currentTab === 'account' && !dlg.open && document.activeElement === document.body) refocus(focused.sel, true);
            });
        }
    }

    // The control that has the focus on the account screen, by the selector
    // that finds it in the next drawing (empty when it has no name); null
    // when the focus is not on the account screen.
    function focusedControl() {
        const el = document.activeElement;
        const back = focusBack;
        focusBack = null;
        if (!el || el === view || !view.contains(el) || !view.querySelector('.bk-acct')) return null;
        if (back && back.tab === el) return { sel: back.sel };
        return { sel: focusedSelector(view) || '' };
    }

    // Gives the focus to the control that `sel` finds, else (with `orTab`) to
    // the current tab; false when neither takes it.
    function refocus(sel, orTab) {
        const el = sel ? view.querySelector(sel) : null;
        if (el) {
            el.focus({ preventScroll: true });
            if (document.activeElement === el) return true;
        }
        const tab = orTab ? view.querySelector('.sj-tabs > .on') : null;
        if (!tab) return false;
        tab.focus({ preventScroll: true });
        if (el) focusBack = { tab, sel };
        return true;
    }

    function wire() {
        const file = document.getElementById('bk-file');
        if (file) file.addEventListener('change', () => { const f = file.files && file.files[0]; file.value = ''; importFile(f); });
        const photo = document.getElementById('pf-photo');
        if (photo) photo.addEventListener('change', () => { const f = photo.files && photo.files[0]; photo.value = ''; choosePhoto(f); });
        const auto = document.getElementById('bk-auto');
        if (auto) {
            auto.addEventListener('change', () => {
                patchState({ auto: auto.checked });
                if (auto.checked) maybeAuto();
            });
        }
    }

    /** Selects the first tab and draws the account screen. */
    function open() {
        acctTab = 'tools';
        askPersist();
        draw();
    }

    // ---- the manual update check ----------------------------------------------------------------------
    async function checkUpdate(btn) {
        const card = btn.closest('.sj-setcard');
        const box = (card && card.querySelector('[data-sj-upd-msg]')) || document.querySelector('[data-sj-upd-msg]');
        if (!box) return;
        btn.disabled = true;
        box.className = '';
        box.textContent = 'جارٍ الفحص...';
        try {
            const { ok, record: rec } = await fetchVersionRecord();
            // A record that names no version cannot tell that this one is the latest.
            if (!ok || !isRecord(rec) || !Number.isFinite(Number(rec.versionCode)) || asText(rec.versionCode).trim() === '') throw new Error('bad record');
            if (newerVersionCode(rec)) {
                box.innerHTML = String(html`نسخة جديدة متاحة: <b>${asText(rec.versionName)}</b><br><a class="sj-btn primary" href="${downloadAddress(rec)}" target="_blank" rel="noopener noreferrer">افتح صفحة التحميل</a>`);
                box.className = 'new';
            } else {
                box.textContent = 'أنت على أحدث نسخة.';
                box.className = 'ok';
            }
        } catch (e) {
            box.textContent = 'تعذّر الفحص الآن. تأكد من اتصال الإنترنت وجرّب تاني.';
            box.className = 'err';
        }
        btn.disabled = false;
    }

    // ---- clicks ---------------------------------------------------------------------------------------
    /** @type {Array<[string, (el: Element) => void]>} */
    const CLICKS = [
        ['data-acct', (el) => {
            acctTab = el.getAttribute('data-acct') || 'tools';
            clearStatus();
            draw();
            window.scrollTo(0, 0);
            // On a phone the strip scrolls sideways: keep the chosen tab in sight.
            const on = view.querySelector('.sj-tabs > .on');
            if (on) on.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        }],
        ['data-acct-photo', () => { const i = document.getElementById('pf-photo'); if (i) i.click(); }],
        ['data-acct-save', saveProfile],
        ['data-bk-export', () => exportFile()],
        ['data-bk-import', () => { const i = document.getElementById('bk-file'); if (i) i.click(); }],
        ['data-bk-connect', () => connect()],
        ['data-bk-disconnect', disconnect],
        ['data-bk-now', () => backupNow(false)],
        ['data-bk-restore', () => restoreList()],
        ['data-bk-pick', (el) => pick(el.getAttribute('data-bk-pick'))],
        ['data-sj-update', (el) => checkUpdate(el)],
    ];
    const CLICK_SELECTOR = CLICKS.map(([a]) => '[' + a + ']').concat('#bk-yes', '#bk-no').join(',');

    document.addEventListener('click', (e) => {
        const el = e.target instanceof Element ? e.target.closest(CLICK_SELECTOR) : null;
        if (!el || el.disabled) return;
        if (el.id === 'bk-yes') return void confirmed();
        if (el.id === 'bk-no') { pending = null; closeDialog(); return; }
        for (const [attr, fn] of CLICKS) {
            if (el.hasAttribute(attr)) return void fn(el);
        }
    });

    // The tab strip from the keyboard: the arrow keys step through the tabs
    // (the left one is the next, in Arabic), Home and End go to the first and
    // last, round at the ends. The tab reached takes the focus and is chosen
    // as by a click; the redraw keeps the focus on it.
    document.addEventListener('keydown', (e) => {
        const tab = e.target instanceof Element ? e.target.closest('.sj-tabs > [data-acct]') : null;
        if (!tab || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
        const tabs = Array.from(tab.parentElement.querySelectorAll(':scope > [data-acct]'));
        const at = tabs.indexOf(tab);
        let to;
        if (e.key === 'ArrowLeft') to = (at + 1) % tabs.length;
        else if (e.key === 'ArrowRight') to = (at - 1 + tabs.length) % tabs.length;
        else if (e.key === 'Home') to = 0;
        else if (e.key === 'End') to = tabs.length - 1;
        else return;
        e.preventDefault();
        if (to === at) return;
        tabs[to].focus();
        tabs[to].click();
    });

    // ---- start ---------------------------------------------------------------------------------------
    function boot() {
        paintAvatars();
        setTimeout(maybeAuto, 2500);
        document.addEventListener('visibilitychange', () => {
            if (document.visibilityState === 'visible') maybeAuto();
        });
    }

    window.SijilonBackup = {
        boot, backupNow, maybeAuto, state, render: draw, open,
        buildPayload, payloadText, isValid, applyPayload, countsLine, backupFileName,
    };
    window.renderAccount = draw;
    // Other modules (onboarding) write the profile: the top avatar follows at the next redraw.
    onViewChange(paintAvatars);
    boot();
})();
