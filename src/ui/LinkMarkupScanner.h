#pragma once
#include <cstddef>
#include <string_view>

namespace GameLib::ui {

// Finds the link tags and quad tags of a LinkImageText's text in one pass, in time linear
// in the text's length, with the matches of the two expressions
//   <a href=([^>\n\s]+) u=([01])>(.*?)(</a>)
//   <quad name=(.+?) size=(\d*\.?\d+%?) width=(\d*\.?\d+%?)/>
// searched left to right (dot-all, Unicode white space, ASCII digits). Like a UTF-8 regular
// expression search that allows invalid input, no match spans a broken UTF-8 sequence.
// A scanner serves one text; its searches must go forward (each from the end of the last).
class LinkMarkupScanner {
public:
    struct Span {
        std::size_t begin = 0, end = 0;  // byte offsets
        std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }
    };
    struct Match {
        Span whole;
        Span group[3];  // link: name, flag, text; quad: name, size, width
    };

    explicit LinkMarkupScanner(std::string_view text) : text_(text) {}

    // The next link or quad tag starting at or after from; false when there is none.
    bool NextLink(std::size_t from, Match& match);
    bool NextQuad(std::size_t from, Match& match);

private:
    // The first byte at or after from that begins a broken sequence (or the text's size).
    std::size_t InvalidFrom(std::size_t from);
    // Where the run of link-name characters that starts at from ends.
    std::size_t NameRunEnd(std::size_t from);
    // The first "</a>" at or after from, or npos.
    std::size_t CloseFrom(std::size_t from);
    // The first " size=N width=N/>" at or after from (its end in tailEnd), or npos.
    std::size_t QuadTailFrom(std::size_t from, std::size_t& tailEnd, Span& size, Span& width);
    // A number \d*\.?\d+%? that starts at at and ends right before the text delimiter.
    bool Number(std::size_t at, std::string_view delimiter, Span& number) const;

    std::string_view text_;
    std::size_t invalidQueried_ = 0, invalidAt_ = 0;
    bool invalidKnown_ = false;
    std::size_t runBegin_ = 0, runEnd_ = 0;
    std::size_t closeQueried_ = 0, closeAt_ = 0;
    bool closeKnown_ = false;
    std::size_t tailQueried_ = 0, tailAt_ = 0, tailEnd_ = 0;
    Span tailSize_, tailWidth_;
    bool tailKnown_ = false;
};

}  // namespace GameLib::ui
