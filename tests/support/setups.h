// The tests' setups: the defaults with some parameter-file keys set.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "files/part.h"
#include "params/params.h"

/// The defaults with the keys given set to the texts given (with a point), flights given up
/// after `maxSteps` steps.
inline parts::Setup SetupWith(std::vector<std::pair<const char*, const char*>> values,
                              std::int64_t maxSteps = 10000000) {
    parts::Setup s{params::DefaultTexts('.'), maxSteps};
    for (const auto& [key, value] : values)
        s.texts[params::RowOfKey(key)] = value;
    return s;
}
