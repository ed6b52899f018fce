// The ES module form of the monitor: its functions as named exports and the CommonJS object as
// the default export, sharing monitor.js (and so one extension binary) with require().
import monitor from './monitor.js';

export const { createMonitor, getProcesses, getProcess, createMonitorApi } = monitor;
export default monitor;
