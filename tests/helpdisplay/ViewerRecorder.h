// A recording stand-in at the help viewer's entry point: each call is kept with
// its owner, file argument, command and a copy of the record it pointed to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/helpviewer/HelpViewer.h"

namespace testing_support {

using Text = std::optional<std::string>;  // nullopt stands for a null pointer

struct RecordedCall {
    platform::HWND owner = 0;
    Text file;
    unsigned command = 0;
    std::uintptr_t data = 0;
    Text topic;  // HH_DISPLAY_TOPIC with a non-zero data: the topic text
    std::optional<platform::HH_FTS_QUERY> search;
    Text searchQuery, searchWindow;
    std::optional<platform::HH_AKLINK> link;
    Text linkKeywords, linkUrl, linkMsgText, linkMsgTitle, linkWindow;
    std::optional<platform::HH_POPUP> popup;
    Text popupText, popupFont;
};

// Installs itself at the entry point for its life. Every call answers with the
// next handle (1001, 1002, ...) unless told to fail.
class ViewerRecorder {
  public:
    ViewerRecorder();
    ~ViewerRecorder();
    ViewerRecorder(const ViewerRecorder&) = delete;
    ViewerRecorder& operator=(const ViewerRecorder&) = delete;

    const std::vector<RecordedCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // The viewer cannot be reached: every call throws.
    void failEveryCall(bool fail) { fail_ = fail; }
    platform::HWND lastHandle() const { return nextHandle_ - 1; }

  private:
    platform::HWND record(platform::HWND owner, const char* file, unsigned command,
                          std::uintptr_t data);
    std::vector<RecordedCall> calls_;
    platform::HWND nextHandle_ = 1001;
    bool fail_ = false;
};

}  // namespace testing_support
