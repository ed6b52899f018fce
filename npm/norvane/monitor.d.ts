// Types of require('norvane/monitor') and import 'norvane/monitor': the monitor, which keeps the
// previous reading so that each sample covers the whole time since the one before.
//
// Units: bytes (exact integers), seconds, percent 0-100, Date. A figure the system does not give
// is absent (the property is not set), never 0.
//
// The first sample rule: createMonitor() has its sampling thread take a baseline reading at once;
// the first sample is computed against it and covers at least 200 ms (one asked for sooner waits:
// over a few milliseconds each processor would read 0, 50 or 100 %), each later one against the
// sample before, over whatever time passed. A process that was not in the
// previous reading (or whose pid now belongs to a newer process) has no cpuUsage and no rates in
// that sample; every figure that is a rate or a share is absent when no time passed.

/** Percent of the processor time of the interval per mode; the five add up to 100. */
export interface ModeShares {
  user?: number;
  /** Kernel-mode time without idle, interrupt and DPC time. */
  kernel?: number;
  interrupt?: number;
  dpc?: number;
  idle?: number;
}

/** Cumulative seconds per mode, split as in ModeShares (kernel without idle, interrupt, DPC). */
export interface ModeSeconds {
  user?: number;
  kernel?: number;
  interrupt?: number;
  dpc?: number;
  idle?: number;
}

export interface ProcessorSample {
  /** The logical number as Windows numbers it: group * 64 + number. */
  cpu: number;
  /** The processor group. */
  group: number;
  /** The number within the group. */
  number: number;
  /** Percent busy over the interval; absent on a zero interval or a counter that went backwards. */
  usage?: number;
  /** Percent per mode over the interval; each absent when usage is. */
  modes: ModeShares;
  /** Cumulative seconds of this processor. */
  seconds: ModeSeconds;
}

export interface CpuSample {
  /** Percent of the whole machine, 0-100; absent on a zero interval. */
  usage?: number;
  modes: ModeShares;
  /** Cumulative seconds, summed over processors. */
  seconds: ModeSeconds;
  processors: ProcessorSample[];
}

/** Bytes, exact. */
export interface MemorySample {
  total: number;
  available: number;
  used: number;
  /** Committed bytes; absent when the performance figures cannot be read. */
  commitTotal?: number;
  commitLimit?: number;
  /** The commit limit beyond physical memory; the three are present together, from 1 MiB on. */
  swapTotal?: number;
  swapUsed?: number;
  swapFree?: number;
}

/** A process of the system's process list, with its static figures. */
export interface ProcessEntry {
  pid: number;
  parentPid: number;
  /** The image name ("System Idle Process" for pid 0). */
  name: string;
  /** When the process started; absent where the system gives no time (pid 0, the System process). */
  startTime?: Date;
  /** Cumulative CPU seconds in user mode. */
  userSeconds: number;
  /** Cumulative CPU seconds in kernel mode. */
  kernelSeconds: number;
  /** Working set, bytes. */
  workingSet: number;
  /** Private (committed) bytes. */
  privateBytes: number;
  handles: number;
  threads: number;
  /** Cumulative I/O transfer bytes; absent where the system does not count them (Wine). */
  readBytes?: number;
  writeBytes?: number;
  /** Cumulative bytes of I/O that is neither a read nor a write (device controls); absent as readBytes. */
  otherBytes?: number;
  /** Cumulative counts of read, write and other I/O operations; absent as readBytes. */
  readOperations?: number;
  writeOperations?: number;
  otherOperations?: number;
  /** Cumulative page faults (the system counts them in 32 bits: they wrap at 2^32); absent where the system does not count them (Wine). */
  pageFaults?: number;
}

/** A process's priority class, as GetPriorityClass names it. */
export type PriorityClass = 'idle' | 'belowNormal' | 'normal' | 'aboveNormal' | 'high' | 'realtime';

/**
 * One process in detail, read on request by opening it. The figures after `priorityClass` come
 * from the same snapshot as getProcess() and are there even when the process could not be opened.
 */
