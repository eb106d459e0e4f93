// The file services of one run, made once at its start.
#pragma once

#include "files/byte_channel.h"
#include "files/directory_search.h"
#include "files/path_resolver.h"
#include "platform/platform.h"

namespace vestralo {

struct FileServices {
  explicit FileServices(Platform& host)
      : platform(host), resolver(host), channels(host, resolver), search(host, resolver) {}

  Platform& platform;
  PathResolver resolver;
  ChannelTable channels;
  DirectorySearch search;
};

}  // namespace vestralo
