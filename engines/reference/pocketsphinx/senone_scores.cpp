#include <vokt/reference/pocketsphinx/senone_scores.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace vokt::reference::pocketsphinx {
namespace {

ssize_t readWindow(void* cookie, char* buffer, std::size_t size) {
    auto* view = static_cast<SenoneScores::PartReader::Window*>(cookie);
    std::size_t done = 0;
    while (done < size && view->position < view->size) {
        const long limit = view->position < view->headerBytes ? view->headerBytes : view->size;
        const std::size_t want = std::min(size - done, static_cast<std::size_t>(limit - view->position));
        const off_t at = view->position + (view->position < view->headerBytes ? 0 : view->skipBytes);
        const ssize_t got = ::pread(view->fd, buffer + done, want, at);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        view->position += got;
    }
    return static_cast<ssize_t>(done);
}

int seekWindow(void* cookie, off64_t* offset, int whence) {
    auto* view = static_cast<SenoneScores::PartReader::Window*>(cookie);
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? view->position : view->size;
    const long to = base + static_cast<long>(*offset);
    if (to < 0) return -1;
    view->position = to;
    *offset = to;
    return 0;
}

}  // namespace

void SenoneScores::adopt(const std::string& folder, FrameSpan span) {
    // The folder holds the file of the utterance just started, and nothing
    // else: every other was unlinked when its utterance started.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string path = entry.path().string();
        if (!file_) {
            // Open for writing too, so that its room can be reserved.
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                file_.reset(::fdopen(fd, "rb"));
                if (!file_) ::close(fd);
            }
            span_ = span;
        }
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

// PocketSphinx writes every frame's scores as it goes and, should a write
// fail, searches on without scores and crashes; into reserved blocks a write
// cannot fail, so a folder that fills up during the utterance no longer
// matters. The size stays as it is (it tells how many frames were written).
// A file system that cannot reserve (EOPNOTSUPP, EINVAL) keeps no scores.
bool SenoneScores::reserve(std::uintmax_t bytes) {
    if (!file_) return false;
    int result;
    do result = ::fallocate(::fileno(file_.get()), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    while (result != 0 && errno == EINTR);
    if (result != 0) file_.reset();
    return result == 0;
}

// The file is a header of "name value" lines up to "endhdr", a 4-byte
// byte-order mark, then every frame: the number of senones scored (all of
// them, as the search scored every senone) and their 2-byte scores. Scores
// kept in any other layout are not kept at all.
bool SenoneScores::readLayout() {
    std::FILE* file = file_.get();
    if (!file) return false;
    std::string line;
    long senones = 0;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (line == "endhdr") break;
        if (line.rfind("n_sen ", 0) == 0) senones = std::strtol(line.c_str() + 6, nullptr, 10);
        line.clear();
    }
    bool ok = line == "endhdr" && senones > 0 && std::fseek(file, 4, SEEK_CUR) == 0;
    if (ok) {
        headerBytes_ = std::ftell(file);
        frameBytes_ = 2 + 2 * senones;
        ok = std::fseek(file, 0, SEEK_END) == 0 &&
             std::ftell(file) == headerBytes_ + frameBytes_ * static_cast<long>(span_.count) &&
             std::fseek(file, 0, SEEK_SET) == 0;
    }
    if (!ok) file_.reset();
    return ok;
}

std::unique_ptr<SenoneScores::PartReader> SenoneScores::read(FrameSpan part) const {
    return std::make_unique<PartReader>(PartReader::Window{::fileno(file_.get()), headerBytes_,
                                                           frameBytes_ * static_cast<long>(part.first - span_.first),
                                                           headerBytes_ + frameBytes_ * static_cast<long>(part.count)});
}

SenoneScores::PartReader::PartReader(Window window) : window_(window) {
    const cookie_io_functions_t io{readWindow, nullptr, seekWindow, nullptr};
    file_.reset(::fopencookie(&window_, "r", io));
}

std::string makeScoreFolder() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string name = (base / "vokt-reference-XXXXXX").string();
    if (!::mkdtemp(name.data())) return {};
    return name;
}

std::uintmax_t keptScoreBytes(int frames, long frameBytes) {
    return static_cast<std::uintmax_t>(std::max(frames, 0)) * static_cast<std::uintmax_t>(frameBytes) + (64u << 10);
}

bool mayWrite(std::uintmax_t bytes) {
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || bytes <= limit.rlim_cur;
}

}  // namespace vokt::reference::pocketsphinx