export interface ProcessDetail {
  pid: number;
  /** The command line as the process was started with it. */
  commandLine?: string;
  /** The executable's full Win32 path. */
  executablePath?: string;
  /** The account that owns the process, and its domain (or the computer's name for a local account). */
  user?: string;
  domain?: string;
  priorityClass?: PriorityClass;
  startTime?: Date;
  /** Cumulative page faults; absent where the system does not count them (Wine). */
  pageFaults?: number;
  /** Private (committed) bytes. */
  privateBytes?: number;
  /** Cumulative I/O bytes and operation counts; absent where the system does not count them (Wine). */
  readBytes?: number;
  writeBytes?: number;
  readOperations?: number;
  writeOperations?: number;
  otherOperations?: number;
  otherBytes?: number;
  handles?: number;
  threads?: number;
  /** True when the process could not be opened: only the snapshot's figures are there. */
  accessDenied: boolean;
}

export interface ProcessSample extends ProcessEntry {
  /**
   * Percent of one logical processor over the interval (CPU time / interval * 100; above 100 for
   * a process busy on several processors); absent for a process new since the previous reading.
   */
  cpuUsage?: number;
  readBytesPerSecond?: number;
  writeBytesPerSecond?: number;
}

/**
 * What an interface is, from the system's flags and type: a hardware adapter (a virtual machine's
 * adapter too), a software one (a virtual switch's host adapter, a VPN adapter, a WAN miniport),
 * an IP tunnel (Teredo, ISATAP, 6to4, IP-HTTPS), or loopback. Under Wine every interface but lo
 * is physical.
 */
export type InterfaceKind = 'physical' | 'virtual' | 'tunnel' | 'loopback';

/**
 * A network interface with cumulative counters. Windows' filter-module rows (one per filter driver
 * over an adapter, repeating its counters) are never listed.
 */
export interface InterfaceSample {
  /** The interface's alias (under Wine, the Linux interface name). */
  name: string;
  /** The system's interface index; an interface created again gets a new one (and no rates). */
  index: number;
  /** Operational status "up". */
  up: boolean;
  kind: InterfaceKind;
  /** Bits per second; absent when unknown (Wine reports none). */
  linkSpeed?: number;
  receivedBytes: number;
  sentBytes: number;
  receivedPackets: number;
  sentPackets: number;
  receiveErrors: number;
  sendErrors: number;
  receiveDrops: number;
  sendDrops: number;
  /** Per second against the same interface (index and name) in the previous reading. */
  receivedBytesPerSecond?: number;
  sentBytesPerSecond?: number;
  receivedPacketsPerSecond?: number;
  sentPacketsPerSecond?: number;
}

/**
 * The machine's traffic: sums over the physical interfaces, each counted once. Virtual, tunnel and
 * loopback interfaces are left out: their traffic never leaves the machine or crosses a physical
 * adapter as well.
 */
export interface NetworkSample {
  /** How many physical interfaces the sums cover. */
  interfaces: number;
  /** Cumulative sums; they change when an adapter comes or goes, so take rates from the rate sums. */
  receivedBytes: number;
  sentBytes: number;
  /** Sums of the rates that are known; absent when no physical interface has one. */
  receivedBytesPerSecond?: number;
  sentBytesPerSecond?: number;
}

/** A physical disk's transfer counters (the disk driver's); none under Wine, which refuses the request. */
export interface DiskSample {
  /** "PhysicalDrive<N>". */
  name: string;
  readBytes: number;
  writtenBytes: number;
  /** Read and write requests; the driver counts them in 32 bits, so they wrap at 2^32. */
  reads: number;
  writes: number;
  /** Read and write time summed over requests, cumulative (grows faster than the clock while requests overlap). */
  busySeconds?: number;
  readBytesPerSecond?: number;
  writeBytesPerSecond?: number;
  readsPerSecond?: number;
  writesPerSecond?: number;
  /** Percent 0-100 of the driver's own interval that the disk was not idle. */
  busyPercent?: number;
}

/** A mount path of a local fixed or removable volume; a volume whose space cannot be read is left out. */
export interface VolumeSample {
  /** "C:" for C:\ (no trailing backslash). */
  mount: string;
  /** Absent when the volume has none. */
  label?: string;
  fileSystem?: string;
  totalBytes: number;
  /** All free bytes of the volume. */
  freeBytes: number;
  /** Free bytes the calling user may use (quotas applied). */
  availableBytes: number;
}

/**
 * A GPU adapter as NVML lists it, or where NVML has no device, as Windows' GPU performance
 * counters (Windows 10 1709 and later) show it, named by DXGI; each figure absent when the system
 * did not give it.
 */
