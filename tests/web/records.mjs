// Record builders and storage keys shared by the browser tests of the core.
export const CLIENTS = 'sijilon.clients.v1';
export const CASES = 'sijilon.cases.v1';
export const HEARINGS = 'sijilon.hearings.v1';

export const client = (id, name, o = {}) => ({ id, name, kind: 'فرد', phone: '', nationalId: '', address: '', notes: '', ...o });
export const kase = (id, number, year, clientId, o = {}) => ({
    id, number, year, subject: '', clientId, opponent: '', court: '', circuit: '', fees: '',
    level: 'ابتدائية', status: 'جارية', notes: '', ...o,
});
export const hearing = (id, caseId, date, time = '', o = {}) => ({ id, caseId, date, time, decision: '', notes: '', ...o });

/**
 * Opens the page with the welcome card already dismissed, so nothing covers the screens.
 * @param {ReturnType<import('./harness.mjs').useApp>} app
 */
export function openOffice(app, storage = {}, o = {}) {
    return app.open({ ...o, storage: { 'sijilon.features.v1': { welcomed: true }, ...storage } });
}
