// The harness's retrying assertions: they wait for what comes late, and when
// it never comes they fail saying what they last saw.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, expectAttribute, expectCount, expectEnabled, expectPoll, expectText, expectValue, expectVisible } from './harness.mjs';
import { openOffice } from './records.mjs';

const app = useApp();

test('an assertion waits for a change that comes later', async () => {
    const { page, context } = await openOffice(app, {}, { now: false });
    await page.evaluate(() => setTimeout(() => toast('تم الحفظ'), 400));
    await expectText(page.getByRole('status'), 'تم الحفظ');
    await context.close();
});

const fast = { timeout: 300 };
const failures = [
    ['text', (page) => expectText(page.locator('#nav .on'), 'القضايا', fast), "last saw [ 'الرئيسية' ]"],
    ['texts', (page) => expectText(page.locator('#nav .on'), ['الرئيسية', 'القضايا'], fast), "last saw [ 'الرئيسية' ]"],
    ['count', (page) => expectCount(page.locator('#nav button'), 5, fast), 'last saw 6'],
    ['visible', (page) => expectVisible(page.locator('.fm-toast'), fast), 'last saw false'],
    ['enabled', (page) => expectEnabled(page.getByRole('button', { name: 'قضية جديدة' }), fast), 'last saw [ false ]'],
    ['value', (page) => expectValue(page.getByLabel('الاسم'), 'سعاد', fast), "last saw [ '' ]"],
    ['attribute', (page) => expectAttribute(page.locator('html'), 'dir', 'ltr', fast), "last saw [ 'rtl' ]"],
    ['polled value', (page) => expectPoll(() => page.evaluate(() => currentTab), 'cases', fast), "last saw 'home'"],
];
test('an assertion that never holds fails saying what it last saw', async () => {
    const { page, context } = await openOffice(app);
    await page.getByRole('button', { name: 'موكل جديد' }).click();
    for (const [what, expectation, saw] of failures) {
        await assert.rejects(expectation(page), (err) => {
            assert.ok(err instanceof assert.AssertionError, what);
            assert.ok(err.message.includes(saw), `${what}: ${err.message}`);
            return true;
        });
    }
    await context.close();
});
