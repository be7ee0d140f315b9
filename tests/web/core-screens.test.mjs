// The home, hearings, cases, archive and clients screens, and the marks the
// decorations add to hearing lines and case cards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, expectAttribute, expectCount, expectEnabled, expectPoll, expectText } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';

const app = useApp();

const open = (storage, o) => openOffice(app, storage, o);

const tab = (page, name) => page.locator(`#nav [data-tab="${name}"]`).click();
const goto = (page, screen) => page.evaluate((s) => { currentTab = s; render(); }, screen);
/** Identifiers of the hearing lines of the section with the given heading, in screen order. */
const linesOf = (page, heading) => page.locator('.sj-section').filter({ has: page.getByRole('heading', { name: heading }) })
    .locator('[data-edit-hearing]').evaluateAll((els) => els.map((e) => e.getAttribute('data-edit-hearing')));
const cardOrder = (page) => page.locator('#view [data-toggle-case]').evaluateAll((els) => els.map((e) => e.getAttribute('data-toggle-case')));
/** The figures of the four statistics tiles: clients, cases, upcoming hearings, today's hearings. */
const stats = (page) => page.locator('.sj-stats a b');

test('an empty office: counts at zero, case and hearing buttons disabled, both empty texts, no later section', async () => {
    const { page, context, errors } = await open();
    await page.getByText('الأربعاء، ١٦ ديسمبر ٢٠٢٦').waitFor();
    await expectText(stats(page), ['٠', '٠', '٠', '٠']);
    await expectEnabled(page.getByRole('button', { name: 'موكل جديد' }));
    await expectEnabled(page.getByRole('button', { name: 'قضية جديدة' }), { enabled: false });
    await expectEnabled(page.getByRole('button', { name: 'جلسة جديدة' }), { enabled: false });
    await page.getByText('لا جلسات اليوم — يوم هادئ.').waitFor();
    await page.getByText('لا جلسات غدًا.').waitFor();
    await expectCount(page.getByRole('heading', { name: 'الجلسات القادمة' }), 0);
    await expectCount(page.locator('.sj-count'), 0);

    await tab(page, 'hearings');
    await expectEnabled(page.getByRole('button', { name: 'إضافة جلسة' }), { enabled: false });
    await page.getByText('سجل قضية أولًا لتتمكن من إضافة جلساتها.').waitFor();
    await tab(page, 'cases');
    await expectEnabled(page.getByRole('button', { name: 'إضافة قضية' }), { enabled: false });
    await page.getByText('أضف موكلًا أولًا من قسم الموكلون، ثم سجل القضية.').waitFor();
    await goto(page, 'archive');
    await expectEnabled(page.getByRole('button', { name: 'إضافة قضية قديمة' }), { enabled: false });
    await page.getByText('الأرشيف فارغ حاليًا.').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
});

const busyDay = {
    [CLIENTS]: [client('c1', 'سعاد حسن')],
    [CASES]: [kase('k1', '15', '2026', 'c1', { subject: 'دعوى خلع', court: 'محكمة أسرة مدينة نصر' }), kase('k2', '9', '2025', 'c1', { status: 'منتهية' })],
    [HEARINGS]: [
        hearing('t-13', 'k1', '2026-12-16', '13:00'), hearing('t-09', 'k1', '2026-12-16', '09:00'),
        hearing('t-none', 'k1', '2026-12-16', '', { decision: 'تأجيل للمرافعة' }), hearing('tm', 'k2', '2026-12-17', '10:00'),
        hearing('l6', 'k1', '2027-02-01'), hearing('l1', 'k1', '2026-12-18', '08:00'), hearing('l3', 'k1', '2026-12-20'),
        hearing('l2', 'k1', '2026-12-19'), hearing('l5', 'k1', '2027-01-05'), hearing('l4', 'k1', '2026-12-28'),
        hearing('p-a', 'k1', '2026-12-15', '10:00'), hearing('p-b', 'k1', '2026-12-15', ''), hearing('p-c', 'k1', '2026-12-15', '12:00'),
        hearing('p-old', 'k2', '2025-03-01'), hearing('orphan', 'gone', '2026-12-01', '11:00'),
    ],
};