export interface GpuSample {
  name: string;
  /** Bytes: the adapter's own (dedicated) memory and how much of it is in use. */
  memoryTotal?: number;
  memoryUsed?: number;
  /**
   * Percent 0-100: NVML's over the driver's last sample period; from the counters, the busiest
   * engine's share of the time since the previous reading (absent on the first).
   */
  usage?: number;
  /** Degrees Celsius of the GPU die, NVML's; absent from the counters, which give none. */
  temperature?: number;
}

/**
 * One process's use of one GPU adapter, from Windows' GPU performance counters (Windows 10 1709
 * and later), on adapters DXGI names.
 */
export interface GpuProcessSample {
  pid: number;
  /** The adapter's name, as in `gpus`. */
  adapter: string;
  /** Seconds the process's work ran on the adapter's engines, summed over them, cumulative. */
  engineSeconds?: number;
  /**
   * Percent 0-100 of the time since the previous reading that the process's busiest engine on the
   * adapter ran; absent on the first sample and for an engine new since the previous reading.
   */
  usage?: number;
  /** Bytes of the adapter's own memory the process uses. */
  dedicatedBytes?: number;
  /** Bytes of system memory shared with the adapter that the process uses. */
  sharedBytes?: number;
}

/** A temperature the system gives. */
export interface TemperatureSample {
  /** The thermal zone's ACPI name (`\_TZ.THM0`), or the GPU's name as in `gpus`. */
  name: string;
  /** Degrees Celsius. */
  celsius: number;
  source: 'thermalZone' | 'gpu';
}

/** A battery as its driver reports it. */
export interface BatterySample {
  /** The driver's device name, or `Battery <n>` without one. */
  name: string;
  /** Milliwatt-hours; absent where the battery reports relative capacities or does not know. */
  designCapacity?: number;
  fullCapacity?: number;
  remainingCapacity?: number;
  /** Milliwatts, negative while discharging. */
  rate?: number;
  /** Millivolts. */
  voltage?: number;
}

export interface PowerSample {
  /** Absent when the system does not know whether it runs on mains. */
  onBattery?: boolean;
  /** Percent 0-100 of the full charge left; absent without a system battery. */
  percent?: number;
  /** Seconds of battery life left at the present use; absent when unknown (on mains too). */
  remainingSeconds?: number;
  /** Empty where the system lists no battery device (Wine). */
  batteries: BatterySample[];
}

/** Every part a sample can give, by its key. */
export interface SampleParts {
  cpu: CpuSample;
  memory: MemorySample;
  processes: ProcessSample[];
  interfaces: InterfaceSample[];
  network: NetworkSample;
  /** Empty where the system gives no disk counters (Wine). */
  disks: DiskSample[];
  volumes: VolumeSample[];
  /** Empty where none can be read. */
  gpus: GpuSample[];
  /** Absent where the GPU counters cannot be read (no DXGI-named adapter, Wine). */
  gpuProcesses?: GpuProcessSample[];
  /** Thermal zones', then GPUs'; absent where the system gives neither. */
  temperatures?: TemperatureSample[];
  /** Absent where the system does not give its power status. */
  power?: PowerSample;
}

/** The name of a part, as the sample's key. */
export type SamplePart = keyof SampleParts;

/**
 * A sample of the parts `P` the monitor was made for (all by default); the other parts are
 * absent, not empty.
 */
export type Sample<P extends SamplePart = SamplePart> = {
  /** When this reading was taken. */
  time: Date;
  /** Seconds since the previous reading (0 when none passed); at least 0.2 for the first sample. */
  interval: number;
} & Pick<SampleParts, P>;

export interface WatchOptions {
  /** Milliseconds between samples, 1 to 2147483647; default 1000. */
  interval?: number;
  /** Ends the loop when aborted. An already aborted signal makes watch() throw (code ABORT_ERR). */
  signal?: AbortSignal;
}

export interface Monitor<P extends SamplePart = SamplePart> {
  /** A sample against the previous reading, taken on the module's sampling thread. */
  sample(): Promise<Sample<P>>;
  /** The same on the calling thread (which waits for the baseline if it is not there yet). */
  sampleSync(): Sample<P>;
  /**
   * One sample per interval until the signal aborts or the loop is left (break, return). The
   * native loop starts at the first next(); it keeps the process alive only while a next() waits.
   * One loop per monitor: another while one runs rejects with code ERR_NORVANE_WATCH_ACTIVE.
   * Bad interval: TypeError or RangeError, code ERR_NORVANE_INVALID_ARG.
   */
  watch(options?: WatchOptions): AsyncIterableIterator<Sample<P>>;
  /** Releases the monitor; later calls throw or reject with code ERR_NORVANE_MONITOR_CLOSED. */
  close(): void;
}

