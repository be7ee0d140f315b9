/*
 * Printed documents: the PDF engine, the client and case dossiers, the ready
 * legal templates and the document tiles of the office tools panel.
 *
 * The engine lays blocks out right to left on A4 canvases (the browser
 * shapes the Arabic), encodes each page as one JPEG picture and writes the
 * PDF file around the pictures itself. Pages are drawn one at a time on one
 * canvas and encoded as they come, so a long document keeps memory flat, the
 * page stays responsive between pages and the dialog counts the pages.
 *
 * One module object, window.SijilonPro; one click and one change listener
 * keyed on data-pro-… attributes and the template dialog's selects.
 */
(function () {
    'use strict';

    /* ---------------------------------------------------------- geometry */

    // Canvas pixels: A4 at 150 pixels per inch.
    const PAGE_W = 1240;
    const PAGE_H = 1754;
    const LEFT = 96;
    const RIGHT = 1144;
    const COLUMN = 1048;
    const CONTENT_END = PAGE_H - 130;
    const TOP_FIRST = 250;
    const TOP_LATER = 130;
    const KV_VALUE_X = RIGHT - 280;
    const KV_VALUE_W = 748;
    const KV_LINE = 44;
    // A label wider than its column (the gap to the values kept) wraps inside it
    // instead of running under the value.
    const KV_LABEL_W = RIGHT - KV_VALUE_X - 12;
    const IMG_MAX_H = PAGE_H - 130 - 150;
    const FAMILY = 'Cairo, "Segoe UI", Tahoma, sans-serif';
    const INK = '#101f2c';
    const SUB = '#5c6670';
    const GOLD = '#c7a469';
    const DEFAULT_FOOTER = 'مكتب سجيلون';

    const font = (weight, size) => weight + ' ' + size + 'px ' + FAMILY;
    const digits = new Intl.NumberFormat('ar-EG');

    /* ------------------------------------------------------------ layout */

    // One context for measuring, set up like every page.
    let measureCtx = null;
    function measurer() {
        if (!measureCtx) {
            measureCtx = document.createElement('canvas').getContext('2d');
            setupContext(measureCtx);
        }
        return measureCtx;
    }

    function setupContext(ctx) {
        ctx.direction = 'rtl';
        ctx.textAlign = 'right';
        ctx.textBaseline = 'alphabetic';
    }

    /**
     * Breaks text into lines no wider than `width`, measured with the font
     * set on `ctx`. Line feeds start paragraphs; a blank paragraph gives one
     * empty line; runs of white space collapse; a word is never broken.
     * @param {CanvasRenderingContext2D} ctx
     * @param {*} value
     * @param {number} width
     * @returns {string[]}
     */
    function wrap(ctx, value, width) {
        const lines = [];
        for (const para of asText(value).split('\n')) {
            const words = para.split(/\s+/).filter((w) => w !== '');
            if (!words.length) {
                lines.push('');
                continue;
            }
            let line = '';
            for (const word of words) {
                const candidate = line ? line + ' ' + word : word;
                if (line && ctx.measureText(candidate).width > width) {
                    lines.push(line);
                    line = word;
                } else {
                    line = candidate;
                }
            }
            lines.push(line);
        }
        return lines;
    }

    /**
     * Lays the blocks out on pages. Each page is a list of drawing steps:
     * ['text', s, x, y, font, colour], ['rect', x, y, w, h, colour] or
     * ['img', picture, x, y, w, h]; the furniture is added when painting.
     * @param {Array<{t:string, v?:*, size?:number, bold?:boolean, color?:string}>} blocks
     * @returns {Array<Array<Array<*>>>}
     */
    function layout(blocks) {
        const ctx = measurer();
        const pages = [];
        let ops = null;
        let y = 0;
        function newPage() {
            ops = [];
            pages.push(ops);
            y = pages.length === 1 ? TOP_FIRST : TOP_LATER;
        }
        // The page-break rule, applied once per element.
        const room = (h) => { if (y + h > CONTENT_END) newPage(); };
        newPage();

        for (const b of blocks || []) {
            const kind = b && b.t;
            if (kind === 'gap') {
                y += 22;
            } else if (kind === 'rule') {
                room(30);
                ops.push(['rect', LEFT, y, COLUMN, 2, '#eae3d3']);
                y += 26;
            } else if (kind === 'h') {
                room(90);
                y += 18;
                ops.push(['rect', LEFT, y - 36, COLUMN, 54, '#f7efdd']);
                ops.push(['rect', RIGHT - 6, y - 36, 6, 54, GOLD]);
                ops.push(['text', asText(b.v), RIGHT - 22, y + 2, font(800, 32), '#142737']);
                y += 54;
            } else if (kind === 'kv') {
                const valueFont = font(500, 29);
                const labelFont = font(700, 27);
                for (const pair of Array.isArray(b.v) ? b.v : []) {
                    const [label, value] = Array.isArray(pair) ? pair : [];
                    const shown = asText(value).trim() === '' ? '—' : value;
                    ctx.font = valueFont;
                    const lines = wrap(ctx, shown, KV_VALUE_W);
                    ctx.font = labelFont;
                    const labels = ctx.measureText(asText(label)).width > KV_LABEL_W ? wrap(ctx, label, KV_LABEL_W) : [asText(label)];
                    const rows = Math.max(lines.length, labels.length);
                    room(rows * KV_LINE + 10);
                    labels.forEach((line, i) => ops.push(['text', line, RIGHT, y + i * KV_LINE, labelFont, SUB]));
                    lines.forEach((line, i) => ops.push(['text', line, KV_VALUE_X, y + i * KV_LINE, valueFont, INK]));
                    y += rows * KV_LINE + 8;
                }
            } else if (kind === 'img') {
                const pic = b.v;
                const nw = (pic && (pic.naturalWidth || pic.width)) || 0;
                const nh = (pic && (pic.naturalHeight || pic.height)) || 0;
                if (!nw || !nh) continue;
                let w = COLUMN;
                let h = Math.round(nh * COLUMN / nw);
                if (h > IMG_MAX_H) {
                    w = Math.round(w * IMG_MAX_H / h);
                    h = IMG_MAX_H;
                }
                room(h + 30);
                ops.push(['img', pic, RIGHT - w, y - 10, w, h]);
                y += h + 30;
            } else {
                const size = Number(b && b.size) || 30;
                const lineH = Math.round(size * 1.72);
                const f = font(b && b.bold ? 800 : 500, size);
                const colour = (b && b.color) || INK;
                ctx.font = f;
                for (const line of wrap(ctx, b && b.v, COLUMN)) {
                    if (line === '') {
                        y += Math.round(lineH * 0.45);
                        continue;
                    }
                    room(lineH);
                    ops.push(['text', line, RIGHT, y, f, colour]);
                    y += lineH;
                }
            }
        }
        return pages;
    }

    /* ------------------------------------------------------------ painting */

    function paint(ctx, ops, index, count, title, footer) {
        ctx.save();
        setupContext(ctx);
        ctx.fillStyle = '#fff';
        ctx.fillRect(0, 0, PAGE_W, PAGE_H);
        if (index === 0) {
            const g = ctx.createLinearGradient(0, 0, PAGE_W, 220);
            g.addColorStop(0, '#1d3a54');
            g.addColorStop(1, INK);
            ctx.fillStyle = g;
            ctx.fillRect(0, 0, PAGE_W, 190);
            ctx.fillStyle = GOLD;
            ctx.fillRect(0, 190, PAGE_W, 6);
            drawText(ctx, 'مؤسسة تالوريم', RIGHT, 70, font(600, 28), '#d4b77d');
            drawText(ctx, title, RIGHT, 140, font(800, 54), '#fff');
        } else {
            ctx.fillStyle = GOLD;
            ctx.fillRect(LEFT, 80, COLUMN, 3);
            drawText(ctx, title, RIGHT, 64, font(600, 24), SUB);
        }
        for (const op of ops) {
            if (op[0] === 'text') {
                drawText(ctx, op[1], op[2], op[3], op[4], op[5]);
            } else if (op[0] === 'rect') {
                ctx.fillStyle = op[5];
                ctx.fillRect(op[1], op[2], op[3], op[4]);
            } else {
                ctx.drawImage(op[1], op[2], op[3], op[4], op[5]);
            }
        }
        // The footer comes last: only now is the page count known.
        ctx.fillStyle = GOLD;
        ctx.fillRect(LEFT, PAGE_H - 100, COLUMN, 2);
        drawText(ctx, footer, RIGHT, PAGE_H - 62, font(500, 22), SUB);
        ctx.textAlign = 'left';
        drawText(ctx, digits.format(index + 1) + ' / ' + digits.format(count), LEFT, PAGE_H - 62, font(500, 22), SUB);
        ctx.restore();
    }

    function drawText(ctx, s, x, y, f, colour) {
        if (s === '') return;
        ctx.font = f;
        ctx.fillStyle = colour;
        ctx.fillText(s, x, y);
    }

    /**
     * Lays the document out, then yields its pages one by one, drawn on two
     * canvases in turn: a page must be done with (encoded) before the page
     * after the next one is asked for.
     * @param {string} title
     * @param {Array<Object>} blocks
     * @param {string} footer
     * @returns {AsyncGenerator<{canvas: HTMLCanvasElement, index: number, count: number}>}
     */
    async function* renderPages(title, blocks, footer) {
        const pages = layout(blocks);
        const canvases = [];
        for (let i = 0; i < pages.length; i++) {
            if (!canvases[i % 2]) canvases[i % 2] = pageCanvas();
            const canvas = canvases[i % 2];
            paint(canvas.getContext('2d'), pages[i], i, pages.length, asText(title), footer);
            yield { canvas, index: i, count: pages.length };
        }
    }

    /** @returns {HTMLCanvasElement} a blank A4 page canvas */
    function pageCanvas() {
        const canvas = document.createElement('canvas');
        canvas.width = PAGE_W;
        canvas.height = PAGE_H;
        return canvas;
    }

    /**
     * The JPEG bytes of a page canvas. Encoding runs outside the page's
     * script, so the page stays responsive while it works.
     * @param {HTMLCanvasElement} canvas
     * @param {number} [quality]
     * @returns {Promise<Blob>}
     */
    function jpegBytes(canvas, quality = 0.9) {
        return new Promise((resolve, reject) => {
            canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('JPEG encoding failed'))), 'image/jpeg', quality);
        });
    }

    /* ------------------------------------------------------------ the file */

    /**
     * Writes the PDF file around the page pictures: catalog, page tree, then
     * page, content and picture objects per page, the cross-reference table
     * and the trailer, ending in %%EOF with nothing after it.
     * @param {Array<Blob|Uint8Array>} pages JPEG bytes of each 1240 × 1754 page
     * @returns {Blob} of type application/pdf
     */
    function buildPdf(pages) {
        const n = pages.length;
        const parts = [];
        const offsets = [];
        let at = 0;
        const put = (p) => {
            parts.push(p);
            at += typeof p === 'string' ? p.length : (p.size !== undefined ? p.size : p.byteLength);
        };
        const obj = (num, ...body) => {
            offsets[num] = at;
            put(num + ' 0 obj\n');
            body.forEach(put);
            put('\nendobj\n');
        };
        const draw = 'q 595 0 0 842 0 0 cm /Im0 Do Q';

        put('%PDF-1.4\n');
        obj(1, '<< /Type /Catalog /Pages 2 0 R >>');
        const kids = pages.map((_, k) => (3 + 3 * k) + ' 0 R').join(' ');
        obj(2, '<< /Type /Pages /Kids [' + kids + '] /Count ' + n + ' >>');
        pages.forEach((jpeg, k) => {
            obj(3 + 3 * k, '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 '
                + (5 + 3 * k) + ' 0 R >> >> /Contents ' + (4 + 3 * k) + ' 0 R >>');
            obj(4 + 3 * k, '<< /Length ' + draw.length + ' >>\nstream\n' + draw + '\nendstream');
            const size = jpeg instanceof Blob ? jpeg.size : jpeg.byteLength;
            obj(5 + 3 * k, '<< /Type /XObject /Subtype /Image /Width ' + PAGE_W + ' /Height ' + PAGE_H
                + ' /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ' + size + ' >>\nstream\n',
            jpeg, '\nendstream');
        });
        const xref = at;
        let table = 'xref\n0 ' + (3 * n + 3) + '\n0000000000 65535 f \n';
        for (let i = 1; i <= 3 * n + 2; i++) table += String(offsets[i]).padStart(10, '0') + ' 00000 n \n';
        put(table);
        put('trailer\n<< /Size ' + (3 * n + 3) + ' /Root 1 0 R >>\nstartxref\n' + xref + '\n%%EOF');
        return new Blob(parts, { type: 'application/pdf' });
    }

    /* ------------------------------------------------------------ makePdf */

    // The newest call owns the progress line; older ones still finish.
    let latestRun = 0;
    // Addresses of the last offered file and its preview, released when the next one is offered.
    let offered = [];

    async function fontsReady() {
        if (!document.fonts || typeof document.fonts.load !== 'function') return;
        try {
            await Promise.all(['500 30px Cairo', '800 30px Cairo', '700 27px Cairo'].map((f) => document.fonts.load(f)));
        } catch (e) { /* drawing goes ahead with the faces at hand */ }
    }

    const pageLine = (done, count) => (count
        ? 'جاري رسم الصفحة ' + digits.format(done + 1) + ' من ' + digits.format(count)
        : 'جاري تجهيز الصفحات…');

    function progressBody(title) {
        return html`<div class="pro-done pro-work">
            <b>${title}</b>
            <progress class="pro-progress" max="1" value="0"></progress>
            <p class="sj-hint" aria-live="polite">${pageLine(0, 0)}</p>
        </div>`;
    }

    /**
     * Lays the blocks out on A4 pages, builds the PDF file and offers it in
     * the shared dialog. Shows the pages' progress meanwhile.
     * @param {string} title banner title, running head and caption
     * @param {Array<Object>} blocks PDF blocks in reading order
     * @param {string} filename the name offered for saving
     * @param {string} [footer] footer line; "مكتب سجيلون" when empty
     * @returns {Promise<void>} settles once the ready dialog is open
     */
    async function makePdf(title, blocks, filename, footer) {
        const run = ++latestRun;
        const heading = asText(title);
        const foot = asText(footer) || DEFAULT_FOOTER;
        // Counts pages while this call's progress is on screen; a dialog the
        // user closed or filled with something else is left alone.
        const progress = (done, count) => {
            const work = run === latestRun && dlg.open ? dlgBody.querySelector('.pro-work') : null;
            if (!work) return;
            const bar = work.querySelector('progress');
            bar.max = count;
            bar.value = done;
            work.querySelector('p').textContent = pageLine(done, count);
        };
        openDialog('جاري إنشاء الملف', progressBody(heading));
        try {
            await fontsReady();
            // Each page is encoded while the next one is drawn on the other canvas.
            const encoding = [];
            let preview = null;
            for await (const page of renderPages(heading, blocks, foot)) {
                progress(page.index, page.count);
                const jpeg = jpegBytes(page.canvas);
                jpeg.catch(() => { /* reported where it is awaited */ });
                encoding.push(jpeg);
                if (page.index === 0) {
                    preview = jpegBytes(page.canvas, 0.8);
                    preview.catch(() => { /* likewise */ });
                } else {
                    // The next page is drawn on the canvas of the one before.
                    await encoding[page.index - 1];
                    if (page.index === 1) await preview;
                }
            }
            const jpegs = await Promise.all(encoding);
            const file = buildPdf(jpegs);
            showReady(heading, asText(filename), file, await preview, jpegs.length);
        } catch (err) {
            if (run === latestRun && dlg.open && dlgBody.querySelector('.pro-work')) closeDialog();
            throw err;
        }
    }

    function showReady(title, filename, file, preview, count) {
        offered.forEach((u) => URL.revokeObjectURL(u));
        const url = URL.createObjectURL(file);
        const prev = URL.createObjectURL(preview);
        offered = [url, prev];
        openDialog('تم إنشاء الملف', html`<div class="pro-done">
            <img class="pro-prev" src="${prev}" alt="معاينة">
            <b>${title}</b>
            <p class="sj-hint">${digits.format(count)} صفحة · ${Math.round(file.size / 1024)} ك.ب</p>
            <a class="sj-btn primary wide" href="${url}" download="${filename}">حفظ ملف PDF</a>
            <button type="button" class="sj-btn wide" data-pro-close>إغلاق</button>
        </div>`);
    }

    /* ------------------------------------------------------------ dossiers */

    const LEDGER_KEY = 'sijilon.ledger.v1';
    const INSTALLMENTS_KEY = 'sijilon.installments.v1';

    /** A date as day, month name and year; empty stays empty, unreadable stays as it is. */
    const longDate = (d) => shortDate(asText(d));
    const byDate = (a, b) => {
        const x = asText(a.date);
        const y = asText(b.date);
        return x < y ? -1 : x > y ? 1 : 0;
    };
    const filled = (v) => asText(v).trim() !== '';

    function caseBlocks(k) {
        /** @type {PdfBlock[]} */
        const blocks = [{
            t: 'kv', v: [
                ['رقم القضية', 'رقم ' + asText(k.number) + ' لسنة ' + asText(k.year)],
                ['الموضوع', k.subject],
                ['المحكمة', [k.court, k.circuit].filter(filled).map(asText).join(' — ')],
                ['الدرجة', k.level],
                ['الحالة', k.status],
                ['الموكل', filled(k.clientId) && peekRecords(CLIENTS_KEY).some((c) => asText(c.id) === asText(k.clientId)) ? clientName(k.clientId) : ''],
                ['الخصم', k.opponent],
                ['الأتعاب', k.fees],
                ['ملاحظات', k.notes],
            ],
        }];
        const list = peekRecords(HEARINGS_KEY).filter((h) => asText(h.caseId) === asText(k.id)).slice().sort(byDate);
        if (list.length) {
            blocks.push({ t: 'p', v: 'الجلسات', bold: true, size: 30, color: '#1d3a54' });
            for (const h of list) {
                let line = '• ' + longDate(h.date);
                if (filled(h.time)) line += ' — ' + asText(h.time);
                if (filled(h.decision)) line += ' — القرار: ' + asText(h.decision);
                blocks.push({ t: 'p', v: line, size: 27 });
            }
        }
        return blocks;
    }

    function feeBlocks(clientId) {
        const mine = (r) => r && asText(r.client) === clientId;
        const entries = load(LEDGER_KEY).filter(mine);
        const plans = load(INSTALLMENTS_KEY).filter(mine);
        if (!entries.length && !plans.length) return [];
        const cents = (r) => (Number.isFinite(Number(r.cents)) ? Number(r.cents) : 0);
        let charges = 0;
        let payments = 0;
        for (const e of entries) {
            if (e.kind === 'charge') charges += cents(e);
            else if (e.kind === 'payment') payments += cents(e);
        }
        /** @type {PdfBlock[]} */
        const blocks = [{ t: 'h', v: 'الأتعاب' }, {
            t: 'kv', v: [
                ['المتفق عليه', formatMoney(charges)],
                ['المدفوع', formatMoney(payments)],
                ['المتبقي', formatMoney(Math.max(0, charges - payments))],
            ],
        }];
        for (const e of entries.slice().sort(byDate)) {
            let line = '• ' + longDate(e.date) + ' — ' + (e.kind === 'payment' ? 'دفعة ' : 'مستحق ') + formatMoney(cents(e));
            if (filled(e.note)) line += ' — ' + asText(e.note);
            blocks.push({ t: 'p', v: line, size: 26 });
        }
        for (const p of plans) {
            if (p.paid === true) continue;
            blocks.push({ t: 'p', v: '• قسط مستحق ' + longDate(p.date) + ' — ' + formatMoney(cents(p)), size: 26 });
        }
        return blocks;
    }

    function offer(promise) {
        promise.catch(() => toast('تعذر إنشاء ملف PDF'));
    }

    /**
     * Prints the dossier of one client: particulars, cases with hearings and,
     * when the ledger holds anything of theirs, the fees.
     * @param {string} id client id; an unknown id does nothing
     */
    function exportClient(id) {
        const c = clients().find((x) => asText(x.id) === asText(id) && filled(id));
        if (!c) return;
        /** @type {PdfBlock[]} */
        const blocks = [{ t: 'h', v: 'بيانات الموكل' }, {
            t: 'kv', v: [['الاسم', c.name], ['النوع', c.kind], ['الهاتف', c.phone], ['الرقم القومي', c.nationalId],
                ['العنوان', c.address], ['ملاحظات', c.notes]],
        }];
        const theirs = cases().filter((k) => asText(k.clientId) === asText(c.id));
        blocks.push({ t: 'h', v: 'القضايا (' + digits.format(theirs.length) + ')' });
        if (!theirs.length) blocks.push({ t: 'p', v: 'لا توجد قضايا مسجلة لهذا الموكل.' });
        theirs.forEach((k, i) => {
            if (i) blocks.push({ t: 'rule' });
            blocks.push(...caseBlocks(k));
        });
        try {
            blocks.push(...feeBlocks(asText(c.id)));
        } catch (e) { /* the fees never stop a dossier */ }
        offer(makePdf('ملف الموكل: ' + asText(c.name), blocks, 'ملف-موكل-' + safeName(c.name) + '.pdf',
            'ملف موكل — مكتب سجيلون · ' + longDate(todayStr())));
    }

    /**
     * Prints the dossier of one case with its hearings.
     * @param {string} id case id; an unknown id does nothing
     */
    function exportCase(id) {
        const k = filled(id) ? caseById(id) : undefined;
        if (!k) return;
        const label = 'رقم ' + asText(k.number) + ' لسنة ' + asText(k.year);
        offer(makePdf('ملف قضية ' + label, [{ t: 'h', v: 'بيانات القضية' }, ...caseBlocks(k)],
            'ملف-قضية-' + safeName(asText(k.number) + '-' + asText(k.year)) + '.pdf',
            'ملف قضية — مكتب سجيلون · ' + longDate(todayStr())));
    }

    const caseNo = (k) => 'رقم ' + asText(k.number) + ' لسنة ' + asText(k.year);

    function openPicker(kind) {
        const isClient = kind === 'client';
        const list = isClient ? clients() : cases();
        if (!list.length) {
            openDialog(isClient ? 'ملف موكل' : 'ملف قضية', html`<p class="sj-empty">${isClient
                ? 'أضف موكلًا أولًا من قسم الموكلون.' : 'سجل قضية أولًا من قسم القضايا.'}</p>`);
            return;
        }
        const options = soonOptions(list.map((r) => html`<option value="${r.id}">${isClient ? r.name
            : caseNo(r) + (filled(r.subject) ? ' — ' + asText(r.subject) : '')}</option>`), -1);
        openDialog(isClient ? 'ملف موكل PDF' : 'ملف قضية PDF', html`
            <label class="sj-field"><span>${isClient ? 'اختار الموكل' : 'اختار القضية'}</span>
                <select id="pro-sel">${options.shown}</select></label>
            <button type="button" class="sj-btn primary wide pro-gap" ${raw(isClient ? 'data-pro-make-client' : 'data-pro-make-case')}>إنشاء PDF</button>`);
        optionsSoon('pro-sel', options.later);
    }

    /* ------------------------------------------------------------ templates */

    const GUIDANCE = 'نموذج استرشادي لتسهيل التحضير. راجعه وعدّله بما يناسب الواقعة والنصوص القانونية السارية قبل استخدامه.';

    // The shared opening and closing of the eight statements of claim.
    const CLAIM_OPENING = [
        'إنه في يوم ........ الموافق ........',
        'بناءً على طلب/ {client}، {nid_line}والمقيم في {address}، ومحله المختار مكتب الأستاذ/ {lawyer} المحامي، الكائن في {lawyer_address}.',
        'أنا ........ محضر محكمة ........ الجزئية قد انتقلت وأعلنت:',
        'السيد/ {opponent}، والمقيم في [عنوان المعلن إليه بالتفصيل].',
        'مخاطبًا مع/ ........',
    ];
    const SUMMONS = 'أنا المحضر سالف الذكر قد انتقلت وأعلنت المعلن إليه بصورة من هذه الصحيفة، وكلفته بالحضور أمام محكمة [اسم المحكمة المختصة] الكائن مقرها [عنوان مقر المحكمة]، بجلستها التي ستنعقد علنًا يوم [يوم الجلسة وتاريخها]، ليسمع الحكم ';
    const COSTS = 'مع إلزام المعلن إليه بالمصروفات ومقابل أتعاب المحاماة.';

    /** A statement of claim in the shared layout, each line its own paragraph. */
    function claimBody(subject, facts, grounds, judgment, documents, party) {
        return ['صحيفة دعوى ' + subject, '', ...CLAIM_OPENING, '',
            'الموضوع', ...facts, '',
            'الأسانيد وأوجه الاستحقاق', ...grounds, '',
            'بناء عليه', SUMMONS + judgment, COSTS, '',
            'المستندات المؤيدة', documents.join('؛ ') + '.', '',
            'وكيل ' + (party || 'الطالب'), 'الأستاذ/ {lawyer} المحامي', 'ولأجل العلم.', ''].join('\n');
    }

    const FAMILY_SETTLEMENT = 'وقد تقدمت الطالبة بطلب إلى مكتب تسوية المنازعات الأسرية المختص قُيد برقم [رقم طلب التسوية وتاريخه]، ولم تُسفر التسوية عن حل للنزاع.';
    const FAMILY_CHECK = 'قبل الإيداع: تحقق من تقديم طلب التسوية إلى مكتب تسوية المنازعات الأسرية وانتهاء إجراءاته، إذ لا تُقبل الدعوى قبل ذلك، ومن اختصاص محكمة الأسرة محليًا.';
    const LABOR_JOB = 'التحق الطالب بالعمل لدى المعلن إليه في [اسم المنشأة ونشاطها] اعتبارًا من [تاريخ بدء العمل] بوظيفة [المسمى الوظيفي]، بأجر شهري شامل قدره [الأجر الشامل بالأرقام والحروف].';
    const LABOR_COMPLAINT = 'وقد تقدم الطالب بشكوى إلى الجهة الإدارية المختصة قُيدت برقم [رقم الشكوى وتاريخها] لتسوية النزاع وديًا، ولم تُسفر عن حل.';
    const LABOR_CHECK = 'قبل الإيداع: تحقق من سلوك طريق التسوية الودية أمام الجهة الإدارية المختصة وما يرتبط به من مواعيد، ومن اختصاص المحكمة العمالية نوعيًا ومحليًا.';

    const TEMPLATES = [
        {
            id: 'poa-general', name: 'توكيل عام في القضايا', kind: 'توكيل', body: [
                'توكيل عام في القضايا', '',
                'إنه في تاريخ {date}',
                'أقر أنا/ {client}، {nid_line}والمقيم في {address}،',
                'بأنني قد وكلت الأستاذ/ {lawyer} المحامي، {bar_line}ومكتبه الكائن في {lawyer_address}،', '',
                'في الحضور عني وتمثيلي أمام جميع المحاكم على اختلاف أنواعها ودرجاتها، والنيابات العامة والإدارية، وأقسام ومراكز الشرطة، وجميع الجهات الإدارية والحكومية والهيئات والمصالح العامة، ومكاتب الشهر العقاري والتوثيق.', '',
                'وله في سبيل ذلك الحق في رفع الدعاوى وقيدها ومباشرتها، والمرافعة والمدافعة فيها، والحضور في التحقيقات، وتقديم المذكرات والمستندات والاطلاع عليها واستلامها، وطلب التأجيل، والطعن على الأحكام بجميع طرق الطعن العادية وغير العادية، وطلب تنفيذ الأحكام واستلام صورها التنفيذية، وطلب رد القضاة والخبراء، والادعاء بالتزوير، وتوجيه اليمين وردها، والصلح والإقرار والإنكار والتنازل والإبراء.', '',
                'وللوكيل الحق في توكيل غيره من السادة المحامين في كل ما ذُكر أو بعضه.', '',
                'المُوكِّل: {client}',
                'التوقيع: ....................',
                'التاريخ: {date}',
            ].join('\n'),
        },
        {
            id: 'poa-special', name: 'توكيل خاص في قضية', kind: 'توكيل', body: [
                'توكيل خاص', '',
                'إنه في تاريخ {date}',
                'أقر أنا/ {client}، {nid_line}والمقيم في {address}،',
                'بأنني قد وكلت الأستاذ/ {lawyer} المحامي، {bar_line}ومكتبه الكائن في {lawyer_address}،', '',
                'توكيلًا خاصًا في الدعوى رقم {case_no} لسنة {case_year}، المنظورة أمام {court}، والمقامة بيني وبين {opponent}، وموضوعها: {subject}.', '',
                'وله في سبيل ذلك الحضور عني في جميع جلساتها والمرافعة والمدافعة فيها، وتقديم المذكرات والمستندات والاطلاع عليها واستلامها، وإيداع صحف الدعاوى والطلبات العارضة وطلبات الإدخال، وطلب التأجيل، والطعن على الحكم الصادر فيها بالاستئناف والنقض والتماس إعادة النظر، واستلام الصورة التنفيذية للحكم ومباشرة إجراءات تنفيذه ومنازعاته.', '',
                'ويقتصر هذا التوكيل على الدعوى المذكورة وما يتفرع عنها من إجراءات، وللوكيل توكيل غيره من السادة المحامين في كل ذلك أو بعضه.', '',
                'المُوكِّل: {client}',
                'التوقيع: ....................',
                'التاريخ: {date}',
            ].join('\n'),
        },
        {
            id: 'fees', name: 'عقد اتفاق أتعاب محاماة', kind: 'عقد', body: [
                'عقد اتفاق أتعاب محاماة', '',
                'إنه في تاريخ {date} تحرر هذا العقد بين كل من:',
                'أولًا: السيد/ {client}، {nid_line}والمقيم في {address}. (طرف أول - موكل)',
                'ثانيًا: الأستاذ/ {lawyer} المحامي، {bar_line}ومكتبه الكائن في {lawyer_address}. (طرف ثانٍ - محامٍ)', '',
                'وبعد أن أقر الطرفان بأهليتهما للتعاقد، اتفقا على ما يأتي:', '',
                'البند الأول (موضوع الاتفاق): وكّل الطرف الأول الطرف الثاني في مباشرة الدعوى رقم {case_no} لسنة {case_year} أمام {court}، وموضوعها: {subject}، وذلك في درجة التقاضي المنظورة أمامها ما لم يُتفق كتابةً على غير ذلك.', '',
                'البند الثاني (الأتعاب): اتفق الطرفان على أن تكون أتعاب الطرف الثاني {fees} (بالجنيه المصري)، تُسدد على النحو الآتي: ........................',
                '',
                'البند الثالث (المصروفات): لا تشمل الأتعاب المتفق عليها الرسوم القضائية ومصروفات الإعلانات والشهر والخبراء والانتقالات وما في حكمها، ويتحملها الطرف الأول، ويُرد إلى الطرف الثاني ما يؤديه منها بموجب إيصالات.', '',
                'البند الرابع (التزامات الطرفين): يلتزم الطرف الثاني ببذل العناية الواجبة في مباشرة الدعوى وإخطار الطرف الأول بما يستجد فيها، ويلتزم الطرف الأول بتقديم المستندات والبيانات اللازمة في أوقاتها وبسداد الأتعاب على النحو المتفق عليه.', '',
                'البند الخامس (الاختصاص): تختص المحاكم المصرية بنظر أي نزاع ينشأ عن تفسير هذا العقد أو تنفيذه.', '',
                'تحرر هذا العقد من نسختين، بيد كل طرف نسخة للعمل بموجبها عند اللزوم.', '',
                'الطرف الأول: {client}',
                'التوقيع: ....................',
                'الطرف الثاني: {lawyer}',
                'التوقيع: ....................',
            ].join('\n'),
        },
        {
            id: 'claim', name: 'صحيفة دعوى (هيكل)', kind: 'مذكرة', body: [
                'صحيفة دعوى', '',
                'إنه في يوم ........ الموافق {date}',
                'بناءً على طلب/ {client}، {nid_line}والمقيم في {address}، ومحله المختار مكتب الأستاذ/ {lawyer} المحامي، الكائن في {lawyer_address}.',
                'أنا ........ محضر محكمة ........ الجزئية قد انتقلت وأعلنت:',
                'السيد/ {opponent}، والمقيم في ........................',
                'مخاطبًا مع/ ........', '',
                'الموضوع',
                '{subject}', '',
                'الوقائع',
                '........................................', '',
                'الأسانيد القانونية',
                '........................................', '',
                'الطلبات',
                'بناء عليه، أنا المحضر سالف الذكر قد انتقلت وأعلنت المعلن إليه بصورة من هذه الصحيفة، وكلفته بالحضور أمام محكمة ........ الكائن مقرها ........، بجلستها التي ستنعقد علنًا يوم ........ الموافق ........، ليسمع الحكم بـ:',
                '........................................',
                'مع إلزام المعلن إليه بالمصروفات ومقابل أتعاب المحاماة.', '',
                'وكيل الطالب',
                'الأستاذ/ {lawyer} المحامي',
                'ولأجل العلم.',
            ].join('\n'),
        },
        {
            id: 'memo', name: 'مذكرة بدفاع (هيكل)', kind: 'مذكرة', body: [
                'مذكرة بدفاع', '',
                'مقدمة إلى: {court}',
                'في الدعوى رقم {case_no} لسنة {case_year}، والمحدد لنظرها جلسة ........', '',
                'مقدمة من: {client} (........)',
                'ضد: {opponent} (........)', '',
                'الموضوع: {subject}', '',
                'أولًا: الوقائع',
                '........................................', '',
                'ثانيًا: الدفاع',
                '........................................', '',
                'ثالثًا: الطلبات',
                'يلتمس المدافع من عدالة المحكمة الحكم بـ:',
                '........................................', '',
                'وكيل {client}',
                'الأستاذ/ {lawyer} المحامي',
                'تحريرًا في: {date}',
            ].join('\n'),
        },
        {
            id: 'warning', name: 'إنذار على يد محضر (هيكل)', kind: 'إنذار', body: [
                'إنذار على يد محضر', '',
                'إنه في يوم ........ الموافق {date}',
                'بناءً على طلب/ {client}، {nid_line}والمقيم في {address}، ومحله المختار مكتب الأستاذ/ {lawyer} المحامي، الكائن في {lawyer_address}.',
                'أنا ........ محضر محكمة ........ الجزئية قد انتقلت وأنذرت:',
                'السيد/ {opponent}، والمقيم في ........................',
                'مخاطبًا مع/ ........', '',
                'الموضوع: {subject}',
                '........................................', '',
                'لذلك',
                'فإن الطالب ينذر المنذر إليه بضرورة ........................ خلال ........ من تاريخ استلامه هذا الإنذار، وإلا اضطر الطالب آسفًا إلى اتخاذ الإجراءات القانونية التي تحفظ حقوقه، مع تحميل المنذر إليه ما يترتب على ذلك من مصروفات وأتعاب.', '',
                'ولأجل العلم',
                'أنا المحضر سالف الذكر قد انتقلت وأعلنت المنذر إليه وسلمته صورة من هذا الإنذار للعلم بما جاء فيه ونفاذ مفعوله قانونًا.', '',
                'وكيل الطالب',
                'الأستاذ/ {lawyer} المحامي',
            ].join('\n'),
        },
        {
            id: 'civil-sign', name: 'صحيفة صحة توقيع على محرر عرفي', kind: 'مدني', body: claimBody('صحة توقيع', [
                'بموجب [نوع المحرر: عقد بيع أو إقرار أو مخالصة] المؤرخ [تاريخ المحرر]، الصادر من المعلن إليه لصالح الطالب، وموضوعه [وصف موجز لمضمون المحرر].',
                'وقد ذُيّل هذا المحرر بتوقيع منسوب إلى المعلن إليه، وللطالب مصلحة قائمة في الاطمئنان إلى صحة هذا التوقيع قبل أن يُحتج به.',
                'وقد طالب الطالب المعلن إليه بالإقرار بتوقيعه وديًا بتاريخ [تاريخ المطالبة الودية إن وُجدت] دون جدوى، فكانت هذه الدعوى.',
            ], [
                'دعوى صحة التوقيع دعوى تحفظية يقتصر نطاقها على التحقق من صدور التوقيع ممن نُسب إليه، ولا تمتد إلى صحة التصرف الوارد بالمحرر أو نفاذه.',
                'وقد أجاز قانون الإثبات لمن بيده محرر غير رسمي أن يختصم من يُشهد عليه ذلك المحرر ليقر بأنه بخطه أو بإمضائه أو بختمه أو ببصمة إصبعه.',
                'قبل الإيداع: تحقق من الاختصاص النوعي والمحلي للمحكمة، ومن أن المحرر عرفي وأصله تحت يد الطالب، ومن أحكام تحمل المصروفات إذا أقر المعلن إليه بتوقيعه، ومن النصوص السارية وقت رفع الدعوى.',
            ], 'بصحة توقيعه على [نوع المحرر] المؤرخ [تاريخ المحرر] الصادر منه لصالح الطالب.', [
                'أصل المحرر موضوع الدعوى', 'صورة بطاقة الرقم القومي للطالب', 'سند الوكالة',
            ]),
        },
        {
            id: 'civil-debt', name: 'صحيفة مطالبة بمبلغ مالي', kind: 'مدني', body: claimBody('مطالبة بمبلغ مالي', [
                'يداين الطالب المعلن إليه بمبلغ [قيمة الدين بالأرقام والحروف]، ثابت بموجب [وصف سند الدين: إقرار مديونية أو سند إذني أو عقد] المؤرخ [تاريخ السند].',
                'وقد حل أجل الوفاء بهذا المبلغ في [تاريخ الاستحقاق]، وامتنع المعلن إليه عن السداد رغم مطالبته وديًا وتكليفه بالوفاء بتاريخ [تاريخ التكليف بالوفاء أو الإنذار].',
            ], [
                'العقد شريعة المتعاقدين، والمدين ملزم بالوفاء بما التزم به متى حل أجله، وعلى الدائن إثبات الالتزام وعلى المدين إثبات التخلص منه.',
                'قبل الإيداع: تحقق مما إذا كان الدين ثابتًا بالكتابة وحال الأداء ومعين المقدار، فإن توافرت شروط أمر الأداء وجب سلوك طريقه بدلًا من رفع الدعوى ابتداءً.',
                'وراجع الاختصاص القيمي والمحلي بحسب قيمة المطالبة وموطن المدين، وقواعد التقادم، وسند أي فوائد تطلبها من القانون أو الاتفاق.',
            ], 'بإلزامه بأن يؤدي للطالب مبلغ [قيمة الدين بالأرقام والحروف]، و[الفوائد المطلوبة وتاريخ سريانها إن وُجدت].', [
                'أصل سند المديونية', 'صورة التكليف بالوفاء أو الإنذار', '[مستندات أخرى إن وُجدت]',
            ]),
        },
        {
            id: 'civil-termination', name: 'صحيفة فسخ عقد ورد المدفوع', kind: 'مدني', body: claimBody('فسخ عقد ورد المدفوع', [
                'بموجب عقد [نوع العقد] المؤرخ [تاريخ العقد] تعاقد الطالب مع المعلن إليه على [محل العقد بإيجاز]، وأدى الطالب للمعلن إليه مبلغ [المبلغ المدفوع بالأرقام والحروف].',
                'وقد أخل المعلن إليه بالتزامه بـ[بيان الالتزام الذي أخل به]، رغم إعذاره بتاريخ [تاريخ الإعذار أو الإنذار]، مما يحق معه للطالب طلب فسخ العقد واسترداد ما دفعه.',
            ], [
                'في العقود الملزمة للجانبين، إذا لم يوفِ أحد المتعاقدين بالتزامه جاز للمتعاقد الآخر بعد إعذاره أن يطالب بتنفيذ العقد أو بفسخه مع التعويض إن كان له مقتضى، وإذا فُسخ العقد أُعيد المتعاقدان إلى الحالة التي كانا عليها قبل التعاقد.',
                'قبل الإيداع: تحقق من إعذار المعلن إليه ما لم يُعفِ العقد منه، ومن وجود شرط فاسخ صريح أو شرط تحكيم أو اتفاق على محكمة بعينها.',
                'وراجع الاختصاص القيمي والمحلي، ولزوم شهر صحيفة الدعوى إذا تعلق العقد بحق عيني عقاري، والنصوص السارية على نوع العقد.',
            ], 'بفسخ العقد المؤرخ [تاريخ العقد]، وإلزامه بأن يرد للطالب مبلغ [المبلغ المدفوع بالأرقام والحروف]، و[التعويض المطلوب إن وُجد].', [
                'أصل العقد', 'ما يثبت سداد المبلغ المدفوع', 'صورة الإعذار أو الإنذار',
            ]),
        },
        {
            id: 'family-spousal', name: 'صحيفة نفقة زوجية', kind: 'أسرة', body: claimBody('نفقة زوجية', [
                'الطالبة زوجة للمعلن إليه بصحيح العقد الشرعي المؤرخ [تاريخ عقد الزواج]، ودخل بها وعاشرها معاشرة الأزواج، ولا تزال في عصمته حتى الآن.',
                'وقد امتنع المعلن إليه عن الإنفاق عليها منذ [تاريخ الامتناع عن الإنفاق] دون مسوغ رغم يساره، إذ يعمل [عمل المعلن إليه وجهته] ويحصل على دخل [بيان الدخل إن أمكن].',
                FAMILY_SETTLEMENT,
            ], [
                'تجب النفقة للزوجة على زوجها من تاريخ العقد الصحيح إذا سلمت نفسها إليه ولو حكمًا، وتشمل الغذاء والكسوة والمسكن ومصاريف العلاج وغير ذلك مما يقضي به الشرع، وتُقدّر بحسب حال الزوج يسرًا وعسرًا.',
                FAMILY_CHECK,
                'وراجع المدة التي تجوز المطالبة بها عن الماضي، وطلب تقرير نفقة مؤقتة إن كان له مقتضى، وفق نصوص قوانين الأحوال الشخصية السارية.',
            ], 'بفرض نفقة زوجية للطالبة بأنواعها الثلاثة مأكلًا وملبسًا ومسكنًا بما يتناسب مع يساره، اعتبارًا من [التاريخ المطلوب سريان النفقة منه]، وإلزامه بأدائها لها.', [
                'وثيقة الزواج', 'ما يثبت دخل المعلن إليه إن وُجد', 'ما يفيد تقديم طلب التسوية',
            ], 'الطالبة'),
        },
        {
            id: 'family-child', name: 'صحيفة نفقة صغار', kind: 'أسرة', body: claimBody('نفقة صغار', [
                'الطالبة [زوجة أو مطلقة] المعلن إليه، وقد رُزقت منه على فراش الزوجية بالصغار [أسماء الصغار وتواريخ ميلادهم]، وهم في حضانتها ورعايتها.',
                'وقد امتنع المعلن إليه عن الإنفاق على الصغار منذ [تاريخ الامتناع عن الإنفاق] رغم يساره، إذ يعمل [عمل المعلن إليه وجهته].',
                FAMILY_SETTLEMENT,
            ], [
                'نفقة الصغير الذي لا مال له واجبة على أبيه، وتشمل المأكل والملبس والمسكن والعلاج والتعليم، وتُقدّر بحسب يسار الأب وحاجة الصغير.',
                FAMILY_CHECK,
                'وراجع صفة الطالبة في الحضانة، وسن كل صغير وقت رفع الدعوى وما يقرره القانون في استمرار النفقة، وطلب تقرير نفقة مؤقتة، وفق نصوص قوانين الأحوال الشخصية السارية.',
            ], 'بفرض نفقة شاملة للصغار [أسماء الصغار] بما يتناسب مع يساره وحاجتهم، اعتبارًا من [التاريخ المطلوب سريان النفقة منه]، وإلزامه بأدائها للطالبة بصفتها حاضنة.', [
                'وثيقة الزواج أو إشهاد الطلاق', 'شهادات ميلاد الصغار', 'ما يثبت دخل المعلن إليه إن وُجد', 'ما يفيد تقديم طلب التسوية',
            ], 'الطالبة'),
        },
        {
            id: 'family-school', name: 'صحيفة مصروفات تعليم صغير', kind: 'أسرة', body: claimBody('مصروفات تعليم صغير', [
                'الطالبة حاضنة للصغير [اسم الصغير وتاريخ ميلاده]، ابن المعلن إليه منها، والصغير مقيد بمدرسة [اسم المدرسة ونوعها] بالصف [الصف الدراسي] في العام الدراسي [العام الدراسي].',
                'وتبلغ المصروفات الدراسية المقررة لهذا العام [قيمة المصروفات بالأرقام والحروف]، وقد امتنع المعلن إليه عن سدادها رغم يساره ومطالبته بها.',
                FAMILY_SETTLEMENT,
            ], [
                'مصروفات تعليم الصغير من عناصر نفقته الواجبة على أبيه بحسب يساره، ويُراعى في تقديرها ما اعتاده الصغير وما يتناسب مع حال أبيه.',
                FAMILY_CHECK,
                'وراجع ما إذا كان الأب قد ارتضى إلحاق الصغير بهذه المدرسة أو كان حاله يسمح بمصروفاتها، ووسيلة إثبات قيمة المصروفات، وفق نصوص قوانين الأحوال الشخصية السارية.',
            ], 'بإلزامه بأن يؤدي للطالبة بصفتها حاضنة مبلغ [قيمة المصروفات بالأرقام والحروف] قيمة مصروفات تعليم الصغير عن العام الدراسي [العام الدراسي].', [
                'شهادة ميلاد الصغير', 'إفادة من المدرسة بقيد الصغير وقيمة المصروفات', 'ما يفيد تقديم طلب التسوية',
            ], 'الطالبة'),
        },
        {
            id: 'labor-dues', name: 'صحيفة مستحقات عمالية', kind: 'عمال', body: claimBody('مستحقات عمالية', [
                LABOR_JOB,
                'وقد امتنع المعلن إليه عن صرف مستحقات الطالب المتمثلة في [بيان المستحقات: أجور متأخرة أو مقابل رصيد إجازات أو مكافآت] عن الفترة من [بداية الفترة] حتى [نهاية الفترة].',
                LABOR_COMPLAINT,
            ], [
                'الأجر مقابل العمل، وعلى صاحب العمل الوفاء بأجر العامل وسائر مستحقاته في مواعيدها، ويجوز للعامل إثبات علاقة العمل ومستحقاته بجميع طرق الإثبات.',
                LABOR_CHECK,
                'وراجع قواعد التقادم، وأحكام قانون العمل الساري، ولائحة المنشأة وعقد العمل إن وُجد.',
            ], 'بإلزامه بأن يؤدي للطالب مبلغ [إجمالي المستحقات بالأرقام والحروف] قيمة مستحقاته المبينة بصدر هذه الصحيفة.', [
                'عقد العمل أو ما يثبت علاقة العمل', 'ما يثبت الأجر', 'صورة الشكوى المقدمة للجهة الإدارية', '[مستندات أخرى إن وُجدت]',
            ]),
        },
        {
            id: 'labor-dismissal', name: 'صحيفة تعويض عن إنهاء علاقة عمل', kind: 'عمال', body: claimBody('تعويض عن إنهاء علاقة عمل', [
                LABOR_JOB,
                'وبتاريخ [تاريخ الإنهاء] أنهى المعلن إليه علاقة العمل بإرادته المنفردة دون مبرر مشروع، وذلك بـ[طريقة الإنهاء: فصل كتابي أو منع من دخول العمل].',
                LABOR_COMPLAINT,
            ], [
                'إنهاء صاحب العمل لعقد العمل دون مبرر مشروع وكافٍ يُلزمه بتعويض العامل عما لحقه من ضرر، ويُقدّر التعويض وفقًا لما يقضي به قانون العمل الساري.',
                LABOR_CHECK,
                'وراجع نوع العقد محدد المدة أو غير محددها، وقواعد التقادم، ومقابل مهلة الإخطار، وما يقرره القانون الساري في تقدير التعويض.',
            ], 'بإلزامه بأن يؤدي للطالب تعويضًا قدره [مبلغ التعويض المطلوب بالأرقام والحروف] عن إنهاء علاقة العمل دون مبرر، و[المستحقات الأخرى إن وُجدت].', [
                'عقد العمل أو ما يثبت علاقة العمل', 'ما يثبت واقعة الإنهاء وتاريخه', 'صورة الشكوى المقدمة للجهة الإدارية',
            ]),
        },
    ];

    const dots = (n) => '.'.repeat(n);
    const orDots = (v, n) => (filled(v) ? asText(v).trim() : dots(n));

    /**
     * The template's text filled from a client, a case and the office profile.
     * @param {{body: string}} tpl
     * @param {string} clientId empty for none
     * @param {string} caseId empty for none
     * @returns {string}
     */
    function fillTpl(tpl, clientId, caseId) {
        const c = /** @type {ClientRecord} */ (filled(clientId) ? clients().find((x) => asText(x.id) === asText(clientId)) || {} : {});
        const k = /** @type {CaseRecord} */ ((filled(caseId) && caseById(caseId)) || {});
        let p = {};
        try {
            const o = JSON.parse(localStorage.getItem('sijilon.profile.v1') || '{}');
            if (o && typeof o === 'object') p = o;
        } catch (e) { /* an unreadable profile counts as empty */ }
        const values = {
            client: orDots(c.name, 14),
            address: orDots(c.address, 18),
            nid_line: 'ويحمل بطاقة رقم قومي ' + (filled(c.nationalId) ? asText(c.nationalId) : dots(12)) + '، ',
            date: longDate(todayStr()),
            lawyer: orDots(p.lawyer, 14),
            bar_line: filled(p.bar) ? 'المقيد بالنقابة برقم ' + asText(p.bar) + '، ' : '',
            lawyer_address: orDots(p.address, 18),
            case_no: orDots(k.number, 6),
            case_year: orDots(k.year, 4),
            court: orDots(k.court, 14),
            opponent: orDots(k.opponent, 14),
            subject: orDots(k.subject, 20),
            fees: orDots(k.fees, 8),
        };
        return asText(tpl.body).replace(/\{(\w+)\}/g, (m, key) => (Object.prototype.hasOwnProperty.call(values, key) ? values[key] : m));
    }

    /**
     * The template text as PDF blocks: its first non-blank line (the
     * heading, which the title carries) left out, every other line a paragraph.
     * @param {string} text
     * @returns {Array<Object>}
     */
    function tplText(text) {
        const lines = asText(text).split('\n');
        const first = lines.findIndex((l) => l.trim() !== '');
        return lines.filter((_, i) => i !== first).map((l) => ({ t: 'p', v: l, size: 29 }));
    }

    const tplById = (id) => TEMPLATES.find((t) => t.id === id) || TEMPLATES[0];
    const NONE = html`<option value="">— بدون —</option>`;

    function caseOptions(clientId) {
        const list = cases().filter((k) => !filled(clientId) || asText(k.clientId) === clientId);
        return soonOptions(list.map((k) => html`<option value="${k.id}">${caseNo(k)}</option>`), -1, NONE);
    }

    function openTemplates() {
        const people = soonOptions(clients().map((c) => html`<option value="${c.id}">${c.name}</option>`), -1, NONE);
        openDialog('النماذج الجاهزة', html`
            <label class="sj-field"><span>النموذج</span><select id="pro-tpl">${TEMPLATES.map((t) =>
                html`<option value="${t.id}">${t.kind + ' — ' + t.name}</option>`)}</select></label>
            <label class="sj-field"><span>الموكل</span><select id="pro-tcl">${people.shown}</select></label>
            <label class="sj-field"><span>القضية (اختياري)</span><select id="pro-tcs"></select></label>
            <label class="sj-field"><span>النص (تقدر تعدّل قبل التصدير)</span><textarea id="pro-ttxt" rows="12"></textarea></label>
            <p class="sj-hint">${GUIDANCE + ' كل ما بين [أقواس] يحتاج استكمالًا. راجع الاختصاص وإجراءات التسوية والمواعيد والطلبات قبل الإيداع.'}</p>
            <div class="sj-actions pro-actions">
                <button type="button" class="sj-btn primary" data-pro-make-tpl>إنشاء PDF</button>
                <button type="button" class="sj-btn" data-pro-copy>نسخ النص</button>
            </div>`);
        optionsSoon('pro-tcl', people.later);
        refreshTpl(true);
    }

    /**
     * Refills the text area from the selects; with `newCases` the case list
     * is first rebuilt for the chosen client and reset to none.
     * @param {boolean} newCases
     */
    function refreshTpl(newCases) {
        const tplSel = document.getElementById('pro-tpl');
        const clientSel = document.getElementById('pro-tcl');
        const caseSel = document.getElementById('pro-tcs');
        const area = document.getElementById('pro-ttxt');
        if (!tplSel || !clientSel || !caseSel || !area) return;
        if (newCases) {
            const list = caseOptions(clientSel.value);
            caseSel.innerHTML = String(list.shown);
            optionsSoon('pro-tcs', list.later);
        }
        area.value = fillTpl(tplById(tplSel.value), clientSel.value, caseSel.value);
    }

    function makeTemplatePdf() {
        const area = document.getElementById('pro-ttxt');
        const sel = document.getElementById('pro-tpl');
        if (!area || !sel) return;
        const tpl = tplById(sel.value);
        const blocks = [{ t: 'p', v: GUIDANCE, size: 22, color: SUB }, { t: 'gap' }, ...tplText(area.value)];
        offer(makePdf(tpl.name, blocks, safeName(tpl.name) + '.pdf', tpl.name + ' — مكتب سجيلون'));
    }

    function copyTemplate(button) {
        const area = document.getElementById('pro-ttxt');
        if (!area) return;
        const done = () => { button.textContent = 'اتنسخ ✓'; };
        if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
            navigator.clipboard.writeText(area.value).then(done, () => { /* refused: nothing changes */ });
            return;
        }
        area.select();
        try {
            if (document.execCommand('copy')) done();
        } catch (e) { /* not copied */ }
    }

    /* ------------------------------------------------------------ panel */

    const SHEET = raw('<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5"/><path d="M9 13h6M9 17h4"/></svg>');
    const LINES = raw('<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="5" y="3" width="14" height="18" rx="2"/><path d="M9 8h6M9 12h6M9 16h4"/></svg>');
    const CLOUD = raw('<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M7 18a4.5 4.5 0 0 1-.6-8.96A6 6 0 0 1 18 9.5a4.25 4.25 0 0 1-.5 8.5z"/></svg>');

    /**
     * The document tiles of the office tools panel: client and case dossiers,
     * the templates, and the note on the daily backup.
     * @returns {SafeHtml}
     */
    function panel() {
        return html`<div class="pro-grid">
            <button type="button" class="pro-tile" data-pro-open="client">${SHEET}<b>ملف موكل PDF</b><small>بياناته وقضاياه وجلساته</small></button>
            <button type="button" class="pro-tile" data-pro-open="case">${SHEET}<b>ملف قضية PDF</b><small>تفاصيل وجلسات القضية</small></button>
            <button type="button" class="pro-tile" data-pro-open="tpl">${LINES}<b>نماذج جاهزة</b><small>توكيلات وعقود ومذكرات</small></button>
            <div class="pro-tile">${CLOUD}<b>نسخ يومي تلقائي</b><small>عند فتح التطبيق أو الرجوع له</small></div>
        </div>`;
    }

    /* ------------------------------------------------------------ listeners */

    /** @type {Array<[string, (el: Element) => void]>} */
    const ACTIONS = [
        ['data-pro-open', (el) => {
            const which = el.getAttribute('data-pro-open');
            if (which === 'tpl') openTemplates();
            else if (which === 'client' || which === 'case') openPicker(which);
        }],
        ['data-pro-make-client', () => { const s = document.getElementById('pro-sel'); if (s) exportClient(s.value); }],
        ['data-pro-make-case', () => { const s = document.getElementById('pro-sel'); if (s) exportCase(s.value); }],
        ['data-pro-make-tpl', makeTemplatePdf],
        ['data-pro-copy', copyTemplate],
        ['data-pro-close', closeDialog],
    ];
    const ACTION_SELECTOR = ACTIONS.map(([a]) => '[' + a + ']').join(',');

    document.addEventListener('click', (e) => {
        const el = e.target instanceof Element ? e.target.closest(ACTION_SELECTOR) : null;
        if (!el) return;
        const hit = ACTIONS.find(([a]) => el.hasAttribute(a));
        if (hit) hit[1](el);
    });

    document.addEventListener('change', (e) => {
        const id = e.target instanceof Element ? e.target.id : '';
        if (id === 'pro-tcl') refreshTpl(true);
        else if (id === 'pro-tpl' || id === 'pro-tcs') refreshTpl(false);
    });

    window.SijilonPro = { makePdf, exportClient, exportCase, panel };
})();
