// How the paths of a front end are written.
#pragma once

namespace hx {

// How the directory text becomes a path: as typed on Windows ("\" or "/" both separate, and the
// text is expected to end in one); on Linux "~/Temp" and "~/Temp/" are the same directory, and only
// "/" separates (":" and "\" are ordinary characters of names there).
enum class PathStyle { Windows, Posix };

}  // namespace hx
