// cidr-sim: talks to the caller-ID simulator that the desk loaded as its device library.
//   cidr-sim ring 1              one command from the arguments
//   cidr-sim < script.txt        one command per line from standard input
//   cidr-sim --socket PATH ...   another socket than POS_CIDR_SIM_SOCKET or the default
// Prints the simulator's answers; the exit status is 1 when one of them is an error or the
// simulator cannot be reached.
#include "SimSocket.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    std::string path = cidrsim::socketPath();
    int first = 1;
    if (argc > 1 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::cout << "usage: cidr-sim [--socket PATH] [COMMAND WORDS...]\n"
                     "Without words, reads commands from standard input, one per line.\n"
                     "Socket: "
                  << path << " (POS_CIDR_SIM_SOCKET sets another)\n"
                  << "Commands: run \"cidr-sim help\" while the desk runs.\n";
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--socket") {
        path = argv[2];
        first = 3;
    }
    std::string commands;
    if (first < argc) {
        for (int i = first; i < argc; ++i) {
            if (i > first)
                commands += ' ';
            commands += argv[i];
        }
    } else {
        commands.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::string answers, error;
    if (!cidrsim::exchange(path, commands, &answers, &error)) {
        std::cerr << "cidr-sim: " << error << "\n";
        return 1;
    }
    std::cout << answers;
    const bool failed = answers.rfind("error", 0) == 0 || answers.find("\nerror") != std::string::npos;
    return failed ? 1 : 0;
}
