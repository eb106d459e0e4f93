/*
 * Runs the program from start to end in one call, collecting its output before it reaps the exit
 * code. DrainPipes waits on both pipes at once, since a program that filled one while the test
 * read only the other would hang.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "support/program_launch.h"

namespace vestralo::test {

void DrainPipes(int out_fd, int err_fd, ProgramResult& result) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up may be reported with bytes still in the pipe, so it leads to a read too, and
      // only a read of 0 bytes or an error closes the pipe.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll passes over a negative descriptor, so the closed pipe drops out.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

ProgramResult RunProgram(const std::vector<std::string>& words, const std::string& directory,
                         const LaunchOptions& options) {
  int in = open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(),
                O_RDONLY | O_CLOEXEC);
  int out = options.stdout_path.empty()
                ? -1
                : open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int out_pipe[2];
  int err_pipe[2];
  if (in < 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  Launch launch;
  launch.words = words;
  launch.directory = directory;
  launch.options = options;
  launch.handles[0] = in;
  // A given descriptor comes before a file, and a file before the pipe. In the first two cases
  // `result.out` stays empty.
  launch.handles[1] = options.stdout_fd >= 0 ? options.stdout_fd : out >= 0 ? out : out_pipe[1];
  launch.handles[2] = err_pipe[1];
  ProgramResult result;
  {
    Child child(launch);
    // The write ends must close before the draining, or it would not end; the caller's `stdout_fd`
    // is left open.
    for (int fd : {in, out, out_pipe[1], err_pipe[1]}) {
      if (fd >= 0) close(fd);
    }
    DrainPipes(out_pipe[0], err_pipe[0], result);
    result.exit_code = child.Reap();
  }
  return result;
}

}  // namespace vestralo::test
