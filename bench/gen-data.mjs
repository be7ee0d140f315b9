// Generator of large office data sets for the benchmarks: clients, cases,
// hearings, ledger entries, instalments and tasks, each collection filled up
// to just under the 400,000-character cap of one stored collection, plus
// descriptors of case documents. Deterministic for a given seed.
//
//   import { genOffice, storageItems } from './gen-data.mjs';
//   const office = genOffice({ clients: 2000, cases: 1500, hearings: 3000 });
//
// Run directly it prints the sizes: node bench/gen-data.mjs

export const CAP = 400000;

/** The most records of each core collection that the generator fits under the cap. */
export const FULL_OFFICE = { clients: 2400, cases: 1600, hearings: 3300 };

/** A small seeded generator (mulberry32): returns floats in [0, 1). */
export function makeRng(seed = 1) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

const FIRST = ['محمد', 'أحمد', 'محمود', 'مصطفى', 'عمر', 'يوسف', 'إبراهيم', 'خالد', 'سامح', 'هاني', 'كريم', 'طارق',
    'سعاد', 'منى', 'هدى', 'مريم', 'فاطمة', 'نورا', 'إيمان', 'بسمة', 'ياسمين', 'رحاب', 'آمال', 'شيماء'];
const LAST = ['عبد الله', 'حسن', 'علي', 'السيد', 'إبراهيم', 'عبد الرحمن', 'فؤاد', 'الشريف', 'منصور', 'سليمان', 'النجار', 'عثمان'];
const COMPANIES = ['شركة النيل للمقاولات', 'شركة الدلتا للتجارة', 'شركة طيبة للاستثمار', 'شركة الأمل للتوريدات', 'مؤسسة الفجر'];
const TITLES = ['', '', '', 'الأستاذ ', 'السيد ', 'م. '];
const SUBJECTS = ['دعوى خلع', 'نفقة زوجية', 'تعويض عن ضرر', 'فسخ عقد إيجار', 'صحة توقيع', 'طرد للغصب', 'جنحة شيك بدون رصيد',
    'إثبات علاقة عمل', 'قسمة تركة', 'رؤية صغير', 'تمكين من مسكن الزوجية', 'إلغاء قرار إداري'];
const COURTS = ['محكمة شمال القاهرة الابتدائية', 'محكمة جنوب القاهرة الابتدائية', 'محكمة أسرة مدينة نصر', 'محكمة استئناف القاهرة',
    'محكمة القاهرة الاقتصادية', 'محكمة شمال الجيزة الابتدائية', 'محكمة أسرة الدقي', 'محكمة شرق الإسكندرية الابتدائية'];
const DECISIONS = ['', '', 'تأجيل للمرافعة', 'تأجيل للاطلاع', 'حجز للحكم', 'تأجيل لإعلان الخصم', 'إحالة للتحقيق', 'تأجيل لتقديم مستندات'];
const STATUSES = ['جارية', 'جارية', 'جارية', 'محجوزة للحكم', 'صدر الحكم', 'منتهية'];
const LEVELS = ['ابتدائية', 'ابتدائية', 'استئناف', 'نقض'];
const NOTE_WORDS = ['مراجعة', 'المستندات', 'مع', 'الموكل', 'قبل', 'الجلسة', 'وتقديم', 'حافظة', 'صورة', 'العقد', 'والإيصالات', 'الأصلية'];

const pick = (rng, list) => list[Math.floor(rng() * list.length)];
const pad2 = (n) => String(n).padStart(2, '0');

function dayOffset(today, days) {
    const [y, m, d] = today.split('-').map(Number);
    const t = new Date(Date.UTC(y, m - 1, d + days));
    return `${t.getUTCFullYear()}-${pad2(t.getUTCMonth() + 1)}-${pad2(t.getUTCDate())}`;
}

function idMaker(rng, base) {
    let n = 0;
    return () => (base + n++).toString(36) + Math.floor(rng() * 36 ** 5).toString(36).padStart(5, '0');
}

function words(rng, n) {
    return Array.from({ length: n }, () => pick(rng, NOTE_WORDS)).join(' ');
}

/**
 * Grows the given text field of the records, round robin, until the JSON of
 * the list is as close to `target` characters as the words allow (never above).
 */
export function fillTo(list, field, target, rng) {
    let size = JSON.stringify(list).length;
    if (size > target) throw new Error(`${list.length} records already take ${size} characters, above ${target}`);
    for (let i = 0; size < target; i = (i + 1) % list.length) {
        const word = (list[i][field] ? ' ' : '') + pick(rng, NOTE_WORDS);
        if (size + word.length > target) break;
        list[i][field] += word;
        size += word.length;
    }
    return list;
}

/**
 * An office with every collection just under the cap.
 * @param {object} [o]
 * @param {number} [o.clients=2000]
 * @param {number} [o.cases=1500]
 * @param {number} [o.hearings=3000]
 * @param {number} [o.ledger=0] ledger entries
 * @param {number} [o.installments=0]
 * @param {number} [o.tasks=0]
 * @param {number} [o.documents=0] document descriptors (not stored in Web Storage)
 * @param {string} [o.today='2026-12-16'] the day hearings cluster around
 * @param {number} [o.fill=0.995] share of the cap to fill
 * @param {number} [o.seed=1]
 */
