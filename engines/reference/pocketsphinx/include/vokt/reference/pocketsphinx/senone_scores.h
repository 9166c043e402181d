// The kept senone scores: every senone's score in every frame of a span, as
// an exhaustive search scored them, so that a later search over the same
// frames reads them rather than scoring each frame again (scoring is most of
// a search's time). Every search that reads them normalises each frame by the
// same best senone, so their scores compare with those of the search that
// kept them. They lie in an unlinked temporary file, 2 bytes a senone a frame
// (about 1 MB per second of audio), not in memory.
#ifndef VOKT_REFERENCE_POCKETSPHINX_SENONE_SCORES_H
#define VOKT_REFERENCE_POCKETSPHINX_SENONE_SCORES_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <vokt/reference/pocketsphinx/alignment.h>

namespace vokt::reference::pocketsphinx {

class SenoneScores {
public:
    // False when they could not be kept (no room for the file, say).
    bool kept() const { return file_ != nullptr; }
    FrameSpan span() const { return span_; }

    struct FileCloser {
        void operator()(std::FILE* file) const noexcept { std::fclose(file); }
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;

    // The file that the keeping search just made in `folder`, the one file
    // there, as the scores of `span`: opened and unlinked, so that nothing
    // of it outlives the process. Not kept when there is none.
    void adopt(const std::string& folder, FrameSpan span);
    // Reserves the file's first `bytes`, its size unchanged. False, and the
    // scores no longer kept, when they cannot be reserved.
    bool reserve(std::uintmax_t bytes);
    // Reads the file's layout once its search has written it; false, and
    // the scores no longer kept, when it is not the layout of `span`.
    bool readLayout();
    // The bytes of one frame, once the layout is read.
    long frameBytes() const { return frameBytes_; }

    // A stream of the file's header and the frames of `part` (within the
    // kept span), which a search reads as an utterance of its own.
    class PartReader;
    std::unique_ptr<PartReader> read(FrameSpan part) const;

private:
    File file_;
    FrameSpan span_{0, 0};
    long headerBytes_ = 0;  // the file's header, before the first frame
    long frameBytes_ = 0;   // each frame: a count of senones, then their scores
};

// The reader of a part of kept scores: the file's header, then the frames
// of the part, read through its own stream, which lives as long as it does.
class SenoneScores::PartReader {
public:
    struct Window {
        int fd;
        long headerBytes;
        long skipBytes;  // the frames before the part
        long size;       // header and part
        long position = 0;
    };
    explicit PartReader(Window window);
    // Null when no stream could be made.
    std::FILE* stream() const { return file_.get(); }

private:
    Window window_;
    File file_;
};

// A private folder for kept scores in TMPDIR or /tmp; empty when none can
// be made.
std::string makeScoreFolder();

// The bytes of a file of kept scores for `frames` frames of `frameBytes`,
// with more than its header takes.
std::uintmax_t keptScoreBytes(int frames, long frameBytes);

// Whether this process may write a file of `bytes`: beyond its file size
// limit a write ends the process (SIGXFSZ), or fails when that signal is
// ignored, and a reservation does not look at that limit.
bool mayWrite(std::uintmax_t bytes);

}  // namespace vokt::reference::pocketsphinx

#endif
