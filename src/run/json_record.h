// The JSON objects that a run and an undo write in place of their reports, one a line.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "run/console.h"

namespace vestralo {

/// Its fields keep the order they were put in.
using JsonRecord = nlohmann::ordered_json;

/// Puts a host name under the key as text; where its bytes are not UTF-8, each byte that is not
/// is U+FFFD there, and the exact bytes follow in hex under the key with "_hex" added.
void PutHostText(JsonRecord& record, const std::string& key, std::string_view bytes);

/// Writes the record as one line of the console's records.
void WriteRecord(Console& console, const JsonRecord& record);

}  // namespace vestralo
