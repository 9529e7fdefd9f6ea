#include "Anzeige.h"

#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qivtest {

namespace {

int starte(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Quiet, holding none of the test's pipes, and gone with the test even
    // when the test is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int leer = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        dup2(leer, fd);
    execvp(argv[0], argv.data());
    _exit(127);
}

// The process id an X server wrote into its lock file, or -1.
int sperrePid(const std::string& sperre)
{
    const int fd = open(sperre.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    char text[32] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    return n > 0 ? std::atoi(text) : -1;
}

bool laufe(const std::vector<std::string>& args)
{
    const int pid = starte(args);
    if (pid < 0)
        return false;
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

} // namespace

Anzeige::Anzeige(const char* bildschirm)
{
    // JUCE opens libX11 itself and unloads it at shutdown, after which what the
    // library keeps for the process's life reads as leaked; tests keep it loaded.
    static void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    (void)x11;
    const char* d = std::getenv("DISPLAY");
    if (d != nullptr && *d != 0) {
        ok = true;
        return;
    }
    for (int n = 90 + static_cast<int>(getpid() % 100); n < 400; n += 7) {
        const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string sperre = "/tmp/.X" + std::to_string(n) + "-lock";
        struct stat s{};
        if (stat(sock.c_str(), &s) == 0 || stat(sperre.c_str(), &s) == 0)
            continue;
        const std::string name = ":" + std::to_string(n);
        pid = starte({ "Xvfb", name, "-noreset", "-nolisten", "tcp", "-screen", "0", bildschirm });
        if (pid < 0) {
            warum = "Xvfb could not be started";
            return;
        }
        int st = 0;
        bool tot = false;
        for (int i = 0; i < 100 && stat(sock.c_str(), &s) != 0; ++i) {
            if (waitpid(pid, &st, WNOHANG) == pid) {
                tot = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (tot || waitpid(pid, &st, WNOHANG) == pid) {
            pid = -1;
            if (WIFEXITED(st) && WEXITSTATUS(st) == 127) {
                warum = "Xvfb is not installed";
                return;
            }
            continue; // display taken meanwhile
        }
        if (stat(sock.c_str(), &s) != 0) {
            warum = "Xvfb did not come up";
            return;
        }
        // Another test may have started a server on the same number a moment
        // earlier: the socket is then its own. The lock file names the server.
        if (sperrePid(sperre) != pid) {
            kill(pid, SIGTERM);
            waitpid(pid, &st, 0);
            pid = -1;
            continue;
        }
        setenv("DISPLAY", name.c_str(), 1);
        for (const char* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_XEMBED", "_XEMBED_INFO" }) {
            if (!laufe({ "xprop", "-root", "-f", std::string("_PRE_") + atom, "32a", "-set",
                         std::string("_PRE_") + atom, atom })) {
                warum = "xprop failed";
                return;
            }
        }
        ok = true;
        return;
    }
    warum = "no free display number";
}

Anzeige::~Anzeige()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int st = 0;
        waitpid(pid, &st, 0);
        // A later display in this process starts its own server.
        unsetenv("DISPLAY");
    }
}

} // namespace qivtest
