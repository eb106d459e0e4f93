// The file services of one run, made once at its start.
#pragma once

#include <cstdint>

#include "files/byte_channel.h"
#include "files/directory_search.h"
#include "files/path_resolver.h"
#include "files/read_ahead.h"
#include "platform/platform.h"

namespace vestralo {

/// `read_range` is how much of a file the run reads: the most that a block read takes, and what
/// the read-ahead advises of each file.
struct FileServices {
  FileServices(Platform& host, std::int32_t read_range)
      : platform(host),
        resolver(host),
        read_ahead(host, resolver, read_range),
        channels(host, resolver, read_range, &read_ahead),
        search(host, resolver, &read_ahead) {}

  Platform& platform;
  PathResolver resolver;
  ReadAhead read_ahead;
  ChannelTable channels;
  DirectorySearch search;
};

}  // namespace vestralo
