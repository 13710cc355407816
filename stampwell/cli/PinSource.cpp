/*
 * Obtains a PIN from the first line of a file, from a non-empty environment variable, or from a
 * terminal prompt without echo, tried in that order. The first source that is present decides the
 * result, so an unreadable pin file gives no PIN rather than falling through to the next source.
 */
#include "stampwell/cli/PinSource.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace stampwell::cli {
namespace {

std::string stripLineEnd(std::string text) {
    // Removes every trailing CR and LF, so a line ending in "\r\n" from a file edited on Windows
    // keeps only its PIN characters.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::optional<std::string> promptWithoutEcho(const char* prompt) {
    // With standard input piped rather than a terminal, no prompt is made and nothing is read.
    if (!isatty(STDIN_FILENO)) return std::nullopt;
    std::fprintf(stderr, "%s", prompt);
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only the echo bit is cleared. The saved settings are restored right after the read, whether
    // or not the read succeeded.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Enter was not echoed, so a newline is printed here to keep later output off the prompt's
    // line.
    std::fprintf(stderr, "\n");
    if (!read) return std::nullopt;
    return stripLineEnd(line);
}

}  // namespace

std::optional<std::string> obtainPin(const std::string& pinFile, const char* environmentVariable,
                                     const char* prompt) {
    if (!pinFile.empty()) {
        std::ifstream in(pinFile);
        std::string line;
        if (!in || !std::getline(in, line)) return std::nullopt;
        return stripLineEnd(line);
    }
    if (const char* value = std::getenv(environmentVariable); value != nullptr && *value != '\0') {
        return std::string(value);
    }
    return promptWithoutEcho(prompt);
}

}  // namespace stampwell::cli
