/*
 * More everyday features: the WhatsApp backup card on the account screen's
 * backup tab, and the case folder PDF.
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
    });
})();
