// Types of import 'norvane/promises' (promises.mjs): as the CommonJS Promise API, as named
// exports and as the default export.
import * as promises from './promises.js';

export * from './promises.js';
export default promises;
