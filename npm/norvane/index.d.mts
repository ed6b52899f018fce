// Types of import 'norvane' (index.mjs): the same functions and records as the CommonJS entry,
// as named exports and as the default export.
import * as norvane from './index.js';

export * from './index.js';
export default norvane;
