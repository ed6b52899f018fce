#pragma once
// A VARIANT as WMI hands it out, in our own terms, before the property's CIM type is applied.
// Windows only.
#include <windows.h>
#include <oleauto.h>

#include "gpu/video_controller.h"

namespace norvane::gpu {

// Integers of every width keep their value and signedness, a BSTR becomes UTF-8 text (unpaired
// surrogates replaced), empty and null stay what they are; arrays, references and every other
// type (booleans, floating point, objects) are Other, which no field accepts.
VariantValue variant_value(const VARIANT& v);

}  // namespace norvane::gpu
