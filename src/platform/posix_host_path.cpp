/*
 * A path is whole only if '/' leads it; an empty one is not.
 */
#include "platform/host_path.h"

namespace vestralo {

bool IsWholeHostPath(std::string_view path) { return path.starts_with('/'); }

}  // namespace vestralo
