#pragma once
// The entry point of a platform helper program. Include it once, in the program's only source
// file, and define run_probe(): it gets the command line as narrow strings, program name first.
// The arguments are ASCII paths and words, so a plain narrowing suffices on Windows.

#include <filesystem>
#include <string>
#include <vector>

int run_probe(const std::vector<std::string>& argv);

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.push_back(std::filesystem::path(argv[i]).string());
    return run_probe(words);
}
#else
int main(int argc, char** argv) {
    return run_probe(std::vector<std::string>(argv, argv + argc));
}
#endif
