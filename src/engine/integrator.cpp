// The integrators' names.
#include "engine/integrator.h"

namespace engine {

const char* IntegratorName(Integrator i) {
    const int k = static_cast<int>(i);
    // A value cast from outside the enum gives an empty string instead of reading past the name
    // table.
    return k >= 0 && k < kIntegratorCount ? kIntegratorNames[k] : "";
}

bool IntegratorOf(std::string_view name, Integrator& out) {
    for (int k = 0; k < kIntegratorCount; ++k)
        if (name == kIntegratorNames[k]) {
            // Written on a match only, so an unknown name leaves the caller's integrator as it
            // was.
            out = static_cast<Integrator>(k);
            return true;
        }
    return false;
}

std::string IntegratorList() {
    std::string list;
    for (int k = 0; k < kIntegratorCount; ++k)
        list += (k > 0 ? ", " : "") + std::string(kIntegratorNames[k]);
    return list;
}

}  // namespace engine