export interface CreateMonitorOptions<P extends SamplePart = SamplePart> {
  /**
   * The parts the samples give, named as their keys (all by default). Only their platform calls
   * are made: `['cpu']` reads the processors' times alone. `network` is summed from the
   * interfaces' reading, which is taken when either is asked for; only the parts asked for are
   * shown. Not an array, or a name that is not a string: TypeError; empty, or an unknown name:
   * RangeError (code ERR_NORVANE_INVALID_OPTION).
   */
  parts?: readonly P[];
  /** Only for tests: a stand-in of the extension binding. */
  binding?: unknown;
}

/** Returns at once; the monitor's sampling thread takes the baseline reading. Unknown options: TypeError, code ERR_NORVANE_INVALID_OPTION. */
export function createMonitor<P extends SamplePart>(options: CreateMonitorOptions<P> & { parts: readonly P[] }): Monitor<P>;
export function createMonitor(options?: CreateMonitorOptions): Monitor;
/** Every process from one snapshot: static figures, no usage. */
export function getProcesses(): ProcessEntry[];
/** One process, or null when no process has the pid. Not a number: TypeError; not a whole number 0..2^32-1: RangeError (code ERR_NORVANE_INVALID_ARG). */
export function getProcess(pid: number): ProcessEntry | null;
/** One process in detail (it is opened for this call), or null when no process has the pid. Bad pid: as getProcess. */
export function getProcessDetail(pid: number): ProcessDetail | null;

export type ServiceState = 'stopped' | 'startPending' | 'stopPending' | 'running' | 'continuePending' | 'pausePending' | 'paused';
export type ServiceStartType = 'boot' | 'system' | 'automatic' | 'manual' | 'disabled';

/** A Win32 service of the service manager. */
export interface Service {
  /** The service's key name (what `sc` and `net start` take). */
  name: string;
  displayName: string;
  /** Absent for a state the system does not document. */
  state?: ServiceState;
  /** From the service's registry key (Start); absent where the key has no readable Start value. */
  startType?: ServiceStartType;
  /** The process the service runs in; absent while it runs in none (stopped). */
  pid?: number;
}

export type TcpState =
  | 'closed' | 'listen' | 'synSent' | 'synReceived' | 'established' | 'finWait1'
  | 'finWait2' | 'closeWait' | 'closing' | 'lastAck' | 'timeWait' | 'deleteTcb';

/** One row of the TCP table. Ports are numbers 0-65535; addresses are text (IPv6 without zone). */
export interface TcpConnection {
  family: 4 | 6;
  localAddress: string;
  localPort: number;
  /** 0.0.0.0 or :: with port 0 for a listening socket. */
  remoteAddress: string;
  remotePort: number;
  /** Absent for a state the system does not document. */
  state?: TcpState;
  /** The owning process; absent where the system names none (under Wine, sockets of Linux programs and some of Wine 8's). */
  pid?: number;
}

/** One row of the UDP table: a bound socket. */
export interface UdpEndpoint {
  family: 4 | 6;
  localAddress: string;
  localPort: number;
  /** The owning process; absent where the system names none. */
  pid?: number;
}

export interface Connections {
  /** IPv4 rows, then IPv6 rows. */
  tcp: TcpConnection[];
  udp: UdpEndpoint[];
  /** The number of rows of `tcp` in each state, every state present (0 where none is); absent where no TCP table could be had. */
  tcpStates?: Record<TcpState, number>;
}

/** Every Win32 service, from one call to the service manager; start types from the services' registry keys. */
export function getServices(): Service[];
/** The TCP and UDP tables of IPv4 and IPv6 with each endpoint's owner, and the count per TCP state. */
export function getConnections(): Connections;
/** getServices() collected on a thread of the extension's own. */
export function getServicesAsync(): Promise<Service[]>;
/** getConnections() collected on a thread of the extension's own. */
export function getConnectionsAsync(): Promise<Connections>;

/** The same functions over a given extension binding (tests hand in a stand-in). */
export function createMonitorApi(binding?: unknown): {
  createMonitor: typeof createMonitor;
  getProcesses: typeof getProcesses;
  getProcess: typeof getProcess;
  getProcessDetail: typeof getProcessDetail;
  getServices: typeof getServices;
  getConnections: typeof getConnections;
  getServicesAsync: typeof getServicesAsync;
  getConnectionsAsync: typeof getConnectionsAsync;
};
