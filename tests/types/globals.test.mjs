// The type check of the page's scripts catches the slips it is there for:
// each line below is put into one extra script checked with www/*.js, and
// must fail with its error code (or pass, for the lines that are right).
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const slips = [
    ['a misspelt core helper', "toasst('تم الحفظ');", 'TS2552'],
    ['a misspelt helper inside a module', "(function () { 'use strict'; onViewChang(() => {}); })();", 'TS2552'],
    ['a misspelt module object', 'window.SijilonBakup.open();', 'TS2551'],
    ['a module object published under a misspelt name', 'window.SijilonBakup = {};', 'TS2551'],
    ['a misspelt member of a published object', "window.SijilonFeatures = { setTheme: () => true, welcom: () => false };", 'TS2561'],
    ['a misspelt record field', "caseById('k1').numbr;", 'TS2551'],
    ['a misspelt member of a form field', "document.getElementById('f-name').vaule.trim();", 'TS2551'],
    ['a misspelt host bridge operation', "window.SijilonReminders.setRemindr('x', 'y', 0);", 'TS2551'],
    ['text where the helper takes a number', "formatMoney('١٠٠');", 'TS2345'],
    ['a value outside the choices', "window.SijilonFeatures.setTheme('night');", 'TS2345'],
    ['a missing argument', "callHost('SijilonReminders');", 'TS2555'],
    ['markup of the html tag written into the view', 'view.innerHTML = html`<p>${1}</p>`;', null],
    ['a record read through the store', "const first = cases()[0]; caseLabel(first); hearingLine(hearings()[0], true);", null],
    ['a form field read by its id', "const typed = document.getElementById('f-name').value.trim();", null],
    ['a module object reached without window', "if (SijilonPro && SijilonPro.makePdf) SijilonPro.makePdf('ملف', [], 'ملف.pdf');", null],
    ['an optional bridge tested before use', "if (hostHas('SijilonFiles', 'open')) callHost('SijilonFiles', 'open', 'https://a.example');", null],
];

/** Error codes by line of the extra script, from one run of the check. */
const found = new Map();

before(() => {
    const dir = mkdtempSync(path.join(tmpdir(), 'sijilon-types-'));
    try {
        const script = path.join(dir, 'slips.js');
        writeFileSync(script, slips.map(([, line]) => line).join('\n') + '\n');
        const base = JSON.parse(readFileSync(path.join(root, 'tsconfig.json'), 'utf8'));
        writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({
            extends: path.join(root, 'tsconfig.json'),
            include: [...base.include.map((p) => path.join(root, p)), script],
        }));
        const run = spawnSync(path.join(root, 'node_modules/.bin/tsc'), ['-p', path.join(dir, 'tsconfig.json'), '--pretty', 'false'], { encoding: 'utf8' });
        assert.ok(run.status !== null, `tsc did not run: ${run.error}`);
        for (const m of run.stdout.matchAll(/^(.+?)\((\d+),\d+\): error (TS\d+)/gm)) {
            assert.equal(path.basename(m[1]), 'slips.js', `the page's own scripts must pass: ${m[0]}`);
            found.set(Number(m[2]), [...(found.get(Number(m[2])) || []), m[3]]);
        }
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
});

slips.forEach(([what, line, code], i) => {
    test(`${code ? 'fails' : 'passes'}: ${what}`, () => {
        assert.deepEqual(found.get(i + 1) || [], code ? [code] : [], line);
    });
});
