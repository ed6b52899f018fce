// The ES module form of the Promise API: its nine functions as named exports (Node's detection of
// CommonJS names cannot see names assigned in a loop), and the whole object as the default
// export. It shares promises.js with require(), and so one close() for both.
import promises from './promises.js';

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
  close,
  createPromiseApi,
} = promises;
export default promises;
