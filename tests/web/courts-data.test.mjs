import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';

const app = useApp();

const GOVS = [
    'القاهرة', 'الجيزة', 'القليوبية', 'الإسكندرية', 'البحيرة', 'مطروح', 'الدقهلية', 'الغربية', 'المنوفية',
    'كفر الشيخ', 'الشرقية', 'دمياط', 'بورسعيد', 'الإسماعيلية', 'السويس', 'شمال سيناء', 'جنوب سيناء',
    'بني سويف', 'الفيوم', 'المنيا', 'أسيوط', 'سوهاج', 'قنا', 'الأقصر', 'أسوان', 'البحر الأحمر', 'الوادي الجديد',
];

// Types in directory order with their number of records.
const TYPES = [['ابتدائية', 39], ['استئناف', 9], ['اقتصادية', 8], ['أسرة', 12], ['عليا', 2], ['نيابة', 1]];

const TO_CONFIRM = [
    'محكمة السادس من أكتوبر الابتدائية', 'محكمة استئناف المنيا',
    'محكمة أسرة مدينة نصر', 'محكمة أسرة مصر الجديدة', 'محكمة أسرة المعادي', 'محكمة أسرة عابدين',
    'محكمة أسرة شبرا (الزنانيري)', 'محكمة أسرة القاهرة الجديدة',
    'محكمة أسرة إمبابة (مجمع محاكم الجيزة لشؤون الأسرة)', 'محكمة أسرة الدقي',
    'محكمة أسرة الرمل', 'محكمة أسرة الدخيلة', 'محكمة أسرة المنتزه', 'محكمة أسرة المنيا الجديدة',
];

// Records whose every member is fixed, exactly as the directory must carry them.
const FIXED = [
    { g: 'القاهرة', t: 'ابتدائية', n: 'محكمة شمال القاهرة الابتدائية',
        a: 'شارع امتداد رمسيس – ميدان العباسية – امام كلية الشرطة – القاهرة',
        subs: ['مجمع محاكم مصر الجديدة', 'مجمع محاكم الاميرية', 'مجمع محاكم الجلاء', 'مجمع محاكم زنانيري'] },
    { g: 'الجيزة', t: 'ابتدائية', n: 'محكمة السادس من أكتوبر الابتدائية',
        a: 'المحور المركزي – الحي الحادي عشر – مدينة السادس من أكتوبر', subs: [], v: 1 },
    { g: 'القاهرة', t: 'أسرة', n: 'محكمة أسرة مدينة نصر',
        a: 'مجمع محاكم مدينة نصر – شارع سبيل المؤمنين – الحي السابع – مدينة نصر – القاهرة', subs: [], v: 1 },
    { g: 'القاهرة', t: 'عليا', n: 'المحكمة الدستورية العليا', a: 'كورنيش النيل – المعادي – القاهرة', subs: [] },
    { g: 'القاهرة', t: 'نيابة', n: 'مكتب النائب العام', a: 'دار القضاء العالي – شارع 26 يوليو – القاهرة', subs: [] },
];

/** Opens the app and reads the two directory globals, loading the data script itself when the page has not. */
async function readDirectory() {
    const { page, context } = await app.open();
    if (await page.evaluate(() => typeof COURTS === 'undefined')) {
        await page.addScriptTag({ url: app.url + 'courts.js' });
    }
    const data = await page.evaluate(() => ({
        govs: COURT_GOVS,
        courts: COURTS,
        keys: COURTS.map((c) => Object.keys(c)),
    }));
    await context.close();
    return data;
}

test('the court directory lists every governorate and court with consistent members', async () => {
    const { govs, courts, keys } = await readDirectory();
    assert.deepEqual(govs, GOVS);
    assert.equal(courts.length, 71);

    // Grouped by type in directory order, with the published number of each.
    const runs = [];
    for (const c of courts) {
        if (runs.at(-1)?.[0] === c.t) runs.at(-1)[1]++;
        else runs.push([c.t, 1]);
    }
    assert.deepEqual(runs, TYPES);

    assert.equal(new Set(courts.map((c) => c.n)).size, courts.length, 'court names are unique');
    for (const c of courts) assert.ok(GOVS.includes(c.g), `${c.n}: unknown governorate ${c.g}`);
    for (const g of GOVS) assert.ok(courts.some((c) => c.g === g), `${g} has no court`);

    courts.forEach((c, i) => {
        assert.deepEqual(keys[i], c.v === undefined ? ['g', 't', 'n', 'a', 'subs'] : ['g', 't', 'n', 'a', 'subs', 'v'], c.n);
        assert.ok(Array.isArray(c.subs), `${c.n}: subs is a list`);
        assert.ok(c.subs.every((s) => typeof s === 'string' && s.trim() === s && s !== ''), `${c.n}: lower court names`);
        if (c.t !== 'ابتدائية') assert.deepEqual(c.subs, [], `${c.n}: only first-instance courts carry lower courts`);
        assert.match(c.a, /^[^\n-]+$/, `${c.n}: one-line address`);
        assert.ok(c.a.split(' – ').every((part) => part.trim() === part && part !== ''), `${c.n}: address parts`);
    });
    assert.equal(courts.reduce((sum, c) => sum + c.subs.length, 0), 288);
    assert.equal(Math.max(...courts.map((c) => c.subs.length)), 25);
    assert.equal(courts.find((c) => c.n === 'محكمة كفر الشيخ الابتدائية').subs.length, 25);

    assert.deepEqual(courts.filter((c) => 'v' in c).map((c) => c.n).sort(), [...TO_CONFIRM].sort());
    assert.ok(courts.every((c) => !('v' in c) || c.v === 1));
});

test('fixed records read exactly as published', async () => {
    const { courts } = await readDirectory();
    for (const expected of FIXED) {
        assert.deepEqual(courts.find((c) => c.n === expected.n), expected, expected.n);
    }
});
