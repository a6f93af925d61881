// The program's lifetime on Linux: "/ih" and its box, a normal start and close (the shared
// program main cases, tests/support/program_cases.h); the endings every port has, with ВПЕРЁД
// held on a real pseudo-terminal port (the shared ending cases, tests/support/ending_cases.h: a
// close, the session's end as SIGTERM, processor faults and exhausted memory, a stop that did not
// go out); and the endings only Linux has — every other signal that would end the panel, Ctrl+Z,
// the X display going away, the window destroyed by another client, an unexpected X error.
//
// The endings run in a child process, lifetime_child KIND [HISTORY], built without the sanitizers
// like the shipped program: it builds the panel over the termios device with COM 3 linked to a
// pseudo-terminal that this test reads, chooses COM 3, presses ВПЕРЁД with real input, says
// READY and then ends the way KIND says. The test reads what reached the line, finds the box the
// child shows (if any) and dismisses it, and checks the exit code.
#include "tests/gtk/gtk_panel.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/panel/program.h"
#include "core/panel/resources.h"
#include "core/panel/runtime_error.h"
#include "core/panel/scheme.h"
#include "platform/linux/serial/termios_device.h"
#include "tests/native/pty_pair.h"
#include "tests/support/ending_cases.h"
#include "tests/support/program_cases.h"

namespace gtktest {
namespace {

namespace fs = std::filesystem;

// ---- the test's side -----------------------------------------------------------------------

// Where the port folder goes: COM 3 is the pseudo-terminal.
class PortFolder {
 public:
  explicit PortFolder(const std::string& slave) {
    std::string pattern = (fs::temp_directory_path() / "panel-life-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    fs::create_directories(dir_ / "chassis-panel" / "ports");
    fs::create_symlink(slave, dir_ / "chassis-panel" / "ports" / "com3");
  }
  ~PortFolder() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string path() const { return dir_.string(); }

 private:
  fs::path dir_;
};

struct Child {
  pid_t pid = -1;
  int out = -1;  // its standard output
  std::string errPath;
};

// The test program again, as the child of KIND, on `display`.
Child startChild(const std::string& kind, const std::string& history, const std::string& config,
                 const std::string& display) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  Child c;
  c.errPath = (fs::temp_directory_path() / ("panel-child-" + kind + ".err")).string();
  c.pid = fork();
  if (c.pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    int err = open(c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    close(pipeFds[0]);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("DISPLAY", display.c_str(), 1);
    // The box program is built with the sanitizers; GTK's own allocations are not leaks of ours.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::string k = kind, h = history;
    char program[] = LIFETIME_CHILD;
    char* argv[] = {program, k.data(), h.data(), nullptr};
    execv(program, argv);
    _exit(127);
  }
  close(pipeFds[1]);
  c.out = pipeFds[0];
  return c;
}

bool waitForLine(int fd, const std::string& line, int ms) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char b[256];
      ssize_t n = read(fd, b, sizeof b);
      if (n <= 0) return false;
      got.append(b, static_cast<std::size_t>(n));
      if (got.find(line) != std::string::npos) return true;
    }
  }
  return false;
}

// The exit code, or -signal when a signal ended it; waits at most `ms`.
int exitCode(pid_t pid, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string windowName(Display* dpy, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return name;
}

long windowPid(Display* dpy, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data && count == 1) {
    pid = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

// The first mapped top-level window that `wanted` takes, or 0. Windows come and go while it
// looks (a child ending): their errors are trapped.
template <typename Wanted>
Window findTopLevel(Display* dpy, Wanted wanted) {
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(dpy, root, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
          wanted(children[i]))
        found = children[i];
    }
  }
  if (children) XFree(children);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  return found;
}

// A mapped top-level window of that title, or 0.
Window findWindow(Display* dpy, const std::string& title) {
  return findTopLevel(dpy, [&](Window w) { return windowName(dpy, w) == title; });
}

std::string commandLineOf(long pid) {
  std::string raw = slurp("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : raw)
    if (c == '\0') c = '|';
  return raw;
}

std::vector<std::string> argumentsOf(long pid) {
  std::string raw = slurp("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> arguments;
  std::size_t from = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\0') continue;
    arguments.push_back(raw.substr(from, i - from));
    from = i + 1;
  }
  return arguments;
}

// A mapped top-level window of the box program, whatever its title, or 0. The box program takes
// its title and text as its arguments: they are read back into `arguments`.
Window findBox(Display* dpy, std::vector<std::string>& arguments) {
  return findTopLevel(dpy, [&](Window w) {
    long pid = windowPid(dpy, w);
    if (pid <= 0) return false;
    std::vector<std::string> args = argumentsOf(pid);
    if (args.size() < 3 || !args[0].ends_with("panel-error-box")) return false;
    arguments = args;
    return true;
  });
}

// Enter on a box, as an operator dismisses it.
void pressEnterOn(Display* dpy, Window box) {
  XSetInputFocus(dpy, box, RevertToParent, CurrentTime);
  XSync(dpy, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Return), True, CurrentTime);
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Return), False, CurrentTime);
  XSync(dpy, False);
}

