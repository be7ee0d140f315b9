/*
 * Reminders and shortcuts: the weekly backup reminder (the banner on the home
 * screen, the device alarm, the silent device backup inside a native host),
 * the archive shortcut on the cases screen, the share row on the home
 * screen, and the fee reminder on WhatsApp.
 *
 * One module object, window.SijilonV5, with its state object under
 * sijilon.v5.v1. It decorates the current screen once at start and after
 * every redraw of #view, and handles clicks on its own elements (data-v5)
 * through one document-level listener in the capturing phase. Sections join
 * through the two tables below: a routine in `decorators`, a handler per
 * data-v5 value in `actions`. Routines that insert at the top of the view run
 * in list order, so a later one stands above an earlier one.
 */
(function () {
    'use strict';

    /* ------------------------------------------------------------ extension */

    /** Routines run on every decoration pass; each checks for its own mark first. */
    const decorators = [];
    /** Click handlers keyed by the data-v5 value: handler(element, event). */
    const actions = {};

    /** One decoration pass: every routine, in order. */
    function decorate() {
        runEach(decorators);
    }

    const STATE_KEY = 'sijilon.v5.v1';

    /** The module state object; absent or unreadable reads as empty. */
    function readState() {
        try {
            const o = JSON.parse(localStorage.getItem(STATE_KEY) || '{}');
            return o !== null && typeof o === 'object' && !Array.isArray(o) ? o : {};
        } catch (e) {
            return {};
        }
    }

    /** Sets members of the state object, keeping the others; a refused write is ignored. */
    function writeState(changes) {
        try {
            localStorage.setItem(STATE_KEY, JSON.stringify(Object.assign(readState(), changes)));
        } catch (e) { /* storage full or off: the reminder simply comes again */ }
    }

    const ICON = (d) => `<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">${d}</svg>`;

    /* ------------------------------------------- hearing memo and morning card */
    // After a hearing the lawyer writes its outcome in one line and, in the
    // same step, the case's next hearing. The card stands at the top of the
    // home and hearings screens; it is registered before the banners below,
    // which therefore stand above it. The morning card is the switch of the
    // 08:00 summary alarm, inside the alarm settings card of the account
    // screen.

    const MEMO_SPAN_MS = 30 * 86400000;
    const MEMO_ROWS = 4;
    // What was typed into the memo and not yet saved, by hearing id: put back
    // into the rows at every redraw and, through this tab's session storage,
    // after a reload.
    const MEMO_DRAFTS_KEY = 'sijilon.memoDrafts.v1';
    let memoDrafts = readDrafts();

    function readDrafts() {
        try {
            const o = JSON.parse(sessionStorage.getItem(MEMO_DRAFTS_KEY) || '{}');
            return isRecord(o) ? o : {};
        } catch (e) {
            return {};
        }
    }

    function keepDrafts() {
        try {
            if (Object.keys(memoDrafts).length) sessionStorage.setItem(MEMO_DRAFTS_KEY, JSON.stringify(memoDrafts));
            else sessionStorage.removeItem(MEMO_DRAFTS_KEY);
        } catch (e) { /* drafts then last as long as the page */ }
    }

    function forgetDraft(key) {
        if (!Object.prototype.hasOwnProperty.call(memoDrafts, key)) return;
        delete memoDrafts[key];
        keepDrafts();
    }

    // A row stands for one hearing even among namesakes (hearings sharing an
    // identifier, from a hand edit or an old import): the core's occurrence
    // of it rides along in data-nth, and its draft is kept under the two.
    const rowNth = (el) => Number(el.getAttribute('data-nth')) || 0;
    const draftKey = (id, nth) => (nth ? id + '\n' + nth : id);

    /** @returns {string[]} the hearings put aside from the memo */
    function skippedHearings() {
        const s = readState().skip;
        return Array.isArray(s) ? s.map(asText) : [];
    }

    /**
     * The hearings whose outcome was never written: dated from 30 days back
     * to yesterday, no decision, not put aside; the four newest, one day's
     * hearings in stored order.
     */
    function pendingMemo() {
        const today = todayStr();
        const from = dayStr(new Date(Date.now() - MEMO_SPAN_MS));
        const skip = new Set(skippedHearings());
        const out = [];
        for (const h of peekRecords(HEARINGS_KEY)) {
            const d = asText(h.date);
            if (!d || d >= today || d < from || asText(h.decision).trim() || skip.has(asText(h.id))) continue;
            out.push(h);
        }
        out.sort((a, b) => {
            const x = asText(a.date);
            const y = asText(b.date);
            return x < y ? 1 : x > y ? -1 : 0;
        });
        return out.slice(0, MEMO_ROWS);
    }

    function memoLabel(h) {
        const c = caseById(asText(h.caseId));
        if (!c) return 'جلسة';
        const cid = asText(c.clientId);
        const client = cid ? peekRecords(CLIENTS_KEY).find((x) => asText(x.id) === cid) : undefined;
        return 'قضية ' + asText(c.number) + ' لسنة ' + asText(c.year) + (client ? ' — ' + asText(client.name) : '');
    }

    function memoRow(h, n) {
        const id = asText(h.id);
        const nth = nthAttr(HEARINGS_KEY, h);
        const key = draftKey(id, recordNth(HEARINGS_KEY, h));
        const draft = isRecord(memoDrafts[key]) ? memoDrafts[key] : {};
        const label = clip(memoLabel(h), CARD_LINE);
        const time = asText(h.time);
        const nextDate = dateField('الجلسة القادمة', 'v5-nd-' + n, asText(draft.nd)).replace('<input ', '<input class="v5-nd" ');
        return html`<div class="v5-row" data-v5h="${id}"${nth} role="group" aria-label="${label}">
<b>${label}</b>
<small><bdi>${clip(h.date, CARD_LINE)}${time ? ' · ' + clip(time, CARD_LINE) : ''}</bdi></small>
<input type="text" class="v5-dec" value="${asText(draft.dec)}" maxlength="200" autocomplete="off" aria-label="نتيجة الجلسة" placeholder="نتيجة الجلسة، مثال: تأجيل للمرافعة">
<div class="v5-duo">${raw(nextDate)}<label class="sj-field"><span>الساعة</span><input type="time" class="v5-nt" dir="ltr" value="${asText(draft.nt)}"></label></div>
<div class="sj-actions"><button type="button" class="sj-btn primary" data-v5="memo-save" data-id="${id}"${nth}>حفظ</button><button type="button" class="sj-btn" data-v5="memo-skip" data-id="${id}"${nth}>مش دلوقتي</button></div>
</div>`;
    }

    decorators.push(function hearingMemo() {
        if (currentTab !== 'home' && currentTab !== 'hearings') return;
        // The card is a child of the view: looking only there spares a search through every line.
        const view = document.getElementById('view');
        if (!view || Array.prototype.some.call(view.children, (el) => el.classList.contains('v5-memo'))) return;
        const rows = pendingMemo();
        if (!rows.length) return;
        view.insertAdjacentHTML('afterbegin', String(html`<section class="sj-bkcard v5-memo" aria-labelledby="v5-memo-h"><h3 id="v5-memo-h">مذكرة الجلسة</h3>
<p class="sj-hint">سجّل نتيجة الجلسة في سطر، ولو حددت الجلسة القادمة هتتضاف وتتنبّه ليها تلقائيًا.</p>
${rows.map(memoRow)}</section>`));
    });

    function rowInput(row, cls) {
        const el = row.querySelector('.' + cls);
        return el && typeof el.value === 'string' ? el.value : '';
    }

    // The outcome field of the row now at this place of the card, so the
    // next hearing is typed straight after the last was saved or put aside.
    function focusMemoRow(index) {
        const rows = document.querySelectorAll('#view .v5-memo .v5-row');
        const row = rows[Math.min(index, rows.length - 1)];
        const dec = row && row.querySelector('.v5-dec');
        if (dec && !(dlg && dlg.open)) dec.focus({ preventScroll: true });
    }

    function rowIndex(row) {
        return Array.prototype.indexOf.call(document.querySelectorAll('#view .v5-memo .v5-row'), row);
    }

    /** Records the outcome of a row's hearing and, with a next date, the case's next hearing. */
    function memoSave(el) {
        const row = el.closest('.v5-row');
        if (!row) return;
        const id = el.getAttribute('data-id') || '';
        const key = draftKey(id, rowNth(el));
        const decision = rowInput(row, 'v5-dec').trim();
        const nextDate = rowInput(row, 'v5-nd').trim();
        const nextTime = rowInput(row, 'v5-nt').trim();
        if (!decision) {
            toast('اكتب نتيجة الجلسة الأول');
            const dec = row.querySelector('.v5-dec');
            if (dec) dec.focus();
            return;
        }
        const list = load(HEARINGS_KEY);
        const h = list[indexOfNth(list, id, rowNth(el))];
        if (!h) {
            // Deleted meanwhile (another screen, a restore): the memo catches up.
            forgetDraft(key);
            render();
            return;
        }
        h.decision = decision;
        let added = false;
        let already = false;
        if (nextDate) {
            const caseId = asText(h.caseId);
            // A next hearing already entered for that day is not entered twice.
            already = list.some((x) => isRecord(x) && asText(x.caseId) === caseId && asText(x.date) === nextDate);
            if (!already) {
                list.push({ id: newId(), caseId, date: nextDate, time: nextTime, decision: '', notes: '' });
                added = true;
            }
        }
        // Through the record store, which tells the user when the write is refused.
        if (!store(HEARINGS_KEY, list)) return;
        forgetDraft(key);
        const at = rowIndex(row);
        toast(added ? 'اتسجلت النتيجة واتضافت الجلسة القادمة'
            : already ? 'اتسجلت النتيجة، والجلسة القادمة متسجلة من قبل' : 'اتسجلت نتيجة الجلسة');
        render();
        // After the decoration passes that the redraw queued.
        queueMicrotask(() => focusMemoRow(Math.max(0, at)));
    }

    /** Puts a row's hearing aside for good: the row leaves, the card with its last row. */
    function memoSkip(el) {
        const id = el.getAttribute('data-id') || '';
        const skip = skippedHearings();
        if (!skip.includes(id)) skip.push(id);
        writeState({ skip });
        forgetDraft(draftKey(id, rowNth(el)));
        const row = el.closest('.v5-row');
        if (!row) return;
        const card = row.closest('.v5-memo');
        const at = rowIndex(row);
        row.remove();
        if (card && !card.querySelector('.v5-row')) {
            // The focus goes on to what follows the card, not to the page.
            const next = controlAfter(card);
            card.remove();
            if (next && next.isConnected && !(dlg && dlg.open)) next.focus({ preventScroll: true });
        } else {
            focusMemoRow(Math.max(0, at));
        }
    }

    /**
     * The first control after an element of the view, in document order,
     * that the keyboard reaches and that is shown.
     * @param {Element} el
     * @returns {HTMLElement|null}
     */
    function controlAfter(el) {
        const view = document.getElementById('view');
        if (!view || !view.contains(el)) return null;
        const walk = document.createTreeWalker(view, NodeFilter.SHOW_ELEMENT);
        walk.currentNode = el;
        // Past the element's own content: its next sibling, or its parent's.
        while (!walk.nextSibling()) {
            if (!walk.parentNode() || walk.currentNode === view) return null;
        }
        for (let node = walk.currentNode; node; node = walk.nextNode()) {
            if (!(node instanceof HTMLElement) || node.tabIndex < 0 || node.matches(':disabled, a:not([href])')) continue;
            if (node.getClientRects().length) return node;
        }
        return null;
    }

    // The second click of a double click would land on the row that moved up.
    actions['memo-save'] = (el, ev) => { if (!(ev.detail > 1)) memoSave(el); };
    actions['memo-skip'] = (el, ev) => { if (!(ev.detail > 1)) memoSkip(el); };

    function memoRowOf(target) {
        return target instanceof Element ? target.closest('#view .v5-memo .v5-row') : null;
    }

    document.addEventListener('input', (ev) => {
        const row = memoRowOf(ev.target);
        if (!row) return;
        const key = draftKey(row.getAttribute('data-v5h') || '', rowNth(row));
        const draft = { dec: rowInput(row, 'v5-dec'), nd: rowInput(row, 'v5-nd'), nt: rowInput(row, 'v5-nt') };
        if (draft.dec || draft.nd || draft.nt) memoDrafts[key] = draft;
        else delete memoDrafts[key];
        keepDrafts();
    });

    // Enter in a row's field saves that row.
    document.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Enter' || ev.isComposing || !(ev.target instanceof HTMLInputElement)) return;
        const row = memoRowOf(ev.target);
        const save = row && row.querySelector('[data-v5="memo-save"]');
        if (!save) return;
        ev.preventDefault();
        memoSave(save);
    });

    decorators.push(function morningCard() {
        // By its identifier: a class alone would be looked for through every line of a long list.
        const card = document.getElementById('fm-notifcard') || (currentTab === 'account' ? document.querySelector('.fm-notifcard') : null);
        if (!card || document.getElementById('v5-morning')) return;
        const on = readSettings().morning !== false;
        card.insertAdjacentHTML('beforeend', String(html`<label class="sj-field v5-morning" id="v5-morning"><span>تذكير صباح يوم الجلسة (الساعة ٨ الصبح)</span>
<select id="v5-morning-sel"><option value="1"${raw(on ? ' selected' : '')}>شغّال</option><option value="0"${raw(on ? '' : ' selected')}>متوقف</option></select></label>`));
    });

    // The periodic send of the alarm schedule carries the change to the host.
    document.addEventListener('change', (ev) => {
        const sel = ev.target;
        if (!(sel instanceof HTMLSelectElement) || sel.id !== 'v5-morning-sel') return;
        const on = sel.value !== '0';
        if (!saveSetting('morning', on)) {
            toast('تعذر الحفظ على هذا الجهاز.');
            return;
        }
        toast(on ? 'تذكير الصباح شغّال' : 'تذكير الصباح متوقف');
    });

    /* ------------------------------------------------------- backup reminder */

    const DAY_MS = 86400000;
    const WEEK_MS = 7 * DAY_MS;
    const WEEKLY_BACKUP_KEYS = [CLIENTS_KEY, CASES_KEY, HEARINGS_KEY, 'sijilon.ledger.v1', 'sijilon.installments.v1', 'sijilon.tasks.v1'];

    // When the first start could not be stored, this page's start stands in.
    const startedAt = Date.now();

    function firstMoment() {
        const f = Number(readState().first);
        return f > 0 ? f : startedAt;
    }

    /** The Drive backup's last upload, through the backup module when it is there. */
    function driveBackupAt() {
        let st = null;
        try {
            const bk = window.SijilonBackup;
            st = bk && typeof bk.state === 'function' ? bk.state() : JSON.parse(localStorage.getItem('sijilon.backup.v1') || 'null');
        } catch (e) {
            st = null;
        }
        const t = st && typeof st === 'object' ? Date.parse(st.lastBackupAt) : NaN;
        return t > 0 ? t : 0;
    }

    /** The last backup moment (0 when none): the later of this module's and the Drive's. */
    function lastBackup() {
        const local = Number(readState().lastLocal);
        return Math.max(local > 0 ? local : 0, driveBackupAt());
    }

    function hasData() {
        return peekRecords(CLIENTS_KEY).length + peekRecords(CASES_KEY).length + peekRecords(HEARINGS_KEY).length > 0;
    }

    function overdue() {
        return hasData() && Date.now() - (lastBackup() || firstMoment()) >= WEEK_MS;
    }

    /** Records a backup taken through this module and takes the banner away. */
    function mark() {
        writeState({ lastLocal: Date.now() });
        document.querySelectorAll('.v5-bk').forEach((b) => b.remove());
    }

    decorators.push(function backupBanner() {
        if (currentTab !== 'home' || document.querySelector('#view .v5-bk') || !overdue()) return;
        const last = lastBackup();
        const hint = (last ? 'آخر نسخة من ' + Math.floor((Date.now() - last) / DAY_MS) + ' يوم.' : 'مفيش نسخة احتياطية متسجلة.')
            + ' بياناتك على الجهاز بس، خد نسخة تأمين.';
        document.getElementById('view').insertAdjacentHTML('afterbegin', String(html`<section class="sj-bkcard v5-bk"><h3>عدّى أسبوع من غير نسخة احتياطية</h3>
<p class="sj-hint">${hint}</p>
<button type="button" class="sj-btn gold wide" data-v5="bk-now">خد نسخة احتياطية دلوقتي</button></section>`));
    });

    /**
     * Saves the weekly device backup: into the device's downloads through the
     * host's file bridge, else as a browser download.
     * @param {boolean} [silent] no toast when the host saves it
     */
    function backupNow(silent) {
        const f = quickBackupFile(WEEKLY_BACKUP_KEYS, false);
        if (hostHas('SijilonFiles', 'save')) {
            try {
                window.SijilonFiles.save(f.name, f.type, base64Utf8(f.text));
            } catch (e) {
                return; // not recorded: the reminder stays
            }
            mark();
            if (!silent) toast('اتحفظت نسخة احتياطية في التنزيلات');
            return;
        }
        downloadFile(f.name, f.text, f.type);
        mark();
        toast('اتحفظت نسخة احتياطية');
    }

    actions['bk-now'] = () => backupNow(false);

    /**
     * The device alarm of an overdue backup, between 10:00 and 21:00.
     * @returns {{title: string, text: string, at: number}|undefined} nothing when the device holds no data
     */
    function backupAlarm() {
        if (!hasData()) return undefined;
        const now = Date.now();
        const d = new Date(Math.max((lastBackup() || firstMoment()) + WEEK_MS, now + 120000));
        if (d.getHours() < 10) d.setHours(10, 0, 0, 0);
        else if (d.getHours() >= 21) {
            d.setDate(d.getDate() + 1);
            d.setHours(10, 0, 0, 0);
        }
        return {
            title: 'نسخة احتياطية',
            text: 'عدّى أسبوع من غير نسخة احتياطية لبيانات مكتبك. افتح التطبيق وخد نسخة.',
            at: d.getTime(),
        };
    }

    // Inside a native host the weekly backup saves itself when the
    // application opens or comes back; the desktop has no such bridge.
    function autoOnOpen() {
        if (hostHas('SijilonFiles', 'save') && overdue()) backupNow(true);
    }

    /* ------------------------------------------------ archive shortcut */

    const ARCHIVE_ICON = ICON('<rect x="3" y="4" width="18" height="5" rx="1"/><path d="M5 9v10h14V9M10 13h4"/>');

    decorators.push(function archiveShortcut() {
        const v = document.getElementById('view');
        if (currentTab === 'cases') {
            const bar = v.querySelector('.sj-bar');
            if (!bar || document.getElementById('v5-arch')) return;
            const n = peekRecords(CASES_KEY).filter((c) => asText(c.status) === 'منتهية').length;
            bar.insertAdjacentHTML('beforeend', String(html`<button type="button" id="v5-arch" class="v5-arch" data-goto="archive" aria-label="${'الأرشيف: ' + n}">${raw(ARCHIVE_ICON)}<span>الأرشيف</span><b>${String(n)}</b></button>`));
        } else if (currentTab === 'archive') {
            if (!document.getElementById('v5-back')) {
                const back = html`<button type="button" id="v5-back" class="v5-arch back" data-goto="cases">رجوع للقضايا</button>`;
                const bar = v.querySelector('.sj-bar');
                if (bar) bar.insertAdjacentHTML('beforeend', String(back));
                else v.insertAdjacentHTML('afterbegin', String(html`<div class="sj-bar">${back}</div>`));
            }
            // The archive belongs to the cases: that tab stays lit.
            markNav('cases');
        }
    });

    /* --------------------------------------------------------- share row */

    const SHARE_ICON = ICON('<circle cx="18" cy="5" r="3"/><circle cx="6" cy="12" r="3"/><circle cx="18" cy="19" r="3"/><path d="M8.6 13.5l6.8 4M15.4 6.5l-6.8 4"/>');

    decorators.push(function shareRow() {
        if (currentTab !== 'home' || document.querySelector('#view .v5-share')) return;
        document.getElementById('view').insertAdjacentHTML('beforeend', String(html`<div class="v5-share"><button type="button" class="sj-btn" data-v5="share-app">${raw(SHARE_ICON)}شارك التطبيق مع زميل</button>
<p>بتفتح واتساب برسالة جاهزة فيها لينك التحميل بس، وإنت اللي بتبعتها.</p></div>`));
    });

    actions['share-app'] = () => {
        openOutside(waLink('', 'أنا بستخدم تطبيق «مكتب سجيلون» لتنظيم الموكلين والقضايا والجلسات. ممكن يفيدك:\n' + DOWNLOAD_URL));
    };

    /* ------------------------------------------------------- fee reminder */
    // A polite WhatsApp message reminding a client of the fees still owed.
    // The application only opens WhatsApp with the text; the user sends it.

    /**
     * What each client owes, by client id: charged (ch), paid (pd), the
     * remainder never below zero (rest), and the unpaid dated instalments due
     * today or earlier (due), in stored order.
     * @returns {Map<string, {ch: number, pd: number, rest: number, due: Array<Object>}>}
     */
    function owedByClient() {
        const today = todayStr();
        const entries = SijilonExtras.ledgerByClient();
        const due = new Map();
        for (const i of SijilonExtras.installments()) {
            const d = asText(i.date);
            if (i.paid !== true && d !== '' && d <= today) {
                const id = asText(i.client);
                if (!due.has(id)) due.set(id, []);
                due.get(id).push(i);
            }
        }
        const out = new Map();
        for (const id of new Set([...entries.keys(), ...due.keys()])) {
            const { charged, paid } = SijilonExtras.ledgerSums(entries.get(id) || []);
            out.set(id, { ch: charged, pd: paid, rest: Math.max(0, charged - paid), due: due.get(id) || [] });
        }
        return out;
    }

    const NOTHING_OWED = { ch: 0, pd: 0, rest: 0, due: [] };

    /**
     * The reminder's text for a client.
     * @param {ClientRecord} c
     * @param {{ch: number, pd: number, rest: number, due: Array<Object>}} o
     * @returns {string}
     */
    function feeText(c, o) {
        const lines = [
            'السلام عليكم أستاذ/ة ' + asText(c.name) + '،',
            'تذكير ودّي بخصوص أتعاب المكتب:',
            'إجمالي المتفق عليه: ' + formatMoney(o.ch),
            'المدفوع: ' + formatMoney(o.pd),
            'المتبقي: ' + formatMoney(o.rest),
        ];
        if (o.due.length) lines.push('الأقساط المستحقة: ' + o.due.map((i) => formatMoney(i.cents) + ' (' + asText(i.date) + ')').join('، '));
        lines.push('', 'أرجو التكرم بسداد المتبقي في أقرب وقت، ولو سددت بالفعل فبرجاء إرسال إيصال التحويل. شاكر لك.', '', 'مع التحية،', officeSignature());
        return lines.join('\n');
    }

    /** The stored client with that id, the first of namesakes. */
    function clientOf(id) {
        return peekRecords(CLIENTS_KEY).find((c) => asText(c.id) === asText(id));
    }

    /** Fills the text and the warning for the client chosen in the dialog; edits are replaced. */
    function feeFill() {
        const sel = document.getElementById('v5-fee-client');
        const c = sel ? clientOf(sel.value) : undefined;
        if (!c) return;
        const text = document.getElementById('v5-fee-text');
        const warn = document.getElementById('v5-fee-warn');
        if (text) text.value = feeText(/** @type {ClientRecord} */ (c), owedByClient().get(asText(c.id)) || NOTHING_OWED);
        if (warn) warn.textContent = intlPhone(c.phone) === '' ? 'مفيش رقم هاتف لهذا الموكل. هتختار المحادثة بنفسك في واتساب.' : '';
    }

    /**
     * Opens the fee reminder for a client, or for the first one listed.
     * Listed are the clients who owe, or every client when nobody does.
     * @param {string} [clientId]
     */
    function feeReminder(clientId) {
        const people = [];
        const seen = new Set();
        for (const c of peekRecords(CLIENTS_KEY)) {
            // Namesakes share one ledger and one option value: the first stands for them.
            if (seen.has(asText(c.id))) continue;
            seen.add(asText(c.id));
            people.push(c);
        }
        if (!people.length) {
            openDialog('تذكير بالأتعاب', html`<p>سجّل موكلًا أولًا.</p>`);
            return;
        }
        const owed = owedByClient();
        const rest = (c) => (owed.get(asText(c.id)) || NOTHING_OWED).rest;
        const owing = people.filter((c) => rest(c) > 0);
        const listed = owing.length ? owing : people;
        const want = asText(clientId);
        const chosen = listed.find((c) => want !== '' && asText(c.id) === want) || listed[0];
        const options = soonOptions(listed.map((c) => html`<option value="${c.id}"${raw(c === chosen ? ' selected' : '')}>${c.name}${rest(c) > 0 ? ' · متبقي ' + formatMoney(rest(c)) : ''}</option>`), listed.indexOf(chosen));
        openDialog('تذكير بالأتعاب على واتساب', html`<label class="sj-field"><span>الموكل${owing.length ? ' (عليه متبقي)' : ''}</span><select id="v5-fee-client">${options.shown}</select></label>
<label class="sj-field"><span>نص الرسالة، تقدر تعدّله</span><textarea id="v5-fee-text" rows="9"></textarea></label>
<p class="v5-warn" id="v5-fee-warn" role="status"></p>
<button type="button" class="sj-btn gold wide" data-v5="fee-open">فتح واتساب بالرسالة</button>
<p class="sj-hint">التطبيق مش بيبعت أي حاجة لوحده. بيفتح واتساب والرسالة جاهزة وإنت اللي تضغط إرسال.</p>`);
        optionsSoon('v5-fee-client', options.later);
        feeFill();
    }

    /** Opens WhatsApp with the text as it now stands, to the client's number when there is one. */
    function feeOpen() {
        const sel = document.getElementById('v5-fee-client');
        const c = sel ? clientOf(sel.value) : undefined;
        const text = document.getElementById('v5-fee-text');
        openOutside(waLink(c ? asText(c.phone) : '', text ? text.value : ''));
    }

    actions['fee-open'] = feeOpen;

    document.addEventListener('change', (ev) => {
        if (ev.target instanceof Element && ev.target.id === 'v5-fee-client') feeFill();
    });

    /* --------------------------------------------------------------- wiring */

    // Capturing, so that the WhatsApp backup of SijilonMore is recorded
    // before it is sent (a cancelled share still counts).
    document.addEventListener('click', (ev) => {
        const target = ev.target instanceof Element ? ev.target : null;
        if (!target) return;
        if (target.closest('[data-fm="wabk"]')) mark();
        // The clients screen's row button; through the module object, as the tools tile calls it.
        const fee = target.closest('[data-v5-fee]');
        if (fee && window.SijilonV5 && typeof window.SijilonV5.feeReminder === 'function') window.SijilonV5.feeReminder(fee.getAttribute('data-v5-fee') || '');
        const el = target.closest('[data-v5]');
        if (!el) return;
        const handler = actions[el.getAttribute('data-v5')];
        if (handler) handler(el, ev);
    }, true);

    if (!(Number(readState().first) > 0)) writeState({ first: startedAt });

    onViewChange(decorate);

    setTimeout(autoOnOpen, 4000);
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'visible') setTimeout(autoOnOpen, 1500);
    });

    window.SijilonV5 = {
        backupAlarm,
        backupNow,
        feeReminder,
    };
})();