test('the home screen: today untimed first, tomorrow, the next five, and counts of everything upcoming', async () => {
    const { page, context } = await open(busyDay);
    await expectPoll(() => linesOf(page, 'جلسات اليوم'), ['t-none', 't-09', 't-13']);
    await expectPoll(() => linesOf(page, 'جلسات الغد'), ['tm']);
    await expectPoll(() => linesOf(page, 'الجلسات القادمة'), ['l1', 'l2', 'l3', 'l4', 'l5']);
    await expectText(page.locator('.sj-section h2 .sj-count'), ['٣', '١']);
    await expectText(stats(page), ['١', '٢', '١٠', '٣']);
    const line = page.locator('[data-edit-hearing="t-none"]');
    await expectText(line.locator('.sj-hl-main > *'),
        ['قضية رقم 15 لسنة 2026', 'دعوى خلع', 'سعاد حسن — محكمة أسرة مدينة نصر', 'القرار: تأجيل للمرافعة']);
    await expectText(page.locator('[data-edit-hearing="t-09"] .sj-time'), '9:00 صباحًا');
    await expectText(page.locator('[data-edit-hearing="t-09"] .sj-date'), '١٦ ديسمبر ٢٠٢٦');

    await page.locator('.sj-stats a').filter({ hasText: 'جلسة قادمة' }).click();
    await page.getByRole('heading', { name: 'الجلسات', exact: true }).waitFor();
    assert.equal(new URL(page.url()).hash, '');
    await context.close();
});

test('the hearings screen: upcoming in order, past from the most recent back, later time first within a day', async () => {
    const { page, context } = await open(busyDay);
    await tab(page, 'hearings');
    await expectPoll(() => linesOf(page, 'القادمة'), ['t-none', 't-09', 't-13', 'tm', 'l1', 'l2', 'l3', 'l4', 'l5', 'l6']);
    await expectPoll(() => linesOf(page, 'السابقة'), ['p-c', 'p-a', 'p-b', 'orphan', 'p-old']);
    // A hearing whose case is gone still shows, with an empty client line.
    await expectText(page.locator('[data-edit-hearing="orphan"] .sj-hl-main > *'), ['قضية غير مسجلة', '']);
    await context.close();
});

test('cases run from the latest year down, numbers compared as text', async () => {
    const numbers = [['a', '9', '2026'], ['b', '15', '2026'], ['c', '100', '2026'], ['d', '90', '2025'], ['e', '9', '2025'], ['f', '1', '2027'], ['g', '3', '2025']];
    const stored = numbers.map(([id, n, y]) => kase(id, n, y, 'c1'));
    const { page, context } = await open({ [CLIENTS]: [client('c1', 'سعاد')], [CASES]: [...stored, ...stored.map((k) => ({ ...k, id: 'x' + k.id, status: 'منتهية' }))] });
    const want = ['f', 'a', 'b', 'c', 'd', 'e', 'g'];
    await tab(page, 'cases');
    await expectPoll(() => cardOrder(page), want);
    await goto(page, 'archive');
    await expectPoll(() => cardOrder(page), want.map((id) => 'x' + id));
    await context.close();
});

test('the status filter narrows the unfinished cases and is kept across screens; an empty filter shows no text', async () => {
    const { page, context } = await open({
        [CLIENTS]: [client('c1', 'سعاد')],
        [CASES]: [kase('k1', '1', '2026', 'c1'), kase('k2', '2', '2026', 'c1', { status: 'صدر الحكم' }), kase('k3', '3', '2026', 'c1', { status: 'منتهية' })],
    });
    await tab(page, 'cases');
    await expectText(page.locator('.sj-chips [data-filter]'), ['الكل', 'جارية', 'محجوزة للحكم', 'صدر الحكم']);
    await expectPoll(() => cardOrder(page), ['k2', 'k1']);
    await page.getByRole('button', { name: 'صدر الحكم', exact: true }).click();
    await expectPoll(() => cardOrder(page), ['k2']);
    await tab(page, 'home');
    await tab(page, 'cases');
    await expectText(page.locator('.sj-chips .on'), 'صدر الحكم');
    await expectPoll(() => cardOrder(page), ['k2']);
    await page.getByRole('button', { name: 'محجوزة للحكم', exact: true }).click();
    await expectPoll(() => cardOrder(page), []);
    await expectCount(page.locator('#view .sj-empty'), 0);
    await page.locator('.sj-bar').getByRole('heading', { name: 'القضايا' }).waitFor();
    await context.close();
});

