#pragma once
// The library's root: the collectors and the records they return. Collectors never fail towards
// their caller; what cannot be read becomes a stated fall-back value.
#include "host_processor/host_info.h"
#include "disks_network/disk_info.h"
#include "disks_network/network_info.h"
#include "host_processor/memory_info.h"
#include "host_processor/process_info.h"
#include "host_processor/cpu_info.h"
#include "gpu/gpu_info.h"
