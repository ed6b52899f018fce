// Prometheus metrics of this machine for a prom-client registry (prom-client is an optional peer
// dependency of norvane: install it to use this module).
import type { Registry, RegistryContentType } from 'prom-client';

export interface RegisterMetricsOptions {
  /** Put before every metric name; `'norvane_'` when left out. */
  prefix?: string;
  /**
   * The Promise API the gauges collect through (the functions of `norvane/promises` by name);
   * `norvane/promises` when left out. Tests hand in a stand-in.
   */
  api?: { readonly [name: string]: (...args: any[]) => Promise<unknown> };
}

/**
 * Adds norvane's gauges to `registry`. They are filled when the registry is read: each scrape
 * runs one collection pass through `norvane/promises` (never blocking the event loop), shared by
 * the scrapes that arrive while it runs. Figures are in base units (bytes, seconds, hertz, ratios
 * 0-1); a figure that cannot be had has no series.
 *
 * Host: `host_boot_time_seconds`, `host_uptime_seconds`. CPU: `cpu_usage_ratio`,
 * `cpu_logical_cores`, `cpu_physical_cores`, `cpu_frequency_hertz`. Memory and swap:
 * `memory_{total,used,free}_bytes`, `swap_{total,used,free}_bytes`. Volumes (labels `mount`,
 * `name`): `volume_{size,used,free}_bytes`. Disk transfer between two immediate samples:
 * `disk_read_bytes`, `disk_written_bytes`. Interfaces (label `interface`), counters since the
 * interface's counters started: `network_received_bytes`, `network_sent_bytes`. GPU (label
 * `model`): `gpu_memory_used_bytes`, `gpu_memory_total_bytes`, `gpu_usage_ratio`. This process:
 * `process_cpu_ratio`, `process_resident_memory_bytes`.
 *
 * @throws {TypeError} with code `ERR_INVALID_ARG_TYPE` when `registry` is not a registry,
 *   `prefix` not a string or `api` not an object; an `Error` with code
 *   `ERR_NORVANE_PROM_CLIENT_MISSING` when prom-client is not installed; prom-client's error when
 *   the names are already registered there.
 */
export declare function registerMetrics(
  registry: Registry<RegistryContentType>,
  options?: RegisterMetricsOptions,
): void;
