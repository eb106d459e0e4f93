// The file services of one run, made once at its start; the run loop drives the read-ahead.
#pragma once

#include "files/byte_channel.h"
#include "files/directory_search.h"
#include "files/path_resolver.h"
#include "files/read_ahead.h"
#include "platform/platform.h"

namespace vestralo {

struct FileServices {
  explicit FileServices(Platform& host)
      : platform(host), resolver(host), channels(host), search(host, resolver), read_ahead(host) {}

  Platform& platform;
  PathResolver resolver;
  ChannelTable channels;
  DirectorySearch search;
  /// Last, so that its helper has stopped before the search's directory handle is released.
  ReadAhead read_ahead;
};

}  // namespace vestralo
