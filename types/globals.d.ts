// The globals that the page's scripts share, read by the type check of
// www/*.js (tsconfig.json).
//
// Classic scripts share one global scope, and the type check reads them as
// one program: what www/courts.js and www/app.js declare at top level is a
// global of every other script, typed from its own JSDoc. So the core's
// globals are not declared again here; `SijilonCore` lists the ones the
// modules may rely on, by reference, so that renaming or dropping one fails
// the check even before a module uses it. Everything else that scripts
// share goes through `window` and is declared below.

// ---- records ----------------------------------------------------------------
// Every field is text as the forms write it; data from restores and imports
// may hold other values, which is why the core reads fields through asText.

interface ClientRecord {
    id: string;
    name: string;
    /** "فرد" or "شركة" */
    kind: string;
    phone: string;
    nationalId: string;
    address: string;
    notes: string;
}

interface CaseRecord {
    id: string;
    number: string;
    year: string;
    subject: string;
    clientId: string;
    opponent: string;
    court: string;
    circuit: string;
    /** agreed fees as typed, in pounds; never read as an amount */
    fees: string;
    /** one of LEVELS */
    level: string;
    /** one of STATUSES, or any other text */
    status: string;
    notes: string;
}

interface HearingRecord {
    id: string;
    caseId: string;
    /** YYYY-MM-DD */
    date: string;
    /** HH:MM, 24-hour clock, or empty */
    time: string;
    decision: string;
    notes: string;
}

/** A court of the directory (www/courts.js); `v: 1` marks an address to confirm before a visit. */
interface Court {
    g: string;
    t: string;
    n: string;
    a: string;
    subs: string[];
    v?: 1;
}

/**
 * An element as the page's scripts find it, by id or selector: any element,
 * with the members of the form fields, links and the dialog it may be. The
 * scripts know which one they asked for; this spares a cast at every field
 * read, while a misspelt member still fails.
 */
type PageElement = HTMLElement
    & Partial<Pick<HTMLInputElement, 'value' | 'checked' | 'files' | 'disabled' | 'select'>>
    & Partial<Pick<HTMLAnchorElement, 'href'>>
    & Partial<Pick<HTMLDialogElement, 'open' | 'showModal' | 'close'>>;

interface Document {
    getElementById(elementId: string): PageElement | null;
}
// A tag name still finds its own kind of element.
interface ParentNode {
    querySelector<K extends keyof HTMLElementTagNameMap>(selectors: K): HTMLElementTagNameMap[K] | null;
    querySelector(selectors: string): PageElement | null;
    querySelectorAll<K extends keyof HTMLElementTagNameMap>(selectors: K): NodeListOf<HTMLElementTagNameMap[K]>;
    querySelectorAll(selectors: string): NodeListOf<PageElement>;
}
interface Element {
    closest<K extends keyof HTMLElementTagNameMap>(selector: K): HTMLElementTagNameMap[K] | null;
    closest(selectors: string): PageElement | null;
}

/**
 * An element the page draws from the core's `html` tag: its `innerHTML`
 * takes that tag's value (which the browser turns into text) as well as text.
 */
interface MarkupHost extends Omit<HTMLElement, 'innerHTML'> {
    innerHTML: string | SafeHtml;
}

// ---- the core's globals that modules call -------------------------------------

