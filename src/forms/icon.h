// The program's icon, as every window of the program shows it.
#pragma once

#include <QIcon>

/// data/valtrune.svg as Qt's svg icon engine draws it, at the sizes the window icon is made
/// of (16, 32, 64 and 128 pixels), from pixels drawn at build time.
QIcon ProgramIcon();
