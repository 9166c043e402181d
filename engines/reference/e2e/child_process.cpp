/*
 * Spawns a program, waits for it to end, and returns what it wrote and how it ended. The child
 * writes straight into two temporary files, which are read back only after the wait. A program
 * that cannot be started throws instead of giving a result.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vokt::reference::e2e {
namespace {

std::string slurp(std::FILE* file) {
    std::string text;
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so
    // reading would otherwise begin where the child stopped.
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

}  // namespace

ChildResult runChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
    // Temporary files rather than pipes: nothing to drain while the child runs.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!out || !err) throw std::runtime_error("no temporary files");

    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals) merged[std::string(*entry, static_cast<std::size_t>(equals - *entry))] = equals + 1;
    }
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    // Pointers are taken only once envText is full, since its growth could move the strings.
    for (std::string& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (std::string& arg : argvCopy) args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    pid_t pid = 0;
    // The program's path is used as given, with no search of PATH; an error comes back as the
    // return value, not in errno.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(spawned));

    int status = 0;
    // A signal can interrupt the wait, which then starts again.
    while (waitpid(pid, &status, 0) < 0) {
    }
    ChildResult result;
    result.out = slurp(out);
    result.err = slurp(err);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::fclose(out);
    std::fclose(err);
    return result;
}

}  // namespace vokt::reference::e2e