interface SijilonCore {
    // the record store and its helpers
    load: typeof load;
    store: typeof store;
    peekRecords: typeof peekRecords;
    peekRecord: typeof peekRecord;
    clients: typeof clients;
    cases: typeof cases;
    hearings: typeof hearings;
    sortedHearings: typeof sortedHearings;
    newId: typeof newId;
    pad: typeof pad;
    todayStr: typeof todayStr;
    tomorrowStr: typeof tomorrowStr;
    dateWords: typeof dateWords;
    shortDate: typeof shortDate;
    timeWords: typeof timeWords;
    num: typeof num;
    asText: typeof asText;
    esc: typeof esc;
    html: typeof html;
    raw: typeof raw;
    clientName: typeof clientName;
    caseById: typeof caseById;
    caseLabel: typeof caseLabel;
    badge: typeof badge;
    LEVELS: typeof LEVELS;
    STATUSES: typeof STATUSES;
    LIMIT: typeof LIMIT;
    // the shell, its screens and the dialog
    render: typeof render;
    currentTab: typeof currentTab;
    onViewChange: typeof onViewChange;
    pageQuery: typeof pageQuery;
    view: typeof view;
    dlg: typeof dlg;
    dlgTitle: typeof dlgTitle;
    dlgBody: typeof dlgBody;
    openDialog: typeof openDialog;
    closeDialog: typeof closeDialog;
    focusedSelector: typeof focusedSelector;
    announce: typeof announce;
    resultWords: typeof resultWords;
    focusField: typeof focusField;
    soonOptions: typeof soonOptions;
    optionsSoon: typeof optionsSoon;
    afterPaint: typeof afterPaint;
    runHolder: typeof runHolder;
    fillWhenNear: typeof fillWhenNear;
    fillRun: typeof fillRun;
    whenIdle: typeof whenIdle;
    pageCovered: typeof pageCovered;
    inTextField: typeof inTextField;
    renderHome: typeof renderHome;
    renderHearings: typeof renderHearings;
    renderCases: typeof renderCases;
    renderArchive: typeof renderArchive;
    renderClients: typeof renderClients;
    renderCourts: typeof renderCourts;
    hearingLine: typeof hearingLine;
    recordLine: typeof recordLine;
    nthAttr: typeof nthAttr;
    recordNth: typeof recordNth;
    indexOfNth: typeof indexOfNth;
    caseCard: typeof caseCard;
    clientInitial: typeof clientInitial;
    nextHearingText: typeof nextHearingText;
    clientForm: typeof clientForm;
    caseForm: typeof caseForm;
    hearingForm: typeof hearingForm;
    confirmDelete: typeof confirmDelete;
    APP_VERSION_CODE: typeof APP_VERSION_CODE;
    APP_VERSION_NAME: typeof APP_VERSION_NAME;
    UPDATE_CHECK_URL: typeof UPDATE_CHECK_URL;
    DOWNLOAD_URL: typeof DOWNLOAD_URL;
    BROADCAST_URL: typeof BROADCAST_URL;
    OWNER_WHATSAPP: typeof OWNER_WHATSAPP;
    SETTINGS_KEY: typeof SETTINGS_KEY;
    // helpers shared by the modules
    toast: typeof toast;
    formatMoney: typeof formatMoney;
    readStoredObject: typeof readStoredObject;
    readSettings: typeof readSettings;
    saveSetting: typeof saveSetting;
    downloadFile: typeof downloadFile;
    openOutside: typeof openOutside;
    intlPhone: typeof intlPhone;
    waLink: typeof waLink;
    readProfile: typeof readProfile;
    officeSignature: typeof officeSignature;
    safeName: typeof safeName;
    openDocsDb: typeof openDocsDb;
    allDocs: typeof allDocs;
    isInAppShell: typeof isInAppShell;
    callHost: typeof callHost;
    hostHas: typeof hostHas;
    fetchVersionRecord: typeof fetchVersionRecord;
    newerVersionCode: typeof newerVersionCode;
    downloadAddress: typeof downloadAddress;
    runEach: typeof runEach;
    accountTabIs: typeof accountTabIs;
    base64Utf8: typeof base64Utf8;
    quickBackupFile: typeof quickBackupFile;
    // the court directory
    COURTS: typeof COURTS;
    COURT_GOVS: typeof COURT_GOVS;
}

// ---- the modules' objects ----------------------------------------------------
// Each module publishes one object, reached as window.SijilonPro or simply
// SijilonPro once its script has run. Listed here are the members other
// scripts call, each optional until its module is built (callers test for
// it); a module's other members stay open.

/** One block of a PDF document: a kind `t` and its content `v`, with the paragraph's look. */
interface PdfBlock {
    t: 'h' | 'p' | 'kv' | 'gap' | 'rule' | 'img' | string;
    v?: any;
    size?: number;
    bold?: boolean;
    color?: string;
    [member: string]: any;
}

interface SijilonProModule {
    /** Makes the PDF and opens its ready dialog; settles once the dialog is open. */
    makePdf?(title: string, blocks: PdfBlock[], filename: string, footer?: string): Promise<void>;
    exportClient?(clientId: string): unknown;
    exportCase?(caseId: string): unknown;
    /** The markup of the document tiles of the tools tab. */
    panel?(): SafeHtml | string;
    [member: string]: any;
}

interface SijilonBackupModule {
    boot?(): void;
    backupNow?(silent?: boolean): unknown;
    maybeAuto?(): unknown;
    /** The backup state; the backup reminder reads `lastBackupAt`. */
    state?(): { lastBackupAt?: number | string; [member: string]: any };
    /** Draws the account screen. */
    render?(): void;
    open?(): void;
    [member: string]: any;
}

