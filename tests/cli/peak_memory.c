/* peak_memory FILE COMMAND [ARG...]: runs COMMAND with this program's
 * standard streams and writes its peak resident memory in bytes to FILE;
 * exits as COMMAND did (128 + the signal's number if one ended it).
 *
 * The tool tests measure the tool's own peak through it. A child of the
 * test script itself would count the script's memory too: the kernel takes
 * the memory that a process had before exec into its peak, and the script
 * holds the case's lists. Forked from this small program, the command's
 * peak is its own. */
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: peak_memory FILE COMMAND [ARG...]\n");
    return 2;
  }
  pid_t child = fork();
  if (child < 0) {
    perror("peak_memory: fork");
    return 2;
  }
  if (child == 0) {
    /* The test stops this program at its time limit: the command too. */
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execv(argv[2], argv + 2);
    perror("peak_memory: exec");
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("peak_memory: wait4");
    return 2;
  }
  FILE* out = fopen(argv[1], "w");
  if (!out || fprintf(out, "%ld\n", usage.ru_maxrss * 1024L) < 0 ||
      fclose(out) != 0) {
    perror("peak_memory: cannot write the peak");
    return 2;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