test('a case moves to the archive when finished and back when reopened', async () => {
    const { page, context } = await open({ [CLIENTS]: [client('c1', 'سعاد')], [CASES]: [kase('k1', '7', '2026', 'c1')] });
    await tab(page, 'cases');
    await page.getByRole('button', { name: /رقم 7 لسنة 2026/ }).click();
    await page.getByRole('button', { name: 'تعديل القضية' }).click();
    await page.locator('#f-status').getByRole('button', { name: 'منتهية' }).click();
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.getByText('لا توجد قضايا جارية بعد. القضايا المنتهية تجدها في الأرشيف.').waitFor();
    await expectPoll(() => cardOrder(page), []);
    await goto(page, 'archive');
    await expectPoll(() => cardOrder(page), ['k1']);
    await page.getByRole('button', { name: 'تعديل القضية' }).click();
    await page.locator('#f-status').getByRole('button', { name: 'جارية' }).click();
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.getByText('الأرشيف فارغ حاليًا.').waitFor();
    await tab(page, 'cases');
    await expectPoll(() => cardOrder(page), ['k1']);
    await context.close();
});

test('open cards stay open across screens; one card of a kind at a time; a hearing line inside opens the hearing', async () => {
    const { page, context } = await open(busyDay);
    await tab(page, 'clients');
    await page.getByRole('button', { name: /سعاد حسن/ }).click();
    await tab(page, 'cases');
    await page.getByRole('button', { name: /رقم 15 لسنة 2026/ }).click();
    await tab(page, 'home');
    await tab(page, 'clients');
    await expectAttribute(page.locator('[data-toggle-client="c1"]'), 'aria-expanded', 'true');
    await page.getByText('القضايا: رقم 15 لسنة 2026، رقم 9 لسنة 2025').waitFor();
    await tab(page, 'cases');
    await expectAttribute(page.locator('[data-toggle-case="k1"]'), 'aria-expanded', 'true');
    // Hearings of the open card, by date only; a click on one opens it.
    await expectPoll(() => page.locator('.sj-card-body [data-edit-hearing]').evaluateAll((els) => els.map((e) => e.getAttribute('data-edit-hearing'))),
        ['p-a', 'p-b', 'p-c', 't-13', 't-09', 't-none', 'l1', 'l2', 'l3', 'l4', 'l5', 'l6']);
    await page.locator('.sj-card-body [data-edit-hearing="l3"]').click();
    await expectText(page.locator('#dlg-title'), 'تعديل جلسة');
    await page.getByRole('button', { name: 'إلغاء' }).click();
    await expectAttribute(page.locator('[data-toggle-case="k1"]'), 'aria-expanded', 'true');
    // The open card's head closes it.
    await page.locator('[data-toggle-case="k1"]').click();
    await expectCount(page.locator('.sj-card-body'), 0);
    await context.close();
});

test('a case card shows its details only when open', async () => {
    const { page, context } = await open({
        [CLIENTS]: [client('c1', 'سعاد')],
        [CASES]: [kase('k1', '15', '2026', 'c1', { subject: 'نفقة', court: 'محكمة أسرة الدقي', level: 'استئناف', opponent: 'محمود', circuit: '3 أسرة', fees: '5000', notes: 'عاجل' })],
    });
    await tab(page, 'cases');
    await page.getByText('نفقة — سعاد — محكمة أسرة الدقي — استئناف').waitFor();
    await page.getByRole('button', { name: /رقم 15 لسنة 2026/ }).click();
    await expectText(page.locator('.sj-card-body > p'),
        ['الخصم: محمود', 'الدائرة: 3 أسرة', 'الأتعاب والمصاريف: 5000 جنيه', 'ملاحظات: عاجل', 'لا جلسات مسجلة لهذه القضية.']);
    // The core's own actions; modules put theirs before the edit button.
    await expectText(page.locator('.sj-card-body .sj-actions button:is([data-add-hearing], [data-edit-case], [data-del-case])'),
        ['إضافة جلسة', 'تعديل القضية', 'حذف القضية']);
    await context.close();
});

