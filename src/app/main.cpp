// Salvo: parse the command line, build the host, run the loop, shut down.
#include <cstdio>
#include <exception>

#include "app/host.h"
#include "app/options.h"

int main(int argc, char** argv) {
    // Parse: help and bad arguments end here, before anything is written.
    salvo::CommandLine commandLine = salvo::parseCommandLine(argc, argv);
    if (!commandLine.run) {
        std::fputs(commandLine.message.c_str(), commandLine.status == 0 ? stdout : stderr);
        if (!commandLine.message.empty() && commandLine.message.back() != '\n')
            std::fputc('\n', commandLine.status == 0 ? stdout : stderr);
        return commandLine.status;
    }

    try {
        // Build the host: log, window or headless surface, store, scene, services.
        salvo::Host host(std::move(commandLine.options));
        if (int status = host.build(); status != 0) return status;

        // Run the loop until the frames are done, the script quits or the window closes.
        host.run();

        // Shut down: commit the store like a quit, then write the dump and screenshot.
        return host.shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "salvo: %s\n", e.what());
        return 1;
    }
}
