/*
 * More everyday features: the WhatsApp backup card on the account screen's
 * backup tab, the case folder PDF, the device alarms of a native shell, and
 * the fee summary with receipts and statements.
 *
 * One module object, window.SijilonMore. It decorates the current screen once
 * at start and after every redraw of #view, and handles clicks on its own
 * elements (data-fm) through one document-level listener. Sections join
 * through the two tables below: a routine in `decorators`, a handler per
 * data-fm value in `actions`.
 */
(function () {
    'use strict';

    /* ------------------------------------------------------------ extension */

    /** Routines run on every decoration pass; each checks for its own mark first. */
    const decorators = [];
    /** Click handlers keyed by the data-fm value: handler(element, event). */
    const actions = {};

    /** One decoration pass: every routine, in order. */
    function decorate() {
        runEach(decorators);
    }

    /* ------------------------------------------------------- WhatsApp backup */

    // Clients, cases, hearings and the ledger: small enough for a chat attachment.
    const WA_BACKUP_KEYS = [CLIENTS_KEY, CASES_KEY, HEARINGS_KEY, 'sijilon.ledger.v1'];

    function backupCardHtml() {
        return html`<section class="sj-bkcard fm-card" id="fm-wabk"><h3>ابعت نسخة على واتساب</h3>
<p class="sj-hint">ملف نسختك الاحتياطية يتبعت بضغطة واحدة لنفسك أو لأي محادثة. احتفظ به في مكان آمن.</p>
<button type="button" class="sj-btn wide fm-wabtn" data-fm="wabk">ابعت نسخة احتياطية على واتساب</button></section>`;
    }

    decorators.push(function backupCard() {
        if (document.getElementById('fm-wabk') || !accountTabIs('backup')) return;
        document.getElementById('view').insertAdjacentHTML('beforeend', String(backupCardHtml()));
    });

    /**
     * Sends the quick backup through the host's share sheet, else the
     * browser's, else saves it for the user to attach by hand. The backup is
     * recorded by SijilonV5 before this runs (its listener captures the click).
     */
    function sendBackup() {
        const f = quickBackupFile(WA_BACKUP_KEYS, true);
        if (hostHas('SijilonFiles', 'shareFile')) {
            callHost('SijilonFiles', 'shareFile', f.name, f.type, base64Utf8(f.text));
            return;
        }
        let file = null;
        try {
            file = new File([f.text], f.name, { type: f.type });
            if (!(navigator.canShare && navigator.share && navigator.canShare({ files: [file] }))) file = null;
        } catch (e) {
            file = null;
        }
        if (file) {
            // A cancelled or failed share is the user's choice, not an error.
            navigator.share({ files: [file], title: 'نسخة احتياطية — مكتب سجيلون' }).catch(() => {});
            return;
        }
        downloadFile(f.name, f.text, f.type);
        toast('اتحفظ الملف. افتح واتساب وارفقه في أي محادثة.');
    }

    actions.wabk = sendBackup;

    /* ------------------------------------------------ case folder PDF */
    // One PDF of everything the office holds on a case: particulars, client,
    // notes, hearings and its stored documents, pictures drawn full width.

    const FOLDER_FAILED = 'تعذر تجهيز الحافظة';

    decorators.push(function folderButtons() {
        if (currentTab !== 'cases' && currentTab !== 'archive') return;
        for (const edit of view.querySelectorAll('.sj-card button[data-edit-case]')) {
            const parent = edit.parentNode;
            if (!parent || parent.querySelector('[data-fm-folder]')) continue;
            edit.insertAdjacentHTML('beforebegin', String(html`<button type="button" class="sj-btn" data-fm="folder" data-fm-folder="${edit.getAttribute('data-edit-case')}">حافظة القضية PDF</button>`));
        }
    });

    actions.folder = (el) => { folderPdf(el.getAttribute('data-fm-folder')); };

    /**
     * The stored documents of a case, in the store's order; empty on any failure.
     * @param {string} caseId
     * @returns {Promise<Array<{id: string, caseId: string, name: string, blob: Blob}>>}
     */
    async function docsForCase(caseId) {
        return (await allDocs()).filter((d) => asText(d.caseId) === asText(caseId));
    }

    /**
     * A picture decoded from a stored file, or null when it does not decode.
     * @param {Blob} file
     * @returns {Promise<HTMLImageElement|null>}
     */
    function loadImg(file) {
        return new Promise((resolve) => {
            let url;
            try {
                url = URL.createObjectURL(file);
            } catch (e) {
                resolve(null);
                return;
            }
            const img = new Image();
            img.onload = () => { URL.revokeObjectURL(url); resolve(img.naturalWidth ? img : null); };
            img.onerror = () => { URL.revokeObjectURL(url); resolve(null); };
            img.src = url;
        });
    }

    const isPicture = (d) => d.blob instanceof Blob && asText(d.blob.type).startsWith('image/');

    /**
     * Makes and offers the folder PDF of a case; an unknown case does nothing.
     * @param {string} caseId
     * @returns {Promise<void>}
     */
    async function folderPdf(caseId) {
        const k = asText(caseId) ? caseById(caseId) : undefined;
        if (!k) return;
        const client = /** @type {ClientRecord} */ (clients().find((c) => asText(c.id) === asText(k.clientId)) || {});
        const list = hearings().filter((h) => asText(h.caseId) === asText(k.id))
            .sort((a, b) => (asText(a.date) < asText(b.date) ? -1 : asText(a.date) > asText(b.date) ? 1 : 0));
        const label = 'حافظة قضية رقم ' + asText(k.number) + ' لسنة ' + asText(k.year);
        toast('جاري تجهيز الحافظة…');
        try {
            const docs = await docsForCase(k.id);
            /** @type {PdfBlock[]} */
            const blocks = [{ t: 'h', v: label }, {
                t: 'kv', v: [
                    ['الموضوع', k.subject],
                    ['المحكمة', [k.court, k.circuit].map(asText).filter((s) => s.trim()).join(' — ')],
                    ['الدرجة', k.level],
                    ['الحالة', k.status],
                    ['الموكل', client.name],
                    ['هاتف الموكل', client.phone],
                    ['الخصم', k.opponent],
                ],
            }];
            if (asText(k.notes).trim()) blocks.push({ t: 'h', v: 'ملاحظات القضية' }, { t: 'p', v: k.notes, size: 28 });
            blocks.push({ t: 'h', v: 'الجلسات (' + num(list.length) + ')' });
            if (!list.length) blocks.push({ t: 'p', v: 'لا جلسات مسجلة.' });
            for (const h of list) {
                let line = '• ' + dateWords(h.date);
                if (asText(h.time)) line += ' — ' + timeWords(h.time);
                if (asText(h.decision)) line += ' — القرار: ' + asText(h.decision);
                blocks.push({ t: 'p', v: line, size: 27 });
                if (asText(h.notes)) blocks.push({ t: 'p', v: 'ملاحظات: ' + asText(h.notes), size: 25, color: '#5c6670' });
            }
            blocks.push({ t: 'h', v: 'المستندات (' + num(docs.length) + ')' });
            if (!docs.length) blocks.push({ t: 'p', v: 'لا توجد مستندات مرفوعة لهذه القضية.' });
            for (const d of docs.filter((x) => !isPicture(x))) {
                blocks.push({ t: 'p', v: '• ' + asText(d.name) + ' (ملف PDF محفوظ في التطبيق، غير مدمج هنا)', size: 26 });
            }
            const pictures = docs.filter(isPicture);
            const decoded = await Promise.all(pictures.map((d) => loadImg(d.blob)));
            pictures.forEach((d, i) => {
                if (decoded[i]) blocks.push({ t: 'p', v: asText(d.name), size: 26, bold: true }, { t: 'img', v: decoded[i] });
                else blocks.push({ t: 'p', v: '• ' + asText(d.name) + ' (تعذر عرض الصورة)', size: 26 });
            });
            await SijilonPro.makePdf(label, blocks, 'حافظة-قضية-' + safeName(asText(k.number) + '-' + asText(k.year)) + '.pdf',
                'حافظة قضية — مكتب سجيلون · ' + dateWords(todayStr()));
        } catch (e) {
            toast(FOLDER_FAILED);
        }
    }

    /* ------------------------------------------------ device alarms */
    // Inside a native shell with the alarm bridge, the device holds one list
    // of alarms for the next 14 days, rebuilt from storage and handed over
    // whenever it changed. Without the bridge nothing is built or sent.

    const TASKS_KEY = 'sijilon.tasks.v1';
    const INSTALMENTS_KEY = 'sijilon.installments.v1';
    const DAY_MS = 86400000;
    const HORIZON_MS = 14 * DAY_MS;
    const MAX_ALARMS = 60;
    const FIRST_ALARM_ID = 4100;
    const LEADS = ['1', '3', 'eve'];
    const TIME_FORM = /^(\d{1,2}):(\d{2})$/;
    const DATE_FORM = /^(\d{4})-(\d{2})-(\d{2})$/;

    /**
     * The local moment of a date and an hour and minute, or NaN for a date
     * that is not one.
     * @param {string} date YYYY-MM-DD
     * @param {number} hour
     * @param {number} minute
     * @param {number} [dayShift] days added to the date
     * @returns {number}
     */
    function momentOf(date, hour, minute, dayShift) {
        const m = DATE_FORM.exec(asText(date));
        if (!m) return NaN;
        const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]) + (dayShift || 0), hour, minute, 0, 0);
        // 2026-02-31 is no day: the browser would roll it into March.
        const back = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
        return back.getMonth() === Number(m[2]) - 1 && back.getDate() === Number(m[3]) ? d.getTime() : NaN;
    }

    /** @param {number} ms @returns {string} the local date of a moment, YYYY-MM-DD */
    function dayOf(ms) {
        const d = new Date(ms);
        return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
    }

    /**
     * Hour and minute of a time text, or null when it is not a time of day.
     * @param {*} time
     * @returns {[number, number]|null}
     */
    function clockOf(time) {
        const m = TIME_FORM.exec(asText(time));
        if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return null;
        return [Number(m[1]), Number(m[2])];
    }

    /** @param {*} list @returns {Set<string>} */
    function mutedSet(list) {
        return new Set(Array.isArray(list) ? list.map(asText) : []);
    }

    /** First record of each identifier, as a lookup in stored order finds it. */
    function byId(key) {
        const map = new Map();
        for (const r of peekRecords(key)) {
            const id = asText(r.id);
            if (!map.has(id)) map.set(id, r);
        }
        return map;
    }

    /**
     * The alarm list the device should hold: at most 60 alarms, earliest first,
     * numbered from 4100.
     * @returns {{id: number, title: string, text: string, at: number}[]}
     */
    function buildAlarms() {
        const now = Date.now();
        const horizon = now + HORIZON_MS;
        const settings = readSettings();
        const lead = LEADS.includes(settings.notifLead) ? settings.notifLead : '1';
        const muted = mutedSet(settings.notifMuted);
        const morning = settings.morning !== false;
        // Only dates from yesterday to the day after the horizon can give an
        // alarm inside the window (the evening before, three hours before);
        // comparing the stored text first keeps the old records cheap.
        const firstDay = dayOf(now - DAY_MS);
        const lastDay = dayOf(horizon + DAY_MS);
        const near = (date) => date >= firstDay && date <= lastDay;
        const allCases = byId(CASES_KEY);
        const allClients = byId(CLIENTS_KEY);
        /** @type {{title: string, text: string, at: number}[]} */
        const out = [];
        // The text is made only for a moment inside the window: most stored
        // records lie in the past.
        const add = (at, title, text) => {
            if (at > now && at < horizon) out.push({ title, text: typeof text === 'function' ? text() : text, at });
        };

        const label = (h) => {
            const c = allCases.get(asText(h.caseId));
            if (!c) return 'جلسة';
            const client = allClients.get(asText(c.clientId));
            return 'قضية ' + asText(c.number) + ' لسنة ' + asText(c.year)
                + (client ? ' — ' + asText(client.name) : '') + (asText(c.court) ? ' — ' + asText(c.court) : '');
        };

        /** @type {Map<string, Object[]>} */
        const days = new Map();
        for (const h of peekRecords(HEARINGS_KEY)) {
            const date = asText(h.date);
            if (!near(date) || muted.has(asText(h.caseId))) continue;
            if (!days.has(date)) days.set(date, []);
            days.get(date).push(h);
            if (lead === 'eve') continue;
            const clock = clockOf(h.time);
            if (clock) {
                add(momentOf(date, clock[0], clock[1]) - (lead === '3' ? 3 : 1) * 3600000,
                    lead === '3' ? 'جلسة بعد ٣ ساعات' : 'جلسة بعد ساعة', () => label(h) + ' — الساعة ' + timeWords(h.time));
            } else {
                add(momentOf(date, 8, 0), 'جلسة اليوم', () => label(h));
            }
        }

        for (const [date, list] of days) {
            const morningAt = momentOf(date, 8, 0);
            const eveningAt = momentOf(date, 20, 0, -1);
            // The evening comes before the morning: a day whose morning has
            // passed, or whose evening lies past the horizon, gives neither.
            if (!(morningAt > now && eveningAt < horizon)) continue;
            // Untimed first, then by the time of day.
            const key = (h) => {
                const c = clockOf(h.time);
                return asText(h.time) === '' ? '' : c ? pad(c[0]) + ':' + pad(c[1]) : '~' + asText(h.time);
            };
            const lines = list.map((h) => ({ h, k: key(h) }))
                .sort((a, b) => (a.k < b.k ? -1 : a.k > b.k ? 1 : 0))
                .map(({ h }) => '• ' + label(h) + (asText(h.time) ? ' — ' + timeWords(h.time) : ''))
                .join('\n');
            const count = num(list.length);
            if (morning && list.some((h) => asText(h.time) !== '')) {
                try {
                    add(morningAt, 'جلسات اليوم (' + count + ')', lines);
                } catch (e) { /* only this summary is lost */ }
            }
            add(eveningAt, 'جلسات الغد (' + count + ')', lines);
        }

        try {
            for (const t of peekRecords(TASKS_KEY)) {
                if (t.done === true || !near(asText(t.date))) continue;
                const clock = clockOf(t.time);
                if (clock) add(momentOf(t.date, clock[0], clock[1]) - 3600000, 'مهمة بعد ساعة', () => asText(t.title) + ' — الساعة ' + timeWords(t.time));
                else add(momentOf(t.date, 8, 0), 'مهمة اليوم', asText(t.title));
            }
        } catch (e) { /* tasks are left out */ }

        try {
            const due = (i) => isRecord(i) && i.paid !== true && near(asText(i.date));
            // Through the ledger module when present: an instalment whose
            // payment is recorded counts as paid there.
            const ex = window.SijilonExtras;
            let plan = peekRecords(INSTALMENTS_KEY).filter(due);
            if (plan.length && ex && typeof ex.installments === 'function') plan = ex.installments().filter(due);
            for (const i of plan) {
                add(momentOf(i.date, 9, 0), 'قسط مستحق اليوم',
                    () => clientName(i.client) + ' — ' + formatMoney(i.cents) + (asText(i.note) ? ' — ' + asText(i.note) : ''));
            }
        } catch (e) { /* instalments are left out */ }

        try {
            const v5 = window.SijilonV5;
            const b = v5 && typeof v5.backupAlarm === 'function' ? v5.backupAlarm() : null;
            if (b && Number.isFinite(b.at)) out.push({ title: asText(b.title), text: asText(b.text), at: b.at });
        } catch (e) { /* no backup alarm this time */ }

        // A stable sort: equal moments keep the order in which they were made.
        out.sort((a, b) => a.at - b.at);
        return out.slice(0, MAX_ALARMS).map((a, i) => ({ id: FIRST_ALARM_ID + i, title: a.title, text: a.text, at: a.at }));
    }

    // What the host was last handed, in memory only: a page load sends afresh.
    let sentFingerprint = '';

    /**
     * Hands the alarm list to the host when it changed.
     * @returns {boolean} true when the host holds the current list
     */
    function syncNotify() {
        if (!hostHas('SijilonNotify', 'sync')) return false;
        try {
            const json = JSON.stringify(buildAlarms());
            const fingerprint = 'a' + json;
            if (fingerprint === sentFingerprint) return true;
            sentFingerprint = fingerprint;
            try {
                window.SijilonNotify.sync(json);
            } catch (e) {
                // Not held by the host: the next periodic call tries again,
                // and the evening reminder stays meanwhile.
                sentFingerprint = '';
                return false;
            }
            callHost('SijilonReminders', 'cancelReminder');
            return true;
        } catch (e) {
            return false;
        }
    }

    function notifyActive() {
        return window.SijilonNotify != null;
    }

    // The settings card of the account screen's settings tab.
    decorators.push(function reminderSettings() {
        if (document.getElementById('fm-notifcard') || !accountTabIs('settings')) return;
        const lead = readSettings().notifLead;
        const current = LEADS.includes(lead) ? lead : '1';
        const options = [['1', 'قبلها بساعة + مساء اليوم السابق'], ['3', 'قبلها بـ٣ ساعات + مساء اليوم السابق'], ['eve', 'مساء اليوم السابق فقط']]
            .map(([v, text]) => html`<option value="${v}"${raw(v === current ? ' selected' : '')}>${text}</option>`);
        const state = notifyActive()
            ? html`<p class="sj-ok">مفعّلة. هيوصلك تنبيه قبل كل جلسة بساعة وفي مساء اليوم السابق، حتى والتطبيق مقفول.</p>
<p class="sj-hint">التوقيت تقريبي (ممكن يتأخر دقائق لتوفير البطارية). التنبيهات بتتحدّث تلقائيًا لما تعدّل الجلسات.</p>`
            : html`<p class="sj-hint">التنبيهات خارج التطبيق تعمل في تطبيق الأندرويد: تنبيه قبل كل جلسة بساعة وفي مساء اليوم السابق، حتى والتطبيق مقفول.</p>`;
        const card = String(html`<section class="sj-bkcard fm-card fm-notifcard" id="fm-notifcard"><h3>تنبيهات الجلسات</h3>
${state}
<label class="sj-field"><span>موعد التنبيه قبل الجلسة</span><select id="fm-lead">${options}</select></label>
<p class="sj-hint">وفي كل قضية زر لإيقاف أو تشغيل تنبيهات القضية دي.</p></section>`);
        const imp = document.getElementById('fm-impcard');
        if (imp && view.contains(imp)) imp.insertAdjacentHTML('beforebegin', card);
        else view.insertAdjacentHTML('beforeend', card);
    });

    function caseNotifLabel(muted) {
        return muted ? 'تنبيهات القضية: متوقفة' : 'تنبيهات القضية: شغالة';
    }

    // The case toggle, right before the folder button (or the edit button).
    decorators.push(function caseToggles() {
        if (currentTab !== 'cases') return;
        const muted = mutedSet(readSettings().notifMuted);
        for (const edit of view.querySelectorAll('.sj-card button[data-edit-case]')) {
            const parent = edit.parentNode;
            if (!parent || parent.querySelector('[data-fm="casenotif"]')) continue;
            const id = edit.getAttribute('data-edit-case');
            const folder = parent.querySelector(':scope > [data-fm-folder]');
            (folder || edit).insertAdjacentHTML('beforebegin', String(html`<button type="button" class="sj-btn fm-casenotif" data-fm="casenotif" data-id="${id}" aria-pressed="${muted.has(id) ? 'false' : 'true'}">${caseNotifLabel(muted.has(id))}</button>`));
        }
    });

    actions.casenotif = (el) => {
        const id = asText(el.getAttribute('data-id'));
        const list = [...mutedSet(readSettings().notifMuted)];
        const nowMuted = !list.includes(id);
        const next = nowMuted ? list.concat(id) : list.filter((x) => x !== id);
        if (!saveSetting('notifMuted', next)) {
            toast('تعذر الحفظ على هذا الجهاز.');
            return;
        }
        el.textContent = caseNotifLabel(nowMuted);
        el.setAttribute('aria-pressed', nowMuted ? 'false' : 'true');
        syncNotify();
        toast(nowMuted ? 'تنبيهات القضية متوقفة' : 'تنبيهات القضية شغالة');
    };

    document.addEventListener('change', (ev) => {
        const el = ev.target;
        if (!(el instanceof HTMLSelectElement) || el.id !== 'fm-lead') return;
        if (!saveSetting('notifLead', LEADS.includes(el.value) ? el.value : '1')) {
            toast('تعذر الحفظ على هذا الجهاز.');
            return;
        }
        syncNotify();
        toast('تم حفظ موعد التنبيه');
    });

    // A first send shortly after start, then whenever the list changed.
    setTimeout(() => {
        syncNotify();
        setInterval(syncNotify, 4000);
    }, 1200);

    /* ------------------------------------ fee summary, receipts and statements */
    // The fee ledger turned into figures and papers: what every client was
    // charged, paid and still owes at the foot of the ledger dialog, a
    // receipt for any payment and a statement of one client's account.

    const LEDGER_KEY = 'sijilon.ledger.v1';

    const centsOf = (e) => (Number.isFinite(Number(e.cents)) ? Number(e.cents) : 0);

    /** Charges and payments in piastres, through the ledger's own sums. */
    function sums(entries) {
        return SijilonExtras.ledgerSums(entries);
    }

    /**
     * Totals of every stored client with at least one ledger entry, in stored
     * client order; entries of clients no longer stored are left out.
     * @returns {Array<{c: ClientRecord, charged: number, paid: number, rest: number, n: number}>}
     */
    function clientTotals() {
        const byClient = SijilonExtras.ledgerByClient();
        const out = [];
        for (const c of peekRecords(CLIENTS_KEY)) {
            const id = asText(c.id);
            const entries = byClient.get(id);
            if (!entries) continue;
            // A repeated identifier shares one ledger: it is summed once.
            byClient.delete(id);
            const { charged, paid } = sums(entries);
            out.push({ c: /** @type {ClientRecord} */ (c), charged, paid, rest: charged - paid, n: entries.length });
        }
        return out;
    }

    /**
     * One client's account: their entries in stored order with the three sums.
     * @param {string} clientId
     */
    function ledgerClient(clientId) {
        const entries = peekRecords(LEDGER_KEY).filter((e) => asText(e.client) === asText(clientId));
        const { charged, paid } = sums(entries);
        return { entries, charged, paid, rest: charged - paid };
    }

    /** The name that signs receipts and statements: the profile's name, else the office's, else none. */
    function officeName() {
        const p = readProfile();
        return asText(p.name).trim() || asText(p.office).trim();
    }


    // A full office has a thousand clients in the summary, far below the top
    // of the dialog when it opens. Past the first rows, one block as tall as
    // the rest of the rows out of sight (rows out of sight are not laid out)
    // stands in for them, and the rows themselves and the total are written
    // just after the dialog is painted. The first rows fill three heights of
    // the window at least, beyond the reach at which the browser lays out rows
    // ahead of the scroll, so the rows that come later are never in sight
    // before they are written.
    const SUMMARY_LEAD = 40;
    const summaryLead = () => Math.max(SUMMARY_LEAD, Math.ceil((3 * window.innerHeight) / 66));
    /** The summary whose rows are still to come; an older one is dropped. */
    let summaryPending = 0;

    /** @param {{c: ClientRecord, charged: number, paid: number, rest: number}} t */
    function summaryRow(t) {
        const figure = t.rest > 0 ? html`<b class="due">متبقي ${formatMoney(t.rest)}</b>`
            : t.rest < 0 ? html`<b class="ok">رصيد دائن ${formatMoney(-t.rest)}</b>` : html`<b class="ok">مسدد</b>`;
        return html`<div class="fm-frow"><b>${t.c.name}</b><span>متفق ${formatMoney(t.charged)} · مدفوع ${formatMoney(t.paid)}</span>${figure}</div>`;
    }

    /**
     * The summary's rows from `from` on, and its total.
     * @param {ReturnType<typeof clientTotals>} list
     * @param {number} from
     */
    function summaryTail(list, from) {
        let charged = 0;
        let paid = 0;
        for (const t of list) {
            charged += t.charged;
            paid += t.paid;
        }
        // The office as a whole: no credit wording, a surplus shows negative.
        return html`${list.slice(from).map(summaryRow)}<div class="fm-frow tot"><b>الإجمالي</b><span>متفق ${formatMoney(charged)} · مدفوع ${formatMoney(paid)}</span><b>متبقي ${formatMoney(charged - paid)}</b></div>`;
    }

    /**
     * The all-clients summary that closes the ledger dialog, with the
     * statement button; empty when no client has a ledger entry.
     * @returns {SafeHtml|string}
     */
    function ledgerExtra() {
        const list = clientTotals();
        if (!list.length) return '';
        // A newer summary drops any rows an older one still has to write.
        const token = ++summaryPending;
        const lead = summaryLead();
        const long = list.length > 2 * lead;
        if (long) afterPaint(() => fillSummary(token, list, lead));
        // In a long summary, one block stands in for the rest of the rows and the total row.
        const rows = long ? html`${list.slice(0, lead).map(summaryRow)}<div class="fm-later" style="--rows: ${list.length - lead + 1}"></div>`
            : summaryTail(list, 0);
        // Names and amounts go without isolating elements: a full office draws
        // a thousand rows here and each element costs.
        return html`<section class="fm-fees"><h4>ملخص كل الموكلين</h4>${rows}</section>
<button type="button" class="sj-btn gold wide fm-stmt" data-fm="stmt">كشف حساب الموكل المختار PDF</button>`;
    }

    /**
     * Puts the summary's remaining rows and total in place of the block that
     * stands in for them, when the dialog still shows that summary.
     * @param {number} token
     * @param {ReturnType<typeof clientTotals>} list
     * @param {number} lead rows already written
     */
    function fillSummary(token, list, lead) {
        if (token !== summaryPending) return;
        const later = document.querySelector('#dlg .fm-fees > .fm-later');
        if (!later) return;
        later.insertAdjacentHTML('afterend', String(summaryTail(list, lead)));
        later.remove();
    }

    /** A name as a file-name part; unlike the core's rule an empty name stays empty. */
    const fileName = (name) => (asText(name) === '' ? '' : safeName(name));

    const restRow = (rest) => [rest < 0 ? 'رصيد دائن' : 'المتبقي', formatMoney(Math.abs(rest))];

    /** Makes a PDF; a failure says so in a toast, as the other documents do. */
    function offerPdf(title, blocks, filename, footer) {
        return Promise.resolve().then(() => SijilonPro.makePdf(title, blocks, filename, footer)).catch(() => { toast('تعذر إنشاء ملف PDF'); });
    }

    /**
     * Makes the receipt of one payment. Its number is the payment's place among
     * all payments of the ledger in stored order, so deleting an earlier
     * payment renumbers the later ones. An unknown id, or one of a charge, does nothing.
     * @param {string} entryId
     * @returns {Promise<void>|undefined}
     */
    function receiptPdf(entryId) {
        const id = asText(entryId);
        const payments = peekRecords(LEDGER_KEY).filter((e) => e.kind === 'payment');
        const at = id === '' ? -1 : payments.findIndex((e) => asText(e.id) === id);
        if (at < 0) return undefined;
        const e = payments[at];
        const c = peekRecords(CLIENTS_KEY).find((x) => asText(x.id) === asText(e.client));
        const name = c ? asText(c.name) : '';
        const account = ledgerClient(e.client);
        const date = asText(e.date);
        const signer = officeName();
        /** @type {PdfBlock[]} */
        const blocks = [
            { t: 'h', v: 'إيصال استلام دفعة' },
            {
                t: 'kv', v: [
                    ['رقم الإيصال', 'إيصال رقم ' + num(at + 1)],
                    ['التاريخ', dateWords(date)],
                    ['استلمت من', name],
                    ['المبلغ المستلم', formatMoney(centsOf(e))],
                    ['البيان', asText(e.note).trim() ? asText(e.note) : 'دفعة من الأتعاب'],
                ],
            },
            { t: 'rule' },
            {
                t: 'kv', v: [
                    ['إجمالي الأتعاب المتفق عليها', formatMoney(account.charged)],
                    ['إجمالي المدفوع حتى تاريخه', formatMoney(account.paid)],
                    restRow(account.rest),
                ],
            },
            { t: 'gap' }, { t: 'gap' },
            { t: 'p', v: 'توقيع المستلم: ' + '.'.repeat(40), size: 28 },
        ];
        if (signer) blocks.push({ t: 'p', v: signer, size: 28, bold: true });
        return offerPdf('إيصال استلام دفعة', blocks, 'إيصال-' + fileName(name) + '-' + date + '.pdf',
            'إيصال أتعاب — مكتب سجيلون · ' + dateWords(date));
    }

    /**
     * Makes the statement of one client's account, movements by date (undated
     * first, equal dates in stored order). An unknown id does nothing.
     * @param {string} clientId
     * @returns {Promise<void>|undefined}
     */
    function statementPdf(clientId) {
        const id = asText(clientId);
        const c = id === '' ? undefined : peekRecords(CLIENTS_KEY).find((x) => asText(x.id) === id);
        if (!c) return undefined;
        const account = ledgerClient(id);
        const entries = account.entries.slice().sort((a, b) => {
            const x = asText(a.date);
            const y = asText(b.date);
            return x < y ? -1 : x > y ? 1 : 0;
        });
        /** @type {PdfBlock[]} */
        const blocks = [
            { t: 'h', v: 'كشف حساب أتعاب' },
            {
                t: 'kv', v: [
                    ['الموكل', c.name],
                    ['إجمالي المتفق عليه', formatMoney(account.charged)],
                    ['إجمالي المدفوع', formatMoney(account.paid)],
                    restRow(account.rest),
                ],
            },
            { t: 'h', v: 'الحركات' },
        ];
        if (!entries.length) blocks.push({ t: 'p', v: 'لا توجد حركات.' });
        for (const e of entries) {
            const note = asText(e.note);
            blocks.push({
                t: 'p', size: 27,
                v: (e.kind === 'payment' ? 'دفعة' : 'مستحق') + ' — ' + formatMoney(centsOf(e)) + ' — ' + dateWords(e.date) + (note ? ' — ' + note : ''),
            });
        }
        return offerPdf('كشف حساب أتعاب', blocks, 'كشف-حساب-' + fileName(c.name) + '.pdf',
            'كشف حساب — مكتب سجيلون · ' + dateWords(todayStr()));
    }

    actions.receipt = (el) => { receiptPdf(el.getAttribute('data-id') || ''); };
    actions.stmt = () => {
        const sel = document.getElementById('ex-client');
        if (sel) statementPdf(sel.value);
    };

    /* --------------------------------------------------------------- wiring */

    document.addEventListener('click', (ev) => {
        const el = ev.target instanceof Element ? ev.target.closest('[data-fm]') : null;
        if (!el) return;
        const handler = actions[el.getAttribute('data-fm')];
        if (handler) handler(el, ev);
    });

    onViewChange(decorate);

    // Members that were there before this script ran stay.
    window.SijilonMore = Object.assign(window.SijilonMore || {}, {
        backupCard: backupCardHtml,
        buildAlarms,
        syncNotify,
        notifyActive,
        folderPdf,
        docsForCase,
        loadImg,
        ledgerExtra,
        receipt: receiptPdf,
        statement: statementPdf,
    });
})();
