// The window window_ping_test pings: a plain Qt window that prints its window id, then obeys its
// standard input: "block N" keeps its event loop busy for N ms, "quit" ends it.
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("window-ping-target");
    window.resize(200, 100);
    window.show();
    std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buf, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            std::istringstream line(pending.substr(0, end));
            std::string command;
            int ms = 0;
            line >> command >> ms;
            if (command == "block") std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (command == "quit") app.quit();
        }
    });
    return app.exec();
}
