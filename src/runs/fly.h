// Flying a block of a run's electrons in this process, from the state a fresh process has:
// the result is the block's part.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/run.h"
#include "files/part.h"

namespace parts {

/// Puts the engine back to its start, accepts the setup (written with a point) and flies the
/// block, plotting on a bare surface of `frame`'s size; with `electrons`, the part holds every
/// electron's record (with `recordFile`, every record's row goes to the end of that file as the
/// run goes, and the part refers to the rows there). An arithmetic error ends the block and is kept
/// in the part; Accept's errors are raised, and so is a failure to keep the records. `flown`,
/// when given, is called as each electron's flight ends, with the electrons of the block flown
/// so far. With `paths` asked for, the part keeps the paths of the run's first electrons.
Part FlyBlock(const Setup& setup, engine::RunBlock block, Frame frame, const std::string& program,
              bool electrons = false, const std::shared_ptr<engine::RecordFile>& recordFile = {},
              const std::function<void(std::int64_t)>& flown = {}, const PathRequest& paths = {});

}  // namespace parts
