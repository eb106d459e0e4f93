// The lines that the program writes on standard error, besides the report on standard output.
#pragma once

#include <string>
#include <string_view>

namespace vestralo {

/// "vestralo: ", the host path and ": " where there is one, the words and a line end. Control
/// bytes, which a path or a word from the command line may hold, are shown as "?" so that none
/// reaches a terminal as a command.
std::string UserMessage(std::string_view path, std::string_view words);

}  // namespace vestralo