test('clients are listed in Arabic dictionary order with their number of cases, finished ones included', async () => {
    const names = ['Zeyad', 'يوسف', 'بَسمة', 'بيسان', 'إيمان', 'ابراهيم', 'أحمد'];
    const people = names.map((n, i) => client('c' + i, n, { phone: i === 0 ? '01012345678' : '' }));
    const { page, context } = await open({
        [CLIENTS]: people,
        [CASES]: [kase('k1', '1', '2026', 'c1'), kase('k2', '2', '2026', 'c2'), kase('k3', '3', '2026', 'c2', { status: 'منتهية' })],
    });
    await tab(page, 'clients');
    await expectText(page.locator('[data-toggle-client] b'), ['ابراهيم', 'أحمد', 'إيمان', 'بَسمة', 'بيسان', 'يوسف', 'Zeyad']);
    await expectText(page.locator('[data-toggle-client="c1"] .sj-sub'), 'فرد — قضية واحدة');
    await expectText(page.locator('[data-toggle-client="c2"] .sj-sub'), 'فرد — ٢ قضايا');
    await expectText(page.locator('[data-toggle-client="c3"] .sj-sub'), 'فرد');
    await page.locator('[data-toggle-client="c2"]').click();
    await page.getByText('القضايا: رقم 2 لسنة 2026، رقم 3 لسنة 2026').waitFor();
    await page.locator('[data-toggle-client="c0"]').click();
    await expectAttribute(page.getByRole('link', { name: '01012345678' }), 'href', 'tel:01012345678');
    await expectCount(page.locator('.sj-card-body'), 1);
    await context.close();
});

test('hearing lines are marked as today or past after every redraw', async () => {
    const { page, context } = await open(busyDay);
    const marks = async () => page.locator('#view .sj-hline').evaluateAll((els) => Object.fromEntries(els.map((e) =>
        [e.getAttribute('data-edit-hearing'), (e.classList.contains('is-today') ? 'today' : '') + (e.classList.contains('is-past') ? 'past' : '')])));
    await page.locator('.sj-hline.is-today').first().waitFor();
    await expectPoll(() => marks(page), { 't-none': 'today', 't-09': 'today', 't-13': 'today', tm: '', l1: '', l2: '', l3: '', l4: '', l5: '' });
    await tab(page, 'hearings');
    await page.locator('.sj-hline.is-past').first().waitFor();
    const m = await marks(page);
    assert.deepEqual([m['t-09'], m['p-c'], m['p-old'], m.orphan, m.tm], ['today', 'past', 'past', 'past', '']);
    await tab(page, 'home');
    await tab(page, 'hearings');
    await page.locator('[data-edit-hearing="p-c"].is-past').waitFor();
    await context.close();
});

test('lines and card heads that another module puts in the view are marked too', async () => {
    const { page, context } = await open(busyDay);
    await page.evaluate(() => {
        document.getElementById('view').insertAdjacentHTML('beforeend',
            '<div class="sj-hline" data-edit-hearing="p-a">أمس</div><div class="sj-hline is-past" data-edit-hearing="tm">غدًا</div>'
            + '<div class="sj-hline" data-edit-hearing="nothing">؟</div>'
            + '<article class="sj-card"><button class="sj-card-head" data-toggle-case="k1"><b>بطاقة</b><span class="sj-badge held">محجوزة للحكم</span></button></article>'
            + '<article class="sj-card"><button class="sj-card-head" data-toggle-case="nothing"><b>بلا قضية</b></button></article>');
    });
    const extra = page.locator('#view > .sj-hline, #view > .sj-card');
    await page.locator('#view > .sj-card [data-dec]').waitFor();
    await expectPoll(() => extra.evaluateAll((els) => els.map((e) => e.className)),
        ['sj-hline is-past', 'sj-hline', 'sj-hline', 'sj-card st-held', 'sj-card']);
    const head = page.locator('#view > .sj-card [data-toggle-case="k1"]');
    await expectAttribute(head, 'data-init', 'س');
    await expectText(head.locator('.sj-nextrow'), '◷الجلسة القادمة: الأربعاء، ١٦ ديسمبر ٢٠٢٦');
    await expectAttribute(page.locator('#view > .sj-card [data-toggle-case="nothing"]'), 'data-dec', null);
    await context.close();
});

