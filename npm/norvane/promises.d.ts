// Types of require('norvane/promises') and import 'norvane/promises': the same nine functions,
// each returning a Promise of the same record, collected on a native thread of the extension
// module; an optional AbortSignal per call; close() for the calls in flight.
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

/** What the calls use of an AbortSignal (written out, so that no DOM or Node.js types are needed). */
export interface AbortSignalLike {
  readonly aborted: boolean;
  readonly reason?: any;
  addEventListener(type: 'abort', listener: any, options?: any): void;
  removeEventListener(type: 'abort', listener: any, options?: any): void;
}

/** Options of every call. */
export interface CallOptions {
  /** An AbortSignal: aborting it rejects the call at once with an Error named "AbortError" (code "ABORT_ERR", the reason as `cause`); the record measured meanwhile is dropped. */
  signal?: AbortSignalLike;
}

/** Host identity and uptime. */
export declare function getHostInfo(options?: CallOptions): Promise<HostInfo>;
/** Every connected network interface, with its traffic since the counters started. */
export declare function getNetworkInfo(options?: CallOptions): Promise<NetworkInfo[]>;
/** The interface in use, found over a 100 ms window. */
export declare function getCurrentNetwork(options?: CallOptions): Promise<NetworkInfo>;
/** One process by id, its CPU share measured over 200 ms. Rejects with `code` "NumberExpected" when `pid` is not a number. */
export declare function getProcessInfo(pid: number, options?: CallOptions): Promise<ProcessInfo>;
/** The calling process. */
export declare function getCurrentProcessInfo(options?: CallOptions): Promise<ProcessInfo>;
/** The processor, its load measured over 200 ms. */
export declare function getCpuInfo(options?: CallOptions): Promise<CpuInfo>;
/** Physical memory and swap. */
export declare function getMemoryInfo(options?: CallOptions): Promise<MemoryInfo>;
/** The volumes and the disk transfer amounts. */
export declare function getDiskInfo(options?: CallOptions): Promise<DiskInfo>;
/** The graphics adapter, or null when none can be found. */
export declare function getGpuInfo(options?: CallOptions): Promise<GpuInfo | null>;
/** Rejects every call in flight with an Error whose `code` is "ERR_NORVANE_CLOSED"; later calls start afresh. */
export declare function close(): void;

/** The Promise API's functions, as createPromiseApi returns them. */
export interface PromiseApi {
  getHostInfo: typeof getHostInfo;
  getNetworkInfo: typeof getNetworkInfo;
  getCurrentNetwork: typeof getCurrentNetwork;
  getProcessInfo: typeof getProcessInfo;
  getCurrentProcessInfo: typeof getCurrentProcessInfo;
  getCpuInfo: typeof getCpuInfo;
  getMemoryInfo: typeof getMemoryInfo;
  getDiskInfo: typeof getDiskInfo;
  getGpuInfo: typeof getGpuInfo;
  close: typeof close;
}

/** The same API over another binding: an object with the nine functions, each returning a Promise (or a value) of its record. */
export declare function createPromiseApi(native?: {
  [name in Exclude<keyof PromiseApi, 'close'>]: (...args: any[]) => unknown;
}): PromiseApi;