// The window manager's close: WM_DELETE_WINDOW, as a close button or Alt+F4 there sends it.
void closeAsTheWindowManagerDoes(Display* dpy, Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &e);
  XSync(dpy, False);
}

class AbruptEnd : public ::testing::Test {
 protected:
  void TearDown() override {
    // The child held the button on this display; nothing stays pressed for the next test.
    XTestFakeButtonEvent(op.dpy(), 1, False, CurrentTime);
    XSync(op.dpy(), False);
  }

  // Starts the child of KIND and waits until it holds ВПЕРЁД.
  Child begin(const std::string& kind, const std::string& display = std::getenv("DISPLAY"),
              const std::string& history = "held") {
    Child c = startChild(kind, history, config.path(), display);
    EXPECT_TRUE(waitForLine(c.out, "READY", 20000)) << slurp(c.errPath);
    return c;
  }

  // The box of a runtime error: shown by its own program, whose command line carries the text.
  // Dismissed with Enter, as an operator would.
  std::string dismissErrorBox() {
    Display* dpy = op.dpy();
    Window box = 0;
    for (int i = 0; i < 400 && !box; ++i) {
      box = findWindow(dpy, "Error");
      if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!box) return "no box";
    std::string shown = commandLineOf(windowPid(dpy, box));
    pressEnterOn(dpy, box);
    return shown;
  }

  Operator op;
  pty::PtyPair line;
  PortFolder config{line.slavePath()};
};

// Every catchable signal whose default action ends the process without a core.
TEST_F(AbruptEnd, SignalsThatEndTheSessionStopTheChassisAndEndWithZero) {
  std::vector<int> signals = {SIGTERM, SIGHUP,    SIGINT,       SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF,      SIGPOLL, SIGSTKFLT,
                              SIGPWR,  SIGRTMIN,  SIGRTMIN + 7, SIGRTMAX};
  for (int sig : signals) {
    SCOPED_TRACE(std::to_string(sig) + " " + strsignal(sig));
    Child c = begin("signal");
    EXPECT_EQ(line.receive(2), "1\n");
    kill(c.pid, sig);
    EXPECT_EQ(exitCode(c.pid, 10000), 0) << slurp(c.errPath);
    EXPECT_EQ(line.receive(2), "5\n");
    EXPECT_EQ(findWindow(op.dpy(), "Error"), 0u);
    close(c.out);
    TearDown();
  }
}

TEST_F(AbruptEnd, ASignalEndsTheSessionEvenWhenTheLoopIsStuck) {
  Child c = begin("stuck");
  EXPECT_EQ(line.receive(2), "1\n");
  kill(c.pid, SIGTERM);
  EXPECT_EQ(exitCode(c.pid, 10000), 0) << slurp(c.errPath);
  EXPECT_EQ(line.receive(2), "5\n");
  close(c.out);
}

TEST_F(AbruptEnd, SigpipeIsIgnoredAndCtrlZLetsGoBeforeTheProgramStops) {
  Child c = begin("signal");
  EXPECT_EQ(line.receive(2), "1\n");
  kill(c.pid, SIGPIPE);
  EXPECT_EQ(line.receive(2, std::chrono::milliseconds(300)), "") << "still running, still holding";
  kill(c.pid, SIGTSTP);
  EXPECT_EQ(line.receive(2), "5\n");
  int status = 0;
  EXPECT_EQ(waitpid(c.pid, &status, WUNTRACED), c.pid);
  EXPECT_TRUE(WIFSTOPPED(status));
  kill(c.pid, SIGCONT);
  kill(c.pid, SIGTERM);
  EXPECT_EQ(exitCode(c.pid, 10000), 0) << slurp(c.errPath);
  EXPECT_EQ(line.receive(2, std::chrono::milliseconds(300)), "") << "the stop went out already";
  close(c.out);
}

TEST_F(AbruptEnd, TheWindowDestroyedByAnotherClientIsACloseThatStopsTheChassis) {
  Child c = begin("signal");
  EXPECT_EQ(line.receive(2), "1\n");
  Window panel = findWindow(op.dpy(), "ПУЛЬТ УПРАВЛЕНИЯ ШАССИ");
  ASSERT_NE(panel, 0u);
  XDestroyWindow(op.dpy(), panel);
  XSync(op.dpy(), False);
  EXPECT_EQ(exitCode(c.pid, 10000), 0) << slurp(c.errPath);
  EXPECT_EQ(line.receive(2), "5\n");
  close(c.out);
}

