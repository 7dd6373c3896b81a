#pragma once
// Reading CSV, for every file the program reads back: sweeps (map, merge, verify, resume), design
// files and run files.
//
// Our own files never quote a cell, but a file that went through a spreadsheet or R may: a cell in
// double quotes may hold commas and doubled quotes. Lines end in LF or CRLF; a UTF-8 byte order
// mark before the first line is ignored.

#include <cstdint>
#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlimar {

// The cells of one line (its line end already removed, or a trailing CR is dropped here).
std::vector<std::string> CsvCells(std::string_view line);

// The lines of a text, one at a time.
class CsvLineReader {
  public:
    explicit CsvLineReader(std::istream& in) : in_(in) {}

    // The next line without its line end; false at the end of the text or when reading fails.
    bool Next(std::string& line);

    // The number of the line Next gave last, from 1.
    std::uint64_t Number() const { return number_; }

    // Whether the text could not be read (rather than ended).
    bool Failed() const { return in_.bad(); }

  private:
    std::istream& in_;
    std::uint64_t number_ = 0;
};

// A file's lines, read front to back on demand: line 0 is the header.
class CsvFileLines {
  public:
    // Throws UsageError "cannot read 'PATH': <why>" when the file cannot be opened or is not a
    // regular file (input_file.h: a FIFO is refused at once, not waited on).
    explicit CsvFileLines(const std::string& path);

    // Line `index`, or nothing past the end. The lines are read once, front to back: the last line
    // read may be asked for again, an earlier one not (std::logic_error).
    std::optional<std::string> Line(std::uint64_t index);

  private:
    std::ifstream in_;
    CsvLineReader lines_;
    std::uint64_t next_ = 0;
    std::string last_;  // line next_ - 1
};

}  // namespace orlimar
