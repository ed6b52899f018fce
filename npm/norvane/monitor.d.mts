// Types of import 'norvane/monitor' (monitor.mjs): as the CommonJS monitor, as named exports and
// as the default export.
import * as monitor from './monitor.js';

export * from './monitor.js';
export default monitor;
