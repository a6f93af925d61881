/* start_watch [--keep] PROGRAM [ARGS...]: starts PROGRAM on the display and notes when it is
 * ready: its window mapped (there is no window manager on the bench's display, so its top-level
 * window is a child of the root window), its first frame drawn and no thread of it busy for
 * 50 ms. Prints "ready pid=P ms=M rss_kb=R" with M from the start to the last moment a thread
 * of it ran before that quiet spell, and R its resident memory then; "failed ..." when it never
 * gets there. Without --keep the program is ended after that; with it, it is left running.
 * The CPU time is each thread's run time in nanoseconds (/proc/P/task/T/schedstat), sampled
 * every 0.5 ms. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kQuietNs = 50000000 };

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long run_ns(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
  DIR* tasks = opendir(path);
  if (!tasks) return -1;
  long long total = 0;
  struct dirent* task;
  while ((task = readdir(tasks))) {
    if (task->d_name[0] == '.') continue;
    char stat[64 + sizeof task->d_name]; /* room for any name a directory entry can have */
    snprintf(stat, sizeof stat, "/proc/%d/task/%s/schedstat", (int)pid, task->d_name);
    FILE* f = fopen(stat, "r");
    if (!f) continue;
    long long ns = 0;
    if (fscanf(f, "%lld", &ns) == 1) total += ns;
    fclose(f);
  }
  closedir(tasks);
  return total;
}

static long rss_kb(pid_t pid) {
  char path[64], line[128];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* f = fopen(path, "r");
  long kb = -1;
  while (f && fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) kb = strtol(line + 6, NULL, 10);
  if (f) fclose(f);
  return kb;
}

int main(int argc, char** argv) {
  int keep = argc > 1 && strcmp(argv[1], "--keep") == 0;
  char** program = argv + 1 + keep;
  if (!*program) {
    fprintf(stderr, "usage: start_watch [--keep] PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "start_watch: no display\n");
    return 2;
  }
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);

  long long start = now_ns();
  pid_t pid = fork();
  if (pid == 0) {
    /* Its output is not the watcher's: a program left running keeps no pipe of the caller's. */
    int none = open("/dev/null", O_WRONLY);
    if (none >= 0) {
      dup2(none, 1);
      dup2(none, 2);
      close(none);
    }
    execvp(program[0], program);
    _exit(127);
  }
  long long deadline = start + 20000000000LL;
  long long mapped = 0, last_run = 0, last_change = 0;
  struct pollfd x = {ConnectionNumber(dpy), POLLIN, 0};
  int status = 0;
  while (now_ns() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      printf("failed pid=%d ended status=%d\n", (int)pid, status);
      return 1;
    }
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == MapNotify && !mapped) mapped = now_ns();
    }
    long long run = run_ns(pid);
    long long t = now_ns();
    if (run != last_run) {
      last_run = run;
      last_change = t;
    }
    if (mapped && t - (last_change > mapped ? last_change : mapped) >= kQuietNs) {
      long long ready = last_change > mapped ? last_change : mapped;
      printf("ready pid=%d ms=%.2f rss_kb=%ld\n", (int)pid, (double)(ready - start) / 1e6,
             rss_kb(pid));
      fflush(stdout);
      if (!keep) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      return 0;
    }
    poll(&x, 1, 0);
    usleep(500);
  }
  printf("failed pid=%d not ready\n", (int)pid);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return 1;
}
