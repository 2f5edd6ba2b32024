#pragma once
// Files the operator names for output (exports in every format, tables, plots, printed pages,
// batch files): one guard for all of them, so that an output never replaces the data it is made
// from nor writes through a link, and a failed write leaves the previous file as it was.

#include "foundation/Stream.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace marevo {

// Why output cannot be written; empty when it can. Refused: a symbolic link (an output is never
// written through one); a cruise file (or a file kept beside it), a file of a cruise's bin/ or
// raw/ folder or a settings file of the data root, whether named, reached through links or the
// same file under another name (a hard link: compared by device and inode).
std::string ProtectedOutputError(const std::filesystem::path& output);

// Writes output through ProtectedOutputError (raising its refusal) and WriteFileAtomically: the
// bytes go to a temporary beside it, reach the disk and only then take the name.
void WriteOutputFile(const std::filesystem::path& output,
                     const std::function<void(TStream&)>& write);
// WriteOutputFile of bytes made beforehand; false with the reason in error.
bool WriteOutputBytes(const std::filesystem::path& output, std::string_view bytes,
                      std::string& error);

} // namespace marevo
