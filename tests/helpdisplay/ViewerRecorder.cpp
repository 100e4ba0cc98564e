/*
 * Stands in for the help viewer while a recorder lives, turning each call into a RecordedCall. The
 * command decides how the integer data is read: as text, or as a pointer to a search, link or
 * popup record. Strings are copied during the call, because the caller's buffers need not outlast
 * it.
 */
#include "tests/helpdisplay/ViewerRecorder.h"

#include <stdexcept>

namespace testing_support {
namespace {

// Keeps a null pointer apart from an empty string, and never builds a std::string from null.
Text Copy(const char* text) {
    return text ? Text(text) : std::nullopt;
}

}  // namespace

ViewerRecorder::ViewerRecorder() {
    // The callback holds this, so the recorder must stay at one address, and a second live
    // recorder would replace the first.
    platform::SetHtmlHelpEntryForTesting(
        [this](platform::HWND owner, const char* file, unsigned command, std::uintptr_t data) {
            return record(owner, file, command, data);
        });
}

ViewerRecorder::~ViewerRecorder() {
    platform::SetHtmlHelpEntryForTesting({});
}

platform::HWND ViewerRecorder::record(platform::HWND owner, const char* file, unsigned command,
                                      std::uintptr_t data) {
    // A failing call is neither recorded nor given a handle.
    if (fail_) throw std::runtime_error("the help viewer cannot be loaded");
    RecordedCall call;
    call.owner = owner;
    call.file = Copy(file);
    call.command = command;
    call.data = data;
    switch (command) {
        case platform::HH_DISPLAY_TOPIC:
            if (data != 0) call.topic = Copy(reinterpret_cast<const char*>(data));
            break;
        case platform::HH_DISPLAY_SEARCH: {
            const auto& query = *reinterpret_cast<const platform::HH_FTS_QUERY*>(data);
            // The copied record still holds the caller's pointers; read its strings from the
            // separate text fields.
            call.search = query;
            call.searchQuery = Copy(query.pszSearchQuery);
            call.searchWindow = Copy(query.pszWindow);
            break;
        }
        case platform::HH_KEYWORD_LOOKUP:
        case platform::HH_ALINK_LOOKUP: {
            const auto& link = *reinterpret_cast<const platform::HH_AKLINK*>(data);
            call.link = link;
            call.linkKeywords = Copy(link.pszKeywords);
            call.linkUrl = Copy(link.pszUrl);
            call.linkMsgText = Copy(link.pszMsgText);
            call.linkMsgTitle = Copy(link.pszMsgTitle);
            call.linkWindow = Copy(link.pszWindow);
            break;
        }
        case platform::HH_DISPLAY_TEXT_POPUP: {
            const auto& popup = *reinterpret_cast<const platform::HH_POPUP*>(data);
            call.popup = popup;
            call.popupText = Copy(popup.pszText);
            call.popupFont = Copy(popup.pszFont);
            break;
        }
        default:
            break;
    }
    calls_.push_back(call);
    return nextHandle_++;
}

}  // namespace testing_support
