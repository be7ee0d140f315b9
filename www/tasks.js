/*
 * Tasks and deadlines: the office's dates that are not hearings (a
 * memorandum to file, a fee to pay, a power of attorney to renew). They live
 * under sijilon.tasks.v1, show as a section of the home screen right after
 * tomorrow's hearings, and are reminded inside the page: a banner, and a
 * browser notification where permission was already granted.
 *
 * Self-contained: it joins the decoration passes of the core for its
 * section, handles its own clicks (data-tk-…) through one document-level
 * listener, and publishes no module object. After every change it asks the
 * device alarm schedule, when that module is present, to rebuild itself.
 */
(function () {
    'use strict';

    const TASKS_KEY = 'sijilon.tasks.v1';
    const MARKS_KEY = 'sijilon.tasks.notified.v1';
    const DATE_RE = /^\d{4}-\d{2}-\d{2}$/;
    const TIME_RE = /^(\d{1,2}):(\d{2})/;
    const HOUR_MS = 3600000;

    /* ------------------------------------------------------------ records */

    /** The stored tasks, for drawing only: objects of the stored array, never changed here. */
    function taskRecords() {
        return /** @type {ReadonlyArray<Object>} */ (peekRecords(TASKS_KEY));
    }

    // Index in the stored array of the first task with the identifier, or -1.
    function indexOfTask(list, id) {
        for (let i = 0; i < list.length; i++) {
            if (isRecord(list[i]) && asText(list[i].id) === id) return i;
        }
        return -1;
    }

    /** The device alarms follow every change of the tasks, where that schedule exists. */
    function syncAlarms() {
        try {
            const more = window.SijilonMore;
            if (more && typeof more.syncNotify === 'function') more.syncNotify();
        } catch (e) { /* the alarms catch up at their next periodic send */ }
    }

    // Writes the whole list; store tells the user when the browser refuses.
    function saveTasks(list) {
        return store(TASKS_KEY, list);
    }

    /* ------------------------------------------------------------- state */

    /** @returns {[string, string]} the state word and its badge class */
    function taskState(t, today) {
        const d = asText(t.date);
        if (t.done === true) return ['منجزة', 'done'];
        if (d < today) return ['متأخرة', 'over'];
        if (d === today) return ['اليوم', 'live'];
        return ['قادمة', 'held'];
    }

    const sortKey = (t) => asText(t.date) + asText(t.time);

    /* --------------------------------------------------------------- form */

    function caseOption(c, selected) {
        const subject = asText(c.subject);
        const text = clip(caseLabel(c) + (subject ? ' — ' + subject : ''), CARD_LINE);
        return html`<option value="${asText(c.id)}"${raw(selected ? ' selected' : '')}>${text}</option>`;
    }

    /**
     * Opens the task form: the task to edit, or a new one dated today.
     * @param {Object} [task]
     */
    function taskForm(task) {
        const t = task || {};
        const caseId = asText(t.caseId);
        let chosen = -1;
        const options = soonOptions(peekRecords(CASES_KEY).map((c, i) => {
            const on = chosen < 0 && caseId !== '' && asText(c.id) === caseId;
            if (on) chosen = i;
            return caseOption(c, on);
        }), chosen, html`<option value="">مهمة عامة (مش مربوطة بقضية)</option>`);
        const time = asText(t.time);
        openDialog(task ? 'تعديل مهمة' : 'مهمة جديدة', html`<div class="ex-wrap">
<p class="sj-hint">لأي ميعاد غير الجلسات: تقديم مذكرة، سداد رسم، تجديد توكيل، تسليم مستندات.</p>
${raw(field('المهمة', input('tk-title', asText(t.title), 'placeholder="مثال: تقديم مذكرة الدفاع" autocomplete="off"')))}
${raw(field('القضية', String(html`<select id="tk-case">${options.shown}</select>`)))}
${raw(dateField('تاريخ الميعاد', 'tk-date', task ? asText(t.date) : todayStr()))}
${raw(field('الساعة (اختياري)', String(html`<input type="time" id="tk-time" dir="ltr" value="${time}">`)))}
${raw(field('ملاحظات (اختياري)', input('tk-note', asText(t.note), 'maxlength="1000" autocomplete="off"')))}
<button type="button" class="sj-btn primary wide pro-gap" data-tk-save="${task ? asText(t.id) : ''}">حفظ المهمة</button>
<p id="tk-error" class="sj-err" role="alert"></p>
</div>`);
        optionsSoon('tk-case', options.later);
        const title = document.getElementById('tk-title');
        if (title) title.focus();
    }

    function formError(text) {
        const el = document.getElementById('tk-error');
        if (el) el.textContent = text;
    }

    function fieldValue(id) {
        const el = document.getElementById(id);
        return el && typeof el.value === 'string' ? el.value : '';
    }

    /** Saves the form: the task with this identifier, or a new one when there is none. */
    function saveForm(id) {
        const title = fieldValue('tk-title').trim();
        if (!title) {
            formError('اكتب اسم المهمة.');
            return;
        }
        const date = fieldValue('tk-date').trim();
        if (!DATE_RE.test(date)) {
            formError('اختار تاريخ الميعاد.');
            return;
        }
        const list = load(TASKS_KEY);
        const at = id ? indexOfTask(list, id) : -1;
        // An edited task keeps its place and its members' order; a new one is
        // written id, done, title, caseId, date, time, note.
        const task = at >= 0 ? list[at] : { id: newId(), done: false };
        task.title = title;
        task.caseId = fieldValue('tk-case');
        task.date = date;
        task.time = fieldValue('tk-time').trim();
        task.note = fieldValue('tk-note').trim();
        if (at < 0) list.push(task);
        if (!saveTasks(list)) return; // the dialog stays open with the input
        closeDialog();
        render();
        syncAlarms();
    }

    /** Changes the task with this identifier and redraws; false when it is gone or the write was refused. */
    function changeTask(id, change) {
        const list = load(TASKS_KEY);
        const at = indexOfTask(list, id);
        if (at < 0) return false;
        change(list, at);
        if (!saveTasks(list)) return false;
        render();
        syncAlarms();
        return true;
    }

    /* -------------------------------------------------------------- lines */

    // A full office's home screen carries a thousand open tasks and more, so
    // lines are not written as markup to be parsed: each is a copy of a model
    // line of its state, its text and task identifier filled in. Copying costs
    // about half of parsing, and the text goes in as text.
    /** @type {Map<string, Element>} */
    const lineModels = new Map();

    function lineModel(word, cls) {
        let model = lineModels.get(cls);
        if (!model) {
            const first = cls === 'done'
                ? '<button type="button" class="sj-btn" data-tk-undone="">إرجاع</button>'
                : '<button type="button" class="sj-btn gold" data-tk-done="">تمت</button>';
            const box = document.createElement('div');
            box.innerHTML = '<div class="tk-card"><div class="sj-hl-main"><b> <i class="sj-badge ' + cls + '">' + word
                + '</i></b><span> </span><span> </span></div><div class="tk-actions">' + first
                + '<button type="button" class="sj-btn" data-tk-edit="">تعديل</button>'
                + '<button type="button" class="sj-btn danger" data-tk-del="">حذف</button></div></div>';
            model = box.firstElementChild;
            lineModels.set(cls, model);
        }
        return model;
    }

    /** @returns {Element} the line of the task */
    function taskLine(t, today) {
        const [word, cls] = taskState(t, today);
        const line = /** @type {Element} */ (lineModel(word, cls).cloneNode(true));
        const title = line.firstChild.firstChild;
        const when = title.nextSibling;
        const about = when.nextSibling;
        const time = asText(t.time);
        const c = peekRecord(CASES_KEY, t.caseId);
        const note = asText(t.note);
        title.firstChild.nodeValue = clip(t.title, CARD_LINE);
        when.firstChild.nodeValue = dateWords(asText(t.date)) + (time ? ' — الساعة ' + timeWords(time) : '');
        about.firstChild.nodeValue = (c ? clip(caseLabel(c), CARD_LINE) : 'مهمة عامة') + (note ? ' — ' + clip(note, CARD_LINE) : '');
        const id = asText(t.id);
        const first = line.lastChild.firstChild;
        const edit = first.nextSibling;
        /** @type {Element} */ (first).setAttribute(cls === 'done' ? 'data-tk-undone' : 'data-tk-done', id);
        /** @type {Element} */ (edit).setAttribute('data-tk-edit', id);
        /** @type {Element} */ (edit.nextSibling).setAttribute('data-tk-del', id);
        return line;
    }

    // The page's first screen draws only the top of a long list of open
    // tasks: the first line and two runs, more than most windows show. The
    // runs below are drawn empty, holding their room as runs far from the
    // window do anyway. Each is filled just before it first comes near the
    // window (a tall window at start, a scroll), the rest in the idle moments
    // after the first frame, and all at once when the page is used before:
    // a key (find, print, Tab), a click, a print from the browser's menu.
    // A list past a thousand tasks thus costs the first screen no more than a
    // short one.
    const FIRST_LINES = 41;
    const USES = ['keydown', 'pointerdown', 'click', 'beforeprint'];
    /** @type {{sec: Element, runs: Element[], next: number}|null} */
    let laterLines = null;

    /** @param {IdleDeadline} [idle] put what fits in this idle moment, one run at least */
    function putLaterLines(idle) {
        const later = laterLines;
        if (!later) return;
        // A section drawn again meanwhile has taken this one's place for good.
        const kept = later.sec.isConnected || (drawn !== null && drawn.el === later.sec);
        const first = later.next;
        while (kept && later.next < later.runs.length) {
            if (idle && later.next > first && !idle.didTimeout && idle.timeRemaining() < 2) {
                whenIdle(putLaterLines, 250);
                return;
            }
            fillRun(later.runs[later.next++]);
        }
        laterLines = null;
        for (const type of USES) removeEventListener(type, putAllLater, true);
    }

    function putAllLater() {
        putLaterLines();
    }

    /**
     * @param {string} today
     * @param {boolean} [first] the page's first screen
     * @returns {Element} the tasks section
     */
    function tasksSection(today, first = false) {
        // Keyed once: the sort compares each task some ten times.
        const sorted = taskRecords().map((t) => ({ t, key: sortKey(t) }))
            .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0))
            .map((x) => x.t);
        const open = sorted.filter((t) => t.done !== true);
        const done = sorted.filter((t) => t.done === true).slice(-3).reverse();
        const sec = document.createElement('section');
        sec.className = 'sj-section';
        sec.id = 'tk-sec';
        sec.innerHTML = '<h2>مهام المكتب</h2>';
        // Open tasks can run to a thousand: after the first they come in the
        // core's runs, which skip layout and paint while far from the window.
        /** @type {Element} */
        let into = sec;
        /** @type {Element[]} runs whose lines come later */
        const runs = [];
        /** @type {Object[]|null} the tasks of the run being drawn, when it comes later */
        let runTasks = null;
        open.forEach((t, i) => {
            const was = into;
            into = runHolder(sec, into, i);
            if (into !== was && (runTasks || (first && i >= FIRST_LINES))) {
                const run = into;
                const tasks = runTasks = [];
                runs.push(run);
                fillWhenNear(run, () => run.append(...tasks.map((task) => taskLine(task, today))));
            }
            if (runTasks) runTasks.push(t);
            else into.append(taskLine(t, today));
        });
        if (runs.length) {
            laterLines = { sec, runs, next: 0 };
            for (const type of USES) addEventListener(type, putAllLater, { capture: true, passive: true });
            afterPaint(() => whenIdle(putLaterLines, 250));
        }
        if (!open.length) sec.insertAdjacentHTML('beforeend', '<p class="sj-empty">مفيش مهام مفتوحة.</p>');
        if (done.length) {
            sec.insertAdjacentHTML('beforeend', '<h3 class="tk-done-h">منجزة آخرًا</h3>');
            for (const t of done) sec.append(taskLine(t, today));
        }
        sec.insertAdjacentHTML('beforeend', '<button type="button" class="sj-btn primary wide" data-tk-add>إضافة مهمة</button>');
        return sec;
    }

    // The section as last drawn, and what it was drawn from: the stored tasks
    // and cases as read (the same arrays while their stored text is the same)
    // and the day. The home screen drawn again with all three unchanged takes
    // the section back as it stands, instead of parsing again what may be a
    // thousand task lines.
    /** @type {{el: Element, tasks: ReadonlyArray<Object>, cases: ReadonlyArray<Object>, today: string}|null} */
    let drawn = null;

    function section() {
        const tasks = taskRecords();
        const cases = peekRecords(CASES_KEY);
        const today = todayStr();
        if (drawn && drawn.tasks === tasks && drawn.cases === cases && drawn.today === today && !drawn.el.isConnected) {
            putAllLater();
            return drawn.el;
        }
        const el = tasksSection(today, starting);
        drawn = { el, tasks, cases, today };
        return el;
    }

    // Right after tomorrow's hearings (the second section of the home
    // screen), or after the only one; at the end when there is none.
    function decorate() {
        if (currentTab !== 'home' || view.querySelector('#tk-sec')) return;
        const sections = view.querySelectorAll('.sj-section');
        const after = sections[1] || sections[0];
        if (after && after.nextSibling) after.after(section());
        else view.append(section());
    }

    /* ---------------------------------------------------------- reminders */

    function readMarks() {
        try {
            const o = JSON.parse(localStorage.getItem(MARKS_KEY) || '{}');
            return isRecord(o) ? o : {};
        } catch (e) {
            return {};
        }
    }

    /**
     * The reminder lines due now, marking each as given in `marks`.
     * @param {Object} marks
     * @returns {string[]}
     */
    function dueLines(marks) {
        const now = new Date();
        const today = todayStr();
        const lines = [];
        for (const t of taskRecords()) {
            const date = asText(t.date);
            if (t.done === true || !date || date > today) continue;
            const title = asText(t.title);
            const suffix = asText(t.id) + ':' + date;
            if (date < today) {
                // Once a day, every day, until it is done or moved.
                if (marks['o' + suffix] !== today) {
                    marks['o' + suffix] = today;
                    lines.push('متأخرة: ' + title);
                }
                continue;
            }
            const m = TIME_RE.exec(asText(t.time));
            if (m) {
                const due = new Date(now.getFullYear(), now.getMonth(), now.getDate(), Number(m[1]), Number(m[2])).getTime();
                const at = now.getTime();
                if (at >= due - HOUR_MS && at < due + HOUR_MS && !marks['t' + suffix]) {
                    marks['t' + suffix] = 1;
                    lines.push('الساعة ' + timeWords(asText(t.time)) + ': ' + title);
                }
            } else if (now.getHours() >= 8 && !marks['d' + suffix]) {
                marks['d' + suffix] = 1;
                lines.push('اليوم: ' + title);
            }
        }
        return lines;
    }

    // What had the focus when the banner appeared: closing the banner gives
    // it back, instead of the focus falling to the page with the button.
    let bannerOpener = null;

    function showBanner(lines) {
        let banner = document.getElementById('task-due');
        if (!banner) {
            banner = document.createElement('aside');
            banner.id = 'task-due';
            banner.className = 'ex-due';
            banner.setAttribute('role', 'alert');
            bannerOpener = document.activeElement;
            document.body.appendChild(banner);
        }
        const had = banner.contains(document.activeElement);
        // Titles are the user's text: set as text, never as markup.
        banner.textContent = 'مهمة مستحقة — ' + lines.join('\n');
        const close = document.createElement('button');
        close.type = 'button';
        close.textContent = 'إغلاق';
        close.addEventListener('click', closeBanner);
        banner.appendChild(close);
        // New lines replaced the button that had the focus.
        if (had) close.focus({ preventScroll: true });
    }

    function closeBanner() {
        const banner = document.getElementById('task-due');
        if (!banner) return;
        const lost = banner.contains(document.activeElement) || document.activeElement === document.body;
        banner.remove();
        const back = bannerOpener;
        bannerOpener = null;
        if (lost && back instanceof HTMLElement && back.isConnected && back !== document.body) back.focus({ preventScroll: true });
    }

    // This module never asks for the permission; it uses one already given.
    function showNotification(lines) {
        try {
            if (typeof Notification === 'function' && Notification.permission === 'granted') {
                new Notification('مهمة مستحقة', { body: lines.join('\n') });
            }
        } catch (e) { /* a browser that only notifies from a service worker */ }
    }

    /** Gives the reminders that are due and not yet given. */
    function checkDue() {
        try {
            const marks = readMarks();
            const lines = dueLines(marks);
            if (!lines.length) return;
            try {
                localStorage.setItem(MARKS_KEY, JSON.stringify(marks));
            } catch (e) { /* unsaved marks only mean the reminder may come again */ }
            showBanner(lines);
            showNotification(lines);
        } catch (e) { /* the next check tries again */ }
    }

    /* ------------------------------------------------------------- wiring */

    const ACTIONS = {
        'data-tk-add': () => taskForm(),
        'data-tk-save': (id) => saveForm(id),
        'data-tk-edit': (id) => {
            const list = load(TASKS_KEY);
            const at = indexOfTask(list, id);
            taskForm(at >= 0 ? list[at] : undefined);
        },
        'data-tk-del': (id) => {
            if (!confirm('حذف المهمة دي؟')) return;
            changeTask(id, (list, at) => list.splice(at, 1));
        },
        'data-tk-done': (id) => changeTask(id, (list, at) => { list[at].done = true; }),
        'data-tk-undone': (id) => changeTask(id, (list, at) => { list[at].done = false; }),
    };
    const SELECTOR = Object.keys(ACTIONS).map((a) => '[' + a + ']').join(',');

    document.addEventListener('click', (ev) => {
        const el = ev.target instanceof Element ? ev.target.closest(SELECTOR) : null;
        if (!el) return;
        for (const name of Object.keys(ACTIONS)) {
            if (el.hasAttribute(name)) {
                ACTIONS[name](el.getAttribute(name) || '');
                return;
            }
        }
    });

    // Escape closes the banner, but not from behind the dialog or the lock
    // screen: Escape there is theirs, and the banner waits for their end.
    document.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Escape' || ev.defaultPrevented || ev.isComposing || !document.getElementById('task-due')) return;
        // Escape in a field is the field's own (a search box empties).
        if (pageCovered() || inTextField(ev.target)) return;
        ev.preventDefault();
        closeBanner();
    });

    let starting = true;
    onViewChange(decorate);
    starting = false;

    setTimeout(() => {
        checkDue();
        setInterval(checkDue, 60000);
    }, 2500);
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'visible') checkDue();
    });
})();
