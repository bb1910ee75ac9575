/*
 * Starts Xvfb and then openbox as child processes, keeping their ids in globals for stopXSession.
 * Readiness is observed, not timed: Xvfb writes its display number into a pipe, and openbox sets a
 * property on the root window. Both waits recheck about once a second that the child still runs,
 * so a failed start returns instead of hanging.
 */
#include "support/XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace yarvo::test {
namespace {

pid_t g_server = -1;
pid_t g_manager = -1;

// A keepFd of 0 or more leaves standard output alone; the descriptor itself reaches the program
// because pipe() does not set close-on-exec.
pid_t spawn(const char *const argv[], int keepFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (keepFd < 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 1);
        }
        execvp(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    return pid;
}

// WNOHANG makes waitpid return 0 while the child runs. Once it has ended the call reaps it and
// later ones give -1, so the answer stays false.
bool alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

// Reads the display number Xvfb writes once it accepts connections.
std::string readDisplay(int fd) {
    std::string text;
    char buf[32];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) == 0) {
            if (!alive(g_server)) return {};
            continue;
        }
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) break;
        text.append(buf, size_t(got));
        if (text.find('\n') != std::string::npos) break;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// True once a window manager has announced itself on the root window.
bool managerAnnounced(Display *d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                          &after, &data) == Success &&
                       n == 1;
    if (data) XFree(data);
    return found;
}

}  // namespace

std::string startXSession(const std::string &size) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe: " + std::string(strerror(errno));
    const std::string fdText = std::to_string(fds[1]);
    const std::string screen = size + "x24";
    const char *server[] = {"Xvfb",         "-displayfd", fdText.c_str(), "-screen", "0",
                            screen.c_str(), "-nolisten",  "tcp",          nullptr};
    g_server = spawn(server, fds[1]);
    // Leaves the server's side as the last write end: if Xvfb dies, the read gets end of file at
    // once.
    close(fds[1]);
    const std::string number = readDisplay(fds[0]);
    close(fds[0]);
    if (number.empty()) return "Xvfb did not start";
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);

    Display *d = XOpenDisplay(display.c_str());
    if (!d) return "cannot open display " + display;
    // Asked for before openbox starts, so its property change wakes the poll below even when it
    // comes between a check and the poll.
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    XSync(d, False);
    const char *manager[] = {"openbox", "--sm-disable", nullptr};
    g_manager = spawn(manager);
    // Wait for the manager's announcement, checking that it still runs.
    while (!managerAnnounced(d)) {
        if (!alive(g_manager)) {
            XCloseDisplay(d);
            return "openbox ended before managing the screen";
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 1000);
        // Emptied so the next poll sleeps until something new arrives; the property is read
        // afresh, whatever the events were.
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
    }
    XCloseDisplay(d);
    return {};
}

void stopXSession() {
    // The manager goes first, while its server is still up.
    for (pid_t *pid : {&g_manager, &g_server}) {
        if (*pid <= 0) continue;
        kill(*pid, SIGTERM);
        waitpid(*pid, nullptr, 0);
        *pid = -1;
    }
}

}  // namespace yarvo::test
