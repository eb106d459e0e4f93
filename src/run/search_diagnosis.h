// Why a run checked no file, said on standard error where the cause is plain: a pattern
// directory cut by the 8.3 rules, a backslash that the shell took away, the byte that makes a
// pattern bad. The report on standard output is not touched.
#pragma once

#include <string>
#include <string_view>

#include "files/file_services.h"
#include "run/run_output.h"

namespace vestralo {

/// Says, after the search for the pattern (as the command text holds it) found no file, why:
/// the directory that could not be listed, with the component that the 8.3 rules cut where
/// that is why it does not exist; or, for a directory listed, that no file matches, with a hint
/// to quote the pattern where its name part begins with the name of a directory there.
void SayWhyNoFileWasFound(RunOutput& output, FileServices& files, std::string_view pattern);

/// Words on a pattern that could not be qualified (error 64): the pattern and the byte from
/// which it is refused, or that it is too long.
std::string WhyThePatternIsBad(FileServices& files, std::string_view pattern);

}  // namespace vestralo