TEST_F(AbruptEnd, AnUnexpectedXErrorStopsTheChassisBeforeTheProgramEnds) {
  Child c = begin("xerror");
  EXPECT_EQ(exitCode(c.pid, 10000), 1);
  EXPECT_EQ(line.receive(4), "1\n5\n");
  std::string said = slurp(c.errPath);
  EXPECT_NE(said.find("BadWindow"), std::string::npos) << said;
  EXPECT_NE(said.find("panel: an unexpected X error ends the panel"), std::string::npos) << said;
  close(c.out);
}

// Every other signal whose default action dumps a core, sent from outside, is a fault too.
TEST_F(AbruptEnd, SignalsThatWouldDumpACoreAreReportedAsAFault) {
  for (int sig : {SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    Child c = begin("signal");
    EXPECT_EQ(line.receive(2), "1\n");
    kill(c.pid, sig);
    EXPECT_EQ(line.receive(2), "5\n");
    std::string shown = dismissErrorBox();
    EXPECT_NE(shown.find("panel-error-box|Error|Runtime error 217 at $"), std::string::npos)
        << shown;
    EXPECT_EQ(exitCode(c.pid, 10000), 217);
    close(c.out);
    TearDown();
  }
}

// A fault that comes while a lock fork would take is held (a thread stopped inside malloc holds
// the heap's) still shows its box: the report starts the box program without fork.
TEST_F(AbruptEnd, AFaultWhileALockOfForkIsHeldStillShowsTheReport) {
  Child c = begin("forklock");
  EXPECT_EQ(line.receive(4), "1\n5\n");
  std::string shown = dismissErrorBox();
  EXPECT_NE(shown.find("panel-error-box|Error|Runtime error 216 at $"), std::string::npos) << shown;
  EXPECT_EQ(exitCode(c.pid, 10000), 216);
  close(c.out);
}

TEST_F(AbruptEnd, TheDisplayGoingAwayStopsTheChassisAndEndsWithZero) {
  // A display of the child's own, which then goes away as at the end of an X session: the spare
  // one that `python3 -m panelwine on-display --spare` started beside the test's.
  const char* display = std::getenv("PANEL_SPARE_DISPLAY");
  const char* server = std::getenv("PANEL_SPARE_DISPLAY_PID");
  ASSERT_TRUE(display && server)
      << "the test needs a spare display to take away: ctest runs it under "
      << "`python3 -m panelwine on-display --spare` (tests/gtk/CMakeLists.txt, SPARE_DISPLAY)";

  Child c = begin("display", display);
  EXPECT_EQ(line.receive(2), "1\n");
  kill(static_cast<pid_t>(std::atol(server)), SIGTERM);
  EXPECT_EQ(exitCode(c.pid, 10000), 0) << slurp(c.errPath);
  EXPECT_EQ(line.receive(2), "5\n");
  close(c.out);
}

// The shared cases' driver: lifetime_child on this display, its line the pseudo-terminal, the
// session's end the SIGTERM that a session's end sends.
class EndingTest : public AbruptEnd, public testsupport::EndingDriver {
 protected:
  // The report walks the stack by frame pointers, an overflowed one included.
  bool walksAnOverflowedStack() override { return true; }
  testsupport::EndingRun end(testsupport::Way way, testsupport::History history,
                             const char* fault) override {
    using testsupport::Way;
    TearDown();  // nothing left pressed by the run before
    const char* kind = way == Way::Close ? "close" : way == Way::SessionEnd ? "session" : fault;
    Child c = begin(kind, std::getenv("DISPLAY"), testsupport::nameOf(history));
    std::string got;
    if (way == Way::Close) {
      Window panel = findWindow(op.dpy(), testsupport::kPanelTitle);
      EXPECT_NE(panel, 0u);
      if (panel) closeAsTheWindowManagerDoes(op.dpy(), panel);
    }
    if (way == Way::SessionEnd) kill(c.pid, SIGTERM);
    testsupport::EndingRun r;
    int status = 0;
    bool ended = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      got += line.receive(0, std::chrono::milliseconds(0));
      if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
        ended = true;
        break;
      }
      std::vector<std::string> arguments;
      if (Window box = findBox(op.dpy(), arguments)) {
        // What reached the line while the box shows: the child waits on it. The pseudo-terminal
        // hands bytes to its far end a moment later, so until the line has been quiet a while.
        for (std::string more = "-"; !more.empty(); got += more)
          more = line.receive(0, std::chrono::milliseconds(0));
        r.writtenBeforeBox = got;
        r.boxTitle = arguments[1];
        r.boxText = arguments[2];
        pressEnterOn(op.dpy(), box);
        break;
      }
    }
    r.exitCode = !ended              ? exitCode(c.pid, 10000)
                 : WIFEXITED(status) ? WEXITSTATUS(status)
                                     : -WTERMSIG(status);
    got += line.receive(0, std::chrono::milliseconds(0));
    r.written = got;
    r.standardError = slurp(c.errPath);
    close(c.out);
    return r;
  }
};

