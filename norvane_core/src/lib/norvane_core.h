#pragma once
// The library's root, the one header the bindings include for it: the nine functions' collectors
// and the records they return. Collectors never fail towards their caller; a figure that cannot be
// read becomes that figure's fixed fall-back (0, an empty or "Unknown" text, an absent optional),
// chosen where the raw figure is interpreted.
#include "disks_network/disk_info.h"
#include "disks_network/network_info.h"
#include "gpu/gpu_info.h"
#include "host_processor/cpu_info.h"
#include "host_processor/host_info.h"
#include "host_processor/memory_info.h"
#include "host_processor/process_info.h"
