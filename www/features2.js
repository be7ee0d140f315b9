/*
 * More everyday features: the WhatsApp backup card on the account screen's
 * backup tab, the case folder PDF, and the fee summary with receipts and
 * statements.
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
        let db = null;
        try {
            db = await openDocsDb();
            const all = await new Promise((resolve, reject) => {
                const req = db.transaction('files', 'readonly').objectStore('files').getAll();
                req.onsuccess = () => resolve(req.result || []);
                req.onerror = () => reject(req.error);
            });
            return all.filter((d) => d && asText(d.caseId) === asText(caseId));
        } catch (e) {
            return [];
        } finally {
            if (db) db.close();
        }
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


    /**
     * The all-clients summary that closes the ledger dialog, with the
     * statement button; empty when no client has a ledger entry.
     * @returns {SafeHtml|string}
     */
    function ledgerExtra() {
        const list = clientTotals();
        if (!list.length) return '';
        let charged = 0;
        let paid = 0;
        const rows = list.map((t) => {
            charged += t.charged;
            paid += t.paid;
            const figure = t.rest > 0 ? html`<b class="due">متبقي ${formatMoney(t.rest)}</b>`
                : t.rest < 0 ? html`<b class="ok">رصيد دائن ${formatMoney(-t.rest)}</b>` : html`<b class="ok">مسدد</b>`;
            return html`<div class="fm-frow"><b>${t.c.name}</b><span>متفق ${formatMoney(t.charged)} · مدفوع ${formatMoney(t.paid)}</span>${figure}</div>`;
        });
        // Names and amounts go without isolating elements: a full office draws
        // a thousand rows here and each element costs. The office as a whole:
        // no credit wording, a surplus shows negative.
        return html`<section class="fm-fees"><h4>ملخص كل الموكلين</h4>${rows}<div class="fm-frow tot"><b>الإجمالي</b><span>متفق ${formatMoney(charged)} · مدفوع ${formatMoney(paid)}</span><b>متبقي ${formatMoney(charged - paid)}</b></div></section>
<button type="button" class="sj-btn gold wide fm-stmt" data-fm="stmt">كشف حساب الموكل المختار PDF</button>`;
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
        folderPdf,
        docsForCase,
        loadImg,
        ledgerExtra,
        receipt: receiptPdf,
        statement: statementPdf,
    });
})();
