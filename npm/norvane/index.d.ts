// Types of require('norvane') and import 'norvane': the nine functions and the records they
// return. Sizes: 1 KiB = 1,024 bytes, 1 MB = 2^20 bytes, 1 GiB = 2^30 bytes, rounded down to whole
// units unless a field says otherwise. Percentages and several figures are computed in single
// precision and arrive as the exact double of that value (0.61 arrives as 0.6100000143051147).

/** Host identity and time since boot. */
export interface HostInfo {
  /** The computer's physical DNS host name. */
  hostName: string;
  /** Always "Windows". */
  osName: string;
  /** Major version and build, such as "10 (19045)"; "11 (22631)" on builds 22000 and later. */
  osVersion: string;
  /** Always "windows" (lower case). */
  osType: string;
  /** The processor architecture, such as "x86_64". */
  arch: string;
  /** The instant of the last boot (UTC, on a whole second). */
  bootTime: Date;
  /** Seconds since boot, whole. */
  uptime: number;
}

/** One unicast address of a network interface. */
export interface IpInfo {
  /** The address as text (IPv4 dotted, or IPv6). */
  ipAddress: string;
  /** The prefix length (such as 24 or 64), not a dotted mask: 0 to 32 for IPv4, 0 to 128 for IPv6. */
  netmask: number;
}

/** A network interface and its traffic. */
export interface NetworkInfo {
  /** The interface's name (its alias); "unknown" from getCurrentNetwork when none qualifies. */
  name: string;
  /** The interface's IPv4 and IPv6 unicast addresses; empty when none are known. */
  ipInfo: IpInfo[];
  /**
   * KiB the interface RECEIVED, two decimals (the name is kept for callers that rely on it).
   * getNetworkInfo: since the counters started; getCurrentNetwork: during its 100 ms window.
   */
  upload: number;
  /**
   * KiB the interface SENT, two decimals (the name is kept for callers that rely on it).
   * getNetworkInfo: since the counters started; getCurrentNetwork: during its 100 ms window.
   */
  download: number;
  /** The MAC address as six lower-case hexadecimal pairs joined by ":"; "00:00:00:00:00:00" when unknown. */
  macAddr: string;
}

/** One process. For a process id that is not found, `name` is "Unknown" and the two shares are absent. */
export interface ProcessInfo {
  /** The process id asked for. */
  pid: number;
  /** The executable's file name, such as "node.exe"; "Unknown" when the process was not found. */
  name: string;
  /** When the process started, in seconds since 1970-01-01 UTC; 0 when it cannot be read. */
  startTime: number;
  /** Seconds the process has been running. */
  runTime: number;
  /** Percent of one logical processor over a 200 ms window, two decimals; absent when the process was not found. */
  cpuUsage?: number;
  /** Working set as a percent of physical memory, two decimals; absent when the process was not found. */
  memoryUsage?: number;
  /** Working set in MB, not rounded; 0 when the process was not found. */
  usedMemory: number;
}

/** The processor. */
export interface CpuInfo {
  /** The processor's brand text. */
  modelName: string;
  /** Physical cores. */
  physicalCores: number;
  /** Logical processors. */
  logicalCores: number;
  /** Current clock of the first logical processor, in GHz. */
  frequency: number;
  /** Overall load in percent over a 200 ms window, a whole number. */
  usage: number;
}

/** Physical memory and swap. The four swap properties are present together, or absent when there is no swap. */
export interface MemoryInfo {
  /** Physical memory in MB. */
  total: number;
  /** Physical memory in use, in percent of `total` (not rounded). */
  usage: number;
  /** Physical memory in use, in MB. */
  used: number;
  /** Physical memory not in use (`total` − `used`), in MB. */
  free: number;
  /** Commit limit beyond physical memory, in MB; absent without swap. */
  swapTotal?: number;
  /** Commit charge beyond physical memory, in MB; absent without swap. */
  swapUsed?: number;
  /** `swapTotal` − `swapUsed`, in MB; absent without swap. */
  swapFree?: number;
  /** `swapUsed` in percent of `swapTotal` (not rounded); absent without swap. */
  swapUsage?: number;
}

/** One local fixed or removable volume. */
export interface DiskItem {
  /** The volume's label; empty when it has none. */
  name: string;
  /** The mount path without a trailing backslash, such as "C:". */
  mount: string;
  /** Size in whole GiB. */
  totalSpace: number;
  /** `totalSpace` − `freeSpace`, in whole GiB. */
  usedSpace: number;
  /** Free space in whole GiB. */
  freeSpace: number;
  /** `usedSpace` in percent of `totalSpace`, a whole number; 0 for a volume under 1 GiB. */
  usage: number;
}

/** The volumes, their totals and the disk transfer amounts. */
export interface DiskInfo {
  /** Sum of the volumes' `totalSpace`, in GiB. */
  totalSpace: number;
  /** Sum of the volumes' `usedSpace`, in GiB. */
  totalUsedSpace: number;
  /** Sum of the volumes' `freeSpace`, in GiB. */
  totalFreeSpace: number;
  /** `totalUsedSpace` in percent of `totalSpace` (with fraction); 0 when there is no space. */
  totalUsage: number;
  /** An AMOUNT, not a rate: KiB read by all processes between two samples taken one right after the other, whole. */
  readSpeed: number;
  /** An AMOUNT, not a rate: KiB written by all processes between two samples taken one right after the other, whole. */
  writeSpeed: number;
  /** The volumes, by mount path. */
  disks: DiskItem[];
}

/** The graphics adapter (NVIDIA's device 0 through NVML when it is installed, otherwise the first WMI video controller). */
export interface GpuInfo {
  /** The adapter's model. */
  model: string;
  /** Memory in use on the adapter, in MB with two decimals. */
  memoryUsed: number;
  /** The adapter's memory, in MB with two decimals. */
  memoryTotal: number;
  /** `memoryTotal` − `memoryUsed`, in MB. */
  memoryFree: number;
  /** The adapter's utilisation in percent. */
  usage: number;
}

/** Host identity and uptime. Quick (well under 1 ms). */
export declare function getHostInfo(): HostInfo;
/** Every connected network interface, with its traffic since the counters started. */
export declare function getNetworkInfo(): NetworkInfo[];
/**
 * The interface in use: the first non-loopback interface with an IPv4 address that carried
 * traffic during a 100 ms window (blocks the calling thread for those 100 ms).
 */
export declare function getCurrentNetwork(): NetworkInfo;
/**
 * One process by id. Blocks 200 ms to measure its CPU share when the process exists.
 * Throws an Error with `code` "NumberExpected" when `pid` is not a number.
 */
export declare function getProcessInfo(pid: number): ProcessInfo;
/** The calling process, as getProcessInfo(process.pid) (blocks 200 ms). */
export declare function getCurrentProcessInfo(): ProcessInfo;
/** The processor, with its load over a 200 ms window (blocks the calling thread for those 200 ms). */
export declare function getCpuInfo(): CpuInfo;
/** Physical memory and swap. Quick. */
export declare function getMemoryInfo(): MemoryInfo;
/** The volumes and the disk transfer amounts. Tens of milliseconds. */
export declare function getDiskInfo(): DiskInfo;
/** The graphics adapter, or null when none can be found. */
export declare function getGpuInfo(): GpuInfo | null;
