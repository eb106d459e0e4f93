// Everything one run works with, made once at its start.
#pragma once

#include <string>
#include <utility>

#include "fax/journal.h"
#include "files/byte_channel.h"
#include "files/directory_search.h"
#include "files/path_resolver.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/run_control.h"

namespace vestralo {

/// What the host options ask of the run.
struct RunOptions {
  bool dry_run = false;  // open every file read-only and write nothing
  bool verify = false;   // adopt only what the image data confirms as 2-D coded
  std::string journal;   // the journal of the adoptions, when one is asked for
};

struct RunContext {
  RunContext(Platform& host, RunOptions run_options)
      : platform(host),
        resolver(host),
        console(host),
        channels(host, resolver),
        control(host, console, channels),
        search(host, resolver),
        options(std::move(run_options)) {}

  Platform& platform;
  PathResolver resolver;
  Console console;
  ChannelTable channels;
  RunControl control;
  DirectorySearch search;
  RunOptions options;
  Journal* journal = nullptr;  // open for the whole run, when there is one
};

}  // namespace vestralo
