// The file services of one run, made once at its start; the run loop drives the read-ahead.
#pragma once

#include <cstdint>

#include "files/byte_channel.h"
#include "files/directory_search.h"
#include "files/drive_table.h"
#include "files/path_resolver.h"
#include "files/read_ahead.h"
#include "platform/platform.h"

namespace vestralo {

/// `read_range` is how much of a file the run reads: the most that a block read takes, and what
/// the read-ahead advises of each file.
struct FileServices {
  FileServices(Platform& host, std::int32_t read_range)
      : platform(host),
        drives(host),
        resolver(host, drives),
        channels(host, read_range),
        search(host, drives, resolver),
        read_ahead(host, read_range) {}

  Platform& platform;
  DriveTable drives;
  PathResolver resolver;
  ChannelTable channels;
  DirectorySearch search;
  /// Last, so that its helper has stopped before the search's directory handle is released.
  ReadAhead read_ahead;
};

}  // namespace vestralo
