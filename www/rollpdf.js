/*
 * The day roll: every hearing of one day as a PDF, grouped by court and
 * ordered by time, for the lawyer to carry to court. A row on the hearings
 * screen opens the day dialog; the last day asked for is remembered.
 *
 * Self-contained: no module object. Its clicks carry data-roll-….
 */
(function () {
    'use strict';

    const DAY_KEY = 'sijilon.rollpdf.v1';
    const NO_COURT = 'بدون محكمة مسجلة';

    onViewChange(() => {
        if (currentTab !== 'hearings' || document.getElementById('roll-row')) return;
        const bar = view.querySelector('.sj-bar');
        if (!bar) return;
        bar.insertAdjacentHTML('afterend', String(html`<div id="roll-row" class="roll-row">
            <button type="button" class="sj-btn" data-roll-pdf>كشف جلسات يوم للطباعة (PDF)</button></div>`));
    });

    function rememberedDay() {
        try {
            return localStorage.getItem(DAY_KEY) || tomorrowStr();
        } catch (e) {
            return tomorrowStr();
        }
    }

    function openDay() {
        openDialog('كشف جلسات يوم', html`
            <p class="sj-hint">كشف PDF مرتب حسب المحكمة والساعة، جاهز للطباعة واخده معاك في الجلسة.</p>
            <label class="sj-field"><span>اليوم</span><input type="date" id="roll-date" value="${rememberedDay()}"></label>
            <button type="button" class="sj-btn primary wide" data-roll-go>إنشاء الكشف</button>
            <p id="roll-error" class="sj-err" role="alert"></p>`);
        const field = document.getElementById('roll-date');
        if (field) field.focus();
    }

    function lawyerName() {
        try {
            const p = JSON.parse(localStorage.getItem('sijilon.profile.v1') || '{}') || {};
            return asText(p.lawyer).trim() || asText(p.name).trim();
        } catch (e) {
            return '';
        }
    }

    /**
     * The blocks of one day's roll, or nothing when no hearing falls on it.
     * @param {string} day YYYY-MM-DD
     * @returns {Array<Object>|null}
     */
    function rollBlocks(day) {
        // Untimed hearings count as "99" and so come last; the sort is stable.
        const timeKey = (h) => asText(h.time) || '99';
        const list = hearings().filter((h) => asText(h.date) === day)
            .sort((a, b) => (timeKey(a) < timeKey(b) ? -1 : timeKey(a) > timeKey(b) ? 1 : 0));
        if (!list.length) return null;
        const groups = new Map();
        for (const h of list) {
            const k = caseById(h.caseId);
            const court = (k && asText(k.court).trim()) || NO_COURT;
            if (!groups.has(court)) groups.set(court, []);
            groups.get(court).push([h, k]);
        }
        /** @type {PdfBlock[]} */
        const blocks = [{
            t: 'kv', v: [['اليوم', dateWords(day)], ['عدد الجلسات', String(list.length)], ['المحامي', lawyerName() || '—']],
        }];
        for (const [court, rows] of groups) {
            blocks.push({ t: 'h', v: court });
            for (const [h, k] of rows) {
                let text = '• ';
                if (asText(h.time)) text += timeWords(h.time) + ' — ';
                text += k ? caseLabel(k) : 'قضية غير مسجلة';
                if (k && asText(k.circuit)) text += ' — ' + asText(k.circuit);
                text += '\n' + clientName(k ? k.clientId : '');
                if (k && asText(k.opponent)) text += ' ضد ' + asText(k.opponent);
                if (k && asText(k.subject)) text += ' — ' + asText(k.subject);
                if (asText(h.notes)) text += '\nملاحظات: ' + asText(h.notes);
                blocks.push({ t: 'p', v: text, size: 26 });
            }
        }
        return blocks;
    }

    function makeRoll() {
        const field = document.getElementById('roll-date');
        const error = document.getElementById('roll-error');
        const say = (text) => { if (error) error.textContent = text; };
        const day = field ? field.value.trim() : '';
        if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) return say('اختار اليوم الأول.');
        try {
            localStorage.setItem(DAY_KEY, day);
        } catch (e) { /* the preset is a convenience */ }
        const blocks = rollBlocks(day);
        if (!blocks) return say('مفيش جلسات مسجلة في اليوم ده.');
        // The engine takes the dialog over with its progress and then the file.
        SijilonPro.makePdf('كشف جلسات ' + dateWords(day), blocks, 'كشف-جلسات-' + day + '.pdf')
            .catch(() => toast('تعذر إنشاء ملف PDF'));
    }

    document.addEventListener('click', (e) => {
        const el = e.target instanceof Element ? e.target.closest('[data-roll-pdf],[data-roll-go]') : null;
        if (!el) return;
        if (el.hasAttribute('data-roll-go')) makeRoll();
        else openDay();
    });
})();