export function genOffice(o = {}) {
    const { clients: nClients = 2000, cases: nCases = 1500, hearings: nHearings = 3000, ledger: nLedger = 0,
        installments: nInst = 0, tasks: nTasks = 0, documents: nDocs = 0, today = '2026-12-16', fill = 0.995, seed = 1 } = o;
    const rng = makeRng(seed);
    const target = Math.floor(CAP * fill);
    const base = Date.UTC(2026, 0, 1);
    const newId = idMaker(rng, base);

    const clients = Array.from({ length: nClients }, () => {
        const company = rng() < 0.15;
        return {
            id: newId(),
            name: company ? pick(rng, COMPANIES) + ' ' + Math.floor(rng() * 90 + 10) : pick(rng, TITLES) + pick(rng, FIRST) + ' ' + pick(rng, LAST),
            kind: company ? 'شركة' : 'فرد',
            phone: rng() < 0.8 ? '01' + pick(rng, ['0', '1', '2', '5']) + String(Math.floor(rng() * 1e8)).padStart(8, '0') : '',
            nationalId: '', address: rng() < 0.5 ? 'القاهرة' : '', notes: '',
        };
    });
    const cases = Array.from({ length: nCases }, () => ({
        id: newId(),
        number: String(Math.floor(rng() * 5000) + 1),
        year: String(2018 + Math.floor(rng() * 9)),
        subject: pick(rng, SUBJECTS),
        clientId: clients.length ? clients[Math.floor(rng() * clients.length)].id : '',
        opponent: pick(rng, FIRST) + ' ' + pick(rng, LAST),
        court: pick(rng, COURTS),
        circuit: rng() < 0.6 ? String(Math.floor(rng() * 30) + 1) + ' مدني' : '',
        fees: rng() < 0.5 ? String(Math.floor(rng() * 50) * 1000) : '',
        level: pick(rng, LEVELS),
        status: pick(rng, STATUSES),
        notes: '',
    }));
    const hearings = Array.from({ length: nHearings }, (_, i) => {
        // A few on today and tomorrow, the rest over a year back and half a year ahead.
        const days = i < 12 ? 0 : i < 24 ? 1 : Math.floor(rng() * 540) - 365;
        return {
            id: newId(),
            caseId: cases.length ? cases[Math.floor(rng() * cases.length)].id : '',
            date: dayOffset(today, days),
            time: rng() < 0.7 ? pad2(8 + Math.floor(rng() * 6)) + ':' + pick(rng, ['00', '15', '30', '45']) : '',
            decision: pick(rng, DECISIONS),
            notes: '',
        };
    });
    const ledger = Array.from({ length: nLedger }, () => ({
        id: newId(),
        client: pick(rng, clients).id,
        kind: rng() < 0.5 ? 'charge' : 'payment',
        cents: (Math.floor(rng() * 200) + 1) * 5000,
        date: dayOffset(today, -Math.floor(rng() * 700)),
        note: '',
    }));
    const installments = Array.from({ length: nInst }, () => {
        const paid = rng() < 0.4;
        const date = dayOffset(today, Math.floor(rng() * 400) - 200);
        return {
            id: newId(), client: pick(rng, clients).id, cents: (Math.floor(rng() * 100) + 1) * 10000, date, note: '',
            paid, ...(paid ? { paidAt: date } : {}),
        };
    });
    const tasks = Array.from({ length: nTasks }, () => ({
        id: newId(), done: rng() < 0.3, title: words(rng, 4),
        caseId: rng() < 0.7 && cases.length ? pick(rng, cases).id : '',
        date: dayOffset(today, Math.floor(rng() * 120) - 60),
        time: rng() < 0.4 ? pad2(9 + Math.floor(rng() * 8)) + ':00' : '', note: '',
    }));
    const documents = Array.from({ length: nDocs }, (_, i) => ({
        id: newId(), caseId: cases.length ? pick(rng, cases).id : '',
        name: `مستند-${i + 1}.${i % 3 ? 'pdf' : 'jpg'}`,
        type: i % 3 ? 'application/pdf' : 'image/jpeg',
        size: 20000 + Math.floor(rng() * 400000),
    }));

    for (const [list, field] of [[clients, 'notes'], [cases, 'notes'], [hearings, 'notes'], [ledger, 'note'], [installments, 'note'], [tasks, 'note']]) {
        if (list.length) fillTo(list, field, target, rng);
    }
    return { clients, cases, hearings, ledger, installments, tasks, documents };
}

/** The storage keys and values of an office, ready for localStorage. */
export function storageItems(office) {
    const items = {
        'sijilon.clients.v1': office.clients,
        'sijilon.cases.v1': office.cases,
        'sijilon.hearings.v1': office.hearings,
    };
    if (office.ledger && office.ledger.length) items['sijilon.ledger.v1'] = office.ledger;
    if (office.installments && office.installments.length) items['sijilon.installments.v1'] = office.installments;
    if (office.tasks && office.tasks.length) items['sijilon.tasks.v1'] = office.tasks;
    return items;
}

if (import.meta.url === `file://${process.argv[1]}`) {
    const office = genOffice({ ledger: 3000, installments: 2000, tasks: 2000, documents: 50 });
    for (const [name, list] of Object.entries(office)) {
        console.log(`${name.padEnd(13)} ${String(list.length).padStart(5)} records  ${String(JSON.stringify(list).length).padStart(7)} characters`);
    }
}
