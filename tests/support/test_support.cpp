// Temporary folders, outside tools and file helpers for the tests.
#include "tests/support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace morvanta::test {

// Process id plus random number keeps names apart between tests running side by side.
// create_directory returns false for a name already taken, so an existing folder is never adopted;
// after 100 failed attempts the constructor throws.
TempDir::TempDir() {
    std::random_device rd;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate =
            base / ("morvanta-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string MorvantaProgram() {
    if (const char* binary = std::getenv("MORVANTA_BINARY_DIR"))
        return (std::filesystem::path(binary) / "app" / "morvanta").string();
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // The first parent_path drops the file name, the next two climb folders: /b/tests/unit/t gives
    // /b, then /b/app/morvanta.
    return (self.parent_path().parent_path().parent_path() / "app" / "morvanta").string();
}

std::filesystem::path SourceDir() {
    if (const char* dir = std::getenv("MORVANTA_SOURCE_DIR"))
        return dir;
    return std::filesystem::current_path();
}

bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::filesystem::path candidate = std::filesystem::path(dir) / name;
        // An empty PATH entry makes the candidate relative, so it is looked up in the current
        // folder.
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Forks, sends the child's standard output through a pipe and collects it until end of file;
// standard error stays the caller's. A program that cannot be executed yields 127 from the child,
// while a failed pipe or fork, or death by a signal, yields -1.
int RunTool(const std::vector<std::string>& argv, std::string* output) {
    if (argv.empty())
        return -1;
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails; _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // While the parent holds its own write end open, the read loop below would never see end of
    // file.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Read to the end before waitpid: a child blocked on a full pipe would never exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output)
        *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileText(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as stored; a file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

} // namespace morvanta::test
