#pragma once

#include <string>
#include <string_view>

namespace korvanix::fuzz {

// One scratch directory for the whole fuzzing process, removed at exit.
const std::string& scratch_directory();

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);

}  // namespace korvanix::fuzz
