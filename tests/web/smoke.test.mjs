import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, expectAttribute } from './harness.mjs';

const app = useApp();

test('the start page opens in Arabic, right to left, under the product title', async () => {
    const { page, context, errors } = await app.open();
    assert.equal(await page.title(), 'مكتب سجيلون');
    await expectAttribute(page.locator('html'), 'lang', 'ar');
    await expectAttribute(page.locator('html'), 'dir', 'rtl');
    assert.deepEqual(errors, []);
    await context.close();
});
