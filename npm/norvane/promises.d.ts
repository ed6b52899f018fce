// Types of require('norvane/promises') and import 'norvane/promises': the same nine functions,
// each returning a Promise of the same record, worked out on a worker thread.
import type {
  CpuInfo,
  DiskInfo,
  GpuInfo,
  HostInfo,
  MemoryInfo,
  NetworkInfo,
  ProcessInfo,
} from './index.js';

export type { CpuInfo, DiskInfo, DiskItem, GpuInfo, HostInfo, IpInfo, MemoryInfo, NetworkInfo, ProcessInfo } from './index.js';

/** Host identity and uptime. */
export declare function getHostInfo(): Promise<HostInfo>;
/** Every connected network interface, with its traffic since the counters started. */
export declare function getNetworkInfo(): Promise<NetworkInfo[]>;
/** The interface in use, found over a 100 ms window. */
export declare function getCurrentNetwork(): Promise<NetworkInfo>;
/** One process by id, its CPU share measured over 200 ms. Rejects with `code` "NumberExpected" when `pid` is not a number. */
export declare function getProcessInfo(pid: number): Promise<ProcessInfo>;
/** The calling process. */
export declare function getCurrentProcessInfo(): Promise<ProcessInfo>;
/** The processor, its load measured over 200 ms. */
export declare function getCpuInfo(): Promise<CpuInfo>;
/** Physical memory and swap. */
export declare function getMemoryInfo(): Promise<MemoryInfo>;
/** The volumes and the disk transfer amounts. */
export declare function getDiskInfo(): Promise<DiskInfo>;
/** The graphics adapter, or null when none can be found. */
export declare function getGpuInfo(): Promise<GpuInfo | null>;
