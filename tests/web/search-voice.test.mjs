// Voice input for the search: the microphone beside the box where speech
// recognition exists (a stand-in here), the recognised words searched as if
// typed, the try-again and not-supported messages, and a host that listens
// itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectAttribute, expectCount, expectText, expectValue, useApp } from './harness.mjs';
import { CLIENTS, client, openOffice } from './records.mjs';

const app = useApp();
const office = { [CLIENTS]: [client('c1', 'أحمد سامي'), client('c2', 'هدى فؤاد')] };

// A stand-in for the browser's recognition, installed before the page's
// scripts: each one made is kept in window.__recs, with what it was set to.
const standIn = () => {
    delete window.SpeechRecognition;
    window.__recs = [];
    window.webkitSpeechRecognition = class {
        constructor() { window.__recs.push(this); this.started = false; }
        start() { this.started = true; }
        stop() { if (this.onend) this.onend(); }
        // What the browser does: a result or an error, then the end.
        hear(text) { this.onresult({ results: [[{ transcript: text }]] }); this.onend(); }
        fail(error) { this.onerror({ error }); this.onend(); }
    };
};
const noRecognition = () => {
    delete window.SpeechRecognition;
    delete window.webkitSpeechRecognition;
};

const mic = (page) => page.getByRole('button', { name: 'بحث بالصوت' });
const box = (page) => page.getByRole('searchbox', { name: 'بحث شامل' });
const lastRec = (page) => page.evaluate(() => {
    const r = window.__recs[window.__recs.length - 1];
    return { lang: r.lang, interim: r.interimResults, started: r.started };
});

async function openSearch(page) {
    await page.locator('#nav [data-tab="search"]').click();
    await box(page).waitFor();
}

test('a recognised phrase fills the box and searches as if typed; the button pulses only while listening', async () => {
    const { page, errors } = await openOffice(app, office, { init: standIn });
    await openSearch(page);
    await expectCount(page.locator('.fm-micwrap > #q + #fm-mic'), 1);
    await mic(page).click();
    await expectAttribute(mic(page), 'class', 'fm-mic on');
    assert.deepEqual(await lastRec(page), { lang: 'ar-EG', interim: false, started: true });
    await page.evaluate(() => window.__recs[0].hear('هدى'));
    await expectValue(box(page), 'هدى');
    await expectText(page.locator('#results .sj-hline b'), 'هدى فؤاد');
    await expectAttribute(mic(page), 'class', 'fm-mic');
    // Redraws of the screen keep one microphone.
    await page.locator('#nav [data-tab="home"]').click();
    await openSearch(page);
    await expectCount(page.locator('#fm-mic'), 1);
    assert.deepEqual(errors, []);
});

test('nothing heard or the microphone refused: the try-again message, an idle button and the box as it was', async () => {
    const { page, errors } = await openOffice(app, office, { init: standIn });
    await openSearch(page);
    await box(page).fill('أحمد');
    const outcomes = [() => window.__recs[0].fail('not-allowed'), () => window.__recs[1].hear('  ')];
    for (const outcome of outcomes) {
        await mic(page).click();
        await expectAttribute(mic(page), 'class', 'fm-mic on');
        await page.evaluate(outcome);
        await expectText(page.locator('.fm-toast'), 'ما سمعتش حاجة، جرب تاني');
        await expectAttribute(mic(page), 'class', 'fm-mic');
        await expectValue(box(page), 'أحمد');
    }
    assert.deepEqual(errors, []);
});

test('without speech recognition there is no microphone; if it goes away after drawing, a press says so', async () => {
    const { page, errors } = await openOffice(app, office, { init: noRecognition });
    await openSearch(page);
    await expectCount(page.locator('#fm-mic'), 0);
    // A browser that loses recognition after the button was drawn.
    const second = await openOffice(app, office, { init: standIn });
    await openSearch(second.page);
    await second.page.evaluate(() => { delete window.webkitSpeechRecognition; });
    await mic(second.page).click();
    await expectText(second.page.locator('.fm-toast'), 'الميزة مش مدعومة على المتصفح ده');
    await expectAttribute(mic(second.page), 'class', 'fm-mic');
    assert.deepEqual([...errors, ...second.errors], []);
});

test('a host that listens itself is asked instead of the browser and answers through __sjVoice; the desktop shell shows no microphone', async () => {
    const host = () => {
        window.__asked = 0;
        window.SijilonFiles = { voice() { window.__asked++; } };
    };
    const { page, errors } = await openOffice(app, office, { init: `(${noRecognition})(); (${host})();` });
    await openSearch(page);
    await mic(page).click();
    assert.equal(await page.evaluate(() => window.__asked), 1);
    await expectAttribute(mic(page), 'class', 'fm-mic on');
    await page.evaluate(() => window.__sjVoice('أحمد'));
    await expectText(page.locator('#results .sj-hline b'), 'أحمد سامي');
    await expectAttribute(mic(page), 'class', 'fm-mic');

    const desktop = await openOffice(app, office, { init: () => { window.SijilonDesktop = {}; } });
    await openSearch(desktop.page);
    await expectCount(desktop.page.locator('#fm-mic'), 0);
    assert.deepEqual([...errors, ...desktop.errors], []);
});
