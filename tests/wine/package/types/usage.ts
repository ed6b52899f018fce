// Typed use of the package from CommonJS (and under node10 and bundler resolution): what compiles
// and what must not. Each @ts-expect-error marks a wrong use; a type loose enough to accept it
// leaves the directive unused, which fails the compilation.
import * as norvane from 'norvane';
import { getCpuInfo, getGpuInfo, getMemoryInfo, getProcessInfo, type NetworkInfo } from 'norvane';
import * as promises from 'norvane/promises';

const cpu = getCpuInfo();
const ghz: number = cpu.frequency;
const model: string = cpu.modelName;
const booted: Date = norvane.getHostInfo().bootTime;
const interfaces: NetworkInfo[] = norvane.getNetworkInfo();
const firstAddress: string | undefined = interfaces[0]?.ipInfo[0]?.ipAddress;
const mounts: string[] = norvane.getDiskInfo().disks.map((d) => d.mount);

// @ts-expect-error the GPU may be absent: its record must be checked for null first
const gpuModel: string = getGpuInfo().model;
const gpu = getGpuInfo();
const gpuMemory: number = gpu === null ? 0 : gpu.memoryTotal;

const memory = getMemoryInfo();
// @ts-expect-error swap figures are absent on a machine without swap
const swap: number = memory.swapTotal;
const swapOrZero: number = memory.swapTotal ?? 0;

const me = getProcessInfo(4);
// @ts-expect-error an unknown process has no CPU share
const share: number = me.cpuUsage;
// @ts-expect-error a process id is a number
getProcessInfo('1234');
// @ts-expect-error getProcessInfo needs the id
getProcessInfo();
// @ts-expect-error no such function
norvane.getBatteryInfo();
// @ts-expect-error uptime is a number of seconds, not a Date
const up: Date = norvane.getHostInfo().uptime;
// @ts-expect-error upload is a number of KiB
const received: string = interfaces[0].upload;

async function later(): Promise<number> {
  const info = await promises.getCpuInfo();
  // @ts-expect-error the Promise form gives a Promise, not the record
  const direct: number = promises.getMemoryInfo().total;
  const gpuLater = await promises.getGpuInfo();
  // @ts-expect-error the GPU may be absent here too
  const name: string = gpuLater.model;
  const disks = await promises.getDiskInfo();
  const me = await promises.getProcessInfo(1, { signal: new AbortController().signal });
  // @ts-expect-error the options are an object with a signal
  await promises.getCpuInfo(1000);
  promises.close();
  return me.pid + info.usage + disks.readSpeed + (gpuLater?.usage ?? 0) + direct + name.length;
}

export const used = [ghz, model, booted, firstAddress, mounts, gpuModel, gpuMemory, swap, swapOrZero, share, up, received, later];
