// The file services of one run, made once at its start.
#pragma once

#include "files/byte_channel.h"
#include "files/directory_search.h"
#include "files/path_resolver.h"
#include "files/read_ahead.h"
#include "platform/platform.h"

namespace vestralo {

struct FileServices {
  explicit FileServices(Platform& host)
      : platform(host),
        resolver(host),
        read_ahead(host, resolver),
        channels(host, resolver, &read_ahead),
        search(host, resolver, &read_ahead) {}

  Platform& platform;
  PathResolver resolver;
  ReadAhead read_ahead;
  ChannelTable channels;
  DirectorySearch search;
};

}  // namespace vestralo