interface SijilonExtrasModule {
    decorate?(): void;
    lock?(): void;
    openDocs?(caseId?: string): unknown;
    /** Charges and payments of ledger entries, in piastres. */
    ledgerSums?(entries: ReadonlyArray<Object>): { charged: number; paid: number };
    /** The ledger entries by client id, each client's in stored order. */
    ledgerByClient?(): Map<string, Array<{ [member: string]: any }>>;
    /** The stored instalments, those whose payment is in the ledger shown as paid. */
    installments?(): Array<{ [member: string]: any }>;
    [member: string]: any;
}

/** Closed: a member published under another name fails the check. */
interface SijilonFeaturesModule {
    setTheme(value: 'auto' | 'light' | 'dark'): boolean;
    welcome(force?: boolean): boolean;
    /** Draws the search screen (the global renderSearch). */
    search?(): void;
    /** The search's matching pass alone, over lists in hand. */
    scan?(words: string[], lists: Record<'clients' | 'cases' | 'hearings' | 'ledger' | 'docs', ReadonlyArray<Object>>, whole?: ReadonlySet<string>): { groups: Record<string, { total: number; rows: any[] }>; lookups: unknown };
    /** A text as the search compares it. */
    normalize?(v: unknown): string;
    wa?(caseId?: string): void;
    sharePage?(): void;
}

interface SijilonMoreModule {
    /** Hands the alarm list to the host; true when the host's alarm schedule is in charge. */
    syncNotify?(): boolean;
    buildAlarms?(): { id: number; title: string; text: string; at: number }[];
    notifyActive?(): boolean;
    ledgerExtra?(): unknown;
    receipt?(...args: any[]): unknown;
    statement?(...args: any[]): unknown;
    /** Starts listening for the search box; a second call while listening stops. */
    voice?(): void;
    [member: string]: any;
}

interface SijilonV5Module {
    /** Starts the first-run wizard. */
    onboard?(): void;
    feeReminder?(clientId?: string): void;
    backupNow?(silent?: boolean): void;
    [member: string]: any;
}

declare var SijilonPro: SijilonProModule | undefined;
declare var SijilonBackup: SijilonBackupModule | undefined;
declare var SijilonExtras: SijilonExtrasModule | undefined;
declare var SijilonFeatures: SijilonFeaturesModule | undefined;
declare var SijilonMore: SijilonMoreModule | undefined;
declare var SijilonV5: SijilonV5Module | undefined;

// ---- bridges of a native host (absent on the desktop) --------------------------
// Callers test for the bridge and the operation before each use.

interface SijilonFilesBridge {
    save(name: string, type: string, base64: string): void;
    open(url: string): void;
    pick(accept: string, multiple: boolean): void;
    shareFile(name: string, type: string, base64: string): void;
    voice(): void;
}

interface SijilonRemindersBridge {
    setReminder(title: string, text: string, at: number): void;
    cancelReminder(): void;
    reportVersion(code: string, url: string): void;
    notifyUpdate(title: string, text: string, url: string): void;
}

interface SijilonNotifyBridge {
    /** The whole alarm list as JSON: [{ id, title, text, at }]. */
    sync(json: string): void;
}

interface SijilonBioBridge {
    canAuth(): boolean;
    authenticate(): void;
}

interface SijilonAdsBridge {
    show(): void;
    hide(): void;
}

interface Window {
    SijilonFiles?: Partial<SijilonFilesBridge>;
    SijilonReminders?: Partial<SijilonRemindersBridge>;
    SijilonNotify?: Partial<SijilonNotifyBridge>;
    SijilonBio?: Partial<SijilonBioBridge>;
    SijilonAds?: Partial<SijilonAdsBridge>;
    /** The Google sign-in's client identifier, set by oauth-client.js. */
    SIJILON_OAUTH_CLIENT_ID?: unknown;
    /** A bare marker of the desktop shell: nothing is called on it. */
    SijilonDesktop?: unknown;
    /** The host's answers. */
    __sjPick?: (files: { name: string; type: string; b64: string }[]) => void;
    __sjBio?: (ok: boolean) => void;
    __sjVoice?: (text: string) => void;

    /** Screens that modules supply, looked up by `render` at every call. */
    renderSearch?: () => void;
    renderAccount?: () => void;
}

// The browser's own base64 codecs of byte arrays, where it has them (callers
// test for them first).
interface Uint8Array<TArrayBuffer extends ArrayBufferLike = ArrayBufferLike> {
    toBase64?(): string;
}
interface Uint8ArrayConstructor {
    fromBase64?(text: string): Uint8Array<ArrayBuffer>;
}
