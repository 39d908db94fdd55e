// qelozy-service: the local stand-in for the service's web server.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tools/service/ServiceOptions.h"
#include "tools/service/ServiceServer.h"

namespace {

// How long a requested stop may wait for connections that are still being written to.
constexpr auto kStopGrace = std::chrono::seconds(2);

}  // namespace

int main(int argc, char** argv) {
    ServiceOptions options;
    std::string error;
    if (ParseServiceOptions(argc, argv, &options, &error) != 0) {
        std::fprintf(stderr, "qelozy-service: %s\n\n%s", error.c_str(), ServiceUsage());
        return 2;
    }
    if (options.showHelp) {
        std::fputs(ServiceUsage(), stdout);
        return 0;
    }

    // SIGINT and SIGTERM are taken by a watcher thread with sigtimedwait, so no signal handler
    // runs at all; they must be blocked before any thread (httplib's workers too) exists.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    ServiceServer server;
    int port = server.Start(options, &error);
    if (port < 0) {
        std::fprintf(stderr, "qelozy-service: %s\n", error.c_str());
        return 1;
    }
    std::string shownAddress = options.bindAddress;
    if (shownAddress.find(':') != std::string::npos) shownAddress = "[" + shownAddress + "]";
    std::printf("qelozy-service listening on http://%s:%d content %s\n", shownAddress.c_str(), port,
                server.ContentRoot().c_str());
    std::fflush(stdout);

    std::atomic<bool> finished{false};
    std::thread watcher([&server, &finished, &stopSignals] {
        const timespec poll{0, 100 * 1000 * 1000};
        while (!finished.load()) {
            int signal = sigtimedwait(&stopSignals, nullptr, &poll);
            if (signal <= 0) continue;
            std::printf("qelozy-service stopping (signal %d)\n", signal);
            std::fflush(stdout);
            auto deadline = std::chrono::steady_clock::now() + kStopGrace;
            // Repeated because a stop that lands before listening has begun is not seen by it.
            while (!finished.load()) {
                server.Stop();
                if (std::chrono::steady_clock::now() > deadline) {
                    std::printf("qelozy-service: clients still busy, exiting\n");
                    std::fflush(stdout);
                    std::_Exit(0);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return;
        }
    });

    int result = server.Run();
    finished.store(true);
    watcher.join();
    if (result != 0) {
        std::fprintf(stderr, "qelozy-service: listening failed\n");
        return 1;
    }
    std::printf("qelozy-service stopped\n");
    return 0;
}
