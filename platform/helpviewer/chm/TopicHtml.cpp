// Reading topic pages: title, ALink names and keywords, plain text, display form.
#include "platform/helpviewer/chm/TopicHtml.h"

#include <algorithm>

#include "platform/helpviewer/chm/HtmlEntities.h"
#include "platform/helpviewer/chm/HtmlTags.h"
#include "platform/helpviewer/chm/Text.h"

namespace platform::chm {

// Walks a page tag by tag through ForEachTag, whose callback returns the offset where the scan
// resumes. ParseTopicFacts gathers the title and the param values of embedded objects, while
// TopicText and ForDisplay copy the page in pieces, with "copied" marking the first source byte
// not yet dealt with. The functions share no state and need no order of calls.
TopicFacts ParseTopicFacts(std::string_view html) {
    TopicFacts facts;
    ForEachTag(html, [&](const Tag& tag, std::size_t) -> std::size_t {
        if (tag.name == "title" && facts.title.empty()) {
            auto close = SkipElement(html, tag.end, "title");
            auto inner = html.substr(tag.end, close - tag.end);
            // Cuts the end tag off the skipped range. Where there is no "</", rfind gives npos and
            // substr keeps the whole text.
            inner = inner.substr(0, inner.rfind("</"));
            facts.title = CollapseSpaces(DecodeEntities(inner));
            return close;
        }
        if (tag.name == "script" || tag.name == "style")
            return SkipElement(html, tag.end, tag.name);
        if (tag.name == "object" &&
            EqualsNoCase(tag.attribute("type"), "application/x-oleobject")) {
            auto close = SkipElement(html, tag.end, "object");
            // The inner scan runs on a substring, so its offsets count from the object's content;
            // the outer scan must be given close, which is an offset in the page.
            ForEachTag(html.substr(tag.end, close - tag.end),
                       [&](const Tag& param, std::size_t) -> std::size_t {
                           if (param.name == "param") {
                               auto name = Lower(param.attribute("name"));
                               auto value = CollapseSpaces(param.attribute("value"));
                               if (value.empty()) return param.end;
                               if (name == "alink name") facts.associativeLinks.push_back(value);
                               if (name == "keyword") facts.keywords.push_back(value);
                           }
                           return param.end;
                       });
            return close;
        }
        return tag.end;
    });
    return facts;
}

std::string TopicText(std::string_view html) {
    std::string text;
    std::size_t copied = 0;
    ForEachTag(html, [&](const Tag& tag, std::size_t at) -> std::size_t {
        text.append(html.substr(copied, at - copied));
        // A blank stands in for the tag, so that words parted only by markup, as in "one<br>two",
        // do not run together.
        text += ' ';
        std::size_t next = tag.end;
        if (tag.name == "script" || tag.name == "style" || tag.name == "object")
            next = SkipElement(html, tag.end, tag.name);
        copied = std::max(next, at + 1);
        return copied;
    });
    if (copied < html.size()) text.append(html.substr(copied));
    // Entities are decoded after the tags are gone; decoded earlier, a written "&lt;b&gt;" would
    // be taken for a tag and lost.
    return CollapseSpaces(DecodeEntities(text));
}

std::string ForDisplay(std::string_view html) {
    std::string out;
    std::size_t copied = 0;
    ForEachTag(html, [&](const Tag& tag, std::size_t at) -> std::size_t {
        if (tag.name == "link" && EqualsNoCase(Trim(tag.attribute("rel")), "stylesheet") &&
            std::none_of(tag.attributes.begin(), tag.attributes.end(),
                         [](auto& attribute) { return attribute.first == "type"; })) {
            out.append(html.substr(copied, at + 5 - copied));  // up to and including "<link"
            out += " type=\"text/css\"";
            // The rest of the tag stays uncopied, so its own attributes follow the inserted type
            // with the next piece.
            copied = at + 5;
            return tag.end;
        }
        if (tag.name != "script") return tag.end;
        out.append(html.substr(copied, at - copied));
        copied = SkipElement(html, tag.end, "script");
        return copied;
    });
    if (copied < html.size()) out.append(html.substr(copied));
    return out;
}

}  // namespace platform::chm
