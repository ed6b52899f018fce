#include "parts.h"

namespace norvane::ext {

// Defines no export yet: this part's functions are added here as they are built.
void register_async(napi_env /*env*/, napi_value /*exports*/) {}

}  // namespace norvane::ext
