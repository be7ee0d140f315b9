// Shared by the app lock tests: a stored lock made outside the page, the
// digest computed again in Node, and the page hidden and shown again.
import { pbkdf2Sync, randomBytes } from 'node:crypto';

export const TOOLS = 'sijilon.extras.v1';

/** The code digest as the lock stores it: PBKDF2-SHA-256, 120000 rounds, salted with the salt's hex text. */
export function digest(pin, salt) {
    return pbkdf2Sync(Buffer.from(pin, 'utf8'), Buffer.from(salt, 'utf8'), 120000, 32, 'sha256').toString('hex');
}

/** A lock record for the tools settings object. */
export function lockFor(pin, o = {}) {
    const salt = randomBytes(16).toString('hex');
    return { salt, hash: digest(pin, salt), ...o };
}

/** Hides the page and shows it again `seconds` later on the page's clock. */
export async function awayFor(page, from, seconds) {
    const flip = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await page.clock.setFixedTime(new Date(from));
    await flip(true);
    await page.clock.setFixedTime(new Date(new Date(from).getTime() + seconds * 1000));
    await flip(false);
}

/** Opens the lock settings dialog from the tools tile. */
export async function openLockSettings(page) {
    await page.getByRole('button', { name: 'الحساب والإعدادات' }).click();
    await page.getByRole('button', { name: /قفل بكود/ }).click();
    await page.getByRole('dialog').getByRole('heading', { name: 'قفل التطبيق بكود' }).waitFor();
}

/** Types the code on the lock screen and submits it. */
export async function unlockWith(page, pin) {
    await page.getByLabel('كود القفل').fill(pin);
    await page.getByRole('button', { name: 'فتح التطبيق' }).click();
}
