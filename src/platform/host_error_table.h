// The form of a platform's tables from its host errors to the error numbers that the file
// services raise and to the kinds that callers treat apart: each host brings its own rows, and
// the rule for an error that no row names is the same on every host.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>

#include "base/run_error.h"
#include "platform/platform.h"

namespace vestralo {

/// The calls in which a row holds, as a mask.
constexpr unsigned HostCalls(std::initializer_list<HostCall> calls) {
  unsigned mask = 0;
  for (HostCall call : calls) mask |= 1U << static_cast<unsigned>(call);
  return mask;
}

inline constexpr unsigned kEveryHostCall = ~0U;

struct HostErrorRow {
  int host_error;
  ErrorNumber number;
  unsigned calls;  // the calls in which the host error means that number
};

/// The number of the first row that names the host error for the call. A host error that no
/// row names is "Path/File access error" (75) for the channel calls and no error at all for a
/// listing and the date-time text, which pass over it.
inline std::optional<ErrorNumber> LookUpHostError(std::span<const HostErrorRow> rows,
                                                  int host_error, HostCall call) {
  for (const HostErrorRow& row : rows) {
    if (row.host_error == host_error && (row.calls & HostCalls({call})) != 0) return row.number;
  }
  if (call == HostCall::List || call == HostCall::DateTime) return std::nullopt;
  return ErrorNumber::PathFileAccessError;
}

struct HostErrorKindRow {
  int host_error;
  HostErrorKind kind;
};

/// The kind of the first row that names the host error; `Other` where none does.
inline HostErrorKind KindOfHostError(std::span<const HostErrorKindRow> rows, int host_error) {
  for (const HostErrorKindRow& row : rows) {
    if (row.host_error == host_error) return row.kind;
  }
  return HostErrorKind::Other;
}

/// The host error of the first row of the kind; `otherwise` where none is of it.
inline int HostErrorOfKind(std::span<const HostErrorKindRow> rows, HostErrorKind kind,
                           int otherwise) {
  for (const HostErrorKindRow& row : rows) {
    if (row.kind == kind) return row.host_error;
  }
  return otherwise;
}

}  // namespace vestralo
