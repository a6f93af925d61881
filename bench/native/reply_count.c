/* An LD_PRELOAD library for the bench: counts the program's blocking round trips to the X
 * server, that is every wait for a reply through XCB (which Xlib and everything on it use),
 * into a shared counter in the file named by PANEL_BENCH_REPLIES, which the bench reads before
 * and after what it measures. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcb.h>

static volatile uint64_t* counter;

__attribute__((constructor)) static void open_counter(void) {
  const char* path = getenv("PANEL_BENCH_REPLIES");
  if (!path) return;
  int fd = open(path, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return;
  if (ftruncate(fd, sizeof(uint64_t)) == 0) {
    void* p = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) counter = p;
  }
  close(fd);
}

static void count(void) {
  if (counter) __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
}

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
  static void* (*real)(xcb_connection_t*, unsigned int, xcb_generic_error_t**);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_wait_for_reply");
  count();
  return real(c, request, e);
}

void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
  static void* (*real)(xcb_connection_t*, uint64_t, xcb_generic_error_t**);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_wait_for_reply64");
  count();
  return real(c, request, e);
}
