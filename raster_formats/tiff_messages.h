// The TIFF library's messages about one handle. Each open passes options whose handlers write into
// a log kept with that handle, so nothing goes through the library's process-wide handlers: a text
// is shown at most once, and the reader that owns the log can tell damage to the pixel data or the
// page chain from the remarks the library makes while it reads a directory.
#pragma once

#include <string>
#include <vector>

struct TIFFOpenOptions;

// What the handle is doing when a message arrives.
enum class TiffStage {
    Opening,  // the header and the first directory: errors are shown, warnings wait for the page
    Counting, // walking the page chain: every message means the chain is damaged
    Page,     // reading the chosen page's directory: shown as the warning settings allow
    Decoding, // reading pixel data: every message means the data are damaged; none is shown
    Writing,  // shown as the warning settings allow
};

struct TiffStageMessages {
    int Count = 0;
    std::string First; // "module: text" of the first message
};

class TiffMessageLog {
  public:
    TiffMessageLog();
    ~TiffMessageLog();
    TiffMessageLog(const TiffMessageLog&) = delete;
    TiffMessageLog& operator=(const TiffMessageLog&) = delete;

    // The options to open the handle with (TIFFOpenExt, TIFFClientOpenExt); nullptr when the
    // library could not make them, and the handle then reports through nothing.
    TIFFOpenOptions* Options() { return options_; }

    void SetStage(TiffStage stage) { stage_ = stage; }
    TiffStage Stage() const { return stage_; }
    const TiffStageMessages& In(TiffStage stage) const { return stages_[int(stage)]; }
    void Clear(TiffStage stage) { stages_[int(stage)] = {}; }
    // A warning of the page stage about the strip table (StripOffsets, StripByteCounts): the
    // library has guessed the strips, so the pixels may not be those of the file.
    bool StripTableRepaired() const { return stripTableRepaired_; }
    void ClearStripTable() { stripTableRepaired_ = false; }

    // Called by the handlers: records the message and shows it when the stage and settings allow.
    void Take(bool error, const char* module, const std::string& text);

  private:
    TIFFOpenOptions* options_ = nullptr;
    TiffStage stage_ = TiffStage::Opening;
    TiffStageMessages stages_[5];
    bool stripTableRepaired_ = false;
    std::vector<std::string> shown_;
};