// ---- in this process ------------------------------------------------------------------------

// Runs `during` every 50 ms while program main runs in this process.
int runWhile(std::string_view argument, FakeSerialDevice& device, std::function<void()> during) {
  struct Tick {
    std::function<void()> f;
  } tick{std::move(during)};
  guint id = g_timeout_add(
      50,
      [](gpointer t) -> gboolean {
        static_cast<Tick*>(t)->f();
        return G_SOURCE_CONTINUE;
      },
      &tick);
  elements::runtime().reset();
  int code = panel::runPanel(argument, device);
  g_source_remove(id);
  return code;
}

GtkWindow* visibleWindowTitled(const char* title) {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    const char* t = gtk_window_get_title(w);
    if (t && std::strcmp(t, title) == 0 && gtk_widget_get_visible(GTK_WIDGET(w))) found = w;
  }
  g_list_free(all);
  return found;
}

void findLabels(GtkWidget* w, std::vector<std::string>& out) {
  if (GTK_IS_LABEL(w)) out.push_back(gtk_label_get_text(GTK_LABEL(w)));
  if (GTK_IS_CONTAINER(w)) {
    gtk_container_forall(
        GTK_CONTAINER(w),
        [](GtkWidget* child, gpointer o) {
          findLabels(child, *static_cast<std::vector<std::string>*>(o));
        },
        &out);
  }
}

// Program main driven as an operator would: the box's OK pressed with the mouse, the panel closed
// with Alt+F4 after an entry of its list is chosen.
class ProgramTest : public ::testing::Test, public testsupport::ProgramDriver {
 protected:
  testsupport::ProgramRun run(const std::string& argument, int choice) override {
    FakeSerialDevice device;
    testsupport::ProgramRun r;
    bool answered = false;
    r.exitCode = runWhile(argument, device, [&] {
      GtkWindow* panelWindow = visibleWindowTitled("ПУЛЬТ УПРАВЛЕНИЯ ШАССИ");
      if (panelWindow) r.panelShown = true;
      if (answered) return;
      if (panelWindow) {
        answered = true;
        if (choice != testsupport::kNoChoice)
          gtk_combo_box_set_active(
              GTK_COMBO_BOX(elements::gtk::widgetOf(*panel::theScheme->PortList)), choice);
        XSetInputFocus(op.dpy(),
                       gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(panelWindow))),
                       RevertToParent, CurrentTime);
        XSync(op.dpy(), False);
        op.key(XK_F4, {XK_Alt_L});
        return;
      }
      GtkWindow* box = visibleWindowTitled("Pultix Info");
      if (!box) return;
      std::vector<GtkWidget*> buttons;
      gtk_container_forall(
          GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(box))),
          [](GtkWidget* child, gpointer b) {
            if (GTK_IS_BUTTON(child)) static_cast<std::vector<GtkWidget*>*>(b)->push_back(child);
          },
          &buttons);
      if (buttons.empty()) return;
      std::vector<std::string> labels;
      findLabels(GTK_WIDGET(box), labels);
      for (GtkWidget* button : buttons)
        findLabels(button, r.boxButtons);
      r.boxTitle = gtk_window_get_title(box);
      for (const std::string& label : labels) {
        if (std::find(r.boxButtons.begin(), r.boxButtons.end(), label) == r.boxButtons.end())
          r.boxText += label;
      }
      // The first button, pressed with the mouse.
      int x = 0, y = 0, ox = 0, oy = 0;
      gtk_widget_translate_coordinates(buttons[0], GTK_WIDGET(box), 5, 5, &x, &y);
      gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(box)), &ox, &oy);
      answered = true;
      op.moveTo(ox + x, oy + y);
      op.press(1);
      op.release(1);
    });
    r.schemeLeft = panel::theScheme != nullptr;
    r.log = device.log();
    return r;
  }

  Operator op;
};

// The box is the program's own dialog on GTK: its one button says OK.
TEST_F(ProgramTest, TheInfoBoxsButtonIsOk) {
  EXPECT_EQ(run("/ih", testsupport::kNoChoice).boxButtons, std::vector<std::string>{"OK"});
}

}  // namespace
}  // namespace gtktest

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Gtk, ProgramCases, gtktest::ProgramTest);
INSTANTIATE_TYPED_TEST_SUITE_P(Gtk, EndingCases, gtktest::EndingTest);
}  // namespace testsupport
