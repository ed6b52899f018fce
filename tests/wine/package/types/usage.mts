// Typed use of the package from an ES module: named and default imports of both entries.
import norvane, { getCpuInfo, getProcessInfo, type CpuInfo } from 'norvane';
import promises, { getMemoryInfo, type MemoryInfo } from 'norvane/promises';

const cpu: CpuInfo = getCpuInfo();
const host = norvane.getHostInfo();
const memory: MemoryInfo = await getMemoryInfo();
const viaDefault = await promises.getDiskInfo();
// @ts-expect-error a process id is a number
getProcessInfo(null);
// @ts-expect-error the Promise form's record is awaited, not read directly
const free: number = promises.getMemoryInfo().free;
// @ts-expect-error swapUsage may be absent
const swapUsage: number = memory.swapUsage;

export const used = [cpu.usage, host.osName, memory.total, viaDefault.totalUsage, free, swapUsage];
