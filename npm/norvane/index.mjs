// The ES module entry: the CommonJS entry's nine functions as named exports (Node cannot find
// names in an object the binary fills in), and the whole object as the default export.
import norvane from './index.js';

export const {
  getHostInfo,
  getNetworkInfo,
  getCurrentNetwork,
  getProcessInfo,
  getCurrentProcessInfo,
  getCpuInfo,
  getMemoryInfo,
  getDiskInfo,
  getGpuInfo,
} = norvane;
export default norvane;