const initials = [
    ['الأستاذ سامح فؤاد', 'س'], ['شركة طيبة', 'ط'], ['السيد  كريم', 'ك'], ['م. هاني', 'ه'], ['م.هاني', 'ه'],
    ['السيدة هدى', 'ا'], ['الأستاذ', 'ا'], ['منى', 'م'], ['', '⚖'], ['   ', '⚖'],
];
test('case cards get the state colour, the client initial and the next hearing, once per redraw', async () => {
    const people = initials.map(([name], i) => client('c' + i, name));
    // Any other status is over, a name every object has included.
    const statuses = ['جارية', 'محجوزة للحكم', 'صدر الحكم', 'موقوفة', 'toString'];
    const list = people.map((c, i) => kase('k' + i, String(i + 1), '2026', c.id, { status: statuses[i % 5] }));
    list.push(kase('kx', '99', '2026', 'nobody'));
    const { page, context } = await open({
        [CLIENTS]: people,
        [CASES]: list,
        [HEARINGS]: [
            hearing('a', 'k0', '2026-12-10'), hearing('b', 'k0', '2026-12-20', '09:30'), hearing('c', 'k0', '2026-12-17', '10:00'),
            hearing('d', 'k0', '2026-12-17', ''), hearing('e', 'k1', '2026-12-16', '08:00'), hearing('f', 'k2', '2026-12-01'),
        ],
    });
    await tab(page, 'cases');
    await page.locator('[data-toggle-case="kx"][data-dec]').waitFor();
    // Redraws and an open card must not add a second strip.
    await page.locator('[data-toggle-case="k0"]').click();
    await tab(page, 'home');
    await tab(page, 'cases');
    await page.locator('[data-toggle-case="k0"][data-dec]').waitFor();
    const got = await page.locator('#view .sj-card').evaluateAll((cards) => cards.map((card) => {
        const head = card.querySelector('[data-toggle-case]');
        return {
            id: head.getAttribute('data-toggle-case'),
            init: head.getAttribute('data-init'),
            state: [...card.classList].filter((c) => c.startsWith('st-')).join(' '),
            badge: card.querySelector('.sj-badge')?.className,
            next: [...head.querySelectorAll('.sj-nextrow')].map((s) => s.textContent),
        };
    }));
    const byId = Object.fromEntries(got.map((g) => [g.id, g]));
    initials.forEach(([, letter], i) => assert.equal(byId['k' + i].init, letter, `initial of "${initials[i][0]}"`));
    assert.equal(byId.kx.init, 'م');
    assert.deepEqual([0, 1, 2, 3, 4].map((i) => byId['k' + i].state), ['st-live', 'st-held', 'st-done', 'st-over', 'st-over']);
    assert.equal(byId.k4.badge, 'sj-badge over');
    assert.deepEqual(byId.k0.next, ['◷الجلسة القادمة: الخميس، ١٧ ديسمبر ٢٠٢٦']);
    assert.deepEqual(byId.k1.next, ['◷الجلسة القادمة: الأربعاء، ١٦ ديسمبر ٢٠٢٦ — 8:00 صباحًا']);
    assert.deepEqual(byId.k2.next, ['◷لا جلسة قادمة']);
    assert.deepEqual(byId.kx.next, ['◷لا جلسة قادمة']);
    await context.close();
});
